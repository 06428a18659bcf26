// The match server playing 16 to 500 live seven-a-side matches at 60 steps a second, with
// snapshots 30 times a second to both players of each, with the steps on the loop alone and
// shared over one thread per core, beside the same 16 models stepped in a bare loop with no server
// around them.
//
// The players are the match server tests' lean DTLS clients (the game's client certificate, its
// suites, one context shared by all), each bound to its own loopback address of 127.0.0.x so that no
// per-address limit is what holds the server back, and served by a few client threads that each send a
// frame's inputs for their players 60 times a second and read every datagram that comes back.
//
// Counters: cpu_us_per_match_second, the server's CPU time per second of one match (its loop, its
// step threads and its store pool, reading and answering every datagram; the loop's own time for
// the bare models); step_cpu_us_per_match_second, the server's time inside the steps alone (the
// models, the snapshots and their sends); client_cpu_us_per_match_second, the players' threads,
// apart; the p99 and largest lateness of the server's steps in the measured window; steps_lost,
// the steps the window's wall time owed and the server did not run; snapshots_missing, those the
// players should have read in the window and did not.
//
// Environment:
//   SKYLOFTBALL_LIVE_SECONDS (default 3): how long the server plays;
//   SKYLOFTBALL_LIVE_SERVER_CPUS, SKYLOFTBALL_LIVE_CLIENT_CPUS (such as "0-7" and "8-14"): the
//     cores of the server's threads and of the players' threads (default: those of the process);
//   SKYLOFTBALL_LIVE_CLIENT_THREADS (default 4): the players' threads;
//   SKYLOFTBALL_LIVE_MATCHES (such as "750,1000"): more match counts to run after the others, the
//     steps shared over one thread per core (to find the largest count that holds on a machine).

#include "DataFolder.hpp"
#include "DtlsTestClient.hpp"
#include "game/rules/MatchModel.hpp"
#include "match/MatchServer.hpp"
#include "match/StorePool.hpp"
#include "store/Credential.hpp"
#include "store/Store.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <latch>
#include <memory>
#include <openssl/ssl.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

namespace fs = std::filesystem;
namespace rules = skyloftball::rules;
namespace server = skyloftball::server;
using Clock = std::chrono::steady_clock;

constexpr const char* PASSWORD = "bench-password";
constexpr int MATCHES = 16;
constexpr int TEAM_SIZE = 7;
// Players per loopback address; the server's default per-address limit of pending sessions is 8.
constexpr int PLAYERS_PER_ADDRESS = 4;
constexpr long FRAME_NANOS = 16'666'667;

int envInt(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    const int n = value == nullptr ? 0 : std::atoi(value);
    return n > 0 ? n : fallback;
}

// A core list such as "0-7" or "8-11,14"; false when the variable is unset or empty.
bool coresFrom(const char* name, cpu_set_t& set)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
    {
        return false;
    }
    CPU_ZERO(&set);
    const std::string list = value;
    size_t at = 0;
    while (at < list.size())
    {
        size_t end = list.find(',', at);
        if (end == std::string::npos)
        {
            end = list.size();
        }
        const std::string part = list.substr(at, end - at);
        const size_t dash = part.find('-');
        const int first = std::atoi(part.c_str());
        const int last = dash == std::string::npos ? first : std::atoi(part.c_str() + dash + 1);
        for (int c = first; c <= last && c < CPU_SETSIZE; ++c)
        {
            CPU_SET(c, &set);
        }
        at = end + 1;
    }
    return CPU_COUNT(&set) > 0;
}

// Moves the calling thread (and the threads it starts from now on) to the cores `name` lists.
void pinTo(const char* name)
{
    cpu_set_t set;
    if (coresFrom(name, set) && ::sched_setaffinity(0, sizeof set, &set) != 0)
    {
        std::perror("sched_setaffinity");
    }
}

// One headless player in the match screen of its match: its DTLS session from its own loopback
// address, the input it sends every frame and the snapshots of its match it read. Only its
// client thread touches it.
class Player
{
public:
    Player(SSL_CTX* ctx, std::string source, std::array<std::string, 2> inputs, int64_t match)
        : client_(ctx, std::move(source)), inputs_(std::move(inputs)),
          prefix_("{\"game\":\"skyloftball\",\"match_id\":" + std::to_string(match) + ",\"positions\":[")
    {
    }
    ~Player() { client_.close(); }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    int fd() const { return client_.fd(); }
    bool up() const { return up_; }

    // The handshake with the server at 127.0.0.1:port; false when it failed or took over 10 s.
    bool connect(int port)
    {
        try
        {
            up_ = client_.connect(port, std::chrono::seconds(10));
        }
        catch (const std::exception&)
        {
            up_ = false;
        }
        return up_;
    }

    // The player changes its keys every KEYS_HELD frames, as a player holding a direction does.
    void send() { client_.send(inputs_[(sent_++ / KEYS_HELD) % 2]); }

    // Reads every datagram waiting.
    void drain()
    {
        while (const size_t n = client_.receiveWaiting(buffer_))
        {
            const std::string_view text(buffer_.data(), n);
            if (text.starts_with(prefix_) && text.ends_with("]}"))
            {
                snapshots.fetch_add(1, std::memory_order_relaxed);
            }
        }
    }

    std::atomic<uint64_t> snapshots{0};

private:
    static constexpr uint64_t KEYS_HELD = 15;

    server::test::DtlsTestClient client_;
    std::array<std::string, 2> inputs_;
    uint64_t sent_ = 0;
    std::string prefix_;
    std::array<char, 4096> buffer_{};
    bool up_ = false;
};

// The players' threads: each brings its players up (each sends its first input at once, which
// signs it in), then reads whatever comes and, while `sending`, sends every player's input once a
// frame.
class Players
{
public:
    Players(int port, std::vector<std::unique_ptr<Player>>& players, int threads) : ready_(threads)
    {
        for (int t = 0; t < threads; ++t)
        {
            threads_.emplace_back([this, port, &players, t, threads] { run(port, players, t, threads); });
        }
        ready_.wait();
    }
    ~Players()
    {
        stop_ = true;
        for (std::thread& t : threads_)
        {
            t.join();
        }
    }
    Players(const Players&) = delete;
    Players& operator=(const Players&) = delete;

    bool allUp() const { return failed_ == 0; }
    void setSending(bool on) { sending_ = on; }
    int64_t cpuNanos()
    {
        int64_t total = 0;
        for (std::thread& t : threads_)
        {
            total += server::threadCpuNanos(t);
        }
        return total;
    }

private:
    void run(int port, std::vector<std::unique_ptr<Player>>& players, int t, int threads)
    {
        pthread_setname_np(pthread_self(), ("BenchPlayer" + std::to_string(t)).c_str());
        std::vector<Player*> mine;
        for (size_t i = static_cast<size_t>(t); i < players.size(); i += static_cast<size_t>(threads))
        {
            mine.push_back(players[i].get());
        }
        const int ep = ::epoll_create1(EPOLL_CLOEXEC);
        const int frame = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        for (Player* p : mine)
        {
            if (!p->connect(port))
            {
                ++failed_;
                continue;
            }
            p->send();
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.ptr = p;
            ::epoll_ctl(ep, EPOLL_CTL_ADD, p->fd(), &event);
        }
        // A player that did not come up has no session to send over (the run is skipped).
        std::erase_if(mine, [](const Player* p) { return !p->up(); });
        itimerspec every{};
        every.it_interval.tv_nsec = FRAME_NANOS;
        every.it_value.tv_nsec = FRAME_NANOS;
        ::timerfd_settime(frame, 0, &every, nullptr);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.ptr = nullptr;
        ::epoll_ctl(ep, EPOLL_CTL_ADD, frame, &event);
        ready_.count_down();
        std::array<epoll_event, 64> events{};
        while (!stop_)
        {
            const int n = ::epoll_wait(ep, events.data(), static_cast<int>(events.size()), 100);
            for (int i = 0; i < n; ++i)
            {
                auto* p = static_cast<Player*>(events[static_cast<size_t>(i)].data.ptr);
                if (p != nullptr)
                {
                    p->drain();
                    continue;
                }
                uint64_t expirations = 0;
                [[maybe_unused]] ssize_t r = ::read(frame, &expirations, sizeof expirations);
                if (sending_)
                {
                    for (Player* q : mine)
                    {
                        q->send();
                    }
                }
            }
        }
        ::close(frame);
        ::close(ep);
    }

    std::latch ready_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> sending_{false};
    std::atomic<int> failed_{0};
    std::vector<std::thread> threads_;
};

uint64_t snapshotsOf(const std::vector<std::unique_ptr<Player>>& players)
{
    uint64_t total = 0;
    for (const auto& p : players)
    {
        total += p->snapshots.load(std::memory_order_relaxed);
    }
    return total;
}

// Arguments: the number of matches, and the threads that share each step (0: one per core).
void BM_ServerLiveMatches(benchmark::State& bench)
{
    const int matchCount = static_cast<int>(bench.range(0));
    const size_t playerCount = static_cast<size_t>(2 * matchCount);
    const fs::path root = fs::temp_directory_path() / ("live-match-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    server::InitOptions init;
    init.keyStorePassword = PASSWORD;
    server::DataFolder data = server::DataFolder::init(root, init);
    server::StoreOptions so;
    so.kind = server::StoreKind::Sqlite;
    so.dataFolder = data.root();
    auto store = server::openStore(so);
    server::SecretKey key = server::SecretKey::load(data.secretKeyFile());
    std::vector<server::MatchId> matches;
    std::vector<server::AccountId> accounts;
    store->write(
        [&](server::Transaction& t)
        {
            for (size_t i = 0; i < playerCount; ++i)
            {
                accounts.push_back(*t.addAccount("p" + std::to_string(i), key.accountKey(server::codeDigest(
                                                                              "code-" + std::to_string(i)))));
            }
            for (int m = 0; m < matchCount; ++m)
            {
                matches.push_back(
                    t.newMatch(accounts[static_cast<size_t>(2 * m)], TEAM_SIZE, 15, m % 2 == 0).id);
                t.takeSeat(accounts[static_cast<size_t>(2 * m + 1)], matches.back(), 2);
            }
        });
    server::MatchServerOptions options;
    options.port = 0;
    options.certificateFile = data.pki().serverCertificate;
    options.privateKeyFile = data.pki().serverKey;
    options.caFile = data.pki().caCertificate;
    options.stepThreads = static_cast<size_t>(bench.range(1));
    // A quarter again above the players' sessions, so that a full table never evicts one.
    options.maxSessions = playerCount + playerCount / 4 + 16;
    // The server's threads (and the step threads, counted from these cores) start here.
    pinTo("SKYLOFTBALL_LIVE_SERVER_CPUS");
    server::MatchServer match(*store, key, options);
    match.start();

    pinTo("SKYLOFTBALL_LIVE_CLIENT_CPUS");
    SSL_CTX* ctx = server::test::makeClientContext({data.pki().keyStore, PASSWORD, data.pki().caCertificate});
    std::vector<std::unique_ptr<Player>> players;
    for (size_t i = 0; i < playerCount; ++i)
    {
        const size_t m = i / 2;
        // 127.0.0.2 onwards, PLAYERS_PER_ADDRESS to an address, wrapping within 127.0.0.0/24.
        const std::string source = "127.0.0." + std::to_string(2 + (i / PLAYERS_PER_ADDRESS) % 250);
        const std::string digest = server::codeDigest("code-" + std::to_string(i));
        const auto input = [&](size_t keys)
        {
            return "    {\n        \"lumcode\": \"" + digest + "\",\n        \"user\": \"p" +
                   std::to_string(i) + "\",\n        \"game\": \"skyloftball\",\n        \"match_id\": " +
                   std::to_string(matches[m]) + ",\n        \"keys\": " + std::to_string(keys % 16) +
                   ",\n        \"presses\": []\n    }\n";
        };
        players.push_back(std::make_unique<Player>(
            ctx, source, std::array<std::string, 2>{input(i), input(i + 5)}, matches[m]));
    }
    {
        Players clients(match.port(), players, envInt("SKYLOFTBALL_LIVE_CLIENT_THREADS", 4));
        if (!clients.allUp())
        {
            bench.SkipWithError("a player did not come up");
        }
        // The first inputs signed every player in; the server now knows where to send.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (int m = 0; m < matchCount && clients.allUp(); ++m)
        {
            std::promise<bool> started;
            match.startLiveMatch(server::LiveMatchSetup{matches[static_cast<size_t>(m)],
                                                        accounts[static_cast<size_t>(2 * m)],
                                                        accounts[static_cast<size_t>(2 * m + 1)], TEAM_SIZE,
                                                        15, m % 2 == 0 ? 1 : 2},
                                 [&](bool ok) { started.set_value(ok); });
            if (!started.get_future().get())
            {
                bench.SkipWithError("a match did not start");
                break;
            }
        }
        clients.setSending(true);
        for (auto _ : bench)
        {
            if (!clients.allUp())
            {
                break;
            }
            const server::StepTiming timingBefore = match.stepTiming();
            const int64_t cpuBefore = match.cpuNanos();
            const int64_t clientBefore = clients.cpuNanos();
            const uint64_t snapshotsBefore = snapshotsOf(players);
            const auto wallBefore = Clock::now();
            std::this_thread::sleep_for(std::chrono::seconds(envInt("SKYLOFTBALL_LIVE_SECONDS", 3)));
            const int64_t cpu = match.cpuNanos() - cpuBefore;
            const int64_t clientCpu = clients.cpuNanos() - clientBefore;
            const server::StepTiming timing = match.stepTiming(timingBefore.steps);
            const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
            // Datagrams in flight at the window's end are read a moment later.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const uint64_t snapshots = snapshotsOf(players) - snapshotsBefore;
            const uint64_t steps = timing.steps - timingBefore.steps;
            const double matchSeconds = static_cast<double>(steps) * matchCount / 60.0;
            bench.counters["cpu_us_per_match_second"] = static_cast<double>(cpu) / 1000.0 / matchSeconds;
            bench.counters["step_cpu_us_per_match_second"] =
                static_cast<double>(timing.stepCpu - timingBefore.stepCpu) / 1000.0 / matchSeconds;
            bench.counters["client_cpu_us_per_match_second"] =
                static_cast<double>(clientCpu) / 1000.0 / matchSeconds;
            bench.counters["p99_lateness_us"] = static_cast<double>(timing.p99) / 1000.0;
            bench.counters["max_lateness_us"] = static_cast<double>(timing.max) / 1000.0;
            // A step or two of slack for where the window's edges fall.
            bench.counters["steps_lost"] = std::max(0.0, wall * 60.0 - 2.0 - static_cast<double>(steps));
            const double owed = static_cast<double>(steps / 2) * static_cast<double>(playerCount);
            bench.counters["snapshots_missing"] =
                std::max(0.0, owed - static_cast<double>(playerCount) - static_cast<double>(snapshots));
        }
        clients.setSending(false);
    }
    players.clear();
    SSL_CTX_free(ctx);
    match.stop();
    fs::remove_all(root);
}
BENCHMARK(BM_ServerLiveMatches)
    ->ArgNames({"matches", "step_threads"})
    ->Args({MATCHES, 1})
    ->Args({MATCHES, 0})
    ->Args({64, 1})
    ->Args({64, 0})
    ->Args({128, 0})
    ->Args({256, 0})
    ->Args({500, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same 16 models, each stepped once per iteration with both humans' keys, nothing else.
void BM_BareModels(benchmark::State& bench)
{
    std::vector<std::unique_ptr<rules::MatchModel>> models;
    rules::StepInput in;
    in.scene = 15;
    in.scoreLimit = 15;
    in.onlineMatchScoreLimit = 15;
    in.perHumanKeys = true;
    for (int m = 0; m < MATCHES; ++m)
    {
        auto model = std::make_unique<rules::MatchModel>();
        model->seed(m);
        model->setGame(TEAM_SIZE);
        models.push_back(std::move(model));
    }
    for (auto _ : bench)
    {
        for (int m = 0; m < MATCHES; ++m)
        {
            // The keys the server's players send: fixed movement bits per player.
            in.humanHeld[0].bits = static_cast<uint32_t>((2 * m) % 16);
            in.humanHeld[1].bits = static_cast<uint32_t>((2 * m + 1) % 16);
            models[static_cast<size_t>(m)]->twoPlayerGame(in);
        }
        benchmark::DoNotOptimize(models.front()->team1Score);
    }
    // One iteration is one step of every match: 60 of them make a second of each. The counter is
    // the time per iteration times 60e6 / MATCHES, in microseconds.
    bench.counters["cpu_us_per_match_second"] = benchmark::Counter(
        MATCHES / 60e6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BareModels)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (const char* more = std::getenv("SKYLOFTBALL_LIVE_MATCHES"); more != nullptr)
    {
        const std::string list = more;
        for (size_t at = 0; at < list.size();)
        {
            size_t end = list.find(',', at);
            if (end == std::string::npos)
            {
                end = list.size();
            }
            if (const int count = std::atoi(list.substr(at, end - at).c_str()); count > 0)
            {
                benchmark::RegisterBenchmark("BM_ServerLiveMatches", BM_ServerLiveMatches)
                    ->ArgNames({"matches", "step_threads"})
                    ->Args({count, 0})
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
            at = end + 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
    {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
