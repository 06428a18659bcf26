/*
 * Drives the online client against a recording network and checks the requests it writes and what
 * each kind of reply does to the game. A test calls an operation, reads the kept request, then
 * answers or fails its listener by hand. The effects on labels, scene and NOT SAVED are posted to
 * the application, so they show only once the test runs the pending tasks. The game's state is
 * static and shared between tests, so the fixture sets it again before each one. The held-drop
 * tests also move a clock of their own, which decides when a lost write is tried again.
 */
#include "game/online/OnlineClient.hpp"

#include "OnlineClientSupport.hpp"
#include "Zid.hpp"
#include "game/Skyloftball.hpp"
#include "graphics/Color.hpp"
#include "support/FakeApplication.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <chrono>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

using namespace std::chrono_literals;
using test::ABC;
using test::bodyOf;
using test::SITE;

// Records what its reply gives; the label's removal is the game's own (ReplyListener).
class RecordingReply : public ReplyListener
{
public:
    // The vector is kept by reference, so it must outlive the reply and any task the reply has
    // posted. The tests pass the fixture's own `statuses`, which lives until the test has ended.
    RecordingReply(std::u16string label_, std::vector<int32_t>& statuses_)
        : ReplyListener(std::move(label_)), statuses(statuses_)
    {
    }
    void replied(int32_t status, std::u16string_view) override
    {
        // A reply may arrive off the main thread, so the label list and the vector are touched
        // only in a posted task. The label and status are captured by value and the vector by
        // reference, so the task needs nothing of this object, which may be gone when it runs.
        zid::Zid::app->postRunnable(
            [label_ = getLabel(), status, &statuses_ = statuses]
            {
                removeLabel(label_);
                statuses_.push_back(status);
            });
    }

private:
    std::vector<int32_t>& statuses;
};

// Adds the game's starting state to the recorded client. The client is a member of the base
// fixture, so it is built before SetUp runs and therefore before `Zid::app` is set; its
// constructor must not need the application.
class OnlineClientTest : public test::RecordedClientTest
{
protected:
    void SetUp() override
    {
        // The client logs and posts tasks through this pointer, so it has to be set before a test
        // makes its first call. The base's TearDown sets it back to null after destroying the
        // client.
        zid::Zid::app = &app;
        // This is the signed-in code whose digest `bodyOf` expects in the bodies.
        Skyloftball::lumcode.store(std::u16string(u"abc"));
        Skyloftball::loadingData.clear();
        Skyloftball::savingData.clear();
        Skyloftball::noSave = false;
        // Scene 4 is the starting point the tests compare with: a write that must not change the
        // scene is expected to leave 4 here.
        Skyloftball::scene = 4;
        Skyloftball::updatedTime = false;
        Skyloftball::otherPlayerAcceptsLevelNotifications = false;
        Skyloftball::notSavedFrames = 0;
        Skyloftball::currentMatchId = 0;
        Skyloftball::sendNotifications = false;
        Skyloftball::matchHost = false;
        Skyloftball::online = false;
    }

    std::vector<int32_t> statuses;
};

// One operation and the request it must produce. `call` runs after SetUp, so it also sets whatever
// game state its operation reads, such as the match id or the team size.
struct WireCase
{
    const char* name;
    std::function<void(OnlineClient&, std::vector<int32_t>&)> call;
    std::u16string_view path;
    // Only the part after the game's name; `bodyOf` puts the digest and the game before it and the
    // closing brace after it. It therefore starts with a comma, and its white space counts because
    // the bodies are compared whole.
    std::u16string_view fields;
    // True when the label belongs in `savingData`, false when it belongs in `loadingData`.
    bool saving;
    // The exact entry expected in the list. It often differs from the column: a number written to
    // `teamsize` is listed as `set teamsize`, and `deletematch` as `match deletion`.
    std::u16string_view label;
    // True when `noSave` must keep the operation from sending and from listing a label. Reads and
    // the match and tournament writes have false here and go out regardless.
    bool stoppedByNoSave;
};

// Both tests below run for every case in the catalogue, so a new case must hold with `noSave` off
// and with it on.
class Wire : public OnlineClientTest, public ::testing::WithParamInterface<WireCase>
{
};

TEST_P(Wire, sendsTheBodyPathAndLabelOfItsOperation)
{
    const WireCase& c = GetParam();
    c.call(*client, statuses);
    // An ASSERT, because the lines below index the first request and would read past the end if
    // none was sent.
    ASSERT_EQ(net.sent.size(), 1u);
    const auto& request = *net.sent[0].request;
    EXPECT_EQ(request.getMethod(), u"POST");
    EXPECT_EQ(request.getUrl(), std::u16string(SITE) + std::u16string(c.path));
    EXPECT_EQ(request.getHeaders().get(u"Content-Type"), std::u16string(u"application/json"));
    EXPECT_EQ(request.getTimeOut(), 10000);
    EXPECT_FALSE(request.getFollowRedirects());
    EXPECT_EQ(sentBody(0), bodyOf(c.fields));
    // The label must be in the list the case names and the other list must stay empty, so a read
    // listed as a save fails here even if its label is right.
    const auto& pending = c.saving ? Skyloftball::savingData : Skyloftball::loadingData;
    const auto& other = c.saving ? Skyloftball::loadingData : Skyloftball::savingData;
    EXPECT_EQ(pending, std::vector<std::u16string>{std::u16string(c.label)});
    EXPECT_TRUE(other.empty());
}

TEST_P(Wire, noSaveStopsOnlyTheSettingsWrites)
{
    const WireCase& c = GetParam();
    Skyloftball::noSave = true;
    c.call(*client, statuses);
    // Comparing with the flag checks both directions: a stopped write must send nothing, and an
    // operation that is not stopped must still send. The next line asks the same of the labels, so
    // a stopped write cannot leave one behind that no reply would remove.
    EXPECT_EQ(net.sent.empty(), c.stoppedByNoSave);
    EXPECT_EQ(Skyloftball::savingData.empty() && Skyloftball::loadingData.empty(), c.stoppedByNoSave);
}

// The text form of `updateData` treats a value starting with `time:` apart: column `12` with
// `time:9342` is sent as column `leveltime`, value `9342` and level `12`, while the label stays
// `time:9342`. Other text is escaped for JSON, so a quote, a backslash and a line feed each become
// two characters. Numbers go without quotes, negative ones included.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, Wire,
    ::testing::Values(
        WireCase{"getUser",
                 [](OnlineClient& o, std::vector<int32_t>& s)
                 {
                     // The code being tried is hashed, not the one signed in.
                     Skyloftball::lumcode.store(std::u16string(u"other"));
                     o.getUser(u"abc",
                               std::make_unique<RecordingReply>(u"username from enterCodeListener", s));
                 },
                 GETINFO_PATH, u",\n        \"column\": \"username\"", false,
                 u"username from enterCodeListener", false},
        WireCase{"getData",
                 [](OnlineClient& o, std::vector<int32_t>& s)
                 { o.getData(u"teamsize", std::make_unique<RecordingReply>(u"teamsize in set", s)); },
                 GETINFO_PATH, u",\n        \"column\": \"teamsize\"", false, u"teamsize in set", false},
        WireCase{"colour",
                 [](OnlineClient& o, std::vector<int32_t>&) { o.updateData(u"color1", u"00ff00ff"); },
                 UPDATEINFO_PATH, u",\n        \"column\": \"color1\",\n        \"value\": \"00ff00ff\"",
                 true, u"color1", true},
        WireCase{
            "levelTime", [](OnlineClient& o, std::vector<int32_t>&) { o.updateData(u"12", u"time:9342"); },
            UPDATEINFO_PATH,
            u",\n        \"column\": \"leveltime\",\n        \"value\": \"9342\",\n        \"level\": \"12\"",
            true, u"time:9342", true},
        WireCase{"textWithScene",
                 [](OnlineClient& o, std::vector<int32_t>&) { o.updateData(u"fieldcolor", u"a\"b\\c\n", 4); },
                 UPDATEINFO_PATH,
                 u",\n        \"column\": \"fieldcolor\",\n        \"value\": \"a\\\"b\\\\c\\n\"", true,
                 u"set fieldcolor", true},
        WireCase{"number", [](OnlineClient& o, std::vector<int32_t>&) { o.updateData(u"teamsize", 3); },
                 UPDATEINFO_PATH, u",\n        \"column\": \"teamsize\",\n        \"value\": 3", true,
                 u"set teamsize", true},
        WireCase{"numberWithScene",
                 [](OnlineClient& o, std::vector<int32_t>&) { o.updateData(u"levelshifter", -2, 12); },
                 UPDATEINFO_PATH, u",\n        \"column\": \"levelshifter\",\n        \"value\": -2", true,
                 u"set levelshifter", true},
        WireCase{"hspl", [](OnlineClient& o, std::vector<int32_t>&) { o.updateHSPL(); }, UPDATEINFO_PATH,
                 u",\n        \"column\": \"hspl\"", true, u"hspl", false},
        WireCase{"joinAsHost",
                 [](OnlineClient& o, std::vector<int32_t>&)
                 {
                     // One more than 2 to the power 32. An id cut to 32 bits on its way into the
                     // body would come out as 1.
                     Skyloftball::currentMatchId = 4294967297;
                     o.updateMembership(true, false);
                 },
                 UPDATEINFO_PATH, u",\n        \"match_id\": 4294967297,\n        \"column\": \"player1\"",
                 true, u"player1", false},
        WireCase{"leaveAsGuest",
                 [](OnlineClient& o, std::vector<int32_t>&)
                 {
                     // The second argument chooses leaving over joining and the first chooses the
                     // seat, so false and true give `dropplayer2`, where the case above gives
                     // `player1`.
                     Skyloftball::currentMatchId = 7;
                     o.updateMembership(false, true);
                 },
                 UPDATEINFO_PATH, u",\n        \"match_id\": 7,\n        \"column\": \"dropplayer2\"", true,
                 u"dropplayer2", false},
        WireCase{"configureNotification",
                 [](OnlineClient& o, std::vector<int32_t>&) { o.configureNotification(u"email_match"); },
                 UPDATEINFO_PATH, u",\n        \"column\": \"email_match\"", true, u"set email_match", true},
        WireCase{"emailLosers",
                 [](OnlineClient& o, std::vector<int32_t>&)
                 {
                     // SetUp leaves this false, so the `true` in the body shows that the setting
                     // is read when the call is made.
                     Skyloftball::sendNotifications = true;
                     o.emailLosers(12);
                 },
                 UPDATEINFO_PATH,
                 u",\n        \"column\": \"emaillosers\",\n        \"send_notifications\": true,\n        "
                 u"\"level\": 12",
                 true, u"emaillosers", false},
        WireCase{
            "addMatch",
            [](OnlineClient& o, std::vector<int32_t>&)
            {
                // `addMatch` takes only who starts; the team size and the score limit come from
                // the game's state.
                Skyloftball::teamSize = 4;
                Skyloftball::scoreLimit = 7;
                o.addMatch(false);
            },
            UPDATEINFO_PATH,
            u",\n        \"column\": \"newmatch\",\n        \"teamsize\": 4,\n        \"scorelimit\": 7,\n"
            u"        \"player1_starts\": false",
            true, u"newmatch", false},
        WireCase{"addTournament",
                 [](OnlineClient& o, std::vector<int32_t>&)
                 {
                     Skyloftball::teamSize = 2;
                     Skyloftball::scoreLimit = 15;
                     Skyloftball::brackets = 3;
                     o.addTournament();
                 },
                 UPDATEINFO_PATH,
                 u",\n        \"column\": \"newtournament\",\n        \"teamsize\": 2,\n        "
                 u"\"scorelimit\": 15,\n"
                 u"        \"brackets\": 3",
                 true, u"newtournament", false},
        WireCase{"joinTournament",
                 [](OnlineClient& o, std::vector<int32_t>&)
                 {
                     // 2 to the power 33, which a cut to 32 bits would turn into 0.
                     Skyloftball::tourneyId = 8589934592;
                     o.joinTournament(true);
                 },
                 UPDATEINFO_PATH,
                 u",\n        \"column\": \"jointournament\",\n        \"tourney_id\": 8589934592,\n"
                 u"        \"player1_starts\": true",
                 true, u"jointournament", false},
        WireCase{"deleteMatch",
                 [](OnlineClient& o, std::vector<int32_t>&)
                 {
                     Skyloftball::currentMatchId = 12;
                     o.deleteMatch();
                 },
                 UPDATEINFO_PATH, u",\n        \"match_id\": 12,\n        \"column\": \"deletematch\"", true,
                 u"match deletion", false},
        WireCase{"ensureMatchLeftAsHost",
                 [](OnlineClient& o, std::vector<int32_t>&)
                 {
                     Skyloftball::currentMatchId = 12;
                     // `ensureMatchLeft` has no arguments and takes the seat from `matchHost`:
                     // true drops `player1`, and false, as in the seat-drop test further down,
                     // drops `player2`.
                     Skyloftball::matchHost = true;
                     o.ensureMatchLeft();
                 },
                 UPDATEINFO_PATH, u",\n        \"match_id\": 12,\n        \"column\": \"dropplayer1\"", true,
                 u"dropplayer1", false}),
    [](const ::testing::TestParamInfo<WireCase>& p) { return std::string(p.param.name); });

// One reply and the log line it must cause, once for a read and once for a write, because the two
// word the same refusal differently.
struct StatusCase
{
    const char* name;
    int32_t status;
    std::u16string_view body;
    // The text after the tag. Empty means that a read must log nothing at all.
    std::u16string_view readLine;
    // Compared only when the status is not 200; a stored write must log nothing.
    std::u16string_view writeLine;
};

class Status : public OnlineClientTest, public ::testing::WithParamInterface<StatusCase>
{
};

// The label goes and the listener gets the status whatever the status is, -1 included. A refused
// read that stayed listed would look as if it were still loading.
TEST_P(Status, readLogsItsLineAndUnlists)
{
    const StatusCase& c = GetParam();
    client->getData(u"hspl", std::make_unique<RecordingReply>(u"hspl in set", statuses));
    answer(0, c.status, std::u16string(c.body));
    app.runPending();
    EXPECT_TRUE(Skyloftball::loadingData.empty());
    EXPECT_EQ(statuses, std::vector<int32_t>{c.status});
    if (c.readLine.empty())
    {
        EXPECT_TRUE(app.lines.empty());
    }
    else
    {
        EXPECT_EQ(logLines(), std::vector<std::u16string>{u"getData: " + std::u16string(c.readLine)});
    }
}

TEST_P(Status, writeLogsItsLineUnlistsAndGoesOn)
{
    const StatusCase& c = GetParam();
    // Asks for scene 9 while the game is at 4, so a stored write ends at 9 and a refused one is
    // seen to stay at 4.
    client->updateData(u"teamsize", 3, 9);
    answer(0, c.status, std::u16string(c.body));
    // The refusal's line is written on the worker; the rest waits for the main thread.
    EXPECT_EQ(Skyloftball::savingData.size(), 1u);
    app.runPending();
    EXPECT_TRUE(Skyloftball::savingData.empty());
    if (c.status == 200)
    {
        EXPECT_TRUE(app.lines.empty());
        EXPECT_EQ(Skyloftball::scene, 9);
        EXPECT_EQ(Skyloftball::notSavedFrames, 0);
    }
    else
    {
        EXPECT_EQ(logLines(), std::vector<std::u16string>{u"updateData: " + std::u16string(c.writeLine)});
        EXPECT_EQ(Skyloftball::scene, 4);
        EXPECT_EQ(Skyloftball::notSavedFrames, Skyloftball::NOT_SAVED_FRAMES);
    }
}

// A read and a write treat the refusal text in opposite ways. For `Nice try, hacker. why` the read
// drops the part up to the full stop and keeps ` why`, hence the two spaces after `Error:`, while
// the write logs the body whole. For the bare `Nice try, hacker` the read logs the body and the
// write puts a fixed sentence in its place. An empty body leaves nothing after `Error: `.
INSTANTIATE_TEST_SUITE_P(
    Replies, Status,
    ::testing::Values(StatusCase{"ok", 200, u"3", u"", u""},
                      StatusCase{"notFound", 404, u"Couldn't find that",
                                 u"Notice: Data was not found when getting hspl in set",
                                 u"Error: Couldn't find that"},
                      StatusCase{"hackerWithReason", 403, u"Nice try, hacker. why",
                                 u"Error:  why when getting hspl in set", u"Error: Nice try, hacker. why"},
                      StatusCase{"hacker", 403, u"Nice try, hacker",
                                 u"Error: Nice try, hacker when getting hspl in set",
                                 u"Error: Something doesn't seem right"},
                      StatusCase{"serverError", 500, u"", u"Error:  when getting hspl in set", u"Error: "},
                      StatusCase{"noStatusLine", -1, u"", u"Error:  when getting hspl in set", u"Error: "}),
    [](const ::testing::TestParamInfo<StatusCase>& p) { return std::string(p.param.name); });

// A failure has no status or body, so its line carries the exception's text under the operation's
// own tag. Both labels must still go, and the effect a stored `updateHSPL` might have on the level
// notifications must not happen.
TEST_F(OnlineClientTest, failedReadUnlistsAndFailedWriteShowsNotSaved)
{
    client->getData(u"hspl", std::make_unique<RecordingReply>(u"hspl in set", statuses));
    client->updateHSPL();
    net.sent[0].listener->failed(std::make_exception_ptr(zid::ZidRuntimeException("Timeout was reached")));
    net.sent[1].listener->failed(std::make_exception_ptr(zid::ZidRuntimeException("Connection refused")));
    app.runPending();
    EXPECT_EQ(logLines(), (std::vector<std::u16string>{u"getData: Failed: Timeout was reached",
                                                       u"updateHSPL: Failed: Connection refused"}));
    EXPECT_TRUE(Skyloftball::loadingData.empty());
    EXPECT_TRUE(Skyloftball::savingData.empty());
    EXPECT_EQ(Skyloftball::notSavedFrames, Skyloftball::NOT_SAVED_FRAMES);
    EXPECT_FALSE(Skyloftball::otherPlayerAcceptsLevelNotifications);
}

// The list may hold the same label twice, and one reply removes one entry. If a reply removed
// every equal entry, the list would be empty while the first write was still under way.
TEST_F(OnlineClientTest, equalLabelsLeaveOneByOne)
{
    client->updateData(u"teamsize", 3);
    client->updateData(u"teamsize", 4);
    // The later write is answered first, since replies can arrive in any order.
    answer(1, 200, u"");
    app.runPending();
    EXPECT_EQ(Skyloftball::savingData, std::vector<std::u16string>{u"set teamsize"});
    answer(0, 200, u"");
    app.runPending();
    EXPECT_TRUE(Skyloftball::savingData.empty());
}

TEST_F(OnlineClientTest, unlistingAndSceneChangeRunInOneTask)
{
    client->updateData(u"color2", u"ff0000ff", 4);
    answer(0, 200, u"");
    // Exactly one task must do both, so that no other posted work or frame can fall between the
    // label leaving and the scene change.
    EXPECT_EQ(app.runPosted(), 1u);
    EXPECT_TRUE(Skyloftball::savingData.empty());
    EXPECT_TRUE(Skyloftball::sceneChanged);
}

// A write remembers the scene it was sent from, and its scene change is dropped if the game has
// moved on. The label and the updated time do not depend on the scene and still take effect.
TEST_F(OnlineClientTest, lateReplyChangesNoSceneButKeepsItsOtherEffects)
{
    client->updateData(u"color2", u"ff0000ff", 4);
    client->updateData(u"12", u"time:900");
    Skyloftball::changeScene(12);
    answer(0, 200, u"");
    answer(1, 200, u"");
    app.runPending();
    EXPECT_EQ(Skyloftball::scene, 12);
    EXPECT_TRUE(Skyloftball::savingData.empty());
    EXPECT_TRUE(Skyloftball::updatedTime);
}

TEST_F(OnlineClientTest, membershipJoinOpensTheLobbyAndNeedsAMatchId)
{
    // Zero stands for no match, so nothing may be sent that names it; a warning is logged instead.
    Skyloftball::currentMatchId = 0;
    client->updateMembership(true, false);
    EXPECT_TRUE(net.sent.empty());
    EXPECT_EQ(logLines(),
              std::vector<std::u16string>{u"Warning: No current match: the match membership was not sent"});

    Skyloftball::currentMatchId = 9;
    client->updateMembership(false, false);
    client->updateMembership(false, true);
    answer(0, 200, u"");
    answer(1, 200, u"");
    app.runPending();
    // Joining opens the lobby; leaving changes no scene.
    EXPECT_EQ(Skyloftball::scene, 23);
    EXPECT_TRUE(Skyloftball::savingData.empty());
}

// A seat given up (a forfeit, a result button, the lobby left at exit) or another player dropped:
// a lost write shows NOT SAVED, and its line says which match it was about.
TEST_F(OnlineClientTest, seatDropsThatAreLostShowNotSavedAndNameTheMatch)
{
    Skyloftball::currentMatchId = 12;
    Skyloftball::matchHost = false;
    client->updateMembership(true, true);
    // The current match changes while the first drop is still unanswered. Its log line must name
    // 12, the match at the time of the call, and not 13.
    Skyloftball::currentMatchId = 13;
    client->ensureMatchLeft();
    ASSERT_EQ(net.sent.size(), 2u);
    net.sent[0].listener->failed(std::make_exception_ptr(zid::ZidRuntimeException("Broken pipe")));
    answer(1, 500, u"down");
    app.runPending();
    EXPECT_EQ(logLines(),
              (std::vector<std::u16string>{u"updateData: Failed: Broken pipe (dropplayer1 of match 12)",
                                           u"updateData: Error: down (dropplayer2 of match 13)"}));
    EXPECT_TRUE(Skyloftball::savingData.empty());
    EXPECT_EQ(Skyloftball::notSavedFrames, Skyloftball::NOT_SAVED_FRAMES);
}

// Seat drops on a clock of the test's own.
class HeldDrops : public OnlineClientTest
{
protected:
    // The base's SetUp must run first because it sets the match id to 0, and without an id the
    // drops would not be sent. The clock reads `now` through this fixture, and the client is
    // destroyed in TearDown, before the fixture is.
    void SetUp() override
    {
        OnlineClientTest::SetUp();
        client->setClock([this] { return now; });
        Skyloftball::currentMatchId = 12;
    }
    // Time passes only here, and the resend is asked for once after the step, as the main loop
    // would do repeatedly. A step over several due times therefore does not stand for several
    // tries.
    void after(std::chrono::milliseconds wait)
    {
        now += wait;
        client->resendHeldWrites();
    }
    // Runs the pending tasks at once, so the failure's effects are in place and the next wait
    // starts at the current `now`.
    void fail(size_t i)
    {
        net.sent.at(i).listener->failed(
            std::make_exception_ptr(zid::ZidRuntimeException("Connection refused")));
        app.runPending();
    }
    // The requests sent whose body names `column`.
    size_t sentWith(std::u16string_view column) const
    {
        size_t n = 0;
        for (size_t i = 0; i < net.sent.size(); ++i)
        {
            // The quotes round the name make the match exact: counting `player1` does not count
            // `dropplayer1`. The comparison adds 0 or 1.
            n += sentBody(i).find(u"\"column\": \"" + std::u16string(column) + u"\"") != std::u16string::npos;
        }
        return n;
    }

    std::chrono::steady_clock::time_point now{};
};

// What each end of a drop's first try leaves: only a drop the service did not answer is kept.
struct DropEndCase
{
    // `held` says whether the drop stays queued for another try, and `notSaved` whether the player
    // is told. They differ for a refusal: 403 is a definite answer, so the player is told but the
    // drop is not kept, while 503, a failure and a cancelled request leave it open and keep it.
    const char* name;
    std::function<void(zid::Net::HttpResponseListener&)> end;
    bool held;
    bool notSaved;
};

class DropEnd : public HeldDrops, public ::testing::WithParamInterface<DropEndCase>
{
};

TEST_P(DropEnd, keepsOnlyADropTheServiceDidNotAnswer)
{
    const DropEndCase& c = GetParam();
    client->updateMembership(false, true);
    ASSERT_EQ(net.sent.size(), 1u);
    c.end(*net.sent[0].listener);
    app.runPending();
    EXPECT_TRUE(Skyloftball::savingData.empty());
    EXPECT_EQ(Skyloftball::notSavedFrames > 0, c.notSaved);
    EXPECT_EQ(client->queuedMatchWrites(), c.held ? 1u : 0u);
    // The longest wait between tries also covers the first one, so a held drop is sent exactly
    // once more, making two, and a finished one stays at one.
    after(OnlineClient::HELD_RETRY_MOST);
    EXPECT_EQ(sentWith(u"dropplayer2"), c.held ? 2u : 1u);
    if (c.held)
    {
        // The second try repeats the first body unchanged, so it still names the same match and
        // seat.
        EXPECT_EQ(sentBody(1), sentBody(0));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, DropEnd,
    ::testing::Values(
        DropEndCase{"stored",
                    [](zid::Net::HttpResponseListener& l)
                    {
                        test::StatusResponse r(200, u"");
                        l.handleHttpResponse(r);
                    },
                    false, false},
        DropEndCase{"refused",
                    [](zid::Net::HttpResponseListener& l)
                    {
                        test::StatusResponse r(403, u"Nice try, hacker");
                        l.handleHttpResponse(r);
                    },
                    false, true},
        DropEndCase{"storeDown",
                    [](zid::Net::HttpResponseListener& l)
                    {
                        test::StatusResponse r(503, u"");
                        l.handleHttpResponse(r);
                    },
                    true, true},
        DropEndCase{"noReply",
                    [](zid::Net::HttpResponseListener& l)
                    { l.failed(std::make_exception_ptr(zid::ZidRuntimeException("Connection refused"))); },
                    true, true},
        DropEndCase{"cancelled", [](zid::Net::HttpResponseListener& l) { l.cancelled(); }, true, true}),
    [](const ::testing::TestParamInfo<DropEndCase>& p) { return std::string(p.param.name); });

// A forfeit made while the service is down: tried again, quietly, a second after the failure and
// then at doubling waits, until it is stored; then NOT SAVED goes and the record is read once.
TEST_F(HeldDrops, aForfeitIsSentAgainUntilStoredThenItsNotSavedGoesAndTheRecordIsRead)
{
    Skyloftball::matchHost = true;
    client->updateMembership(true, true);
    fail(0);
    EXPECT_EQ(Skyloftball::notSavedFrames, Skyloftball::NOT_SAVED_FRAMES);
    EXPECT_EQ(logLines(), std::vector<std::u16string>{
                              u"updateData: Failed: Connection refused (dropplayer1 of match 12)"});
    // Each pair stops one millisecond short of the due time and then reaches it: 999 + 1 is the
    // first wait of 1 s, followed by 2 s, 4 s and 8 s. The last pair repeats 8 s, which shows that
    // the doubling stops there.
    const struct
    {
        std::chrono::milliseconds early;
        std::chrono::milliseconds due;
    } waits[] = {{999ms, 1ms}, {1999ms, 1ms}, {3999ms, 1ms}, {7999ms, 1ms}, {7999ms, 1ms}};
    for (const auto& wait : waits)
    {
        // The count before the wait is also the index of the request the wait should produce,
        // which is how the lines below find it.
        const size_t sent = net.sent.size();
        after(wait.early);
        EXPECT_EQ(net.sent.size(), sent) << wait.early.count();
        after(wait.due);
        ASSERT_EQ(net.sent.size(), sent + 1) << wait.early.count();
        EXPECT_EQ(sentBody(sent), sentBody(0));
        // Not listed: no SAVING box for each try.
        EXPECT_TRUE(Skyloftball::savingData.empty());
        fail(sent);
    }
    EXPECT_EQ(logLines().size(), 1u) << "the later failures are quiet";

    after(8s);
    const size_t last = net.sent.size() - 1;
    // A value that is not zero, as if the message had partly run its time, so that the 0 below can
    // only come from the late success.
    Skyloftball::notSavedFrames = 40;
    answer(last, 200, u"");
    app.runPending();
    EXPECT_EQ(Skyloftball::notSavedFrames, 0);
    EXPECT_EQ(logLines().back(), u"updateData: Saved after all (dropplayer1 of match 12)");
    EXPECT_EQ(client->queuedMatchWrites(), 0u);
    EXPECT_EQ(sentWith(u"onlinegameswon"), 1u);
    EXPECT_EQ(sentWith(u"onlinegameslost"), 1u);
    after(1h);
    // `last` is an index, so there were `last + 1` requests before the answer; the reads of the
    // games won and lost bring them to `last + 3`. An hour later there must still be no more.
    EXPECT_EQ(net.sent.size(), last + 3) << "nothing more once stored";
}

// Later writes about the match wait behind a held drop and go in their order once it is stored;
// another match's writes do not wait.
TEST_F(HeldDrops, laterWritesAboutTheMatchWaitForTheHeldDrop)
{
    std::vector<std::string> datagrams;
    client->setDatagramSender([&datagrams](std::string_view d) { datagrams.emplace_back(d); });
    Skyloftball::matchHost = true;
    // The first drop of match 12 fails and is held. The join and the deletion that follow are
    // queued behind it, so the count of requests stays at 1.
    client->updateMembership(false, true);
    fail(0);
    client->updateMembership(true, false);
    client->deleteMatch();
    EXPECT_EQ(net.sent.size(), 1u);
    // A different match has its own order, so its write goes out at once although match 12 is
    // still blocked.
    Skyloftball::currentMatchId = 13;
    client->updateMembership(true, false);
    ASSERT_EQ(net.sent.size(), 2u);
    EXPECT_NE(sentBody(1).find(u"\"match_id\": 13"), std::u16string::npos);

    // Only the held drop is sent when its wait is over. Each queued write then goes when the one
    // before it is stored: request 2 is the drop, 3 the join and 4 the deletion. The join still
    // names match 12 although the current match is now 13, so the id is fixed at the call.
    after(OnlineClient::HELD_RETRY_FIRST);
    ASSERT_EQ(net.sent.size(), 3u);
    answer(2, 200, u"");
    app.runPending();
    ASSERT_EQ(net.sent.size(), 4u);
    EXPECT_NE(sentBody(3).find(u"\"column\": \"player1\""), std::u16string::npos);
    EXPECT_NE(sentBody(3).find(u"\"match_id\": 12"), std::u16string::npos);
    answer(3, 200, u"");
    app.runPending();
    ASSERT_EQ(net.sent.size(), 5u);
    EXPECT_NE(sentBody(4).find(u"deletematch"), std::u16string::npos);
    // A queued or sent deletion tells the match server nothing yet; the datagram waits for the
    // service to store it.
    EXPECT_TRUE(datagrams.empty());
    answer(4, 200, u"");
    app.runPending();
    EXPECT_EQ(client->queuedMatchWrites(), 0u);
    EXPECT_EQ(datagrams.size(), 1u) << "the deletion's own effects, once stored";
}

// The program ending gives a held drop one more try, whatever its wait.
TEST_F(HeldDrops, aHeldDropHasOneMoreTryAtExit)
{
    client->updateMembership(true, true);
    fail(0);
    // The clock has not moved, so the normal wait of the drop is not over, yet it is sent. The
    // result is false because with a time of 0 the new try is still unanswered.
    EXPECT_FALSE(client->flushPendingWrites(0));
    ASSERT_EQ(net.sent.size(), 2u);
    EXPECT_EQ(sentBody(1), sentBody(0));
}

// Every way a match ends asks for the record; it is read once for that match.
TEST_F(HeldDrops, theRecordIsReadOnceAMatchAndAfterItsHeldWrites)
{
    // Ten requests for the same match must give one read of each column. The match is remembered
    // by its id, so the reads for match 12 below are counted separately.
    for (int i = 0; i < 10; ++i)
    {
        client->readOnlineRecord(7);
    }
    EXPECT_EQ(sentWith(u"onlinegameswon"), 1u);
    EXPECT_EQ(sentWith(u"onlinegameslost"), 1u);

    // After a silent server: the report of the other player first.
    client->updateMembership(true, true);
    const size_t report = net.sent.size() - 1;
    fail(report);
    // The reads must not overtake the held drop, or the service would give a record from before
    // the match was counted. Asking twice while waiting still gives one read of each column.
    client->readOnlineRecordAfterWrites(12);
    client->readOnlineRecordAfterWrites(12);
    EXPECT_EQ(sentWith(u"onlinegameswon"), 1u);
    after(OnlineClient::HELD_RETRY_FIRST);
    // After the wait the newest request is the drop being sent again; storing it releases the
    // reads.
    answer(net.sent.size() - 1, 200, u"");
    app.runPending();
    EXPECT_EQ(sentWith(u"onlinegameswon"), 2u);
    EXPECT_EQ(sentWith(u"onlinegameslost"), 2u);
    // The record of match 12 has been read by now, so the direct call adds nothing either.
    client->readOnlineRecord(12);
    EXPECT_EQ(sentWith(u"onlinegameswon"), 2u);
}

TEST_F(OnlineClientTest, coloursAreSixPlainTextWrites)
{
    // Each channel becomes two hexadecimal digits in the order red, green, blue, alpha: 0, 1, 0, 1
    // gives `00ff00ff`.
    Skyloftball::col = zid::Color(0, 1, 0, 1);
    Skyloftball::col2 = Skyloftball::col3 = Skyloftball::col4 = Skyloftball::frisbeeCol =
        zid::Color(1, 0, 0, 1);
    // An empty `screenCol` has no value to send, so five writes go out and no label is listed for
    // it.
    Skyloftball::screenCol.reset();
    client->updateColors();
    ASSERT_EQ(net.sent.size(), 5u);
    EXPECT_NE(sentBody(0).find(u"\"column\": \"color1\",\n        \"value\": \"00ff00ff\"\n"),
              std::u16string::npos);
    EXPECT_EQ(Skyloftball::savingData,
              (std::vector<std::u16string>{u"color1", u"color2", u"color3", u"color4", u"frisbeecolor"}));
    // The count staying at 5 shows that `noSave` stops these writes too.
    Skyloftball::noSave = true;
    client->updateColors();
    EXPECT_EQ(net.sent.size(), 5u);
}

// The tag depends on how the write ends: a refusal is logged under `configureNotification`, a
// request that got no reply under `updateData`. Neither changes the scene.
TEST_F(OnlineClientTest, refusedNotificationLogsUnderItsOwnTagAndFailedUnderUpdateData)
{
    client->configureNotification(u"email_match");
    client->configureNotification(u"inapp_match");
    answer(0, 403, u"Nice try, hacker");
    net.sent[1].listener->failed(std::make_exception_ptr(zid::ZidRuntimeException("Connection refused")));
    app.runPending();
    EXPECT_EQ(logLines(),
              (std::vector<std::u16string>{u"configureNotification: Error: Something doesn't seem right",
                                           u"updateData: Failed: Connection refused"}));
    EXPECT_EQ(Skyloftball::scene, 4);
}

struct IdCase
{
    const char* name;
    std::u16string_view body;
    int64_t id; // 0: not a number, the write counts as lost
};

class MatchId : public OnlineClientTest, public ::testing::WithParamInterface<IdCase>
{
};

TEST_P(MatchId, isTheWholeReplyOrTheWriteIsLost)
{
    const IdCase& c = GetParam();
    // An id other than 0, so that the clearing at the call can be seen. Otherwise writes made
    // before the reply would name the old match.
    Skyloftball::currentMatchId = 77;
    client->addMatch(true);
    // Until the reply, no older match is named.
    EXPECT_EQ(Skyloftball::currentMatchId, 0);
    answer(0, 200, std::u16string(c.body));
    app.runPending();
    EXPECT_EQ(Skyloftball::currentMatchId, c.id);
    EXPECT_TRUE(Skyloftball::savingData.empty());
    // A reply that is no whole number arrives with status 200 and is still treated as a lost
    // write, with a log line and NOT SAVED.
    if (c.id == 0)
    {
        ASSERT_EQ(app.lines.size(), 1u);
        EXPECT_EQ(app.lines[0].tag, u"addMatch");
        // Only the start is compared, since the reason after it differs with the body.
        EXPECT_TRUE(app.lines[0].message.starts_with(u"Failed: ")) << zid::toUtf8(app.lines[0].message);
        EXPECT_EQ(Skyloftball::notSavedFrames, Skyloftball::NOT_SAVED_FRAMES);
    }
    else
    {
        EXPECT_TRUE(app.lines.empty());
    }
}

// The whole body has to be the number: a leading plus sign is accepted, but a space before it or a
// line feed after it is not. 9223372036854775807 is the largest signed 64-bit value and is kept;
// one more does not fit and counts as lost.
INSTANTIATE_TEST_SUITE_P(Bodies, MatchId,
                         ::testing::Values(IdCase{"small", u"123", 123},
                                           IdCase{"above32Bits", u"5000000000", 5000000000},
                                           IdCase{"plusSign", u"+5", 5}, IdCase{"lineFeed", u"123\n", 0},
                                           IdCase{"blank", u" 1", 0}, IdCase{"empty", u"", 0},
                                           IdCase{"signAlone", u"-", 0},
                                           IdCase{"tooLarge", u"9223372036854775808", 0},
                                           IdCase{"largest", u"9223372036854775807", 9223372036854775807}),
                         [](const ::testing::TestParamInfo<IdCase>& p) { return std::string(p.param.name); });

TEST(ReadWholeNumber, keepsTheFull64BitRange)
{
    // The smallest value has a magnitude one greater than the largest positive one, so reading the
    // digits as a positive number and then negating it would wrongly reject it. One below it has
    // to give no value.
    EXPECT_EQ(readWholeNumber(u"-9223372036854775808"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(readWholeNumber(u"-0"), 0);
    EXPECT_FALSE(readWholeNumber(u"-9223372036854775809"));
    EXPECT_FALSE(readWholeNumber(u"1e3"));
}

TEST_F(OnlineClientTest, deletedMatchTellsTheMatchServerOnceAndShowsTheMainMenu)
{
    std::vector<std::string> datagrams;
    client->setDatagramSender([&](std::string_view bytes) { datagrams.emplace_back(bytes); });
    Skyloftball::currentMatchId = 5000000000;
    Skyloftball::online = true;
    // The name holds quotes and a backslash, so the datagram shows the escaping: `Ann "Q" \`
    // becomes `Ann \"Q\" \\` between its quotes.
    Skyloftball::name.store(std::u16string(u"Ann \"Q\" \\"));
    Skyloftball::scene = 23;
    client->deleteMatch();
    // Nothing is told to the match server at the call, since the service may still refuse the
    // deletion.
    EXPECT_TRUE(datagrams.empty());
    answer(0, 200, u"");
    app.runPending();
    ASSERT_EQ(datagrams.size(), 1u);
    EXPECT_EQ(
        datagrams[0],
        "    {\n        \"lumcode\": \"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\",\n"
        "        \"user\": \"Ann \\\"Q\\\" \\\\\",\n"
        "        \"game\": \"skyloftball\",\n"
        "        \"match_id\": 5000000000,\n"
        "        \"deleted\": true\n"
        "    }\n");
    EXPECT_FALSE(Skyloftball::online);
    EXPECT_EQ(Skyloftball::scene, 1);
    EXPECT_TRUE(Skyloftball::savingData.empty());
}

// A refusal must leave out every effect of a stored deletion: no datagram, still online and still
// on scene 23. Only the line is logged.
TEST_F(OnlineClientTest, refusedDeletionKeepsTheMatch)
{
    std::vector<std::string> datagrams;
    client->setDatagramSender([&](std::string_view bytes) { datagrams.emplace_back(bytes); });
    Skyloftball::currentMatchId = 5;
    Skyloftball::online = true;
    Skyloftball::scene = 23;
    client->deleteMatch();
    answer(0, 403, u"Nice try, hacker");
    app.runPending();
    EXPECT_TRUE(datagrams.empty());
    EXPECT_TRUE(Skyloftball::online);
    EXPECT_EQ(Skyloftball::scene, 23);
    EXPECT_EQ(logLines(), std::vector<std::u16string>{u"deleteMatch: Error: Something doesn't seem right"});
}

// Both calls give a warning and list no label; with no request there would be no reply to remove
// it.
TEST_F(OnlineClientTest, matchWritesWithoutAMatchIdAreNotSent)
{
    Skyloftball::currentMatchId = 0;
    client->deleteMatch();
    client->ensureMatchLeft();
    EXPECT_TRUE(net.sent.empty());
    EXPECT_TRUE(Skyloftball::savingData.empty());
    ASSERT_EQ(app.lines.size(), 2u);
    EXPECT_EQ(app.lines[0].tag, u"Warning");
    EXPECT_EQ(app.lines[1].tag, u"Warning");
}

TEST_F(OnlineClientTest, tournamentRepliesShowTheirConfirmationOnlyFromTheirScreen)
{
    // The creation is sent from scene 33 and the joins from 31. A reply shows the confirmation,
    // 35, only while the scene its request came from is still shown, and its label is removed
    // either way.
    Skyloftball::scene = 33;
    client->addTournament();
    Skyloftball::scene = 31;
    client->joinTournament(false);
    client->joinTournament(true);
    answer(0, 200, u"");
    answer(1, 200, u"");
    app.runPending();
    // The creation's reply came while the browser (31) was shown: no change; the join's did.
    EXPECT_EQ(Skyloftball::scene, 35);
    answer(2, 200, u"");
    app.runPending();
    EXPECT_EQ(Skyloftball::scene, 35);
    EXPECT_TRUE(Skyloftball::savingData.empty());
}

TEST_F(OnlineClientTest, requestThatCannotStartFailsOnTheCallingThread)
{
    // The network now calls `failed` from inside the send, so the client has to cope with a
    // request ending before the send returns. The line is logged at once, but the label goes only
    // with the posted task.
    net.refuseStart = true;
    client->getData(u"hspl", std::make_unique<RecordingReply>(u"hspl in set", statuses));
    EXPECT_EQ(logLines(), std::vector<std::u16string>{u"getData: Failed: bad address"});
    app.runPending();
    EXPECT_TRUE(Skyloftball::loadingData.empty());
}

TEST_F(OnlineClientTest, siteThatIsNotHttpsSendsNothing)
{
    for (const std::u16string_view site : {u"http://127.0.0.1:11443", u""})
    {
        // The lines are cleared for each site so that the count of two, one for the read and one
        // for the write, holds on both rounds.
        app.lines.clear();
        OnlineClient plain(net, OnlineSettings{std::u16string(site), 10000});
        plain.getData(u"hspl", std::make_unique<RecordingReply>(u"hspl in set", statuses));
        plain.updateData(u"teamsize", 2);
        EXPECT_TRUE(net.sent.empty());
        ASSERT_EQ(app.lines.size(), 2u);
        EXPECT_EQ(app.lines[0].tag, u"Error");
        // The tasks are run while `plain` still exists. Although nothing was sent, both operations
        // must leave no label in the lists.
        app.runPending();
        EXPECT_TRUE(Skyloftball::loadingData.empty());
        EXPECT_TRUE(Skyloftball::savingData.empty());
    }
}

TEST_F(OnlineClientTest, keepsRequestAndListenerUntilTheReplyIsDone)
{
    client->updateHSPL();
    client->updateHSPL();
    // The result counts the request records still kept, here the two unanswered ones. A sweep must
    // not free them, because the network holds the bare addresses of their requests and listeners.
    EXPECT_EQ(client->sweep(), 2u);
    answer(0, 200, u"");
    // Done, but freed only a while later: the HTTP client may still hold its address.
    EXPECT_EQ(client->sweep(), 2u);
    // The other record is untouched and still answerable.
    answer(1, 200, u"");
    app.runPending();
    EXPECT_TRUE(Skyloftball::savingData.empty());
}

} // namespace
} // namespace skyloftball
