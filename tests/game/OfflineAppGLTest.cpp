// The offline game in the real desktop application and its frame loop: the real window, files,
// audio and desktop input, the offline main menu and the match screen. A driver reads the match
// state each frame and presses keys through the desktop input's key callback (posted, so that it
// runs between frames as GLFW's does), with
// the step clock giving one step per frame: from the menu to a match of team size 3 and limit 2,
// through the pull, a stall with its arrow answered and the points to the result, whose button
// leads back to the menu; then the window is closed.

#include "Application.hpp"
#include "Zid.hpp"
#include "backends/desktop/DefaultDesktopInput.hpp"
#include "backends/desktop/DesktopApplication.hpp"
#include "backends/desktop/DesktopGraphics.hpp"
#include "backends/desktop/DesktopWindow.hpp"
#include "game/MainMenu.hpp"
#include "game/MatchScreen.hpp"
#include "game/Skyloftball.hpp"
#include "game/rules/MatchScript.hpp"
#include "graphics/GL20.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/ImageButton.hpp"
#include "support/PinLoadedLibraries.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

// What the run saw, read after the application has returned.
struct Seen
{
    int menuFrames = 0;
    int matchFrames = 0;
    int glErrors = 0;
    bool backOnTheMenu = false;
    bool arrowAnswered = false;
    int winner = 0;
    int team1 = 0;
    int team2 = 0;
    int viewsAfterReturn = 0;
    rules::test::CheckpointLog log;
};

Seen seen;
int64_t clockNow = 0;

// One step due at the next frame.
void tick()
{
    clockNow += StepClock::NANOS_PER_SECOND / 60 + 1;
}

void checkGl()
{
    seen.glErrors += zid::Zid::gl->glGetError() != 0 ? 1 : 0;
}

GLFWwindow* windowHandle()
{
    return static_cast<zid::DesktopGraphics*>(zid::Zid::graphics)->getWindow().getWindowHandle();
}

// The GLFW key whose engine code is `code`.
int32_t glfwKeyOf(int32_t code)
{
    for (int32_t key = GLFW_KEY_SPACE; key <= GLFW_KEY_LAST; ++key)
    {
        if (zid::DefaultDesktopInput::getZidKeyCode(key) == code)
        {
            return key;
        }
    }
    return GLFW_KEY_UNKNOWN;
}

// The menu: after a second of the attract match the settings a configuration screen would set,
// then the match scene; after the match, a few frames and the close request.
class DrivenMenu : public MainMenu
{
public:
    void mainMenu() override
    {
        MainMenu::mainMenu();
        if (seen.menuFrames == 0)
        {
            zid::test::pinLoadedLibraries();
        }
        ++seen.menuFrames;
        checkGl();
        tick();
        if (seen.backOnTheMenu)
        {
            seen.viewsAfterReturn = Skyloftball::screen2->getActors().size;
            glfwSetWindowShouldClose(windowHandle(), GLFW_TRUE);
        }
        else if (seen.menuFrames == 60)
        {
            Skyloftball::teamSize = 3;
            Skyloftball::scoreLimit = 2;
            Skyloftball::changeScene(15);
        }
    }
};

// The match screen with the driver after each frame: the keys for the next step go to the
// desktop input as key callbacks; a second after the end the winner's result button is clicked.
class DrivenMatch : public MatchScreen
{
public:
    void twoPlayerGame() override
    {
        MatchScreen::twoPlayerGame();
        // The menu's attract match runs through here too: only the local match is driven.
        if (Skyloftball::scene != 15)
        {
            return;
        }
        checkGl();
        tick();
        const rules::MatchModel& model = Skyloftball::matchModel;
        seen.log.after(seen.matchFrames, model);
        ++seen.matchFrames;
        seen.arrowAnswered = seen.arrowAnswered ||
                             (model.stallPhase &&
                              (model.member(model.player).directionWhenActive != rules::Direction::Empty ||
                               model.member(model.player2).directionWhenActive != rules::Direction::Empty));
        if (!model.gameContinues || seen.matchFrames > 60 * 60 * 10)
        {
            if (++afterEnd == 60)
            {
                leave();
            }
            press({});
            return;
        }
        press(rules::test::MatchDriver::choose(model, held));
    }

private:
    void press(rules::KeySet keys)
    {
        auto* input = dynamic_cast<zid::DefaultDesktopInput*>(zid::Zid::input);
        for (int k = 0; k < rules::RULE_KEY_COUNT && input != nullptr; ++k)
        {
            const auto key = static_cast<rules::RuleKey>(k);
            if (keys.has(key) != held.has(key))
            {
                // As GLFW calls it: between frames, before the next frame's events are taken.
                const int32_t glfwKey = glfwKeyOf(rules::inputKey(key));
                const int32_t action = keys.has(key) ? GLFW_PRESS : GLFW_RELEASE;
                zid::Zid::app->postRunnable([input, glfwKey, action]
                                            { input->onKey(glfwKey, 0, action, 0); });
            }
        }
        held = keys;
    }

    void leave()
    {
        const rules::MatchModel& model = Skyloftball::matchModel;
        seen.winner = model.winner();
        seen.team1 = model.team1Score;
        seen.team2 = model.team2Score;
        zid::ImageButton* result = seen.winner == 1   ? Skyloftball::mainMenuButton
                                   : seen.winner == 2 ? Skyloftball::mainMenuButton2
                                                      : nullptr;
        if (result == nullptr || result->isDisabled())
        {
            glfwSetWindowShouldClose(windowHandle(), GLFW_TRUE);
            return;
        }
        const auto x = static_cast<int32_t>(result->getX() + result->getWidth() / 2);
        const auto y = static_cast<int32_t>(480 - (result->getY() + result->getHeight() / 2));
        Skyloftball::screen->touchDown(x, y, 0, 0);
        Skyloftball::screen->touchUp(x, y, 0, 0);
        seen.backOnTheMenu = Skyloftball::scene == 1;
    }

    rules::KeySet held;
    int afterEnd = 0;
};

zid::DesktopApplicationConfiguration config()
{
    zid::DesktopApplicationConfiguration c;
    c.setWindowedMode(640, 480);
    c.foregroundFPS = 0;
    c.useVsync(false);
    return c;
}

TEST(OfflineApp, matchFromTheMenuToTheResultAndBackThroughTheDesktopInput)
{
    Skyloftball::seedRandom(2026);
    Skyloftball::gameStep.getClock().setTimeSource([] { return clockNow; });
    {
        Services services;
        services.menus = std::make_unique<DrivenMenu>();
        services.matches = std::make_unique<DrivenMatch>();
        Skyloftball game({}, std::move(services));
        zid::DesktopApplication application(game, config());
    }
    EXPECT_EQ(seen.glErrors, 0);
    ASSERT_GE(seen.log.seen.size(), 4u);
    EXPECT_EQ(seen.log.seen.front().what, "pullEnd");
    std::vector<std::string> kinds;
    for (const auto& c : seen.log.seen)
    {
        kinds.push_back(c.what);
    }
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), "stall"), kinds.end());
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), "score"), kinds.end());
    EXPECT_EQ(kinds.back(), "end");
    EXPECT_TRUE(seen.arrowAnswered);
    ASSERT_NE(seen.winner, 0);
    EXPECT_EQ(std::max(seen.team1, seen.team2), 2);
    EXPECT_TRUE(seen.backOnTheMenu);
    // The attract match of team size 3 replaced the match's members: seven views on the stage.
    EXPECT_EQ(seen.viewsAfterReturn, 7);
}

} // namespace
} // namespace skyloftball
