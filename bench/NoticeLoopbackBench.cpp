// The match server's push over the secured link on loopback: one player's beaten announcement
// reaching 16 friends online as notices (from the announcement's send to each friend's read of
// its notice), beside the floor of a presence and its answer over the same link. The server runs
// in this process on SQLite; p50 and p99 over the rounds are reported as counters (µs), with the
// process's CPU time per round (server and clients alike).

#include "DataFolder.hpp"
#include "DtlsTestClient.hpp"
#include "match/Announcements.hpp"
#include "match/MatchServer.hpp"
#include "server/store/TempFolder.hpp"
#include "store/Credential.hpp"

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

using namespace skyloftball::server;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int FRIENDS = 16;
constexpr int64_t FRIEND_FRAMES = 2'000'000;
const std::string PRESENCE_ANSWER = R"({"game":"skyloftball","online":true})";

std::string from(const std::string& name, const std::string& rest)
{
    return "{\"lumcode\":\"" + codeDigest(name + "-code") + "\",\"user\":\"" + name +
           "\",\"game\":\"skyloftball\"" + rest + "}";
}

double processCpuMicros()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

struct World
{
    test::TempFolder temp;
    std::unique_ptr<DataFolder> data;
    std::unique_ptr<Store> store;
    std::unique_ptr<SecretKey> key;
    std::unique_ptr<MatchServer> server;
    AccountId ada = 0;
    int64_t adaFrames = 1'000'000;
    std::unique_ptr<test::DtlsTestClient> adaClient;
    std::vector<std::unique_ptr<test::DtlsTestClient>> friends;

    World()
    {
        InitOptions init;
        init.keyStorePassword = "bench-password";
        data = std::make_unique<DataFolder>(DataFolder::init(temp.path() / "data", init));
        StoreOptions so;
        so.kind = StoreKind::Sqlite;
        so.dataFolder = data->root();
        store = openStore(so);
        key = std::make_unique<SecretKey>(SecretKey::load(data->secretKeyFile()));
        store->write(
            [&](Transaction& t)
            {
                ada = *t.addAccount("Ada", key->accountKey(codeDigest("Ada-code")));
                t.recordLevelTime(ada, 1, adaFrames);
                for (int i = 0; i < FRIENDS; ++i)
                {
                    const std::string name = "Friend" + std::to_string(i);
                    AccountId f = *t.addAccount(name, key->accountKey(codeDigest(name + "-code")));
                    t.addFriend(ada, f);
                    t.recordLevelTime(f, 1, FRIEND_FRAMES);
                }
            });
        MatchServerOptions options;
        options.port = 0;
        options.certificateFile = data->pki().serverCertificate;
        options.privateKeyFile = data->pki().serverKey;
        options.caFile = data->pki().caCertificate;
        server = std::make_unique<MatchServer>(*store, *key, options);
        server->start();
        adaClient = online("Ada");
        for (int i = 0; i < FRIENDS; ++i)
        {
            friends.push_back(online("Friend" + std::to_string(i)));
        }
    }

    std::unique_ptr<test::DtlsTestClient> online(const std::string& name)
    {
        auto client = std::make_unique<test::DtlsTestClient>(
            test::ClientCredentials{data->pki().keyStore, "bench-password", data->pki().caCertificate});
        if (!client->connect(server->port()))
        {
            return nullptr;
        }
        client->send(from(name, R"(,"online":true)"));
        if (!client->receiveExactly(PRESENCE_ANSWER, 3s))
        {
            return nullptr;
        }
        return client;
    }

    bool heldAny()
    {
        return store->read(
            [&](Transaction& t)
            {
                for (int i = 0; i < FRIENDS; ++i)
                {
                    if (!t.heldNotices(ada + 1 + i, std::time(nullptr)).empty())
                    {
                        return true;
                    }
                }
                return false;
            });
    }

    bool ready() const
    {
        return adaClient &&
               std::all_of(friends.begin(), friends.end(), [](const auto& f) { return f != nullptr; });
    }
};

World& world()
{
    static World w;
    return w;
}

void report(benchmark::State& state, std::vector<double>& micros, double cpu, size_t rounds)
{
    if (micros.empty() || rounds == 0)
    {
        return;
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    state.counters["cpu_us_per_round"] = cpu / static_cast<double>(rounds);
}

void BM_BeatenAnnouncementToSixteenFriends(benchmark::State& state)
{
    World& w = world();
    if (!w.ready())
    {
        state.SkipWithError("the clients did not come online");
        return;
    }
    std::vector<double> micros;
    double cpu = 0;
    size_t rounds = 0;
    const std::string announcement = from("Ada", R"(,"level":1,"check_beaten":true)");
    for (auto _ : state)
    {
        state.PauseTiming();
        // A minute better each round: every round's notice has a time text of its own, so a late
        // copy of the last round's is never taken for this one.
        w.adaFrames -= 60;
        w.store->write([&](Transaction& t) { t.recordLevelTime(w.ada, 1, w.adaFrames); });
        const std::string expected = R"({"game":"skyloftball","user":"Ada","time":")" +
                                     timeText(FRIEND_FRAMES - w.adaFrames) +
                                     R"(","level":1,"check_beaten":true})";
        state.ResumeTiming();
        const double cpuStart = processCpuMicros();
        const auto sent = Clock::now();
        w.adaClient->send(announcement);
        for (auto& f : w.friends)
        {
            if (!f->receiveExactly(expected, 3s))
            {
                state.SkipWithError("a notice did not arrive");
                return;
            }
            micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
        }
        cpu += processCpuMicros() - cpuStart;
        ++rounds;
        state.PauseTiming();
        for (int i = 0; i < FRIENDS; ++i)
        {
            w.friends[static_cast<size_t>(i)]->send(
                from("Friend" + std::to_string(i), R"(,"beater":"Ada","level":1,"stop_beaten":true)"));
        }
        w.adaClient->receive(20ms); // the stop_beaten answer
        // An answer names the announcer and the level only, so one that came after the next
        // round's notice would end that one too: the next round waits for the answers to be kept.
        for (int wait = 0; wait < 300 && w.heldAny(); ++wait)
        {
            std::this_thread::sleep_for(1ms);
        }
        state.ResumeTiming();
    }
    report(state, micros, cpu, rounds);
}
BENCHMARK(BM_BeatenAnnouncementToSixteenFriends)->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_PresenceRoundTrip(benchmark::State& state)
{
    World& w = world();
    if (!w.ready())
    {
        state.SkipWithError("the clients did not come online");
        return;
    }
    std::vector<double> micros;
    double cpu = 0;
    size_t rounds = 0;
    const std::string presence = from("Friend0", R"(,"online":true)");
    for (auto _ : state)
    {
        const double cpuStart = processCpuMicros();
        const auto sent = Clock::now();
        w.friends[0]->send(presence);
        if (!w.friends[0]->receiveExactly(PRESENCE_ANSWER, 3s))
        {
            state.SkipWithError("no presence answer");
            return;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
        cpu += processCpuMicros() - cpuStart;
        ++rounds;
    }
    report(state, micros, cpu, rounds);
}
// Fewer than a session's 1,000 datagrams a second, which would drop the rest as a flood.
BENCHMARK(BM_PresenceRoundTrip)->Iterations(500)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
