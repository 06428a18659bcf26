// The match server playing 16 and 64 live matches at 60 steps a second, with snapshots to two
// headless players each (the link library's sessions, sending an input every frame), with the
// steps on the loop alone and shared over one thread per core, beside the same 16 models stepped
// in a bare loop with no server around them.
//
// Counters: cpu_us_per_match_second, the CPU time per second of one match (the server's loop and
// store pool for the server, reading and answering every datagram; the loop's own time for the
// bare models); step_cpu_us_per_match_second, the server's time inside the steps alone (the
// models, the snapshots and their sends); the p99 and largest lateness of the server's steps and
// the snapshots the players received.
// SKYLOFTBALL_LIVE_SECONDS (default 3) sets how long the server plays.

#include "DataFolder.hpp"
#include "game/link/MatchLinkSession.hpp"
#include "game/rules/MatchModel.hpp"
#include "match/MatchServer.hpp"
#include "store/Credential.hpp"
#include "store/Store.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

namespace fs = std::filesystem;
namespace link = skyloftball::link;
namespace rules = skyloftball::rules;
namespace server = skyloftball::server;
using Clock = std::chrono::steady_clock;

constexpr const char* PASSWORD = "bench-password";
constexpr int MATCHES = 16;
constexpr int TEAM_SIZE = 7;

class QuietLog : public link::LinkLog
{
public:
    void log(std::u16string_view, std::u16string_view) override {}
    void trace(const std::exception_ptr&) override {}
};

// A player in the match screen of its match: counts the snapshots its receive thread stores.
class PlayerState : public link::LinkSharedState
{
public:
    int32_t scene() const override { return 15; }
    int64_t currentMatchId() const override { return match; }
    std::optional<int32_t> announcedLevel() const override { return std::nullopt; }
    std::string lumcodeDigest() const override { return digest; }
    std::u16string name() const override { return user; }
    void setOtherPlayerConnected(bool) override {}
    void setTimeTillMatchStart(int32_t) override {}
    void offerProfilePic2(std::u16string_view) override {}
    void setDeletedMatch(bool) override {}
    void storeSnapshot(std::shared_ptr<const zid::JsonValue>) override { ++snapshots; }
    void storeResult(std::shared_ptr<const zid::JsonValue>) override {}
    void pushMatchEvent(std::u16string) override {}
    void setEstablishedOnline() override {}
    void stopMatchNotifications() override {}
    void stopLevelNotifications() override {}
    void stopBeatenNotifications() override {}
    void removeAnswer(int64_t) override {}
    link::NoticeIntakeResult addNoticeUnlessPending(link::NoticeRecord) override
    {
        return link::NoticeIntakeResult::Added;
    }

    int64_t match = 0;
    std::string digest;
    std::u16string user;
    std::atomic<uint64_t> snapshots{0};
};

bool noProbe(const link::BringUpSettings&, std::string&)
{
    return true;
}

int seconds()
{
    const char* value = std::getenv("SKYLOFTBALL_LIVE_SECONDS");
    const int n = value == nullptr ? 0 : std::atoi(value);
    return n > 0 ? n : 3;
}

// Arguments: the number of matches, and the threads that share each step (0: one per core).
void BM_ServerLiveMatches(benchmark::State& bench)
{
    const int matchCount = static_cast<int>(bench.range(0));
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
            for (int i = 0; i < 2 * matchCount; ++i)
            {
                accounts.push_back(*t.addAccount("p" + std::to_string(i), key.accountKey(server::codeDigest(
                                                                              "code-" + std::to_string(i)))));
            }
            for (int m = 0; m < matchCount; ++m)
            {
                matches.push_back(t.newMatch(accounts[2 * m], TEAM_SIZE, 15, m % 2 == 0).id);
                t.takeSeat(accounts[2 * m + 1], matches.back(), 2);
            }
        });
    server::MatchServerOptions options;
    options.port = 0;
    options.certificateFile = data.pki().serverCertificate;
    options.privateKeyFile = data.pki().serverKey;
    options.caFile = data.pki().caCertificate;
    options.stepThreads = static_cast<size_t>(bench.range(1));
    // Every player comes from 127.0.0.1 (the game's link picks no source address) and signs in
    // only with its first input, after all have come up.
    options.pendingPerAddress = static_cast<size_t>(2 * matchCount + 8);
    options.maxSessions = std::max<size_t>(options.maxSessions, static_cast<size_t>(4 * matchCount));
    server::MatchServer match(*store, key, options);
    match.start();

    QuietLog log;
    link::BringUpSettings settings;
    settings.link.mainUdpServer = "127.0.0.1";
    settings.link.mainPort = match.port();
    settings.keyStoreFolder = data.pkiFolder().string();
    settings.keyStorePassword = PASSWORD;
    std::vector<std::unique_ptr<PlayerState>> states;
    std::vector<std::unique_ptr<link::MatchLinkSession>> sessions;
    std::vector<std::string> inputs;
    for (int i = 0; i < 2 * matchCount; ++i)
    {
        auto state = std::make_unique<PlayerState>();
        state->match = matches[static_cast<size_t>(i / 2)];
        state->digest = server::codeDigest("code-" + std::to_string(i));
        state->user = zid::fromUtf8("p" + std::to_string(i));
        inputs.push_back(
            "    {\n        \"lumcode\": \"" + state->digest + "\",\n        \"user\": \"p" +
            std::to_string(i) +
            "\",\n        \"game\": \"skyloftball\",\n        \"match_id\": " + std::to_string(state->match) +
            ",\n        \"keys\": " + std::to_string(i % 16) + ",\n        \"presses\": []\n    }\n");
        sessions.push_back(link::MatchLinkSession::bringUp(settings, *state, log, noProbe));
        if (sessions.back() == nullptr)
        {
            bench.SkipWithError("a link did not come up");
            return;
        }
        states.push_back(std::move(state));
    }
    // An input from each player first, so the server knows where to send.
    for (int i = 0; i < 2 * matchCount; ++i)
    {
        sessions[static_cast<size_t>(i)]->sender().sendUdpPacket(inputs[static_cast<size_t>(i)]);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int m = 0; m < matchCount; ++m)
    {
        std::promise<bool> started;
        match.startLiveMatch(server::LiveMatchSetup{matches[static_cast<size_t>(m)],
                                                    accounts[static_cast<size_t>(2 * m)],
                                                    accounts[static_cast<size_t>(2 * m + 1)], TEAM_SIZE, 15,
                                                    m % 2 == 0 ? 1 : 2},
                             [&](bool ok) { started.set_value(ok); });
        if (!started.get_future().get())
        {
            bench.SkipWithError("a match did not start");
            return;
        }
    }

    for (auto _ : bench)
    {
        const int64_t cpuBefore = match.cpuNanos();
        const server::StepTiming timingBefore = match.stepTiming();
        std::atomic<bool> done{false};
        // Two sending threads, each a frame's inputs for half the players at 60 a second.
        std::vector<std::thread> senders;
        for (int half = 0; half < 2; ++half)
        {
            senders.emplace_back(
                [&, half]
                {
                    auto next = Clock::now();
                    while (!done)
                    {
                        for (int i = half; i < 2 * matchCount; i += 2)
                        {
                            sessions[static_cast<size_t>(i)]->sender().sendUdpPacket(
                                inputs[static_cast<size_t>(i)]);
                        }
                        next += std::chrono::microseconds(16667);
                        std::this_thread::sleep_until(next);
                    }
                });
        }
        std::this_thread::sleep_for(std::chrono::seconds(seconds()));
        done = true;
        for (auto& t : senders)
        {
            t.join();
        }
        const int64_t cpu = match.cpuNanos() - cpuBefore;
        const server::StepTiming timing = match.stepTiming();
        const double matchSeconds =
            static_cast<double>(timing.steps - timingBefore.steps) * matchCount / 60.0;
        bench.counters["cpu_us_per_match_second"] = static_cast<double>(cpu) / 1000.0 / matchSeconds;
        bench.counters["step_cpu_us_per_match_second"] =
            static_cast<double>(timing.stepCpu - timingBefore.stepCpu) / 1000.0 / matchSeconds;
        bench.counters["p99_lateness_us"] = static_cast<double>(timing.p99) / 1000.0;
        bench.counters["max_lateness_us"] = static_cast<double>(timing.max) / 1000.0;
    }
    uint64_t received = 0;
    for (auto& s : states)
    {
        received += s->snapshots;
    }
    bench.counters["snapshots_received"] = static_cast<double>(received);
    for (auto& s : sessions)
    {
        s->shutdown();
    }
    match.stop();
    fs::remove_all(root);
}
BENCHMARK(BM_ServerLiveMatches)
    ->ArgNames({"matches", "step_threads"})
    ->Args({MATCHES, 1})
    ->Args({MATCHES, 0})
    ->Args({64, 1})
    ->Args({64, 0})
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

BENCHMARK_MAIN();
