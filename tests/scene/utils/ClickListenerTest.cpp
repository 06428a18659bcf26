// The click listener driven through the stage's entry points, as a user's input arrives: window
// pixels (y from the top) into Stage::touchDown / touchDragged / touchUp / mouseMoved and act().
// Plus the modifier-key tests of UIUtils.

#include "scene/utils/ClickListener.hpp"

#include "Input.hpp"
#include "ListenerTestSupport.hpp"
#include "scene/Actor.hpp"
#include "scene/Group.hpp"
#include "scene/InputEvent.hpp"
#include "scene/Stage.hpp"
#include "scene/utils/UIUtils.hpp"
#include "support/StageFixture.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using testing::StageFixture;

// A click listener on clocks the test moves; it notes each click's local point.
class TestClickListener : public ClickListener
{
public:
    using ClickListener::ClickListener;

    // Keeps every call in order, so a test can check both how many clicks there were and where
    // each one happened.
    void clicked(InputEvent&, float x, float y) override { clicks.push_back({x, y}); }

    struct Click
    {
        float x;
        float y;
    };
    std::vector<Click> clicks;
    // Readings far from 0, as the time since the system started is.
    int64_t nanos = 5'000'000'000'000;
    int64_t wallMillis = 1'700'000'000'000;

    // Moves both clocks by the same span, 30 ms being 30,000,000 ns. The tap count tests move
    // nanos alone, since counting follows that clock.
    void advanceMillis(int64_t ms)
    {
        nanos += ms * 1'000'000;
        wallMillis += ms;
    }

protected:
    // Replaces the real clock, so time passes only when a test says so and limits can be checked
    // to the nanosecond.
    int64_t nanoTime() const override { return nanos; }
    int64_t millis() const override { return wallMillis; }
};

// The button covers stage (100, 100) to (200, 200); window y = 480 - stage y.
class ClickListenerTest : public StageFixture
{
protected:
    void SetUp() override
    {
        StageFixture::SetUp();
        button.setBounds(100.0f, 100.0f, 100.0f, 100.0f);
        stage->addActor(&button);
        // The listener is handed over as a raw pointer and stays a member of the fixture.
        button.addListener(&listener);
    }
    // Stage coordinates.
    bool down(int32_t x, int32_t y, int32_t pointer = 0, int32_t buttonCode = 0)
    {
        // The mouse button parameter is called buttonCode because button is the actor here.
        return touchDown(static_cast<float>(x), static_cast<float>(y), pointer, buttonCode);
    }
    void drag(int32_t x, int32_t y, int32_t pointer = 0)
    {
        touchDragged(static_cast<float>(x), static_cast<float>(y), pointer);
    }
    bool up(int32_t x, int32_t y, int32_t pointer = 0, int32_t buttonCode = 0)
    {
        return touchUp(static_cast<float>(x), static_cast<float>(y), pointer, buttonCode);
    }
    // Neither clock moves between press and release, so the gap between two clicks is exactly what
    // a test adds in between.
    void click(int32_t x, int32_t y)
    {
        down(x, y);
        up(x, y);
    }
    // An event handed to the listener directly, at an exact stage point (the window-to-stage
    // conversion rounds), with no stage (so no touch focus is registered).
    bool send(InputEvent::Type type, float stageX, float stageY, int32_t pointer = 0, int32_t buttonCode = 0)
    {
        InputEvent event;
        event.setType(type);
        event.setStageX(stageX);
        event.setStageY(stageY);
        event.setPointer(pointer);
        event.setButton(buttonCode);
        event.setTarget(&button);
        // The listener works in the coordinates of this actor, so stage (150, 150) reaches it as
        // local (50, 50).
        event.setListenerActor(&button);
        return listener.handle(event);
    }

    Actor button;
    TestClickListener listener;
};

TEST_F(ClickListenerTest, pressAndReleaseOverTheActorClicksOnceInLocalCoordinates)
{
    EXPECT_TRUE(down(150, 120));
    EXPECT_TRUE(listener.isPressed());
    EXPECT_EQ(listener.getPressedPointer(), 0);
    EXPECT_EQ(listener.getPressedButton(), 0);
    // Stage (150, 120) less the actor's origin (100, 100) gives (50, 20). The comparison allows a
    // small tolerance for the conversions on the way.
    EXPECT_NEAR(listener.getTouchDownX(), 50.0f, 1e-3f);
    EXPECT_NEAR(listener.getTouchDownY(), 20.0f, 1e-3f);
    EXPECT_TRUE(listener.clicks.empty());
    up(151, 121);
    ASSERT_EQ(listener.clicks.size(), 1u);
    // The click carries the release point, (51, 21), and not the press point, (50, 20).
    EXPECT_NEAR(listener.clicks[0].x, 51.0f, 1e-3f);
    EXPECT_NEAR(listener.clicks[0].y, 21.0f, 1e-3f);
    EXPECT_EQ(listener.getTapCount(), 1);
    EXPECT_FALSE(listener.isPressed());
    // A value of -1 stands for no pointer and no button.
    EXPECT_EQ(listener.getPressedPointer(), -1);
    EXPECT_EQ(listener.getPressedButton(), -1);
    // The press point stays until the next press.
    EXPECT_NEAR(listener.getTouchDownX(), 50.0f, 1e-3f);
}

// The counts hold one entry more than the gaps, because the first click has no gap before it.
struct TapCase
{
    const char* name;
    std::vector<int64_t> gapsNs;
    std::vector<int32_t> counts;
};

class ClickListenerTaps : public ClickListenerTest, public ::testing::WithParamInterface<TapCase>
{
};

// Each click after the first comes the given gap after the previous one.
TEST_P(ClickListenerTaps, countClicksWithinTheInterval)
{
    const TapCase& c = GetParam();
    click(150, 150);
    // The first click is counted outside the loop, and every later one after its gap.
    std::vector<int32_t> counts{listener.getTapCount()};
    for (int64_t gap : c.gapsNs)
    {
        listener.nanos += gap;
        click(150, 150);
        counts.push_back(listener.getTapCount());
    }
    EXPECT_EQ(counts, c.counts);
}

// The default interval is 400,000,000 ns and includes its end: a gap of exactly that continues the
// series, one nanosecond more starts again at 1. In the last row the 900,000,000 ns gap resets the
// count, and the quick click after it counts as 2.
INSTANTIATE_TEST_SUITE_P(
    ClickListener, ClickListenerTaps,
    ::testing::Values(TapCase{"doubleAndTriple", {100'000'000, 300'000'000}, {1, 2, 3}},
                      TapCase{"exactlyTheIntervalContinues", {400'000'000}, {1, 2}},
                      TapCase{"oneNanosecondMoreRestarts", {400'000'001}, {1, 1}},
                      TapCase{"longGapThenQuickAgain", {200'000'000, 900'000'000, 50'000'000}, {1, 2, 1, 2}}),
    [](const ::testing::TestParamInfo<TapCase>& param) { return std::string(param.param.name); });

TEST_F(ClickListenerTest, tapCountIntervalIsSetInSeconds)
{
    // 1.5 seconds are 1,500,000,000 ns, so the gap of 1,400,000,000 ns still continues the series,
    // which the default interval would not allow.
    listener.setTapCountInterval(1.5f);
    click(150, 150);
    listener.nanos += 1'400'000'000;
    click(150, 150);
    EXPECT_EQ(listener.getTapCount(), 2);
    // The next click still falls within the interval, so it adds one to the count just set and
    // gives 1, where an untouched count would have gone on to 3.
    listener.setTapCount(0);
    listener.nanos += 1'400'000'000;
    click(150, 150);
    EXPECT_EQ(listener.getTapCount(), 1);
}

struct SquareCase
{
    const char* name;
    int32_t releaseX;
    int32_t releaseY;
    bool clicks;
};

// Events are sent directly in these tests because one unit decides the result and the stage's
// conversion rounds.
class ClickListenerTapSquare : public ClickListenerTest, public ::testing::WithParamInterface<SquareCase>
{
};

// Pressed at the actor's left edge, middle height (stage (100, 150)); released off the actor.
TEST_P(ClickListenerTapSquare, releaseOffTheActorClicksOnlyStrictlyInsideTheSquare)
{
    const SquareCase& c = GetParam();
    EXPECT_TRUE(send(InputEvent::Type::touchDown, 100.0f, 150.0f));
    // The release points lie outside the actor, so a click can only come from the tap square
    // around the press.
    send(InputEvent::Type::touchUp, static_cast<float>(c.releaseX), static_cast<float>(c.releaseY));
    EXPECT_EQ(listener.clicks.size(), c.clicks ? 1u : 0u);
}

// The square reaches 14 units from the press point on each side, with the limit itself left out.
// From x 100 a release at 87 is 13 away and clicks, while 86 is 14 away and does not. Both axes
// must fit: (87, 136) is near enough sideways but 14 too low.
INSTANTIATE_TEST_SUITE_P(ClickListener, ClickListenerTapSquare,
                         ::testing::Values(SquareCase{"thirteenLeft", 87, 150, true},
                                           SquareCase{"fourteenLeft", 86, 150, false},
                                           SquareCase{"thirteenLeftThirteenUp", 87, 163, true},
                                           SquareCase{"thirteenLeftFourteenDown", 87, 136, false},
                                           SquareCase{"farAway", 10, 10, false}),
                         [](const ::testing::TestParamInfo<SquareCase>& param)
                         { return std::string(param.param.name); });

TEST_F(ClickListenerTest, tapSquareSizeIsAdjustable)
{
    listener.setTapSquareSize(3.0f);
    EXPECT_EQ(listener.getTapSquareSize(), 3.0f);
    send(InputEvent::Type::touchDown, 100.0f, 150.0f);
    // With size 3 a release 3 units away is already outside, while 98, only 2 away, still clicks.
    send(InputEvent::Type::touchUp, 97.0f, 150.0f);
    EXPECT_TRUE(listener.clicks.empty());
    send(InputEvent::Type::touchDown, 100.0f, 150.0f);
    send(InputEvent::Type::touchUp, 98.0f, 150.0f);
    EXPECT_EQ(listener.clicks.size(), 1u);
}

struct ButtonCase
{
    const char* name;
    // The button the listener accepts, with -1 accepting any button.
    int32_t listenerButton;
    int32_t pointer;
    int32_t pressedButton;
    bool taken;
};

class ClickListenerButtons : public ClickListenerTest, public ::testing::WithParamInterface<ButtonCase>
{
};

TEST_P(ClickListenerButtons, pointerZeroMustUseTheListenersButton)
{
    const ButtonCase& c = GetParam();
    listener.setButton(c.listenerButton);
    // The answer of the touch-down tells whether the listener took the press, as nothing else
    // handles it here.
    EXPECT_EQ(down(150, 150, c.pointer, c.pressedButton), c.taken);
    EXPECT_EQ(listener.isPressed(), c.taken);
    // A refused press gets no touch focus.
    EXPECT_EQ(stage->getTouchFocuses().size, c.taken ? 1 : 0);
    up(150, 150, c.pointer, c.pressedButton);
    EXPECT_EQ(listener.clicks.size(), c.taken ? 1u : 0u);
}

// The button is compared only for pointer 0. The last row presses with button 2 on pointer 1 and
// is taken, although the listener is set to button 0.
INSTANTIATE_TEST_SUITE_P(
    ClickListener, ClickListenerButtons,
    ::testing::Values(ButtonCase{"leftOnLeft", 0, 0, 0, true}, ButtonCase{"rightOnLeft", 0, 0, 1, false},
                      ButtonCase{"rightOnAny", -1, 0, 1, true}, ButtonCase{"middleOnRight", 1, 0, 2, false},
                      ButtonCase{"rightOnRight", 1, 0, 1, true},
                      ButtonCase{"touchPointerAnyButton", 0, 1, 2, true}),
    [](const ::testing::TestParamInfo<ButtonCase>& param) { return std::string(param.param.name); });

// (The stage passes a release only to the touch focus of the same button, so the listener's own
// rule is shown with events handed to it directly.)
TEST_F(ClickListenerTest, releaseWithAnotherButtonEndsThePressWithoutAClick)
{
    EXPECT_EQ(listener.getButton(), 0);
    send(InputEvent::Type::touchDown, 150.0f, 150.0f, 0, 0);
    // The listener accepts button 0 and this release comes with button 1: the press is over all
    // the same, but no click is made.
    send(InputEvent::Type::touchUp, 150.0f, 150.0f, 0, 1);
    EXPECT_TRUE(listener.clicks.empty());
    EXPECT_FALSE(listener.isPressed());
    // On another pointer the button does not matter.
    send(InputEvent::Type::touchDown, 150.0f, 150.0f, 2, 0);
    send(InputEvent::Type::touchUp, 150.0f, 150.0f, 2, 1);
    EXPECT_EQ(listener.clicks.size(), 1u);
}

TEST_F(ClickListenerTest, secondPressWhileOneIsInProgressIsRefused)
{
    listener.setButton(-1);
    EXPECT_TRUE(down(150, 150, 0, 0));
    // The point (120, 120) is over the actor, so the refusal comes from the press already in
    // progress and not from a miss.
    EXPECT_FALSE(down(120, 120, 1, 0));
    EXPECT_EQ(listener.getPressedPointer(), 0);
    // The refused press must not overwrite the stored point: x stays 50 and does not become 20.
    EXPECT_NEAR(listener.getTouchDownX(), 50.0f, 1e-3f);
    // Events of the other pointer are ignored entirely.
    up(120, 120, 1, 0);
    EXPECT_TRUE(listener.isPressed());
    EXPECT_TRUE(listener.clicks.empty());
    up(150, 150, 0, 0);
    EXPECT_EQ(listener.clicks.size(), 1u);
}

TEST_F(ClickListenerTest, dragOutAndBackOntoTheActorStillClicks)
{
    down(150, 150);
    // At x 50 the pointer is off the actor and 100 from the press point, so neither the actor nor
    // the tap square counts as over.
    drag(50, 150);
    EXPECT_FALSE(listener.isPressed());
    EXPECT_FALSE(listener.inTapSquare());
    drag(150, 150);
    // isPressed follows whether the pointer is over at the moment. The press itself went on while
    // the pointer was outside, so coming back restores it.
    EXPECT_TRUE(listener.isPressed());
    up(150, 150);
    EXPECT_EQ(listener.clicks.size(), 1u);
}

TEST_F(ClickListenerTest, dragOutAndReleaseOutsideDoesNotClick)
{
    down(150, 150);
    drag(50, 150);
    up(50, 150);
    EXPECT_TRUE(listener.clicks.empty());
}

// Once the tap square is dropped only a real hit counts as over.
TEST_F(ClickListenerTest, afterDraggingOutTheTapSquareNoLongerCounts)
{
    down(102, 150);
    // Five units off the actor's left edge, but only 7 from the press at 102 and so inside the tap
    // square, which keeps it pressed.
    drag(95, 150);
    EXPECT_TRUE(listener.isPressed());
    // Now 52 from the press point, which gives the square up for the rest of this press.
    drag(50, 150);
    // The same point as two drags ago, this time not over: the square is gone and x 95 does not
    // hit the actor.
    drag(95, 150);
    EXPECT_FALSE(listener.isPressed());
    up(95, 150);
    EXPECT_TRUE(listener.clicks.empty());
}

TEST_F(ClickListenerTest, cancelEndsThePressWithoutAClick)
{
    // Cancelling with no press in progress must leave the listener unpressed.
    listener.cancel();
    EXPECT_FALSE(listener.isPressed());
    down(150, 150);
    listener.cancel();
    EXPECT_FALSE(listener.isPressed());
    // The point is over the actor, yet a drag does not bring a cancelled press back, and the
    // release after it makes no click.
    drag(160, 160);
    EXPECT_FALSE(listener.isPressed());
    up(150, 150);
    EXPECT_TRUE(listener.clicks.empty());
    // The cancel holds only for the press it ended; a new press and release click as usual.
    click(150, 150);
    EXPECT_EQ(listener.clicks.size(), 1u);
}

// The stage's cancel arrives as a release far outside every actor.
TEST_F(ClickListenerTest, stageCancellingTheTouchFocusMakesNoClick)
{
    down(150, 150);
    stage->cancelTouchFocus();
    EXPECT_FALSE(listener.isPressed());
    EXPECT_EQ(listener.getPressedPointer(), -1);
    // The release that follows finds no press left to finish.
    up(150, 150);
    EXPECT_TRUE(listener.clicks.empty());
}

TEST_F(ClickListenerTest, quickClickStaysVisuallyPressedForAHundredMilliseconds)
{
    down(150, 150);
    EXPECT_TRUE(listener.isVisualPressed());
    listener.advanceMillis(30);
    up(150, 150);
    EXPECT_TRUE(listener.isVisualPressed());
    // The time runs from the press, not from the release: 30 + 69 = 99 ms still shows as pressed,
    // and one more millisecond reaches 100 and ends it.
    listener.advanceMillis(69);
    EXPECT_TRUE(listener.isVisualPressed());
    listener.advanceMillis(1);
    EXPECT_FALSE(listener.isVisualPressed());
    // The visual state can also be switched by hand without a touch, and switching it off takes
    // effect at once.
    listener.setVisualPressed(true);
    EXPECT_TRUE(listener.isVisualPressed());
    listener.setVisualPressed(false);
    EXPECT_FALSE(listener.isVisualPressed());
}

TEST_F(ClickListenerTest, heldPressIsVisuallyPressedThroughout)
{
    down(150, 150);
    for (int32_t i = 0; i < 20; ++i)
    {
        listener.advanceMillis(100);
        EXPECT_TRUE(listener.isVisualPressed()) << i;
    }
    // After 2000 ms of holding, the hundred milliseconds from the press are long past, so the
    // release ends the visual press immediately.
    up(150, 150);
    EXPECT_FALSE(listener.isVisualPressed());
}

// Hover follows the mouse's enter and exit, worked out in the stage's act.
TEST_F(ClickListenerTest, overFollowsTheMouseAndThePress)
{
    EXPECT_FALSE(listener.isOver());
    down(150, 150);
    // No mouse move has come before, so it is the press alone that counts as over, and it stops
    // counting with the release.
    EXPECT_TRUE(listener.isOver());
    up(150, 150);
    EXPECT_FALSE(listener.isOver());

    // Goes straight to the stage, which takes window pixels, so the y is turned round by hand.
    stage->mouseMoved(150, 480 - 150);
    stage->act(0.0f);
    EXPECT_TRUE(listener.isOver());
    stage->mouseMoved(10, 480 - 10);
    stage->act(0.0f);
    EXPECT_FALSE(listener.isOver());
}

TEST_F(ClickListenerTest, cancelledPressLeavesTheHoverAlone)
{
    stage->mouseMoved(150, 480 - 150);
    stage->act(0.0f);
    down(150, 150);
    listener.cancel();
    // After a cancel, moving the mouse off the actor does not clear the hover, so isOver still
    // answers true once act has run.
    stage->mouseMoved(10, 480 - 10);
    stage->act(0.0f);
    EXPECT_TRUE(listener.isOver());
}

// A click on a child of the listener's actor is a click of the actor.
TEST_F(ClickListenerTest, descendantsCountAsOver)
{
    Group panel;
    Actor knob;
    panel.setBounds(300.0f, 300.0f, 100.0f, 100.0f);
    knob.setBounds(10.0f, 10.0f, 20.0f, 20.0f);
    panel.addActor(&knob);
    stage->addActor(&panel);
    TestClickListener panelListener;
    panel.addListener(&panelListener);
    // The knob covers stage 310 to 330 on both axes, so the press lands on the child while the
    // listener sits on the panel.
    down(315, 315);
    // Leaving by 115 units drops the tap square, so the return to (325, 325) counts only through a
    // real hit on the knob.
    drag(200, 150);
    drag(325, 325);
    EXPECT_TRUE(panelListener.isPressed());
    up(325, 325);
    ASSERT_EQ(panelListener.clicks.size(), 1u);
    // The click is in the panel's coordinates, 325 - 300 = 25; in the knob's own it would be 15.
    EXPECT_NEAR(panelListener.clicks[0].x, 25.0f, 1e-3f);
    // The panel, the knob and the listener are locals that end before the fixture's stage, so they
    // are detached first.
    panel.removeListener(&panelListener);
    stage->getRoot().removeActor(&panel);
}

using KeysInput = listenertest::FakeInput;

struct ModifierCase
{
    const char* name;
    std::vector<int32_t> held;
    // The same held keys are judged twice, because which key counts as ctrl depends on the
    // platform.
    bool ctrlElsewhere;
    bool ctrlOnMac;
    bool shift;
};

class UIUtilsModifiers : public ::testing::TestWithParam<ModifierCase>
{
};

TEST_P(UIUtilsModifiers, askTheInputForTheHeldKeys)
{
    const ModifierCase& c = GetParam();
    KeysInput input;
    input.held = c.held;
    // This form takes the input and the platform as arguments, so the Mac rule can be tested on
    // any machine.
    EXPECT_EQ(UIUtils::ctrl(input, false), c.ctrlElsewhere);
    EXPECT_EQ(UIUtils::ctrl(input, true), c.ctrlOnMac);
    EXPECT_EQ(UIUtils::shift(input), c.shift);
    // The forms without arguments read this global, and ctrl() is compared with the column for
    // platforms other than Mac.
    Zid::input = &input;
    EXPECT_EQ(UIUtils::ctrl(), c.ctrlElsewhere);
    EXPECT_EQ(UIUtils::shift(), c.shift);
    // The input is a local of this test, so the global pointer is cleared before it goes out of
    // scope.
    Zid::input = nullptr;
}

using Keys = Input::Keys;

// On a Mac the SYM key takes the place of control: it counts there and nowhere else, and the
// control keys do not count there.
INSTANTIATE_TEST_SUITE_P(
    UIUtils, UIUtilsModifiers,
    ::testing::Values(ModifierCase{"nothing", {}, false, false, false},
                      ModifierCase{"leftControl", {Keys::CONTROL_LEFT}, true, false, false},
                      ModifierCase{"rightControl", {Keys::CONTROL_RIGHT}, true, false, false},
                      ModifierCase{"superKeyOnlyOnMac", {Keys::SYM}, false, true, false},
                      ModifierCase{"leftShift", {Keys::SHIFT_LEFT}, false, false, true},
                      ModifierCase{
                          "rightShiftAndControl", {Keys::SHIFT_RIGHT, Keys::CONTROL_LEFT}, true, false, true},
                      ModifierCase{"otherKeys", {Keys::A, Keys::ALT_LEFT}, false, false, false}),
    [](const ::testing::TestParamInfo<ModifierCase>& param) { return std::string(param.param.name); });

TEST(UIUtils, exactlyTheDetectedPlatformsFlagIsSet)
{
    const std::array<bool, 5> flags{UIUtils::isAndroid(), UIUtils::isMac(), UIUtils::isWindows(),
                                    UIUtils::isLinux(), UIUtils::isIos()};
    // Counting the flags catches both a platform that sets none and one that sets two.
    int32_t set = 0;
    for (bool flag : flags)
    {
        set += flag ? 1 : 0;
    }
    EXPECT_EQ(set, 1);
#if defined(__linux__)
    EXPECT_TRUE(UIUtils::isLinux());
#endif
    EXPECT_FALSE(UIUtils::ctrl());
}

} // namespace
} // namespace zid
