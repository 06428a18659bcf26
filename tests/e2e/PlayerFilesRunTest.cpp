// Games that join a deployment with nothing but its player files (`skyloftball-server
// player-files`), as a player on another machine does: the server listens on a second loopback
// address (all of 127/8 is local on Linux) and not on 127.0.0.1, where every default of the game
// points. Two such games sign in, meet in a lobby and play a match to its result; a game given
// another deployment's files meets the certificate error, alone, and stays offline.

#include "OnlineRun.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace skyloftball::e2e
{
namespace
{

constexpr const char* SECOND_ADDRESS = "127.0.0.2";
constexpr Area NO_CONNECTION{200, 395, 300, 60};

// Whether a TCP connection to 127.0.0.1:`port` is refused (nothing listens there).
bool refusedOnLoopback(int port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool refused =
        ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno == ECONNREFUSED;
    ::close(s);
    return refused;
}

class PlayerFilesRun : public OnlineRun
{
protected:
    std::string listenAddress() const override { return SECOND_ADDRESS; }
    void serving() override
    {
        ASSERT_NO_FATAL_FAILURE(OnlineRun::serving());
        givenSettings = server->playerFiles("player-files") / "settings.properties";
    }
};

TEST_F(PlayerFilesRun, twoGamesGivenOnlyThePlayerFilesPlayAMatchOnASecondAddress)
{
    ASSERT_TRUE(refusedOnLoopback(server->webPort())) << "the server listens on 127.0.0.1 too";
    ASSERT_NO_FATAL_FAILURE(playersReachTheMatch());
    ASSERT_NO_FATAL_FAILURE(hostForfeitsAndTheGuestWins());
    EXPECT_EQ(host->countLines("[Error]"), 0u) << host->output();
    EXPECT_EQ(guest->countLines("[Error]"), 0u) << guest->output();
    for (auto* game : {host.get(), guest.get()})
    {
        screen.close(game == host.get() ? hostWindow : guestWindow);
        expectExitZero(*game, "after the close request");
    }
}

class OtherDeploymentRun : public ServedRunFixture
{
protected:
    std::string listenAddress() const override { return SECOND_ADDRESS; }
};

// The other deployment's files name this server's site and match server, but trust another
// authority: the game's check of the site fails on the certificate, it says so in one line and
// shows the offline menu, and nothing else happens (no sign-in, no handshake, no other line).
TEST_F(OtherDeploymentRun, aGameGivenAnotherDeploymentsFilesMeetsTheCertificateErrorAlone)
{
    const LocalServer other(scratch / "other", SECOND_ADDRESS);
    givenSettings = server->playerFilesOf(other.dataFolder(), "other-files") / "settings.properties";
    GameProcess game(scratch, "game");
    const unsigned long window = launch(game, settings(), {codeFile.string()});
    ASSERT_NE(window, 0u);
    const std::string error = "[Error] Could not connect to website: SSL certificate problem: ";
    ASSERT_TRUE(game.waitForLines(error, 1, STEP_LIMIT)) << game.output();
    screen.restPointer(window);
    const Comparison words =
        screen.waitForPicture(window, "offline-no-connection", NO_CONNECTION, Match::Shapes, PICTURE_LIMIT);
    EXPECT_TRUE(words.matches) << words.note;
    EXPECT_EQ(game.countLines("["), 1u) << "the certificate error and nothing else:\n" << game.output();

    screen.close(window);
    expectExitZero(game, "after the close request");
}

} // namespace
} // namespace skyloftball::e2e
