/*
 * Checks how the frisbee leaves a holder: by a human's key, by a lobby throw and by a pass aimed
 * at a receiver. The tests build a fresh MatchFixture, set the formation and hand the frisbee
 * over; where members are placed, it is because start offsets and targets are measured from where
 * they stand. Key throws run through a whole step, so the frisbee has already flown when it is
 * checked. The other tests call beginStep and then the model's methods directly, which shows the
 * throw before any flight. Tables of cases supply most directions and expected numbers.
 */
#include "game/rules/MatchFixture.hpp"
#include "game/rules/MatchModel.hpp"

#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using namespace skyloftball::rules;
using skyloftball::rules::test::MatchFixture;

// GoogleTest appends the returned text to the test's name, so the names within one suite must be
// unique and made of letters, digits or underscores. Any case struct with a name field fits the
// template.
template <typename Case> std::string caseName(const ::testing::TestParamInfo<Case>& p)
{
    return std::string(p.param.name);
}

// One row of the key table: which human holds the frisbee, the keys pressed in the same step and
// the throw they must give. dx and dy are measured from the holder before the first step of
// flight.
struct ThrowCase
{
    const char* name;
    bool leftSide;
    KeySet keys;
    Direction direction;
    float dx;
    float dy;
};

class ThrowKeys : public ::testing::TestWithParam<ThrowCase>
{
};

// Each key of a side throws in its direction from its start offset; of several keys in one step
// the first of the side's order decides.
TEST_P(ThrowKeys, placeTheFrisbeeAtTheStartOffset)
{
    const ThrowCase& c = GetParam();
    MatchFixture f;
    f.formation(2);
    // The total score is 0 here, which is even, so player answers to the left side's keys and
    // player2 to the right side's.
    const MemberId holder = c.leftSide ? f.model.player : f.model.player2;
    f.give(holder);
    f.place(holder, 300, 200);
    f.place(f.frisbee, 300, 200);
    // The other human stands 250 away on y, far outside the 25 within which a stall would start
    // and hold the throw back, and too far off to catch it.
    f.place(c.leftSide ? f.model.player2 : f.model.player, 300, 450);
    // Assigned as a set because the rows with two keys need both to arrive in the same step.
    f.input.pressed = c.keys;
    f.step();
    EXPECT_EQ(f.model.direction, c.direction);
    EXPECT_EQ(f.model.lastPlayer, holder);
    EXPECT_EQ(f.model.playerWithFrisbee, NO_MEMBER);
    EXPECT_EQ(f.soundCount(SoundEvent::Toss), 1);
    // The frisbee starts at the offset and has flown one step of 3 by the end of the step.
    const Member& fr = f.model.member(f.frisbee);
    // For leftW, a direction step of 1 on x gives 300 + 25 + 3 = 328, while y stays at 200.
    EXPECT_FLOAT_EQ(fr.x, 300 + c.dx + 3.0f * static_cast<float>(directionStepX(c.direction)));
    EXPECT_FLOAT_EQ(fr.y, 200 + c.dy + 3.0f * static_cast<float>(directionStepY(c.direction)));
}

using D = Direction;
using K = RuleKey;

// Lets a table row name several keys. A KeySet keeps one bit per key, so the order written in the
// row is lost and only the rules' own order can decide between them.
KeySet keysOf(std::initializer_list<RuleKey> keys)
{
    KeySet set;
    for (RuleKey k : keys)
    {
        set.add(k);
    }
    return set;
}

// The offset belongs to the direction, not to the side: D on the left and J on the right both
// throw Right from (0, -25). The rows with two keys pin the order of precedence: D beats W, S
// beats Z and L beats I, although the beaten key is written first in two of them and second in
// none.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThrowKeys,
    ::testing::Values(ThrowCase{"leftW", true, keysOf({K::W}), D::Forward, 25, 0},
                      ThrowCase{"leftS", true, keysOf({K::S}), D::ReverseForward, -25, 0},
                      ThrowCase{"leftA", true, keysOf({K::A}), D::Left, 0, 25},
                      ThrowCase{"leftD", true, keysOf({K::D}), D::Right, 0, -25},
                      ThrowCase{"leftQ", true, keysOf({K::Q}), D::LeftDiagonal, 7, 25},
                      ThrowCase{"leftE", true, keysOf({K::E}), D::RightDiagonal, 7, -25},
                      ThrowCase{"leftC", true, keysOf({K::C}), D::ReverseLeftDiagonal, -7, -25},
                      ThrowCase{"leftZ", true, keysOf({K::Z}), D::ReverseRightDiagonal, -7, 25},
                      ThrowCase{"leftWAndD", true, keysOf({K::W, K::D}), D::Right, 0, -25},
                      ThrowCase{"leftZAndS", true, keysOf({K::Z, K::S}), D::ReverseForward, -25, 0},
                      ThrowCase{"rightI", false, keysOf({K::I}), D::ReverseForward, -25, 0},
                      ThrowCase{"rightK", false, keysOf({K::K}), D::Forward, 25, 0},
                      ThrowCase{"rightJ", false, keysOf({K::J}), D::Right, 0, -25},
                      ThrowCase{"rightL", false, keysOf({K::L}), D::Left, 0, 25},
                      ThrowCase{"rightU", false, keysOf({K::U}), D::ReverseLeftDiagonal, -7, -25},
                      ThrowCase{"rightO", false, keysOf({K::O}), D::ReverseRightDiagonal, -7, 25},
                      ThrowCase{"rightN", false, keysOf({K::N}), D::RightDiagonal, 7, -25},
                      ThrowCase{"rightPeriod", false, keysOf({K::PERIOD}), D::LeftDiagonal, 7, 25},
                      ThrowCase{"rightIAndL", false, keysOf({K::I, K::L}), D::Left, 0, 25}),
    caseName<ThrowCase>);

// The other side's keys do not throw; sides swap with an odd total.
TEST(ThrowKeys, eachHumanThrowsWithItsSidesKeys)
{
    MatchFixture f;
    f.formation(2);
    f.give(f.model.player);
    f.place(f.model.player, 300, 200);
    f.place(f.frisbee, 300, 200);
    f.press(RuleKey::I);
    f.step();
    EXPECT_EQ(f.model.playerWithFrisbee, f.model.player);
    f.model.team2Score = 1;
    f.press(RuleKey::I);
    f.step();
    EXPECT_EQ(f.model.direction, Direction::ReverseForward);
}

struct SceneCase
{
    const char* name;
    int scene;
    int tosses;
};

class ThrowSound : public ::testing::TestWithParam<SceneCase>
{
};

// A key throw on the main menu makes no sound.
TEST_P(ThrowSound, silentOnTheMainMenu)
{
    MatchFixture f;
    f.formation(2);
    f.input.scene = GetParam().scene;
    f.give(f.model.player);
    f.place(f.model.player, 300, 200);
    f.place(f.frisbee, 300, 200);
    f.press(RuleKey::W);
    f.step();
    // Checked in both scenes, so that a count of 0 tosses means a silent throw and not a missing
    // one.
    EXPECT_EQ(f.model.direction, Direction::Forward);
    EXPECT_EQ(f.soundCount(SoundEvent::Toss), GetParam().tosses);
}

INSTANTIATE_TEST_SUITE_P(Cases, ThrowSound,
                         ::testing::Values(SceneCase{"match", 15, 1}, SceneCase{"mainMenu", 1, 0}),
                         caseName<SceneCase>);

// The lobby's throws: team 1's member throws Forward, team 2's Reverse Forward, silently.
TEST(ThrowLobby, throwsTowardsTheOther)
{
    MatchFixture f;
    f.formation(2);
    f.input.scene = 23;
    f.give(f.model.player);
    // Gives the model the input with the lobby scene. As no full step follows, the frisbee does
    // not fly and the offsets below are exactly 25, without the 3 of a flight step.
    f.model.beginStep(f.input);
    f.model.throwFrisbee(f.model.player, Thrower::Lobby);
    EXPECT_EQ(f.model.direction, Direction::Forward);
    EXPECT_FLOAT_EQ(f.model.member(f.frisbee).x, f.model.member(f.model.player).x + 25);
    // player2 was never given the frisbee. The start offset is taken from the member passed in,
    // and lastPlayer moves on to it.
    f.model.throwFrisbee(f.model.player2, Thrower::Lobby);
    EXPECT_EQ(f.model.direction, Direction::ReverseForward);
    EXPECT_FLOAT_EQ(f.model.member(f.frisbee).x, f.model.member(f.model.player2).x - 25);
    EXPECT_EQ(f.model.lastPlayer, f.model.player2);
    EXPECT_TRUE(f.model.sounds().empty());
}

// A pass whose target would leave the field has its direction replaced at random from the
// table's alternatives, and no target is set in that step; the next step's call places one.
struct TossCase
{
    const char* name;
    // Chooses between leftPlayerFrisbeeToss and rightPlayerFrisbeeToss.
    bool leftForm;
    Direction word;
    float holderX;
    float holderY;
    // Every direction the toss may choose instead. No row lists its own word, so a direction left
    // unchanged fails the test.
    std::vector<Direction> replacements;
};

class ThrowToss : public ::testing::TestWithParam<TossCase>
{
};

// Repeats one toss over 40 seeds. Each result must be among the row's replacements, and at least
// two different ones must turn up; the first check alone would also pass if the same alternative
// were chosen every time.
TEST_P(ThrowToss, unusableDirectionReplaced)
{
    const TossCase& c = GetParam();
    const std::set<Direction> allowed(c.replacements.begin(), c.replacements.end());
    std::set<Direction> seen;
    for (int64_t seed = 1; seed <= 40; ++seed)
    {
        // A new fixture for each seed, because the toss overwrites the direction that it starts
        // from.
        MatchFixture f;
        f.formation(3);
        f.model.seed(seed);
        f.give(f.model.player);
        f.place(f.model.player, c.holderX, c.holderY);
        f.place(f.model.player2, 320, 240);
        // The toss reads its direction from this field of the holder and writes the replacement
        // back into it.
        f.model.member(f.model.player).directionWhenActive = c.word;
        f.model.successfulPlayers = {f.model.player};
        const MemberId receiver = f.model.team1[1];
        f.model.chosenPlayer = receiver;
        f.model.beginStep(f.input);
        if (c.leftForm)
        {
            f.model.leftPlayerFrisbeeToss(receiver, f.model.player2);
        }
        else
        {
            f.model.rightPlayerFrisbeeToss(receiver, f.model.player2);
        }
        const Direction replaced = f.model.member(f.model.player).directionWhenActive;
        ASSERT_TRUE(allowed.count(replaced) == 1) << directionIndex(replaced);
        // An empty target is how a replaced direction shows: the toss has changed the word but has
        // not yet aimed.
        ASSERT_FALSE(f.model.targetX.has_value());
        ASSERT_FALSE(f.model.targetY.has_value());
        seen.insert(replaced);
    }
    // Drawn at random: more than one alternative turns up over the seeds.
    EXPECT_GT(seen.size(), 1u);
}

// Near an edge the target itself falls outside: Right from y 50 aims at 50 - 70 = -20, and
// ReverseLeftDiagonal from x 50 aims at 50 - 7 - 70 = -27. ReverseForward in the left form and
// Forward in the right form are replaced even from mid-field at (300, 240), so there the direction
// is refused whatever the distance to the edge.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThrowToss,
    ::testing::Values(TossCase{"rightNearTheBottom",
                               true,
                               D::Right,
                               300,
                               50,
                               {D::Left, D::Forward, D::LeftDiagonal, D::RightDiagonal}},
                      TossCase{"reverseForwardLeftReceiverMid",
                               true,
                               D::ReverseForward,
                               300,
                               240,
                               {D::Left, D::Forward, D::LeftDiagonal, D::Right, D::RightDiagonal}},
                      TossCase{"reverseForwardLeftReceiverCorner",
                               true,
                               D::ReverseForward,
                               20,
                               20,
                               {D::Left, D::Forward, D::LeftDiagonal, D::Right, D::RightDiagonal}},
                      TossCase{"leftDiagonalNearTheRight",
                               true,
                               D::LeftDiagonal,
                               570,
                               240,
                               {D::Left, D::Right, D::Forward, D::RightDiagonal}},
                      TossCase{"forwardRightReceiver",
                               false,
                               D::Forward,
                               300,
                               240,
                               {D::Left, D::ReverseForward, D::ReverseLeftDiagonal, D::Right,
                                D::ReverseRightDiagonal}},
                      TossCase{"reverseLeftDiagonalNearTheLeft",
                               false,
                               D::ReverseLeftDiagonal,
                               50,
                               240,
                               {D::Left, D::Right, D::ReverseForward, D::ReverseRightDiagonal}}),
    caseName<TossCase>);

// targetX and targetY are positions on the field, not offsets from the holder.
struct TargetCase
{
    const char* name;
    bool leftForm;
    Direction word;
    float targetX;
    float targetY;
};

class ThrowTarget : public ::testing::TestWithParam<TargetCase>
{
};

// Usable directions set the target: sideways 70 from the holder, diagonals 70 beyond the start
// offset, forward 70 beyond the opposing human at its height. Holder (300, 240), opponent (350, 250).
TEST_P(ThrowTarget, placesTheTarget)
{
    const TargetCase& c = GetParam();
    MatchFixture f;
    f.formation(3);
    f.give(f.model.player);
    f.place(f.model.player, 300, 240);
    f.place(f.model.player2, 350, 250);
    f.model.member(f.model.player).directionWhenActive = c.word;
    f.model.successfulPlayers = {f.model.player};
    f.model.beginStep(f.input);
    if (c.leftForm)
    {
        f.model.leftPlayerFrisbeeToss(f.model.team1[1], f.model.player2);
    }
    else
    {
        f.model.rightPlayerFrisbeeToss(f.model.team1[1], f.model.player2);
    }
    // Both targets are optional values, so the test must stop here if one is empty, before they
    // are dereferenced below.
    ASSERT_TRUE(f.model.targetX && f.model.targetY);
    EXPECT_FLOAT_EQ(*f.model.targetX, c.targetX);
    EXPECT_FLOAT_EQ(*f.model.targetY, c.targetY);
    // A usable direction must survive the toss, in contrast to the replaced ones in ThrowToss.
    EXPECT_EQ(f.model.member(f.model.player).directionWhenActive, c.word);
}

// LeftDiagonal gives 300 + 7 + 70 = 377 and 240 + 25 + 70 = 335. Forward is measured from the
// opponent instead: 350 + 70 = 420 at its height of 250, and ReverseForward gives 350 - 70 = 280.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThrowTarget,
    ::testing::Values(TargetCase{"leftRight", true, D::Right, 300, 170},
                      TargetCase{"leftLeft", true, D::Left, 300, 310},
                      TargetCase{"leftForward", true, D::Forward, 420, 250},
                      TargetCase{"leftLeftDiagonal", true, D::LeftDiagonal, 377, 335},
                      TargetCase{"leftRightDiagonal", true, D::RightDiagonal, 377, 145},
                      TargetCase{"rightReverseForward", false, D::ReverseForward, 280, 250},
                      TargetCase{"rightReverseLeftDiagonal", false, D::ReverseLeftDiagonal, 223, 145},
                      TargetCase{"rightReverseRightDiagonal", false, D::ReverseRightDiagonal, 223, 335}),
    caseName<TargetCase>);

// A duel pass whose word names no direction leaves the frisbee loose; the other team's human
// then gets it.
TEST(ThrowComputer, noDirectionLeavesTheFrisbeeLoose)
{
    MatchFixture f;
    f.formation(2);
    f.give(f.model.player);
    f.model.successfulPlayers = {f.model.player};
    f.model.member(f.model.player).directionWhenActive = Direction::Incorrect;
    f.model.beginStep(f.input);
    f.model.throwFrisbee(f.model.player);
    // Direction Empty together with no holder is the loose state: the frisbee neither flies nor
    // belongs to anybody.
    EXPECT_EQ(f.model.direction, Direction::Empty);
    EXPECT_EQ(f.model.playerWithFrisbee, NO_MEMBER);
    // Runs the frisbee's own turn alone, which shows that this turn, and not a member's catch,
    // hands it to player2 and moves it there.
    f.model.act(f.frisbee);
    EXPECT_EQ(f.model.playerWithFrisbee, f.model.player2);
    EXPECT_FLOAT_EQ(f.model.member(f.frisbee).x, f.model.member(f.model.player2).x);
}

} // namespace
