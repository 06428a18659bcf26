// The reads of the online client. A 100-row online-board reply read into the board's table (cut,
// every field checked, owned texts), beside plain std::u16string_view splitting into vectors of
// views. A getinfo round trip to the local service through the engine's HTTP client, the
// client's request table and the reply's main-thread task, beside a bare libcurl handle that
// reuses its connection (and the same handle made to open a new connection each time), with the
// engine's client alone between them; all send the same body to the same address over TLS on
// loopback.
// The row cases repeat five times, the round trips nine; each reports its median.

#include "WebServiceFixture.hpp"
#include "Zid.hpp"
#include "game/Skyloftball.hpp"
#include "game/online/OnlineClient.hpp"
#include "game/online/ReplyRows.hpp"
#include "support/FakeApplication.hpp"
#include "utils/Text.hpp"

#include <atomic>
#include <csignal>
#include <curl/curl.h>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

using namespace skyloftball;

std::u16string hundredRows()
{
    std::u16string body;
    for (int i = 1; i <= 100; ++i)
    {
        if (i > 1)
        {
            body += u';';
        }
        body +=
            zid::fromUtf8(std::to_string(i) + ",player" + std::to_string(i) + "," + std::to_string(200 - i) +
                          "," + std::to_string(i * 3) + "," + std::to_string(i % 7));
    }
    return body;
}

void BM_RowsIntoTable(benchmark::State& state)
{
    const std::u16string body = hundredRows();
    CheckedRows table;
    for (auto _ : state)
    {
        table = readRows(body, BoardKind::Online);
        benchmark::DoNotOptimize(table);
    }
    if (table.rows.size() != 100 || table.dropped != 0)
    {
        state.SkipWithError("the rows did not read");
    }
}
BENCHMARK(BM_RowsIntoTable)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_StringViewSplit(benchmark::State& state)
{
    const std::u16string body = hundredRows();
    std::vector<std::vector<std::u16string_view>> table;
    for (auto _ : state)
    {
        table.clear();
        table.shrink_to_fit();
        const std::u16string_view text = body;
        size_t from = 0;
        while (from <= text.size())
        {
            size_t end = text.find(u';', from);
            end = end == std::u16string_view::npos ? text.size() : end;
            const std::u16string_view row = text.substr(from, end - from);
            std::vector<std::u16string_view>& fields = table.emplace_back();
            size_t f = 0;
            for (;;)
            {
                const size_t comma = row.find(u',', f);
                fields.push_back(
                    row.substr(f, comma == std::u16string_view::npos ? row.size() - f : comma - f));
                if (comma == std::u16string_view::npos)
                {
                    break;
                }
                f = comma + 1;
            }
            from = end + 1;
        }
        benchmark::DoNotOptimize(table);
    }
    if (table.size() != 100)
    {
        state.SkipWithError("the rows did not split");
    }
}
BENCHMARK(BM_StringViewSplit)->Repetitions(5)->ReportAggregatesOnly(true);

class ClientNet : public zid::Net
{
public:
    explicit ClientNet(const std::string& ca) : client(4) { client.setCertificateAuthorities(ca); }
    void sendHttpRequest(HttpRequest& request, HttpResponseListener& listener) override
    {
        client.sendHttpRequest(request, listener);
    }
    bool openURI(std::u16string_view) override { return false; }

    zid::NetPlatformImpl client;
};

// One local service for the whole run, with one account.
struct Local
{
    server::test::WebService service{server::StoreKind::Memory};
    server::test::Player player = service.addPlayer("bench");
};

Local& local()
{
    static Local l;
    return l;
}

void BM_GetInfoThroughTheClient(benchmark::State& state)
{
    ::signal(SIGPIPE, SIG_IGN);
    Local& l = local();
    zid::testing::FakeApplication app;
    zid::Zid::app = &app;
    ClientNet net(l.service.folder().pki().caCertificate.string());
    OnlineClient client(net, OnlineSettings{zid::fromUtf8(l.service.site()), 10000});
    Skyloftball::lumcode.store(zid::fromUtf8(l.player.code));
    Skyloftball::loadingData.clear();
    for (auto _ : state)
    {
        Skyloftball::highestLevel = -1;
        client.getHighestLevel();
        while (!Skyloftball::loadingData.empty())
        {
            app.runPending();
        }
    }
    if (Skyloftball::highestLevel < 0 || !app.lines.empty())
    {
        state.SkipWithError("the round trip failed");
    }
    net.client.dispose();
    app.runPending();
    zid::Zid::app = nullptr;
}
BENCHMARK(BM_GetInfoThroughTheClient)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

// The engine's HTTP client alone, with a listener that only signals the reply: what the online
// client's table, reply and posted task add on top of it is the difference to the case above.
class Signal : public zid::Net::HttpResponseListener
{
public:
    void handleHttpResponse(zid::Net::HttpResponse& response) override
    {
        status = response.getStatus().getStatusCode();
        done.store(true, std::memory_order_release);
    }
    void failed(std::exception_ptr) override { done.store(true, std::memory_order_release); }
    void cancelled() override { done.store(true, std::memory_order_release); }

    std::atomic<bool> done{false};
    int32_t status = 0;
};

void BM_GetInfoEngineClientAlone(benchmark::State& state)
{
    Local& l = local();
    ClientNet net(l.service.folder().pki().caCertificate.string());
    RequestBody text;
    const std::u16string body(
        text.begin(zid::fromUtf8(l.player.code)).text(u"column", u"highestlevelreached").finish());
    int32_t status = 0;
    for (auto _ : state)
    {
        auto request = getHttpRequest(zid::fromUtf8(l.service.site()), GETINFO_PATH, body, 10000);
        Signal signal;
        net.sendHttpRequest(*request, signal);
        while (!signal.done.load(std::memory_order_acquire))
        {
        }
        status = signal.status;
        // The client uses the record's address as a key until just after the outcome.
        while (net.client.isInFlight(*request))
        {
        }
    }
    if (status != 200)
    {
        state.SkipWithError("the round trip failed");
    }
    net.client.dispose();
}
BENCHMARK(BM_GetInfoEngineClientAlone)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

size_t keep(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

void BM_GetInfoBareCurl(benchmark::State& state)
{
    Local& l = local();
    RequestBody text;
    const std::string body = zid::toUtf8(
        text.begin(zid::fromUtf8(l.player.code)).text(u"column", u"highestlevelreached").finish());
    const std::string url = l.service.site() + "/getinfo";
    CURL* easy = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    std::string reply;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, l.service.folder().pki().caCertificate.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &keep);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 10000L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "127.0.0.1");
    long status = 0;
    const bool fresh = state.range(0) != 0;
    for (auto _ : state)
    {
        if (fresh)
        {
            // A new connection each time, as a client without a connection cache makes.
            curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
            curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        }
        reply.clear();
        if (curl_easy_perform(easy) != CURLE_OK)
        {
            state.SkipWithError("the request failed");
            break;
        }
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        benchmark::DoNotOptimize(reply);
    }
    if (status != 200)
    {
        state.SkipWithError("the request was refused");
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
}
BENCHMARK(BM_GetInfoBareCurl)->Arg(0)->Arg(1)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
