#include "game/rules/MatchFixture.hpp"
#include "game/rules/MatchModel.hpp"

#include <gtest/gtest.h>

namespace
{

using namespace skyloftball::rules;
using skyloftball::rules::test::MatchFixture;

template <typename Case> std::string caseName(const ::testing::TestParamInfo<Case>& p)
{
    return std::string(p.param.name);
}

// A frisbee flying over a member, the last thrower far away.
void flyOver(MatchFixture& f, MemberId catcher, MemberId thrower)
{
    f.place(thrower, 300, 450);
    f.place(f.frisbee, f.model.member(catcher).x + 10, f.model.member(catcher).y);
    f.model.playerWithFrisbee = NO_MEMBER;
    f.model.lastPlayer = thrower;
    f.model.direction = Direction::Forward;
}

struct PullCase
{
    const char* name;
    int pullingTeam;
    int catchingTeam;
    bool caught;
};

class TeamPull : public ::testing::TestWithParam<PullCase>
{
};

// While the pull flies the pulling team passes over it; the other team's catch ends it.
TEST_P(TeamPull, onlyTheReceivingTeamCatches)
{
    const PullCase& c = GetParam();
    MatchFixture f;
    f.formation(2);
    const MemberId puller = c.pullingTeam == 1 ? f.model.player : f.model.player2;
    const MemberId catcher = (c.catchingTeam == 1 ? f.model.team1 : f.model.team2)[1];
    f.place(catcher, 300, 200);
    flyOver(f, catcher, puller);
    f.model.beginning = true;
    f.step();
    EXPECT_EQ(f.model.playerWithFrisbee, c.caught ? catcher : NO_MEMBER);
    EXPECT_EQ(f.model.beginning, !c.caught);
    EXPECT_EQ(f.model.direction, c.caught ? Direction::Empty : Direction::Forward);
}

INSTANTIATE_TEST_SUITE_P(Cases, TeamPull,
                         ::testing::Values(PullCase{"team1PullsTeam1Mate", 1, 1, false},
                                           PullCase{"team1PullsTeam2Catches", 1, 2, true},
                                           PullCase{"team2PullsTeam2Mate", 2, 2, false},
                                           PullCase{"team2PullsTeam1Catches", 2, 1, true}),
                         caseName<PullCase>);

// The thrower never catches its own throw, however long the frisbee stays in reach; a team-mate
// in the same spot does.
TEST(TeamCatch, throwerNeverCatchesItsOwnThrow)
{
    MatchFixture f;
    f.formation(2);
    f.give(f.model.player);
    f.place(f.model.player, 300, 200);
    f.place(f.frisbee, 300, 200);
    f.press(RuleKey::W);
    f.step();
    ASSERT_EQ(f.model.lastPlayer, f.model.player);
    ASSERT_EQ(f.model.direction, Direction::Forward);
    const MemberId thrower = f.model.player;
    for (int i = 0; i < 8; ++i)
    {
        f.step();
        ASSERT_EQ(f.model.playerWithFrisbee, NO_MEMBER) << i;
    }
    // The team-mate standing where the frisbee flies catches it.
    const MemberId mate = f.model.team1[1];
    f.place(mate, f.model.member(f.frisbee).x + 3, 200);
    f.step();
    EXPECT_EQ(f.model.playerWithFrisbee, mate);
    EXPECT_EQ(f.model.player, mate);
    EXPECT_NE(f.model.player, thrower);
    EXPECT_EQ(f.soundCount(SoundEvent::Catch), 1);
}

struct DecidedCase
{
    const char* name;
    int team1Score;
    int team2Score;
    bool online;
    bool decided;
};

class TeamDecided : public ::testing::TestWithParam<DecidedCase>
{
};

// When everybody is back, the scorer hands the frisbee to its first member, whose catch clears
// the pending point, unless the match is decided: a decided match never gets its frisbee back.
TEST_P(TeamDecided, decidedMatchKeepsItsPointPending)
{
    const DecidedCase& c = GetParam();
    MatchFixture f;
    f.formation(2);
    f.input.scoreLimit = c.online ? 99 : 5;
    f.input.onlineMatchScoreLimit = c.online ? 5 : 99;
    f.input.online = c.online;
    f.input.matchHost = true;
    // Online, the field game runs in the lobby; the match scene only draws the server's state.
    f.input.scene = c.online ? 23 : 15;
    f.model.team1Score = c.team1Score;
    f.model.team2Score = c.team2Score;
    const MemberId scorer = f.model.team1[1];
    f.model.player = scorer;
    f.model.scoringPlayer = scorer;
    f.model.beginning = true;
    f.model.playerWithFrisbee = NO_MEMBER;
    // The first member stands mid-field, where its catch cannot score.
    f.place(f.model.team1[0], 300, 300);
    f.place(f.frisbee, 320, 450);
    f.step();
    EXPECT_EQ(f.model.decided(), c.decided);
    EXPECT_EQ(f.model.scoringPlayer, c.decided ? scorer : NO_MEMBER);
    EXPECT_EQ(f.model.playerWithFrisbee, c.decided ? NO_MEMBER : f.model.team1[0]);
}

INSTANTIATE_TEST_SUITE_P(Limit5, TeamDecided,
                         ::testing::Values(DecidedCase{"fiveThree", 5, 3, false, true},
                                           DecidedCase{"fiveFour", 5, 4, false, false},
                                           DecidedCase{"sixFive", 6, 5, false, false},
                                           DecidedCase{"sevenFive", 7, 5, false, true},
                                           DecidedCase{"sevenSix", 7, 6, false, true},
                                           DecidedCase{"fourSix", 4, 6, false, true},
                                           DecidedCase{"threeFiveForTeam2", 3, 5, false, true},
                                           DecidedCase{"onlineLimitFiveThree", 5, 3, true, true},
                                           DecidedCase{"onlineLimitFiveFour", 5, 4, true, false}),
                         caseName<DecidedCase>);

struct ScoreCase
{
    const char* name;
    float x;
    int score;
};

class TeamScore : public ::testing::TestWithParam<ScoreCase>
{
};

// A catch exactly on line2 with an even total does not score; beyond it, it scores once, however
// long the scorer stands there.
TEST_P(TeamScore, scoresOnlyBeyondTheLineAndOnce)
{
    MatchFixture f;
    f.formation(2);
    const MemberId catcher = f.model.team1[1];
    f.place(catcher, GetParam().x, 200);
    flyOver(f, catcher, f.model.player2);
    f.model.beginning = false;
    int cheers = 0;
    for (int i = 0; i < 30; ++i)
    {
        f.step();
        cheers += f.soundCount(SoundEvent::Cheer);
    }
    EXPECT_EQ(f.model.team1Score, GetParam().score);
    EXPECT_EQ(cheers, GetParam().score);
    EXPECT_EQ(f.model.scoringPlayer, GetParam().score == 1 ? catcher : NO_MEMBER);
    EXPECT_EQ(f.model.beginning, GetParam().score == 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, TeamScore,
                         ::testing::Values(ScoreCase{"onTheLine", 537, 0},
                                           ScoreCase{"beyondTheLine", 537.5f, 1}),
                         caseName<ScoreCase>);

// After a point with an even total before it, the teams walk to each other's starts; each member
// counts itself once, and the frisbee reappears on the scoring team's first member only when all
// have arrived.
TEST(TeamWalkBack, swappedEndsOneCountEach)
{
    MatchFixture f;
    f.formation(3);
    f.model.team1Score = 1;
    const MemberId scorer = f.model.team1[2];
    f.model.player = scorer;
    f.model.scoringPlayer = scorer;
    f.model.resetPositions = 0;
    f.model.beginning = true;
    f.model.lastPlayer = NO_MEMBER;
    f.place(f.frisbee, f.model.member(scorer).x, f.model.member(scorer).y);
    int previous = 0;
    int steps = 0;
    while (f.model.resetPositions < f.model.numMembers && steps < 1000)
    {
        ASSERT_EQ(f.model.playerWithFrisbee, NO_MEMBER);
        f.step();
        ++steps;
        ASSERT_GE(f.model.resetPositions, previous);
        previous = f.model.resetPositions;
    }
    ASSERT_EQ(f.model.resetPositions, 6);
    for (size_t i = 0; i < 3; ++i)
    {
        const Member& one = f.model.member(f.model.team1[i]);
        const Member& two = f.model.member(f.model.team2[i]);
        EXPECT_FLOAT_EQ(one.x, two.origX);
        EXPECT_FLOAT_EQ(one.y, two.origY);
        EXPECT_FLOAT_EQ(two.x, one.origX);
        EXPECT_FLOAT_EQ(two.y, one.origY);
    }
    for (int i = 0; i < 20; ++i)
    {
        f.step();
        ASSERT_EQ(f.model.resetPositions, 6);
    }
    EXPECT_EQ(f.model.scoringPlayer, NO_MEMBER);
    EXPECT_EQ(f.model.playerWithFrisbee, f.model.team1[0]);
}

struct SceneCase
{
    const char* name;
    int scene;
    int catches;
    int score;
};

class TeamScene : public ::testing::TestWithParam<SceneCase>
{
};

// On the main menu nothing scores and no catch sound plays.
TEST_P(TeamScene, mainMenuNeitherScoresNorSoundsCatches)
{
    MatchFixture f;
    f.formation(2);
    f.input.scene = GetParam().scene;
    const MemberId catcher = f.model.team1[1];
    f.place(catcher, 600, 200);
    f.place(f.model.player2, 320, 450);
    f.place(f.model.team2[1], 320, 380);
    flyOver(f, catcher, f.model.player2);
    f.model.beginning = false;
    f.step();
    EXPECT_EQ(f.model.playerWithFrisbee, GetParam().score == 1 ? NO_MEMBER : catcher);
    EXPECT_EQ(f.soundCount(SoundEvent::Catch), GetParam().catches);
    EXPECT_EQ(f.model.team1Score, GetParam().score);
}

INSTANTIATE_TEST_SUITE_P(Cases, TeamScene,
                         ::testing::Values(SceneCase{"match", 15, 1, 1}, SceneCase{"mainMenu", 1, 0, 0},
                                           SceneCase{"lobby", 23, 0, 0}),
                         caseName<SceneCase>);

struct JumpCase
{
    const char* name;
    float dx;
    float dy;
    bool jumps;
};

class TeamAttractSpacing : public ::testing::TestWithParam<JumpCase>
{
};

// In the attract game a member within 35 of an opposing one on both axes jumps to a random
// place of the field.
TEST_P(TeamAttractSpacing, jumpsAwayFromCloseOpponents)
{
    const JumpCase& c = GetParam();
    MatchFixture f;
    f.formation(2);
    f.input.scene = 1;
    f.model.seed(7);
    const MemberId mover = f.model.team1[1];
    f.place(mover, 300, 200);
    f.place(f.model.team2[1], 300 + c.dx, 200 + c.dy);
    MatchModel probe;
    probe.seed(7);
    const float x = probe.nextRandom() * 675 - 17;
    const float y = probe.nextRandom() * 510 - 15;
    f.model.beginStep(f.input);
    f.model.act(mover);
    const Member& m = f.model.member(mover);
    if (c.jumps)
    {
        EXPECT_FLOAT_EQ(m.x, x);
        EXPECT_FLOAT_EQ(m.y, y);
    }
    else
    {
        EXPECT_FLOAT_EQ(m.x, 300);
        EXPECT_FLOAT_EQ(m.y, 200);
    }
    for (MemberId other : f.model.team2)
    {
        EXPECT_FALSE(f.model.equals(mover, other, 35, true));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TeamAttractSpacing,
                         ::testing::Values(JumpCase{"within35", 35, -35, true},
                                           JumpCase{"outside36", 36, 0, false},
                                           JumpCase{"onTop", 0, 0, true}),
                         caseName<JumpCase>);

struct StallCase
{
    const char* name;
    float dx;
    float dy;
    bool stall;
};

class TeamStallStart : public ::testing::TestWithParam<StallCase>
{
};

// A stall starts only when the opposing human faces the holder within 50 on x and 25 on y; it is
// then pinned 50 in front of the holder at the holder's height.
TEST_P(TeamStallStart, onlyFaceToFace)
{
    const StallCase& c = GetParam();
    MatchFixture f;
    f.formation(2);
    f.give(f.model.player);
    f.place(f.model.player, 300, 300);
    f.place(f.frisbee, 300, 300);
    f.place(f.model.player2, 300 + c.dx, 300 + c.dy);
    f.press(RuleKey::W);
    f.step();
    EXPECT_EQ(f.model.stallPhase, c.stall);
    const Member& marker = f.model.member(f.model.player2);
    if (c.stall)
    {
        EXPECT_FLOAT_EQ(marker.x, 350);
        EXPECT_FLOAT_EQ(marker.y, 300);
        // The holder cannot throw while the stall runs.
        EXPECT_EQ(f.model.playerWithFrisbee, f.model.player);
        EXPECT_EQ(f.model.direction, Direction::Empty);
    }
    else
    {
        EXPECT_EQ(f.model.direction, Direction::Forward);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TeamStallStart,
                         ::testing::Values(StallCase{"front50x25y", 50, 25, true},
                                           StallCase{"front20x10y", 20, -10, true},
                                           StallCase{"front51x", 51, 0, false},
                                           StallCase{"front26y", 30, 26, false},
                                           StallCase{"behind", -30, 0, false}),
                         caseName<StallCase>);

// During a stall the marker stays pinned in front of the holder whatever keys it holds.
TEST(TeamStallStart, markerStaysPinnedWhateverKeysAreHeld)
{
    MatchFixture f;
    f.formation(2);
    f.give(f.model.player);
    f.place(f.model.player, 300, 300);
    f.place(f.frisbee, 300, 300);
    f.place(f.model.player2, 330, 310);
    f.input.held.add(RuleKey::L).add(RuleKey::I);
    for (int i = 0; i < 30; ++i)
    {
        f.frame();
        ASSERT_TRUE(f.model.stallPhase);
        ASSERT_FLOAT_EQ(f.model.member(f.model.player2).x, 350);
        ASSERT_FLOAT_EQ(f.model.member(f.model.player2).y, 300);
    }
}

// Behind the main menu no duel runs that could end a stall: a holder face to face with the
// opposing human starts none, the human is not pinned, and the holder can still throw.
TEST(TeamStallStart, attractHolderFacingTheOtherHumanStillThrows)
{
    MatchFixture f;
    f.input.scene = 1;
    f.formation(2);
    f.give(f.model.player);
    f.place(f.model.player, 300, 300);
    f.place(f.frisbee, 300, 300);
    f.place(f.model.player2, 340, 300);
    for (int i = 0; i < 5; ++i)
    {
        f.frame();
        ASSERT_FALSE(f.model.stallPhase) << i;
        ASSERT_FLOAT_EQ(f.model.member(f.model.player2).x, 340) << i;
    }
    // The throw leaves the holder; the other human, standing close, catches it at once.
    f.press(RuleKey::W);
    f.step();
    EXPECT_EQ(f.model.lastPlayer, f.model.player);
    EXPECT_EQ(f.model.playerWithFrisbee, f.model.player2);
    EXPECT_FALSE(f.model.stallPhase);
}

// Online drawing: the members only draw what the snapshots set; the frisbee only while it flies.
TEST(TeamOnline, membersOnlyDraw)
{
    MatchFixture f;
    f.formation(2);
    f.give(f.model.player2);
    f.input.online = true;
    f.input.matchHost = false;
    f.input.hasImg2 = true;
    MatchState before = f.model;
    // The holder's ring counter is the only state that a drawing member moves.
    before.members[static_cast<size_t>(f.model.player2)].ring += 1;
    f.press(RuleKey::I);
    f.input.held.add(RuleKey::J);
    f.step();
    EXPECT_TRUE(static_cast<const MatchState&>(f.model) == before);
    EXPECT_EQ(f.model.drawList().size(), 4u);
    EXPECT_EQ(f.entryOf(f.frisbee), nullptr);
    const DrawEntry* holder = f.entryOf(f.model.player2);
    ASSERT_NE(holder, nullptr);
    EXPECT_TRUE(holder->holding);
    EXPECT_EQ(holder->picture, PictureRole::Img2);
    EXPECT_EQ(holder->color, ColorRole::Col2);
    f.model.direction = Direction::Left;
    f.step();
    const DrawEntry* flying = f.entryOf(f.frisbee);
    ASSERT_NE(flying, nullptr);
    EXPECT_EQ(flying->color, ColorRole::FrisbeeCol);
    EXPECT_FLOAT_EQ(flying->radius, 13);
}

} // namespace
