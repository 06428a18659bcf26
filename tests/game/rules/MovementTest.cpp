#include "game/rules/MatchFixture.hpp"
#include "game/rules/MatchModel.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace
{

using namespace skyloftball::rules;
using skyloftball::rules::test::MatchFixture;

template <typename Case> std::string caseName(const ::testing::TestParamInfo<Case>& p)
{
    return std::string(p.param.name);
}

// A 2-a-side match in play: the frisbee held by team 2's back member far away on the right.
void inPlay(MatchFixture& f)
{
    f.formation(2);
    f.give(f.model.player2);
    f.place(f.model.player2, 600, 460);
    f.place(f.frisbee, 600, 460);
    f.model.lastPlayer = f.model.team1[1];
}

struct EdgeCase
{
    const char* name;
    bool team1;
    RuleKey key;
    float startX;
    float startY;
    float endX;
    float endY;
};

class MovementEdge : public ::testing::TestWithParam<EdgeCase>
{
};

// Each bound is tested before its own step: a human may end one step beyond an edge, and the
// edge never pulls it back.
TEST_P(MovementEdge, endsOneStepBeyondAndStops)
{
    const EdgeCase& c = GetParam();
    MatchFixture f;
    f.formation(2);
    // The other human holds the frisbee in a far corner.
    const MemberId holder = c.team1 ? f.model.player2 : f.model.player;
    f.give(holder);
    f.place(holder, c.team1 ? 600.0f : 20.0f, 460);
    f.place(f.frisbee, c.team1 ? 600.0f : 20.0f, 460);
    const MemberId human = c.team1 ? f.model.player : f.model.player2;
    f.place(human, c.startX, c.startY);
    f.input.held.add(c.key);
    for (int i = 0; i < 5; ++i)
    {
        f.step();
    }
    EXPECT_FLOAT_EQ(f.model.member(human).x, c.endX);
    EXPECT_FLOAT_EQ(f.model.member(human).y, c.endY);
}

INSTANTIATE_TEST_SUITE_P(Cases, MovementEdge,
                         ::testing::Values(EdgeCase{"leftSideRight", true, RuleKey::D, 639, 200, 641, 200},
                                           EdgeCase{"leftSideUp", true, RuleKey::W, 300, 479, 300, 481},
                                           EdgeCase{"leftSideLeft", true, RuleKey::A, -17, 200, -19, 200},
                                           EdgeCase{"leftSideDown", true, RuleKey::S, 300, -15, 300, -17},
                                           EdgeCase{"rightSideRight", false, RuleKey::L, 639, 200, 641, 200},
                                           EdgeCase{"rightSideDown", false, RuleKey::K, 300, -10, 300, -16}),
                         caseName<EdgeCase>);

// Both keys of one axis step each way: no net movement.
TEST(MovementKeys, bothKeysOfAnAxisCancel)
{
    MatchFixture f;
    inPlay(f);
    const MemberId human = f.model.player;
    f.place(human, 300, 200);
    f.input.held.add(RuleKey::A).add(RuleKey::D).add(RuleKey::W).add(RuleKey::S);
    for (int i = 0; i < 10; ++i)
    {
        f.step();
    }
    EXPECT_FLOAT_EQ(f.model.member(human).x, 300);
    EXPECT_FLOAT_EQ(f.model.member(human).y, 200);
    // One of each axis moves it diagonally.
    f.input.held = KeySet{};
    f.input.held.add(RuleKey::D).add(RuleKey::W);
    f.step();
    EXPECT_FLOAT_EQ(f.model.member(human).x, 302);
    EXPECT_FLOAT_EQ(f.model.member(human).y, 202);
}

struct KeySetCase
{
    const char* name;
    bool level;
    bool online;
    bool holdsFrisbee;
    RuleKey key;
    float dx;
};

class MovementKeySets : public ::testing::TestWithParam<KeySetCase>
{
};

// The left-side human walks with the arrows and with I, J, K and L only in a single-player level
// (or online); a level's player holding a frisbee throws with W, A, S and D instead of walking.
TEST_P(MovementKeySets, arrowsAndRightKeysOnlyInALevel)
{
    const KeySetCase& c = GetParam();
    MatchModel model;
    const MemberId p = model.addMember(300, 200);
    model.team1 = {p};
    model.player = p;
    model.hasFrisbeeRain = c.level;
    if (c.holdsFrisbee)
    {
        model.frisbeePossesed = model.addMember(0, 0);
    }
    StepInput input;
    input.scene = 15;
    input.online = c.online;
    input.matchHost = true;
    input.held.add(c.key);
    model.beginStep(input);
    model.move(p, 2, Mover::First);
    EXPECT_FLOAT_EQ(model.member(p).x, 300 + c.dx);
}

INSTANTIATE_TEST_SUITE_P(Cases, MovementKeySets,
                         ::testing::Values(KeySetCase{"matchArrow", false, false, false, RuleKey::RIGHT, 0},
                                           KeySetCase{"matchL", false, false, false, RuleKey::L, 0},
                                           KeySetCase{"matchD", false, false, false, RuleKey::D, 2},
                                           KeySetCase{"levelArrow", true, false, false, RuleKey::RIGHT, 2},
                                           KeySetCase{"levelL", true, false, false, RuleKey::L, 2},
                                           KeySetCase{"levelJ", true, false, false, RuleKey::J, -2},
                                           KeySetCase{"levelD", true, false, false, RuleKey::D, 2},
                                           KeySetCase{"levelDHolding", true, false, true, RuleKey::D, 0},
                                           KeySetCase{"levelArrowHolding", true, false, true, RuleKey::RIGHT,
                                                      2},
                                           KeySetCase{"onlineArrow", false, true, false, RuleKey::RIGHT, 2}),
                         caseName<KeySetCase>);

// Online only the local human's keys act.
TEST(MovementKeys, onlineOnlyTheLocalHumanWalks)
{
    MatchModel model;
    const MemberId p = model.addMember(300, 200);
    const MemberId q = model.addMember(400, 200);
    StepInput input;
    input.online = true;
    input.matchHost = false;
    input.held.add(RuleKey::RIGHT);
    model.beginStep(input);
    model.move(p, 2, Mover::First);
    model.move(q, 2, Mover::Second);
    EXPECT_FLOAT_EQ(model.member(p).x, 300);
    EXPECT_FLOAT_EQ(model.member(q).x, 402);
}

struct SpacingCase
{
    const char* name;
    bool holderOnRight;
    float gap; // how far ahead of the holder, in its direction of attack
    int steps;
    float endGap;
};

class MovementComputer : public ::testing::TestWithParam<SpacingCase>
{
};

// Computer members keep 130 to 240 ahead of the holder in its direction of attack: they close to
// 130 and back off to 240 at 2 a step.
TEST_P(MovementComputer, keepsBetween130And240Ahead)
{
    const SpacingCase& c = GetParam();
    MatchFixture f;
    f.formation(2);
    const MemberId holder = c.holderOnRight ? f.model.player2 : f.model.player;
    f.give(holder);
    const float hx = c.holderOnRight ? 560.0f : 80.0f;
    f.place(holder, hx, 300);
    f.place(f.frisbee, hx, 300);
    const MemberId computer = f.model.team1[1];
    const float sign = c.holderOnRight ? -1.0f : 1.0f;
    f.place(computer, hx + sign * c.gap, 100);
    f.place(c.holderOnRight ? f.model.player : f.model.player2, 300, 460);
    for (int i = 0; i < c.steps; ++i)
    {
        const float before = f.model.member(computer).x;
        f.step();
        ASSERT_FLOAT_EQ(std::fabs(f.model.member(computer).x - before), 2) << i;
    }
    EXPECT_FLOAT_EQ(sign * (f.model.member(computer).x - hx), c.endGap);
}

INSTANTIATE_TEST_SUITE_P(Cases, MovementComputer,
                         ::testing::Values(SpacingCase{"leftHolderCloses", false, 100, 15, 130},
                                           SpacingCase{"leftHolderBacks", false, 250, 5, 240},
                                           SpacingCase{"rightHolderCloses", true, 100, 15, 130},
                                           SpacingCase{"rightHolderBacks", true, 250, 5, 240}),
                         caseName<SpacingCase>);

// Nobody holding the frisbee, computer members chase it along x only.
TEST(MovementComputer, chasesALooseFrisbeeAlongX)
{
    MatchFixture f;
    inPlay(f);
    f.model.playerWithFrisbee = NO_MEMBER;
    f.model.direction = Direction::Left;
    f.place(f.frisbee, 400, 100);
    const MemberId computer = f.model.team1[1];
    f.place(computer, 300, 300);
    f.model.beginStep(f.input);
    f.model.move(computer, 2, Mover::Random);
    EXPECT_FLOAT_EQ(f.model.member(computer).x, 302);
    EXPECT_FLOAT_EQ(f.model.member(computer).y, 300);
}

struct BeforePullCase
{
    const char* name;
    bool human;
};

class MovementBeforePull : public ::testing::TestWithParam<BeforePullCase>
{
};

// Before the pull is thrown nobody but the puller's frisbee moves: computer members stand still
// and humans cannot walk.
TEST_P(MovementBeforePull, nobodyMoves)
{
    MatchFixture f;
    f.formation(3);
    f.input.held.add(RuleKey::D).add(RuleKey::I);
    f.step();
    ASSERT_EQ(f.model.playerWithFrisbee, f.model.team1[0]);
    const MemberId watched = GetParam().human ? f.model.player2 : f.model.team2[2];
    const float x = f.model.member(watched).x;
    const float y = f.model.member(watched).y;
    for (int i = 0; i < 30; ++i)
    {
        f.step();
    }
    EXPECT_FLOAT_EQ(f.model.member(watched).x, x);
    EXPECT_FLOAT_EQ(f.model.member(watched).y, y);
    EXPECT_TRUE(f.model.beginning);
}

INSTANTIATE_TEST_SUITE_P(Cases, MovementBeforePull,
                         ::testing::Values(BeforePullCase{"computer", false}, BeforePullCase{"human", true}),
                         caseName<BeforePullCase>);

struct WanderCase
{
    const char* name;
    int index;
    float x;
    float y;
    int endIndex;
    float endX;
    float endY;
};

class MovementWander : public ::testing::TestWithParam<WanderCase>
{
};

// A field wanderer at a bound turns to the opposite direction; a turn from an even index applies
// the odd one's bound at once, so in a corner it may turn back in the same step.
TEST_P(MovementWander, turnsAtTheBound)
{
    const WanderCase& c = GetParam();
    MatchFixture f;
    f.formation(2);
    // The holder stands so that the wanderer is 200 ahead of it: inside the band it wanders.
    f.give(f.model.player);
    f.place(f.model.player, c.x - 200, 200);
    f.place(f.frisbee, c.x - 200, 200);
    const MemberId w = f.model.team1[1];
    f.place(w, c.x, c.y);
    f.model.member(w).move_ = c.index;
    f.model.beginStep(f.input);
    f.model.move(w, 2, Mover::Random);
    EXPECT_EQ(f.model.member(w).move_, c.endIndex);
    EXPECT_FLOAT_EQ(f.model.member(w).x, c.endX);
    EXPECT_FLOAT_EQ(f.model.member(w).y, c.endY);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MovementWander,
    ::testing::Values(WanderCase{"keepsLeftDiagonal", 4, 300, 300, 4, 302, 302},
                      WanderCase{"leftDiagonalIntoTop", 4, 300, 480, 5, 298, 478},
                      WanderCase{"forwardAtRightEdge", 0, 640, 200, 1, 638, 200},
                      WanderCase{"reverseForwardAtLeftEdge", 1, -18, 200, 0, -16, 200},
                      WanderCase{"rightDiagonalBottomRight", 6, 640, -16, 7, 638, -14},
                      WanderCase{"leftDiagonalBottomRightTurnsBack", 4, 640, -16, 4, 642, -14},
                      WanderCase{"reverseLeftDiagonalBottomRight", 5, 640, -16, 4, 642, -14}),
    caseName<WanderCase>);

// In the bottom-right corner a wanderer on the diagonals alternates between them.
TEST(MovementWander, alternatesInTheBottomRightCorner)
{
    MatchFixture f;
    f.formation(2);
    f.give(f.model.player);
    f.place(f.model.player, 440, 200);
    f.place(f.frisbee, 440, 200);
    const MemberId w = f.model.team1[1];
    f.place(w, 642, -14);
    f.model.member(w).move_ = 4;
    f.model.beginStep(f.input);
    int seen[2] = {0, 0};
    for (int i = 0; i < 6; ++i)
    {
        f.model.move(w, 2, Mover::Random);
        const int index = f.model.member(w).move_;
        ASSERT_TRUE(index == 4 || index == 5) << index;
        ++seen[index - 4];
        ASSERT_GE(f.model.member(w).x, 640);
        ASSERT_LE(f.model.member(w).y, -14);
    }
    EXPECT_EQ(seen[0], 3);
    EXPECT_EQ(seen[1], 3);
}

// A receiver 5 from its target at 4 a step needs two steps and lands on it; in the step it
// arrives the holder throws in the successful participant's direction.
TEST(MovementToPoint, arrivesInTwoStepsAndTheHolderThrows)
{
    MatchFixture f;
    f.formation(3);
    f.give(f.model.player);
    f.place(f.model.player, 300, 300);
    f.place(f.frisbee, 300, 300);
    const MemberId receiver = f.model.team1[1];
    f.place(receiver, 295, 230);
    f.model.member(f.model.player).directionWhenActive = Direction::Right;
    f.model.successfulPlayers = {f.model.player};
    f.model.chosenPlayer = receiver;
    f.model.beginStep(f.input);
    f.model.move(receiver, 300, 230, 4, false);
    EXPECT_FLOAT_EQ(f.model.member(receiver).x, 299);
    EXPECT_EQ(f.model.playerWithFrisbee, f.model.player);
    f.model.move(receiver, 300, 230, 4, false);
    EXPECT_FLOAT_EQ(f.model.member(receiver).x, 300);
    EXPECT_FLOAT_EQ(f.model.member(receiver).y, 230);
    EXPECT_EQ(f.model.playerWithFrisbee, NO_MEMBER);
    EXPECT_EQ(f.model.lastPlayer, f.model.player);
    EXPECT_EQ(f.model.direction, Direction::Right);
    EXPECT_FLOAT_EQ(f.model.member(f.frisbee).x, 300);
    EXPECT_FLOAT_EQ(f.model.member(f.frisbee).y, 275);
}

// The walk back counts a member once however many steps it stands on its point.
TEST(MovementToPoint, walkBackCountsOnce)
{
    MatchModel model;
    const MemberId m = model.addMember(100, 100);
    model.numMembers = 2;
    StepInput input;
    model.beginStep(input);
    for (int i = 0; i < 5; ++i)
    {
        model.move(m, 103, 100, 2, true);
    }
    EXPECT_EQ(model.resetPositions, 1);
    EXPECT_TRUE(model.member(m).counted);
    EXPECT_TRUE(model.member(m).reset);
}

} // namespace
