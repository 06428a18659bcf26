// Live matches on the real match server, played by two headless players over DTLS: the rules
// that end a match, the result's delivery, and one seeded script played through the server with
// its step clock advanced by the test, giving the same snapshots and outcome as the match played
// without the network.

#include "LiveInputs.hpp"
#include "MatchServerFixture.hpp"
#include "game/rules/MatchScript.hpp"

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

using namespace std::chrono_literals;

class LiveMatchServer : public MatchServerFixture
{
public:
    void SetUp() override
    {
        MatchServerFixture::SetUp();
        cy = store->write([&](Transaction& t) { return addPlayer(t, "Cy"); });
        match = adasMatch(3, 2);
        options.manualSteps = true;
        // The tests send as fast as the server routes, each step's inputs at once: the rate limit
        // of a session is not what they look at.
        options.datagramsPerSecond = 1'000'000;
    }

    void prepare(MatchServer& s) override
    {
        s.setResultHook([this](const LiveResult& r) { hooked.push_back(r); });
    }

    bool startMatch(int teamSize, int scoreLimit, int startingPlayer)
    {
        std::promise<bool> started;
        server->startLiveMatch(LiveMatchSetup{match, ada, ben, teamSize, scoreLimit, startingPlayer},
                               [&](bool ok) { started.set_value(ok); });
        return started.get_future().get();
    }

    // A datagram of `name` about the match; `rest` follows the common keys.
    std::string ofMatch(const std::string& name, const std::string& rest) const
    {
        return from(name, ",\"match_id\":" + std::to_string(match) + rest);
    }

    // Sends the datagrams and waits until the loop has handed `routed` of them to the matches.
    bool sendAndWait(std::vector<std::pair<DtlsTestClient*, std::string>> datagrams, uint64_t routed)
    {
        const uint64_t before = server->counters().playRouted;
        for (auto& [client, text] : datagrams)
        {
            client->send(text);
        }
        // A loaded machine may take a while; a lost datagram shows as the time running out.
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < until)
        {
            if (server->counters().playRouted >= before + routed)
            {
                return true;
            }
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    // Both players send an input, then the match steps `steps` times.
    void play(int steps, bool adaSends = true, bool benSends = true)
    {
        for (int i = 0; i < steps; ++i)
        {
            std::vector<std::pair<DtlsTestClient*, std::string>> out;
            if (adaSends)
            {
                out.emplace_back(adaClient.get(), ofMatch("Ada", ",\"keys\":0,\"presses\":[]"));
            }
            if (benSends)
            {
                out.emplace_back(benClient.get(), ofMatch("Ben", ",\"keys\":0,\"presses\":[]"));
            }
            ASSERT_TRUE(sendAndWait(out, out.size()));
            server->advanceSteps(1);
        }
    }

    // Reads what has come so far, so that the socket's buffer does not overflow in long rows.
    void drain()
    {
        for (DtlsTestClient* c : {adaClient.get(), benClient.get()})
        {
            while (c->receive(1ms))
            {
            }
        }
    }

    // The datagrams of `client` that arrive within `wait` holding `part`.
    static std::vector<std::string> received(DtlsTestClient& client, const std::string& part,
                                             std::chrono::milliseconds wait)
    {
        std::vector<std::string> out;
        const auto until = std::chrono::steady_clock::now() + wait;
        for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now())
        {
            auto got = client.receive(std::chrono::duration_cast<std::chrono::milliseconds>(until - now));
            if (got && got->find(part) != std::string::npos)
            {
                out.push_back(*got);
            }
        }
        return out;
    }

    std::string counts(AccountId a)
    {
        return store->read([&](Transaction& t)
                           { return *t.value(a, "onlinegameswon") + "/" + *t.value(a, "onlinegameslost"); });
    }

    std::unique_ptr<DtlsTestClient> adaClient;
    std::unique_ptr<DtlsTestClient> benClient;
    std::vector<LiveResult> hooked;
    AccountId cy = 0;
    MatchId match = 0;
};

struct ServerRule
{
    const char* name;
    std::function<void(LiveMatchServer&)> play;
    // 0 live, 1 or 2 the winner, -1 no contest.
    int winner;
    const char* reason;
};

class LiveMatchServerRules : public LiveMatchServer, public ::testing::WithParamInterface<ServerRule>
{
};

TEST_P(LiveMatchServerRules, endsTheMatchByItsRule)
{
    const ServerRule& c = GetParam();
    start();
    adaClient = online("Ada");
    benClient = online("Ben");
    ASSERT_TRUE(adaClient && benClient);
    ASSERT_TRUE(startMatch(2, 3, 1));
    c.play(*this);
    const auto d = server->decisionOf(match);
    const std::string want = c.winner > 0
                                 ? "{\"game\":\"skyloftball\",\"match_id\":" + std::to_string(match) +
                                       ",\"winningTeam\":" + std::to_string(c.winner) +
                                       ",\"scores\":[0,0],\"reason\":\"" + c.reason + "\"}"
                                 : std::string();
    if (c.winner == 0)
    {
        EXPECT_FALSE(d);
        EXPECT_TRUE(hooked.empty());
        return;
    }
    ASSERT_TRUE(d);
    EXPECT_STREQ(toString(d->reason), c.reason);
    // The result goes out over the next second of steps.
    server->advanceSteps(60);
    if (c.winner < 0)
    {
        EXPECT_TRUE(received(*adaClient, "winningTeam", 200ms).empty());
        EXPECT_EQ(counts(ada), "0/0");
        EXPECT_TRUE(store->read([&](Transaction& t) { return t.noContest(match); }));
    }
    else
    {
        EXPECT_EQ(received(*adaClient, "winningTeam", 300ms), std::vector<std::string>(10, want));
        EXPECT_EQ(received(*benClient, "winningTeam", 300ms), std::vector<std::string>(10, want));
        EXPECT_EQ(counts(ada), c.winner == 1 ? "1/0" : "0/1");
        EXPECT_EQ(counts(ben), c.winner == 1 ? "0/1" : "1/0");
        // A later input is answered with the result once more.
        adaClient->send(ofMatch("Ada", ",\"keys\":0,\"presses\":[]"));
        EXPECT_EQ(received(*adaClient, "winningTeam", 300ms), std::vector<std::string>(1, want));
    }
    ASSERT_EQ(hooked.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, LiveMatchServerRules,
    ::testing::Values(
        ServerRule{
            "guestForfeitDatagram",
            [](LiveMatchServer& f)
            {
                f.play(4);
                ASSERT_TRUE(f.sendAndWait({{f.benClient.get(), f.ofMatch("Ben", ",\"forfeit\":true")}}, 1));
                f.server->advanceSteps(1);
            },
            1, "forfeit"},
        ServerRule{
            "hostForfeitDatagram",
            [](LiveMatchServer& f)
            {
                f.play(4);
                ASSERT_TRUE(f.sendAndWait({{f.adaClient.get(), f.ofMatch("Ada", ",\"forfeit\":true")}}, 1));
                f.server->advanceSteps(1);
            },
            2, "forfeit"},
        ServerRule{
            "aForfeitOfSomeoneElseIsIgnored",
            [](LiveMatchServer& f)
            {
                auto cyClient = f.online("Cy");
                ASSERT_TRUE(cyClient);
                ASSERT_TRUE(f.sendAndWait({{cyClient.get(), f.ofMatch("Cy", ",\"forfeit\":true")}}, 1));
                f.play(120);
            },
            0, ""},
        ServerRule{"guestGivesUpItsSeatOnTheWeb",
                   [](LiveMatchServer& f)
                   {
                       f.play(2);
                       f.store->write([&](Transaction& tx) { tx.dropPlayer(f.ben, f.match, 2); });
                       // Read at the next store round, a second after the start.
                       f.server->advanceSteps(57);
                       EXPECT_FALSE(f.server->decisionOf(f.match));
                       f.server->advanceSteps(1);
                   },
                   1, "forfeit"},
        ServerRule{"theHostReportingTheGuestDecidesNothing",
                   [](LiveMatchServer& f)
                   {
                       f.store->write([&](Transaction& tx) { tx.dropPlayer(f.ada, f.match, 2); });
                       f.play(120);
                   },
                   0, ""},
        ServerRule{"bothSilentTenSeconds",
                   [](LiveMatchServer& f)
                   {
                       // The last inputs came before step 12: silence from step 611.
                       f.play(12);
                       f.server->advanceSteps(598);
                       EXPECT_FALSE(f.server->decisionOf(f.match));
                       f.server->advanceSteps(1);
                   },
                   -1, "no contest"},
        ServerRule{"hostSilentTenSecondsWhileTheGuestPlays",
                   [](LiveMatchServer& f)
                   {
                       f.play(2);
                       // The host's last input came before step 2: it is silent from step 601.
                       for (int i = 0; i < 59; ++i)
                       {
                           f.play(1, false, true);
                           f.server->advanceSteps(9);
                           f.drain();
                       }
                       f.server->advanceSteps(8);
                       EXPECT_FALSE(f.server->decisionOf(f.match));
                       f.drain();
                       f.server->advanceSteps(1);
                   },
                   2, "disconnect"},
        ServerRule{"neverHeard", [](LiveMatchServer& f) { f.server->advanceSteps(1800); }, -1, "no contest"}),
    [](const ::testing::TestParamInfo<ServerRule>& p) { return std::string(p.param.name); });

TEST_F(LiveMatchServer, aSeededScriptGivesTheSameSnapshotsAndOutcomeAsTheMatchWithoutTheNetwork)
{
    const auto script =
        rules::test::MatchScript::read(std::string(ZID_TEST_DATA_DIR) + "/game/rules/match-3-2.txt");
    // The local twin: the same model, seed and inputs, stepped without the network.
    rules::test::MatchRun local(script);
    const rules::Member& f = local.model.member(local.model.frisbeePossesed);
    const rules::Member& back1 = local.model.member(local.model.team1.front());
    const int startingPlayer = f.x == back1.x && f.y == back1.y ? 1 : 2;
    store->write([&](Transaction& t) { t.matchSeed(match, script.seed); });
    LiveMatch twin(LiveMatchSetup{match, ada, ben, script.teamSize, script.scoreLimit, startingPlayer},
                   script.seed);

    start();
    adaClient = online("Ada");
    benClient = online("Ben");
    ASSERT_TRUE(adaClient && benClient);
    ASSERT_TRUE(startMatch(script.teamSize, script.scoreLimit, startingPlayer));

    LiveInputs inputs;
    rules::KeySet held;
    size_t next = 0;
    int compared = 0;
    for (int step = 0; step < 20'000 && !twin.decision(); ++step)
    {
        while (next < script.keys.size() && script.keys[next].step == step)
        {
            const auto& e = script.keys[next++];
            if (e.down)
            {
                held.add(e.key);
            }
            else
            {
                held.bits &= ~(1u << static_cast<unsigned>(e.key));
            }
        }
        rules::KeySet pressed;
        pressed.bits = held.bits & ~local.held.bits;
        const auto in = inputs.next(local.model, held, pressed);
        ASSERT_TRUE(
            sendAndWait({{adaClient.get(), LiveInputs::text(codeDigest(codeOf("Ada")), "Ada", match, in[0])},
                         {benClient.get(), LiveInputs::text(codeDigest(codeOf("Ben")), "Ben", match, in[1])}},
                        2))
            << "step " << step;
        server->advanceSteps(1);
        twin.input(0, in[0].keys, in[0].presses);
        twin.input(1, in[1].keys, in[1].presses);
        twin.step();
        local.step(held);
        if (twin.snapshotDue())
        {
            const std::string want = twin.snapshot();
            std::optional<std::string> got = adaClient->receive(2s);
            std::optional<std::string> got2 = benClient->receive(2s);
            ASSERT_EQ(got, want) << "step " << step;
            ASSERT_EQ(got2, want) << "step " << step;
            ++compared;
        }
    }
    ASSERT_TRUE(twin.decision());
    EXPECT_GT(compared, 100);
    EXPECT_EQ(twin.decision()->winningTeam, local.model.winner());
    EXPECT_EQ(server->decisionOf(match), twin.decision());
    server->advanceSteps(1);
    EXPECT_EQ(adaClient->receive(2s), twin.resultText());
    EXPECT_EQ(counts(local.model.winner() == 1 ? ada : ben), "1/0");
}

// A countdown that ends after its match was deleted starts nothing and says so in the log; a
// second start of a live match is refused without a line.
TEST_F(LiveMatchServer, aMatchThatCannotStartIsLoggedOnceAndALiveOneIsNot)
{
    std::mutex lock;
    std::vector<std::string> lines;
    options.log = [&](const std::string& line)
    {
        std::lock_guard<std::mutex> held(lock);
        lines.push_back(line);
    };
    start();
    ASSERT_TRUE(startMatch(3, 2, 1));
    EXPECT_FALSE(startMatch(3, 2, 1));
    {
        std::lock_guard<std::mutex> held(lock);
        EXPECT_TRUE(lines.empty()) << lines.front();
    }

    MatchId deleted = 0;
    store->write(
        [&](Transaction& t)
        {
            deleted = t.newMatch(ada, 3, 2, true).id;
            t.takeSeat(cy, deleted, 2);
            return t.deleteMatch(ada, deleted) == Outcome::Done;
        });
    std::promise<bool> started;
    server->startLiveMatch(LiveMatchSetup{deleted, ada, cy, 3, 2, 1},
                           [&](bool ok) { started.set_value(ok); });
    EXPECT_FALSE(started.get_future().get());
    std::lock_guard<std::mutex> held(lock);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("match " + std::to_string(deleted) + " did not start"), std::string::npos)
        << lines[0];
}

TEST_F(LiveMatchServer, onTheStepTimerSnapshotsComeThirtyASecond)
{
    options.manualSteps = false;
    start();
    adaClient = online("Ada");
    benClient = online("Ben");
    ASSERT_TRUE(adaClient && benClient);
    adaClient->send(ofMatch("Ada", ",\"keys\":0,\"presses\":[]"));
    benClient->send(ofMatch("Ben", ",\"keys\":0,\"presses\":[]"));
    ASSERT_TRUE(startMatch(2, 3, 1));
    // Inputs keep coming, as a client sends them every frame; snapshots are counted meanwhile.
    std::atomic<bool> done{false};
    std::thread sender(
        [&]
        {
            while (!done)
            {
                benClient->send(ofMatch("Ben", ",\"keys\":0,\"presses\":[]"));
                std::this_thread::sleep_for(16ms);
            }
        });
    const auto snapshots = received(*adaClient, "\"positions\"", 1000ms);
    done = true;
    sender.join();
    // Thirty a second, not one a step (sixty): a slow start can let a few of the first second's
    // snapshots arrive together inside the window, so the bounds leave room either side.
    EXPECT_GE(snapshots.size(), 25u);
    EXPECT_LE(snapshots.size(), 45u);
    const StepTiming timing = server->stepTiming();
    EXPECT_GE(timing.steps, 55u);
    EXPECT_GE(timing.max, timing.p99);
}

// Forty players of twenty live matches send at once: their sessions are read side by side, and
// every input reaches its match, none dropped or counted twice.
TEST_F(LiveMatchServer, everyInputOfManyPlayersAtOnceReachesItsMatch)
{
    constexpr int MATCHES = 20;
    options.stepThreads = 4;
    std::vector<std::string> names;
    std::vector<AccountId> players;
    std::vector<MatchId> matches;
    store->write(
        [&](Transaction& t)
        {
            for (int i = 0; i < 2 * MATCHES; ++i)
            {
                names.push_back("Player" + std::to_string(i));
                players.push_back(addPlayer(t, names.back()));
            }
            for (int m = 0; m < MATCHES; ++m)
            {
                matches.push_back(t.newMatch(players[static_cast<size_t>(2 * m)], 2, 3, true).id);
                t.takeSeat(players[static_cast<size_t>(2 * m + 1)], matches.back(), 2);
            }
        });
    start();
    std::vector<std::unique_ptr<DtlsTestClient>> clients;
    for (const std::string& name : names)
    {
        clients.push_back(online(name));
        ASSERT_TRUE(clients.back()) << name;
    }
    for (int m = 0; m < MATCHES; ++m)
    {
        std::promise<bool> started;
        server->startLiveMatch(LiveMatchSetup{matches[static_cast<size_t>(m)],
                                              players[static_cast<size_t>(2 * m)],
                                              players[static_cast<size_t>(2 * m + 1)], 2, 3, 1},
                               [&](bool ok) { started.set_value(ok); });
        ASSERT_TRUE(started.get_future().get());
    }
    const auto inputOf = [&](size_t i, int keys)
    {
        return from(names[i], ",\"match_id\":" + std::to_string(matches[i / 2]) +
                                  ",\"keys\":" + std::to_string(keys) + ",\"presses\":[]");
    };
    constexpr int ROUNDS = 20;
    const uint64_t before = server->counters().playRouted;
    for (int k = 0; k < ROUNDS; ++k)
    {
        for (size_t i = 0; i < clients.size(); ++i)
        {
            // Held keys for a few rounds, then others, as a player steers.
            clients[i]->send(inputOf(i, (k / 4 + static_cast<int>(i)) % 16));
        }
    }
    const uint64_t sent = static_cast<uint64_t>(ROUNDS) * clients.size();
    EXPECT_TRUE(eventually([&] { return server->counters().playRouted >= before + sent; }));
    // Nothing more trickles in, and nothing was refused.
    std::this_thread::sleep_for(100ms);
    const MatchCounters c = server->counters();
    EXPECT_EQ(c.playRouted, before + sent);
    EXPECT_EQ(c.queueFull, 0u);
    EXPECT_EQ(c.flooded, 0u);
    for (size_t r = 1; r < c.dropped.size(); ++r)
    {
        EXPECT_EQ(c.dropped[r], 0u) << toString(static_cast<DropReason>(r));
    }
}

// Between the store's checks the loop reads a checked player's inputs on its own; a lock still
// stops them: at once when every datagram goes to the store, within the recheck otherwise.
struct LockCase
{
    const char* name;
    std::chrono::milliseconds recheck;
};

class LiveMatchServerLock : public LiveMatchServer, public ::testing::WithParamInterface<LockCase>
{
};

TEST_P(LiveMatchServerLock, aLockedPlayersInputsStopAndStayStopped)
{
    options.identityRecheck = GetParam().recheck;
    start();
    adaClient = online("Ada");
    benClient = online("Ben");
    ASSERT_TRUE(adaClient && benClient);
    ASSERT_TRUE(startMatch(2, 3, 1));
    play(5);
    const auto lockedDrops = [&]
    { return server->counters().dropped[static_cast<size_t>(DropReason::LockedSender)]; };
    const uint64_t dropsBefore = lockedDrops();
    ASSERT_TRUE(store->write([&](Transaction& t) { return t.setLocked(ada, true); }));
    const std::string input = ofMatch("Ada", ",\"keys\":0,\"presses\":[]");
    const uint64_t routedAtLock = server->counters().playRouted;
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (lockedDrops() == dropsBefore && std::chrono::steady_clock::now() < until)
    {
        adaClient->send(input);
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_GT(lockedDrops(), dropsBefore);
    if (GetParam().recheck == 0ms)
    {
        EXPECT_EQ(server->counters().playRouted, routedAtLock);
    }
    // Refused once, refused from then on.
    const uint64_t routed = server->counters().playRouted;
    const uint64_t drops = lockedDrops();
    for (int i = 0; i < 5; ++i)
    {
        adaClient->send(input);
    }
    const auto later = std::chrono::steady_clock::now() + 10s;
    while (lockedDrops() < drops + 5 && std::chrono::steady_clock::now() < later)
    {
        std::this_thread::sleep_for(1ms);
    }
    // At least the five: inputs of the loop above that were still on their way when the first
    // refusal was counted are refused too, after `drops` was read.
    EXPECT_GE(lockedDrops(), drops + 5);
    EXPECT_EQ(server->counters().playRouted, routed);
}

INSTANTIATE_TEST_SUITE_P(Rechecks, LiveMatchServerLock,
                         ::testing::Values(LockCase{"everyDatagramToTheStore", 0ms},
                                           LockCase{"aThirdOfASecond", 300ms}),
                         [](const ::testing::TestParamInfo<LockCase>& p)
                         { return std::string(p.param.name); });

} // namespace
} // namespace skyloftball::server::test
