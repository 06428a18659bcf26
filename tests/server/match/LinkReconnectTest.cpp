// The game's match link against the real match server on loopback: a server stopped and started
// again under a running link, the real program killed (no close_notify) and started again under
// one, and a link that closes at exit.

#include "MatchServerFixture.hpp"
#include "game/link/LinkTestSupport.hpp"
#include "game/link/MatchLinkSession.hpp"
#include "game/link/SessionWatch.hpp"
#include "server/support/ServerProgram.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

using namespace std::chrono_literals;

class LinkReconnectTest : public MatchServerFixture
{
protected:
    void SetUp() override
    {
        MatchServerFixture::SetUp();
        start();
        options.port = server->port();
    }

    void TearDown() override
    {
        if (session)
        {
            session->shutdown();
        }
        MatchServerFixture::TearDown();
    }

    std::unique_ptr<link::MatchLinkSession> bringUp()
    {
        link::BringUpSettings settings;
        settings.link.mainUdpServer = "127.0.0.1";
        settings.link.mainPort = options.port;
        settings.link.handshakeDeadlineMillis = 3000;
        settings.tolvaneSite = "https://127.0.0.1:1";
        settings.keyStoreFolder = data->pkiFolder().string();
        settings.keyStorePassword = "test-password";
        return link::MatchLinkSession::bringUp(
            settings, state, log, [](const link::BringUpSettings&, std::string&) { return true; });
    }

    // The link brought up and signed in: the server's answer to its presence has come once.
    void signIn()
    {
        session = bringUp();
        ASSERT_NE(session, nullptr);
        session->sender().sendUdpPacket(presence("Ada", "ada-code"));
        ASSERT_TRUE(eventually([&] { return timesOnline() == 1; }));
    }

    // The real program killed (no close_notify), and a lobby's check made once the session's
    // last answer is no longer fresh: the link gives the session up.
    void killTheProgramAndLoseTheSession()
    {
        program->kill(SIGKILL);
        std::this_thread::sleep_for(std::chrono::nanoseconds(link::SessionWatch::FRESH));
        session->checkSession();
        ASSERT_TRUE(eventually([&] { return !session->hasSession(); }, 5s)) << logText();
    }

    // How often the server's answer to a presence has reached the game.
    int timesOnline()
    {
        const std::vector<std::string> effects = state.effectsNow();
        return static_cast<int>(std::count(effects.begin(), effects.end(), "online"));
    }

    // The link's log lines so far, one a line.
    std::string logText()
    {
        std::string text;
        for (const std::u16string& line : log.linesNow())
        {
            text += zid::toUtf8(line) + "\n";
        }
        return text;
    }

    // The real program serving the fixture's data folder in place of the server in this process,
    // its match server on `matchPort` (0: a free one); the port, 0 when it did not come up.
    int serveProgram(int matchPort)
    {
        if (server)
        {
            server->stop();
            server.reset();
        }
        ::signal(SIGPIPE, SIG_IGN);
        ++serves;
        const std::filesystem::path logFile = temp.path() / ("serve-" + std::to_string(serves) + ".log");
        program = std::make_unique<ServedProgram>(
            logFile,
            std::vector<std::string>{"--data", data->root().string(), "serve", "--port",
                                     std::to_string(freePort()), "--match-port", std::to_string(matchPort)});
        const std::string line = "match server on udp 127.0.0.1:";
        if (!program->waitForLog(line, 10000))
        {
            ADD_FAILURE() << readWhole(logFile);
            return 0;
        }
        const std::string text = readWhole(logFile);
        options.port = std::atoi(text.c_str() + text.find(line) + line.size());
        return options.port;
    }

    link::testing::RecordingState state;
    link::testing::RecordingLog log;
    std::unique_ptr<link::MatchLinkSession> session;
    std::unique_ptr<ServedProgram> program;
    int serves = 0;
};

TEST_F(LinkReconnectTest, aRestartedServerGetsANewSessionSignedInWithoutTheGameDoingAnything)
{
    ASSERT_NO_FATAL_FAILURE(signIn());

    server->stop();
    server.reset();
    start();
    // The link opens a new session and signs it in with the presence it sent last.
    EXPECT_TRUE(eventually([&] { return timesOnline() == 2; }));
    EXPECT_TRUE(eventually([&] { return server->openSessions() == 1; }));
    // Signed in: it outlives the account deadline.
    std::this_thread::sleep_for(options.accountDeadline + 500ms);
    EXPECT_EQ(server->openSessions(), 1u);
    EXPECT_EQ(server->counters().sessionsUnproven, 0u);
}

// Killed, the server sends no close_notify and the new one knows nothing of the old session: the
// link finds out by its unanswered keep-alives and has a new session signed in within seconds,
// without the game doing anything; or at once when the game enters a lobby or a match.
TEST_F(LinkReconnectTest, aKilledServerStartedAgainGetsANewSessionWithinSeconds)
{
    const int port = serveProgram(0);
    ASSERT_GT(port, 0);
    ASSERT_NO_FATAL_FAILURE(signIn());

    program->kill(SIGKILL);
    ASSERT_EQ(serveProgram(port), port);
    const auto answering = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([&] { return timesOnline() == 2; }, 15s)) << logText();
    const auto took = std::chrono::steady_clock::now() - answering;
    std::cout << "new session signed in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
              << " ms after the server answered again\n";
    EXPECT_TRUE(session->hasSession());
    EXPECT_NE(logText().find("[Main UDP Thread] No answer from the server on this session"),
              std::string::npos)
        << logText();
}

TEST_F(LinkReconnectTest, enteringALobbyFindsAKilledServerAtOnce)
{
    const int port = serveProgram(0);
    ASSERT_GT(port, 0);
    ASSERT_NO_FATAL_FAILURE(signIn());

    program->kill(SIGKILL);
    ASSERT_EQ(serveProgram(port), port);
    // A keep-alive answered just before the kill would leave the watch about ten seconds; the
    // lobby's check leaves it its probe's wait.
    std::this_thread::sleep_for(std::chrono::nanoseconds(link::SessionWatch::FRESH));
    const auto entered = std::chrono::steady_clock::now();
    session->checkSession();
    ASSERT_TRUE(eventually([&] { return timesOnline() == 2; }, 5s)) << logText();
    EXPECT_LT(std::chrono::steady_clock::now() - entered,
              std::chrono::nanoseconds(link::SessionWatch::PROBE_WAIT) + 2s);
}

// While the server is down, the lobby's check makes the next attempt now, and the line to show
// is that the link has no session.
TEST_F(LinkReconnectTest, withTheServerDownALobbyCheckTriesAgainAtOnce)
{
    const int port = serveProgram(0);
    ASSERT_GT(port, 0);
    ASSERT_NO_FATAL_FAILURE(signIn());

    ASSERT_NO_FATAL_FAILURE(killTheProgramAndLoseTheSession());
    // The attempts fail for a while, each wait longer than the one before (1, 2 and 4 s): the
    // next is due some seconds after the server is back.
    std::this_thread::sleep_for(7500ms);
    ASSERT_EQ(serveProgram(port), port);
    const auto entered = std::chrono::steady_clock::now();
    session->checkSession();
    ASSERT_TRUE(eventually([&] { return timesOnline() == 2; }, 5s)) << logText();
    EXPECT_LT(std::chrono::steady_clock::now() - entered, 2s);
    EXPECT_TRUE(session->hasSession());
}

// A server down for longer than a few failed attempts: each wait is at most LONGEST_WAIT, so
// the link is back within that of the server answering again.
TEST_F(LinkReconnectTest, aServerDownForLongIsFoundAgainWithinTheLongestWait)
{
    const int port = serveProgram(0);
    ASSERT_GT(port, 0);
    ASSERT_NO_FATAL_FAILURE(signIn());

    ASSERT_NO_FATAL_FAILURE(killTheProgramAndLoseTheSession());
    // Attempts after 0, 1, 3, 7 and 12 s, and then every 5 s (waits doubling to 30 s would leave
    // the next one at 15 s).
    std::this_thread::sleep_for(16s);
    ASSERT_EQ(serveProgram(port), port);
    const auto answering = std::chrono::steady_clock::now();
    // Within the longest wait of 5 s and a handshake.
    ASSERT_TRUE(eventually([&] { return timesOnline() == 2; }, 7s)) << logText();
    std::cout << "new session signed in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                       answering)
                     .count()
              << " ms after the server answered again\n";
}

// The server answers the keep-alives of an idle link, which therefore keeps its one session.
TEST_F(LinkReconnectTest, anIdleLinkKeepsItsSessionWhileTheServerAnswers)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    std::this_thread::sleep_for(std::chrono::nanoseconds(link::SessionWatch::LOST_AFTER) + 1s);
    EXPECT_TRUE(session->hasSession());
    EXPECT_EQ(server->counters().sessionsOpened, 1u);
    EXPECT_EQ(server->openSessions(), 1u);
    EXPECT_EQ(timesOnline(), 1);
    EXPECT_EQ(logText().find("No answer from the server"), std::string::npos) << logText();
}

TEST_F(LinkReconnectTest, aLinkThatNeverSignedInWaitsForTheGameBeforeOpeningAnother)
{
    options.accountDeadline = 300ms;
    server->stop();
    start();
    session = bringUp();
    ASSERT_NE(session, nullptr);
    // Closed for showing no account; no new session until the game sends.
    ASSERT_TRUE(eventually([&] { return server->counters().sessionsUnproven == 1; }));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(server->counters().sessionsOpened, 1u);
    session->sender().sendUdpPacket(presence("Ada", "ada-code"));
    EXPECT_TRUE(eventually([&] { return server->counters().sessionsOpened == 2; }));
    EXPECT_TRUE(eventually([&] { return timesOnline() == 1; }));
}

TEST_F(LinkReconnectTest, aGameThatExitsFreesItsSessionAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_EQ(server->openSessions(), 1u);
    const auto started = std::chrono::steady_clock::now();
    session->shutdown();
    EXPECT_TRUE(eventually([&] { return server->openSessions() == 0; }, 1s));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

} // namespace
} // namespace skyloftball::server::test
