// A local two-player match as two people at one keyboard play it: the signed-in game goes from the
// main menu through "Two Player", the match configuration (where the score limit is stepped down
// to 1), the two picture choosers (both cancelled) into the match, which the run plays by key
// presses of both players, steering from what the window shows (the discs of the two teams, the
// number each human carries, the frisbee at the holder's side). On the way one stall duel runs
// its whole count: both players press wrong keys at the arrows, so the count runs out and the
// marker gets the frisbee. Two points by the same team decide the match (2-0 with limit 1); its
// result screen is held against a golden image, its button leads back to the menu and Quit ends
// the program with status 0.
//
// The kick-off side is random: the team that does not pull first scores both points, so the
// golden of the result is the winner's ("match-won-team1" or "match-won-team2").

#include "RunFixture.hpp"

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
constexpr int CLOSE_ENOUGH = 4;
// A human walks 2 units a frame, 60 frames a second.
constexpr int UNITS_PER_SECOND = 120;

constexpr Area ARROW_AREA{285, 315, 95, 75};
constexpr Area BOX1{125, 320, 135, 50};
constexpr Area BOX2{390, 320, 135, 50};
constexpr Area SCORE1{240, 400, 90, 80};
constexpr Area SCORE2{330, 400, 90, 80};

size_t countOf(const Picture& picture, uint32_t rgb, const Area& within)
{
    const std::optional<Spot> found = colourIn(picture, Area{}, rgb, within);
    return found ? found->pixels : 0;
}

// One picture of the match as the run reads it.
struct Sight
{
    Picture picture;
    // The humans' places: the centre of the number each carries, less the number's offset from
    // its disc's centre (measured at the kick-off).
    std::optional<Spot> human[3];
};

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

    Sight look() const
    {
        Sight sight;
        sight.picture = screen.grab(window);
        for (const int h : {1, 2})
        {
            const uint32_t disc = h == 1 ? TEAM1 : TEAM2;
            const uint32_t number = h == 1 ? NUMBER1 : NUMBER2;
            // The number inside one of its team's discs (the stall count, which may share its
            // colour, stands well above the holder).
            for (const Spot& s : findSpots(sight.picture, Area{}, disc, DISC_PIXELS))
            {
                const std::optional<Spot> mark =
                    colourIn(sight.picture, Area{}, number, Area{s.x - 28, s.y - 28, 56, 56});
                if (mark && mark->pixels >= 10)
                {
                    sight.human[h] =
                        Spot{mark->x - numberOffset[h].first, mark->y - numberOffset[h].second, mark->pixels};
                    break;
                }
            }
        }
        return sight;
    }

    // Whether human `h` holds the frisbee: it is drawn 30 units to its side.
    static bool holds(const Sight& sight, int h)
    {
        const std::optional<Spot>& at = sight.human[h];
        if (!at)
        {
            return false;
        }
        return countOf(sight.picture, FRISBEE, Area{at->x + 24, at->y - 5, 12, 10}) >= 80 ||
               countOf(sight.picture, FRISBEE, Area{at->x - 36, at->y - 5, 12, 10}) >= 80;
    }

    bool waitForHolder(int h, std::chrono::milliseconds limit)
    {
        return waitUntil([&] { return holds(look(), h); }, limit, 30ms);
    }

    const Keys& keysOf(int h) const
    {
        const bool left = (h == 1) == (total % 2 == 0);
        return left ? LEFT_KEYS : RIGHT_KEYS;
    }

    // Walks human `h` along one axis until it stands within CLOSE_ENOUGH of `goal`, holding its
    // key for a time that fits the distance and looking again after each stretch.
    bool walk(int h, bool alongX, int goal)
    {
        const Keys& keys = keysOf(h);
        return waitUntil(
            [&]
            {
                const Sight sight = look();
                if (!sight.human[h])
                {
                    return false;
                }
                const int gap = goal - (alongX ? sight.human[h]->x : sight.human[h]->y);
                if (std::abs(gap) <= CLOSE_ENOUGH)
                {
                    return true;
                }
                const char* key =
                    alongX ? (gap > 0 ? keys.right : keys.left) : (gap > 0 ? keys.up : keys.down);
                const auto hold = std::clamp<std::chrono::milliseconds::rep>(
                    std::abs(gap) * 600 / UNITS_PER_SECOND, 16, 400);
                screen.holdKey(key);
                std::this_thread::sleep_for(std::chrono::milliseconds(hold));
                screen.releaseKey(key);
                return false;
            },
            STEP_LIMIT, 20ms);
    }

    // Human `h` goes to (x, y): first to the walking height above the field's middle line, along,
    // then down or up to y.
    bool walkAround(int h, int x, int y)
    {
        return walk(h, false, ABOVE_Y) && walk(h, true, x) && walk(h, false, y);
    }

    // The window's picture kept for a failure's message.
    std::string kept(const std::string& what) const
    {
        const std::filesystem::path file =
            std::filesystem::temp_directory_path() / ("skyloftball-e2e-two-player-" + what + ".png");
        return writePng(file, screen.grab(window)) ? "; the window is in " + file.string() : std::string();
    }

    unsigned long window = 0;
    int total = 0;
    std::pair<int, int> numberOffset[3]{};
};

TEST_F(TwoPlayerRun, aLocalMatchPlayedByBothPlayersWithAStallDuelEndsWithTheWinnerAndQuitEndsTheProgram)
{
    GameProcess game(scratch, "game");
    ASSERT_NO_FATAL_FAILURE(startSignedIn(game, window));

    // Main menu → multiplayer menu: no attract match, the white "Offline Multiplayer".
    screen.clickAt(window, TWO_PLAYER.first, TWO_PLAYER.second);
    screen.restPointer(window);
    ASSERT_TRUE(waitUntil(
        [&]
        {
            const Picture p = screen.grab(window);
            return findSpots(p, Area{}, TEAM1, DISC_PIXELS).empty() &&
                   countOf(p, FRISBEE, Area{160, 290, 150, 30}) >= 50;
        },
        STEP_LIMIT))
        << "no multiplayer menu" << kept("multiplayer-menu");
    // → the match configuration: its team-1 swatch is a red patch at (185, 300).
    screen.clickAt(window, OFFLINE_MULTIPLAYER.first, OFFLINE_MULTIPLAYER.second);
    screen.restPointer(window);
    const auto swatchShown = [&]
    {
        const std::vector<Spot> red = findSpots(screen.grab(window), Area{}, TEAM1, 600);
        return !red.empty() && std::abs(red.front().x - 215) <= 4 && std::abs(red.front().y - 315) <= 4;
    };
    ASSERT_TRUE(waitUntil(swatchShown, STEP_LIMIT)) << "no match configuration" << kept("configuration");
    // The score limit stepped down from 3 to 1, each step in the profile before the next (its
    // acknowledgement rebuilds the screen). The match below ends at 2-0, which only a limit of 1
    // decides.
    for (const int limit : {2, 1})
    {
        screen.clickAt(window, SCORE_LIMIT_DOWN.first, SCORE_LIMIT_DOWN.second);
        screen.restPointer(window);
        ASSERT_TRUE(scoreLimitStored(limit)) << server->readProfile(codeFile, "scorelimit");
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
    // The numbers' offsets from their discs, from the kick-off places.
    ASSERT_TRUE(waitUntil(
        [&]
        {
            const Picture p = screen.grab(window);
            const auto one = colourIn(p, Area{}, NUMBER1, Area{LEFT_BACK_X - 28, BACK_Y - 28, 56, 56});
            const auto two = colourIn(p, Area{}, NUMBER2, Area{RIGHT_BACK_X - 28, BACK_Y - 28, 56, 56});
            if (!one || !two)
            {
                return false;
            }
            numberOffset[1] = {one->x - LEFT_BACK_X, one->y - BACK_Y};
            numberOffset[2] = {two->x - RIGHT_BACK_X, two->y - BACK_Y};
            return true;
        },
        STEP_LIMIT));
    int kicker = 0;
    ASSERT_TRUE(waitUntil(
        [&]
        {
            const Sight s = look();
            kicker = holds(s, 1) ? 1 : holds(s, 2) ? 2 : 0;
            return kicker != 0;
        },
        STEP_LIMIT))
        << "nobody holds the frisbee at the kick-off" << kept("kick-off");
    const int scorer = 3 - kicker;
    const Picture scoresAtStart = screen.grab(window);
    const Area scorerScore = scorer == 1 ? SCORE1 : SCORE2;
    const uint32_t scorerColour = scorer == 1 ? TEAM1 : TEAM2;

    // The pull, thrown straight at the other back member, who catches it at its place.
    screen.pressKey(kicker == 1 ? keysOf(1).throwRight : keysOf(2).throwLeft);
    ASSERT_TRUE(waitForHolder(scorer, STEP_LIMIT)) << "the pull was not caught" << kept("pull");

    // The stall: the kicker's human walks up to the holder from the front and is held 50 in
    // front of it; at every arrow both press a key that never answers one.
    const int holderX = scorer == 1 ? LEFT_BACK_X : RIGHT_BACK_X;
    const int towards = scorer == 1 ? -1 : 1;
    ASSERT_TRUE(walk(kicker, true, holderX - towards * 80))
        << "the marker did not come near" << kept("marker");
    // Closer in small steps until 50 in front; there a held key no longer brings it nearer.
    const char* closer = towards > 0 ? keysOf(kicker).right : keysOf(kicker).left;
    const auto gap = [&]
    {
        const Sight s = look();
        return s.human[kicker] ? std::abs(holderX - s.human[kicker]->x) : 1000;
    };
    ASSERT_TRUE(waitUntil(
        [&]
        {
            if (gap() <= 52)
            {
                return true;
            }
            screen.holdKey(closer);
            std::this_thread::sleep_for(30ms);
            screen.releaseKey(closer);
            return false;
        },
        STEP_LIMIT, 20ms))
        << "the marker did not come near" << kept("marker");
    screen.holdKey(closer);
    std::this_thread::sleep_for(500ms);
    screen.releaseKey(closer);
    EXPECT_NEAR(gap(), 50, 3) << "the marker was not held in front of the holder" << kept("held");
    const Area stallCount{holderX - 10, 330, 100, 55};
    int arrows = 0;
    bool arrowShown = false;
    bool fails1 = false;
    bool fails2 = false;
    bool lateCount = false;
    const bool stallOut = waitUntil(
        [&]
        {
            const Sight s = look();
            const bool arrow = countOf(s.picture, FRISBEE, ARROW_AREA) >= 400;
            if (arrow && !arrowShown && arrows < 3)
            {
                ++arrows;
                screen.pressKey(keysOf(1).wrong);
                screen.pressKey(keysOf(2).wrong);
            }
            arrowShown = arrow;
            const Picture& p = s.picture;
            const bool box1 = countOf(p, FRISBEE, BOX1) >= 3000;
            const bool box2 = countOf(p, FRISBEE, BOX2) >= 3000;
            if (box1 && box2 && !(fails1 && fails2))
            {
                screen.keepScreenshot(window, "match");
            }
            fails1 = fails1 || box1;
            fails2 = fails2 || box2;
            lateCount = lateCount || countOf(p, LATE_STALL, stallCount) >= 20;
            // The frisbee at the marker's side and no longer at the holder's.
            return holds(s, kicker) && !holds(s, scorer);
        },
        std::chrono::milliseconds(40000), 30ms);
    ASSERT_TRUE(stallOut) << "the marker never got the frisbee" << kept("stall-out");
    EXPECT_GE(arrows, 1);
    EXPECT_TRUE(fails1) << "no \"PLAYER 1 FAILS\" box";
    EXPECT_TRUE(fails2) << "no \"PLAYER 2 FAILS\" box";
    EXPECT_TRUE(lateCount) << "the stall count never reached 8";

    // Point one: the old holder walks round into its scoring end zone, in line with the new
    // holder, who throws it the frisbee across the field.
    const Sight afterStall = look();
    ASSERT_TRUE(afterStall.human[kicker].has_value());
    const int markerY = afterStall.human[kicker]->y;
    ASSERT_TRUE(walkAround(scorer, scorer == 1 ? 580 : 60, markerY))
        << "the scorer did not get round" << kept("round");
    screen.pressKey(scorer == 1 ? keysOf(kicker).throwRight : keysOf(kicker).throwLeft);
    total = 1;

    // Everybody walks back to the other ends; the frisbee comes back to the scorer, at the other
    // back place: the point counted. With everybody at a start place nothing covers the scores:
    // the scorer's has changed, the other has not.
    const int scorerBackX = scorer == 1 ? RIGHT_BACK_X : LEFT_BACK_X;
    ASSERT_TRUE(waitUntil(
        [&]
        {
            const Sight s = look();
            return holds(s, scorer) && std::abs(s.human[scorer]->x - scorerBackX) <= CLOSE_ENOUGH;
        },
        std::chrono::milliseconds(40000), 30ms))
        << "no point for team " << scorer << kept("point");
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
    const int catchX = kicker == 1 ? RIGHT_BACK_X : LEFT_BACK_X;
    ASSERT_TRUE(walk(scorer, false, ABOVE_Y) && walk(scorer, true, catchX))
        << "the scorer did not get there" << kept("above");
    screen.pressKey(keysOf(kicker).throwUp);

    // 2-0 with limit 1 decides the match: its result over the members standing at their places.
    screen.restPointer(window);
    // Decided, the match stands still once everybody is back at a start place.
    ASSERT_TRUE(waitUntil(
        [&]
        {
            const Picture before = screen.grab(window);
            std::this_thread::sleep_for(300ms);
            return !before.empty() && screen.grab(window).rgba == before.rgba;
        },
        std::chrono::milliseconds(40000), 50ms))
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
