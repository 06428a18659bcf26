// The online client against the real web service on loopback: the service's router behind its
// scripted front, which passes every request through unless a script answers it with a status or
// a fault. The client is the engine's HTTPS client trusting the service's own CA.

#include "OnlineServerSupport.hpp"
#include "WebServiceFixture.hpp"
#include "Zid.hpp"
#include "game/Skyloftball.hpp"
#include "game/online/OnlineClient.hpp"
#include "support/FakeApplication.hpp"
#include "testmode/ScriptedFront.hpp"
#include "utils/Text.hpp"
#include "web/Router.hpp"

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

using server::ScriptedFault;
using server::test::Player;

// Keeps the status and body a read got, as the profile readers will.
class KeptReply : public ReplyListener
{
public:
    // Held by the test, not by the listener, because the client takes ownership of the listener. A
    // status still at 0 means no reply has been applied.
    struct Got
    {
        int32_t status = 0;
        std::u16string body;
        bool failed = false;
    };
    KeptReply(std::u16string label_, Got& got_) : ReplyListener(std::move(label_)), got(got_) {}
    void replied(int32_t status, std::u16string_view body) override
    {
        // Only the posted task writes the result, so it changes while the test runs the pending
        // tasks. The body arrives as a view and is copied into the task. The capture got_ binds to
        // the test's Got itself, not to this listener's member, so the task needs no live
        // listener, but the Got must outlast the task.
        zid::Zid::app->postRunnable(
            [label_ = getLabel(), status, body_ = std::u16string(body), &got_ = got]
            {
                // Unlisting and storing share one task, so a test that has seen the pending lists
                // empty can read a complete result.
                removeLabel(label_);
                got_.status = status;
                got_.body = body_;
            });
    }
    void failed() override
    {
        // Sets only the flag; status and body keep their defaults, which tells a failure apart
        // from a refusal that carries a status.
        zid::Zid::app->postRunnable(
            [label_ = getLabel(), &got_ = got]
            {
                removeLabel(label_);
                got_.failed = true;
            });
    }

private:
    Got& got;
};

// Gives every test its own service, front and client, and puts the static game state that outlives
// a test back to known values.
class OnlineServerTest : public test::OnlineServerFixture
{
protected:
    void SetUp() override
    {
        // Set before the client starts, since replies are posted through this pointer.
        zid::Zid::app = &app;
        // The lists are static: a label left by an earlier test would keep settle() from ever
        // seeing them empty.
        Skyloftball::loadingData.clear();
        Skyloftball::savingData.clear();
        Skyloftball::noSave = false;
        // The fault cases rely on this value to show that a refused write leaves the scene alone.
        Skyloftball::scene = 4;
        Skyloftball::notSavedFrames = 0;
        startClient();
    }
};

TEST_F(OnlineServerTest, writeThenReadBackThroughTheService)
{
    client->updateData(u"teamsize", 5);
    ASSERT_TRUE(settle());
    KeptReply::Got got;
    client->getData(u"teamsize", std::make_unique<KeptReply>(u"teamsize in set", got));
    ASSERT_TRUE(settle());
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, u"5");
    // The streamed message is evaluated only when the expectation fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(app.lines.empty()) << zid::toUtf8(logLines().front());

    // The body on the wire is the game's layout, byte for byte.
    const auto recorded = front->recordings();
    // The write was settled before the read began, so recording 0 is the write and recording 1 the
    // read.
    ASSERT_EQ(recorded.size(), 2u);
    // The request carries the digest of the player's code, not the code, and the number goes
    // unquoted.
    EXPECT_EQ(recorded[0].body, server::test::gameBody({{"lumcode", "\"" + ann.digest + "\""},
                                                        {"game", "\"skyloftball\""},
                                                        {"column", "\"teamsize\""},
                                                        {"value", "5"}}));
}

TEST_F(OnlineServerTest, matchCreatedByTheServiceIsDeletedThroughIt)
{
    std::vector<std::string> datagrams;
    client->setDatagramSender([&](std::string_view bytes) { datagrams.emplace_back(bytes); });
    Skyloftball::teamSize = 4;
    Skyloftball::scoreLimit = 7;
    // Starts at 0 so that a positive id afterwards can only have come from the service's reply.
    Skyloftball::currentMatchId = 0;
    client->addMatch(false);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(app.lines.empty()) << zid::toUtf8(logLines().front());
    const int64_t id = Skyloftball::currentMatchId;
    EXPECT_GT(id, 0);

    // Scene and online flag are set to values that differ from the expected 1 and false, so the
    // checks below prove that deleting changed them.
    Skyloftball::scene = 23;
    Skyloftball::online = true;
    client->deleteMatch();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(app.lines.empty()) << zid::toUtf8(logLines().front());
    EXPECT_EQ(Skyloftball::scene, 1);
    EXPECT_FALSE(Skyloftball::online);
    ASSERT_EQ(datagrams.size(), 1u);
    // The comma and line break close the number: without them id 1 would also be found in a
    // datagram about id 12.
    EXPECT_NE(datagrams[0].find("\"match_id\": " + std::to_string(id) + ",\n"), std::string::npos);
}

TEST_F(OnlineServerTest, leavingAtExitWaitsForTheWriteButNotForever)
{
    Skyloftball::currentMatchId = 31;
    Skyloftball::matchHost = false;
    client->ensureMatchLeft();
    // The exit's wait: no main loop runs, the worker's answer is enough.
    EXPECT_TRUE(client->flushPendingWrites(3000));
    ASSERT_EQ(front->recordings().size(), 1u);
    EXPECT_NE(front->recordings()[0].body.find("\"column\": \"dropplayer2\""), std::string::npos);
    // Its reply applied: a later write about the match would wait for it otherwise.
    ASSERT_TRUE(settle());

    front->addScript(server::Script{"/updateinfo", "", 1, ScriptedFault::Hang, 200, ""});
    client->ensureMatchLeft();
    const auto start = std::chrono::steady_clock::now();
    // The limit of 300 ms is well below the request's time-out of 1500 ms, so the false comes from
    // the flush's own limit; the elapsed time checked next confirms that it did not sit out the
    // request.
    EXPECT_FALSE(client->flushPendingWrites(300));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(TIME_OUT_MILLIS));
    front->releaseHangs();
    // Allows 2 * 1500 + 2000 = 5000 ms for the held request to end and its label to go.
    ASSERT_TRUE(settle(2 * TIME_OUT_MILLIS + 2000));
}

TEST_F(OnlineServerTest, signInAsksForTheNameOfTheCodeTried)
{
    KeptReply::Got got;
    client->getUser(zid::fromUtf8(ann.code),
                    std::make_unique<KeptReply>(u"username from enterCodeListener", got));
    ASSERT_TRUE(settle());
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, u"ann");

    KeptReply::Got unknown;
    client->getUser(u"never-added", std::make_unique<KeptReply>(u"username from enterCodeListener", unknown));
    ASSERT_TRUE(settle());
    EXPECT_EQ(unknown.status, 404);
    // Comparing the whole log also shows that the successful lookup before it logged nothing.
    EXPECT_EQ(logLines(),
              std::vector<std::u16string>{u"getData: Notice: Data was not found when getting username from "
                                          u"enterCodeListener"});
}

TEST_F(OnlineServerTest, strangersAreRefusedByTheService)
{
    // Replaces the code of "ann" that startClient() stored, so both requests below go out under a
    // code the service does not know.
    Skyloftball::lumcode.store(std::u16string(u"never-added"));
    KeptReply::Got got;
    client->getData(u"teamsize", std::make_unique<KeptReply>(u"teamsize in set", got));
    client->updateData(u"teamsize", 4);
    ASSERT_TRUE(settle());
    EXPECT_EQ(got.status, 403);
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    // Read and write are under way together and may be answered in either order, so the lines are
    // told apart by their prefix.
    const std::u16string read = lines[0].starts_with(u"getData") ? lines[0] : lines[1];
    const std::u16string write = lines[0].starts_with(u"getData") ? lines[1] : lines[0];
    EXPECT_TRUE(read.starts_with(u"getData: Error:  ")) << zid::toUtf8(read);
    EXPECT_TRUE(read.ends_with(u" when getting teamsize in set")) << zid::toUtf8(read);
    EXPECT_EQ(write, u"updateData: Error: Something doesn't seem right");
    EXPECT_EQ(Skyloftball::notSavedFrames, Skyloftball::NOT_SAVED_FRAMES);
}

struct FaultCase
{
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // or underscores.
    const char* name;
    ScriptedFault fault;
    int status;
    const char* body;
    // The line of the read and of the write; a prefix where the client's own message follows.
    std::u16string_view readLine;
    std::u16string_view writeLine;
    bool prefixOnly;
};

class Faults : public OnlineServerTest, public ::testing::WithParamInterface<FaultCase>
{
};

TEST_P(Faults, readAndWriteLogOneLineUnlistAndGoOn)
{
    const FaultCase& c = GetParam();
    front->addScript(server::Script{"/getinfo", "", 1, c.fault, c.status, c.body});
    front->addScript(server::Script{"/updateinfo", "", 1, c.fault, c.status, c.body});
    KeptReply::Got got;
    client->getData(u"teamsize", std::make_unique<KeptReply>(u"teamsize in set", got));
    ASSERT_TRUE(settle(500 + 2 * TIME_OUT_MILLIS + 2000));
    client->updateData(u"teamsize", 4, 9);
    ASSERT_TRUE(settle(500 + 2 * TIME_OUT_MILLIS + 2000));

    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 2u) << zid::toUtf8(lines.empty() ? u"" : lines.front());
    if (c.prefixOnly)
    {
        EXPECT_TRUE(lines[0].starts_with(c.readLine)) << zid::toUtf8(lines[0]);
        EXPECT_TRUE(lines[1].starts_with(c.writeLine)) << zid::toUtf8(lines[1]);
    }
    else
    {
        EXPECT_EQ(lines[0], c.readLine);
        EXPECT_EQ(lines[1], c.writeLine);
    }
    // A refused or lost write is shown, changes no scene and ends nothing.
    EXPECT_EQ(Skyloftball::notSavedFrames, Skyloftball::NOT_SAVED_FRAMES);
    // The write asked for scene 9; staying at 4 shows that the change waits for a successful
    // reply, as the last write of this test then gets.
    EXPECT_EQ(Skyloftball::scene, 4);
    if (c.fault == ScriptedFault::Hang)
    {
        front->releaseHangs();
    }
    // The game goes on: the next write is stored.
    client->updateData(u"teamsize", 6, 9);
    ASSERT_TRUE(settle());
    EXPECT_EQ(Skyloftball::scene, 9);
}

// The two log lines treat a body differently. For "Nice try, hacker. why" the read keeps only "
// why", hence two spaces after "Error:", while the write keeps the whole text. Without a reason
// the read shows the body and the write a general message. An empty body also leaves two spaces in
// the read's line.
INSTANTIATE_TEST_SUITE_P(
    Statuses, Faults,
    ::testing::Values(
        FaultCase{"notFound", ScriptedFault::Answer, 404, "Couldn't find that",
                  u"getData: Notice: Data was not found when getting teamsize in set",
                  u"updateData: Error: Couldn't find that", false},
        FaultCase{"hackerWithReason", ScriptedFault::Answer, 403, "Nice try, hacker. why",
                  u"getData: Error:  why when getting teamsize in set",
                  u"updateData: Error: Nice try, hacker. why", false},
        FaultCase{"hacker", ScriptedFault::Answer, 403, "Nice try, hacker",
                  u"getData: Error: Nice try, hacker when getting teamsize in set",
                  u"updateData: Error: Something doesn't seem right", false},
        FaultCase{"serverError", ScriptedFault::Answer, 500, "",
                  u"getData: Error:  when getting teamsize in set", u"updateData: Error: ", false},
        // No status line read: the HTTP client reports -1, a refusal like any other status.
        FaultCase{"brokenStatusLine", ScriptedFault::BrokenStatusLine, 200, "",
                  u"getData: Error:  when getting teamsize in set", u"updateData: Error: ", false},
        FaultCase{"reset", ScriptedFault::Reset, 200, "", u"getData: Error:  when getting teamsize in set",
                  u"updateData: Error: ", false},
        // The time-out ends the wait: without it the overlay would stay up for the run.
        FaultCase{"hang", ScriptedFault::Hang, 200, "", u"getData: Error:  when getting teamsize in set",
                  u"updateData: Error: ", false}),
    [](const ::testing::TestParamInfo<FaultCase>& p) { return std::string(p.param.name); });

TEST_F(OnlineServerTest, equalLabelsLeaveOneReplyAtATime)
{
    front->addScript(server::Script{"/updateinfo", "", 1, ScriptedFault::Hang, 200, ""});
    client->updateData(u"teamsize", 4);
    // The first write must have reached the front before the second is sent, or the second could
    // take the scripted hang instead.
    ASSERT_TRUE(front->waitForRecordings(1, 3000));
    client->updateData(u"teamsize", 5);
    // The second is answered; the first still hangs, so one entry stays listed.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // settle() cannot serve here, as it waits for empty lists. Two equal labels are listed at
    // first; the second write's reply must remove just one. Were both removed, the size would skip
    // 1 and the check after the loop would fail.
    while (Skyloftball::savingData.size() != 1 && std::chrono::steady_clock::now() < until)
    {
        app.runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(Skyloftball::savingData, std::vector<std::u16string>{u"set teamsize"});
    front->releaseHangs();
    ASSERT_TRUE(settle(2 * TIME_OUT_MILLIS + 2000));
}

} // namespace
} // namespace skyloftball
