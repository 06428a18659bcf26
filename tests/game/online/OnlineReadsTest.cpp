// The reads and the profile load with the HTTP client replaced by a recorder: the test answers
// each request itself, in the order it chooses, and runs the posted tasks as the main loop would.

#include "OnlineClientSupport.hpp"
#include "Zid.hpp"
#include "game/Skyloftball.hpp"
#include "game/online/OnlineClient.hpp"
#include "game/online/ReplyRows.hpp"
#include "support/FakeApplication.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

using test::ABC;
using test::bodyOf;
using test::SITE;

// Keeps the status and body of a caller's read.
class KeptReply : public ReplyListener
{
public:
    // The label is what the client lists in loadingData while the request is open, so the cases
    // below pass the exact text they expect there.
    explicit KeptReply(std::u16string label_) : ReplyListener(std::move(label_)) {}
    // Drops the status and body and ends the read through the base class. The qualified name calls
    // the base version directly, without virtual dispatch.
    void replied(int32_t, std::u16string_view) override { ReplyListener::failed(); }
};

// Builds one more line of a request body, with the comma that joins it to the fields before. The
// value goes in as it stands, so a text brings its own quotes: "\"12\"" gives "level": "12", while
// 77 stays a bare number.
std::u16string field(std::u16string_view key, std::u16string_view value)
{
    return u",\n        \"" + std::u16string(key) + u"\": " + std::u16string(value);
}

// Nothing here is answered by itself. A test sends a request, ends it with answer or fail, then
// calls runPending, because the reply's effects are posted as tasks and show only once those have
// run.
class OnlineReadsTest : public test::RecordedClientTest
{
protected:
    void SetUp() override
    {
        zid::Zid::app = &app;
        Skyloftball::lumcode.store(std::u16string(u"abc"));
        Skyloftball::name.store(std::u16string(u"ann"));
        Skyloftball::loadingData.clear();
        Skyloftball::savingData.clear();
        Skyloftball::loadedObjects.clear();
        Skyloftball::noSave = false;
        Skyloftball::scene = 4;
        Skyloftball::updatedTime = false;
        Skyloftball::currentMatchId = 0;
        board.showBoard(std::nullopt);
        Skyloftball::leaderboardInd = 0;
        Skyloftball::highestLevel = 0;
        Skyloftball::opponent.reset();
        Skyloftball::lumcodeError.clear();
        Skyloftball::priority = u"teamsize";
        Skyloftball::priority2 = u"wld";
        Skyloftball::matchType = u"Independent";
        for (auto* c : {&Skyloftball::col, &Skyloftball::col2, &Skyloftball::col3, &Skyloftball::col4,
                        &Skyloftball::frisbeeCol, &Skyloftball::screenCol})
        {
            c->reset();
        }
        // A fixed seed makes the randomly chosen colours and settings the same on each run.
        Skyloftball::seedRandom(7);
    }
    // Ends request i as a connection failure, without status or body. The bounds-checked at()
    // throws if that request was never sent, and the exception's text is what the log lines quote.
    void fail(size_t i)
    {
        net.sent.at(i).listener->failed(
            std::make_exception_ptr(zid::ZidRuntimeException("connection refused")));
    }
    // The last request that asked for `column`.
    size_t sentFor(std::u16string_view column) const
    {
        // The quotes on both sides make the match exact, so asking for teamsize does not find
        // maxteamsize.
        const std::u16string wanted = u"\"column\": \"" + std::u16string(column) + u"\"";
        // Searches from the end because a column can be asked for again after a retry or a new
        // sign-in. The test comes before the decrement, so with three requests i runs 2, 1, 0 and
        // the unsigned index does not wrap.
        for (size_t i = net.sent.size(); i-- > 0;)
        {
            if (sentBody(i).find(wanted) != std::u16string::npos)
            {
                return i;
            }
        }
        ADD_FAILURE() << "nothing sent for " << zid::toUtf8(column);
        // The failure is already recorded; 0 merely lets the test run on, so later failures in the
        // same test may follow from this one.
        return 0;
    }
    // Counts whole lines, tag included, so a line with extra text does not match.
    size_t linesWith(std::u16string_view text) const
    {
        const auto lines = logLines();
        return static_cast<size_t>(
            std::count_if(lines.begin(), lines.end(), [&](const std::u16string& l) { return l == text; }));
    }
};

// --- The wire form of every read.

struct ReadCase
{
    const char* name;
    // The cases are built before any fixture exists, so each one holds a function that gets the
    // client when the test runs.
    std::function<void(OnlineClient&)> call;
    std::u16string_view path;
    // The fields that follow those common to all bodies, in the order they are sent, since the
    // body is compared as one text.
    std::u16string fields;
    std::u16string_view label;
};

class ReadWire : public OnlineReadsTest, public ::testing::WithParamInterface<ReadCase>
{
};

TEST_P(ReadWire, sendsItsBodyAndLabelWhateverNoSaveSays)
{
    const ReadCase& c = GetParam();
    // The flag holds back saves; reads and the deny must go out all the same.
    Skyloftball::noSave = true;
    // Both ids need more than 32 bits: cut down to 32, 4294967297 would become 1 and 8589934592
    // would become 0, and the bodies would not match.
    Skyloftball::currentMatchId = 4294967297;
    Skyloftball::tourneyId = 8589934592;
    c.call(*client);
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0].request->getMethod(), u"POST");
    EXPECT_EQ(net.sent[0].request->getUrl(), std::u16string(SITE) + std::u16string(c.path));
    EXPECT_EQ(sentBody(0), bodyOf(c.fields));
    // No answer is given, so the label must still be listed. The deny is listed among the loads
    // too, although it changes something on the service.
    EXPECT_EQ(Skyloftball::loadingData, std::vector<std::u16string>{std::u16string(c.label)});
    EXPECT_TRUE(Skyloftball::savingData.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, ReadWire,
    ::testing::Values(
        ReadCase{"levelTime",
                 [](OnlineClient& o) {
                     // The level is passed as text and therefore appears in quotes, unlike the
                     // match and tournament ids.
                     o.getLevelTime(u"leveltime", u"12",
                                    std::make_unique<KeptReply>(u"leveltime from single player win"));
                 },
                 GETINFO_PATH, field(u"column", u"\"leveltime\"") + field(u"level", u"\"12\""),
                 u"leveltime from single player win"},
        ReadCase{"wonLevelsTime", [](OnlineClient& o) { o.reportLevelTime(12, 901); }, GETINFO_PATH,
                 field(u"column", u"\"leveltime\"") + field(u"level", u"\"12\""),
                 u"leveltime from single player win"},
        ReadCase{"wonLevelsHighestLevel", [](OnlineClient& o) { o.reportHighestLevel(12); }, GETINFO_PATH,
                 field(u"column", u"\"hspl\""), u"hspl from single player win"},
        ReadCase{"highestLevel", [](OnlineClient& o) { o.getHighestLevel(); }, GETINFO_PATH,
                 field(u"column", u"\"highestlevelreached\""), u"highestlevelreached in setLeaderboard"},
        ReadCase{"matchStats",
                 [](OnlineClient& o)
                 {
                     // Replaces the value from SetUp, which shows that the client reads the static
                     // at the time of the call.
                     Skyloftball::priority2 = u"tourneyswon";
                     o.getMatchStats(u"leaderboard_online");
                 },
                 GETINFO_PATH,
                 field(u"column", u"\"leaderboard_online\"") + field(u"prioritize", u"\"tourneyswon\""),
                 u"leaderboard_online in setLeaderboard"},
        ReadCase{"matchesOrTournaments",
                 [](OnlineClient& o)
                 {
                     // This read sorts by priority, which SetUp sets to teamsize, while the stats
                     // board uses priority2.
                     o.getMatchesOrTournaments(
                         u"leaderboard_matches",
                         std::make_unique<KeptReply>(u"leaderboard_matches in setLeaderboard"));
                 },
                 GETINFO_PATH,
                 field(u"column", u"\"leaderboard_matches\"") + field(u"prioritize", u"\"teamsize\""),
                 u"leaderboard_matches in setLeaderboard"},
        ReadCase{"yourMatches", [](OnlineClient& o) { o.getYourMatches(); }, GETINFO_PATH,
                 field(u"column", u"\"leaderboard_yourmatches\"") + field(u"matchtype", u"\"Independent\""),
                 u"getYourMatches in setLeaderboard"},
        ReadCase{"nextOpponent", [](OnlineClient& o) { o.getNextOpponent(); }, GETINFO_PATH,
                 field(u"column", u"\"nextopponent\"") + field(u"tourney_id", u"8589934592"),
                 u"nextopponent in getNextOpponent"},
        ReadCase{"match",
                 [](OnlineClient& o)
                 { o.getMatch(u"opponent", std::make_unique<KeptReply>(u"opponent from lobby")); },
                 GETINFO_PATH, field(u"match_id", u"4294967297") + field(u"column", u"\"opponent\""),
                 u"opponent from lobby"},
        ReadCase{"matchInfo",
                 [](OnlineClient& o)
                 { o.getMatchInfo(-3, std::make_unique<KeptReply>(u"matchinfo from Enter Match button")); },
                 GETINFO_PATH, field(u"match_id", u"-3") + field(u"column", u"\"matchinfo\""),
                 u"matchinfo from Enter Match button"},
        ReadCase{"seeWinner", [](OnlineClient& o) { o.seeWinner(); }, GETINFO_PATH,
                 field(u"match_id", u"4294967297") + field(u"column", u"\"tournamentwinner\""),
                 u"see winner"},
        ReadCase{"deny",
                 [](OnlineClient& o)
                 {
                     // A name that would break a query stays one text.
                     Skyloftball::name.store(std::u16string(u"a&b c\""));
                     o.denyMatch(77);
                 },
                 DENY_PATH, field(u"player", u"\"a&b c\\\"\"") + field(u"matchid", u"77"), u"deny match"}),
    [](const ::testing::TestParamInfo<ReadCase>& p) { return std::string(p.param.name); });

TEST_F(OnlineReadsTest, aMatchNameRequestWithoutAMatchIsNotSent)
{
    // SetUp left currentMatchId at 0, which stands for no match.
    client->getMatch(u"host", std::make_unique<KeptReply>(u"host from lobby"));
    EXPECT_TRUE(net.sent.empty());
    // A label listed for a request that is not sent would have no reply to remove it, and the game
    // would seem to load for ever.
    EXPECT_TRUE(Skyloftball::loadingData.empty());
    ASSERT_EQ(app.lines.size(), 1u);
    EXPECT_EQ(app.lines[0].tag, u"Warning");
}

TEST_F(OnlineReadsTest, aDenyThatFailsLogsUnderItsOwnTagAndUnlists)
{
    client->denyMatch(5);
    fail(0);
    app.runPending();
    // The deny has its own wording and tag; a failed board read logs as getData with its label
    // instead.
    EXPECT_EQ(logLines(), std::vector<std::u16string>{u"denyMatch: Failed: connection refused"});
    EXPECT_TRUE(Skyloftball::loadingData.empty());
}

// --- The single-player level replies.

struct LevelTimeCase
{
    const char* name;
    // The time just achieved, measured against the 900 that most of the cases have as the stored
    // one.
    int32_t timeTaken;
    int32_t status;
    std::u16string_view body;
    bool uploads;
};

class LevelTime : public OnlineReadsTest, public ::testing::WithParamInterface<LevelTimeCase>
{
};

// Lower is better and the comparison is strict: against 900, a time of 899 is uploaded, while 900
// and 901 are not.
TEST_P(LevelTime, uploadsOnlyABetterTimeOrWhenNoneReads)
{
    const LevelTimeCase& c = GetParam();
    // The listener's constructor takes the time but no level, so the level is set here as well.
    Skyloftball::singlePlayerLevel = 12;
    client->getLevelTime(
        u"leveltime", u"12",
        std::make_unique<LevelTimeReplyListener>(*client, u"leveltime from single player win", c.timeTaken));
    answer(0, c.status, std::u16string(c.body));
    app.runPending();
    EXPECT_TRUE(Skyloftball::loadingData.empty());
    if (c.uploads)
    {
        ASSERT_EQ(net.sent.size(), 2u);
        EXPECT_EQ(sentBody(1),
                  bodyOf(field(u"column", u"\"leveltime\"") +
                         field(u"value", u"\"" + zid::fromUtf8(std::to_string(c.timeTaken)) + u"\"") +
                         field(u"level", u"\"12\"")));
        // When an upload follows, the flag waits for the upload's answer; without one, the reply
        // to the read already sets it.
        EXPECT_FALSE(Skyloftball::updatedTime);
        answer(1, 200, u"");
        app.runPending();
    }
    else
    {
        EXPECT_EQ(net.sent.size(), 1u);
    }
    EXPECT_TRUE(Skyloftball::updatedTime);
}

// Whatever is not a readable number with status 200 counts as no stored time. That is why 901 is
// uploaded after a 404, a 500 and the text 9x0, though it is slower than 900.
INSTANTIATE_TEST_SUITE_P(
    Stored900, LevelTime,
    ::testing::Values(LevelTimeCase{"faster", 899, 200, u"900", true},
                      LevelTimeCase{"equal", 900, 200, u"900", false},
                      LevelTimeCase{"slower", 901, 200, u"900", false},
                      LevelTimeCase{"noneStored", 901, 404, u"Couldn't find that", true},
                      // A refusal's body is not a stored time, even when it looks like one.
                      LevelTimeCase{"refusalWithNumber", 901, 500, u"900", true},
                      LevelTimeCase{"garbage", 901, 200, u"9x0", true}),
    [](const ::testing::TestParamInfo<LevelTimeCase>& p) { return std::string(p.param.name); });

// A won level's reports in the order the level asks for them: the better time uploaded and
// settled, then the highest level raised, whose saved write opens the new-level announcements.
TEST_F(OnlineReadsTest, aWonLevelsReportsUploadTheTimeThenRaiseTheHighestLevel)
{
    Skyloftball::singlePlayerLevel = 12;
    // One below the level won and equal to the answer given further down, so level 12 is a real
    // step up.
    Skyloftball::hspl = 11;
    Skyloftball::otherPlayerAcceptsLevelNotifications = false;
    client->reportLevelTime(12, 899);
    answer(0, 200, u"900");
    app.runPending();
    ASSERT_EQ(net.sent.size(), 2u);
    EXPECT_EQ(sentBody(1), bodyOf(field(u"column", u"\"leveltime\"") + field(u"value", u"\"899\"") +
                                  field(u"level", u"\"12\"")));
    answer(1, 200, u"");
    app.runPending();
    EXPECT_TRUE(Skyloftball::updatedTime);

    // The requests are not cleared between the two reports, so the numbering runs on: 0 and 1
    // belong to the time, 2 and 3 to the level.
    client->reportHighestLevel(12);
    ASSERT_EQ(net.sent.size(), 3u);
    answer(2, 200, u"11");
    app.runPending();
    ASSERT_EQ(net.sent.size(), 4u);
    // The upload adds nothing but the column: the expected body is the same as that of the read
    // before it and carries no value field.
    EXPECT_EQ(sentBody(3), bodyOf(field(u"column", u"\"hspl\"")));
    // The level is raised in memory as soon as the write goes out, but the announcements open only
    // after the write has been answered.
    EXPECT_EQ(Skyloftball::hspl, 12);
    EXPECT_FALSE(Skyloftball::otherPlayerAcceptsLevelNotifications);
    answer(3, 200, u"");
    app.runPending();
    EXPECT_TRUE(Skyloftball::otherPlayerAcceptsLevelNotifications);
    EXPECT_TRUE(Skyloftball::loadingData.empty());
    EXPECT_TRUE(Skyloftball::savingData.empty());
    // SetUp does not reset this static, so it is put back for later tests.
    Skyloftball::otherPlayerAcceptsLevelNotifications = false;
}

// Next Level pressed before the stored time came back: the time is saved under the level won.
TEST_F(OnlineReadsTest, aLateTimeReplySavesUnderTheLevelWon)
{
    Skyloftball::singlePlayerLevel = 12;
    client->reportLevelTime(12, 899);
    // Only the current level changes; the open request was made for level 12. Reading the static
    // when the reply arrives would save the time under 13.
    Skyloftball::singlePlayerLevel = 13;
    answer(0, 404, u"Couldn't find that");
    app.runPending();
    ASSERT_EQ(net.sent.size(), 2u);
    EXPECT_EQ(sentBody(1), bodyOf(field(u"column", u"\"leveltime\"") + field(u"value", u"\"899\"") +
                                  field(u"level", u"\"12\"")));
}

TEST_F(OnlineReadsTest, aHigherLevelThanStoredIsWrittenAndKept)
{
    struct Case
    {
        int32_t level;
        int32_t status;
        std::u16string_view body;
        bool writes;
    };
    // Against a stored 4 only level 5 is written. A missing or unreadable stored level writes
    // nothing, the opposite of the level time, where that leads to an upload.
    for (const Case c : {Case{5, 200, u"4", true}, Case{4, 200, u"4", false}, Case{3, 200, u"4", false},
                         Case{5, 404, u"Couldn't find that", false}, Case{5, 200, u"four", false}})
    {
        // Emptied so that the read is request 0 and a write request 1 in each case.
        net.sent.clear();
        Skyloftball::hspl = 4;
        // The listener below is given no level, so the level just played comes from this static.
        Skyloftball::singlePlayerLevel = c.level;
        client->getData(u"hspl",
                        std::make_unique<HighestLevelReplyListener>(*client, u"hspl from single player win"));
        answer(0, c.status, std::u16string(c.body));
        app.runPending();
        EXPECT_TRUE(Skyloftball::loadingData.empty());
        EXPECT_EQ(net.sent.size(), c.writes ? 2u : 1u) << c.level << " " << zid::toUtf8(c.body);
        if (c.writes)
        {
            EXPECT_EQ(sentBody(1), bodyOf(field(u"column", u"\"hspl\"")));
        }
        EXPECT_EQ(Skyloftball::hspl, c.writes ? c.level : 4);
    }
}

// --- Replies that open a scene.

TEST_F(OnlineReadsTest, nextOpponentFillsTheMatchAndOpensTheOverview)
{
    Skyloftball::scene = 41;
    // Set beforehand to show that a new opponent clears the mark of a deleted match.
    Skyloftball::deletedMatch = true;
    client->getNextOpponent();
    // The fields are opponent, match id, host, team size, score limit and tournament flag. The id
    // exceeds 32 bits, and the flag is accepted in capitals.
    answer(0, 200, u"bob,4294967297,ann,3,5,TRUE");
    app.runPending();
    EXPECT_EQ(Skyloftball::opponent, std::optional<std::u16string>(u"bob"));
    EXPECT_EQ(Skyloftball::currentMatchId, 4294967297);
    // The third field is ann, the name of the signed-in player, so this player is the host.
    EXPECT_TRUE(Skyloftball::matchHost);
    EXPECT_EQ(Skyloftball::onlineMatchTeamSize, 3);
    EXPECT_EQ(Skyloftball::onlineMatchScoreLimit, 5);
    EXPECT_EQ(Skyloftball::startingPlayer, 1);
    EXPECT_TRUE(Skyloftball::isTourney);
    EXPECT_FALSE(Skyloftball::deletedMatch);
    EXPECT_EQ(Skyloftball::scene, 42);
    EXPECT_TRUE(Skyloftball::loadingData.empty());
}

TEST_F(OnlineReadsTest, nextOpponentWithFiveFieldsChangesNothingAndARefusalHasNoOpponent)
{
    Skyloftball::scene = 41;
    // A name is already held, so the test can tell keeping it, as after a malformed reply, from
    // clearing it, as after a refusal.
    Skyloftball::opponent = u"carl";
    client->getNextOpponent();
    // One field short of the six needed. The reply is dropped whole, with no partial fill and no
    // change of scene, yet its label leaves the list.
    answer(0, 200, u"bob,12,ann,3,5");
    app.runPending();
    EXPECT_EQ(Skyloftball::opponent, std::optional<std::u16string>(u"carl"));
    EXPECT_EQ(Skyloftball::scene, 41);
    EXPECT_TRUE(Skyloftball::loadingData.empty());

    client->getNextOpponent();
    answer(1, 404, u"Couldn't find that");
    app.runPending();
    EXPECT_FALSE(Skyloftball::opponent.has_value());
    // A refusal opens the overview too, there without an opponent, so the player is not left
    // waiting in scene 41.
    EXPECT_EQ(Skyloftball::scene, 42);
}

TEST_F(OnlineReadsTest, theWinnerIsComparedExactly)
{
    struct Case
    {
        int32_t status;
        std::u16string_view body;
        int32_t scene;
    };
    // The player is ann. The exact name leads to scene 36, while Ann, differing only in case,
    // leads to scene 1 just as bob does. A refusal leaves the player in scene 15.
    for (const Case c :
         {Case{200, u"ann", 36}, Case{200, u"Ann", 1}, Case{200, u"bob", 1}, Case{404, u"", 15}})
    {
        net.sent.clear();
        // The case before may have moved the scene, so it is set again for each one.
        Skyloftball::scene = 15;
        client->seeWinner();
        answer(0, c.status, std::u16string(c.body));
        app.runPending();
        EXPECT_EQ(Skyloftball::scene, c.scene) << zid::toUtf8(c.body);
        EXPECT_TRUE(Skyloftball::loadingData.empty());
    }
}

struct BoardCase
{
    const char* name;
    bool yourMatches;
    // How the request ends: a status and body, or a failed request (status 0).
    int32_t status;
    std::u16string_view body;
    // No value means the read failed and no results are shown; an empty table means it succeeded
    // but left no rows.
    std::optional<Rows> table;
    // Compared only when a table is expected, as the index has no meaning without rows on show.
    int32_t ind;
    bool logged;
};

class Board : public OnlineReadsTest, public ::testing::WithParamInterface<BoardCase>
{
};

TEST_P(Board, replacesTheTableAndOpensTheBoard)
{
    const BoardCase& c = GetParam();
    // The scene has to be the one the request belongs to, since the reply moves on from there by
    // one: 26 to 27 or 20 to 21.
    Skyloftball::scene = c.yourMatches ? 26 : 20;
    board.showBoard(Rows{{u"old"}});
    // A value that no case expects, so an index left untouched by the reply would be noticed.
    Skyloftball::leaderboardInd = 7;
    if (c.yourMatches)
    {
        client->getYourMatches();
    }
    else
    {
        client->getMatchStats(u"leaderboard_online");
    }
    // Status 0 is this table's own sign for a failed request, which reaches the listener through
    // failed and not as a reply.
    if (c.status == 0)
    {
        fail(0);
    }
    else
    {
        answer(0, c.status, std::u16string(c.body));
    }
    app.runPending();
    EXPECT_EQ(board.boardRows(), c.table);
    if (c.table)
    {
        EXPECT_EQ(Skyloftball::leaderboardInd, c.ind);
    }
    EXPECT_EQ(Skyloftball::scene, c.yourMatches ? 27 : 21);
    EXPECT_TRUE(Skyloftball::loadingData.empty());
    EXPECT_EQ(!app.lines.empty(), c.logged);
}

// A semicolon after the last row adds no empty row. In "x,ann,1,1,1;1,ann,3,1,0" the first row is
// dropped because x is not a number, and the index is then worked out from the rows kept, so it is
// 1. An empty body is a valid table without rows and logs nothing.
INSTANTIATE_TEST_SUITE_P(
    Replies, Board,
    ::testing::Values(
        BoardCase{"ownRow", false, 200, u"1,ann,3,1,0;2,bob,1,3,1;",
                  Rows{{u"1", u"ann", u"3", u"1", u"0"}, {u"2", u"bob", u"1", u"3", u"1"}}, 1, false},
        BoardCase{"otherFirst", false, 200, u"1,bob,3,1,0", Rows{{u"1", u"bob", u"3", u"1", u"0"}}, 0, false},
        BoardCase{"empty", false, 200, u"", Rows{}, 0, false},
        BoardCase{"refused", false, 404, u"Couldn't find that", std::nullopt, 0, true},
        BoardCase{"unreadableRowDropped", false, 200, u"1,ann", Rows{}, 0, true},
        BoardCase{"ownRowAfterADroppedOne", false, 200, u"x,ann,1,1,1;1,ann,3,1,0",
                  Rows{{u"1", u"ann", u"3", u"1", u"0"}}, 1, true},
        BoardCase{"failed", false, 0, u"", std::nullopt, 0, true},
        BoardCase{"yourMatches", true, 200, u"4,7,open,9,true,0,ann,Host",
                  Rows{{u"4", u"7", u"open", u"9", u"true", u"0", u"ann", u"Host"}}, 0, false},
        BoardCase{"yourMatchesEmpty", true, 200, u"", Rows{}, 0, false},
        BoardCase{"yourMatchesRefused", true, 500, u"", std::nullopt, 0, true},
        BoardCase{"yourMatchesFailed", true, 0, u"", std::nullopt, 0, true}),
    [](const ::testing::TestParamInfo<BoardCase>& p) { return std::string(p.param.name); });

TEST_F(OnlineReadsTest, aLateBoardReplyKeepsThePlayerWhereTheyWent)
{
    Skyloftball::scene = 20;
    client->getMatchStats(u"leaderboard_online");
    // The player leaves before the answer comes. The rows are still handed over, but the scene is
    // no longer 20, so the reply must not pull the player back to the board.
    Skyloftball::scene = 12;
    answer(0, 200, u"1,bob,3,1,0");
    app.runPending();
    EXPECT_EQ(Skyloftball::scene, 12);
    EXPECT_EQ(board.boardRows(), std::optional<Rows>(Rows{{u"1", u"bob", u"3", u"1", u"0"}}));
}

// The rows go to the board screen the game shows when the reply lands; without one they are
// dropped and the board opens all the same.
TEST_F(OnlineReadsTest, aBoardReplyHandsItsRowsToTheBoardScreenOfTheMoment)
{
    Skyloftball::scene = 20;
    client->getMatchStats(u"leaderboard_online");
    // Two requests are open at once: the first is answered while another board is in place, the
    // second while there is none.
    client->getMatchStats(u"leaderboard_online");
    {
        // Takes over as the current board for the length of this block, so the rows go to it
        // although the request was sent while the fixture's board was current.
        test::RecordingBoard later;
        answer(0, 200, u"1,bob,3,1,0");
        app.runPending();
        EXPECT_EQ(later.boardRows(), std::optional<Rows>(Rows{{u"1", u"bob", u"3", u"1", u"0"}}));
        EXPECT_EQ(board.boardRows(), std::nullopt);
    }
    BoardScreen::current = nullptr;
    // The first reply moved the scene on to 21, so it goes back to 20 to let the second one open
    // the board again.
    Skyloftball::scene = 20;
    answer(1, 200, u"1,cat,3,1,0");
    app.runPending();
    EXPECT_EQ(Skyloftball::scene, 21);
    // The pointer is static, so the fixture's board is put back before the test ends.
    BoardScreen::current = &board;
    EXPECT_EQ(board.boardRows(), std::nullopt);
}

TEST_F(OnlineReadsTest, theTimeBoardOpensWhateverTheHighestLevelReplyIs)
{
    Skyloftball::scene = 13;
    client->getHighestLevel();
    // This answer also sets the 30 that the refused and the failed request below must leave as it
    // is.
    answer(0, 200, u"30");
    app.runPending();
    EXPECT_EQ(Skyloftball::highestLevel, 30);
    EXPECT_EQ(Skyloftball::scene, 14);

    // Covers both ways of getting no value: a 403 answer and a connection failure. In each the
    // board still opens, with the last known level.
    for (const bool failed : {false, true})
    {
        net.sent.clear();
        Skyloftball::scene = 13;
        client->getHighestLevel();
        if (failed)
        {
            fail(0);
        }
        else
        {
            answer(0, 403, u"Nice try, hacker");
        }
        app.runPending();
        EXPECT_EQ(Skyloftball::highestLevel, 30);
        EXPECT_EQ(Skyloftball::scene, 14);
        EXPECT_TRUE(Skyloftball::loadingData.empty());
    }
}

TEST_F(OnlineReadsTest, aSwatchAckRebuildsOnlyTheScreenItCameFrom)
{
    for (const bool left : {true, false})
    {
        net.sent.clear();
        Skyloftball::scene = 4;
        // The last argument is the scene the swatch was pressed in, which the reply compares with
        // the scene of the moment.
        client->updateData(u"color1", u"ff0000ff", 4);
        if (left)
        {
            Skyloftball::changeScene(12);
        }
        // Cleared after the move, so a true flag afterwards can only come from the reply.
        Skyloftball::sceneChanged = false;
        answer(0, 200, u"");
        app.runPending();
        EXPECT_EQ(Skyloftball::scene, left ? 12 : 4);
        // A rebuild shows as sceneChanged while the scene number stays the same. If the player has
        // left, the reply only takes its label off the list.
        EXPECT_EQ(Skyloftball::sceneChanged, !left);
        EXPECT_TRUE(Skyloftball::savingData.empty());
    }
}

// --- The profile load.

class ProfileLoadTest : public OnlineReadsTest
{
protected:
    // The base SetUp comes first because it clears the state that the sign-in and the load then
    // fill. Each test therefore starts with the first group of reads sent and unanswered.
    void SetUp() override
    {
        OnlineReadsTest::SetUp();
        Skyloftball::signIn(u"abc");
        client->set(true);
    }
    // Answers every request for `column` still unanswered.
    void answerColumn(std::u16string_view column, int32_t status, std::u16string_view body)
    {
        // Picks the latest request for the column, so after a retry or a new sign-in the older one
        // stays open. The pending tasks run before returning, so a caller can check the state at
        // once.
        const size_t i = sentFor(column);
        answer(i, status, std::u16string(body));
        app.runPending();
    }
    std::vector<std::u16string> sentColumns(size_t from = 0) const
    {
        std::vector<std::u16string> out;
        for (size_t i = from; i < net.sent.size(); ++i)
        {
            const std::u16string text = sentBody(i);
            // The searched text is 11 characters long, so at points to the first letter of the
            // column name and the next quote ends it. This relies on each body looked at having a
            // column field.
            const size_t at = text.find(u"\"column\": \"") + 11;
            out.push_back(text.substr(at, text.find(u'"', at) - at));
        }
        return out;
    }
    void answerFirstGroup(std::u16string_view colour)
    {
        // The values lie within the ranges the load allows, so they arrive in the profile without
        // being clamped.
        const std::pair<std::u16string_view, std::u16string_view> values[] = {
            {u"send_notifications", u"true"}, {u"picture", u"p1.png"},   {u"hspl", u"9"},
            {u"levelshifter", u"3"},          {u"teamsize", u"4"},       {u"brackets", u"5"},
            {u"maxteamsize", u"6"},           {u"minteamsize", u"2"},    {u"scorelimit", u"7"},
            {u"minscorelimit", u"1"},         {u"maxscorelimit", u"15"}, {u"onlinegameswon", u"8"},
            {u"onlinegameslost", u"2"},
        };
        for (const auto& [column, value] : values)
        {
            answerColumn(column, 200, value);
        }
        // Answered last because this reply decides how the load goes on: a readable colour asks
        // for the other five, anything else makes the client choose and save all six.
        answerColumn(u"color1", 200, colour);
    }
};

// Listed in the order of sending, as the tests compare the whole list. Only color1 is among the
// first reads, since its answer tells whether the other colours need to be asked for.
const std::vector<std::u16string> FIRST_GROUP = {u"send_notifications", u"picture",       u"hspl",
                                                 u"levelshifter",       u"teamsize",      u"brackets",
                                                 u"maxteamsize",        u"minteamsize",   u"scorelimit",
                                                 u"minscorelimit",      u"maxscorelimit", u"onlinegameswon",
                                                 u"onlinegameslost",    u"color1"};

TEST_F(ProfileLoadTest, fourteenItemsThenFiveColoursFillTheProfile)
{
    EXPECT_EQ(sentColumns(), FIRST_GROUP);
    EXPECT_EQ(Skyloftball::loadingData.size(), 14u);
    EXPECT_EQ(Skyloftball::loadingData.front(), u"send_notifications from set");
    // Coming back to the menu while it loads sends nothing more.
    client->set(true);
    // Calling set again in the middle of a load must not send the items twice, so the count stays
    // at 14.
    EXPECT_EQ(net.sent.size(), 14u);

    // A colour may come with a leading # and without alpha; this one becomes Color(1, 0, 0, 1).
    answerFirstGroup(u"#ff0000");
    EXPECT_EQ(sentColumns(14),
              (std::vector<std::u16string>{u"color2", u"color3", u"color4", u"frisbeecolor", u"fieldcolor"}));
    EXPECT_EQ(Skyloftball::loadedObjects.size(), 14u);
    for (const std::u16string_view c : {u"color2", u"color3", u"color4", u"frisbeecolor"})
    {
        // The last two digits are the alpha: hex 80 is 128, so the colour ends up with an alpha of
        // 128 / 255.
        answerColumn(c, 200, u"00ff0080");
    }
    // With 14 items and four more colours, 18 are in; the field colour is the one still missing.
    EXPECT_LT(Skyloftball::loadedObjects.size(), static_cast<size_t>(Skyloftball::REQUIRED_LOAD_OBJECTS));
    answerColumn(u"fieldcolor", 200, u"0000ff");
    EXPECT_EQ(Skyloftball::loadedObjects.size(), static_cast<size_t>(Skyloftball::REQUIRED_LOAD_OBJECTS));
    EXPECT_TRUE(Skyloftball::loadingData.empty());

    EXPECT_TRUE(Skyloftball::sendNotifications);
    EXPECT_EQ(Skyloftball::profilePic, std::optional<std::u16string>(u"p1.png"));
    EXPECT_EQ(Skyloftball::hspl, 9);
    EXPECT_EQ(Skyloftball::levelShifter, 3);
    EXPECT_EQ(Skyloftball::teamSize, 4);
    EXPECT_EQ(Skyloftball::brackets, 5);
    EXPECT_EQ(Skyloftball::maxScoreLimit, 15);
    EXPECT_EQ(Skyloftball::onlineGamesLost, 2);
    EXPECT_EQ(Skyloftball::col, zid::Color(1, 0, 0, 1));
    EXPECT_EQ(Skyloftball::frisbeeCol, zid::Color(0, 1, 0, 128 / 255.0f));
    EXPECT_EQ(Skyloftball::screenCol, zid::Color(0, 0, 1, 1));
    EXPECT_EQ(linesWith(u"Load: Game has loaded team size."), 1u);
    EXPECT_EQ(linesWith(u"Load: Game has loaded field color."), 1u);
    // One line for each of the 19 items, so nothing was loaded twice and no fault was logged.
    EXPECT_EQ(app.lines.size(), 19u);

    // The complete menu asks for nothing more.
    const size_t sent = net.sent.size();
    // In this scene set neither loads again nor draws new values once the profile is complete.
    client->set(true);
    EXPECT_EQ(net.sent.size(), sent);
}

TEST_F(ProfileLoadTest, aProfileWithoutColoursSavesSixDistinctOnes)
{
    // The word none is no colour, so the client takes the profile as having no colours, does not
    // ask for the other five, and goes on to choose.
    answerFirstGroup(u"none");
    EXPECT_EQ(linesWith(u"Colors: Not set yet"), 1u);
    EXPECT_EQ(linesWith(u"Load: Game has loaded all the colors."), 1u);
    // One reply completes the colour part of the profile, because the five remaining colours are
    // counted along with color1.
    EXPECT_EQ(Skyloftball::loadedObjects.size(), static_cast<size_t>(Skyloftball::REQUIRED_LOAD_OBJECTS));
    // color1 appears a second time: first as the read in the opening group, here as the first of
    // the six writes.
    EXPECT_EQ(sentColumns(14), (std::vector<std::u16string>{u"color1", u"color2", u"color3", u"color4",
                                                            u"frisbeecolor", u"fieldcolor"}));
    // The set drops duplicates, so six entries mean that no two colours have the same text form.
    std::set<std::string> distinct;
    for (const auto* c : {&Skyloftball::col, &Skyloftball::col2, &Skyloftball::col3, &Skyloftball::col4,
                          &Skyloftball::frisbeeCol, &Skyloftball::screenCol})
    {
        ASSERT_TRUE(c->has_value());
        distinct.insert(zid::toUtf8((*c)->toString()));
    }
    EXPECT_EQ(distinct.size(), 6u);
    // The writes are unanswered and still listed, while the profile already counts as loaded
    // above: loading does not wait for the saves.
    EXPECT_EQ(Skyloftball::savingData.size(), 6u);
}

TEST_F(ProfileLoadTest, coloursHeldFromTheSignedOutMenuAreKeptAndSaved)
{
    // All six are held, so nothing has to be chosen at random and each must come out of the load
    // unchanged.
    Skyloftball::col = zid::Color(1, 0, 0, 1);
    Skyloftball::col2 = zid::Color(0, 1, 0, 1);
    Skyloftball::col3 = zid::Color(0, 0, 1, 1);
    Skyloftball::col4 = zid::Color(1, 1, 0, 1);
    Skyloftball::frisbeeCol = zid::Color(0, 1, 1, 1);
    Skyloftball::screenCol = zid::Color(1, 0, 1, 1);
    // An empty body counts as no colours, the same as the word none.
    answerFirstGroup(u"");
    EXPECT_EQ(Skyloftball::col, zid::Color(1, 0, 0, 1));
    EXPECT_EQ(Skyloftball::screenCol, zid::Color(1, 0, 1, 1));
    // Color(1, 0, 1, 1) is written as ff00ffff. The five other colours were not read in this load,
    // so the request found for fieldcolor is the write.
    EXPECT_NE(sentBody(sentFor(u"fieldcolor")).find(u"\"value\": \"ff00ffff\""), std::u16string::npos);
    EXPECT_EQ(Skyloftball::loadedObjects.size(), static_cast<size_t>(Skyloftball::REQUIRED_LOAD_OBJECTS));
}

// One body is sent as the answer for five columns; the expected team size serves for the brackets
// too, as both have the same range.
struct ClampCase
{
    std::u16string_view body;
    int32_t teamSize;
    int32_t scoreLimit;
    int32_t levelShifter;
    int32_t hspl;
};

TEST_F(ProfileLoadTest, numbersAreClampedToWhatTheScreensShow)
{
    // Team size and brackets stay within 2 to 7, the score limit within 1 to 15 and the level
    // shifter within 1 to 10. The highest level has a floor of 0 and no cap. So 40 gives 7, 15, 10
    // and 40, and the largest 32-bit value passes through for the level.
    const ClampCase cases[] = {
        {u"-1", 2, 1, 1, 0},
        {u"0", 2, 1, 1, 0},
        {u"1", 2, 1, 1, 1},
        {u"7", 7, 7, 7, 7},
        {u"8", 7, 8, 8, 8},
        {u"40", 7, 15, 10, 40},
        {u"2147483647", 7, 15, 10, 2147483647},
    };
    for (const ClampCase& c : cases)
    {
        // Each case needs a new sign-in, because set sends nothing more while the load of the
        // current one is still open.
        Skyloftball::signIn(u"abc");
        client->set(true);
        for (const std::u16string_view column :
             {u"teamsize", u"brackets", u"scorelimit", u"levelshifter", u"hspl"})
        {
            answerColumn(column, 200, c.body);
        }
        EXPECT_EQ(Skyloftball::teamSize, c.teamSize) << zid::toUtf8(c.body);
        EXPECT_EQ(Skyloftball::brackets, c.teamSize) << zid::toUtf8(c.body);
        EXPECT_EQ(Skyloftball::scoreLimit, c.scoreLimit) << zid::toUtf8(c.body);
        EXPECT_EQ(Skyloftball::levelShifter, c.levelShifter) << zid::toUtf8(c.body);
        EXPECT_EQ(Skyloftball::hspl, c.hspl) << zid::toUtf8(c.body);
    }
}

TEST_F(ProfileLoadTest, filterBoundsComeInOrderWhicheverArrivesFirst)
{
    // The answers come the wrong way round, with a maximum of 3 and a minimum of 6. The two are
    // exchanged to 3 and 6 and not clamped to one another; likewise 12 and 4 become 4 and 12.
    answerColumn(u"maxteamsize", 200, u"3");
    answerColumn(u"minteamsize", 200, u"6");
    answerColumn(u"minscorelimit", 200, u"12");
    answerColumn(u"maxscorelimit", 200, u"4");
    EXPECT_EQ(Skyloftball::minTeamSize, 3);
    EXPECT_EQ(Skyloftball::maxTeamSize, 6);
    EXPECT_EQ(Skyloftball::minScoreLimit, 4);
    EXPECT_EQ(Skyloftball::maxScoreLimit, 12);
}

TEST_F(ProfileLoadTest, theNotificationFlagIsTrueOnlyForTrue)
{
    // The case of the letters does not matter, but any other word, and an empty body, counts as
    // false.
    for (const auto& [body, flag] : {std::pair{u"TRUE", true}, std::pair{u"True", true},
                                     std::pair{u"yes", false}, std::pair{u"", false}})
    {
        // Set to the opposite first, so the check holds only if the reply really wrote the flag.
        Skyloftball::sendNotifications = !flag;
        Skyloftball::signIn(u"abc");
        client->set(true);
        answerColumn(u"send_notifications", 200, body);
        EXPECT_EQ(Skyloftball::sendNotifications, flag) << zid::toUtf8(body);
    }
}

TEST_F(ProfileLoadTest, aFailedItemIsAskedOnceMoreThenTakesItsStartValue)
{
    // An old value is in place to show that the second failure replaces it with the start value
    // instead of keeping it.
    Skyloftball::profilePic = u"old.png";
    fail(sentFor(u"picture"));
    app.runPending();
    EXPECT_EQ(net.sent.size(), 15u);
    EXPECT_EQ(sentColumns(14), std::vector<std::u16string>{u"picture"});
    // sentFor now finds the second request, at index 14, and not the one that has already failed.
    fail(sentFor(u"picture"));
    app.runPending();
    // No third request follows. The item takes its start value and counts as loaded, so one
    // lasting failure cannot hold up the whole profile.
    EXPECT_EQ(net.sent.size(), 15u);
    EXPECT_EQ(Skyloftball::profilePic, std::optional<std::u16string>(u"UnknownUser.png"));
    EXPECT_EQ(linesWith(u"Load: Game has loaded profile picture."), 1u);

    // An unreadable number takes its clamped start value at once.
    answerColumn(u"teamsize", 200, u"four");
    // The item was answered with status 200, so it is not asked for again, and the start value is
    // raised to the lower bound of 2.
    EXPECT_EQ(Skyloftball::teamSize, 2);
    EXPECT_EQ(linesWith(u"Load: Game has loaded team size."), 1u);
    // The picture and the team size are the two items settled so far, the failed one included.
    EXPECT_EQ(Skyloftball::loadedObjects.size(), 2u);
    EXPECT_EQ(net.sent.size(), 15u);
}

TEST_F(ProfileLoadTest, aColourThatCannotBeHadIsOneTheOthersDoNotUse)
{
    answerFirstGroup(u"#ff0000");
    for (const std::u16string_view c : {u"color2", u"color3", u"color4", u"frisbeecolor"})
    {
        answerColumn(c, 200, u"00ff00");
    }
    // Not a readable colour, and by now the other five are known, so a replacement can be picked
    // that differs from them.
    answerColumn(u"fieldcolor", 200, u"xyz");
    ASSERT_TRUE(Skyloftball::screenCol.has_value());
    // Red and green are the only colours in use here, so these two checks cover all five others.
    EXPECT_NE(*Skyloftball::screenCol, zid::Color(1, 0, 0, 1));
    EXPECT_NE(*Skyloftball::screenCol, zid::Color(0, 1, 0, 1));
    EXPECT_EQ(Skyloftball::loadedObjects.size(), static_cast<size_t>(Skyloftball::REQUIRED_LOAD_OBJECTS));
}

TEST_F(ProfileLoadTest, aReplyOfAnEarlierSignInIsNotStored)
{
    // Taken before the new sign-in, because afterwards sentFor would find the new load's request
    // for the same column.
    const size_t oldTeamSize = sentFor(u"teamsize");
    Skyloftball::signIn(u"other");
    client->set(true);
    // Differs from the 6 in the late reply, so storing that reply would show.
    Skyloftball::teamSize = 3;
    answer(oldTeamSize, 200, u"6");
    app.runPending();
    EXPECT_EQ(Skyloftball::teamSize, 3);
    // The late reply must not count towards the new load either, or the profile could seem
    // complete too early.
    EXPECT_TRUE(Skyloftball::loadedObjects.empty());
    // Its label left the list; the new load's own request is still there.
    EXPECT_EQ(
        std::count(Skyloftball::loadingData.begin(), Skyloftball::loadingData.end(), u"teamsize from set"),
        1);
}

TEST_F(ProfileLoadTest, refusalsRestartTwiceASecondApartThenSignOut)
{
    const uint64_t first = Skyloftball::signInGeneration;
    // The first refusal restarts at once, which shows as a new generation. The next one belongs to
    // the load already given up and must not use up another attempt.
    answerColumn(u"teamsize", 403, u"Nice try, hacker");
    // Two refusals of one load restart it once.
    answerColumn(u"hspl", 403, u"Nice try, hacker");
    EXPECT_EQ(Skyloftball::signInGeneration, first + 1);
    EXPECT_EQ(Skyloftball::scene, 1);
    // A restart returns to scene 1 but sends nothing by itself; the reads go out again when set is
    // called.
    client->set(true);

    answerColumn(u"teamsize", 403, u"Nice try, hacker");
    // Taken just after the refusal was handled, so slightly less than the full second may be
    // measured. The lower bound below is therefore 900 milliseconds.
    const auto restarted = std::chrono::steady_clock::now();
    // The second restart is delayed, so the loop keeps running posted tasks until the generation
    // moves on. The limit of three seconds keeps a missing restart from hanging the test.
    while (Skyloftball::signInGeneration == first + 1 &&
           std::chrono::steady_clock::now() - restarted < std::chrono::seconds(3))
    {
        app.runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(Skyloftball::signInGeneration, first + 2);
    EXPECT_GE(std::chrono::steady_clock::now() - restarted, std::chrono::milliseconds(900));
    // Both restarts keep the player signed in with the same code; the pointer is checked for null
    // before it is read.
    EXPECT_EQ(Skyloftball::lumcode.load() == nullptr ? u"" : *Skyloftball::lumcode.load(), u"abc");
    client->set(true);

    // The third refused load is the last: it signs out and leaves a message in place of another
    // restart.
    answerColumn(u"teamsize", 403, u"Nice try, hacker");
    EXPECT_EQ(*Skyloftball::lumcode.load(), u"unset");
    EXPECT_EQ(Skyloftball::lumcodeError, u"Profile\nUnavailable");
    EXPECT_EQ(Skyloftball::scene, 1);
}

TEST_F(ProfileLoadTest, aLockedAccountSignsOutAtOnce)
{
    // Unlike the general refusal, which is tried again twice, this body ends the sign-in on its
    // first appearance.
    answerColumn(u"scorelimit", 403, u"Your account is locked");
    EXPECT_EQ(*Skyloftball::lumcode.load(), u"unset");
    EXPECT_EQ(Skyloftball::lumcodeError, u"Locked\nAccount");
}

// --- The randomisations that share set.

TEST_F(OnlineReadsTest, randomisingMatchSettingsWritesThemAndSixDistinctColours)
{
    // In these two scenes set draws new match settings instead of loading the profile. Scene 33
    // draws and writes the brackets as well.
    for (const int32_t scene : {3, 33})
    {
        net.sent.clear();
        Skyloftball::scene = scene;
        client->set(true);
        std::vector<std::u16string> columns;
        for (size_t i = 0; i < net.sent.size(); ++i)
        {
            const std::u16string text = sentBody(i);
            // Skips the 11 characters of the searched text to reach the column name, as
            // sentColumns does for the profile tests.
            const size_t at = text.find(u"\"column\": \"") + 11;
            columns.push_back(text.substr(at, text.find(u'"', at) - at));
        }
        const std::vector<std::u16string> expected =
            scene == 33 ? std::vector<std::u16string>{u"brackets", u"teamsize", u"scorelimit"}
                        : std::vector<std::u16string>{u"teamsize", u"scorelimit"};
        // No colour column is among the writes: the six colours checked below change in memory
        // only.
        EXPECT_EQ(columns, expected);
        // The drawn values must lie in the same ranges to which a loaded profile is clamped, 2 to
        // 7 here and 1 to 15 for the score limit.
        EXPECT_GE(Skyloftball::teamSize, 2);
        EXPECT_LE(Skyloftball::teamSize, 7);
        EXPECT_GE(Skyloftball::scoreLimit, 1);
        EXPECT_LE(Skyloftball::scoreLimit, 15);
        std::set<std::string> distinct;
        for (const auto* c : {&Skyloftball::col, &Skyloftball::col2, &Skyloftball::col3, &Skyloftball::col4,
                              &Skyloftball::frisbeeCol, &Skyloftball::screenCol})
        {
            // The inner dereference needs a value in each optional, and SetUp left them empty, so
            // the first pass relies on set having filled all six.
            distinct.insert(zid::toUtf8((*c)->toString()));
        }
        EXPECT_EQ(distinct.size(), 6u);
    }

    net.sent.clear();
    Skyloftball::scene = 4;
    // With false, the same scene that otherwise loads the profile draws a new level shifter and
    // writes that one column.
    client->set(false);
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_NE(sentBody(0).find(u"\"column\": \"levelshifter\""), std::u16string::npos);
    EXPECT_GE(Skyloftball::levelShifter, 1);
    EXPECT_LE(Skyloftball::levelShifter, 10);
}

TEST_F(OnlineReadsTest, theMenuLoadsNothingWhenNobodyIsSignedIn)
{
    // The sign-in stores the marker for nobody, which set recognises, so no request goes out with
    // it as a code.
    Skyloftball::signIn(std::u16string(Skyloftball::UNSET));
    client->set(true);
    EXPECT_TRUE(net.sent.empty());
}

} // namespace
} // namespace skyloftball
