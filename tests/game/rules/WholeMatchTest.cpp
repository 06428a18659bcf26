// A whole local match headless: team size 3, score limit 2, from the seeded key script in
// tests/data/game/rules/, which the driver recorded. Set SKYLOFTBALL_RECORD_MATCH to a path to
// record the script again after a deliberate change of the rules.

#include "game/rules/MatchScript.hpp"
#include "support/TestPaths.hpp"
#include "utils/AllocationCounter.hpp"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

namespace skyloftball::rules::test
{
namespace
{

// 108000 steps, a bound that stops both loops if the match never ends; the check of gameContinues
// then fails instead of the test hanging.
constexpr int MAX_STEPS = 60 * 60 * 30;
// Steps the match keeps running after its end: the result stays and nobody scores again.
constexpr int AFTER_END = 120;

std::string scriptPath()
{
    return std::string(ZID_TEST_DATA_DIR) + "/game/rules/match-3-2.txt";
}

// Plays the recorded keys back without asking the driver. Once the match ends, endStep is set and
// the loop runs AFTER_END more steps, so a late point would still reach the log.
MatchRun replay(const MatchScript& s)
{
    MatchRun run(s);
    size_t next = 0;
    KeySet held;
    int endStep = -1;
    while (run.steps < MAX_STEPS && (endStep < 0 || run.steps < endStep + AFTER_END))
    {
        // Events are matched by equality with the current step, so the script must list them in
        // ascending order: one whose step has already passed would block all that follow.
        while (next < s.keys.size() && s.keys[next].step == run.steps)
        {
            const KeyEvent& e = s.keys[next++];
            if (e.down)
            {
                held.add(e.key);
            }
            else
            {
                // Clears only this key's bit; the other held keys stay down.
                held.bits &= ~(1u << static_cast<unsigned>(e.key));
            }
        }
        run.step(held);
        if (endStep < 0 && !run.model.gameContinues)
        {
            endStep = run.steps;
        }
    }
    return run;
}

// Same loop as replay, but the driver chooses the keys from the model and the keys held so far,
// and the run records them.
MatchRun drive(const MatchScript& s)
{
    MatchRun run(s);
    int endStep = -1;
    while (run.steps < MAX_STEPS && (endStep < 0 || run.steps < endStep + AFTER_END))
    {
        run.step(MatchDriver::choose(run.model, run.held));
        if (endStep < 0 && !run.model.gameContinues)
        {
            endStep = run.steps;
        }
    }
    return run;
}

TEST(WholeMatch, scriptGivesItsCheckpointsAndResult)
{
    const MatchScript s = MatchScript::read(scriptPath());
    // Guards the call of back() below, which needs at least one checkpoint.
    ASSERT_FALSE(s.expected.empty());
    const MatchRun run = replay(s);
    EXPECT_EQ(run.log.seen, s.expected);
    ASSERT_FALSE(run.model.gameContinues);
    const Checkpoint& end = s.expected.back();
    ASSERT_EQ(end.what, "end");
    EXPECT_EQ(run.model.team1Score, end.team1);
    EXPECT_EQ(run.model.team2Score, end.team2);
    EXPECT_EQ(run.model.winner(), end.winner);
    // Equality with the script would also accept a recorded winner of 0, so that is ruled out
    // separately.
    EXPECT_NE(run.model.winner(), 0);
}

TEST(WholeMatch, driverPlaysTheScriptAgain)
{
    const MatchScript s = MatchScript::read(scriptPath());
    const MatchRun run = drive(s);
    // Written before the comparisons, so the new script is saved even when the old one no longer
    // matches. Seed, team size and score limit are copied from the old script.
    if (const char* out = std::getenv("SKYLOFTBALL_RECORD_MATCH"))
    {
        std::ofstream file(out);
        file << "# A local match, team size 3, score limit 2, recorded from the test driver.\n";
        file << "seed " << s.seed << "\nteamSize " << s.teamSize << "\nscoreLimit " << s.scoreLimit << "\n";
        for (const KeyEvent& e : run.recorded)
        {
            file << "key " << e.step << (e.down ? " down " : " up ")
                 << RULE_KEY_NAMES[static_cast<size_t>(e.key)] << "\n";
        }
        for (const Checkpoint& c : run.log.seen)
        {
            file << "expect " << c.step << " " << c.what;
            if (c.what == "score" || c.what == "end")
            {
                file << " " << c.team1 << " " << c.team2;
            }
            if (c.what == "end")
            {
                file << " " << c.winner;
            }
            file << "\n";
        }
    }
    // The loop indexes both lists by the script's length, so unequal sizes must stop the test
    // first.
    ASSERT_EQ(run.recorded.size(), s.keys.size());
    for (size_t i = 0; i < s.keys.size(); ++i)
    {
        EXPECT_EQ(run.recorded[i].step, s.keys[i].step) << i;
        EXPECT_EQ(run.recorded[i].down, s.keys[i].down) << i;
        EXPECT_EQ(run.recorded[i].key, s.keys[i].key) << i;
    }
    EXPECT_EQ(run.log.seen, s.expected);
}

// Steady frames of a seven-a-side match (play, stalls, points and the walk back) allocate nothing.
TEST(WholeMatch, steadyFramesAllocateNothing)
{
    MatchScript s;
    s.seed = 99;
    s.teamSize = 7;
    s.scoreLimit = 15;
    MatchRun run(s);
    // Calls the model directly instead of run.step, which also fills the recording and the log;
    // their growth would be counted as allocations.
    auto play = [&run](int steps)
    {
        for (int i = 0; i < steps; ++i)
        {
            run.input.held = MatchDriver::choose(run.model, run.held);
            // Pressed means down now but not in the previous frame: held 110 after 010 gives 100.
            // It must be computed before run.held is overwritten.
            run.input.pressed.bits = run.input.held.bits & ~run.held.bits;
            run.held = run.input.held;
            run.model.twoPlayerGame(run.input);
            // Carries the pause state the model ended this frame with into the next one.
            run.input.pause = run.model.input().pause;
        }
    };
    // These first frames run uncounted, so allocations made while starting up do not spoil the
    // result.
    play(120);
    const int before = run.model.team1Score + run.model.team2Score;
    long allocations = 0;
    {
        alloccount::CountAllocations counting;
        play(6000);
        allocations = counting.count();
    }
    EXPECT_EQ(allocations, 0);
    // The frames counted covered play that scores, not a stand-still.
    EXPECT_GT(run.model.team1Score + run.model.team2Score, before);
}

TEST(WholeMatch, badScriptLineNamesItsLine)
{
    const std::string path = ::testing::TempDir() + "bad-match-script.txt";
    {
        // The inner scope closes the file, so its text is on disk before read opens it.
        std::ofstream file(path);
        file << "seed 4\nkey 10 sideways W\n";
    }
    try
    {
        MatchScript::read(path);
        // Reached only if read accepts the line, where a direction other than down or up must
        // throw.
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string(e.what()), path + ":2: bad line: key 10 sideways W");
    }
}

} // namespace
} // namespace skyloftball::rules::test
