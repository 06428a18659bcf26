// The match frame headless: the local match's set-up, the frame's rules and its draw list, the
// pause, the end, and the attract match behind the main menu.

#include "game/rules/MatchModel.hpp"
#include "utils/Errors.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::rules
{
namespace
{

// Steps a MatchModel without a window and checks what each frame leaves behind: rule state, draw
// list, sounds and button orders. A test builds a Frame, overwrites model fields to reach the
// situation it needs, calls run() and reads the results back. The edits must come after the
// set-up, because setGame and setAttractGame reset scores, stall and holder. The scene number in
// the input selects the behaviour: with 15 a step plays the match with field, scores, pause and
// end, with 1 it plays the attract match. Attract tests about set-up itself call setAttractGame on
// a bare model, while the others step the ordinary formation in scene 1.
struct Frame
{
    MatchModel model;
    StepInput input;

    // The seed has to be set before setGame, which draws the kick-off side at random; seeding
    // afterwards would leave that side outside the test's control.
    explicit Frame(int teamSize = 3, int scene = 15)
    {
        input.scene = scene;
        input.scoreLimit = 5;
        model.seed(7);
        model.setGame(teamSize);
    }

    // One frame; the pause the frame sets is kept, presses count once.
    void run()
    {
        model.twoPlayerGame(input);
        // The step works on the input handed to it and reports a pause through model.input().
        // Copying the flag back makes a pause opened in one run() still hold in the next, until a
        // test clears input.pause.
        input.pause = model.input().pause;
        input.pressed.clear();
    }

    // Matches the whole text, not a part of it, and returns the entries in draw order. The
    // pointers lead into the model's own list, so they have to be used before the next step fills
    // it again.
    std::vector<const DrawEntry*> texts(std::u16string_view text) const
    {
        std::vector<const DrawEntry*> found;
        for (const DrawEntry& e : model.drawList())
        {
            if (e.kind == DrawKind::Text && e.text == text)
            {
                found.push_back(&e);
            }
        }
        return found;
    }

    int count(DrawKind kind) const
    {
        const auto& d = model.drawList();
        return static_cast<int>(
            std::count_if(d.begin(), d.end(), [kind](const DrawEntry& e) { return e.kind == kind; }));
    }

    // Counts the sounds of the latest step, not of the whole match: the pause test sees 1 after
    // one frame and 0 after the next.
    int pauseSounds() const
    {
        const auto& s = model.sounds();
        return static_cast<int>(std::count_if(
            s.begin(), s.end(), [](const SoundEntry& e) { return e.event == SoundEvent::Pause; }));
    }

    // The position comes from pointer subtraction, so the entry must be an element of the current
    // draw list, such as one returned by texts(), and not a copy of it. A smaller index means
    // drawn earlier, hence underneath.
    size_t indexOf(const DrawEntry* e) const { return static_cast<size_t>(e - model.drawList().data()); }
};

// One team size and the heights expected for its column. The column holds teamSize - 1 members, as
// the back member stands apart. The spacing shrinks as teams grow: 175 for four (20, 195, 370),
// but 115 for seven (20, 135, 250 and so on up to 595).
struct FormationCase
{
    const char* name;
    int teamSize;
    std::vector<float> columnY;
};

class Formation : public ::testing::TestWithParam<FormationCase>
{
};

TEST_P(Formation, placesBackMembersColumnsAndLines)
{
    const FormationCase& c = GetParam();
    Frame f(c.teamSize);
    const MatchModel& m = f.model;
    ASSERT_EQ(m.team1.size(), static_cast<size_t>(c.teamSize));
    ASSERT_EQ(m.team2.size(), static_cast<size_t>(c.teamSize));
    EXPECT_EQ(m.member(m.team1[0]).x, 43);
    EXPECT_EQ(m.member(m.team1[0]).y, 300);
    EXPECT_EQ(m.member(m.team2[0]).x, 597);
    EXPECT_EQ(m.member(m.team2[0]).y, 300);
    // Index 0 of a team is its back member, so column entry k belongs to team member k + 1. Both
    // teams share the same heights and differ in x alone.
    for (size_t k = 0; k < c.columnY.size(); ++k)
    {
        EXPECT_EQ(m.member(m.team1[k + 1]).x, 143) << k;
        EXPECT_EQ(m.member(m.team1[k + 1]).y, c.columnY[k]) << k;
        EXPECT_EQ(m.member(m.team2[k + 1]).x, 497) << k;
        EXPECT_EQ(m.member(m.team2[k + 1]).y, c.columnY[k]) << k;
        // Members start where they stand: the walk back after a point returns there.
        EXPECT_EQ(m.member(m.team1[k + 1]).origY, c.columnY[k]) << k;
    }
    EXPECT_EQ(m.line1, 103);
    EXPECT_EQ(m.line2, 537);
    EXPECT_EQ(m.numMembers, 2 * c.teamSize);
    EXPECT_EQ(m.resetPositions, m.numMembers);
    EXPECT_EQ(m.player, m.team1[0]);
    EXPECT_EQ(m.player2, m.team2[0]);
    // The frisbee acts last, on one of the back members, held by nobody yet.
    EXPECT_EQ(m.stageOrder.back(), m.frisbeePossesed);
    const Member& fr = m.member(m.frisbeePossesed);
    // The kick-off side is random, so the test accepts either back member's spot instead of tying
    // itself to what seed 7 happens to give.
    const bool onTeam1 = fr.x == 43 && fr.y == 300;
    const bool onTeam2 = fr.x == 597 && fr.y == 300;
    EXPECT_TRUE(onTeam1 || onTeam2);
    EXPECT_EQ(m.playerWithFrisbee, NO_MEMBER);
    EXPECT_TRUE(m.beginning);
    EXPECT_TRUE(m.gameContinues);
}

INSTANTIATE_TEST_SUITE_P(MatchFrame, Formation,
                         ::testing::Values(FormationCase{"two", 2, {20}},
                                           FormationCase{"three", 3, {20, 215}},
                                           FormationCase{"four", 4, {20, 195, 370}},
                                           FormationCase{"five", 5, {20, 175, 330, 485}},
                                           FormationCase{"six", 6, {20, 155, 290, 425, 560}},
                                           FormationCase{"seven", 7, {20, 135, 250, 365, 480, 595}}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(MatchFrame, refusesTeamSizesOutsideTwoToSeven)
{
    // 1 and 8 lie directly beside the permitted range; 0 and -3 make sure that empty and negative
    // sizes raise the same error rather than building a match.
    for (int n : {1, 8, 0, -3})
    {
        MatchModel m;
        try
        {
            m.setGame(n);
            // Reached only when setGame returns normally, so a size that is wrongly accepted fails
            // the test instead of passing unnoticed.
            ADD_FAILURE() << n;
        }
        catch (const zid::ArgumentError& e)
        {
            EXPECT_EQ(std::string(e.what()), "team size must be 2 to 7: " + std::to_string(n));
        }
    }
}

TEST(MatchFrame, kickOffSideIsRandomAndFollowsTheSeed)
{
    int team1Kicks = 0;
    for (int64_t seed = 0; seed < 40; ++seed)
    {
        MatchModel a;
        a.seed(seed);
        a.setGame(4);
        MatchModel b;
        b.seed(seed);
        b.setGame(4);
        // The cast compares the MatchState part of the two models, which covers the whole rule
        // state at once: equal seeds must give equal matches, not merely the same kick-off side.
        EXPECT_EQ(static_cast<const MatchState&>(a), static_cast<const MatchState&>(b)) << seed;
        // x 43 is the column of team 1's back member, so a frisbee there means that team 1 kicks
        // off. The bounds after the loop exclude 0 and 40, which a fixed side would give.
        team1Kicks += a.member(a.frisbeePossesed).x == 43 ? 1 : 0;
    }
    EXPECT_GT(team1Kicks, 0);
    EXPECT_LT(team1Kicks, 40);
}

TEST(MatchFrame, aNewMatchReplacesTheEarlierMembersAndState)
{
    // Starts from the largest team so that leftovers would show: seven a side makes 15 members
    // with the frisbee, while the new match of two a side must hold exactly 2 * 2 + 1 = 5.
    Frame f(7);
    f.model.team1Score = 4;
    f.model.stallPhase = true;
    f.model.playerWithFrisbee = f.model.team1[2];
    f.model.setGame(2);
    EXPECT_EQ(f.model.members.size(), 5u);
    EXPECT_EQ(f.model.stageOrder.size(), 5u);
    EXPECT_EQ(f.model.team1Score, 0);
    EXPECT_FALSE(f.model.stallPhase);
    EXPECT_EQ(f.model.playerWithFrisbee, NO_MEMBER);
}

// A score and whether it ends the match. The leader needs the limit and a lead of two, or the
// limit plus two with a smaller lead. At limit 15, 15:14 plays on, 16:14 ends by the lead, and
// 17:16 ends because 17 is 15 + 2.
struct LimitCase
{
    const char* name;
    int limit;
    int winnerScore;
    int loserScore;
    bool ends;
};

class ScoreLimit : public ::testing::TestWithParam<LimitCase>
{
};

TEST_P(ScoreLimit, endsAtTheLimitWithALeadOfTwoOrAtTheLimitPlusTwo)
{
    const LimitCase& c = GetParam();
    // Every score is played from both sides, so that the text, colour and button of each team are
    // checked and not just those of team 1.
    for (int team : {1, 2})
    {
        Frame f;
        f.input.scoreLimit = c.limit;
        // Written after the Frame has been built, since its set-up puts the scores back to 0.
        f.model.team1Score = team == 1 ? c.winnerScore : c.loserScore;
        f.model.team2Score = team == 1 ? c.loserScore : c.winnerScore;
        // The frisbee lies mid-field, away from everybody, so no point is scored in this frame.
        f.model.beginning = false;
        f.model.member(f.model.frisbeePossesed).x = 320;
        f.model.member(f.model.frisbeePossesed).y = 100;
        f.run();
        const auto wins = f.texts(team == 1 ? u"Team 1 Wins" : u"Team 2 Wins");
        const auto label = f.texts(u"Main Menu");
        const ButtonOrders& b = f.model.buttonOrders();
        if (c.ends)
        {
            EXPECT_EQ(f.model.winner(), team);
            ASSERT_EQ(wins.size(), 1u) << team;
            EXPECT_EQ(wins[0]->color, team == 1 ? ColorRole::Col : ColorRole::Col2);
            EXPECT_EQ(wins[0]->x, 193);
            EXPECT_EQ(wins[0]->y, 310);
            EXPECT_FLOAT_EQ(wins[0]->scale, 1.2f);
            ASSERT_EQ(label.size(), 1u);
            EXPECT_EQ(label[0]->color, ColorRole::Black);
            EXPECT_EQ(label[0]->font, FontRole::MainMenuButtonText);
            EXPECT_EQ(label[0]->x, 270);
            EXPECT_EQ(label[0]->y, 205);
            // Only the winner's button is enabled; the other keeps its earlier state.
            EXPECT_EQ(team == 1 ? b.resultButton : b.resultButton2, std::optional<bool>(true));
            EXPECT_FALSE((team == 1 ? b.resultButton2 : b.resultButton).has_value());
            EXPECT_FALSE(f.model.gameContinues);
            // The result lies over the members.
            EXPECT_GE(f.indexOf(wins[0]), f.model.actorDrawsEnd());
        }
        else
        {
            EXPECT_EQ(f.model.winner(), 0);
            EXPECT_TRUE(wins.empty());
            EXPECT_TRUE(label.empty());
            // While play goes on, both result buttons are explicitly ordered off. That differs
            // from an empty optional, which gives no order and leaves a button as it was.
            EXPECT_EQ(b.resultButton, std::optional<bool>(false));
            EXPECT_EQ(b.resultButton2, std::optional<bool>(false));
            EXPECT_TRUE(f.model.gameContinues);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    MatchFrame, ScoreLimit,
    ::testing::Values(LimitCase{"one_1_0", 1, 1, 0, false}, LimitCase{"one_1_1", 1, 1, 1, false},
                      LimitCase{"one_2_0", 1, 2, 0, true}, LimitCase{"one_2_1", 1, 2, 1, false},
                      LimitCase{"one_3_2", 1, 3, 2, true}, LimitCase{"fifteen_15_14", 15, 15, 14, false},
                      LimitCase{"fifteen_16_14", 15, 16, 14, true},
                      LimitCase{"fifteen_17_16", 15, 17, 16, true}),
    [](const auto& p) { return std::string(p.param.name); });

// The left score shifts 40 to the left for each digit after the first, so that it grows away from
// the middle: 9 is drawn at 260, 10 at 220 and 100 at 180. The right score begins at 345 whatever
// its length.
TEST(MatchFrame, teamOnesScoreMovesLeftPerDigit)
{
    struct Case
    {
        int score;
        float x;
    };
    // The values sit on both sides of each change in digit count, 9 and 10 as well as 99 and 100,
    // where a wrong digit count would show.
    for (const Case c : {Case{0, 260}, Case{9, 260}, Case{10, 220}, Case{99, 220}, Case{100, 180}})
    {
        Frame f;
        // The limit is far above the highest score used, so no case ends the match and adds a
        // result to the draw list.
        f.input.scoreLimit = 1000;
        f.model.team1Score = c.score;
        f.model.team2Score = c.score;
        f.run();
        std::vector<const DrawEntry*> scores;
        for (const DrawEntry& e : f.model.drawList())
        {
            // A score is recognised as a Text2 text that carries a value; result texts and button
            // labels do not fit this filter. Team 1's score comes first in the list.
            if (e.kind == DrawKind::Text && e.hasValue && e.font == FontRole::Text2)
            {
                scores.push_back(&e);
            }
        }
        ASSERT_EQ(scores.size(), 2u) << c.score;
        EXPECT_EQ(scores[0]->value, c.score);
        EXPECT_EQ(scores[0]->x, c.x) << c.score;
        EXPECT_EQ(scores[0]->y, 460);
        EXPECT_EQ(scores[0]->color, ColorRole::Col);
        EXPECT_FLOAT_EQ(scores[0]->scale, 2);
        EXPECT_EQ(scores[1]->x, 345) << c.score;
        EXPECT_EQ(scores[1]->color, ColorRole::Col2);
    }
}

TEST(MatchFrame, drawsClearLinesAndScoresUnderTheMembers)
{
    Frame f;
    f.run();
    const auto& d = f.model.drawList();
    // Stops the test before the fixed indices below could read past the end of a list that is too
    // short.
    ASSERT_GE(d.size(), 5u);
    EXPECT_EQ(d[0].kind, DrawKind::Clear);
    EXPECT_EQ(d[1].kind, DrawKind::Line);
    EXPECT_EQ(d[1].x, 103);
    EXPECT_EQ(d[1].x2, 103);
    EXPECT_EQ(d[1].y, -16);
    EXPECT_EQ(d[1].y2, 480);
    EXPECT_EQ(d[1].color, ColorRole::Col);
    EXPECT_EQ(d[2].kind, DrawKind::Line);
    EXPECT_EQ(d[2].x, 537);
    // Five entries precede the members: the clear, two lines and two scores. An entry added to the
    // field drawing moves this boundary, and this number has to follow.
    EXPECT_EQ(d[2].color, ColorRole::Col2);
    // Every member of both teams is drawn by its act, after the frame's own entries.
    EXPECT_EQ(f.model.actorDrawsBegin(), 5u);
    for (size_t i = f.model.actorDrawsBegin(); i < f.model.actorDrawsEnd(); ++i)
    {
        EXPECT_EQ(d[i].kind, DrawKind::Member) << i;
    }
    // Three members on each of two teams give six entries. The frisbee is on the stage too but
    // adds none to this range.
    EXPECT_EQ(f.model.actorDrawsEnd() - f.model.actorDrawsBegin(), 6u);
}

// Where the frisbee lies and who threw it last. The four thrown cases sit exactly on the limits
// 640, 480, -18 and -16, which already count as outside.
struct OutCase
{
    const char* name;
    int thrower; // 1: team 1's human, 2: team 2's, 0: nobody
    float x;
    float y;
};

class FrisbeeOut : public ::testing::TestWithParam<OutCase>
{
};

TEST_P(FrisbeeOut, goesToTheOtherHumanAtTheCentre)
{
    const OutCase& c = GetParam();
    Frame f;
    MatchModel& m = f.model;
    m.beginning = false;
    // The last thrower decides who receives the frisbee, so it is set by hand in place of playing
    // a real throw.
    m.lastPlayer = c.thrower == 1 ? m.player : c.thrower == 2 ? m.player2 : NO_MEMBER;
    m.direction = Direction::Right;
    m.member(m.frisbeePossesed).x = c.x;
    m.member(m.frisbeePossesed).y = c.y;
    // With no thrower nobody receives anything; team 1's human then merely serves as the one whose
    // position must stay unchanged.
    const MemberId receiver = c.thrower == 1 ? m.player2 : m.player;
    // Copied before the frame, because the member itself may be moved by it and could no longer
    // tell where it stood.
    const float before[2] = {m.member(receiver).x, m.member(receiver).y};
    f.run();
    EXPECT_TRUE(m.outOfBounds);
    if (c.thrower == 0)
    {
        // With no thrower the flight only stops.
        EXPECT_EQ(m.playerWithFrisbee, NO_MEMBER);
        EXPECT_EQ(m.member(receiver).x, before[0]);
        EXPECT_EQ(m.member(receiver).y, before[1]);
        return;
    }
    EXPECT_EQ(m.playerWithFrisbee, receiver);
    EXPECT_EQ(m.member(receiver).x, 310);
    EXPECT_EQ(m.member(receiver).y, 300);
    EXPECT_EQ(m.member(m.frisbeePossesed).x, 310);
    EXPECT_EQ(m.member(m.frisbeePossesed).y, 300);
}

INSTANTIATE_TEST_SUITE_P(MatchFrame, FrisbeeOut,
                         ::testing::Values(OutCase{"team1RightEdge", 1, 640, 200},
                                           OutCase{"team1Top", 1, 300, 480},
                                           OutCase{"team2LeftEdge", 2, -18, 200},
                                           OutCase{"team2Bottom", 2, 300, -16},
                                           OutCase{"nobody", 0, 700, 200}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(MatchFrame, frisbeeJustInsideTheFieldStaysInPlay)
{
    Frame f;
    MatchModel& m = f.model;
    m.beginning = false;
    m.lastPlayer = m.player;
    m.direction = Direction::Right;
    // One unit inside both limits, 640 and 480. Together with the cases that lie exactly on them,
    // this pins the comparison as "greater or equal".
    m.member(m.frisbeePossesed).x = 639;
    m.member(m.frisbeePossesed).y = 479;
    f.run();
    EXPECT_FALSE(m.outOfBounds);
    // The other human must not have been brought to the centre spot at x 310, which is what
    // happens when the frisbee is out.
    EXPECT_NE(m.member(m.player2).x, 310);
    EXPECT_EQ(m.playerWithFrisbee, NO_MEMBER);
    EXPECT_NE(m.direction, Direction::Empty);
}

TEST(MatchFrame, pauseKeyPlaysItsSoundOnceAndShowsThePauseButtons)
{
    Frame f;
    f.run();
    EXPECT_EQ(f.model.buttonOrders().pauseButtons, std::optional<bool>(false));
    // The order matters: P opens the pause, then Escape arrives while the match is already paused.
    // Both frames must end paused, so the second key does not toggle the pause off.
    for (RuleKey key : {RuleKey::P, RuleKey::ESCAPE})
    {
        f.input.pressed.add(key);
        f.run();
        EXPECT_TRUE(f.model.input().pause);
        EXPECT_EQ(f.model.buttonOrders().pauseButtons, std::optional<bool>(true));
    }
    // P opened the menu with its sound; Escape while paused played none.
    f.input.pause = false;
    f.input.pressed.add(RuleKey::P);
    f.run();
    EXPECT_EQ(f.pauseSounds(), 1);
    f.input.pressed.add(RuleKey::ESCAPE);
    f.run();
    EXPECT_EQ(f.pauseSounds(), 0);
    // A frame without any key keeps the buttons shown, because run() carried the pause over.
    f.run();
    EXPECT_EQ(f.model.buttonOrders().pauseButtons, std::optional<bool>(true));
    // "Resume" clears the pause: the buttons hide.
    f.input.pause = false;
    f.run();
    EXPECT_EQ(f.model.buttonOrders().pauseButtons, std::optional<bool>(false));
}

TEST(MatchFrame, theStepOnTheModelsRecordKeepsThePauseInTheModel)
{
    Frame f;
    // Fills the model's own input record, which twoPlayerGame() without an argument steps on. P is
    // added to the record alone, so f.input stays free of it for the later step.
    f.model.nextInput() = f.input;
    f.model.nextInput().pressed.add(RuleKey::P);
    f.model.twoPlayerGame();
    EXPECT_TRUE(f.model.paused);
    // A set-up's clear of the record, and a step given an input of its own, leave it.
    f.model.beginStep({});
    f.model.twoPlayerGame(f.input);
    // The step's input and the model's paused flag are separate: the step given f.input ran
    // unpaused, yet the pause kept in the model survives it.
    EXPECT_FALSE(f.model.input().pause);
    EXPECT_TRUE(f.model.paused);
    // Resumed by the game, the next step on the record runs unpaused.
    f.model.paused = false;
    // Replaces the whole record with one that has no key pressed, so nothing in this step can set
    // the pause again.
    f.model.nextInput() = f.input;
    f.model.twoPlayerGame();
    EXPECT_FALSE(f.model.paused);
}

TEST(MatchFrame, pauseButtonsStayHiddenAfterTheEnd)
{
    Frame f;
    f.input.scoreLimit = 1;
    // 2:0 at a limit of 1 meets the lead of two, so the first frame ends the match.
    f.model.team2Score = 2;
    f.run();
    EXPECT_FALSE(f.model.gameContinues);
    f.input.pressed.add(RuleKey::P);
    f.run();
    // The key still sets the pause after the end, but the pause buttons stay off and the result is
    // drawn again with its button on. Whether the match has ended therefore takes precedence over
    // the pause.
    EXPECT_TRUE(f.model.input().pause);
    EXPECT_EQ(f.model.buttonOrders().pauseButtons, std::optional<bool>(false));
    EXPECT_EQ(f.model.buttonOrders().resultButton2, std::optional<bool>(true));
    EXPECT_EQ(f.texts(u"Team 2 Wins").size(), 1u);
}

TEST(MatchFrame, pausedMatchHoldsTheMembersStill)
{
    Frame f;
    f.input.pause = true;
    // Held keys give the members something to react to; without them an unchanged position would
    // say little about the pause.
    f.input.held.add(RuleKey::W).add(RuleKey::UP);
    // Takes a copy of the rule state before the frame. A reference would follow the model and
    // compare it with itself.
    const MatchState before = f.model;
    f.run();
    EXPECT_EQ(f.model.members, before.members);
}

TEST(MatchFrame, stallCountIsDrawnUnderTheMembers)
{
    Frame f;
    MatchModel& m = f.model;
    m.beginning = false;
    m.playerWithFrisbee = m.player;
    // The frisbee is laid on its holder, since setting playerWithFrisbee does not move it; the
    // formation may have put it on the other team's back member.
    m.member(m.frisbeePossesed).x = m.member(m.player).x;
    m.member(m.frisbeePossesed).y = m.member(m.player).y;
    m.stallPhase = true;
    m.secs = 3;
    f.run();
    const auto& d = m.drawList();
    const auto stall =
        std::find_if(d.begin(), d.end(), [](const DrawEntry& e) { return e.kind == DrawKind::StallText; });
    // The index below means something only if an entry was found, so a missing one ends the test
    // here.
    ASSERT_NE(stall, d.end());
    EXPECT_LT(static_cast<size_t>(stall - d.begin()), m.actorDrawsBegin());
}

// Sets up what would end, pause or decorate a real match, then expects none of it in scene 1: 3:0
// at a limit of 1, a running stall and a press of P.
TEST(AttractMatch, drawsNoFieldAndNeverEnds)
{
    Frame f(4, 1);
    MatchModel& m = f.model;
    f.input.scoreLimit = 1;
    m.team1Score = 3;
    m.stallPhase = true;
    m.secs = 3;
    m.playerWithFrisbee = m.player;
    f.input.pressed.add(RuleKey::P);
    f.run();
    EXPECT_EQ(f.count(DrawKind::Clear), 0);
    EXPECT_EQ(f.count(DrawKind::Line), 0);
    EXPECT_EQ(f.count(DrawKind::StallText), 0);
    EXPECT_EQ(f.count(DrawKind::Arrow), 0);
    EXPECT_TRUE(f.texts(u"Team 1 Wins").empty());
    EXPECT_TRUE(m.gameContinues);
    // Equality with a default ButtonOrders means no orders whatever. An order of "off" would fail
    // as well, since it would act on the menu's buttons.
    EXPECT_EQ(m.buttonOrders(), ButtonOrders{});
    EXPECT_FALSE(m.input().pause);
    EXPECT_EQ(f.pauseSounds(), 0);
    for (const DrawEntry& e : m.drawList())
    {
        EXPECT_FALSE(e.kind == DrawKind::Text && e.font == FontRole::Text2 && e.hasValue) << "score drawn";
    }
}

// One coloured part of a title line. The text is a pointer that is not copied, so it has to
// outlive the check; the string literals used here do.
struct LinePiece
{
    const char16_t* text;
    ColorRole color;
};

// A line of the attract title: its pieces one after another in the draw list, the first at
// (x, y), each next one drawn on from the one before in the same font, scale and height.
void expectLine(const Frame& f, std::initializer_list<LinePiece> pieces, float x, float y)
{
    const DrawEntry* before = nullptr;
    for (const LinePiece& p : pieces)
    {
        // Names the piece in any failure message. The subtraction works because an
        // initializer_list stores its elements contiguously.
        SCOPED_TRACE(::testing::Message() << "piece " << (&p - pieces.begin()));
        const auto found = f.texts(p.text);
        // A failure here leaves expectLine but not the calling test, which goes on with its next
        // check. The count of one also means that a piece's text must be unique in the draw list.
        ASSERT_EQ(found.size(), 1u);
        const DrawEntry& e = *found[0];
        EXPECT_EQ(e.color, p.color);
        EXPECT_EQ(e.y, y);
        EXPECT_EQ(e.font, FontRole::Text2);
        EXPECT_EQ(e.scale, 1);
        EXPECT_FALSE(e.hasValue);
        if (before == nullptr)
        {
            EXPECT_FALSE(e.follows);
            EXPECT_EQ(e.x, x);
            EXPECT_LT(f.indexOf(&e), f.model.actorDrawsBegin());
        }
        else
        {
            EXPECT_TRUE(e.follows);
            // A following piece has no x of its own to check; it continues where the entry
            // directly before it ended. Anything drawn between the two would break the line apart.
            EXPECT_EQ(f.indexOf(&e), f.indexOf(before) + 1);
        }
        before = &e;
    }
}

TEST(AttractMatch, showsNoConnectionOffline)
{
    Frame f(3, 1);
    f.run();
    expectLine(f, {{u"NO", ColorRole::Col}, {u" CONNECTION", ColorRole::Col2}}, 208, 435);
    EXPECT_TRUE(f.texts(u"SKY").empty());
}

// Online, the title is shown either way, and signing in swaps the prompt for the three numbers.
// The numbers 12, 3 and 9 differ, so a mix-up between them would be noticed.
TEST(AttractMatch, showsTitleAndSignInPromptOrNumbersOnline)
{
    for (bool signedIn : {false, true})
    {
        Frame f(3, 1);
        f.input.internetConnection = true;
        f.input.signedIn = signedIn;
        f.input.onlineGamesWon = 12;
        f.input.onlineGamesLost = 3;
        f.input.hspl = 9;
        f.run();
        EXPECT_TRUE(f.texts(u"NO").empty());
        expectLine(f,
                   {{u"SKY", ColorRole::Col},
                    {u"LOF", ColorRole::Col2},
                    {u"TBA", ColorRole::Col3},
                    {u"LL", ColorRole::Col4}},
                   208, 405);
        EXPECT_EQ(f.texts(u"ENTER").size(), signedIn ? 0u : 1u);
        if (!signedIn)
        {
            expectLine(f,
                       {{u"ENTER", ColorRole::Col},
                        {u" LUMCODE", ColorRole::Col2},
                        {u" TO", ColorRole::Col3},
                        {u" PLAY", ColorRole::Col4}},
                       108, 455);
        }
        const auto won = f.texts(u"Online Games Won: ");
        ASSERT_EQ(won.size(), signedIn ? 1u : 0u);
        if (signedIn)
        {
            EXPECT_EQ(won[0]->value, 12);
            EXPECT_EQ(f.texts(u"Online Games Lost: ")[0]->value, 3);
            const auto best = f.texts(u"Highest Single Player Level Beaten: ");
            ASSERT_EQ(best.size(), 1u);
            EXPECT_EQ(best[0]->value, 9);
            EXPECT_EQ(best[0]->x, 168);
            EXPECT_EQ(best[0]->y, 30);
        }
    }
}

// The receiver gets the frisbee as in the match, but stays at (200, 100) instead of being moved to
// (310, 300). The frisbee at x -30 is beyond the left limit of -18.
TEST(AttractMatch, frisbeeOutOfFieldGoesToTheOtherHumanWhereHeStands)
{
    Frame f(3, 1);
    MatchModel& m = f.model;
    m.lastPlayer = m.player2;
    m.direction = Direction::Left;
    m.member(m.player).x = 200;
    m.member(m.player).y = 100;
    m.member(m.frisbeePossesed).x = -30;
    f.run();
    EXPECT_EQ(m.playerWithFrisbee, m.player);
    EXPECT_EQ(m.member(m.player).x, 200);
    EXPECT_EQ(m.member(m.player).y, 100);
    EXPECT_EQ(m.direction, Direction::Empty);
}

// Within 60 on both axes, bounds included: the distance the attract set-up keeps members apart.
bool within60(const Member& a, const Member& b)
{
    // Both axes must be close for a pair to count. Members at (100, 100) and (160, 160) are within
    // 60, while (100, 100) and (161, 100) are not, although their heights are equal.
    return std::fabs(a.x - b.x) <= 60 && std::fabs(a.y - b.y) <= 60;
}

TEST(AttractMatch, setUpSpreadsTheTeamsAndPutsTheFrisbeeOnAFirstMember)
{
    int onTeam1 = 0;
    for (int teamSize = 2; teamSize <= 7; ++teamSize)
    {
        for (int64_t seed = 1; seed <= 30; ++seed)
        {
            MatchModel m;
            // Gives each of the 180 runs its own seed: the size stays below 31, so no two pairs of
            // size and seed produce the same sum.
            m.seed(seed * 31 + teamSize);
            m.setAttractGame(teamSize);
            ASSERT_EQ(m.team1.size(), static_cast<size_t>(teamSize));
            ASSERT_EQ(m.team2.size(), static_cast<size_t>(teamSize));
            EXPECT_EQ(m.numMembers, 2 * teamSize);
            EXPECT_EQ(m.resetPositions, m.numMembers);
            for (const auto* team : {&m.team1, &m.team2})
            {
                for (MemberId id : *team)
                {
                    const Member& a = m.member(id);
                    EXPECT_GE(a.x, 33);
                    EXPECT_LT(a.x, 608);
                    EXPECT_GE(a.y, 35);
                    EXPECT_LT(a.y, 445);
                }
            }
            for (size_t i = 0; i < m.team2.size(); ++i)
            {
                // Starting at i + 1 visits each pair of team 2 once and never compares a member
                // with itself, which would always be within 60.
                for (size_t j = i + 1; j < m.team2.size(); ++j)
                {
                    EXPECT_FALSE(within60(m.member(m.team2[i]), m.member(m.team2[j]))) << seed;
                }
                for (MemberId one : m.team1)
                {
                    EXPECT_FALSE(within60(m.member(one), m.member(m.team2[i]))) << seed;
                }
            }
            const Member& f = m.member(m.frisbeePossesed);
            const Member& first1 = m.member(m.team1[0]);
            const Member& first2 = m.member(m.team2[0]);
            // The first members of the two teams are kept apart, so the frisbee can lie on one of
            // them at most and the count for team 1 is unambiguous.
            const bool one = f.x == first1.x && f.y == first1.y;
            EXPECT_TRUE(one || (f.x == first2.x && f.y == first2.y));
            onTeam1 += one ? 1 : 0;
            EXPECT_EQ(m.player, m.team1[0]);
            EXPECT_EQ(m.player2, m.team2[0]);
            EXPECT_EQ(m.stageOrder.back(), m.frisbeePossesed);
        }
    }
    EXPECT_GT(onTeam1, 0);
    // 180 is six team sizes times 30 seeds; reaching it would mean that the frisbee never started
    // with team 2.
    EXPECT_LT(onTeam1, 180);
}

TEST(AttractMatch, setUpReplacesAnEarlierMatchAndRefusesBadSizes)
{
    MatchModel m;
    m.setGame(7);
    m.team1Score = 3;
    m.stallPhase = true;
    m.setAttractGame(2);
    EXPECT_EQ(m.members.size(), 5u);
    EXPECT_EQ(m.team1Score, 0);
    EXPECT_FALSE(m.stallPhase);
    // Unlike setGame, which leaves beginning set, the attract set-up starts with play already
    // under way.
    EXPECT_FALSE(m.beginning);
    EXPECT_THROW(m.setAttractGame(8), zid::ArgumentError);
}

// A level's last step orders its two pause buttons (the first two widgets) disabled; the menu's
// frame applies the model's orders before the attract match has stepped, so a set-up that kept
// them would disable the menu's first two buttons ("Single Player", "Two Player").
TEST(AttractMatch, setUpAfterALevelOrdersNoButtons)
{
    for (const bool match : {false, true})
    {
        MatchModel m;
        m.seed(5);
        m.singlePlayerLevel = 1;
        m.setSinglePlayerGame(false);
        // Makes sure that the level really left an order behind. Without one, the final comparison
        // would pass even if the set-up cleared nothing.
        ASSERT_EQ(m.buttonOrders().pauseButtons, std::optional<bool>(false));
        if (match)
        {
            m.setGame(3);
        }
        else
        {
            m.setAttractGame(3);
        }
        EXPECT_EQ(m.buttonOrders(), ButtonOrders{}) << (match ? "match" : "attract match");
    }
}

// The host plays team 1 and the guest team 2. A forfeit text names the opponent, so the host reads
// "Team 2 Forfeits", while colour and result button belong to the local team.
TEST(OnlineMatchFrame, showsNamesAndEndsOnForfeitOrLostConnection)
{
    struct Case
    {
        bool host;
        bool forfeit;
        std::u16string_view text;
        ColorRole color;
    };
    for (const Case& c : {Case{true, true, u"Team 2 Forfeits", ColorRole::Col},
                          Case{false, true, u"Team 1 Forfeits", ColorRole::Col2},
                          Case{true, false, u"Connection Lost", ColorRole::Col},
                          Case{false, false, u"Connection Lost", ColorRole::Col2}})
    {
        Frame f;
        f.input.online = true;
        f.input.onlineMatchScoreLimit = 3;
        f.input.matchHost = c.host;
        f.input.opponentForfeited = c.forfeit;
        // Exactly one of the two causes is set in each case, so the text shows which of them ended
        // the match.
        f.input.connectionLost = !c.forfeit;
        // The pause is on as well, to show that the end keeps the pause buttons off here too.
        f.input.pause = true;
        f.run();
        const auto result = f.texts(c.text);
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result[0]->color, c.color);
        // The local team's button is switched on and the other receives no order at all, which is
        // why nullopt is expected and not false.
        EXPECT_EQ(f.model.buttonOrders().resultButton, c.host ? std::optional<bool>(true) : std::nullopt);
        EXPECT_EQ(f.model.buttonOrders().resultButton2, c.host ? std::nullopt : std::optional<bool>(true));
        EXPECT_EQ(f.model.buttonOrders().pauseButtons, std::optional<bool>(false));
        EXPECT_FALSE(f.model.gameContinues);
        int names = 0;
        for (const DrawEntry& e : f.model.drawList())
        {
            names += e.name != NameRole::None ? 1 : 0;
        }
        EXPECT_EQ(names, 2);
    }
}

// The holder decides first, and the last thrower counts only while nobody holds the frisbee. With
// the host local, player2 holding after player's throw gives false, but the same throw with no
// holder gives true.
TEST(OnlineMatchFrame, possessionIsTheLocalTeamsHoldOrLastThrow)
{
    struct Case
    {
        bool host;
        int holder; // 0 none, 1 player, 2 player2
        // Uses the same numbers as holder.
        int thrower;
        bool possession;
    };
    for (const Case& c :
         {Case{true, 1, 0, true}, Case{true, 0, 1, true}, Case{true, 2, 1, false}, Case{true, 0, 2, false},
          Case{false, 2, 0, true}, Case{false, 1, 2, false}, Case{false, 0, 2, true}})
    {
        Frame f;
        f.input.online = true;
        f.input.onlineMatchScoreLimit = 3;
        f.input.matchHost = c.host;
        MatchModel& m = f.model;
        // Translates the table's numbers into the members of this case's model, as the ids are
        // known only once the Frame has been set up.
        auto who = [&m](int k) { return k == 1 ? m.player : k == 2 ? m.player2 : NO_MEMBER; };
        m.playerWithFrisbee = who(c.holder);
        m.lastPlayer = who(c.thrower);
        f.run();
        EXPECT_EQ(m.currentPossession, c.possession) << c.host << c.holder << c.thrower;
    }
}

} // namespace
} // namespace skyloftball::rules
