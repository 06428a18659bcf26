// The reads and the profile load against the real web service on loopback, behind its scripted
// front (which holds, refuses or breaks the requests a script names), through the engine's HTTPS
// client trusting the service's own CA.

#include "OnlineServerSupport.hpp"
#include "WebServiceFixture.hpp"
#include "Zid.hpp"
#include "game/Skyloftball.hpp"
#include "game/online/OnlineClient.hpp"
#include "game/online/ReplyRows.hpp"
#include "support/FakeApplication.hpp"
#include "testmode/ScriptedFront.hpp"
#include "utils/Text.hpp"
#include "web/Router.hpp"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

using server::ScriptedFault;
using server::test::Player;

// The game keeps its state in static members that outlive a test, so SetUp puts back the ones
// these tests read. A test that changes other statics has to clean them up itself.
class OnlineReadsServerTest : public test::OnlineServerFixture
{
protected:
    void SetUp() override
    {
        // The game reaches its application through this static pointer, so it has to point at this
        // test's own fake before the client starts.
        zid::Zid::app = &app;
        Skyloftball::loadingData.clear();
        Skyloftball::savingData.clear();
        Skyloftball::loadedObjects.clear();
        Skyloftball::noSave = false;
        Skyloftball::scene = 4;
        Skyloftball::notSavedFrames = 0;
        // An empty optional means that no results are shown, which differs from a table with no
        // rows.
        board.showBoard(std::nullopt);
        Skyloftball::lumcodeError.clear();
        Skyloftball::priority2 = u"wld";
        Skyloftball::matchType = u"Independent";
        for (auto* c : {&Skyloftball::col, &Skyloftball::col2, &Skyloftball::col3, &Skyloftball::col4,
                        &Skyloftball::frisbeeCol, &Skyloftball::screenCol})
        {
            c->reset();
        }
        // The client starts after the lists and flags are cleared, so no leftover label of an
        // earlier test can look like a request in flight.
        startClient();
        Skyloftball::name.store(std::u16string(u"ann"));
    }

    // Joins the log as UTF-8 because the failure messages it is streamed into take narrow text.
    std::string allLines() const
    {
        std::string out;
        for (const std::u16string& line : logLines())
        {
            out += zid::toUtf8(line) + "\n";
        }
        return out;
    }
    // Compares the tag alone, for tests that care how many lines of a kind were logged and not how
    // they are worded.
    size_t linesTagged(std::u16string_view tag) const
    {
        return static_cast<size_t>(std::count_if(app.lines.begin(), app.lines.end(),
                                                 [&](const auto& line) { return line.tag == tag; }));
    }
};

TEST_F(OnlineReadsServerTest, theBoardsAndTheHighestLevelComeFromTheService)
{
    // The board opens only from the scene that asked for it: the reply takes 20 to 21, and below
    // 26 to 27 and 13 to 14.
    Skyloftball::scene = 20;
    client->getMatchStats(u"leaderboard_online");
    ASSERT_TRUE(settle());
    EXPECT_EQ(Skyloftball::scene, 21);
    // These two checks stop the test before front() would be called on a missing or empty table.
    ASSERT_TRUE(board.boardRows().has_value());
    ASSERT_FALSE(board.boardRows()->empty());
    // The player's own row comes first.
    EXPECT_EQ(board.boardRows()->front()[1], u"ann");
    // An index of 1 goes with the player's own row being first; a board without that shows 0.
    EXPECT_EQ(Skyloftball::leaderboardInd, 1);

    Skyloftball::teamSize = 3;
    Skyloftball::scoreLimit = 5;
    // The match is created first so that the list of the player's own matches has exactly one row,
    // whose id is then known.
    client->addMatch(true);
    ASSERT_TRUE(settle());
    const int64_t id = Skyloftball::currentMatchId;
    Skyloftball::scene = 26;
    client->getYourMatches();
    ASSERT_TRUE(settle());
    EXPECT_EQ(Skyloftball::scene, 27);
    ASSERT_TRUE(board.boardRows().has_value());
    ASSERT_EQ(board.boardRows()->size(), 1u);
    const auto& row = board.boardRows()->front();
    EXPECT_EQ(row[3], zid::fromUtf8(std::to_string(id)));
    EXPECT_EQ(row[6], u"ann");
    EXPECT_EQ(row[7], u"Host");
    // The stats board above left 1 here, so 0 shows that this reply set the index again.
    EXPECT_EQ(Skyloftball::leaderboardInd, 0);

    Skyloftball::scene = 13;
    // Starts below any level the service could report, so the check for 0 or more passes only if
    // the reply was stored.
    Skyloftball::highestLevel = -1;
    client->getHighestLevel();
    ASSERT_TRUE(settle());
    EXPECT_EQ(Skyloftball::scene, 14);
    EXPECT_GE(Skyloftball::highestLevel, 0);
    EXPECT_TRUE(app.lines.empty()) << allLines();
}

// Three wins of a new player's first level against the service (which takes times only up to
// one level past the highest passed): the first time is saved (none was stored), a slower one
// only settles the time, a faster one is saved again; then the highest level passed is raised
// and its save opens the new-level announcements.
TEST_F(OnlineReadsServerTest, aWonLevelsReportsSaveTheBetterTimeAndRaiseTheHighestLevel)
{
    Skyloftball::singlePlayerLevel = 1;
    struct Case
    {
        int32_t frames;
        // A read alone counts 1; a read followed by a save counts 2. So 900 gives 2 as nothing was
        // stored, 950 gives 1 against 900, and 800 gives 2.
        size_t requests;
    };
    for (const Case c : {Case{900, 2}, Case{950, 1}, Case{800, 2}})
    {
        // Cleared for each case, so a true flag afterwards comes from this report and not from the
        // previous one.
        Skyloftball::updatedTime = false;
        // The front keeps the requests of earlier cases, so each case is measured as a difference.
        const size_t before = front->recordings().size();
        client->reportLevelTime(1, c.frames);
        ASSERT_TRUE(settle()) << c.frames;
        EXPECT_TRUE(Skyloftball::updatedTime) << c.frames;
        EXPECT_EQ(front->recordings().size() - before, c.requests) << c.frames;
    }

    // Level 1 has to be above the level held here, or the report would have nothing to raise.
    Skyloftball::hspl = 0;
    Skyloftball::otherPlayerAcceptsLevelNotifications = false;
    client->reportHighestLevel(1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(Skyloftball::hspl, 1);
    EXPECT_TRUE(Skyloftball::otherPlayerAcceptsLevelNotifications);
    // Only the first read found no stored time; nothing was refused.
    EXPECT_EQ(logLines(),
              std::vector<std::u16string>{
                  u"getData: Notice: Data was not found when getting leveltime from single player win"});
    // SetUp does not reset these two statics, so they are put back here for the tests that follow.
    Skyloftball::otherPlayerAcceptsLevelNotifications = false;
    Skyloftball::updatedTime = false;
}

TEST_F(OnlineReadsServerTest, theDenyAndTheMatchReadsAreTheBodiesTheServiceServes)
{
    Skyloftball::teamSize = 3;
    Skyloftball::scoreLimit = 5;
    client->addMatch(true);
    ASSERT_TRUE(settle());
    const int64_t id = Skyloftball::currentMatchId;
    // Both requests go out without a wait between them, so the checks below must not depend on
    // which reaches the front first.
    client->denyMatch(id);
    client->seeWinner();
    ASSERT_TRUE(settle());
    EXPECT_EQ(linesTagged(u"denyMatch"), 0u);

    const auto recorded = front->recordings();
    ASSERT_EQ(recorded.size(), 3u);
    std::string deny;
    std::string winner;
    // The front holds three requests: the added match, the deny and the winner read. The added
    // match's body also lands in winner, but it was settled before the read was sent, so the
    // read's body overwrites it.
    for (const auto& r : recorded)
    {
        (r.path() == "/denyskyloftballmatch" ? deny : winner) = r.body;
    }
    // The whole body is compared, including the order of the fields. Texts are quoted, while the
    // match id is a bare number.
    EXPECT_EQ(deny, server::test::gameBody({{"lumcode", "\"" + ann.digest + "\""},
                                            {"game", "\"skyloftball\""},
                                            {"player", "\"ann\""},
                                            {"matchid", std::to_string(id)}}));
    EXPECT_NE(
        winner.find("\"match_id\": " + std::to_string(id) + ",\n        \"column\": \"tournamentwinner\""),
        std::string::npos)
        << winner;
}

// One way in which a board read can go wrong, with the single log line it must leave. The status
// and body matter for scripted answers; the broken connections carry 200 and an empty body as
// fillers.
struct ReadFaultCase
{
    const char* name;
    ScriptedFault fault;
    int status;
    const char* body;
    std::u16string_view line;
};

class ReadFaults : public OnlineReadsServerTest, public ::testing::WithParamInterface<ReadFaultCase>
{
};

TEST_P(ReadFaults, aBoardLogsItsLineAndStillOpensWithoutResults)
{
    const ReadFaultCase& c = GetParam();
    front->addScript(server::Script{"/getinfo", "leaderboard_online", 1, c.fault, c.status, c.body});
    Skyloftball::scene = 20;
    // An old table is on show beforehand, so an empty optional afterwards proves that the failed
    // read took it down.
    board.showBoard(skyloftball::Rows{{u"old"}});
    client->getMatchStats(u"leaderboard_online");
    // A hung request ends only when the client gives up on it, so the wait covers two full
    // time-outs and some margin.
    ASSERT_TRUE(settle(500 + 2 * TIME_OUT_MILLIS + 2000));
    if (c.fault == ScriptedFault::Hang)
    {
        // Released only after the client has settled, so the logged line comes from the client's
        // own time-out and not from a late answer.
        front->releaseHangs();
    }
    EXPECT_EQ(logLines(), std::vector<std::u16string>{std::u16string(c.line)});
    EXPECT_FALSE(board.boardRows().has_value());
    EXPECT_EQ(Skyloftball::scene, 21);
}

// A refusal that gives a reason after the full stop logs just that part, so "Nice try, hacker.
// why" becomes " why", with its space kept. An empty body or a broken connection leaves nothing
// between "Error: " and " when", hence the two spaces.
INSTANTIATE_TEST_SUITE_P(
    Statuses, ReadFaults,
    ::testing::Values(
        ReadFaultCase{
            "notFound", ScriptedFault::Answer, 404, "Couldn't find that",
            u"getData: Notice: Data was not found when getting leaderboard_online in setLeaderboard"},
        ReadFaultCase{"hackerWithReason", ScriptedFault::Answer, 403, "Nice try, hacker. why",
                      u"getData: Error:  why when getting leaderboard_online in setLeaderboard"},
        ReadFaultCase{"hacker", ScriptedFault::Answer, 403, "Nice try, hacker",
                      u"getData: Error: Nice try, hacker when getting leaderboard_online in setLeaderboard"},
        ReadFaultCase{"serverError", ScriptedFault::Answer, 500, "",
                      u"getData: Error:  when getting leaderboard_online in setLeaderboard"},
        ReadFaultCase{"brokenStatusLine", ScriptedFault::BrokenStatusLine, 200, "",
                      u"getData: Error:  when getting leaderboard_online in setLeaderboard"},
        ReadFaultCase{"reset", ScriptedFault::Reset, 200, "",
                      u"getData: Error:  when getting leaderboard_online in setLeaderboard"},
        ReadFaultCase{"hang", ScriptedFault::Hang, 200, "",
                      u"getData: Error:  when getting leaderboard_online in setLeaderboard"}),
    [](const ::testing::TestParamInfo<ReadFaultCase>& p) { return std::string(p.param.name); });

TEST_F(OnlineReadsServerTest, anUnreadableRowIsDroppedWithOneLineAndTheBoardOpensWithoutIt)
{
    // The row has two fields where a row of this board has five, so it cannot be read although the
    // status is 200.
    front->addScript(
        server::Script{"/getinfo", "leaderboard_online", 1, ScriptedFault::Answer, 200, "1,ann"});
    Skyloftball::scene = 20;
    board.showBoard(skyloftball::Rows{{u"old"}});
    client->getMatchStats(u"leaderboard_online");
    ASSERT_TRUE(settle());
    EXPECT_EQ(logLines(),
              std::vector<std::u16string>{
                  u"getData: Dropped rows that could not be read (1) when getting leaderboard_online in "
                  u"setLeaderboard"});
    // The read itself succeeded, so the table is present and empty, unlike the missing table after
    // a refusal.
    EXPECT_EQ(board.boardRows(), std::optional<Rows>(Rows{}));
    EXPECT_EQ(Skyloftball::scene, 21);
}

// The count alone is not enough: a profile without colours counts as loaded while the writes of
// its chosen colours are still under way, so both request lists must be empty too.
bool profileComplete()
{
    return Skyloftball::loadedObjects.size() >= static_cast<size_t>(Skyloftball::REQUIRED_LOAD_OBJECTS) &&
           Skyloftball::loadingData.empty() && Skyloftball::savingData.empty();
}

TEST_F(OnlineReadsServerTest, aProfileWithColoursLoadsInNineteenReads)
{
    // Colours travel as eight hex digits, red, green, blue, then alpha, so ff0000ff reads back as
    // Color(1, 0, 0, 1).
    client->updateData(u"color1", u"ff0000ff");
    client->updateData(u"color2", u"00ff00ff");
    client->updateData(u"color3", u"ffff00ff");
    client->updateData(u"color4", u"00ffffff");
    client->updateData(u"frisbeecolor", u"ff00ffff");
    client->updateData(u"fieldcolor", u"0000ffff");
    client->updateData(u"teamsize", 6);
    ASSERT_TRUE(settle());
    // The seven writes above are recorded as well and have to be left out of the count of reads.
    const size_t writes = front->recordings().size();

    Skyloftball::signIn(zid::fromUtf8(ann.code));
    client->set(true);
    ASSERT_TRUE(runUntil(profileComplete));
    // Fourteen reads go out first, color1 among them; as color1 is set, the five other colours
    // follow, which makes 19.
    EXPECT_EQ(front->recordings().size() - writes, 19u);
    EXPECT_EQ(linesTagged(u"Load"), 19u);
    // With 19 lines tagged Load, a total of 19 means that nothing else was logged, such as a
    // refusal.
    EXPECT_EQ(app.lines.size(), 19u) << allLines();
    EXPECT_EQ(Skyloftball::teamSize, 6);
    EXPECT_EQ(Skyloftball::col, zid::Color(1, 0, 0, 1));
    EXPECT_EQ(Skyloftball::screenCol, zid::Color(0, 0, 1, 1));
    EXPECT_EQ(Skyloftball::profilePic, std::optional<std::u16string>(u"UnknownUser.png"));
}

TEST_F(OnlineReadsServerTest, aProfileWithoutColoursSavesTheChosenOnes)
{
    Skyloftball::signIn(zid::fromUtf8(ann.code));
    client->set(true);
    ASSERT_TRUE(runUntil(profileComplete));
    EXPECT_EQ(linesTagged(u"Colors"), 1u);
    // 13 reads, colour 1, then its six writes.
    EXPECT_EQ(front->recordings().size(), 20u);

    // The next sign-in reads the saved colours back.
    const auto saved = Skyloftball::frisbeeCol;
    // Emptied so that the value compared at the end must have come back from the service.
    Skyloftball::frisbeeCol.reset();
    Skyloftball::signIn(zid::fromUtf8(ann.code));
    client->set(true);
    ASSERT_TRUE(runUntil(profileComplete));
    // Exact equality also shows that a chosen colour survives being written as hex digits and read
    // again.
    EXPECT_EQ(Skyloftball::frisbeeCol, saved);
}

TEST_F(OnlineReadsServerTest, aHeldReplyOfTheFormerSignInIsNotStoredAfterANewOne)
{
    const Player bob = service.addPlayer("bob");
    // Ann gets a team size that bob does not have, so a reply stored in the wrong profile would
    // show.
    client->updateData(u"teamsize", 6);
    ASSERT_TRUE(settle());
    front->addScript(server::Script{"/getinfo", "teamsize", 1, ScriptedFault::Hang, 200, ""});
    Skyloftball::signIn(zid::fromUtf8(ann.code));
    client->set(true);
    // One write and fourteen first reads make 15. Waiting for them ensures that ann's read is
    // already held at the front when bob signs in.
    ASSERT_TRUE(front->waitForRecordings(15, 3000));

    Skyloftball::signIn(zid::fromUtf8(bob.code));
    client->set(true);
    ASSERT_TRUE(runUntil(profileComplete, 8000));
    const uint64_t bobsSignIn = Skyloftball::signInGeneration;
    const int32_t bobsTeamSize = Skyloftball::teamSize;
    // If bob's value were 6 as well, the comparison at the end could not tell the two replies
    // apart.
    ASSERT_NE(bobsTeamSize, 6);
    // Ann's held answer (or its time-out) arrives now, into bob's profile.
    front->releaseHangs();
    ASSERT_TRUE(settle(2 * TIME_OUT_MILLIS + 2000));
    EXPECT_EQ(Skyloftball::teamSize, bobsTeamSize);
    // An unchanged generation shows that the old request's end did not restart bob's load either.
    EXPECT_EQ(Skyloftball::signInGeneration, bobsSignIn);
    EXPECT_EQ(*Skyloftball::lumcode.load(), zid::fromUtf8(bob.code));
}

TEST_F(OnlineReadsServerTest, aLockedAccountLeavesTheProfileUnloaded)
{
    // One locked answer among the first reads is enough to end the sign-in, whatever the others
    // return.
    front->addScript(
        server::Script{"/getinfo", "hspl", 1, ScriptedFault::Answer, 403, "Your account is locked"});
    Skyloftball::signIn(zid::fromUtf8(ann.code));
    client->set(true);
    // The profile will not complete here, so the test waits for the message instead of
    // profileComplete.
    ASSERT_TRUE(runUntil([] { return Skyloftball::lumcodeError == u"Locked\nAccount"; }));
    EXPECT_EQ(*Skyloftball::lumcode.load(), u"unset");
    // The other reads of the load may still be under way, so they are drained before the fixture
    // goes.
    ASSERT_TRUE(settle());
}

} // namespace
} // namespace skyloftball
