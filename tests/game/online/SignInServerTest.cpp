// Sign-in's checks against the real web service on loopback, with no window: the reply rule of
// the check, the hand-over of a reply to the main thread, a request that cannot start, and the
// game's dispose (the last writes, then the HTTP client stopped). The test runs the posted tasks.

#include "SignInSupport.hpp"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

using server::ScriptedFault;
using test::ThreadNotingReply;

class SignInServer : public ::testing::Test, protected test::SignInWorld
{
protected:
    void SetUp() override
    {
        zid::Zid::app = &app;
        startWorld();
    }
    void TearDown() override
    {
        stopNet(app);
        stopWorld();
        zid::Zid::app = nullptr;
    }

    bool settle(int millis = 5000) { return test::settlePending(app, millis); }

    zid::testing::FakeApplication app;
};

struct ReplyCase
{
    const char* name;
    // A scripted answer to the check; status 0: the service's own.
    int status;
    const char* body;
    // The account's code, else one the service does not know.
    bool accountCode;
    // Signed in with that user name when `notice` is empty, else signed out with `notice`.
    std::u16string_view user;
    std::u16string_view notice;
    std::u16string_view logLine;
};

class CheckReplies : public SignInServer, public ::testing::WithParamInterface<ReplyCase>
{
};

TEST_P(CheckReplies, statusAndBodyDecide)
{
    const ReplyCase& c = GetParam();
    if (c.status != 0)
    {
        front->addScript(server::Script{"/getinfo", "", 1, ScriptedFault::Answer, c.status, c.body});
    }
    Skyloftball::scene = 12;
    const std::u16string tried = c.accountCode ? code16() : u"not-a-code";
    client->getUser(tried, std::make_unique<EnterCodeListener::Reply>(tried));
    ASSERT_TRUE(settle());
    // A reply leads to the main menu from wherever the player is.
    EXPECT_EQ(Skyloftball::scene, 1);
    if (c.notice.empty())
    {
        EXPECT_EQ(*Skyloftball::lumcode.load(), tried);
        EXPECT_EQ(*Skyloftball::name.load(), c.user);
        EXPECT_EQ(Skyloftball::lumcodeError, u"");
    }
    else
    {
        EXPECT_EQ(*Skyloftball::lumcode.load(), Skyloftball::UNSET);
        EXPECT_EQ(Skyloftball::lumcodeError, c.notice);
        EXPECT_EQ(*Skyloftball::name.load(), u"");
    }
    if (c.logLine.empty())
    {
        EXPECT_TRUE(app.lines.empty());
    }
    else
    {
        ASSERT_EQ(app.lines.size(), 1u);
        EXPECT_EQ(app.lines[0].tag, u"getData");
        EXPECT_EQ(app.lines[0].message, c.logLine);
    }
    EXPECT_FALSE(logsHold(app, code()));
    EXPECT_FALSE(logsHold(app, ann.digest));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, CheckReplies,
    ::testing::Values(
        ReplyCase{"accepted", 0, "", true, u"ann", u"", u""},
        ReplyCase{"unknownCode", 0, "", false, u"", FileSignInReplyListener::REJECTED_NOTICE,
                  u"Notice: Data was not found when getting username from enterCodeListener"},
        ReplyCase{"locked", 403, "Your account is locked", true, u"", u"Locked\nAccount",
                  u"Error: Your account is locked when getting username from enterCodeListener"},
        ReplyCase{"lockedWithTrailingBlank", 403, "Your account is locked ", true, u"",
                  FileSignInReplyListener::REJECTED_NOTICE,
                  u"Error: Your account is locked  when getting username from enterCodeListener"},
        // Only the status decides: this is a user name.
        ReplyCase{"lockedAt200", 200, "Your account is locked", true, u"Your account is locked", u"", u""}),
    [](const ::testing::TestParamInfo<ReplyCase>& p) { return std::string(p.param.name); });

TEST_F(SignInServer, replyUnlistsAndChangesTheSceneInOneTask)
{
    Skyloftball::scene = 12;
    client->getUser(code16(), std::make_unique<EnterCodeListener::Reply>(code16()));
    // The worker has posted; nothing of the reply is applied before its task runs.
    ASSERT_TRUE(app.waitForPosted());
    EXPECT_EQ(Skyloftball::loadingData, std::vector<std::u16string>{u"username from enterCodeListener"});
    EXPECT_EQ(Skyloftball::scene, 12);
    EXPECT_EQ(app.runPosted(), 1u);
    EXPECT_TRUE(Skyloftball::loadingData.empty());
    EXPECT_EQ(Skyloftball::scene, 1);
    EXPECT_EQ(*Skyloftball::lumcode.load(), code16());
}

TEST_F(SignInServer, requestThatCannotStartFailsOnTheCallingThread)
{
    // An address the HTTP client cannot parse, and a client already shut down.
    OnlineClient malformed(*net, OnlineSettings{u"https://bad host", TIME_OUT_MILLIS});
    for (const bool shutDown : {false, true})
    {
        OnlineClient& used = shutDown ? *client : malformed;
        if (shutDown)
        {
            net->client.dispose();
        }
        std::thread::id where;
        bool inside = false;
        bool returned = false;
        used.getUser(code16(), std::make_unique<ThreadNotingReply>(where, inside, returned));
        returned = true;
        EXPECT_EQ(where, std::this_thread::get_id()) << shutDown;
        EXPECT_TRUE(inside) << shutDown;
        app.runPending();
        EXPECT_TRUE(Skyloftball::loadingData.empty());
        ASSERT_FALSE(app.lines.empty());
        EXPECT_TRUE(app.lines.back().message.starts_with(u"Failed: "))
            << zid::toUtf8(app.lines.back().message);
    }
    EXPECT_TRUE(front->recordings().empty());
}

TEST_F(SignInServer, disposeSendsTheLobbyLeaveAndPendingWritesThenStopsTheClient)
{
    Skyloftball::lumcode.store(code16());
    Skyloftball::scene = 23;
    Skyloftball::currentMatchId = 77;
    Skyloftball::matchHost = true;
    // A write still on its way when the player quits.
    front->addScript(server::Script{"/updateinfo", "", 1, ScriptedFault::Hang, 200, ""});
    client->updateData(u"teamsize", 5);
    ASSERT_TRUE(front->waitForRecordings(1, 3000));
    std::thread release(
        [this]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            front->releaseHangs();
        });
    const auto start = std::chrono::steady_clock::now();
    game->dispose();
    release.join();
    // Both writes were answered before dispose returned (the wait ended early), the leave among them.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
    const auto recorded = front->recordings();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_NE(recorded[1].body.find("\"match_id\": 77,\n        \"column\": \"dropplayer1\"\n"),
              std::string::npos)
        << recorded[1].body;
    EXPECT_EQ(net->disposals, 1);
    // The client is stopped: a later request fails at once, on this thread.
    std::thread::id where;
    bool inside = false;
    bool returned = false;
    client->getUser(code16(), std::make_unique<ThreadNotingReply>(where, inside, returned));
    EXPECT_TRUE(inside);
    EXPECT_EQ(front->recordings().size(), 2u);
}

} // namespace
} // namespace skyloftball
