// Live matches without the network: the match played from the players' inputs exactly as the
// local match model plays the same keys, the rules that end a match, and the result's delivery.

#include "match/LiveMatches.hpp"

#include "LiveInputs.hpp"
#include "game/link/SnapshotCheck.hpp"
#include "game/rules/MatchScript.hpp"
#include "store/MemoryStore.hpp"
#include "store/Tournaments.hpp"
#include "utils/AllocationCounter.hpp"
#include "utils/JsonReader.hpp"
#include "utils/JsonValue.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

using rules::KeySet;
using rules::MatchState;

// Both script tests read this one match file. ZID_TEST_DATA_DIR has to be a string defined by the
// build; it is wrapped in std::string so that + joins it to the literal.
std::string scriptPath()
{
    return std::string(ZID_TEST_DATA_DIR) + "/game/rules/match-3-2.txt";
}

// The script's keys held at each step, until it ends or `limit` steps.
std::vector<KeySet> scriptKeys(const rules::test::MatchScript& s, int limit)
{
    // Entry i is the set of keys held during step i. The vector gets one entry for each step below
    // `limit`: after the last event the set then held is repeated, so callers leave their loop at
    // the match's decision.
    std::vector<KeySet> steps;
    KeySet held;
    size_t next = 0;
    for (int step = 0; step < limit; ++step)
    {
        // Takes all events of this step before the set is recorded, so a key going down at step 5
        // is already in entry 5. The test is for equality, so the events must be in step order;
        // one behind the current step would hold up those after it.
        while (next < s.keys.size() && s.keys[next].step == step)
        {
            const auto& e = s.keys[next++];
            if (e.down)
            {
                held.add(e.key);
            }
            else
            {
                // A key's enum value is its bit number: a key of value 3 has the mask 1000 in
                // binary, and the AND with its complement clears that bit alone.
                held.bits &= ~(1u << static_cast<unsigned>(e.key));
            }
        }
        steps.push_back(held);
    }
    return steps;
}

// Tells the starting side by position: the holder of the frisbee stands on the spot of team 1's
// first member only if team 1 starts. This holds at kick-off, so it must be asked before the first
// step moves anyone.
int startingPlayerOf(const rules::MatchModel& m)
{
    const rules::Member& f = m.member(m.frisbeePossesed);
    const rules::Member& back1 = m.member(m.team1.front());
    return f.x == back1.x && f.y == back1.y ? 1 : 2;
}

// Runs two matches in lockstep from one seed: `local` takes the script's keys directly, `live`
// takes them as the two players' inputs. The states are compared after each step, so a difference
// is reported at the step where it arises.
TEST(LiveMatch, playsTheScriptAsTheLocalModelPlaysItsKeys)
{
    const auto script = rules::test::MatchScript::read(scriptPath());
    rules::test::MatchRun local(script);
    LiveMatch live(LiveMatchSetup{FIRST_MATCH_ID, 1, 2, script.teamSize, script.scoreLimit,
                                  startingPlayerOf(local.model)},
                   script.seed);
    // The two must agree before any step. A difference here comes from the setup, such as the seed
    // or the starting side, and not from the inputs. Both models are compared as MatchState.
    ASSERT_EQ(static_cast<const MatchState&>(live.model()), static_cast<const MatchState&>(local.model));

    LiveInputs inputs;
    KeySet held;
    int goals = 0;
    for (const KeySet& next : scriptKeys(script, 20'000))
    {
        KeySet pressed;
        // The keys that went down in this step: with 0011 held before and 0110 now, 0110 & ~0011
        // leaves 0100. A key that stays down counts as pressed in its first step only.
        pressed.bits = next.bits & ~held.bits;
        held = next;
        // Must come before local.step: the inputs are worked out from the state that both matches
        // are in at this moment, and the step would change it.
        const auto in = inputs.next(local.model, next, pressed);
        live.input(0, in[0].keys, in[0].presses);
        live.input(1, in[1].keys, in[1].presses);
        live.step();
        local.step(next);
        ASSERT_EQ(static_cast<const MatchState&>(live.model()), static_cast<const MatchState&>(local.model))
            << "step " << local.steps;
        // Asked after each step, since an event reaches the text only in a step whose snapshot is
        // due. This counts the snapshots that hold a goal, so the total below also needs each goal
        // to be in a snapshot of its own.
        if (live.snapshotDue())
        {
            const std::string& text = live.snapshot();
            EXPECT_LE(text.size(), LiveMatch::MAX_SNAPSHOT);
            if (text.find("\"goal\"") != std::string::npos)
            {
                ++goals;
            }
        }
        // Leaves only after the snapshot was looked at, so the goal that decides the match is
        // counted too.
        if (live.decision())
        {
            break;
        }
    }
    // No step has run since the loop ended, so this still speaks of the deciding step.
    EXPECT_TRUE(live.snapshotDue()) << "the deciding step's snapshot carries its goal";
    ASSERT_TRUE(live.decision()) << "the script plays a match to its end";
    // 0 stands for no winner yet. It is ruled out first, so that the comparison below cannot agree
    // on an unfinished match.
    ASSERT_NE(local.model.winner(), 0);
    EXPECT_EQ(*live.decision(),
              (MatchDecision{
                  local.model.winner(), EndReason::Score, {local.model.team1Score, local.model.team2Score}}));
    EXPECT_EQ(goals, local.model.team1Score + local.model.team2Score) << "every goal reaches a snapshot";
    // Compares the whole text, so the order of the fields and the lack of spaces are part of what
    // is checked.
    EXPECT_EQ(live.resultText(), "{\"game\":\"skyloftball\",\"match_id\":" + std::to_string(FIRST_MATCH_ID) +
                                     ",\"winningTeam\":" + std::to_string(local.model.winner()) +
                                     ",\"scores\":[" + std::to_string(local.model.team1Score) + "," +
                                     std::to_string(local.model.team2Score) + "],\"reason\":\"score\"}");
}

// Plays the same script again, but passes what the live match writes through the JSON reader and
// the client's own check. A text that looks right but that the client would refuse fails here.
TEST(LiveMatch, everySnapshotAndTheResultPassTheClientsCheckAndDrawTheArrowAsTheModelDoes)
{
    const auto script = rules::test::MatchScript::read(scriptPath());
    rules::test::MatchRun local(script);
    LiveMatch live(LiveMatchSetup{FIRST_MATCH_ID, 1, 2, script.teamSize, script.scoreLimit,
                                  startingPlayerOf(local.model)},
                   script.seed);
    zid::JsonReader reader;
    LiveInputs inputs;
    KeySet held;
    int checked = 0;
    int noArrowInAStall = 0;
    int arrowsInAStall = 0;
    int goals = 0;
    for (const KeySet& next : scriptKeys(script, 20'000))
    {
        KeySet pressed;
        pressed.bits = next.bits & ~held.bits;
        held = next;
        const auto in = inputs.next(local.model, next, pressed);
        live.input(0, in[0].keys, in[0].presses);
        live.input(1, in[1].keys, in[1].presses);
        live.step();
        local.step(next);
        if (live.snapshotDue())
        {
            const auto json = reader.parse(zid::fromUtf8(live.snapshot()));
            link::SnapshotCheck::Snapshot read;
            // readSnapshot returns an empty text when it accepts the snapshot and otherwise the
            // complaint, so comparing with "" prints the reason on failure. The fields it read are
            // left in `read`.
            ASSERT_EQ(zid::toUtf8(link::SnapshotCheck::readSnapshot(*json, script.teamSize, read)), "")
                << "step " << local.steps;
            ++checked;
            // The client draws the arrow of randDir in a stall, none for -1: as the model holds it.
            const int modelArrow =
                live.model().randDir >= 0 && live.model().randDir < 8 ? live.model().randDir : -1;
            EXPECT_EQ(read.randDir, modelArrow) << "step " << local.steps;
            // Counts stalls with and without an arrow apart. The checks after the loop need both
            // above 0, or the arrow comparison might never have met one of the two cases.
            if (read.stall > 0)
            {
                ++(read.randDir < 0 ? noArrowInAStall : arrowsInAStall);
            }
            // The events form a linked list, entered at `child` and followed by `next`. Each goal
            // event is counted here, so two in one snapshot would count as two.
            for (const zid::JsonValue* e = read.events->child; e != nullptr; e = e->next)
            {
                goals += e->asString() == u"goal" ? 1 : 0;
            }
        }
        if (live.decision())
        {
            break;
        }
    }
    ASSERT_TRUE(live.decision());
    // Guards against an empty pass: without it, a loop that met hardly any due snapshot would
    // still satisfy the checks inside it.
    EXPECT_GT(checked, 100);
    EXPECT_GT(noArrowInAStall, 0) << "the script has a stall with a gap between two arrows";
    EXPECT_GT(arrowsInAStall, 0);
    // "goal" is the event the client plays its cheer for.
    EXPECT_EQ(goals, local.model.team1Score + local.model.team2Score);
    const auto result = reader.parse(zid::fromUtf8(live.resultText()));
    link::SnapshotCheck::Result read;
    EXPECT_EQ(zid::toUtf8(link::SnapshotCheck::readResult(*result, read)), "");
    EXPECT_EQ(read.winningTeam, local.model.winner());
}

// Counts heap allocations over 3000 steps of a running match, the writing of its snapshots
// included. The inputs are prepared beforehand and the first steps are left out of the count.
TEST(LiveMatch, steadyStepsAndSnapshotsAllocateNothing)
{
    rules::test::MatchScript s;
    s.seed = 99;
    s.teamSize = 7;
    // A limit high enough that the match is still undecided after all 3120 steps, which is checked
    // at the end.
    s.scoreLimit = 15;
    // The inputs first, from the local twin driven by the test's player, so that only the live
    // match's own work is counted.
    rules::test::MatchRun local(s);
    LiveMatch live(LiveMatchSetup{42, 1, 2, s.teamSize, s.scoreLimit, startingPlayerOf(local.model)}, s.seed);
    LiveInputs inputs;
    std::vector<std::array<PlayerInput, 2>> script;
    for (int i = 0; i < 3120; ++i)
    {
        // The driver picks the next keys from the local match as it stands, so the choice, the new
        // presses and the inputs must all be made before local.step moves it on.
        const KeySet next = rules::test::MatchDriver::choose(local.model, local.held);
        KeySet pressed;
        pressed.bits = next.bits & ~local.held.bits;
        script.push_back(inputs.next(local.model, next, pressed));
        local.step(next);
    }
    // Feeds the recorded inputs of steps `from` to `to` - 1. The summed length of the snapshots
    // gives the caller proof that they were really written.
    auto play = [&](size_t from, size_t to)
    {
        size_t length = 0;
        for (size_t i = from; i < to; ++i)
        {
            live.input(0, script[i][0].keys, script[i][0].presses);
            live.input(1, script[i][1].keys, script[i][1].presses);
            live.step();
            if (live.snapshotDue())
            {
                length += live.snapshot().size();
            }
        }
        return length;
    };
    // Warm-up of 120 steps, so that buffers which grow on first use have their size before
    // counting begins. Steps 120 to 3119 are then counted.
    play(0, 120);
    long allocations = 0;
    size_t length = 0;
    {
        // The count is read while the counter is in scope, and the checks stand outside the block,
        // so that the test framework's own allocations are not counted.
        alloccount::CountAllocations counting;
        length = play(120, script.size());
        allocations = counting.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(length, 0u);
    EXPECT_FALSE(live.decision()) << "the steps counted were play";
    // The live match ends in the same state as the twin the inputs came from, so the steps counted
    // were the intended play and not a match gone astray.
    EXPECT_EQ(static_cast<const MatchState&>(live.model()), static_cast<const MatchState&>(local.model));
}

// Pins the snapshot's text at kick-off with two players a side, a score limit of 3 and team 2
// starting.
TEST(LiveMatch, theSnapshotCarriesTheKickOffFormation)
{
    LiveMatch live(LiveMatchSetup{42, 1, 2, 2, 3, 2}, 7);
    live.step();
    // Snapshots fall on every second step, so a second step is needed before one is due.
    live.step();
    ASSERT_TRUE(live.snapshotDue());
    const std::string& text = live.snapshot();
    // Team 2 starts: its back member (index 2) holds the frisbee at (597, 300); the humans stand
    // still until the kick-off's first throw.
    EXPECT_NE(text.find("\"positions\":[43,300,143,20,597,300,497,20]"), std::string::npos) << text;
    // The frisbee lies exactly on its holder. The x values of the two teams mirror each other
    // about 320: 43 and 597 add up to 640, as do 143 and 497.
    EXPECT_NE(text.find("\"frisbee\":[597,300]"), std::string::npos) << text;
    // Members are numbered through both teams: with two a side, 0 and 1 are team 1 and 2 and 3 are
    // team 2. The humans 0 and 2 are therefore the first members of their teams.
    EXPECT_NE(text.find("\"humans\":[0,2],\"holder\":2,\"chosen\":-1,\"scores\":[0,0],\"stall\":0"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"humansCanMove\":false"), std::string::npos) << text;
}

// The host kicks off on the left end; after one step its back member holds the frisbee.
struct ThrowCase
{
    // Becomes the end of the test's name, so it has to be a plain word: the full stop is called
    // "Period".
    const char* name;
    char letter;
    rules::Direction direction;
};

class LiveMatchThrow : public ::testing::TestWithParam<ThrowCase>
{
};

// Two letters, one for each hand, stand for the same direction. The test throws with one of them,
// then goes on sending the same press and counts the toss sounds.
TEST_P(LiveMatchThrow, eitherHandsLetterThrowsTheSameWayAndARepeatedPressOnce)
{
    const ThrowCase& c = GetParam();
    LiveMatch live(LiveMatchSetup{42, 1, 2, 3, 3, 1}, 5);
    live.input(0, 0, {});
    live.step();
    // The throw needs a holder who is the host's; if this fails, the rest would say nothing about
    // letters.
    ASSERT_EQ(live.model().playerWithFrisbee, live.model().team1.front());
    // The press carries the number 1 and keeps it in each repeat below, which is how a repeat can
    // be told from a second press.
    const std::vector<Press> presses = {{1, c.letter}};
    int tosses = 0;
    // The held keys are 0, so the throw can come only from the numbered press.
    live.input(0, 0, presses);
    live.step();
    EXPECT_EQ(live.model().direction, c.direction);
    for (int i = 0; i < 20; ++i)
    {
        // The sounds are read before the next step replaces them, so the first pass sees those of
        // the throwing step itself, and the later passes those of the steps that got the repeat.
        for (const auto& s : live.model().sounds())
        {
            tosses += s.event == rules::SoundEvent::Toss ? 1 : 0;
        }
        live.input(0, 0, presses); // the client repeats its last ten presses
        live.step();
    }
    EXPECT_EQ(tosses, 1);
}

// Each direction appears twice in a row, once for each of its two letters.
INSTANTIATE_TEST_SUITE_P(Letters, LiveMatchThrow,
                         ::testing::Values(ThrowCase{"W", 'W', rules::Direction::Forward},
                                           ThrowCase{"I", 'I', rules::Direction::Forward},
                                           ThrowCase{"D", 'D', rules::Direction::Right},
                                           ThrowCase{"L", 'L', rules::Direction::Right},
                                           ThrowCase{"Q", 'Q', rules::Direction::LeftDiagonal},
                                           ThrowCase{"U", 'U', rules::Direction::LeftDiagonal},
                                           ThrowCase{"C", 'C', rules::Direction::ReverseLeftDiagonal},
                                           ThrowCase{"Period", '.', rules::Direction::ReverseLeftDiagonal}),
                         [](const ::testing::TestParamInfo<ThrowCase>& p)
                         { return std::string(p.param.name); });

// Team 1 holds the frisbee and the input comes from side 1, the guest. Neither held keys nor
// presses may move the host's throw along.
TEST(LiveMatch, theGuestsKeysNeverThrowForTheHost)
{
    LiveMatch live(LiveMatchSetup{42, 1, 2, 3, 3, 1}, 5);
    live.step();
    ASSERT_EQ(live.model().playerWithFrisbee, live.model().team1.front());
    const std::vector<Press> presses = {{1, 'W'}, {2, 'I'}};
    // 15 sets the four lowest key bits at once, and the presses hold a throwing letter of each
    // hand. The input is given once, and the ten steps run on it.
    live.input(1, 15, presses);
    for (int i = 0; i < 10; ++i)
    {
        live.step();
    }
    // The holder is unchanged and no direction was chosen, so the presses were neither used at
    // once nor kept for a later step.
    EXPECT_EQ(live.model().playerWithFrisbee, live.model().team1.front());
    EXPECT_EQ(live.model().direction, rules::Direction::Empty);
}

// --- the rules that end a match ----------------------------------------------------------------

class LiveMatchesFixture
{
public:
    // The constructor hands LiveMatches a send callback that records instead of sending. The text
    // arrives as a view, so it is copied into a string to last beyond the call.
    LiveMatchesFixture()
        : store(openMemoryStore()), live(*store, [this](AccountId to, std::string_view text)
                                         { sent.emplace_back(to, std::string(text)); })
    {
        // One transaction makes the accounts and the match: the host's, with two players a side
        // and a score limit of 3, and the guest on seat 2. The outsider gets no seat. Starting the
        // match is left to each test.
        store->write(
            [&](Transaction& t)
            {
                host = *t.addAccount("hana", "key-hana");
                guest = *t.addAccount("gus", "key-gus");
                outsider = *t.addAccount("otto", "key-otto");
                match = t.newMatch(host, 2, 3, true).id;
                t.takeSeat(guest, match, 2);
            });
        // Records each result reported, so that tests can tell a decision reported once from one
        // reported again.
        live.setResultHook([this](const LiveResult& r) { results.push_back(r); });
    }

    // Hands over a datagram as though it had been received and read. Even with no keys held it
    // counts as a sign of life from the player, which the rules on silence depend on.
    void input(AccountId from, int keys = 0)
    {
        DatagramResult d;
        d.kind = DatagramKind::MatchPlay;
        d.match = match;
        d.input = true;
        d.keys = keys;
        live.play(from, d);
    }
    // Leaves `input` false, so the datagram says only that the player gives up. The decision comes
    // with the next step, so callers run at least one afterwards.
    void forfeit(AccountId from)
    {
        DatagramResult d;
        d.kind = DatagramKind::MatchPlay;
        d.match = match;
        d.forfeit = true;
        live.play(from, d);
    }
    // Steps with inputs from those who send.
    void run(int steps, bool hostSends, bool guestSends)
    {
        // The inputs come before the step, so a player who sends is heard in that very step. The
        // step counts in the cases below rely on this order.
        for (int i = 0; i < steps; ++i)
        {
            if (hostSends)
            {
                input(host);
            }
            if (guestSends)
            {
                input(guest);
            }
            live.step();
        }
    }
    // The match must have been started, since the result of find is used directly. A decided match
    // can still be found here.
    std::optional<MatchDecision> decision() const { return live.find(match)->decision(); }
    // Won and lost games as one text, so that "1/0" is one win and no loss and a single comparison
    // checks both.
    std::string counts(AccountId a)
    {
        return store->read([&](Transaction& t)
                           { return *t.value(a, "onlinegameswon") + "/" + *t.value(a, "onlinegameslost"); });
    }
    // A recorded text counts as a result if it names a winning team, which sets it apart from the
    // snapshots sent to the same account.
    int resultsTo(AccountId a) const
    {
        return static_cast<int>(std::count_if(sent.begin(), sent.end(),
                                              [&](const auto& s) {
                                                  return s.first == a &&
                                                         s.second.find("winningTeam") != std::string::npos;
                                              }));
    }

    // The store and the two records stand before `live`, so they are built before it and destroyed
    // after it: `live` works on the store, and its callbacks write into the records.
    std::unique_ptr<Store> store;
    std::vector<std::pair<AccountId, std::string>> sent;
    std::vector<LiveResult> results;
    LiveMatches live;
    AccountId host = 0;
    AccountId guest = 0;
    AccountId outsider = 0;
    MatchId match = 0;
};

struct EndCase
{
    const char* name;
    // Drives a match that has been started up to the point where the rule should or should not
    // have decided it.
    std::function<void(LiveMatchesFixture&)> play;
    // 0: still live; 1 or 2 the winner; -1 no contest.
    int winner;
    // Compared only when a winner or no contest is expected; in the cases that stay live it is a
    // filler.
    EndReason reason;
};

class LiveMatchEnd : public ::testing::TestWithParam<EndCase>
{
};

// Runs each case below against a fresh store, then checks the decision in all the places where it
// shows: the match, the reported results, the store's flags, the players' counts and the texts
// sent.
TEST_P(LiveMatchEnd, decidesByItsRuleAndStoresTheDecisionOnce)
{
    const EndCase& c = GetParam();
    LiveMatchesFixture f;
    ASSERT_TRUE(f.live.start(LiveMatchSetup{f.match, f.host, f.guest, 2, 3, 1}));
    c.play(f);
    const auto d = f.decision();
    if (c.winner == 0)
    {
        // The text after << is evaluated only when the check fails, that is when there is a
        // decision, so d->reason is not read from an empty optional.
        EXPECT_FALSE(d) << toString(d->reason);
        EXPECT_TRUE(f.results.empty());
        EXPECT_EQ(f.counts(f.host), "0/0");
        EXPECT_EQ(f.counts(f.guest), "0/0");
        return;
    }
    ASSERT_TRUE(d);
    EXPECT_EQ(d->reason, c.reason);
    // The case's -1 for no contest corresponds to winning team 0 in the decision.
    EXPECT_EQ(d->winningTeam, c.winner < 0 ? 0 : c.winner);
    // Must stop the test on failure, since the lines below read results[0].
    ASSERT_EQ(f.results.size(), 1u);
    const bool stored = f.store->read([&](Transaction& t) { return t.liveMatchFlags(f.match).ended; });
    EXPECT_TRUE(stored);
    if (c.winner < 0)
    {
        // No contest is still reported and stored as ended, but without a winner, so neither
        // player's counts change.
        EXPECT_FALSE(f.results[0].winner);
        EXPECT_TRUE(f.store->read([&](Transaction& t) { return t.noContest(f.match); }));
        EXPECT_EQ(f.counts(f.host), "0/0");
        EXPECT_EQ(f.counts(f.guest), "0/0");
        EXPECT_EQ(f.resultsTo(f.host) + f.resultsTo(f.guest), 0) << "no contest has no result to show";
        return;
    }
    // The host plays team 1 and the guest team 2, so the winning team gives the account.
    EXPECT_EQ(f.results[0].winner, c.winner == 1 ? f.host : f.guest);
    EXPECT_EQ(f.counts(f.host), c.winner == 1 ? "1/0" : "0/1");
    EXPECT_EQ(f.counts(f.guest), c.winner == 1 ? "0/1" : "1/0");
    // A later rule (here a forfeit of the winner) changes nothing.
    f.forfeit(c.winner == 1 ? f.host : f.guest);
    // 120 steps are two seconds, enough for two more looks at the store as well as for the late
    // forfeit to be taken up.
    f.run(120, true, true);
    EXPECT_EQ(f.decision(), d);
    EXPECT_EQ(f.results.size(), 1u);
}

// A second is 60 steps. The step of a player's last input already counts towards its silence, so
// after it 599 more make the 600 of ten seconds and 598 do not. A player not yet heard has thirty
// seconds: 1799 steps leave the match live, 1800 end it. In the one-line cases the comma operator
// runs the calls from left to right.
INSTANTIATE_TEST_SUITE_P(
    Rules, LiveMatchEnd,
    ::testing::Values(
        EndCase{"hostForfeits",
                [](LiveMatchesFixture& f) { f.run(30, true, true), f.forfeit(f.host), f.run(1, true, true); },
                2, EndReason::Forfeit},
        EndCase{"guestForfeits",
                [](LiveMatchesFixture& f)
                { f.run(30, true, true), f.forfeit(f.guest), f.run(1, true, true); },
                1, EndReason::Forfeit},
        EndCase{"anOutsidersForfeitIsIgnored",
                [](LiveMatchesFixture& f) { f.forfeit(f.outsider), f.run(120, true, true); }, 0,
                EndReason::Score},
        EndCase{"hostGivesUpItsSeatOnTheWeb",
                [](LiveMatchesFixture& f)
                {
                    f.run(10, true, true);
                    // The seat is given up in the store alone and the live match is not told. It
                    // finds out when it next reads the store, once a second: here at step 60,
                    // within the 60 steps that follow the first 10.
                    f.store->write([&](Transaction& tx) { tx.dropPlayer(f.host, f.match, 1); });
                    f.run(60, true, true);
                },
                2, EndReason::Forfeit},
        EndCase{"guestGivesUpItsSeatOnTheWeb",
                [](LiveMatchesFixture& f)
                {
                    // Dropped before the first step, so the 60 steps below reach just the first
                    // look at the store.
                    f.store->write([&](Transaction& tx) { tx.dropPlayer(f.guest, f.match, 2); });
                    f.run(60, true, true);
                },
                1, EndReason::Forfeit},
        EndCase{"aReportAboutTheOtherSideDecidesNothing",
                [](LiveMatchesFixture& f)
                {
                    // The guest's account is named with seat 1, which is the host's. A drop that
                    // does not match the account's own seat must not count against either side.
                    f.store->write([&](Transaction& tx) { tx.dropPlayer(f.guest, f.match, 1); });
                    // Three seconds, so the store is looked at three times without a decision.
                    f.run(180, true, true);
                },
                0, EndReason::Score},
        EndCase{"guestSilentForNineAndAHalfSeconds",
                [](LiveMatchesFixture& f) { f.run(60, true, true), f.run(598, true, false); }, 0,
                EndReason::Score},
        EndCase{"guestSilentForTenSecondsAfterItBegan",
                [](LiveMatchesFixture& f) { f.run(60, true, true), f.run(599, true, false); }, 1,
                EndReason::Disconnect},
        EndCase{"hostSilentForTenSecondsAfterItBegan",
                [](LiveMatchesFixture& f) { f.run(60, true, true), f.run(599, false, true); }, 2,
                EndReason::Disconnect},
        EndCase{"guestNotHeardInTheFirstThirtySecondsLessAStep",
                [](LiveMatchesFixture& f) { f.run(1799, true, false); }, 0, EndReason::Score},
        EndCase{"guestNotHeardInTheFirstThirtySeconds",
                [](LiveMatchesFixture& f) { f.run(1800, true, false); }, 1, EndReason::Disconnect},
        EndCase{"bothSilentAfterTheyBegan",
                [](LiveMatchesFixture& f) { f.run(60, true, true), f.run(600, false, false); }, -1,
                EndReason::NoContest},
        EndCase{"neitherEverHeard", [](LiveMatchesFixture& f) { f.run(1800, false, false); }, -1,
                EndReason::NoContest}),
    [](const ::testing::TestParamInfo<EndCase>& p) { return std::string(p.param.name); });

// Datagrams can be lost, so a result is sent repeatedly. The test fixes when the copies leave,
// that they stop, and that a player who still sends inputs afterwards is answered with another.
TEST(LiveMatches, aResultGoesTenTimesOverASecondThenOnceForEachLaterInput)
{
    LiveMatchesFixture f;
    ASSERT_TRUE(f.live.start(LiveMatchSetup{f.match, f.host, f.guest, 2, 3, 1}));
    f.run(10, true, true);
    f.sent.clear();
    f.forfeit(f.guest);
    // The ten copies: at the deciding step and every 6 steps after it, 54 steps later the last.
    f.run(54, false, false);
    // Counted from the forfeit, the copies leave at steps 1, 7, 13 and so on. After 54 steps the
    // last was at step 49, the ninth; the tenth follows at step 55.
    EXPECT_EQ(f.resultsTo(f.host), 9);
    f.run(1, false, false);
    EXPECT_EQ(f.resultsTo(f.host), 10);
    EXPECT_EQ(f.resultsTo(f.guest), 10);
    // Two more seconds bring no further copy: without inputs the sending is over.
    f.run(120, false, false);
    EXPECT_EQ(f.resultsTo(f.host), 10);
    // Each input is answered at once, without a step, and only to its sender: two from the host
    // raise its count from 10 to 12. The outsider's input adds none to either player.
    f.input(f.host);
    f.input(f.host);
    f.input(f.outsider);
    EXPECT_EQ(f.resultsTo(f.host), 12);
    EXPECT_EQ(f.resultsTo(f.guest), 10);
    EXPECT_EQ(f.sent.back().second, "{\"game\":\"skyloftball\",\"match_id\":" + std::to_string(f.match) +
                                        ",\"winningTeam\":1,\"scores\":[0,0],\"reason\":\"forfeit\"}");
}

// Sixty steps make thirty snapshots for each player and none for an account without a seat.
TEST(LiveMatches, snapshotsGoToBothPlayersEverySecondStepWithTheEventsBetween)
{
    LiveMatchesFixture f;
    ASSERT_TRUE(f.live.start(LiveMatchSetup{f.match, f.host, f.guest, 2, 3, 1}));
    f.run(60, true, true);
    EXPECT_EQ(std::count_if(f.sent.begin(), f.sent.end(), [&](const auto& s) { return s.first == f.host; }),
              30);
    EXPECT_EQ(std::count_if(f.sent.begin(), f.sent.end(), [&](const auto& s) { return s.first == f.guest; }),
              30);
    EXPECT_EQ(
        std::count_if(f.sent.begin(), f.sent.end(), [&](const auto& s) { return s.first == f.outsider; }), 0);
    for (const auto& [to, text] : f.sent)
    {
        // rfind from position 0 can only find the text at its very start, so this checks the
        // opening of each datagram. It also shows that only snapshots went out.
        EXPECT_EQ(text.rfind("{\"game\":\"skyloftball\",\"match_id\":" + std::to_string(f.match) +
                                 ",\"positions\":[",
                             0),
                  0u)
            << text;
    }
}

// A start is refused for a deleted match, for a number the store never gave out and for a match
// that is already live. The refused starts leave nothing behind: one match is live at the end.
TEST(LiveMatches, aMatchStartsOnceAndNeverWhenDeletedOrEnded)
{
    LiveMatchesFixture f;
    // Made, seated and deleted in one transaction, so that the number was once valid. It leaves
    // the transaction as the return value of write.
    const MatchId deleted = f.store->write(
        [&](Transaction& t)
        {
            MatchId id = t.newMatch(f.host, 2, 3, true).id;
            t.takeSeat(f.guest, id, 2);
            t.deleteMatch(f.host, id);
            return id;
        });
    EXPECT_FALSE(f.live.start(LiveMatchSetup{deleted, f.host, f.guest, 2, 3, 1}));
    EXPECT_FALSE(f.live.start(LiveMatchSetup{f.match + 1000, f.host, f.guest, 2, 3, 1}));
    EXPECT_TRUE(f.live.start(LiveMatchSetup{f.match, f.host, f.guest, 2, 3, 1}));
    EXPECT_FALSE(f.live.start(LiveMatchSetup{f.match, f.host, f.guest, 2, 3, 1}));
    EXPECT_EQ(f.live.live(), 1u);
    // The seed drawn at the start is kept for the match.
    const int64_t seed = f.store->write([&](Transaction& t) { return t.matchSeed(f.match, 1); });
    EXPECT_EQ(f.live.find(f.match)->seed(), seed);
}

// `count` matches, each between a new host "h<m>" and a new guest "g<m>" seated on it, of team
// size teamSizeOf(m) and a score limit of 3; team 1 starts the even ones.
std::vector<LiveMatchSetup> seatMatches(Store& store, int count, int (*teamSizeOf)(int))
{
    // The setups are filled inside a single transaction and returned in match order, so that
    // setups[m] belongs to the players "h<m>" and "g<m>".
    std::vector<LiveMatchSetup> setups;
    store.write(
        [&](Transaction& t)
        {
            for (int m = 0; m < count; ++m)
            {
                const AccountId host = *t.addAccount("h" + std::to_string(m), "key-h" + std::to_string(m));
                const AccountId guest = *t.addAccount("g" + std::to_string(m), "key-g" + std::to_string(m));
                const int teamSize = teamSizeOf(m);
                const MatchId match = t.newMatch(host, teamSize, 3, true).id;
                t.takeSeat(guest, match, 2);
                // The last value is the starting side: 1 + 0 % 2 is 1 for the first match and 1 +
                // 1 % 2 is 2 for the second.
                setups.push_back(LiveMatchSetup{match, host, guest, teamSize, 3, 1 + m % 2});
            }
        });
    return setups;
}

// --- the store round -----------------------------------------------------------------------------

// The memory store, counting the transactions that only read; the next `failingReads` of them
// throw as a failing store does.
class CountingStore final : public Store
{
public:
    int reads = 0;
    int failingReads = 0;

protected:
    // Only transactions that read are counted or made to fail; those that write pass straight
    // through. A read is counted before it may throw, so failed attempts are in `reads` too.
    std::unique_ptr<Handle> begin(bool write) override
    {
        if (!write)
        {
            ++reads;
            if (failingReads > 0)
            {
                --failingReads;
                throw StoreError("the store is down");
            }
        }
        // Opens the transaction on the inner store through a member pointer. The call is still
        // virtual, so it reaches the memory store's own begin.
        return (inner_.get()->*Opener::open)(write);
    }

private:
    // Store::begin is protected: its address, taken through a class of the family, calls it on
    // another store.
    struct Opener : Store
    {
        // Naming begin through Opener satisfies the rule on protected access. As Store declares
        // the member, the pointer's type is that of a Store member, and so it can be used on any
        // Store.
        static constexpr auto open = &Opener::begin;
    };

    std::unique_ptr<Store> inner_ = openMemoryStore();
};

// Three live matches, the guest of the second gone from its seat on the web.
class StoreRound : public ::testing::Test
{
protected:
    StoreRound()
    {
        // All three matches are started before the guest drops out, since the tests are about what
        // a running match learns from the store. EXPECT is used because the ASSERT macros cannot
        // stand in a constructor.
        setups = seatMatches(store, 3, [](int) { return 2; });
        for (const LiveMatchSetup& s : setups)
        {
            EXPECT_TRUE(live.start(s));
        }
        store.write([&](Transaction& t) { t.dropPlayer(setups[1].guest, setups[1].match, 2); });
    }

    // Steps with inputs from every player, up to the step before the first store round.
    void playToTheRound()
    {
        // One step short of a full second, so that the next call of step() is the one that reads
        // the store. Tests take their baseline in between.
        for (int i = 0; i < STEPS_PER_SECOND - 1; ++i)
        {
            step();
        }
    }
    void step()
    {
        // Every player sends before each step, so no silence can decide a match and a decision
        // must come from the store.
        for (const LiveMatchSetup& s : setups)
        {
            for (AccountId from : {s.host, s.guest})
            {
                DatagramResult d;
                d.kind = DatagramKind::MatchPlay;
                d.match = s.match;
                d.input = true;
                live.play(from, d);
            }
        }
        live.step();
    }
    std::optional<MatchDecision> decisionOf(int m) const
    {
        return live.find(setups[static_cast<size_t>(m)].match)->decision();
    }

    // Declared before `live`, which is built on it and must be destroyed first.
    CountingStore store;
    LiveMatches live{store, [](AccountId, std::string_view) {}};
    std::vector<LiveMatchSetup> setups;
};

// The cost of a round must not grow with the number of matches: three live matches, one read.
TEST_F(StoreRound, readsTheFlagsOfEveryLiveMatchInOneTransaction)
{
    playToTheRound();
    // Making and starting the matches may have read too, so only the difference over the one step
    // is compared.
    const int before = store.reads;
    step();
    EXPECT_EQ(store.reads - before, 1);
    ASSERT_TRUE(decisionOf(1));
    EXPECT_EQ(decisionOf(1)->winningTeam, 1);
    EXPECT_EQ(decisionOf(1)->reason, EndReason::Forfeit);
    EXPECT_FALSE(decisionOf(0));
    EXPECT_FALSE(decisionOf(2));
}

// The first read fails and is counted, then each of the three matches is read alone: 1 + 3 = 4
// reads. The match whose guest left is still decided in the same step.
TEST_F(StoreRound, aSharedReadThatFailsReadsEachMatchAlone)
{
    playToTheRound();
    store.failingReads = 1;
    const int before = store.reads;
    step();
    EXPECT_EQ(store.reads - before, 1 + 3);
    ASSERT_TRUE(decisionOf(1));
    EXPECT_EQ(decisionOf(1)->reason, EndReason::Forfeit);
    EXPECT_FALSE(decisionOf(0));
}

TEST_F(StoreRound, aStoreDownForTheRoundDecidesNothingUntilTheNext)
{
    playToTheRound();
    // Enough for the shared read and for the three single ones after it. That it is 0 after the
    // step shows that all four were tried.
    store.failingReads = 1 + 3;
    step();
    EXPECT_EQ(store.failingReads, 0);
    EXPECT_FALSE(decisionOf(1));
    // The round is not tried again early: 59 more steps change nothing, and the 60th, the next
    // round, finds the empty seat.
    for (int i = 0; i < STEPS_PER_SECOND - 1; ++i)
    {
        step();
    }
    EXPECT_FALSE(decisionOf(1));
    step();
    EXPECT_TRUE(decisionOf(1));
}

// --- a tournament's matches ----------------------------------------------------------------------

// Four players in a tournament of two brackets, whose matches the live matches decide.
class LiveTournament : public ::testing::Test
{
protected:
    // Builds from the store upwards: the tournament engine and the live matches both work on it,
    // and the live matches are given the engine before any match starts. The engine's two
    // callbacks return constants, so each run goes the same way.
    void SetUp() override
    {
        store = openMemoryStore();
        engine = std::make_unique<Tournaments>(
            *store, [] { return int64_t{1'800'000'000}; }, [] { return true; });
        live = std::make_unique<LiveMatches>(
            *store,
            [this](AccountId to, std::string_view text)
            {
                // What the store says the moment a result goes out.
                if (text.find("winningTeam") != std::string_view::npos && winnerWhenSent.empty())
                {
                    winnerWhenSent =
                        store->read([&](Transaction& t) { return t.tournamentWinner(tournament); });
                }
                (void)to;
            });
        live->setTournaments(engine.get());
        live->setResultHook([this](const LiveResult& r) { results.push_back(r); });
        store->write(
            [&](Transaction& t)
            {
                for (const char* name : {"p1", "p2", "p3", "p4"})
                {
                    players.push_back(*t.addAccount(name, std::string("key-") + name));
                }
                tournament = t.newTournament(players[0], 2, 3, 2).id;
            });
        // Begins at 1 because players[0] created the tournament. Each of the others joins in a
        // transaction of its own, in the order of the list, which pairs p1 with p2 and p3 with p4.
        for (size_t i = 1; i < players.size(); ++i)
        {
            store->write([&](Transaction& t) { engine->join(t, players[i], tournament, true); });
        }
    }

    NextMatch next(AccountId player)
    {
        // A missing opponent fails the test but still returns an empty value, so that the optional
        // is not read without one.
        auto n = store->read([&](Transaction& t) { return t.nextOpponent(player, tournament); });
        EXPECT_TRUE(n);
        return n.value_or(NextMatch{});
    }

    // Plays the player's next match until `loser` forfeits (none: both stay silent, no contest).
    MatchId play(AccountId player, std::optional<AccountId> loser)
    {
        // The match is found through either of its players; who is host and who is guest comes
        // from the store, not from the argument.
        const NextMatch n = next(player);
        const TournamentMatch m = *store->read([&](Transaction& t) { return t.tournamentMatch(n.id); });
        EXPECT_TRUE(live->start(LiveMatchSetup{n.id, m.host, m.guest, 2, 3, 1}));
        DatagramResult d;
        d.kind = DatagramKind::MatchPlay;
        d.match = n.id;
        d.input = true;
        // With a loser named, both players are heard for ten steps so that the match has truly
        // begun; without one the loop does not run at all.
        for (int i = 0; i < 10 && loser; ++i)
        {
            live->play(m.host, d);
            live->play(m.guest, d);
            live->step();
        }
        if (loser)
        {
            // The same datagram turned from an input into a forfeit. The one step after it makes
            // the decision.
            d.input = false;
            d.forfeit = true;
            live->play(*loser, d);
            live->step();
        }
        else
        {
            // 1800 steps are the thirty seconds that a player may take to be heard first; neither
            // is, so the match ends without a winner.
            for (int i = 0; i < 1800; ++i)
            {
                live->step();
            }
        }
        return n.id;
    }

    std::string counts(AccountId a)
    {
        return store->read([&](Transaction& t)
                           { return *t.value(a, "onlinegameswon") + "/" + *t.value(a, "onlinegameslost"); });
    }

    std::unique_ptr<Store> store;
    std::unique_ptr<Tournaments> engine;
    std::unique_ptr<LiveMatches> live;
    std::vector<AccountId> players;
    std::vector<LiveResult> results;
    std::string winnerWhenSent;
    MatchId tournament = 0;
};

// Plays a whole tournament of three matches by forfeits. After each, the players' counts, the
// events reported with the result and the next pairing must already fit.
TEST_F(LiveTournament, aPlayedResultCountsOnceAndMovesTheTreeBeforeTheResultGoesOut)
{
    const AccountId p1 = players[0], p2 = players[1], p3 = players[2], p4 = players[3];
    const MatchId first = play(p1, p2);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].winner, p1);
    EXPECT_EQ(counts(p1), "1/0");
    EXPECT_EQ(counts(p2), "0/1");
    EXPECT_TRUE(store->read([&](Transaction& t) { return t.tournamentMatch(first)->decided; }));
    ASSERT_EQ(results[0].tournament.size(), 1u);
    EXPECT_EQ(results[0].tournament[0].kind, TournamentEventKind::Advanced);
    EXPECT_EQ(results[0].tournament[0].player, p1);
    // The loser is out; the winner waits for the other half of the bracket.
    EXPECT_FALSE(store->read([&](Transaction& t) { return t.nextOpponent(p2, tournament); }));
    EXPECT_FALSE(store->read([&](Transaction& t) { return t.nextOpponent(p1, tournament); }));

    // Here the player named first is also the one who forfeits, so p4 goes on.
    play(p3, p3);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(counts(p4), "1/0");
    EXPECT_EQ(counts(p3), "0/1");
    // The second semi-final pairs the final: the winner of the first hosts it.
    EXPECT_EQ(next(p1).opponent, "p4");
    EXPECT_EQ(next(p4).host, "p1");

    // Emptied so that the value checked below can come only from a result sent during the final.
    winnerWhenSent.clear();
    play(p4, p1);
    ASSERT_EQ(results.size(), 3u);
    // p4 has now won its semi-final and the final; p1 has won one and lost one.
    EXPECT_EQ(counts(p4), "2/0");
    EXPECT_EQ(counts(p1), "1/1");
    EXPECT_EQ(winnerWhenSent, "p4") << "the final's winner is stored before its result is sent";
    EXPECT_EQ(store->read([&](Transaction& t) { return t.tournamentWinner(tournament); }), "p4");
    // Checked first, since back() needs at least one event. The last of the final's events is the
    // winning of the tournament.
    ASSERT_FALSE(results[2].tournament.empty());
    EXPECT_EQ(results[2].tournament.back().kind, TournamentEventKind::Won);
}

// p3 wins the first match played, and the other one ends with both players silent. The tree must
// still move on, though nobody won there.
TEST_F(LiveTournament, aMatchWithoutWinnerLetsTheNextOpponentThroughAndCountsNothing)
{
    const AccountId p1 = players[0], p2 = players[1], p3 = players[2], p4 = players[3];
    play(p3, p4);
    const MatchId silent = play(p1, std::nullopt);
    // Only the two matches played are reported; the win by default brings no result of its own.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[1].winner);
    EXPECT_EQ(counts(p1), "0/0");
    EXPECT_EQ(counts(p2), "0/0");
    EXPECT_TRUE(store->read([&](Transaction& t) { return t.tournamentMatch(silent)->decided; }));
    // p3 reaches the final's place by default, which with no other finalist wins the tournament.
    EXPECT_EQ(store->read([&](Transaction& t) { return t.tournamentWinner(tournament); }), "p3");
    // Still the single win of the semi-final: winning the tournament by default adds no game.
    EXPECT_EQ(counts(p3), "1/0");
}

// --- steps shared over threads ------------------------------------------------------------------

// Forty matches of every size stepped side by side by one thread and by four, over one store (so
// the seeds are the same), with the same inputs: some players fall silent, some forfeit. Every
// player gets the same datagrams in the same order, and the same decisions are reported.
TEST(LiveMatchThreads, fourThreadsSendWhatOneSends)
{
    // 40 matches give team sizes 2 to 7, by 2 + m % 6, each at least six times.
    constexpr int MATCHES = 40;
    auto store = openMemoryStore();
    // Kept by account, because only the order each player sees is promised to be equal; the order
    // between players is not compared.
    std::map<AccountId, std::vector<std::string>> sentBy[2];
    std::vector<std::pair<MatchId, std::optional<AccountId>>> decided[2];
    LiveMatches one(
        *store, [&](AccountId to, std::string_view text) { sentBy[0][to].emplace_back(text); }, 1);
    LiveMatches four(
        *store, [&](AccountId to, std::string_view text) { sentBy[1][to].emplace_back(text); }, 4);
    one.setResultHook([&](const LiveResult& r) { decided[0].emplace_back(r.match, r.winner); });
    four.setResultHook([&](const LiveResult& r) { decided[1].emplace_back(r.match, r.winner); });
    const std::vector<LiveMatchSetup> setups = seatMatches(*store, MATCHES, [](int m) { return 2 + m % 6; });
    for (const LiveMatchSetup& s : setups)
    {
        // Both must be started before either steps: they share the store, and a match that one of
        // them had ended could no longer be started by the other.
        ASSERT_TRUE(one.start(s));
        ASSERT_TRUE(four.start(s));
    }
    const auto play = [&](AccountId from, MatchId match, int keys, bool forfeit)
    {
        // One datagram goes to both, so the two can differ only in how they share out their steps.
        DatagramResult d;
        d.kind = DatagramKind::MatchPlay;
        d.match = match;
        d.input = !forfeit;
        d.forfeit = forfeit;
        d.keys = keys;
        one.play(from, d);
        four.play(from, d);
    };
    // Past the ten seconds of silence that decide a match.
    for (int step = 0; step < 700; ++step)
    {
        for (int m = 0; m < MATCHES; ++m)
        {
            const LiveMatchSetup& s = setups[static_cast<size_t>(m)];
            // The keys change every 30 steps: match 3 sends 3 at first and 5 from step 60. The
            // hosts of matches 3, 10, 17, 24, 31 and 38 forfeit at step 50.
            play(s.host, s.match, (m + step / 30) % 16, m % 7 == 3 && step == 50);
            // The guests of matches 0, 5, 10 and so on up to 35 are last heard at step 99. Their
            // ten seconds, 600 steps with that one included, are full at step 698, just inside the
            // loop's 700.
            if (m % 5 != 0 || step < 100)
            {
                play(s.guest, s.match, (m * 3 + step / 20) % 16, false);
            }
        }
        one.step();
        four.step();
    }
    ASSERT_EQ(sentBy[0].size(), 2u * MATCHES);
    // Checked before the loop below, whose operator[] would add an empty entry for an account that
    // is missing and so change the size.
    EXPECT_EQ(sentBy[1].size(), sentBy[0].size());
    for (const auto& [account, texts] : sentBy[0])
    {
        EXPECT_EQ(texts, sentBy[1][account]) << "account " << account;
    }
    // Forfeits and silences decided some matches; the others play on.
    EXPECT_FALSE(decided[0].empty());
    EXPECT_LT(decided[0].size(), static_cast<size_t>(MATCHES));
    // Decisions are compared as sets of match and winner; sorting takes away the order in which
    // they were reported.
    std::sort(decided[0].begin(), decided[0].end());
    std::sort(decided[1].begin(), decided[1].end());
    EXPECT_EQ(decided[0], decided[1]);
}

// With a shared send the snapshots leave from the threads that step their matches; each player
// still gets what the caller's own sends give it, in the same order, results included.
TEST(LiveMatchThreads, aSharedSendGivesEveryPlayerWhatTheCallerSends)
{
    constexpr int MATCHES = 24;
    auto store = openMemoryStore();
    std::map<AccountId, std::vector<std::string>> sentBy[2];
    // The shared send is called from several threads at once, and neither the map nor its vectors
    // can bear that without a lock.
    std::mutex sharedLock;
    LiveMatches one(
        *store, [&](AccountId to, std::string_view text) { sentBy[0][to].emplace_back(text); }, 1);
    LiveMatches four(
        *store, [&](AccountId to, std::string_view text) { sentBy[1][to].emplace_back(text); }, 4);
    // Set before any match starts, so that all of this side's snapshots can take this way. It
    // writes to the same record as the ordinary send, so each account's texts form one sequence.
    four.setSharedSend(
        [&](AccountId to, std::string_view text)
        {
            std::lock_guard<std::mutex> held(sharedLock);
            sentBy[1][to].emplace_back(text);
        });
    // Seven a side in all 24 matches, which also gives the threads equal work for each.
    const std::vector<LiveMatchSetup> setups = seatMatches(*store, MATCHES, [](int) { return 7; });
    for (const LiveMatchSetup& s : setups)
    {
        ASSERT_TRUE(one.start(s));
        ASSERT_TRUE(four.start(s));
    }
    for (int step = 0; step < 300; ++step)
    {
        for (int m = 0; m < MATCHES; ++m)
        {
            const LiveMatchSetup& s = setups[static_cast<size_t>(m)];
            DatagramResult d;
            d.kind = DatagramKind::MatchPlay;
            d.match = s.match;
            // A few give up, so results go out beside the snapshots.
            d.forfeit = m % 4 == 1 && step == 100;
            // Matches 1, 5, 9, 13, 17 and 21 are given up at step 100, by both players in the same
            // step, the host's datagram first. Their later inputs are each answered with the
            // result, so results keep mixing with the other matches' snapshots up to the end.
            d.input = !d.forfeit;
            d.keys = (m + step / 25) % 16;
            for (AccountId from : {s.host, s.guest})
            {
                one.play(from, d);
                four.play(from, d);
            }
        }
        one.step();
        four.step();
    }
    ASSERT_EQ(sentBy[0].size(), 2u * MATCHES);
    EXPECT_EQ(sentBy[1].size(), sentBy[0].size());
    for (const auto& [account, texts] : sentBy[0])
    {
        // Vectors are compared, so a text missing, doubled or out of order for one account is
        // enough to fail.
        EXPECT_EQ(texts, sentBy[1][account]) << "account " << account;
    }
}

} // namespace
} // namespace skyloftball::server::test
