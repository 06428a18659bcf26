// The game's state trace as the end-to-end runs read it: what the game writes after a frame is
// what the runs' reader takes from the line (the two sides live in different programs, so a field
// renamed or reordered on one side shows here, not as a run that steers blind).

#include "GameTrace.hpp"

#include "game/StateTrace.hpp"
#include "game/rules/MatchModel.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::e2e
{
namespace
{

namespace fs = std::filesystem;

// A trace writing to a file of its own; `lines()` reads back what it wrote.
class TraceFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        file = fs::path(::testing::TempDir()) / ("state-trace-" + std::to_string(::getpid()) + ".txt");
        std::FILE* out = std::fopen(file.c_str(), "w");
        ASSERT_NE(out, nullptr);
        trace = std::make_unique<StateTrace>(out);
    }

    void TearDown() override
    {
        trace.reset();
        fs::remove(file);
    }

    std::vector<std::string> lines() const
    {
        std::ifstream in(file);
        std::vector<std::string> all;
        for (std::string line; std::getline(in, line);)
        {
            all.push_back(line);
        }
        return all;
    }

    // The last line, read back.
    TracedState lastState() const
    {
        const std::vector<std::string> all = lines();
        EXPECT_FALSE(all.empty());
        const std::optional<TracedState> state = all.empty() ? std::nullopt : parseTraceLine(all.back());
        EXPECT_TRUE(state.has_value()) << (all.empty() ? "" : all.back());
        return state.value_or(TracedState{});
    }

    fs::path file;
    std::unique_ptr<StateTrace> trace;
    rules::MatchModel model;
};

std::map<char, int> kinds(const TracedState& state)
{
    std::map<char, int> count;
    for (const TracedMember& m : state.members)
    {
        ++count[m.kind];
    }
    return count;
}

TEST_F(TraceFile, aLocalMatchGivesItsTeamsHumansAndFrisbee)
{
    model.seed(3);
    model.setGame(2);
    model.playerWithFrisbee = model.player2;
    model.team1Score = 1;
    trace->frame(2, 15, false, true, model);

    const TracedState state = lastState();
    EXPECT_EQ(state.step, 2);
    EXPECT_EQ(state.scene, 15);
    EXPECT_TRUE(state.pause);
    EXPECT_EQ(state.holder, model.player2);
    EXPECT_EQ(state.frisbee, model.frisbeePossesed);
    EXPECT_EQ(state.score1, 1);
    EXPECT_EQ(state.score2, 0);
    EXPECT_EQ(state.arrow, -1);
    EXPECT_EQ(kinds(state), (std::map<char, int>{{'1', 2}, {'2', 2}, {'f', 1}}));
    const TracedMember* first = state.member(model.player);
    const TracedMember* second = state.member(model.player2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->kind, '1');
    EXPECT_FLOAT_EQ(first->x, model.member(model.player).x);
    EXPECT_FLOAT_EQ(first->y, model.member(model.player).y);
    EXPECT_EQ(second->kind, '2');
}

TEST_F(TraceFile, aLevelGivesItsRowsAndLeavesOutWhatItTookOut)
{
    model.seed(9);
    model.singlePlayerLevel = 1;
    model.setSinglePlayerGame(false);
    const rules::MemberId target = model.frisbeeRain[rules::TARGETS].front();
    const rules::MemberId frisbee = model.frisbeeRain[rules::FRISBEES].front();
    model.member(frisbee).frisbeeThrown = true;
    model.removeMember(target);
    trace->frame(1, 5, false, false, model);

    const TracedState state = lastState();
    EXPECT_EQ(state.member(target), nullptr);
    ASSERT_NE(state.member(frisbee), nullptr);
    EXPECT_TRUE(state.member(frisbee)->thrown);
    EXPECT_EQ(state.member(state.player)->kind, 'p');
    EXPECT_EQ(kinds(state), (std::map<char, int>{{'p', 1}, {'T', 2}, {'F', 3}, {'S', 3}, {'E', 3}}));
    EXPECT_EQ(state.health, model.playerHealth);
    EXPECT_FALSE(state.won);
    EXPECT_FALSE(state.lost);
}

// Steps add up over the frames that ran them; a frame without steps writes nothing but its scene
// build still counts.
TEST_F(TraceFile, stepsAndBuildsAddUpOverFrames)
{
    trace->frame(2, 1, true, false, model);
    trace->frame(0, 3, true, false, model);
    trace->frame(3, 3, false, false, model);

    const std::vector<std::string> all = lines();
    ASSERT_EQ(all.size(), 2u);
    const std::optional<TracedState> first = parseTraceLine(all[0]);
    const std::optional<TracedState> second = parseTraceLine(all[1]);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->step, 2);
    EXPECT_EQ(first->builds, 1);
    EXPECT_EQ(second->step, 5);
    EXPECT_EQ(second->builds, 2);
    EXPECT_EQ(second->scene, 3);
}

TEST(TraceLine, takesNothingThatIsNotATraceLine)
{
    for (const char* line : {"", "[Load] Game is loading.", "step=3 scene=1", "step=3 scene=1 | 1,p,2.0",
                             "step=3 scene=1 | 1,p,x,4.0,0", "step=3 scene1 | "})
    {
        EXPECT_FALSE(parseTraceLine(line).has_value()) << line;
    }
    EXPECT_TRUE(parseTraceLine("step=3 scene=1 |").has_value());
}

} // namespace
} // namespace skyloftball::e2e
