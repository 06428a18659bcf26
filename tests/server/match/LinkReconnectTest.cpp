// The game's match link against the real match server on loopback: a server stopped and started
// again under a running link, and a link that closes at exit.

#include "MatchServerFixture.hpp"
#include "game/link/LinkTestSupport.hpp"
#include "game/link/MatchLinkSession.hpp"

#include <algorithm>
#include <chrono>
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

    // How often the server's answer to a presence has reached the game.
    int timesOnline()
    {
        const std::vector<std::string> effects = state.effectsNow();
        return static_cast<int>(std::count(effects.begin(), effects.end(), "online"));
    }

    link::testing::RecordingState state;
    link::testing::RecordingLog log;
    std::unique_ptr<link::MatchLinkSession> session;
};

TEST_F(LinkReconnectTest, aRestartedServerGetsANewSessionSignedInWithoutTheGameDoingAnything)
{
    session = bringUp();
    ASSERT_NE(session, nullptr);
    session->sender().sendUdpPacket(presence("Ada", "ada-code"));
    ASSERT_TRUE(eventually([&] { return timesOnline() == 1; }));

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
    session = bringUp();
    ASSERT_NE(session, nullptr);
    session->sender().sendUdpPacket(presence("Ada", "ada-code"));
    ASSERT_TRUE(eventually([&] { return timesOnline() == 1; }));
    ASSERT_EQ(server->openSessions(), 1u);
    const auto started = std::chrono::steady_clock::now();
    session->shutdown();
    EXPECT_TRUE(eventually([&] { return server->openSessions() == 0; }, 1s));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

} // namespace
} // namespace skyloftball::server::test
