// The web service under slow and idle connections, on loopback only: thousands of connections from
// 20 addresses (127.0.0.10 to .29) that send nothing, or finish the TLS handshake and then send
// their request head a byte at a time, each reopened at once when the server closes it, while a
// real player on 127.0.0.1 opens a fresh connection for every request. Every loop is bounded in
// count and time.
//
// The figures are small for the test pass; SKYLOFTBALL_ABUSE_FULL=1 runs the full ones (the
// benchmark script does).

#include "WebServiceFixture.hpp"
#include "server/support/LoopbackConnect.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <ostream>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

using Clock = std::chrono::steady_clock;

bool fullFigures()
{
    const char* full = std::getenv("SKYLOFTBALL_ABUSE_FULL");
    return full != nullptr && std::string(full) == "1";
}

double millisSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

enum class Abuse
{
    // Connect and send nothing.
    idle,
    // Finish the handshake, then send the request head one byte every 200 ms.
    slowHead,
};

// One abusive connection; reopened by its owner when the server has closed it.
struct Abuser
{
    std::string source;
    int fd = -1;
    SSL* ssl = nullptr;
    size_t sent = 0;

    void close()
    {
        if (ssl != nullptr)
        {
            SSL_free(ssl);
            ssl = nullptr;
        }
        if (fd >= 0)
        {
            ::close(fd);
            fd = -1;
        }
        sent = 0;
    }
};

const std::string SLOW_HEAD =
    "POST /getinfo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
    "X-Padding: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n"
    "Content-Length: 2\r\n\r\n{}";

// Holds `count` connections of one kind from 20 addresses until stop() (at most two minutes),
// reopening each one the server closes, on a few threads of its own. Counts the reopenings.
class AbuseLoad
{
public:
    AbuseLoad(Abuse kind_, size_t count, int port_)
        : kind(kind_), port(port_), until(Clock::now() + std::chrono::minutes(2))
    {
        context = SSL_CTX_new(TLS_client_method());
        constexpr size_t THREADS = 4;
        abusers.resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            abusers[i].source = "127.0.0." + std::to_string(10 + i % 20);
        }
        for (size_t t = 0; t < THREADS; ++t)
        {
            threads.emplace_back([this, t] { run(t, THREADS); });
        }
    }
    ~AbuseLoad()
    {
        stop();
        for (Abuser& a : abusers)
        {
            a.close();
        }
        SSL_CTX_free(context);
    }

    // Waits until every connection has been opened once (at most `millis`).
    bool waitOpened(int millis) const
    {
        const auto start = Clock::now();
        while (opened < abusers.size() && millisSince(start) < millis)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return opened >= abusers.size();
    }

    void stop()
    {
        stopping = true;
        for (std::thread& t : threads)
        {
            if (t.joinable())
            {
                t.join();
            }
        }
    }

    std::atomic<size_t> opened{0};
    std::atomic<size_t> reopened{0};
    std::atomic<bool> stopping{false};

private:
    void open(Abuser& a)
    {
        a.fd = connectFrom(a.source, port);
        if (a.fd < 0)
        {
            return;
        }
        if (kind == Abuse::slowHead)
        {
            a.ssl = SSL_new(context);
            SSL_set_fd(a.ssl, a.fd);
            if (SSL_connect(a.ssl) != 1)
            {
                a.close();
                return;
            }
            ::fcntl(a.fd, F_SETFL, ::fcntl(a.fd, F_GETFL) | O_NONBLOCK);
        }
        ++opened;
    }

    // True while the server keeps the connection and has answered nothing. Over TLS the server
    // may send its session tickets, which are read and dropped here.
    static bool alive(const Abuser& a)
    {
        if (a.ssl == nullptr)
        {
            pollfd p{a.fd, POLLIN, 0};
            return ::poll(&p, 1, 0) == 0;
        }
        char byte = 0;
        const int n = SSL_read(a.ssl, &byte, 1);
        return n <= 0 && SSL_get_error(a.ssl, n) == SSL_ERROR_WANT_READ;
    }

    void run(size_t first, size_t step)
    {
        auto nextByte = Clock::now();
        while (!stopping && Clock::now() < until)
        {
            const bool byteDue = Clock::now() >= nextByte;
            for (size_t i = first; i < abusers.size() && !stopping; i += step)
            {
                Abuser& a = abusers[i];
                if (a.fd >= 0 && !alive(a))
                {
                    a.close();
                    ++reopened;
                }
                if (a.fd < 0)
                {
                    open(a);
                    continue;
                }
                if (byteDue && a.ssl != nullptr && a.sent + 1 < SLOW_HEAD.size())
                {
                    if (SSL_write(a.ssl, SLOW_HEAD.data() + a.sent, 1) == 1)
                    {
                        ++a.sent;
                    }
                }
            }
            if (byteDue)
            {
                nextByte = Clock::now() + std::chrono::milliseconds(200);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    const Abuse kind;
    const int port;
    const Clock::time_point until;
    SSL_CTX* context = nullptr;
    std::vector<Abuser> abusers;
    std::vector<std::thread> threads;
};

// One real request on a fresh connection from 127.0.0.1: connect, handshake, ask, read the
// answer. Returns the milliseconds it took, or a negative number when it was not answered "ann".
double realRequest(int port, const std::string& body)
{
    const auto start = Clock::now();
    const int fd = connectFrom("127.0.0.1", port);
    if (fd < 0)
    {
        return -1;
    }
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    std::string got;
    if (SSL_connect(ssl) == 1)
    {
        const std::string ask =
            "POST /getinfo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            "Connection: close\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body;
        if (SSL_write(ssl, ask.data(), static_cast<int>(ask.size())) == static_cast<int>(ask.size()))
        {
            char buffer[4096];
            int n = 0;
            while (got.find("\r\n\r\nann") == std::string::npos &&
                   (n = SSL_read(ssl, buffer, sizeof buffer)) > 0)
            {
                got.append(buffer, static_cast<size_t>(n));
            }
        }
    }
    SSL_free(ssl);
    SSL_CTX_free(context);
    ::close(fd);
    const bool answered = got.rfind("HTTP/1.1 200", 0) == 0 && got.find("\r\n\r\nann") != std::string::npos;
    return answered ? millisSince(start) : -1;
}

struct AbuseCase
{
    const char* name;
    Abuse kind;
};

std::ostream& operator<<(std::ostream& out, const AbuseCase& c)
{
    return out << c.name;
}

class WebAbuseTest : public testing::TestWithParam<AbuseCase>
{
};

TEST_P(WebAbuseTest, aRealRequestIsAnsweredQuicklyBesideThousandsOfSlowConnections)
{
    const bool full = fullFigures();
    const size_t connections = full ? 2000 : 400;
    const double seconds = full ? 15.0 : 7.0;
    const double p99Limit = full ? 100.0 : 1000.0;

    WebService service(StoreKind::Memory);
    const Player ann = service.addPlayer("ann");
    const std::string body = gameBody({{"lumcode", jsonText(ann.digest)},
                                       {"game", jsonText("skyloftball")},
                                       {"column", jsonText("username")}});

    AbuseLoad load(GetParam().kind, connections, service.port());
    ASSERT_TRUE(load.waitOpened(30000)) << load.opened << " of " << connections << " opened";
    const auto until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));

    std::vector<double> took;
    size_t unanswered = 0;
    // Past the 5 s deadlines, so that the run also sees the server closing and the abusers
    // reopening at once.
    while (Clock::now() < until)
    {
        const double ms = realRequest(service.port(), body);
        if (ms < 0)
        {
            ++unanswered;
        }
        else
        {
            took.push_back(ms);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    load.stop();
    // The game's own client too, after the load.
    const Reply game = service.send("POST", "/getinfo", body, 10000);

    ASSERT_FALSE(took.empty());
    std::sort(took.begin(), took.end());
    const double p50 = took[took.size() / 2];
    const double p99 = took[std::min(took.size() - 1, took.size() * 99 / 100)];
    std::printf("web abuse (%s): %zu connections from 20 addresses for %.0f s, %zu reopened after the server "
                "closed them; %zu real requests on fresh connections: p50 %.1f ms, p99 %.1f ms, max %.1f ms, "
                "%zu unanswered\n",
                GetParam().name, connections, seconds, load.reopened.load(), took.size(), p50, p99,
                took.back(), unanswered);
    EXPECT_EQ(unanswered, 0u);
    EXPECT_LT(p99, p99Limit);
    EXPECT_EQ(game.status, 200) << game.failure;
    // The server closed the abusers at its deadlines and they came back.
    EXPECT_GT(load.reopened.load(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Loads, WebAbuseTest,
                         testing::Values(AbuseCase{"idleTcp", Abuse::idle},
                                         AbuseCase{"slowTlsHeads", Abuse::slowHead}),
                         [](const testing::TestParamInfo<AbuseCase>& param)
                         { return std::string(param.param.name); });

} // namespace
} // namespace skyloftball::server::test
