// A local two-player match as two people at one keyboard play it: the signed-in game goes from the
// main menu through "Two Player", the match configuration (where the score limit is stepped down
// to 1), the two picture choosers (both cancelled) into the match, which the run plays by key
// presses of both players, steering by the game's state trace (where each human stands, who holds
// the frisbee, the stall duel's arrow) and counting in its steps; the window shows what a player
// sees (the screens, the answer boxes, the late stall count, the scores, the result). On the way
// one stall duel runs
// its whole count: both players press wrong keys at the arrows, so the count runs out and the
// marker gets the frisbee. Two points by the same team decide the match (2-0 with limit 1); its
// result screen is held against a golden image, its button leads back to the menu and Quit ends
// the program with status 0.
//
// The kick-off side is random: the team that does not pull first scores both points, so the
// golden of the result is the winner's ("match-won-team1" or "match-won-team2").

#include "GameTrace.hpp"
#include "RunFixture.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace skyloftball::e2e
{
namespace
{

using namespace std::chrono_literals;

// The profile's colours: team 1, team 2, the humans' numbers "1" and "2", the field and the
// frisbee (the signed-in menu's golden image was made with the same ones).
constexpr uint32_t TEAM1 = 0xff0000;
constexpr uint32_t TEAM2 = 0x00ff00;
constexpr uint32_t NUMBER1 = 0x0000ff;
constexpr uint32_t NUMBER2 = 0xffff00;
constexpr uint32_t FIELD = 0x000080;
constexpr uint32_t FRISBEE = 0xffffff;
// The local match's scene.
constexpr int MATCH_SCENE = 15;
// The stall count's colours from count 8 on.
constexpr uint32_t LATE_STALL = 0xb03060;

constexpr std::pair<int, int> TWO_PLAYER{220, 290};
constexpr std::pair<int, int> OFFLINE_MULTIPLAYER{160, 290};
constexpr std::pair<int, int> SCORE_LIMIT_DOWN{440, 140};
constexpr std::pair<int, int> NEXT{330, 40};
// The picture chooser's Cancel button (an Escape that closes the player-2 chooser may also reach
// the match it starts, as its pause key).
constexpr std::pair<int, int> CHOOSER_CANCEL{520, 80};
constexpr std::pair<int, int> RESULT_BUTTON{240, 170};
constexpr std::pair<int, int> SIGNED_IN_QUIT{220, 90};

// Start places of the back members (the humans at the kick-off), the end-zone lines, and the
// height at which a human walks past the holder without marking it.
constexpr int LEFT_BACK_X = 43;
constexpr int RIGHT_BACK_X = 597;
constexpr int BACK_Y = 300;
constexpr int LINE1 = 103;
constexpr int LINE2 = 537;
constexpr int ABOVE_Y = 380;
// A disc of radius 25 keeps about 1600 pixels inside its edge; a glyph or a line none.
constexpr size_t DISC_PIXELS = 700;
// How close a walk brings a human to its goal (a catch reaches 25 either way).
constexpr float CLOSE_ENOUGH = 4;
// A human walks 2 units a step.
constexpr float UNITS_PER_STEP = 2;

constexpr Area BOX1{125, 320, 135, 50};
constexpr Area BOX2{390, 320, 135, 50};
constexpr Area SCORE1{240, 400, 90, 80};
constexpr Area SCORE2{330, 400, 90, 80};

size_t countOf(const Picture& picture, uint32_t rgb, const Area& within)
{
    const std::optional<Spot> found = colourIn(picture, Area{}, rgb, within);
    return found ? found->pixels : 0;
}

// The keys of one side of the field: the left half walks with W A S D, the right with I J K L.
struct Keys
{
    const char* up;
    const char* down;
    const char* left;
    const char* right;
    // Throws towards +y, +x and -x, and a key that never answers an arrow.
    const char* throwUp;
    const char* throwRight;
    const char* throwLeft;
    const char* wrong;
};
constexpr Keys LEFT_KEYS{"w", "s", "a", "d", "a", "w", "s", "s"};
constexpr Keys RIGHT_KEYS{"i", "k", "j", "l", "l", "k", "i", "k"};

class TwoPlayerRun : public ServedRunFixture
{
protected:
    void serving() override { fixProfile(codeFile, 3); }

    bool scoreLimitStored(int value)
    {
        return waitUntil([&] { return server->readProfile(codeFile, "scorelimit") == std::to_string(value); },
                         STEP_LIMIT, 100ms);
    }

    // The human of team `h` in `state`, none before the match is built.
    static const TracedMember* human(const TracedState& state, int h)
    {
        return state.member(h == 1 ? state.player : state.player2);
    }

    static bool holds(const TracedState& state, int h)
    {
        const int id = h == 1 ? state.player : state.player2;
        return id >= 0 && state.holder == id;
    }

    bool waitForHolder(int h, std::chrono::milliseconds limit)
    {
        return trace->waitFor([&](const TracedState& s) { return holds(s, h); }, limit).has_value();
    }

    // Waits until human `h` has stood still for a few steps (a released key has taken effect);
    // the state then.
    TracedState settled(int h)
    {
        TracedState before = trace->latest();
        waitUntil(
            [&]
            {
                if (!trace->waitForSteps(before.step, 3, STEP_LIMIT))
                {
                    return true;
                }
                const TracedState now = trace->latest();
                const TracedMember* was = human(before, h);
                const TracedMember* is = human(now, h);
                const bool still = was != nullptr && is != nullptr && was->x == is->x && was->y == is->y;
                before = now;
                return still;
            },
            std::chrono::milliseconds(3000), std::chrono::milliseconds(1));
        return before;
    }

    const Keys& keysOf(int h) const
    {
        const bool left = (h == 1) == (total % 2 == 0);
        return left ? LEFT_KEYS : RIGHT_KEYS;
    }

    // Holds `key` for `steps` game steps from now.
    void holdFor(const char* key, int64_t steps)
    {
        const int64_t from = trace->latest().step;
        screen.holdKey(key);
        trace->waitForSteps(from, steps, STEP_LIMIT);
        screen.releaseKey(key);
    }

    // Walks human `h` along one axis until it stands within CLOSE_ENOUGH of `goal`, holding its
    // key for a part of the steps the distance takes and looking again once it stands still.
    bool walk(int h, bool alongX, float goal)
    {
        const Keys& keys = keysOf(h);
        return waitUntil(
            [&]
            {
                const TracedState state = settled(h);
                const TracedMember* at = human(state, h);
                if (at == nullptr)
                {
                    return false;
                }
                const float gap = goal - (alongX ? at->x : at->y);
                if (std::abs(gap) <= CLOSE_ENOUGH)
                {
                    return true;
                }
                const char* key =
                    alongX ? (gap > 0 ? keys.right : keys.left) : (gap > 0 ? keys.up : keys.down);
                holdFor(key,
                        std::max<int64_t>(1, static_cast<int64_t>(std::abs(gap) * 0.6f / UNITS_PER_STEP)));
                return false;
            },
            STEP_LIMIT, std::chrono::milliseconds(1));
    }

    // Human `h` goes to (x, y): first to the walking height above the field's middle line, along,
    // then down or up to y.
    bool walkAround(int h, float x, float y)
    {
        return walk(h, false, ABOVE_Y) && walk(h, true, x) && walk(h, false, y);
    }

    // The window's picture kept for a failure's message.
    std::string kept(const std::string& what) const
    {
        const std::filesystem::path file = keptFile(what + ".png");
        return writePng(file, screen.grab(window)) ? "; the window is in " + file.string() : std::string();
    }

    // The trace of the game under test, once it runs.
    std::optional<GameTrace> trace;
    unsigned long window = 0;
    int total = 0;
};

TEST_F(TwoPlayerRun, aLocalMatchPlayedByBothPlayersWithAStallDuelEndsWithTheWinnerAndQuitEndsTheProgram)
{
    GameProcess game(scratch, "game");
    ASSERT_NO_FATAL_FAILURE(startSignedIn(game, window));
    trace.emplace(game.traceFile());

    // Main menu → multiplayer menu: no attract match, the white "Offline Multiplayer".
    screen.clickAt(window, TWO_PLAYER.first, TWO_PLAYER.second);
    screen.restPointer(window);
    ASSERT_TRUE(waitUntil(
        [&]
        {
            const Picture p = screen.grab(window);
            return patchesOf(p, Area{}, TEAM1, 0, 1, DISC_PIXELS, 2).empty() &&
                   countOf(p, FRISBEE, Area{160, 290, 150, 30}) >= 50;
        },
        STEP_LIMIT))
        << "no multiplayer menu" << kept("multiplayer-menu");
    // → the match configuration: its team-1 swatch is a red patch at (185, 300).
    screen.clickAt(window, OFFLINE_MULTIPLAYER.first, OFFLINE_MULTIPLAYER.second);
    screen.restPointer(window);
    const auto swatchShown = [&]
    {
        const std::vector<Patch> red = patchesOf(screen.grab(window), Area{}, TEAM1, 0, 1, 600, 2);
        return !red.empty() && std::abs(red.front().centreX() - 215) <= 4 &&
               std::abs(red.front().centreY() - 315) <= 4;
    };
    ASSERT_TRUE(waitUntil(swatchShown, STEP_LIMIT)) << "no match configuration" << kept("configuration");
    // The score limit stepped down from 3 to 1, each step in the profile and the screen built
    // again on its acknowledgement before the next click (a click whose press and release fall
    // on two builds is lost). The match below ends at 2-0, which only a limit of 1 decides.
    for (const int limit : {2, 1})
    {
        const int64_t builds = trace->latest().builds;
        screen.clickAt(window, SCORE_LIMIT_DOWN.first, SCORE_LIMIT_DOWN.second);
        screen.restPointer(window);
        ASSERT_TRUE(scoreLimitStored(limit)) << server->readProfile(codeFile, "scorelimit");
        ASSERT_TRUE(trace->waitFor([&](const TracedState& s) { return s.builds > builds; }, STEP_LIMIT))
            << "the screen was not built again";
    }
    screen.clickAt(window, NEXT.first, NEXT.second);

    // The two picture choosers, each cancelled; the second shows "Two" where the first showed
    // "One".
    const Area middle{200, 200, 240, 80};
    const Area headerWord{320, 430, 80, 50};
    const auto chooserShown = [&] { return screen.grab(window, middle).commonest() != FIELD; };
    ASSERT_TRUE(waitUntil(chooserShown, STEP_LIMIT)) << "no player-1 chooser" << kept("chooser-1");
    ASSERT_TRUE(screen.waitForFrames(window, 2, Area{}, STEP_LIMIT));
    const Picture firstHeader = screen.grab(window, headerWord);
    screen.clickAt(window, CHOOSER_CANCEL.first, CHOOSER_CANCEL.second);
    screen.restPointer(window);
    ASSERT_TRUE(
        waitUntil([&] { return screen.grab(window, headerWord).rgba != firstHeader.rgba; }, STEP_LIMIT))
        << "no player-2 chooser" << kept("chooser-2");
    ASSERT_TRUE(waitUntil(chooserShown, STEP_LIMIT)) << "no player-2 chooser" << kept("chooser-2");
    ASSERT_TRUE(screen.waitForFrames(window, 2, Area{}, STEP_LIMIT));
    screen.clickAt(window, CHOOSER_CANCEL.first, CHOOSER_CANCEL.second);
    screen.restPointer(window);

    // The match: both end-zone lines drawn, and the frisbee at one back member's side.
    ASSERT_TRUE(waitUntil(
        [&]
        {
            const Picture p = screen.grab(window);
            return countOf(p, TEAM1, Area{LINE1 - 3, 100, 7, 200}) >= 150 &&
                   countOf(p, TEAM2, Area{LINE2 - 3, 100, 7, 200}) >= 150;
        },
        STEP_LIMIT))
        << "no match" << kept("match");
    // The kick-off: both humans at their back places (the first frames of the match's scene may
    // still show the attract match's state), the frisbee with one of them.
    int kicker = 0;
    const auto atBack = [](const TracedMember* m, float x)
    { return m != nullptr && std::abs(m->x - x) <= 1 && std::abs(m->y - BACK_Y) <= 1; };
    const std::optional<TracedState> kickOff = trace->waitFor(
        [&](const TracedState& s)
        {
            const bool formed = s.scene == MATCH_SCENE && atBack(human(s, 1), LEFT_BACK_X) &&
                                atBack(human(s, 2), RIGHT_BACK_X);
            kicker = formed ? (holds(s, 1) ? 1 : holds(s, 2) ? 2 : 0) : 0;
            return kicker != 0;
        },
        STEP_LIMIT);
    ASSERT_TRUE(kickOff.has_value()) << "nobody holds the frisbee at the kick-off" << kept("kick-off");
    const int scorer = 3 - kicker;
    const Picture scoresAtStart = screen.grab(window);
    const Area scorerScore = scorer == 1 ? SCORE1 : SCORE2;
    const uint32_t scorerColour = scorer == 1 ? TEAM1 : TEAM2;

    // The pull, thrown straight at the other back member, who catches it at its place.
    screen.pressKey(kicker == 1 ? keysOf(1).throwRight : keysOf(2).throwLeft);
    ASSERT_TRUE(waitForHolder(scorer, STEP_LIMIT)) << "the pull was not caught" << kept("pull");

    // The stall: the kicker's human walks up to the holder from the front and is held 50 in
    // front of it; at every arrow both press a key that never answers one.
    const float holderX = human(trace->latest(), scorer)->x;
    const int towards = scorer == 1 ? -1 : 1;
    ASSERT_TRUE(walk(kicker, true, holderX - static_cast<float>(towards * 80)))
        << "the marker did not come near" << kept("marker");
    // Closer a step at a time until 50 in front; there a held key no longer brings it nearer.
    const char* closer = towards > 0 ? keysOf(kicker).right : keysOf(kicker).left;
    const auto gap = [&](const TracedState& s)
    {
        const TracedMember* marker = human(s, kicker);
        return marker != nullptr ? std::abs(holderX - marker->x) : 1000.0f;
    };
    ASSERT_TRUE(waitUntil(
        [&]
        {
            if (gap(settled(kicker)) <= 52)
            {
                return true;
            }
            holdFor(closer, 1);
            return false;
        },
        STEP_LIMIT, 1ms))
        << "the marker did not come near" << kept("marker");
    holdFor(closer, 30);
    EXPECT_NEAR(gap(settled(kicker)), 50, 3)
        << "the marker was not held in front of the holder" << kept("held");
    const Area stallCount{static_cast<int>(holderX) - 10, 330, 100, 55};
    int arrows = 0;
    int lastArrow = -1;
    bool fails1 = false;
    bool fails2 = false;
    bool lateCount = false;
    const bool stallOut = waitUntil(
        [&]
        {
            const TracedState s = trace->latest();
            if (s.arrow >= 0 && lastArrow < 0 && arrows < 3)
            {
                ++arrows;
                screen.pressKey(keysOf(1).wrong);
                screen.pressKey(keysOf(2).wrong);
            }
            lastArrow = s.arrow;
            const Picture p = screen.grab(window);
            const bool box1 = countOf(p, FRISBEE, BOX1) >= 3000;
            const bool box2 = countOf(p, FRISBEE, BOX2) >= 3000;
            if (box1 && box2 && !(fails1 && fails2))
            {
                screen.keepScreenshot(window, "match");
            }
            fails1 = fails1 || box1;
            fails2 = fails2 || box2;
            lateCount = lateCount || countOf(p, LATE_STALL, stallCount) >= 20;
            // The frisbee with the marker.
            return holds(s, kicker);
        },
        std::chrono::milliseconds(40000), 10ms);
    ASSERT_TRUE(stallOut) << "the marker never got the frisbee" << kept("stall-out");
    EXPECT_GE(arrows, 1);
    EXPECT_TRUE(fails1) << "no \"PLAYER 1 FAILS\" box";
    EXPECT_TRUE(fails2) << "no \"PLAYER 2 FAILS\" box";
    EXPECT_TRUE(lateCount) << "the stall count never reached 8";

    // Point one: the old holder walks round into its scoring end zone, in line with the new
    // holder, who throws it the frisbee across the field.
    const TracedMember* marker = human(trace->latest(), kicker);
    ASSERT_NE(marker, nullptr);
    const float markerY = marker->y;
    ASSERT_TRUE(walkAround(scorer, scorer == 1 ? 580 : 60, markerY))
        << "the scorer did not get round" << kept("round");
    screen.pressKey(scorer == 1 ? keysOf(kicker).throwRight : keysOf(kicker).throwLeft);
    total = 1;

    // Everybody walks back to the other ends; the frisbee comes back to the scorer, at the other
    // back place: the point counted. With everybody at a start place nothing covers the scores:
    // the scorer's has changed, the other has not.
    const float scorerBackX = scorer == 1 ? RIGHT_BACK_X : LEFT_BACK_X;
    const std::optional<TracedState> point = trace->waitFor(
        [&](const TracedState& s)
        { return holds(s, scorer) && std::abs(human(s, scorer)->x - scorerBackX) <= CLOSE_ENOUGH; },
        std::chrono::milliseconds(40000));
    ASSERT_TRUE(point.has_value()) << "no point for team " << scorer << kept("point");
    EXPECT_EQ(scorer == 1 ? point->score1 : point->score2, 1);
    EXPECT_EQ(scorer == 1 ? point->score2 : point->score1, 0);
    // Drawn from that step on.
    ASSERT_TRUE(screen.waitForFrames(window, 2, Area{}, STEP_LIMIT));
    const Picture scoresAfterPoint = screen.grab(window);
    const Area otherScore = scorer == 1 ? SCORE2 : SCORE1;
    const uint32_t otherColour = scorer == 1 ? TEAM2 : TEAM1;
    EXPECT_NE(countOf(scoresAfterPoint, scorerColour, scorerScore),
              countOf(scoresAtStart, scorerColour, scorerScore));
    EXPECT_EQ(countOf(scoresAfterPoint, otherColour, otherScore),
              countOf(scoresAtStart, otherColour, otherScore));

    // The scorer pulls to the other human at its back place.
    screen.pressKey(scorer == 1 ? keysOf(1).throwLeft : keysOf(2).throwRight);
    ASSERT_TRUE(waitForHolder(kicker, STEP_LIMIT)) << "the second pull was not caught" << kept("second-pull");

    // Point two: the scorer walks up above the holder, who throws it the frisbee upwards.
    const float catchX = human(trace->latest(), kicker)->x;
    ASSERT_TRUE(walk(scorer, false, ABOVE_Y) && walk(scorer, true, catchX))
        << "the scorer did not get there" << kept("above");
    screen.pressKey(keysOf(kicker).throwUp);

    // 2-0 with limit 1 decides the match: its result over the members standing at their places.
    screen.restPointer(window);
    ASSERT_TRUE(trace
                    ->waitFor([&](const TracedState& s) { return (scorer == 1 ? s.score1 : s.score2) == 2; },
                              std::chrono::milliseconds(40000))
                    .has_value())
        << "no second point" << kept("second-point");
    // Decided, the match stands still once everybody is back at a start place.
    ASSERT_TRUE(waitUntil(
        [&]
        {
            const TracedState before = trace->latest();
            if (!trace->waitForSteps(before.step, 20, STEP_LIMIT))
            {
                return false;
            }
            const TracedState after = trace->latest();
            if (before.members.size() != after.members.size())
            {
                return false;
            }
            for (size_t i = 0; i < before.members.size(); ++i)
            {
                if (before.members[i].x != after.members[i].x || before.members[i].y != after.members[i].y)
                {
                    return false;
                }
            }
            return true;
        },
        std::chrono::milliseconds(40000), 1ms))
        << "the match never came to rest" << kept("rest");
    const std::string golden = scorer == 1 ? "match-won-team1" : "match-won-team2";
    const Comparison result = screen.waitForPicture(window, golden, Area{}, Match::Colours, PICTURE_LIMIT);
    EXPECT_TRUE(result.matches) << result.note;

    screen.clickAt(window, RESULT_BUTTON.first, RESULT_BUTTON.second);
    screen.restPointer(window);
    const Comparison menu = screen.waitForPicture(window, "signed-in-menu", Area{}, Match::Colours,
                                                  PICTURE_LIMIT, UNDER_THE_MATCH);
    EXPECT_TRUE(menu.matches) << menu.note;
    EXPECT_EQ(game.countLines("[Error]"), 0u) << game.output();
    screen.clickAt(window, SIGNED_IN_QUIT.first, SIGNED_IN_QUIT.second);
    expectExitZero(game, "after a click on Quit");
}

} // namespace
} // namespace skyloftball::e2e
