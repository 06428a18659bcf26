#include "game/rules/MatchFixture.hpp"
#include "game/rules/MatchModel.hpp"

#include <array>
#include <optional>
#include <ostream>

#include <gtest/gtest.h>

namespace
{

using namespace skyloftball::rules;
using skyloftball::rules::test::MatchFixture;

template <typename Case> std::string caseName(const ::testing::TestParamInfo<Case>& p)
{
    return std::string(p.param.name);
}

// The answer keys of the eight arrows, and keys that are never an answer on each side.
constexpr std::array<RuleKey, 8> LEFT_ANSWER = {RuleKey::W, RuleKey::W, RuleKey::Q, RuleKey::Q,
                                                RuleKey::A, RuleKey::A, RuleKey::E, RuleKey::E};
constexpr std::array<RuleKey, 8> RIGHT_ANSWER = {RuleKey::I, RuleKey::I, RuleKey::O, RuleKey::O,
                                                 RuleKey::J, RuleKey::J, RuleKey::U, RuleKey::U};
constexpr std::array<Direction, 8> LEFT_WORD = {
    Direction::Forward, Direction::Forward, Direction::LeftDiagonal,  Direction::LeftDiagonal,
    Direction::Left,    Direction::Left,    Direction::RightDiagonal, Direction::RightDiagonal};
constexpr RuleKey LEFT_WRONG = RuleKey::S;
constexpr RuleKey RIGHT_WRONG = RuleKey::K;

// A stall: team 1's human holds at (300, 300) facing the marker (team 2's human) 50 in front.
// Frame 0 starts it; frame 1 is its first frame.
void startStall(MatchFixture& f, int teamSize = 3, bool oddTotal = false)
{
    f.formation(teamSize);
    f.model.team2Score = oddTotal ? 1 : 0;
    f.give(f.model.player);
    f.place(f.model.player, 300, 300);
    f.place(f.frisbee, 300, 300);
    f.place(f.model.player2, oddTotal ? 260.0f : 340.0f, 300);
    f.frame();
    ASSERT_TRUE(f.model.stallPhase);
}

void runFrames(MatchFixture& f, int count)
{
    for (int i = 0; i < count; ++i)
    {
        f.frame();
    }
}

std::optional<DuelOutcome> boxOf(const MatchFixture& f, int team)
{
    const DrawEntry* e = f.duelBox(team);
    return e == nullptr ? std::nullopt : std::optional<DuelOutcome>(e->outcome);
}

// One stall with no answers: count 1 in its first frame, arrows at the counts 2, 4, 6 and 8 each
// in view for 60 frames, and the stall-out 540 frames after the first frame.
TEST(StallDuel, scriptedStallCountsArrowsAndStallOut)
{
    MatchFixture f;
    startStall(f);
    std::array<int, 542> count{};
    std::array<bool, 542> arrow{};
    for (int frame = 1; frame <= 541; ++frame)
    {
        f.frame();
        const DrawEntry* text = f.firstOf(DrawKind::StallText);
        count[static_cast<size_t>(frame)] = text == nullptr ? 0 : text->value;
        arrow[static_cast<size_t>(frame)] = f.firstOf(DrawKind::Arrow) != nullptr;
        if (frame < 541)
        {
            ASSERT_EQ(f.model.playerWithFrisbee, f.model.player) << frame;
        }
    }
    EXPECT_EQ(count[1], 1);
    EXPECT_EQ(count[60], 1);
    EXPECT_EQ(count[61], 2);
    EXPECT_EQ(count[540], 9);
    EXPECT_EQ(count[541], 0);
    for (int frame = 1; frame <= 540; ++frame)
    {
        const int c = count[static_cast<size_t>(frame)];
        EXPECT_EQ(arrow[static_cast<size_t>(frame)], c % 2 == 0) << "frame " << frame << " count " << c;
    }
    // The stall-out: the marker has the frisbee, the holder was the last thrower.
    EXPECT_EQ(f.model.playerWithFrisbee, f.model.player2);
    EXPECT_EQ(f.model.lastPlayer, f.model.player);
    EXPECT_EQ(f.model.randDir, -1);
}

struct ClockColourCase
{
    const char* name;
    int secs;
    ColorRole color;
};

class StallClockColour : public ::testing::TestWithParam<ClockColourCase>
{
};

TEST_P(StallClockColour, greenYellowMaroon)
{
    MatchFixture f;
    startStall(f);
    f.model.beginStep(f.input);
    f.model.secs = GetParam().secs;
    f.model.stallClock();
    const DrawEntry* text = f.firstOf(DrawKind::StallText);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->color, GetParam().color);
    EXPECT_FLOAT_EQ(text->x, 300);
    EXPECT_FLOAT_EQ(text->y, 360);
}

INSTANTIATE_TEST_SUITE_P(Cases, StallClockColour,
                         ::testing::Values(ClockColourCase{"four", 4, ColorRole::Green},
                                           ClockColourCase{"five", 5, ColorRole::Yellow},
                                           ClockColourCase{"seven", 7, ColorRole::Yellow},
                                           ClockColourCase{"eight", 8, ColorRole::Maroon}),
                         caseName<ClockColourCase>);

struct CountPlaceCase
{
    const char* name;
    float holderX;
    float holderY;
    float countX;
    float countY;
};

void PrintTo(const CountPlaceCase& c, std::ostream* out)
{
    *out << c.name;
}

class StallCountPlace : public ::testing::TestWithParam<CountPlaceCase>
{
};

// The count's top edge 60 above the holder while that stays in the 480-high window, else under
// the holder with its letters (16 high) ending 60 below it; it starts at the holder's x, but no
// nearer the sides than the widest count (72 and a few clear, 76) allows: always wholly in view.
TEST_P(StallCountPlace, staysInsideTheWindow)
{
    MatchFixture f;
    startStall(f);
    f.place(f.model.player, GetParam().holderX, GetParam().holderY);
    f.model.beginStep(f.input);
    f.model.secs = 3;
    f.model.stallClock();
    const DrawEntry* text = f.firstOf(DrawKind::StallText);
    ASSERT_NE(text, nullptr);
    EXPECT_FLOAT_EQ(text->x, GetParam().countX);
    EXPECT_FLOAT_EQ(text->y, GetParam().countY);
    EXPECT_GE(text->x, 0);
    EXPECT_LE(text->x + 76, 640);
    EXPECT_LE(text->y, 480);
    EXPECT_GE(text->y - 16, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, StallCountPlace,
                         ::testing::Values(CountPlaceCase{"bottomEdge", 300, 2, 300, 62},
                                           CountPlaceCase{"middle", 300, 300, 300, 360},
                                           CountPlaceCase{"highestWithTheCountAbove", 300, 420, 300, 480},
                                           CountPlaceCase{"justHigher", 300, 421, 300, 377},
                                           CountPlaceCase{"topEdge", 300, 465, 300, 421},
                                           CountPlaceCase{"atTheTop", 300, 479, 300, 435},
                                           CountPlaceCase{"leftEdge", -10, 300, 0, 360},
                                           CountPlaceCase{"farRight", 564, 300, 564, 360},
                                           CountPlaceCase{"rightEdge", 630, 300, 564, 360},
                                           CountPlaceCase{"topRightCorner", 630, 470, 564, 426}),
                         caseName<CountPlaceCase>);

enum class Press
{
    Nothing,
    Right,
    Wrong,
    RightAndWrong,
};

struct AnswerCase
{
    const char* name;
    bool oddTotal;
    Press left;
    Press right;
    std::optional<DuelOutcome> box1;
    std::optional<DuelOutcome> box2;
    int receiverTeam; // 0: none
    int successes;
    int fails;
};

class StallAnswers : public ::testing::TestWithParam<AnswerCase>
{
};

// Answers in the first frame an arrow is in view: a success is tested before a wrong key, both
// right in one frame give SUCCEEDS and BLOCKS and no receiver, and the keys follow the sides.
TEST_P(StallAnswers, oneFrameOfAnswers)
{
    const AnswerCase& c = GetParam();
    MatchFixture f;
    startStall(f, 3, c.oddTotal);
    runFrames(f, 60);
    ASSERT_GE(f.model.randDir, 0);
    const auto dir = static_cast<size_t>(f.model.randDir);
    auto pressFor = [&f](Press p, RuleKey right, RuleKey wrong)
    {
        if (p == Press::Right || p == Press::RightAndWrong)
        {
            f.press(right);
        }
        if (p == Press::Wrong || p == Press::RightAndWrong)
        {
            f.press(wrong);
        }
    };
    pressFor(c.left, LEFT_ANSWER[dir], LEFT_WRONG);
    pressFor(c.right, RIGHT_ANSWER[dir], RIGHT_WRONG);
    f.frame();
    ASSERT_NE(f.firstOf(DrawKind::Arrow), nullptr);
    EXPECT_EQ(boxOf(f, 1), c.box1);
    EXPECT_EQ(boxOf(f, 2), c.box2);
    EXPECT_EQ(f.soundCount(SoundEvent::Success), c.successes);
    EXPECT_EQ(f.soundCount(SoundEvent::Fail), c.fails);
    const MemberId chosen = f.model.chosenPlayer;
    if (c.receiverTeam == 0)
    {
        EXPECT_EQ(chosen, NO_MEMBER);
    }
    else
    {
        EXPECT_TRUE(c.receiverTeam == 1 ? f.model.inTeam1(chosen) : f.model.inTeam2(chosen));
        EXPECT_NE(chosen, f.model.player);
        EXPECT_NE(chosen, f.model.player2);
    }
    const MemberId leftHuman = c.oddTotal ? f.model.player2 : f.model.player;
    if (c.left == Press::Right || c.left == Press::RightAndWrong)
    {
        EXPECT_EQ(f.model.member(leftHuman).directionWhenActive, LEFT_WORD[dir]);
    }
}

using O = DuelOutcome;

INSTANTIATE_TEST_SUITE_P(
    Cases, StallAnswers,
    ::testing::Values(
        AnswerCase{"holderRight", false, Press::Right, Press::Nothing, O::Succeeds, std::nullopt, 1, 1, 0},
        AnswerCase{"holderRightAndWrong", false, Press::RightAndWrong, Press::Nothing, O::Succeeds,
                   std::nullopt, 1, 1, 0},
        AnswerCase{"holderWrong", false, Press::Wrong, Press::Nothing, O::Fails, std::nullopt, 0, 0, 1},
        AnswerCase{"markerRight", false, Press::Nothing, Press::Right, std::nullopt, O::Succeeds, 2, 1, 0},
        AnswerCase{"bothRight", false, Press::Right, Press::Right, O::Succeeds, O::Blocks, 0, 2, 0},
        AnswerCase{"bothWrong", false, Press::Wrong, Press::Wrong, O::Fails, O::Fails, 0, 0, 2},
        AnswerCase{"oddTotalPlayer1OnTheRightKeys", true, Press::Nothing, Press::Right, O::Succeeds,
                   std::nullopt, 1, 1, 0},
        AnswerCase{"oddTotalBothRight", true, Press::Right, Press::Right, O::Blocks, O::Succeeds, 0, 2, 0}),
    caseName<AnswerCase>);

// A wrong key locks the player with "Incorrect" until the next arrow, even if the right key
// follows; the next arrow takes its answers again. Keys while no arrow is in view change nothing.
TEST(StallDuel, wrongKeyLocksUntilTheNextArrow)
{
    MatchFixture f;
    startStall(f);
    runFrames(f, 30);
    f.press(RuleKey::W);
    f.press(RuleKey::S);
    f.frame();
    EXPECT_EQ(f.model.member(f.model.player).directionWhenActive, Direction::Empty);
    EXPECT_TRUE(f.model.sounds().empty());
    runFrames(f, 29);
    f.press(LEFT_WRONG);
    f.frame(); // frame 61: the first arrow in view
    EXPECT_EQ(boxOf(f, 1), O::Fails);
    const auto first = static_cast<size_t>(f.model.randDir);
    f.press(LEFT_ANSWER[first]);
    f.frame();
    EXPECT_EQ(f.soundCount(SoundEvent::Success), 0);
    EXPECT_EQ(f.model.member(f.model.player).directionWhenActive, Direction::Incorrect);
    for (int frame = 63; frame < 180; ++frame)
    {
        f.frame();
        ASSERT_EQ(boxOf(f, 1), O::Fails) << frame;
    }
    f.frame(); // frame 180: the next arrow is chosen, the answers cleared
    EXPECT_EQ(boxOf(f, 1), std::nullopt);
    f.press(LEFT_ANSWER[static_cast<size_t>(f.model.randDir)]);
    f.frame();
    EXPECT_EQ(boxOf(f, 1), O::Succeeds);
    EXPECT_EQ(duelText(1, O::Fails), std::u16string_view(u"PLAYER 1\nFAILS"));
}

struct ReceiverCase
{
    const char* name;
    int teamSize;
    bool markerWins;
};

class StallReceiver : public ::testing::TestWithParam<ReceiverCase>
{
};

// The receiver is never a human and comes from the winner's team; with two a side it is always
// the winner's other member.
TEST_P(StallReceiver, neverAHuman)
{
    const ReceiverCase& c = GetParam();
    for (int64_t seed = 1; seed <= 25; ++seed)
    {
        MatchFixture f;
        f.model.seed(seed);
        startStall(f, c.teamSize);
        runFrames(f, 60);
        const auto dir = static_cast<size_t>(f.model.randDir);
        f.press(c.markerWins ? RIGHT_ANSWER[dir] : LEFT_ANSWER[dir]);
        f.frame();
        const MemberId chosen = f.model.chosenPlayer;
        ASSERT_NE(chosen, NO_MEMBER);
        ASSERT_NE(chosen, f.model.player);
        ASSERT_NE(chosen, f.model.player2);
        const auto& team = c.markerWins ? f.model.team2 : f.model.team1;
        ASSERT_TRUE(std::find(team.begin(), team.end(), chosen) != team.end());
        if (c.teamSize == 2)
        {
            ASSERT_EQ(chosen, team[1]);
        }
        // During the pass the other team carries the interception mark.
        const auto& other = c.markerWins ? f.model.team1 : f.model.team2;
        for (MemberId m : other)
        {
            const DrawEntry* e = f.entryOf(m);
            ASSERT_NE(e, nullptr);
            ASSERT_TRUE(e->mark);
        }
        ASSERT_FALSE(f.entryOf(chosen)->mark);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StallReceiver,
                         ::testing::Values(ReceiverCase{"twoASideHolder", 2, false},
                                           ReceiverCase{"twoASideMarker", 2, true},
                                           ReceiverCase{"sevenASideHolder", 7, false},
                                           ReceiverCase{"sevenASideMarker", 7, true}),
                         caseName<ReceiverCase>);

// The chosen receiver runs to the target and the holder throws on its arrival; the stall ends
// with the flight.
TEST(StallDuel, passIsThrownWhenTheReceiverArrives)
{
    MatchFixture f;
    startStall(f);
    runFrames(f, 60);
    f.model.randDir = 4; // "Left": the target lies 70 above the holder
    f.press(RuleKey::A);
    f.frame();
    const MemberId receiver = f.model.chosenPlayer;
    ASSERT_NE(receiver, NO_MEMBER);
    int frames = 0;
    while (f.model.direction == Direction::Empty && frames < 200)
    {
        f.frame();
        ++frames;
    }
    ASSERT_EQ(f.model.direction, Direction::Left);
    EXPECT_FLOAT_EQ(f.model.member(receiver).x, 300);
    EXPECT_FLOAT_EQ(f.model.member(receiver).y, 370);
    EXPECT_EQ(f.model.lastPlayer, f.model.player);
    f.frame();
    EXPECT_FALSE(f.model.stallPhase);
    EXPECT_EQ(f.model.chosenPlayer, NO_MEMBER);
}

// At a count of 10 the stall-out wins over a pass whose receiver is still running.
TEST(StallDuel, stallOutBeatsAPendingPass)
{
    MatchFixture f;
    startStall(f);
    runFrames(f, 420);
    f.model.randDir = 0; // "Forward": the target lies 70 beyond the marker
    runFrames(f, 59);
    f.press(RuleKey::W);
    f.frame(); // frame 480, the arrow's last
    const MemberId receiver = f.model.chosenPlayer;
    ASSERT_NE(receiver, NO_MEMBER);
    f.place(receiver, 300, -10);
    for (int frame = 481; frame <= 540; ++frame)
    {
        f.frame();
        ASSERT_EQ(f.model.direction, Direction::Empty) << frame;
        ASSERT_EQ(f.model.chosenPlayer, receiver) << frame;
        ASSERT_TRUE(f.model.targetX.has_value());
    }
    f.frame();
    EXPECT_EQ(f.model.chosenPlayer, NO_MEMBER);
    EXPECT_FALSE(f.model.targetX.has_value());
    EXPECT_EQ(f.model.playerWithFrisbee, f.model.player2);
    EXPECT_EQ(f.model.lastPlayer, f.model.player);
    EXPECT_EQ(f.model.direction, Direction::Empty);
}

struct StallOutCase
{
    const char* name;
    bool player2Holds;
    bool oddTotal;
    float markerX;
    float endX;
};

class StallOutMarker : public ::testing::TestWithParam<StallOutCase>
{
};

// At the stall-out a marker beyond the line it attacks is moved 30 back inside before the
// frisbee is put at its feet.
TEST_P(StallOutMarker, movedBackInsideItsLine)
{
    const StallOutCase& c = GetParam();
    MatchFixture f;
    f.formation(2);
    f.model.team1Score = c.oddTotal ? 1 : 0;
    const MemberId holder = c.player2Holds ? f.model.player2 : f.model.player;
    const MemberId marker = c.player2Holds ? f.model.player : f.model.player2;
    f.give(holder);
    f.place(marker, c.markerX, 200);
    f.model.stallPhase = true;
    f.model.secs = 10;
    f.model.beginStep(f.input);
    f.model.stallOut();
    EXPECT_FALSE(f.model.stallPhase);
    EXPECT_FLOAT_EQ(f.model.member(marker).x, c.endX);
    EXPECT_FLOAT_EQ(f.model.member(f.frisbee).x, c.endX);
    EXPECT_FLOAT_EQ(f.model.member(f.frisbee).y, 200);
    EXPECT_EQ(f.model.lastPlayer, holder);
    EXPECT_EQ(f.model.playerWithFrisbee, NO_MEMBER);
    EXPECT_EQ(f.model.secs, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, StallOutMarker,
                         ::testing::Values(StallOutCase{"team2MarkerBehindLine1", false, false, 90, 133},
                                           StallOutCase{"team2MarkerInside", false, false, 110, 110},
                                           StallOutCase{"team1MarkerBeyondLine2", true, false, 550, 507},
                                           StallOutCase{"team1MarkerOddBehindLine1", true, true, 90, 133},
                                           StallOutCase{"team1MarkerOddNearLine2", true, true, 550, 550}),
                         caseName<StallOutCase>);

// A pause freezes the clock, but the arrow in view stays and still takes answers.
TEST(StallDuel, pauseFreezesTheClockNotTheAnswers)
{
    MatchFixture f;
    startStall(f);
    runFrames(f, 61);
    const int clock = f.model.millisecs;
    f.input.pause = true;
    runFrames(f, 100);
    EXPECT_EQ(f.model.millisecs, clock);
    ASSERT_NE(f.firstOf(DrawKind::Arrow), nullptr);
    f.press(LEFT_ANSWER[static_cast<size_t>(f.model.randDir)]);
    f.frame();
    EXPECT_EQ(boxOf(f, 1), O::Succeeds);
    EXPECT_NE(f.model.chosenPlayer, NO_MEMBER);
    EXPECT_EQ(f.model.millisecs, clock);
}

// A team with no member besides its human gets no receiver: the stall runs on to its stall-out
// instead of searching forever for a computer member.
TEST(StallDuel, oneMemberTeamChoosesNoReceiver)
{
    MatchFixture f;
    f.formation(2);
    const MemberId dropped = f.model.team1[1];
    f.model.team1.erase(f.model.team1.begin() + 1);
    f.model.stageOrder.erase(std::find(f.model.stageOrder.begin(), f.model.stageOrder.end(), dropped));
    f.model.numMembers = 3;
    f.model.resetPositions = 3;
    f.give(f.model.player);
    f.place(f.model.player, 300, 300);
    f.place(f.frisbee, 300, 300);
    f.place(f.model.player2, 340, 300);
    f.frame();
    ASSERT_TRUE(f.model.stallPhase);
    runFrames(f, 60);
    f.press(LEFT_ANSWER[static_cast<size_t>(f.model.randDir)]);
    f.frame();
    EXPECT_EQ(boxOf(f, 1), O::Succeeds);
    EXPECT_EQ(f.model.chosenPlayer, NO_MEMBER);
    runFrames(f, 479);
    EXPECT_EQ(f.model.playerWithFrisbee, f.model.player);
    f.frame();
    EXPECT_EQ(f.model.playerWithFrisbee, f.model.player2);
    EXPECT_EQ(f.model.lastPlayer, f.model.player);
}

// Online the duel only draws the server's arrow and changes nothing.
TEST(StallDuel, onlineOnlyDrawsTheArrow)
{
    MatchFixture f;
    f.formation(2);
    f.input.online = true;
    f.model.stallPhase = true;
    f.model.randDir = 3;
    f.model.secs = 12;
    f.press(RuleKey::Q);
    f.model.beginStep(f.input);
    const MatchState before = f.model;
    f.model.duelReset();
    f.model.runStallSteps();
    EXPECT_TRUE(static_cast<const MatchState&>(f.model) == before);
    const DrawEntry* arrow = f.firstOf(DrawKind::Arrow);
    ASSERT_NE(arrow, nullptr);
    EXPECT_FLOAT_EQ(arrow->x, 340);
    EXPECT_FLOAT_EQ(arrow->y, 337);
    EXPECT_FLOAT_EQ(arrow->rotation, 120);
    EXPECT_TRUE(f.model.sounds().empty());
}

// One seed and one input sequence give one match: the same states and the same draw lists.
TEST(MatchModelDeterminism, oneSeedTwoRuns)
{
    auto run = [](int64_t seed, std::vector<MatchState>& states, std::vector<std::vector<DrawEntry>>& lists)
    {
        MatchFixture f;
        f.formation(7);
        f.model.seed(seed);
        const std::array<RuleKey, 6> keys = {RuleKey::W, RuleKey::D, RuleKey::I,
                                             RuleKey::J, RuleKey::Q, RuleKey::A};
        for (int frame = 0; frame < 600; ++frame)
        {
            // Holders keep the frisbee for a while, so that the computer members wander.
            f.input.held = KeySet{};
            f.input.held.add(keys[static_cast<size_t>(frame / 40) % keys.size()]);
            if (frame % 90 == 0)
            {
                f.press(keys[static_cast<size_t>(frame / 90) % keys.size()]);
            }
            f.frame();
            states.push_back(f.model);
            lists.push_back(f.model.drawList());
        }
    };
    std::vector<MatchState> a;
    std::vector<MatchState> b;
    std::vector<MatchState> c;
    std::vector<std::vector<DrawEntry>> drawA;
    std::vector<std::vector<DrawEntry>> drawB;
    std::vector<std::vector<DrawEntry>> drawC;
    run(11, a, drawA);
    run(11, b, drawB);
    run(12, c, drawC);
    for (size_t i = 0; i < a.size(); ++i)
    {
        ASSERT_TRUE(a[i] == b[i]) << "frame " << i;
        ASSERT_EQ(drawA[i], drawB[i]) << "frame " << i;
    }
    // Another seed plays another match: the check above can tell them apart.
    EXPECT_FALSE(a == c);
}

} // namespace
