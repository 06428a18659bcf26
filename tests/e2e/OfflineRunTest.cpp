// The game with no server at all, as `run-game.sh --offline` starts it: the website cannot be
// reached, so the main menu shows "NO" "CONNECTION" over the attract match and offers nothing to
// press; the player leaves by closing the window.

#include "RunFixture.hpp"
#include "server/support/FreePort.hpp"

namespace skyloftball::e2e
{
namespace
{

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
    // No listener there: the game's connection is refused.
    const int port = skyloftball::server::test::freePort();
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
