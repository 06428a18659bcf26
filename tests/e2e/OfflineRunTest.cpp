// The game with no server at all, as `run-game.sh --offline` starts it: the website cannot be
// reached, so the main menu shows "NO" "CONNECTION" over the attract match and offers nothing to
// press; the player leaves by closing the window.

#include "RunFixture.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace skyloftball::e2e
{
namespace
{

// A loopback port that was free a moment ago and has no listener now.
int closedLoopbackPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = -1;
    if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    {
        port = ntohs(address.sin_port);
    }
    if (s >= 0)
    {
        ::close(s);
    }
    return port;
}

// Where the offline menu's two words stand (their colours are drawn at random each run, so they
// are compared by shape).
constexpr Area NO_CONNECTION{200, 395, 300, 60};

// Where the signed-out menu has its buttons and toggles (lower-left corners): Enter Code, Quit,
// Open LUMcode File, How To Play, the logo, No Save and Mute.
constexpr std::pair<int, int> SIGNED_OUT_BUTTONS[] = {{405, 90}, {220, 170}, {220, 210}, {220, 250},
                                                      {30, 50},  {10, 10},   {530, 10}};

class OfflineRun : public RunFixture
{
};

TEST_F(OfflineRun, noConnectionOverTheAttractMatchNothingToPressAndCloseEndsWithZero)
{
    const int port = closedLoopbackPort();
    ASSERT_GT(port, 0);
    GameProcess game(scratch, "game");
    const unsigned long window = launch(game, GameSettings{port, std::nullopt, -1, {}}, {});
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(game.waitForLines("[Error] Could not connect to website: ", 1, STEP_LIMIT)) << game.output();

    screen.restPointer(window);
    const Comparison words =
        screen.waitForPicture(window, "offline-no-connection", NO_CONNECTION, Match::Shapes, PICTURE_LIMIT);
    EXPECT_TRUE(words.matches) << words.note;
    // The attract match plays: the picture keeps changing.
    EXPECT_TRUE(screen.waitForFrames(window, 5, Area{}, STEP_LIMIT));
    screen.keepScreenshot(window, "main-menu-offline");

    const std::string before = game.output();
    for (const auto& [x, y] : SIGNED_OUT_BUTTONS)
    {
        screen.clickAt(window, x, y);
    }
    // A few frames later every click has been taken: the game still runs (Quit would have ended
    // it), has logged nothing (a chooser or a web page would have) and shows the same words.
    EXPECT_TRUE(screen.waitForFrames(window, 5, Area{}, STEP_LIMIT));
    ASSERT_TRUE(game.running()) << game.output();
    EXPECT_EQ(game.output(), before);
    const Comparison still =
        screen.waitForPicture(window, "offline-no-connection", NO_CONNECTION, Match::Shapes, PICTURE_LIMIT);
    EXPECT_TRUE(still.matches) << still.note;

    screen.close(window);
    expectExitZero(game, "after the close request");
    EXPECT_EQ(game.countLines("[Error]"), 1u) << game.output();
}

} // namespace
} // namespace skyloftball::e2e
