// The progress bar and the slider: values through the step grid and the range, the change event
// and its cancellation, the glide, drawing at whole units, and the slider's pointer, snapping,
// button mask, drawable states and the event at the end of every drag, through the stage.

#include "scene/ui/ProgressBar.hpp"

#include "Input.hpp"
#include "math/Interpolation.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/ScrollPaneTestSupport.hpp"
#include "scene/ui/Slider.hpp"
#include "scene/utils/ChangeListener.hpp"
#include "support/StageFixture.hpp"
#include "utils/Errors.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using testing::StageFixture;
using uitest::NotingDrawable;

// Notes each change event's value and whether the slider was dragging; may cancel.
class NotingChanges : public ChangeListener
{
public:
    // The value is read while the event is still being delivered, so a change that is about to be
    // cancelled is noted with its new value, not with the one the bar goes back to.
    void changed(ChangeEvent& event, Actor* actor) override
    {
        // The result is used without a check, so this listener may only be added to progress bars
        // and their subclasses.
        auto* bar = dynamic_cast<ProgressBar*>(actor);
        values.push_back(bar->getValue());
        // A plain progress bar adds no entry here, so both lists run in step only when the
        // listener hears nothing but sliders.
        if (auto* slider = dynamic_cast<Slider*>(actor))
        {
            dragging.push_back(slider->isDragging());
        }
        if (cancel)
        {
            event.cancel();
        }
    }
    std::vector<float> values;
    std::vector<bool> dragging;
    bool cancel = false;
};

// Runs the callable and returns the text of the ArgumentError it throws. Other exception types
// pass through and fail the test, while the fixed text at the end turns a missing throw into a
// readable mismatch.
template <typename F> std::string messageOf(F&& f)
{
    try
    {
        f();
    }
    catch (const ArgumentError& e)
    {
        return e.what();
    }
    return "no error";
}

// One row of the value table: the range and step given to the constructor, the number passed to
// setValue and the value the bar must then hold.
struct ValueCase
{
    const char* name;
    float min;
    float max;
    float step;
    float set;
    float stored;
};

class ProgressBarValue : public ::testing::TestWithParam<ValueCase>
{
};

TEST_P(ProgressBarValue, snapsToTheStepThenClampsToTheRange)
{
    const ValueCase& c = GetParam();
    ProgressBar::ProgressBarStyle style;
    ProgressBar bar(c.min, c.max, c.step, false, &style);
    bar.setValue(c.set);
    EXPECT_FLOAT_EQ(bar.getValue(), c.stored);
}

// Halves round towards the larger value: 0.375 / 0.25 is 1.5 steps and becomes 2, giving 0.5,
// while -0.375 / 0.25 is -1.5 and becomes -1, giving -0.25. The NaN row uses a minimum of -1 so
// that zero steps, stored as 0, can be told from a fall back to the minimum.
INSTANTIATE_TEST_SUITE_P(ProgressBar, ProgressBarValue,
                         ::testing::Values(ValueCase{"down", 0, 10, 0.25f, 0.3f, 0.25f},
                                           ValueCase{"halfGoesUp", 0, 10, 0.25f, 0.375f, 0.5f},
                                           ValueCase{"negativeHalfGoesUp", -10, 10, 0.25f, -0.375f, -0.25f},
                                           ValueCase{"stepThenRange", 0.3f, 2, 1, 0.4f, 0.3f},
                                           ValueCase{"aboveRange", 0.3f, 2, 1, 7, 2},
                                           ValueCase{"nanGivesZeroSteps", -1, 1, 1, NAN, 0}),
                         [](const ::testing::TestParamInfo<ValueCase>& param)
                         { return std::string(param.param.name); });

// Covers the constructor first, then the setters on a bar that already holds a value, because a
// refused setter must also leave the bar's state as it was.
TEST(ProgressBar, refusesBadArgumentsWithItsTexts)
{
    ProgressBar::ProgressBarStyle style;
    EXPECT_EQ(messageOf([&] { ProgressBar bar(5, 1, 1, false, &style); }),
              "max must be > min. min,max: 5.0, 1.0");
    EXPECT_EQ(messageOf([&] { ProgressBar bar(0, 1, 0, false, &style); }), "stepSize must be > 0: 0.0");
    EXPECT_EQ(messageOf([&] { ProgressBar bar(0, 1, 1, false, nullptr); }), "style cannot be null.");
    ProgressBar bar(0, 10, 1, false, &style);
    bar.setValue(3);
    EXPECT_EQ(messageOf([&] { bar.setRange(5, 1); }), "min must be <= max: 5.0 <= 1.0");
    EXPECT_EQ(messageOf([&] { bar.setStepSize(0); }), "steps must be > 0: 0.0");
    EXPECT_EQ(messageOf([&] { bar.setAnimateInterpolation(nullptr); }),
              "animateInterpolation cannot be null.");
    // Still the value, minimum and step from before the refused calls: the arguments are checked
    // before anything is stored.
    EXPECT_FLOAT_EQ(bar.getValue(), 3.0f);
    EXPECT_FLOAT_EQ(bar.getMinValue(), 0.0f);
    EXPECT_FLOAT_EQ(bar.getStepSize(), 1.0f);

    // Equal ends are accepted; both percentages are then 0.
    ProgressBar flat(2, 2, 1, false, &style);
    // With equal ends, (value - min) / (max - min) would be 0 / 0, so this case needs its own
    // answer instead of NaN.
    EXPECT_FLOAT_EQ(flat.getPercent(), 0.0f);
    EXPECT_FLOAT_EQ(flat.getVisualPercent(), 0.0f);
}

class ProgressBarEvents : public StageFixture
{
protected:
    ProgressBar::ProgressBarStyle style;
    NotingChanges changes;
};

// setValue returns true only when the new value stands. Setting 4.2 rounds to the current 4 and
// fires nothing; setting 8 fires, is cancelled, and returns false with 4 back in place.
TEST_F(ProgressBarEvents, changeEventsFollowEveryChangeAndACancelUndoesIt)
{
    ProgressBar bar(0, 10, 1, false, &style);
    bar.addListener(&changes);
    EXPECT_TRUE(bar.setValue(4));
    EXPECT_FALSE(bar.setValue(4.2f)) << "snaps to the current value";
    EXPECT_EQ(changes.values, std::vector<float>{4});

    changes.cancel = true;
    // Without a duration no glide could start at all, and the isAnimating check below would prove
    // nothing.
    bar.setAnimateDuration(1.0f);
    EXPECT_FALSE(bar.setValue(8));
    EXPECT_FLOAT_EQ(bar.getValue(), 4.0f);
    EXPECT_FALSE(bar.isAnimating()) << "a cancelled change starts no glide";

    changes.cancel = false;
    bar.setProgrammaticChangeEvents(false);
    EXPECT_TRUE(bar.setValue(9));
    // The two entries are the 4 and the cancelled 8; the 9 is stored without an event because
    // programmatic events are off.
    EXPECT_EQ(changes.values.size(), 2u);
}

// The listener is added after the value is set to 7, so the one event it notes comes from setRange
// clamping 7 to 4.
TEST_F(ProgressBarEvents, rangeShrinkingPastTheValueMovesItWithAnEvent)
{
    ProgressBar bar(0, 10, 1, false, &style);
    bar.setValue(7);
    bar.addListener(&changes);
    bar.setRange(0, 4);
    EXPECT_FLOAT_EQ(bar.getValue(), 4.0f);
    EXPECT_EQ(changes.values, std::vector<float>{4});
    // Inside the new range an off-grid value stays.
    bar.setStepSize(3);
    // With step 3 the value 4 lies between the grid points 3 and 6. setRange only clamps and does
    // not snap again, so 4 stays.
    bar.setRange(0, 5);
    EXPECT_FLOAT_EQ(bar.getValue(), 4.0f);
}

// A new value during a glide starts a fresh glide of the full duration from the drawn value. After
// half of 0.5 s the way from 0 to 10 is at 5; the next half-way point lies between 5 and 20, at
// 12.5.
TEST_F(ProgressBarEvents, glideContinuesFromWhereTheKnobWasDrawn)
{
    ProgressBar bar(0, 100, 1, false, &style);
    stage->addActor(&bar);
    bar.setAnimateDuration(0.5f);
    bar.setValue(10);
    stage->act(0.25f);
    EXPECT_FLOAT_EQ(bar.getVisualValue(), 5.0f);
    // Taken in mid-glide: the count must grow over the next change and act, since a glide needs
    // further frames to be drawn.
    const auto framesBefore = graphics.renderingRequests;
    bar.setValue(20);
    EXPECT_FLOAT_EQ(bar.getVisualValue(), 5.0f);
    stage->act(0.25f);
    EXPECT_FLOAT_EQ(bar.getVisualValue(), 12.5f);
    EXPECT_GT(graphics.renderingRequests, framesBefore);
    // Ends the glide at once by moving the drawn value to the stored one.
    bar.updateVisualValue();
    EXPECT_FLOAT_EQ(bar.getVisualValue(), 20.0f);
    // The bar is a local while the stage belongs to the fixture, so it leaves the stage before its
    // scope ends.
    bar.remove();
}

// A horizontal bar 140 wide: background with insets 5 and 5 (min height 9), knob 20 x 10.
class ProgressBarDrawing : public StageFixture
{
protected:
    // The style holds pointers to the fixture's drawables, so a test may change a drawable's
    // insets or minimum size before it builds its bar. The knob is higher than the background, 10
    // against 9, and so decides the height of a horizontal bar.
    void SetUp() override
    {
        StageFixture::SetUp();
        background.setLeftWidth(5.0f);
        background.setRightWidth(5.0f);
        style.background = &background;
        style.knob = &knob;
        style.knobBefore = &before;
        style.knobAfter = &after;
        style.disabledKnob = &disabledKnob;
    }
    NotingDrawable background{0.0f, 9.0f};
    NotingDrawable knob{20.0f, 10.0f};
    NotingDrawable before{0.0f, 4.0f};
    NotingDrawable after{0.0f, 4.0f};
    NotingDrawable disabledKnob{20.0f, 10.0f};
    ProgressBar::ProgressBarStyle style;
};

// Compares the latest draw only, so one test can draw several times and check after each. The
// fatal assertion leaves just this helper; it is there because back() must not be called on an
// empty list.
void expectArea(const NotingDrawable& d, float x, float y, float w, float h)
{
    ASSERT_FALSE(d.draws.empty());
    const Rectangle& r = d.draws.back().area;
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.width, w);
    EXPECT_FLOAT_EQ(r.height, h);
}

// The fractional position gives the rounding something to do: the knob at 10.5 + 60 = 70.5 is
// drawn at 70, and the background, centred at 20.25 + (10 - 9) / 2 = 20.75, at 21.
TEST_F(ProgressBarDrawing, horizontalPartsSitOnWholeUnits)
{
    ProgressBar bar(0, 100, 1, false, &style);
    EXPECT_FLOAT_EQ(bar.getWidth(), 140.0f);
    EXPECT_FLOAT_EQ(bar.getHeight(), 10.0f);
    bar.setPosition(10.5f, 20.25f);
    bar.setValue(50);
    bar.draw(batch, 1.0f);
    // Track 130, travel 110, half-way 55: the knob 60 from the left edge.
    EXPECT_FLOAT_EQ(bar.getKnobPosition(), 60.0f);
    expectArea(background, 10.0f, 21.0f, 140.0f, 9.0f);
    // The two parts meet under the middle of the knob: 55 of travel plus half the knob's 20 make
    // 65 for the part before it, and the other 65 of the 130 track go to the part after it.
    expectArea(before, 15.0f, 23.0f, 65.0f, 4.0f);
    expectArea(after, 80.0f, 23.0f, 65.0f, 4.0f);
    expectArea(knob, 70.0f, 20.0f, 20.0f, 10.0f);

    bar.setRound(false);
    bar.draw(batch, 1.0f);
    expectArea(knob, 70.5f, 20.25f, 20.0f, 10.0f);

    bar.setDisabled(true);
    bar.draw(batch, 1.0f);
    // Two draws from the enabled bar, rounded and exact; the third went to the disabled knob
    // instead.
    EXPECT_EQ(knob.draws.size(), 2u);
    EXPECT_EQ(disabledKnob.draws.size(), 1u);
}

// The drawables are changed before the bar is built because it takes its size from them on
// construction. The width is the larger of 8 and 20, and the background is centred in it at (20 -
// 8) / 2 = 6.
TEST_F(ProgressBarDrawing, verticalBarRunsUpFromTheBottomInset)
{
    background.setBottomHeight(4.0f);
    background.setTopHeight(6.0f);
    background.setMinWidth(8.0f);
    knob.setMinHeight(20.0f);
    ProgressBar bar(0, 10, 1, true, &style);
    EXPECT_FLOAT_EQ(bar.getHeight(), 140.0f);
    EXPECT_FLOAT_EQ(bar.getWidth(), 20.0f);
    bar.setValue(10);
    bar.draw(batch, 1.0f);
    // Track 130, travel 110: the knob at the top, 4 + 110 from the bottom.
    EXPECT_FLOAT_EQ(bar.getKnobPosition(), 114.0f);
    expectArea(background, 6.0f, 0.0f, 8.0f, 140.0f);
    expectArea(knob, 0.0f, 114.0f, 20.0f, 20.0f);
}

// A horizontal slider 100 wide without background and with a knob of no width, so that a local x
// is the value on range 0..100.
class SliderTest : public StageFixture
{
protected:
    // With the slider at x 100 and a range as long as its width, stage x 130 is local x 30 and
    // gives the value 30. The pointer tests below rely on this.
    void SetUp() override
    {
        StageFixture::SetUp();
        style.knob = &knob;
        style.knobOver = &knobOver;
        style.knobDown = &knobDown;
        slider = std::make_unique<Slider>(0.0f, 100.0f, 1.0f, false, &style);
        slider->setSize(100.0f, 10.0f);
        slider->setPosition(100.0f, 100.0f);
        stage->addActor(slider.get());
        slider->addListener(&changes);
    }
    // The slider goes before the base fixture takes the stage down, and while the style, drawables
    // and listener it points to still exist.
    void TearDown() override
    {
        slider.reset();
        StageFixture::TearDown();
    }

    NotingDrawable knob{0.0f, 10.0f};
    NotingDrawable knobOver{0.0f, 10.0f};
    NotingDrawable knobDown{0.0f, 10.0f};
    Slider::SliderStyle style;
    std::unique_ptr<Slider> slider;
    NotingChanges changes;
};

// One row of the snap table. The pointer is a local x, which on this fixture equals the value
// before snapping and rounding; shift tells whether the key is held.
struct SnapCase
{
    const char* name;
    std::vector<float> snaps;
    float threshold;
    float pointer;
    bool shift;
    float value;
};

class SliderSnap : public SliderTest, public ::testing::WithParamInterface<SnapCase>
{
};

// The distance is measured from the unrounded pointer value: 44.9 lies 5.1 from 50, outside the
// threshold of 5, and only then rounds to 45, whereas 45 itself lies exactly 5 away and snaps. At
// equal distance the snap value listed first wins, as the two tie rows show with their orders
// swapped.
TEST_P(SliderSnap, pullsToTheNearestSnapWithinTheThreshold)
{
    const SnapCase& c = GetParam();
    slider->setSnapToValues(c.threshold, c.snaps);
    if (c.shift)
    {
        input.held.push_back(Input::Keys::SHIFT_LEFT);
    }
    // Called directly with local coordinates, without a press, so the result depends on the
    // mapping and the held key alone.
    slider->calculatePositionAndValue(c.pointer, 5.0f);
    EXPECT_FLOAT_EQ(slider->getValue(), c.value);
}

INSTANTIATE_TEST_SUITE_P(Slider, SliderSnap,
                         ::testing::Values(SnapCase{"within", {25, 50, 75}, 5, 47.2f, false, 50},
                                           SnapCase{"outside", {25, 50, 75}, 5, 44.9f, false, 45},
                                           SnapCase{"shiftSuspends", {25, 50, 75}, 5, 47.2f, true, 47},
                                           SnapCase{"tieToTheEarlier", {60, 40}, 10, 50, false, 60},
                                           SnapCase{"tieToTheEarlierOther", {40, 60}, 10, 50, false, 40},
                                           SnapCase{"atTheThreshold", {25, 50, 75}, 5, 45, false, 50},
                                           SnapCase{"pastTheEnd", {25, 50, 75}, 5, 180, false, 100}),
                         [](const ::testing::TestParamInfo<SnapCase>& param)
                         { return std::string(param.param.name); });

// The refused call also carries a new threshold, 1. That the old 5 survives shows that the list is
// checked before either is stored.
TEST_F(SliderTest, emptySnapValuesAreRefusedAndTheOldOnesKept)
{
    slider->setSnapToValues(5.0f, std::vector<float>{25.0f});
    EXPECT_EQ(messageOf([&] { slider->setSnapToValues(1.0f, std::vector<float>{}); }),
              "values cannot be empty.");
    ASSERT_TRUE(slider->getSnapToValues().has_value());
    EXPECT_EQ(*slider->getSnapToValues(), std::vector<float>{25.0f});
    EXPECT_FLOAT_EQ(slider->getSnapToValuesThreshold(), 5.0f);
}

// The snap value 8 is only 3 away from 5 and would catch a pointer there, since the threshold is
// 5. Setting the percentage goes round the snapping.
TEST_F(SliderTest, visualPercentIgnoresSnapValues)
{
    slider->setRange(0, 10);
    slider->setSnapToValues(5.0f, std::vector<float>{8.0f});
    slider->setVisualPercent(0.5f);
    EXPECT_FLOAT_EQ(slider->getValue(), 5.0f);
}

// Releasing where the drag ended changes no value, so the slider itself fires the closing event,
// with isDragging already false. The lists are cleared before each release so that only its own
// event is counted.
TEST_F(SliderTest, releaseAlwaysEndsTheDragWithOneEvent)
{
    EXPECT_TRUE(touchDown(130, 105));
    EXPECT_TRUE(slider->isDragging());
    touchDragged(160, 105);
    EXPECT_FLOAT_EQ(slider->getValue(), 60.0f);
    changes.values.clear();
    changes.dragging.clear();
    touchUp(160, 105);
    EXPECT_FALSE(slider->isDragging());
    EXPECT_EQ(changes.values, std::vector<float>{60});
    EXPECT_EQ(changes.dragging, std::vector<bool>{false});

    // A release that changes the value is heard once, through its own change.
    touchDown(130, 105);
    changes.values.clear();
    touchUp(140, 105);
    EXPECT_EQ(changes.values, std::vector<float>{40});
}

// The release that stands in for the cancelled touch must not be read as a pointer position: the
// value stays at the pressed 30, and listeners still get one event for the end of the drag.
TEST_F(SliderTest, cancelledTouchFocusEndsTheDragWithoutMovingTheValue)
{
    touchDown(130, 105);
    changes.values.clear();
    stage->cancelTouchFocus();
    EXPECT_FALSE(slider->isDragging());
    EXPECT_EQ(changes.values, std::vector<float>{30});
}

// With these events off, value changes made by the pointer are silent too. The release at an
// unchanged value still fires, so a listener learns the final value, 50.
TEST_F(SliderTest, offProgrammaticEventsLeaveOnlyTheUnchangedRelease)
{
    slider->setProgrammaticChangeEvents(false);
    touchDown(130, 105);
    touchDragged(150, 105);
    EXPECT_TRUE(changes.values.empty());
    touchUp(150, 105);
    EXPECT_EQ(changes.values, std::vector<float>{50});
}

// Three kinds of press are turned away: the wrong button, a second pointer during a drag, and one
// on a disabled slider. Had the last two been taken, the value would be 70 or 80 instead of 30.
TEST_F(SliderTest, refusedPressesLeaveItIdle)
{
    slider->setButton(0);
    EXPECT_FALSE(touchDown(130, 105, 0, 1));
    EXPECT_FALSE(slider->isDragging());
    touchUp(130, 105, 0, 1);

    slider->setButton(-1);
    touchDown(130, 105, 0);
    EXPECT_FALSE(touchDown(170, 105, 1)) << "a second pointer while one drags";
    EXPECT_FLOAT_EQ(slider->getValue(), 30.0f);
    touchUp(170, 105, 1);
    touchUp(130, 105, 0);

    slider->setDisabled(true);
    EXPECT_FALSE(touchDown(180, 105));
    EXPECT_FLOAT_EQ(slider->getValue(), 30.0f);
}

// The pointer is still over the slider when it is pressed, so the second draw shows that down wins
// over hovering. The plain knob's single draw at the end shows that neither earlier draw used it.
TEST_F(SliderTest, knobShowsOverWhileHoveredAndDownWhileDragged)
{
    // The stage sends enter and exit from its act.
    mouseMoved(150, 105);
    act(1.0f / 60.0f);
    EXPECT_TRUE(slider->isOver());
    slider->draw(batch, 1.0f);
    EXPECT_EQ(knobOver.draws.size(), 1u);

    touchDown(150, 105);
    slider->draw(batch, 1.0f);
    EXPECT_EQ(knobDown.draws.size(), 1u);
    touchUp(150, 105);

    mouseMoved(400, 300);
    act(1.0f / 60.0f);
    EXPECT_FALSE(slider->isOver());
    slider->draw(batch, 1.0f);
    EXPECT_EQ(knob.draws.size(), 1u);
}

// The knob is centred on the pointer: (30 - 5) / (100 - 10) is 27.8 percent, and step 1 rounds it
// to 28. Dragging beyond the upper end clamps at 100.
TEST_F(SliderTest, verticalSliderReadsThePointerUpFromTheBottom)
{
    Slider upright(0.0f, 100.0f, 1.0f, true, &style);
    upright.setBounds(300.0f, 100.0f, 10.0f, 100.0f);
    stage->addActor(&upright);
    // The knob is 10 high: local y 30 is 25 along a travel of 90, 27.8 of the range.
    touchDown(305, 130);
    EXPECT_FLOAT_EQ(upright.getValue(), 28.0f);
    touchDragged(305, 250);
    EXPECT_FLOAT_EQ(upright.getValue(), 100.0f);
    touchUp(305, 250);
    upright.remove();
}

// setStyle takes a pointer to the base style, so the kind is checked at run time. Both refusals
// leave the slider pointing at the style it had.
TEST_F(SliderTest, takesOnlySliderStyles)
{
    ProgressBar::ProgressBarStyle plain;
    EXPECT_EQ(messageOf([&] { slider->setStyle(&plain); }), "style must be a SliderStyle.");
    EXPECT_EQ(messageOf([&] { slider->setStyle(nullptr); }), "style cannot be null.");
    EXPECT_EQ(&slider->getStyle(), &style);
}

} // namespace
} // namespace zid
