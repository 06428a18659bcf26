// The boards and the tournament screens in the real game under Xvfb, with the real online client
// on a network that keeps every request: the test answers each one itself and runs the posted
// tasks between frames as the window does. Texts are recorded as the screens draw them; buttons
// are found by caption and pressed through the button stage's touch entry points.

#include "../FakeServices.hpp"
#include "../GameGLSupport.hpp"
#include "../online/OnlineClientSupport.hpp"
#include "game/boards/GameOnlineScreens.hpp"
#include "game/online/OnlineClient.hpp"
#include "graphics/GL20.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/ImageButton.hpp"
#include "scene/ui/ImageButtonStyle.hpp"
#include "scene/ui/TextButton.hpp"
#include "scene/utils/TiledDrawable.hpp"
#include "utils/StringBuilder.hpp"
#include "utils/Text.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

using S = Skyloftball;

// One text exactly as a screen asked for it, in draw order. The text is an owned copy because the
// view handed to the draw call need not outlive it.
struct Drawn
{
    std::u16string text;
    std::optional<zid::Color> colour;
    float x;
    float y;
    float scale;
};

// Notes each draw call and then passes it on to the real screens, so one frame gives both the
// texts to compare and the true pixels a golden image needs. The list keeps growing until
// drawFrame() empties it.
class RecordingScreens : public GameOnlineScreens
{
public:
    std::vector<Drawn> drawn;

protected:
    void drawText(std::u16string_view text, const std::optional<zid::Color>& colour, float x, float y,
                  float scale) override
    {
        drawn.push_back({std::u16string(text), colour, x, y, scale});
        GameOnlineScreens::drawText(text, colour, x, y, scale);
    }
};

// The client without its settings file: the site stays the test's.
class QuietClient : public OnlineClient
{
public:
    using OnlineClient::OnlineClient;
    void start() override {}
};

// All six colours differ, so a test that compares a text's colour can tell which of the player's
// colours was used for it.
const zid::Color C1{1, 0, 0, 1};
const zid::Color C2{0, 1, 0, 1};
const zid::Color C3{0, 0, 1, 1};
const zid::Color C4{1, 1, 0, 1};
const zid::Color FRISBEE{1, 0, 1, 1};
const zid::Color FIELD{0.1f, 0.1f, 0.1f, 1};

// Fixture for the whole file. A test opens a scene, finds the request in net.sent, answers or
// fails it, and checks the outcome after frame() or app.runPosted() has let the reply take effect.
// Screens are read back through boards->drawn and through the text buttons on the stage.
class BoardsGL : public testing::RunningGameGLTest
{
protected:
    void SetUp() override
    {
        RunningGameGLTest::SetUp();
        Services services = fakes.make();
        services.online =
            std::make_unique<QuietClient>(net, OnlineSettings{std::u16string(test::SITE), 10000});
        auto screens = std::make_unique<RecordingScreens>();
        // The raw pointer is taken before the move, since the unique_ptr is empty afterwards. The
        // game's services own the screens from then on.
        boards = screens.get();
        services.onlineScreens = std::move(screens);
        game = std::make_unique<Skyloftball>(CommandLine::Options{}, std::move(services));
        game->create();
        game->resize(640, 480);
        // These settings are static and outlive a single game, so whatever a test reads is set
        // again here. Otherwise a test that toggles friends or raises a limit would change the
        // outcome of the ones after it.
        S::lumcode.store(std::u16string(u"abc"));
        S::name.store(std::u16string(u"ann"));
        S::col = C1;
        S::col2 = C2;
        S::col3 = C3;
        S::col4 = C4;
        S::frisbeeCol = FRISBEE;
        S::screenCol = FIELD;
        S::justFriends = false;
        S::priority = u"teamsize";
        S::priority2 = u"wld";
        S::matchType = u"Independent";
        S::leaderboardLevel = 1;
        S::highestLevel = 20;
        S::hspl = 20;
        S::levelShifter = 1;
        // The layout cases draw these very numbers: 5 and 3 for team size, 9 and 3 for score
        // limit, 3 for brackets. Changing one here means changing the expected texts too.
        S::maxTeamSize = 5;
        S::minTeamSize = 3;
        S::maxScoreLimit = 9;
        S::minScoreLimit = 3;
        S::brackets = 3;
        S::noSave = false;
        S::confirmJoin = false;
        S::tourneyId = 0;
        // An empty optional means there is no table, and the board then says "No Data". An empty
        // Rows is a table without rows, which draws neither word.
        BoardScreen::current->showBoard(std::nullopt);
        S::leaderboardInd = 0;
        S::leaderboardPage = 0;
        S::notSavedFrames = 0;
        // A fixed seed keeps random numbers the same from run to run.
        S::seedRandom(7);
    }

    void TearDown() override
    {
        // Requests still in flight keep listeners the client owns; nothing answers them now.
        RunningGameGLTest::TearDown();
        // Both were stored in SetUp and are static, so they are cleared lest the player's name
        // reach a later test.
        S::lumcode.reset();
        S::name.reset();
    }

    // The request `i` answered as the HTTP client would.
    void answer(size_t i, int32_t status, std::u16string body)
    {
        // The at() below throws when request i was never sent, so a missing request fails the test
        // instead of reading past the end.
        test::StatusResponse response(status, std::move(body));
        net.sent.at(i).listener->handleHttpResponse(response);
    }
    void fail(size_t i)
    {
        // A failure carries an exception and no status at all. That is a different path from a
        // reply with a status such as 404, and the screens treat the two differently.
        net.sent.at(i).listener->failed(
            std::make_exception_ptr(zid::ZidRuntimeException("connection refused")));
    }
    void answerLast(int32_t status, std::u16string body)
    {
        // With nothing sent, size() - 1 wraps to the largest size_t and at() throws, so the test
        // still fails cleanly.
        answer(net.sent.size() - 1, status, std::move(body));
    }
    std::u16string bodyOf(size_t i) const { return *net.sent.at(i).request->getContent(); }
    bool lastAsked(std::u16string_view key, std::u16string_view value) const
    {
        // The pattern has both sides in quotes and one space after the colon, so it finds string
        // values only. A number such as "value": 7 is not matched and has to be searched for
        // directly in bodyOf().
        const std::u16string wanted = u"\"" + std::u16string(key) + u"\": \"" + std::u16string(value) + u"\"";
        // The empty check comes first because size() - 1 would wrap without it.
        return !net.sent.empty() && bodyOf(net.sent.size() - 1).find(wanted) != std::u16string::npos;
    }

    // A board shown with `rows` as if its reply had come: the show scene's first frame.
    void show(int32_t showScene, std::optional<Rows> rows, int32_t ind = 0)
    {
        // Table, index and scene are all in place before the frame, which builds the buttons and
        // draws the texts from them. For a board that shows the player's own row on top, ind is 1,
        // so the paged rows begin after it.
        BoardScreen::current->showBoard(std::move(rows));
        S::leaderboardInd = ind;
        S::changeScene(showScene);
        drawFrame();
    }
    void drawFrame()
    {
        // Cleared first so that the list holds this frame's texts alone. A plain frame() adds to
        // what was there, and an old text could then satisfy a check.
        boards->drawn.clear();
        frame();
    }

    // Looks only at direct children of the stage's root, in the order they were added, which is
    // what lets tests rely on build order. The pointers belong to the stage: look buttons up again
    // after a frame that may have rebuilt them.
    std::vector<zid::TextButton*> buttons() const
    {
        std::vector<zid::TextButton*> found;
        auto& children = S::screen->getRoot().getChildren();
        for (int32_t i = 0; i < children.size; ++i)
        {
            // The cast gives null for other actors, such as the image button of the confirmation
            // screens, and those are skipped.
            if (auto* b = dynamic_cast<zid::TextButton*>(children.items[static_cast<size_t>(i)]))
            {
                found.push_back(b);
            }
        }
        return found;
    }
    std::vector<std::u16string> captions() const
    {
        std::vector<std::u16string> out;
        for (auto* b : buttons())
        {
            out.push_back(b->getText().toString());
        }
        return out;
    }
    // The buttons with caption `caption`, in build order.
    std::vector<zid::TextButton*> named(std::u16string_view caption) const
    {
        std::vector<zid::TextButton*> out;
        for (auto* b : buttons())
        {
            if (b->getText().toString() == caption)
            {
                out.push_back(b);
            }
        }
        return out;
    }
    zid::TextButton& only(std::u16string_view caption) const
    {
        // Several matches are recorded as a failure but the test goes on with the first one. No
        // match has to throw, because there is no button to refer to.
        auto found = named(caption);
        EXPECT_EQ(found.size(), 1u) << zid::toUtf8(caption);
        if (found.empty())
        {
            throw std::runtime_error("no button " + zid::toUtf8(caption));
        }
        return *found.front();
    }
    bool has(std::u16string_view caption) const { return !named(caption).empty(); }
    // Returns the first match in draw order, or null. The pointer reaches into the recorded list,
    // so it is good only until the next drawFrame().
    const Drawn* drawnText(std::u16string_view text) const
    {
        for (const Drawn& d : boards->drawn)
        {
            if (d.text == text)
            {
                return &d;
            }
        }
        return nullptr;
    }
    void press(zid::Actor& actor) { click(actor); }

    testing::FakeServices fakes;
    // TearDown runs before any member is destroyed, so the net and the fakes are still there while
    // the base fixture cleans up.
    test::RecordingNet net;
    RecordingScreens* boards = nullptr;
};

// Builds time board rows of rank, name and time in frames. A count of 12 gives ranks 1 to 12,
// names p0 to p11 and times 600 to 611, which all read "0:10" because 600 / 60 is 10 and the rest
// is dropped.
Rows rowsOf(size_t count, std::u16string_view name = u"p")
{
    Rows rows;
    for (size_t i = 0; i < count; ++i)
    {
        const std::u16string n = std::u16string(name) + zid::fromUtf8(std::to_string(i));
        rows.push_back({zid::fromUtf8(std::to_string(i + 1)), n, zid::fromUtf8(std::to_string(600 + i))});
    }
    return rows;
}

// --- Requests: the seven boards, with friends on and off.

struct RequestCase
{
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores, and
    // must be unique in its suite.
    const char* name;
    // The scene that sends the request. Its reply opens the scene in show, which is one higher in
    // each case below.
    int32_t fetch;
    bool friends;
    std::u16string_view column;
    // Kept apart from the column because the two can differ: the "your matches" board asks for
    // leaderboard_yourmatches but is labelled getYourMatches.
    std::u16string_view label;
    // Left empty when the board sends no further setting to check, as on the level board.
    std::u16string_view extraKey;
    std::u16string_view extraValue;
    int32_t show;
};

class BoardRequests : public BoardsGL, public ::testing::WithParamInterface<RequestCase>
{
};

TEST_P(BoardRequests, askForTheirColumnAndOpenTheirBoard)
{
    const RequestCase& c = GetParam();
    S::justFriends = c.friends;
    // The time cases expect this 7 as their "level" value.
    S::leaderboardLevel = 7;
    // A page and a join question left over from an earlier visit. The fetch must reset both, so
    // they start out different from the values expected below.
    S::leaderboardPage = 3;
    S::confirmJoin = true;
    S::changeScene(c.fetch);
    frame();
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_TRUE(lastAsked(u"column", c.column)) << zid::toUtf8(bodyOf(0));
    if (!c.extraKey.empty())
    {
        EXPECT_TRUE(lastAsked(c.extraKey, c.extraValue)) << zid::toUtf8(bodyOf(0));
    }
    // The label stays in loadingData while the request is open. The list must be empty again once
    // the board is shown.
    EXPECT_EQ(S::loadingData, std::vector<std::u16string>{std::u16string(c.label)});
    EXPECT_EQ(S::leaderboardPage, 0);
    EXPECT_FALSE(S::confirmJoin);
    // An accepted reply with an empty body gives a table with no rows, not a missing table.
    answer(0, 200, u"");
    frame();
    if (c.fetch == 13)
    {
        // The time board asks for the highest level next, and opens on its reply.
        ASSERT_EQ(net.sent.size(), 2u);
        EXPECT_TRUE(lastAsked(u"column", u"highestlevelreached"));
        EXPECT_EQ(S::loadingData, std::vector<std::u16string>{u"highestlevelreached in setLeaderboard"});
        answer(1, 200, u"12");
        frame();
        EXPECT_EQ(S::highestLevel, 12);
    }
    EXPECT_EQ(S::scene, c.show);
    EXPECT_EQ(BoardScreen::current->boardRows(), std::optional<Rows>(Rows{}));
    EXPECT_TRUE(S::loadingData.empty());
}

// Each board is asked with friends off and on. On five of them the column then starts with
// "friends", while 26 and 40 ask for the same column either way. Boards 24, 26, 30 and 40 differ
// from 20 in what they send along, which comes from the settings made in SetUp.
INSTANTIATE_TEST_SUITE_P(
    Modes, BoardRequests,
    ::testing::Values(
        RequestCase{"time", 13, false, u"leaderboard_time", u"leaderboard_time in setLeaderboard", u"level",
                    u"7", 14},
        RequestCase{"timeFriends", 13, true, u"friendsleaderboard_time",
                    u"friendsleaderboard_time in setLeaderboard", u"level", u"7", 14},
        RequestCase{"level", 16, false, u"leaderboard_level", u"leaderboard_level in setLeaderboard", u"",
                    u"", 17},
        RequestCase{"levelFriends", 16, true, u"friendsleaderboard_level",
                    u"friendsleaderboard_level in setLeaderboard", u"", u"", 17},
        RequestCase{"online", 20, false, u"leaderboard_online", u"leaderboard_online in setLeaderboard",
                    u"prioritize", u"wld", 21},
        RequestCase{"onlineFriends", 20, true, u"friendsleaderboard_online",
                    u"friendsleaderboard_online in setLeaderboard", u"prioritize", u"wld", 21},
        RequestCase{"matches", 24, false, u"leaderboard_matches", u"leaderboard_matches in setLeaderboard",
                    u"prioritize", u"teamsize", 25},
        RequestCase{"matchesFriends", 24, true, u"friendsleaderboard_matches",
                    u"friendsleaderboard_matches in setLeaderboard", u"prioritize", u"teamsize", 25},
        RequestCase{"yourMatches", 26, false, u"leaderboard_yourmatches", u"getYourMatches in setLeaderboard",
                    u"matchtype", u"Independent", 27},
        RequestCase{"yourMatchesFriends", 26, true, u"leaderboard_yourmatches",
                    u"getYourMatches in setLeaderboard", u"matchtype", u"Independent", 27},
        RequestCase{"tournaments", 30, false, u"leaderboard_tournaments",
                    u"leaderboard_tournaments in setLeaderboard", u"prioritize", u"teamsize", 31},
        RequestCase{"tournamentsFriends", 30, true, u"friendsleaderboard_tournaments",
                    u"friendsleaderboard_tournaments in setLeaderboard", u"prioritize", u"teamsize", 31},
        RequestCase{"yourTournaments", 40, false, u"leaderboard_yourtournaments",
                    u"leaderboard_yourtournaments in setLeaderboard", u"prioritize", u"teamsize", 41},
        RequestCase{"yourTournamentsFriends", 40, true, u"leaderboard_yourtournaments",
                    u"leaderboard_yourtournaments in setLeaderboard", u"prioritize", u"teamsize", 41}),
    [](const ::testing::TestParamInfo<RequestCase>& p) { return std::string(p.param.name); });

// --- Replies: own rows, dropped rows, failures and late replies.

TEST_F(BoardsGL, aTimeReplyFindsTheOwnRowAndShowsItsTimes)
{
    // The same reply is read by a player who is in it and by one who is not. For ann the index
    // becomes 1 and her row is drawn as "You: 3."; for cy it stays 0. The times sit in the same
    // places in both, 40 apart.
    for (const std::u16string_view player : {u"ann", u"cy"})
    {
        net.sent.clear();
        S::name.store(std::u16string(player));
        S::changeScene(13);
        frame();
        // Rows are split by semicolons and fields by commas. 900 frames read 0:15 and 960 read
        // 0:16. The frame between the two replies matters, since the second answerLast must meet
        // the request for the highest level.
        answerLast(200, u"3,ann,900;4,bob,960");
        frame();
        answerLast(200, u"12");
        frame();
        drawFrame();
        ASSERT_EQ(S::scene, 14);
        const bool own = player == u"ann";
        EXPECT_EQ(S::leaderboardInd, own ? 1 : 0);
        ASSERT_TRUE(has(u"0:15"));
        ASSERT_TRUE(has(u"0:16"));
        EXPECT_EQ(only(u"0:15").getY(), 269);
        EXPECT_EQ(only(u"0:16").getY(), 229);
        EXPECT_EQ(drawnText(u"You: 3.") != nullptr, own);
    }
}

TEST_F(BoardsGL, droppedRowsAreNamedByCountInOneLine)
{
    S::changeScene(16);
    frame();
    // Lines logged while the request went out are dropped, so only those caused by the reply are
    // counted.
    app.lines.clear();
    // A level row needs three fields. "1,ann" has two and "x" has one, so two rows are dropped and
    // bob's row is the only one kept.
    answerLast(200, u"1,ann;2,bob,7;x");
    frame();
    EXPECT_EQ(S::scene, 17);
    EXPECT_EQ(BoardScreen::current->boardRows(), std::optional<Rows>(Rows{{u"2", u"bob", u"7"}}));
    size_t lines = 0;
    for (const auto& line : app.lines)
    {
        // The comparison adds 1 for a matching line and 0 otherwise. The sum must be 1: a single
        // line naming both rows, not one line per row.
        lines +=
            line.tag == u"getData" &&
            line.message ==
                u"Dropped rows that could not be read (2) when getting leaderboard_level in setLeaderboard";
    }
    EXPECT_EQ(lines, 1u);
}

struct FailureCase
{
    const char* name;
    int32_t fetch;
    // 0: the request fails; else its status.
    int32_t status;
    // Height of the words "No" and "Data": 260 on the available tournaments board, 300 on the
    // others.
    float noDataY;
};

class BoardFailures : public BoardsGL, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(BoardFailures, showTheBoardWithoutATable)
{
    const FailureCase& c = GetParam();
    // A value that tells the outcomes apart: a failed time request leaves it at 9, while a refused
    // one still leads to the second request, whose answer makes it 11.
    S::highestLevel = 9;
    S::changeScene(c.fetch);
    frame();
    if (c.status == 0)
    {
        fail(0);
    }
    else
    {
        answer(0, c.status, u"Couldn't find that");
    }
    frame();
    if (c.fetch == 13 && c.status != 0)
    {
        // A refused time board still asks for the highest level.
        ASSERT_EQ(net.sent.size(), 2u);
        answer(1, 200, u"11");
        frame();
    }
    ASSERT_EQ(S::scene, c.fetch + 1);
    // No table at all, unlike the empty table of an accepted reply without rows. This is what
    // brings up the two words checked below.
    EXPECT_FALSE(BoardScreen::current->boardRows().has_value());
    drawFrame();
    const Drawn* no = drawnText(u"No");
    const Drawn* data = drawnText(u"Data");
    ASSERT_NE(no, nullptr);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(no->y, c.noDataY);
    EXPECT_EQ(no->x, 86);
    EXPECT_EQ(data->x, 386);
    EXPECT_EQ(no->colour, C1);
    EXPECT_EQ(data->colour, C2);
    EXPECT_TRUE(has(u"Back"));
    EXPECT_FALSE(has(u"Next"));
    if (c.fetch == 13)
    {
        EXPECT_EQ(S::highestLevel, c.status == 0 ? 9 : 11);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, BoardFailures,
    ::testing::Values(FailureCase{"timeFailed", 13, 0, 300}, FailureCase{"timeRefused", 13, 404, 300},
                      FailureCase{"levelRefused", 16, 404, 300}, FailureCase{"onlineFailed", 20, 0, 300},
                      FailureCase{"matchesFailed", 24, 0, 300},
                      FailureCase{"tournamentsRefused", 30, 500, 260},
                      FailureCase{"tournamentsFailed", 30, 0, 260},
                      FailureCase{"yourTournamentsFailed", 40, 0, 300}),
    [](const ::testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.name); });

// Leaves the time board at each of its two waits, first for the rows and then for the highest
// level. Neither reply may change the scene, and the first may not send the second request.
TEST_F(BoardsGL, aTimeReplyAfterLeavingAsksNothingMoreAndMovesNobody)
{
    S::changeScene(13);
    frame();
    S::changeScene(18);
    answerLast(200, u"3,bob,900");
    // Runs only the posted tasks, with no frame of the new scene, so what is checked next comes
    // from the late reply alone.
    app.runPosted();
    EXPECT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(S::scene, 18);

    // The highest-level reply too keeps the player where they went.
    net.sent.clear();
    S::changeScene(13);
    frame();
    answerLast(200, u"3,bob,900");
    frame();
    ASSERT_EQ(net.sent.size(), 2u);
    S::changeScene(18);
    answerLast(200, u"4");
    app.runPosted();
    EXPECT_EQ(S::scene, 18);
}

// --- Layouts.

TEST_F(BoardsGL, timeTextsUseWholeNumberDivisions)
{
    // Times count frames at 60 a second, and each division drops its remainder: 59 frames are 0
    // seconds, 725 are 12, and 3660 are 61 seconds, shown as 1:01.
    const std::pair<int64_t, std::u16string_view> times[] = {
        {540, u"0:09"}, {59, u"0:00"}, {725, u"0:12"}, {3660, u"1:01"}, {900, u"0:15"}};
    for (const auto& [frames, text] : times)
    {
        EXPECT_EQ(GameOnlineScreens::timeText(frames), text) << frames;
    }
}

struct LayoutCase
{
    const char* name;
    int32_t scene;
    Rows rows;
    // First row of the page: 1 when the player's own row stands on top, 0 otherwise.
    int32_t ind;
    // The texts expected with their places, as "text@x,y".
    std::vector<std::u16string> expected;
    // Texts that must not be drawn.
    std::vector<std::u16string> absent;
};

// The casts cut off any fraction, so a text at 300.5 would still count as being at 300.
std::u16string placed(const Drawn& d)
{
    return d.text + u"@" + zid::fromUtf8(std::to_string(static_cast<int>(d.x))) + u"," +
           zid::fromUtf8(std::to_string(static_cast<int>(d.y)));
}

class BoardLayouts : public BoardsGL, public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P(BoardLayouts, drawEveryTextAtItsPlace)
{
    const LayoutCase& c = GetParam();
    // The show includes a drawn frame, so the list already holds the texts of the board's first
    // frame.
    show(c.scene, c.rows, c.ind);
    std::vector<std::u16string> all;
    for (const Drawn& d : boards->drawn)
    {
        all.push_back(placed(d));
    }
    // Expected texts may come in any order, and others may be drawn besides them. What must stay
    // away has to be listed in absent, which is matched by text alone, wherever it is drawn.
    for (const auto& e : c.expected)
    {
        EXPECT_NE(std::find(all.begin(), all.end(), e), all.end()) << zid::toUtf8(e);
    }
    for (const auto& a : c.absent)
    {
        EXPECT_EQ(drawnText(a), nullptr) << zid::toUtf8(a);
    }
}

// Rows of rank, name and level. The first name decides the layout: "ann" is the player stored in
// SetUp and gets the own-row layout, "zed" is a stranger. The later rows are p2, p3 and so on, so
// a text shows which row it came from.
Rows levelRows(std::u16string_view first, size_t count)
{
    Rows rows;
    for (size_t i = 0; i < count; ++i)
    {
        const std::u16string rank = zid::fromUtf8(std::to_string(i + 1));
        rows.push_back({rank, i == 0 ? std::u16string(first) : u"p" + rank, u"L" + rank});
    }
    return rows;
}

// Rows of rank, name, won, lost and tourneys, with the same choice of first name as levelRows.
Rows onlineRows(std::u16string_view first, size_t count)
{
    Rows rows;
    for (size_t i = 0; i < count; ++i)
    {
        const std::u16string rank = zid::fromUtf8(std::to_string(i + 1));
        rows.push_back(
            {rank, i == 0 ? std::u16string(first) : u"p" + rank, u"w" + rank, u"l" + rank, u"t" + rank});
    }
    return rows;
}

// On the level board five rows fit, 40 apart from 300 down to 140, with or without the own row, so
// rank 6 is never drawn. On the online board an own row brings a taller layout: the others stand
// 90 apart, at 210 and 120, so only ranks 2 and 3 fit below it. The own row also moves names from
// 156 to 196 to make room for "You: ".
INSTANTIATE_TEST_SUITE_P(
    Boards, BoardLayouts,
    ::testing::Values(
        LayoutCase{"levelOwnRow",
                   17,
                   levelRows(u"ann", 7),
                   1,
                   {u"Leaderboard@206,450", u"You: 1.@36,300", u"ann@196,300", u"L1@431,300", u"2.@36,260",
                    u"p2@196,260", u"L2@431,260", u"5.@36,140", u"L5@431,140"},
                   {u"6.", u"p6"}},
        LayoutCase{"levelPlain",
                   17,
                   levelRows(u"zed", 7),
                   0,
                   {u"1.@36,300", u"zed@156,300", u"L1@471,300", u"5.@36,140", u"L5@471,140"},
                   {u"6.", u"You: 1."}},
        LayoutCase{
            "levelFewerRowsThanAPage", 17, levelRows(u"zed", 2), 0, {u"1.@36,300", u"2.@36,260"}, {u"3."}},
        LayoutCase{"levelEmptyTable", 17, Rows{}, 0, {u"Leaderboard@206,450"}, {u"No", u"Data", u"1."}},
        LayoutCase{"onlineOwnRow",
                   21,
                   onlineRows(u"ann", 5),
                   1,
                   {u"You: 1.@36,300", u"Won: w1@431,360", u"Lost: l1@431,330", u"Tourneys: t1@431,300",
                    u"2.@36,210", u"Won: w2@431,270", u"3.@36,120", u"Tourneys: t3@431,120"},
                   {u"4."}},
        LayoutCase{"onlinePlain",
                   21,
                   onlineRows(u"zed", 6),
                   0,
                   {u"1.@36,300", u"zed@156,300", u"5.@36,140", u"p5@156,140"},
                   {u"6.", u"Won: w1", u"Tourneys: t1"}},
        LayoutCase{"timePlain",
                   14,
                   rowsOf(2),
                   0,
                   {u"Level@206,400", u"1@346,400", u"1.@36,300", u"p0@156,300"},
                   {u"No", u"600"}},
        LayoutCase{"timeOwnRow",
                   14,
                   Rows{{u"3", u"ann", u"900"}, {u"4", u"bob", u"960"}},
                   1,
                   {u"You: 3.@36,300", u"ann@196,300", u"4.@36,260", u"bob@196,260"},
                   {u"900", u"3."}},
        LayoutCase{"matchesLabels",
                   25,
                   Rows{{u"4", u"7", u"open", u"9", u"true"}},
                   0,
                   {u"Available@156,450", u"Matches@336,450", u"Max Team Size@20,400", u"5@225,400",
                    u"Max Score Limit@299,400", u"9@536,400", u"Min Team Size@20,370", u"3@225,370",
                    u"Min Score Limit@299,370", u"3@536,370"},
                   {u"Brackets", u"Leaderboard"}},
        LayoutCase{"tournamentsLabels",
                   31,
                   Rows{},
                   0,
                   {u"Available@156,450", u"Tournaments@336,450", u"Brackets@216,340", u"3@396,340"},
                   {u"No"}},
        LayoutCase{
            "yourMatchesTitle", 27, Rows{}, 0, {u"Queued@156,450", u"Matches@336,450"}, {u"Max Team Size"}},
        LayoutCase{"yourTournamentsTitle", 41, Rows{}, 0, {u"Queued@156,450", u"Tournaments@336,450"}, {}}),
    [](const ::testing::TestParamInfo<LayoutCase>& p) { return std::string(p.param.name); });

TEST_F(BoardsGL, aLevelOfThreeDigitsKeepsItsPlace)
{
    // The highest level is raised as well, so that 100 lies within the levels on offer. The number
    // must start at 346, where the one-digit "1" of the timePlain case starts.
    S::leaderboardLevel = 100;
    S::highestLevel = 200;
    show(14, Rows{});
    const Drawn* level = drawnText(u"100");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->x, 346);
    EXPECT_EQ(level->y, 400);
    EXPECT_EQ(level->colour, C4);
    EXPECT_EQ(drawnText(u"Level")->x, 206);
}

TEST_F(BoardsGL, theJoinQuestionReplacesTheRowsInFourColours)
{
    // Set before the show, since the first frame decides whether to build the row buttons or the
    // question.
    S::confirmJoin = true;
    show(31, Rows{{u"4", u"7", u"3", u"12", u"bob"}});
    const std::pair<std::u16string_view, zid::Color> words[] = {
        {u"Join", C1}, {u"this", C2}, {u"tournament", C3}, {u"?", C4}};
    const float xs[] = {146, 231, 311, 516};
    for (size_t i = 0; i < 4; ++i)
    {
        const Drawn* d = drawnText(words[i].first);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->x, xs[i]);
        EXPECT_EQ(d->y, 250);
        EXPECT_EQ(d->colour, words[i].second);
    }
    EXPECT_NE(drawnText(u"Brackets"), nullptr);
    EXPECT_TRUE(has(u"Yes"));
    EXPECT_TRUE(has(u"No"));
    EXPECT_FALSE(has(u"Back"));
    // The table does hold this row, yet its button must not exist while the question is open. The
    // filter labels stay, as the check for "Brackets" shows.
    EXPECT_FALSE(has(u"Team Size: 4  Score Limit: 7  Brackets: 3  Creator: bob"));
}

TEST_F(BoardsGL, aLabelFollowsItsValueWithoutARebuild)
{
    // With this set a filter step changes the value and sends no request, so the board stays open
    // and the next frame can show the new number. With it off, the same press sends a request, as
    // the filter step test shows.
    S::noSave = true;
    show(25, Rows{});
    // The first "+" in build order belongs to the maximum team size, which goes from 5 to 6.
    press(*named(u"+").front());
    drawFrame();
    EXPECT_EQ(S::maxTeamSize, 6);
    EXPECT_NE(std::find_if(boards->drawn.begin(), boards->drawn.end(),
                           [](const Drawn& d) { return placed(d) == u"6@225,400"; }),
              boards->drawn.end());
    EXPECT_TRUE(net.sent.empty());
}

TEST_F(BoardsGL, onlineLeaderboardGolden)
{
    show(21, onlineRows(u"ann", 5), 1);
    drawFrame();
    // The image holds real text because the recorder still calls the drawing it overrides.
    expectGolden("boards-online-leaderboard");
}

// --- Controls.

struct FilterCase
{
    const char* name;
    int32_t maxTeam;
    int32_t minTeam;
    int32_t maxScore;
    int32_t minScore;
    // The filter buttons in build order as "caption@x,y".
    std::vector<std::u16string> expected;
};

class Filters : public BoardsGL, public ::testing::WithParamInterface<FilterCase>
{
};

TEST_P(Filters, existOnlyWithinTheirLimits)
{
    const FilterCase& c = GetParam();
    S::maxTeamSize = c.maxTeam;
    S::minTeamSize = c.minTeam;
    S::maxScoreLimit = c.maxScore;
    S::minScoreLimit = c.minScore;
    show(25, Rows{});
    std::vector<std::u16string> steps;
    for (auto* b : buttons())
    {
        const std::u16string caption = b->getText().toString();
        // Keeps only the step buttons and leaves out toggles and page buttons, so the expected
        // lists need not name them.
        if (caption == u"-" || caption == u"+")
        {
            steps.push_back(caption + u"@" + zid::fromUtf8(std::to_string(static_cast<int>(b->getX()))) +
                            u"," + zid::fromUtf8(std::to_string(static_cast<int>(b->getY()))));
        }
    }
    EXPECT_EQ(steps, c.expected);
}

// Widest: maxima of 7 and 15 have no "+", minima of 2 and 1 no "-". With equal values a maximum
// cannot go down nor a minimum up, so each offers one button only. In the last case the score
// maximum 10 has its "+" at 568, where 9 has it at 558, to leave room for the second digit.
INSTANTIATE_TEST_SUITE_P(
    Limits, Filters,
    ::testing::Values(
        FilterCase{"widest", 7, 2, 15, 1, {u"-@203,380", u"-@513,380", u"+@248,350", u"+@558,350"}},
        FilterCase{"minEqualsMax", 4, 4, 9, 9, {u"+@248,380", u"+@558,380", u"-@203,350", u"-@513,350"}},
        FilterCase{"scoreNineThenTen",
                   5,
                   3,
                   10,
                   9,
                   {u"-@203,380", u"+@248,380", u"-@513,380", u"+@568,380", u"-@203,350", u"+@248,350",
                    u"-@513,350", u"+@558,350"}}),
    [](const ::testing::TestParamInfo<FilterCase>& p) { return std::string(p.param.name); });

TEST_F(BoardsGL, aFilterStepSavesAndRefetchesAndTwoPressesStopAtTheLimit)
{
    S::maxTeamSize = 6;
    show(25, Rows{});
    zid::TextButton& plus = *named(u"+").front();
    ASSERT_EQ(plus.getX(), 248);
    // No frame runs between the two presses, so the button is still there for the second although
    // the limit is reached. The handler itself has to stop at 7, and the second press must send
    // nothing: one request, not two.
    press(plus);
    press(plus);
    EXPECT_EQ(S::maxTeamSize, 7);
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_TRUE(lastAsked(u"column", u"maxteamsize"));
    // The value is sent as a bare number, so lastAsked(), which looks for quotes, cannot be used
    // here.
    EXPECT_NE(bodyOf(0).find(u"\"value\": 7"), std::u16string::npos) << zid::toUtf8(bodyOf(0));
    answer(0, 200, u"");
    frame();
    EXPECT_EQ(S::scene, 24);

    // Brackets on the tournaments board: two presses of "-" from 3 stop at 2.
    net.sent.clear();
    S::brackets = 3;
    show(31, Rows{});
    auto minus = named(u"-");
    ASSERT_FALSE(minus.empty());
    zid::TextButton* bracketsMinus = nullptr;
    // The filters share the caption "-", so the one for brackets is picked by its height of 320.
    for (auto* b : minus)
    {
        if (b->getY() == 320)
        {
            bracketsMinus = b;
        }
    }
    ASSERT_NE(bracketsMinus, nullptr);
    EXPECT_EQ(bracketsMinus->getX(), 374);
    press(*bracketsMinus);
    press(*bracketsMinus);
    EXPECT_EQ(S::brackets, 2);
    EXPECT_EQ(net.sent.size(), 1u);
}

TEST_F(BoardsGL, levelStepsStayWithinTheLevelsAndTheirPlusMovesWithTheDigits)
{
    // The "+" moves 20 to the right for each further digit: 370 for 1 to 9, 390 for 10 to 99, 410
    // from 100. The highest level is set to 2000 so that the button also exists at 999.
    const std::pair<int32_t, float> places[] = {{1, 370},  {9, 370},   {10, 390},
                                                {99, 390}, {100, 410}, {999, 410}};
    S::highestLevel = 2000;
    for (const auto& [level, x] : places)
    {
        S::leaderboardLevel = level;
        show(14, Rows{});
        EXPECT_EQ(only(u"+").getX(), x) << level;
        EXPECT_EQ(has(u"-"), level > 1);
    }

    S::highestLevel = 12;
    S::leaderboardLevel = 5;
    // A step of 10 runs past both ends. From 5 down it would reach -5 and stops at 1. From 9 up it
    // would reach 19 and stops at 13, one above the highest level of 12, and there the "+" is
    // gone.
    S::levelShifter = 10;
    show(14, Rows{});
    press(only(u"-"));
    EXPECT_EQ(S::leaderboardLevel, 1);
    // This 13 is the scene that fetches the time board again, not the level 13 checked further
    // down.
    EXPECT_EQ(S::scene, 13);

    S::leaderboardLevel = 9;
    show(14, Rows{});
    press(only(u"+"));
    EXPECT_EQ(S::leaderboardLevel, 13);
    show(14, Rows{});
    EXPECT_FALSE(has(u"+"));
}

TEST_F(BoardsGL, pagesOfTwelveTimesGoZeroFiveTenAndBackToTheMenu)
{
    BoardScreen::current->showBoard(rowsOf(12));
    S::changeScene(14);
    frame();
    std::vector<int32_t> starts{S::leaderboardInd};
    while (has(u"Next"))
    {
        press(only(u"Next"));
        frame();
        starts.push_back(S::leaderboardInd);
        // Ends the test if "Next" never goes away, instead of paging forever.
        ASSERT_LT(starts.size(), 5u);
    }
    EXPECT_EQ(starts, (std::vector<int32_t>{0, 5, 10}));
    EXPECT_TRUE(has(u"0:10"));
    // The last page starts at row 10 and holds the remaining two, with times 610 and 611, which
    // both read "0:10".
    EXPECT_TRUE(has(u"0:10") && named(u"0:10").size() == 2u);
    std::vector<int32_t> back;
    while (S::scene == 14)
    {
        press(only(u"Back"));
        // "Back" goes one page down, from 10 to 5 to 0, and leaves for scene 12 only from the
        // first page. The index is recorded only while the board is still open, so that last press
        // adds nothing.
        if (S::scene == 14)
        {
            frame();
            back.push_back(S::leaderboardInd);
        }
    }
    EXPECT_EQ(back, (std::vector<int32_t>{5, 0}));
    EXPECT_EQ(S::scene, 12);
}

struct PagingCase
{
    const char* name;
    int32_t scene;
    Rows rows;
    int32_t ind;
    // Row buttons or drawn rank texts on each page.
    std::vector<size_t> perPage;
};

// Rows of tournament number, team size, score limit and brackets, the order in which the row's
// caption shows them.
Rows yourTournaments(size_t count)
{
    Rows rows;
    for (size_t i = 0; i < count; ++i)
    {
        rows.push_back({zid::fromUtf8(std::to_string(i + 1)), u"4", u"7", u"3"});
    }
    return rows;
}

class Paging : public BoardsGL, public ::testing::WithParamInterface<PagingCase>
{
};

TEST_P(Paging, offersNextOnlyWhileAPageOfRowsFollows)
{
    const PagingCase& c = GetParam();
    show(c.scene, c.rows, c.ind);
    std::vector<size_t> perPage;
    for (;;)
    {
        size_t shown = 0;
        if (c.scene == 41)
        {
            // On this board a row is a button, so rows are counted by how their captions start.
            for (const auto& caption : captions())
            {
                shown += caption.rfind(u"Tour.: ", 0) == 0;
            }
        }
        else
        {
            for (const Drawn& d : boards->drawn)
            {
                // Elsewhere a row is known by its drawn rank, a text of two or more characters
                // ending in a full stop. "You: 1." ends that way too but is left out, because the
                // own row is drawn on every page and is not one of the paged rows.
                shown += d.text.size() >= 2 && d.text.back() == u'.' && d.text.rfind(u"You: ", 0) != 0;
            }
        }
        perPage.push_back(shown);
        // The bound on pages ends the loop even if "Next" is always offered. The comparison below
        // then fails.
        if (!has(u"Next") || perPage.size() > 4)
        {
            break;
        }
        press(only(u"Next"));
        drawFrame();
    }
    EXPECT_EQ(perPage, c.perPage);
}

// Five online rows with the own row on top leave four to page, two at a time. Without it five fit,
// so exactly five rows offer no "Next" and no empty page follows, while seven give 5 and 2. The
// tournament list holds seven, so an eighth row opens a second page.
INSTANTIATE_TEST_SUITE_P(
    Boards, Paging,
    ::testing::Values(PagingCase{"onlineOwnRowFiveRows", 21, onlineRows(u"ann", 5), 1, {2, 2}},
                      PagingCase{"onlineWithoutOwnRowSevenRows", 21, onlineRows(u"zed", 7), 0, {5, 2}},
                      PagingCase{"onlineWithoutOwnRowFiveRows", 21, onlineRows(u"zed", 5), 0, {5}},
                      PagingCase{"yourTournamentsSeven", 41, yourTournaments(7), 0, {7}},
                      PagingCase{"yourTournamentsEight", 41, yourTournaments(8), 0, {7, 1}}),
    [](const ::testing::TestParamInfo<PagingCase>& p) { return std::string(p.param.name); });

TEST_F(BoardsGL, timeRowsOfBlockedPlayersLockedLevelsAndScreenTimesStayButDoNothing)
{
    // With hspl at 3, level 4 can still be played from the board, and level 5, tried at the end,
    // cannot.
    S::hspl = 3;
    S::leaderboardLevel = 4;
    // Pressing a row uses its time as the number of the scene to open. A time of 12 would open the
    // menu scene 12, so that row is disabled, as is the one named "Blocked Player".
    show(14, Rows{{u"1", u"bob", u"3000"},
                  {u"2", u"Blocked Player", u"3060"},
                  {u"3", u"cy", u"12"},
                  {u"4", u"dee", u"2"},
                  {u"5", u"eve", u"38"}});
    const std::pair<std::u16string_view, bool> disabled[] = {
        {u"0:50", false}, {u"0:51", true}, {u"0:00", true}};
    // Three rows read "0:00". front() takes the first built, the one with time 12.
    for (const auto& [caption, off] : disabled)
    {
        EXPECT_EQ(named(caption).front()->isDisabled(), off) << zid::toUtf8(caption);
    }
    // Times 2 and 38 are timed levels: both rows show "0:00" and stay playable.
    auto zeros = named(u"0:00");
    ASSERT_EQ(zeros.size(), 3u);
    EXPECT_TRUE(zeros[0]->isDisabled());
    EXPECT_FALSE(zeros[1]->isDisabled());
    EXPECT_FALSE(zeros[2]->isDisabled());
    // Disabled rows must still be shown; they are not hidden.
    for (auto* b : buttons())
    {
        EXPECT_TRUE(b->isVisible()) << zid::toUtf8(b->getText().toString());
    }
    // Presses both disabled rows through the same touch path as a real one. Neither may leave the
    // board.
    press(*named(u"0:51").front());
    press(*zeros[0]);
    EXPECT_EQ(S::scene, 14);
    press(*zeros[2]);
    EXPECT_EQ(S::scene, 38);
    EXPECT_EQ(S::singlePlayerLevel, 4);

    // One level further than the player may play: every paged row is disabled.
    S::leaderboardLevel = 5;
    show(14, Rows{{u"1", u"bob", u"3000"}});
    EXPECT_TRUE(only(u"0:50").isDisabled());
}

TEST_F(BoardsGL, aGoodTimeRowStartsThatTimedLevel)
{
    S::leaderboardLevel = 3;
    show(14, Rows{{u"1", u"bob", u"3000"}});
    press(only(u"0:50"));
    // The scene is the row's time in frames, 3000, not the 50 seconds its caption shows. The level
    // comes from the board, not from the row.
    EXPECT_EQ(S::scene, 3000);
    EXPECT_EQ(S::singlePlayerLevel, 3);
}

struct CaptionCase
{
    const char* name;
    int32_t scene;
    bool friends;
    Rows rows;
    std::u16string caption;
    float y;
};

class RowCaptions : public BoardsGL, public ::testing::WithParamInterface<CaptionCase>
{
};

TEST_P(RowCaptions, composeTheirFields)
{
    const CaptionCase& c = GetParam();
    S::justFriends = c.friends;
    // Friends is set before the show because the caption is put together when the row is built:
    // the tournament row says "Includes" with it on and "Creator" with it off.
    show(c.scene, c.rows);
    EXPECT_EQ(only(c.caption).getY(), c.y);
    EXPECT_EQ(only(c.caption).getX(), 8);
}

// The captions leave some fields out. Of a match row, the match number and the tournament flag are
// not shown. Of an available tournament, its number 12 is not. A "your matches" row starts with
// its last field, Host or Guest. The first row's height differs by board: 269 for matches, 229 for
// available tournaments, 324 for the player's own.
INSTANTIATE_TEST_SUITE_P(
    Boards, RowCaptions,
    ::testing::Values(CaptionCase{"matches", 25, false, Rows{{u"4", u"7", u"open", u"9", u"true"}},
                                  u"Team Size: 4  Score Limit: 7  open", 269},
                      CaptionCase{"yourMatches", 27, false,
                                  Rows{{u"4", u"7", u"open", u"9", u"true", u"0", u"ann", u"Host"}},
                                  u"Host.  Team Size: 4  Score Limit: 7  open", 269},
                      CaptionCase{"tournamentsCreator", 31, false, Rows{{u"4", u"7", u"3", u"12", u"bob"}},
                                  u"Team Size: 4  Score Limit: 7  Brackets: 3  Creator: bob", 229},
                      CaptionCase{"tournamentsIncludes", 31, true, Rows{{u"4", u"7", u"3", u"12", u"bob"}},
                                  u"Team Size: 4  Score Limit: 7  Brackets: 3  Includes: bob", 229},
                      CaptionCase{"yourTournaments", 41, false, Rows{{u"12", u"4", u"7", u"3"}},
                                  u"Tour.: 12  Team Size: 4  Score Limit: 7  Brackets: 3", 324}),
    [](const ::testing::TestParamInfo<CaptionCase>& p) { return std::string(p.param.name); });

TEST_F(BoardsGL, aMatchRowJoinsAsPlayerTwoAndItsAcceptanceOpensTheLobby)
{
    // The match number is 2^32 + 1, which would become 1 if it passed through 32 bits. The flag is
    // in capitals and must still be read as true.
    show(25, Rows{{u"4", u"7", u"open", u"4294967297", u"TRUE"}});
    press(only(u"Team Size: 4  Score Limit: 7  open"));
    EXPECT_EQ(S::currentMatchId, 4294967297);
    EXPECT_EQ(S::onlineMatchTeamSize, 4);
    EXPECT_EQ(S::onlineMatchScoreLimit, 7);
    EXPECT_EQ(S::startingPlayer, 1);
    EXPECT_TRUE(S::isTourney);
    EXPECT_FALSE(S::matchHost);
    ASSERT_EQ(net.sent.size(), 1u);
    // The press stores the match and asks for the second place, but the lobby, scene 23, opens
    // only when the reply accepts it.
    EXPECT_TRUE(lastAsked(u"column", u"player2"));
    answer(0, 200, u"");
    app.runPosted();
    EXPECT_EQ(S::scene, 23);
}

TEST_F(BoardsGL, aYourMatchesRowHostedByThePlayerTakesThePlayerOnePlace)
{
    S::matchType = u"Independent";
    // The first row names the player, ann, as Host, and the second names bob with the player as
    // Guest. The fifth field is false, so neither is a tournament match.
    show(27, Rows{{u"4", u"7", u"open", u"9", u"false", u"0", u"ann", u"Host"},
                  {u"5", u"7", u"open", u"10", u"false", u"0", u"bob", u"Guest"}});
    press(only(u"Host.  Team Size: 4  Score Limit: 7  open"));
    EXPECT_TRUE(S::matchHost);
    EXPECT_FALSE(S::isTourney);
    EXPECT_EQ(S::startingPlayer, 2);
    EXPECT_TRUE(lastAsked(u"column", u"player1"));
    // Pressed with the first request unanswered and no frame in between. lastAsked() reads only
    // the newest request, so the earlier one does not get in the way.
    press(only(u"Guest.  Team Size: 5  Score Limit: 7  open"));
    EXPECT_FALSE(S::matchHost);
    EXPECT_TRUE(lastAsked(u"column", u"player2"));
}

TEST_F(BoardsGL, joiningATournamentShowsTheConfirmationOnlyOnItsAcceptance)
{
    // The number is 2^33, whose low 32 bits are all zero. Cut to 32 bits it would equal the 0 set
    // in SetUp.
    const Rows rows{{u"4", u"7", u"3", u"8589934592", u"bob"}};
    show(31, rows);
    press(only(u"Team Size: 4  Score Limit: 7  Brackets: 3  Creator: bob"));
    EXPECT_TRUE(S::confirmJoin);
    EXPECT_EQ(S::tourneyId, 8589934592);
    EXPECT_EQ(S::scene, 31);
    // The press on the row only raised the question. It takes a frame to replace the rows with
    // "Yes" and "No".
    drawFrame();
    press(only(u"Yes"));
    // One request in all, so choosing the row sent nothing; only "Yes" does. The scene stays 31
    // until the reply accepts the join, and then becomes 35.
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_TRUE(lastAsked(u"column", u"jointournament"));
    EXPECT_EQ(S::scene, 31);
    answer(0, 200, u"");
    app.runPosted();
    EXPECT_EQ(S::scene, 35);
}

TEST_F(BoardsGL, aRefusedOrFailedJoinBringsBackTheRows)
{
    // Both ways a join can go wrong, a reply with status 403 and a request that never got one,
    // must end alike: same scene, question gone, rows back.
    for (const bool refused : {true, false})
    {
        net.sent.clear();
        S::confirmJoin = true;
        show(31, Rows{{u"4", u"7", u"3", u"12", u"bob"}});
        press(only(u"Yes"));
        ASSERT_EQ(net.sent.size(), 1u);
        if (refused)
        {
            answer(0, 403, u"Tournament is full");
        }
        else
        {
            fail(0);
        }
        app.runPosted();
        EXPECT_EQ(S::scene, 31);
        EXPECT_FALSE(S::confirmJoin);
        // The rows are rebuilt from the table still held. The scene is 31 and not 30, so the board
        // was not fetched again.
        drawFrame();
        EXPECT_TRUE(has(u"Team Size: 4  Score Limit: 7  Brackets: 3  Creator: bob"));
        EXPECT_FALSE(has(u"Yes"));
    }
}

TEST_F(BoardsGL, aTournamentIsConfirmedOnlyWhenItsCreationIsAccepted)
{
    // The creation is called on the client itself, with no button involved. The cast to a
    // reference throws if the service is of another type.
    auto& web = dynamic_cast<OnlineClient&>(S::onlineService());
    S::teamSize = 3;
    S::scoreLimit = 5;
    S::brackets = 2;
    // Here 0 stands for a request that fails without a reply. Only 200 may lead on to the
    // confirmation, scene 34; the other two stay at 33.
    for (const int32_t status : {403, 0, 200})
    {
        net.sent.clear();
        S::scene = 33;
        web.addTournament();
        ASSERT_EQ(net.sent.size(), 1u);
        EXPECT_TRUE(lastAsked(u"column", u"newtournament"));
        if (status == 0)
        {
            fail(0);
        }
        else
        {
            answer(0, status, u"");
        }
        app.runPosted();
        EXPECT_EQ(S::scene, status == 200 ? 34 : 33) << status;
    }
}

TEST_F(BoardsGL, noBringsBackTheRowsFromTheTableHeld)
{
    S::confirmJoin = true;
    show(31, Rows{{u"4", u"7", u"3", u"12", u"bob"}});
    press(only(u"No"));
    drawFrame();
    EXPECT_FALSE(S::confirmJoin);
    EXPECT_TRUE(has(u"Team Size: 4  Score Limit: 7  Brackets: 3  Creator: bob"));
    // "No" is answered on the spot: the rows come from the table already held, and nothing is
    // sent.
    EXPECT_TRUE(net.sent.empty());
}

TEST_F(BoardsGL, aYourTournamentsRowAsksForTheNextOpponent)
{
    show(41, Rows{{u"-12", u"4", u"7", u"3"}});
    press(only(u"Tour.: -12  Team Size: 4  Score Limit: 7  Brackets: 3"));
    // The number is negative and keeps its sign, both in the caption and when it is read back from
    // the row.
    EXPECT_EQ(S::tourneyId, -12);
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_TRUE(lastAsked(u"column", u"nextopponent"));
    // A reply after the player left the board opens no overview.
    S::changeScene(19);
    answer(0, 200, u"bob,77,bob,4,7,true");
    app.runPosted();
    EXPECT_EQ(S::scene, 19);
}

TEST_F(BoardsGL, togglesFlipTheirStateAndFetchAgain)
{
    struct Toggle
    {
        int32_t scene;
        std::u16string_view caption;
        int32_t fetch;
    };
    // The captions show the settings made in SetUp, so they fit only while those stay as they are.
    // Each press leads to the scene one below its board, the one that fetches it.
    const Toggle toggles[] = {{14, u"Just Friends: Off", 13},
                              {25, u"Prioritize: Team Size", 24},
                              {21, u"Prioritize: Win-Loss Difference", 20},
                              {27, u"Match Type: Independent", 26}};
    for (const Toggle& t : toggles)
    {
        show(t.scene, Rows{});
        press(only(t.caption));
        EXPECT_EQ(S::scene, t.fetch) << zid::toUtf8(t.caption);
    }
    EXPECT_TRUE(S::justFriends);
    // The two orders are held apart: the matches board changes priority and the online board
    // priority2, and neither press may touch the other's value.
    EXPECT_EQ(S::priority, u"scorelimit");
    EXPECT_EQ(S::priority2, u"tourneyswon");
    EXPECT_EQ(S::matchType, u"Tournaments");
}

// --- Tournament screens.

TEST_F(BoardsGL, theOverviewShowsItsNumberWithItsSignAndTheOpponent)
{
    struct Case
    {
        int64_t id;
        std::optional<std::u16string> opponent;
        std::u16string_view number;
        std::u16string_view line;
        bool attend;
    };
    // A missing opponent gives the waiting text, recorded as one text with its line break, and no
    // button to attend. The second number, -2^33, needs 64 bits and must appear with its sign.
    // Both start at 406 whatever their length.
    const Case cases[] = {
        {0, std::nullopt, u"0", u"You are yet to be up against an\nopponent.", false},
        {-8589934592, std::u16string(u"bob"), u"-8589934592", u"You are up against bob.", true}};
    for (const Case& c : cases)
    {
        S::tourneyId = c.id;
        S::opponent = c.opponent;
        S::changeScene(42);
        drawFrame();
        const Drawn* number = drawnText(c.number);
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(number->x, 406);
        EXPECT_EQ(number->colour, C2);
        const Drawn* line = drawnText(c.line);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->x, 83);
        EXPECT_EQ(line->y, 310);
        EXPECT_EQ(has(u"Attend Match"), c.attend);
        EXPECT_TRUE(has(u"Back"));
    }
}

// Finds the picture behind the first image button on the stage. The result is null when there is
// no such button or when its picture is not a tiled one. The texture is not the caller's to free.
zid::Texture* okayTexture()
{
    auto& children = S::screen->getRoot().getChildren();
    for (int32_t i = 0; i < children.size; ++i)
    {
        if (auto* b = dynamic_cast<zid::ImageButton*>(children.items[static_cast<size_t>(i)]))
        {
            auto* drawable = dynamic_cast<zid::TiledDrawable*>(b->getStyle()->imageUp);
            return drawable != nullptr ? drawable->getRegion()->getTexture() : nullptr;
        }
    }
    return nullptr;
}

TEST_F(BoardsGL, theConfirmationsButtonLeadsHomeAndItsTextureGoesWithTheScene)
{
    for (const bool created : {true, false})
    {
        S::changeScene(created ? 34 : 35);
        drawFrame();
        const Drawn* title = drawnText(created ? u"Tournament Created" : u"Joined Tournament");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->x, 123);
        EXPECT_EQ(title->scale, 1.2f);
        EXPECT_NE(drawnText(u"Check email for scheduled matches"), nullptr);
        zid::Texture* texture = okayTexture();
        ASSERT_NE(texture, nullptr);
        // The number is kept because the texture object may be gone once the scene is left. The
        // last check asks GL about the number and never touches the pointer again.
        const int32_t handle = texture->getTextureObjectHandle();
        EXPECT_TRUE(zid::Zid::gl->glIsTexture(handle));
        drawFrame();
        // The same texture after a second frame shows that the scene does not load a new one for
        // every frame.
        EXPECT_EQ(okayTexture(), texture) << "loaded once per visit";
        auto& children = S::screen->getRoot().getChildren();
        ASSERT_EQ(children.size, 1);
        zid::Actor& button = *children.items[0];
        EXPECT_EQ(button.getX(), 220);
        EXPECT_EQ(button.getY(), 170);
        EXPECT_EQ(button.getWidth(), 190);
        EXPECT_EQ(button.getHeight(), 55);
        press(button);
        // The press changes the scene at once, but the texture is checked only after the next
        // frame. By then GL must no longer know its number.
        EXPECT_EQ(S::scene, 1);
        frame();
        EXPECT_FALSE(zid::Zid::gl->glIsTexture(handle));
    }
}

} // namespace
} // namespace skyloftball
