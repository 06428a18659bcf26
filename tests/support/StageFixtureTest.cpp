// The 640 x 480 stage fixture's helpers reach actors through the stage: touches land at the right
// local coordinates (so the stage-to-screen conversion is right way up), keys go to the keyboard
// focus, the fake input follows what the stage heard, and act runs actions.

#include "support/StageFixture.hpp"

#include "scene/Actor.hpp"
#include "scene/InputEvent.hpp"
#include "scene/InputListener.hpp"
#include "scene/actions/Actions.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

// One line per call: "<what> <x>,<y>" in the listener actor's coordinates, rounded, or the key.
class NotingListener : public InputListener
{
public:
    bool touchDown(InputEvent&, float x, float y, int32_t pointer, int32_t button) override
    {
        note("touchDown", x, y, " p" + std::to_string(pointer) + " b" + std::to_string(button));
        return true;
    }
    void touchUp(InputEvent&, float x, float y, int32_t, int32_t) override { note("touchUp", x, y, ""); }
    void touchDragged(InputEvent&, float x, float y, int32_t) override { note("touchDragged", x, y, ""); }
    bool mouseMoved(InputEvent&, float x, float y) override
    {
        note("mouseMoved", x, y, "");
        return true;
    }
    bool keyDown(InputEvent&, int32_t keycode) override
    {
        calls.push_back("keyDown " + std::to_string(keycode));
        return true;
    }
    bool keyTyped(InputEvent&, char16_t character) override
    {
        calls.push_back("keyTyped " + std::to_string(static_cast<int>(character)));
        return true;
    }

    void note(const char* what, float x, float y, const std::string& extra)
    {
        calls.push_back(std::string(what) + " " + std::to_string(std::lround(x)) + "," +
                        std::to_string(std::lround(y)) + extra);
    }

    std::vector<std::string> calls;
};

class StageFixtureTest : public testing::StageFixture
{
protected:
    void SetUp() override
    {
        StageFixture::SetUp();
        // Near the bottom-left corner: a helper that forgot y runs down on screen misses it.
        low.setBounds(100, 50, 100, 100);
        high.setBounds(100, 330, 100, 100);
        low.addListener(&onLow);
        high.addListener(&onHigh);
        stage->addActor(&low);
        stage->addActor(&high);
    }
    void TearDown() override
    {
        low.removeListener(&onLow);
        high.removeListener(&onHigh);
        StageFixture::TearDown();
    }

    Actor low;
    Actor high;
    NotingListener onLow;
    NotingListener onHigh;
};

using Calls = std::vector<std::string>;

TEST_F(StageFixtureTest, touchesArriveAtTheActorUnderTheStagePointInItsCoordinates)
{
    EXPECT_TRUE(touchDown(130, 70, 1, 2));
    // The touch focus keeps the drag and the release on the actor touched, wherever they are.
    touchDragged(150, 200, 1);
    touchUp(160, 90, 1, 2);
    EXPECT_EQ(onLow.calls, (Calls{"touchDown 30,20 p1 b2", "touchDragged 50,150", "touchUp 60,40"}));
    EXPECT_TRUE(onHigh.calls.empty());

    touchDown(199, 429);
    EXPECT_EQ(onHigh.calls, (Calls{"touchDown 99,99 p0 b0"}));
}

TEST_F(StageFixtureTest, theFakeInputHoldsTheScreenPointAndTouchOfEachPointer)
{
    touchDown(130, 70, 1);
    EXPECT_TRUE(input.isTouched(1));
    EXPECT_FALSE(input.isTouched(0));
    EXPECT_EQ(input.getX(1), 130);
    EXPECT_EQ(input.getY(1), HEIGHT - 70);
    touchUp(140, 80, 1);
    EXPECT_FALSE(input.isTouched(1));
    EXPECT_EQ(input.getY(1), HEIGHT - 80);

    mouseMoved(150, 380);
    EXPECT_EQ(onHigh.calls, (Calls{"mouseMoved 50,50"}));
    EXPECT_EQ(input.getX(), 150);
    EXPECT_EQ(input.getY(), HEIGHT - 380);
    EXPECT_FALSE(input.isTouched());
}

TEST_F(StageFixtureTest, keysGoToTheKeyboardFocusAndStayHeldUntilReleased)
{
    constexpr int32_t KEY_A = 29;
    constexpr int32_t KEY_SHIFT_LEFT = 59;
    ASSERT_TRUE(stage->setKeyboardFocus(&high));
    keyDown(KEY_SHIFT_LEFT);
    keyDown(KEY_A);
    keyTyped(u'A');
    EXPECT_EQ(onHigh.calls, (Calls{"keyDown 59", "keyDown 29", "keyTyped 65"}));
    EXPECT_TRUE(onLow.calls.empty());
    EXPECT_TRUE(input.isKeyPressed(KEY_SHIFT_LEFT));
    keyUp(KEY_SHIFT_LEFT);
    EXPECT_FALSE(input.isKeyPressed(KEY_SHIFT_LEFT));
    EXPECT_TRUE(input.isKeyPressed(KEY_A));
}

TEST_F(StageFixtureTest, actAdvancesTheActionsOfActorsOnTheStage)
{
    low.addAction(Actions::moveTo(300, 50, 1.0f));
    act(0.25f);
    EXPECT_FLOAT_EQ(low.getX(), 150);
    act(1.0f);
    EXPECT_FLOAT_EQ(low.getX(), 300);
    EXPECT_EQ(low.getActions().size, 0);
}

} // namespace
} // namespace zid
