// The scroll pane on a 640 x 480 stage: layout of the bars and the widget area, the scroll
// position, drawing order and alpha of the bars, and the input and motion that move it, fed
// through the stage's entry points and its act.

#include "scene/ui/ScrollPane.hpp"

#include "scene/Group.hpp"
#include "scene/InputEvent.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/LayoutTestSupport.hpp"
#include "scene/ui/ScrollPaneTestSupport.hpp"
#include "scene/utils/ClickListener.hpp"
#include "support/StageFixture.hpp"
#include "utils/Errors.hpp"

#include <cmath>
#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using testing::StageFixture;
using uitest::NotingDrawable;
using uitest::SizedWidget;

// Nanoseconds in a millisecond, the unit in which the fake input keeps its event time.
constexpr int64_t MS = 1000000;
constexpr float FRAME = 1.0f / 60.0f;

void expectRect(const Rectangle& r, float x, float y, float w, float h)
{
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.width, w);
    EXPECT_FLOAT_EQ(r.height, h);
}

// Bars 10 thick; knobs of minimum length 5.
class ScrollPaneTest : public StageFixture
{
protected:
    // The style points to the fixture's drawables, so a test can alter either before it builds the
    // pane. Changes after a layout need invalidate to take effect.
    void SetUp() override
    {
        StageFixture::SetUp();
        style.hScroll = &hTrack;
        style.hScrollKnob = &hKnob;
        style.vScroll = &vTrack;
        style.vScrollKnob = &vKnob;
        style.corner = &corner;
    }
    // The pane is destroyed first, while the stage, the content and the style it refers to still
    // exist.
    void TearDown() override
    {
        pane.reset();
        StageFixture::TearDown();
    }

    // The preferred size is set before the pane exists because the layout takes it from there. The
    // pane comes back on the stage and already laid out, so bounds and maximum amounts can be read
    // at once; options that must affect the first layout need a pane built by hand.
    ScrollPane& makePane(float contentWidth, float contentHeight, float paneWidth = 150.0f,
                         float paneHeight = 150.0f)
    {
        content.prefWidth = contentWidth;
        content.prefHeight = contentHeight;
        pane = std::make_unique<ScrollPane>(&content, &style);
        pane->setSize(paneWidth, paneHeight);
        stage->addActor(pane.get());
        pane->validate();
        return *pane;
    }
    // Straight to the stage so that the fake input keeps its pointers untouched (the gesture
    // detector reads them); the event time moves on by `ms`.
    void down(float x, float y, int64_t ms = 0, int32_t button = 0)
    {
        input.eventTime += ms * MS;
        // The stage takes screen coordinates with y running down, the tests use y up: y 20 goes in
        // as 460.
        stage->touchDown(static_cast<int32_t>(x), static_cast<int32_t>(480.0f - y), 0, button);
    }
    void drag(float x, float y, int64_t ms = 0)
    {
        input.eventTime += ms * MS;
        stage->touchDragged(static_cast<int32_t>(x), static_cast<int32_t>(480.0f - y), 0);
    }
    // Always releases button 0. The time moves on before the event is sent, so `ms` counts as the
    // time since the previous event when a speed is worked out.
    void up(float x, float y, int64_t ms = 0)
    {
        input.eventTime += ms * MS;
        stage->touchUp(static_cast<int32_t>(x), static_cast<int32_t>(480.0f - y), 0, 0);
    }
    void frames(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            stage->act(FRAME);
        }
    }

    NotingDrawable hTrack{5.0f, 10.0f};
    NotingDrawable hKnob{5.0f, 10.0f};
    NotingDrawable vTrack{10.0f, 5.0f};
    NotingDrawable vKnob{10.0f, 5.0f};
    NotingDrawable corner{0.0f, 0.0f};
    ScrollPane::ScrollPaneStyle style;
    SizedWidget content;
    std::unique_ptr<ScrollPane> pane;
};

// One row of the layout table: content size and options, then the expected bars, widget area,
// maximum amounts, and the position and size given to the content.
struct LayoutCase
{
    const char* name;
    float contentWidth;
    float contentHeight;
    bool disableX;
    bool forceScrollY;
    bool scrollX;
    bool scrollY;
    Rectangle area;
    float maxX;
    float maxY;
    float contentX;
    float contentY;
    float givenWidth;
    float givenHeight;
};

Rectangle rect(float x, float y, float w, float h)
{
    Rectangle r;
    r.set(x, y, w, h);
    return r;
}

class ScrollPaneLayout : public ScrollPaneTest, public ::testing::WithParamInterface<LayoutCase>
{
};

// Builds the pane itself instead of using makePane, because the disabled and forced axes must be
// set before the first layout. No size is set either, so the rows rest on the pane's initial 150 x
// 150.
TEST_P(ScrollPaneLayout, decidesBarsAreaAndContent)
{
    const LayoutCase& c = GetParam();
    content.prefWidth = c.contentWidth;
    content.prefHeight = c.contentHeight;
    pane = std::make_unique<ScrollPane>(&content, &style);
    pane->setScrollingDisabled(c.disableX, false);
    pane->setForceScroll(false, c.forceScrollY);
    stage->addActor(pane.get());
    pane->validate();

    EXPECT_EQ(pane->isScrollX(), c.scrollX);
    EXPECT_EQ(pane->isScrollY(), c.scrollY);
    expectRect(pane->getActorArea(), c.area.x, c.area.y, c.area.width, c.area.height);
    // The maximum is the content's size less the area's. In the row with both bars that is 145 -
    // 140 = 5 across and 300 - 140 = 160 up; the content's y is then 10 + 140 - 300 = -150, which
    // puts its top at the top of the area.
    EXPECT_FLOAT_EQ(pane->getMaxX(), c.maxX);
    EXPECT_FLOAT_EQ(pane->getMaxY(), c.maxY);
    EXPECT_FLOAT_EQ(content.getX(), c.contentX);
    EXPECT_FLOAT_EQ(content.getY(), c.contentY);
    EXPECT_FLOAT_EQ(content.getWidth(), c.givenWidth);
    EXPECT_FLOAT_EQ(content.getHeight(), c.givenHeight);
}

INSTANTIATE_TEST_SUITE_P(
    ScrollPane, ScrollPaneLayout,
    ::testing::Values(
        // Only the vertical bar; the top 150 units show.
        LayoutCase{"tallOnly", 100, 300, false, false, false, true, rect(0, 0, 140, 150), 0, 150, 0, -150,
                   140, 300},
        // The vertical bar narrows the area below 145, so the horizontal bar is needed too.
        LayoutCase{"secondBarNeeded", 145, 300, false, false, true, true, rect(0, 10, 140, 140), 5, 160, 0,
                   -150, 145, 300},
        LayoutCase{"disableX", 400, 300, true, false, false, true, rect(0, 0, 140, 150), 0, 150, 0, -150, 140,
                   300},
        LayoutCase{"forceScrollY", 50, 50, false, true, false, true, rect(0, 0, 140, 150), 0, 0, 0, 0, 140,
                   150},
        LayoutCase{"fits", 100, 100, false, false, false, false, rect(0, 0, 150, 150), 0, 0, 0, 0, 150, 150}),
    [](const ::testing::TestParamInfo<LayoutCase>& param) { return std::string(param.param.name); });

// The knob takes the share of the track that the area has of the content, 140 * 140 / 700 = 28,
// and starts at 140 - 28 = 112. With variable sizes off it is simply the drawable's minimum
// height.
TEST_F(ScrollPaneTest, variableKnobFollowsTheVisibleShare)
{
    // Track 140 over an area 140 high of a content 700 high: 28, unless the minimum is larger.
    makePane(100, 700, 150, 140);
    expectRect(pane->getVScrollBounds(), 140, 0, 10, 140);
    EXPECT_FLOAT_EQ(pane->getVKnobBounds().height, 28.0f);
    EXPECT_FLOAT_EQ(pane->getVKnobBounds().y, 112.0f) << "amount 0 puts the knob at the top";

    vKnob.setMinHeight(40.0f);
    // The pane does not notice a change inside a drawable, so the layout has to be asked for
    // again.
    pane->invalidate();
    pane->validate();
    EXPECT_FLOAT_EQ(pane->getVKnobBounds().height, 40.0f);

    pane->setVariableSizeKnobs(false);
    vKnob.setMinHeight(5.0f);
    pane->invalidate();
    pane->validate();
    EXPECT_FLOAT_EQ(pane->getVKnobBounds().height, 5.0f);
}

// A content that fits is stretched to the area's height, so the visible share is the whole and the
// knob fills the 150 track.
TEST_F(ScrollPaneTest, forcedBarFillsItsTrackAndAnOverlongKnobIsNotDrawn)
{
    pane = std::make_unique<ScrollPane>(&content, &style);
    content.prefWidth = 50;
    content.prefHeight = 50;
    pane->setForceScroll(false, true);
    stage->addActor(pane.get());
    pane->validate();
    EXPECT_FLOAT_EQ(pane->getVKnobBounds().height, 150.0f);

    // A knob longer than the content is set to 0 and neither track nor knob is drawn.
    vKnob.setMinHeight(400.0f);
    pane->invalidate();
    // The bars are shown first so that the missing draws are due to the overlong knob and not to
    // faded bars.
    pane->setScrollbarsVisible(true);
    pane->draw(batch, 1.0f);
    EXPECT_FLOAT_EQ(pane->getVKnobBounds().height, 0.0f);
    EXPECT_TRUE(vTrack.draws.empty());
    EXPECT_TRUE(vKnob.draws.empty());
}

// The track alone still takes its 10 units from the area, but without a knob the bar gets empty
// bounds and is not drawn, even when made visible.
TEST_F(ScrollPaneTest, trackWithoutKnobStillScrollsButHasNoBounds)
{
    style.hScrollKnob = nullptr;
    makePane(300, 100);
    EXPECT_TRUE(pane->isScrollX());
    expectRect(pane->getActorArea(), 0, 10, 150, 140);
    expectRect(pane->getHScrollBounds(), 0, 0, 0, 0);
    pane->setScrollbarsVisible(true);
    pane->draw(batch, 1.0f);
    EXPECT_TRUE(hTrack.draws.empty());
}

// Here the amounts can run to 5 across and 160 up; a percentage of 2 is clamped to 1 and so gives
// 160. Setting an amount moves only the target, while drawing uses the visual amount.
TEST_F(ScrollPaneTest, scrollPositionIsClampedAndFollowsVisuallyOnlyWhenAsked)
{
    makePane(145, 300);
    pane->setScrollX(-20.0f);
    EXPECT_FLOAT_EQ(pane->getScrollX(), 0.0f);
    pane->setScrollX(pane->getMaxX() + 20.0f);
    EXPECT_FLOAT_EQ(pane->getScrollX(), 5.0f);
    pane->setScrollPercentY(2.0f);
    EXPECT_FLOAT_EQ(pane->getScrollY(), 160.0f);

    // Drawn at the old visual amount until the visual amounts jump.
    pane->draw(batch, 1.0f);
    EXPECT_FLOAT_EQ(content.getY(), 10.0f - 160.0f);
    // Jumps the visual amounts to the targets; the next draw puts the content at 10 + 140 - 300 +
    // 160 = 10 and at x -5.
    pane->updateVisualScroll();
    pane->draw(batch, 1.0f);
    EXPECT_FLOAT_EQ(content.getY(), 10.0f);
    EXPECT_FLOAT_EQ(content.getX(), -5.0f);
    EXPECT_TRUE(pane->isBottomEdge());
    EXPECT_FALSE(pane->isTopEdge());
}

// With no room to scroll the division would be 0 / 0, so both percentages must come out as 0
// rather than NaN.
TEST_F(ScrollPaneTest, percentOfAnAxisWithoutRoomIsZero)
{
    makePane(100, 300);
    EXPECT_FLOAT_EQ(pane->getMaxX(), 0.0f);
    EXPECT_FLOAT_EQ(pane->getScrollPercentX(), 0.0f);
    EXPECT_FLOAT_EQ(pane->getVisualScrollPercentX(), 0.0f);
}

// The point is 300 - 100 = 200 below the content's top, and half the 150 area is taken off to
// centre it, giving 125. Drawn, the content sits at 150 - 300 + 125 = -25, so the point lands at
// 75, the middle.
TEST_F(ScrollPaneTest, scrollToWithHeightZeroCentresThePoint)
{
    makePane(100, 300);
    // Content y 100 (y up) lies 200 below the content's top; centred, the area's middle is there.
    pane->scrollTo(0, 100, 0, 0, false, true);
    EXPECT_FLOAT_EQ(pane->getScrollY(), 125.0f);
    pane->updateVisualScroll();
    pane->draw(batch, 1.0f);
    EXPECT_FLOAT_EQ(content.getY() + 100.0f, 75.0f);
}

// The content is larger than the pane, so a plain search through the children would find it beyond
// the edges. The right and upper edges, at 150, already count as outside.
TEST_F(ScrollPaneTest, hitsNothingOutsideItsBounds)
{
    makePane(400, 400);
    content.setTouchable(Touchable::enabled);
    EXPECT_EQ(pane->hit(-1.0f, 50.0f, true), nullptr) << "the content reaches there";
    EXPECT_EQ(pane->hit(150.0f, 50.0f, true), nullptr);
    EXPECT_EQ(pane->hit(50.0f, 150.0f, true), nullptr);
    EXPECT_EQ(pane->hit(50.0f, 50.0f, true), &content);
}

// FAIL leaves the test when nothing is thrown, and other exception types are not caught here.
// Children come and go through setActor and removeActor only, since the pane holds a single
// content.
TEST_F(ScrollPaneTest, refusesMisuseWithItsTexts)
{
    makePane(100, 100);
    SizedWidget other;
    try
    {
        pane->setActor(pane.get());
        FAIL();
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "actor cannot be the ScrollPane.");
    }
    try
    {
        pane->addActor(&other);
        FAIL();
    }
    catch (const UnsupportedOperationError& e)
    {
        EXPECT_STREQ(e.what(), "Use ScrollPane#setActor.");
    }
    EXPECT_THROW(pane->addActorAt(0, &other), UnsupportedOperationError);
    try
    {
        pane->removeActor(nullptr);
        FAIL();
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "actor cannot be null.");
    }
    try
    {
        ScrollPane bad(nullptr, nullptr);
        FAIL();
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "style cannot be null.");
    }
    // An actor that is not the content is no error: the call answers false and the content stays.
    EXPECT_FALSE(pane->removeActor(&other));
    EXPECT_EQ(pane->getActor(), &content);
    EXPECT_TRUE(pane->removeActor(&content));
    EXPECT_EQ(pane->getActor(), nullptr);
    EXPECT_FALSE(content.hasParent());
}

// Destroying the content must clear the pane's pointer to it, so that the following draw and act
// run on an empty pane instead of a dead actor.
TEST_F(ScrollPaneTest, forgetsADestroyedContent)
{
    auto doomed = std::make_unique<SizedWidget>(100.0f, 300.0f);
    pane = std::make_unique<ScrollPane>(doomed.get(), &style);
    stage->addActor(pane.get());
    pane->validate();
    doomed.reset();
    EXPECT_EQ(pane->getActor(), nullptr);
    pane->draw(batch, 1.0f);
    pane->act(FRAME);
    EXPECT_FALSE(pane->hasChildren());
}

TEST_F(ScrollPaneTest, barsCarryPaneAlphaTimesFade)
{
    makePane(145, 300);
    pane->getColor().a = 0.5f;
    pane->setScrollbarsVisible(true);
    pane->draw(batch, 1.0f);
    ASSERT_EQ(vKnob.draws.size(), 1u);
    EXPECT_FLOAT_EQ(vKnob.draws[0].alpha, 0.5f);
    ASSERT_EQ(corner.draws.size(), 1u);
    expectRect(corner.draws[0].area, 140, 0, 10, 10);

    // Half the fade left: the fade curve at 0.5 is 0.5.
    pane->setupFadeScrollBars(2.0f, 0.0f);
    // Shown again after the times are changed, so the fade starts from its full 2 seconds; the act
    // of 1 second then leaves half.
    pane->setScrollbarsVisible(true);
    pane->act(1.0f);
    pane->draw(batch, 1.0f);
    ASSERT_EQ(vKnob.draws.size(), 2u);
    EXPECT_FLOAT_EQ(vKnob.draws[1].alpha, 0.25f);
    // Track before knob, horizontal bar before vertical.
    EXPECT_EQ(hTrack.draws.size(), 2u);
}

struct WheelCase
{
    const char* name;
    float contentHeight;
    float step;
};

class ScrollPaneWheel : public ScrollPaneTest, public ::testing::WithParamInterface<WheelCase>
{
};

// A step is a quarter of the larger of nine tenths of the area and a tenth of the maximum amount,
// at most the area. Height 1100 leaves 1000 to scroll: 100 beats 90, giving 25. Height 5100 would
// give 125 and is capped at 100; height 150 gives 90 / 4 = 22.5.
TEST_P(ScrollPaneWheel, stepsByAQuarterOfTheLargerShare)
{
    // The area is 100 high (and 100 wide beside the vertical bar).
    makePane(100, GetParam().contentHeight, 110, 100);
    // The stage sends the wheel to the actor with scroll focus, so the pane needs it first.
    stage->setScrollFocus(pane.get());
    stage->scrolled(0.0f, 1.0f);
    EXPECT_FLOAT_EQ(pane->getScrollY(), GetParam().step);
}

INSTANTIATE_TEST_SUITE_P(ScrollPane, ScrollPaneWheel,
                         ::testing::Values(WheelCase{"quarterOfATenth", 1100, 25},
                                           WheelCase{"cappedAtArea", 5100, 100},
                                           WheelCase{"quarterOfNineTenths", 150, 22.5f}),
                         [](const ::testing::TestParamInfo<WheelCase>& param)
                         { return std::string(param.param.name); });

// Only the horizontal axis can scroll, so the wheel's vertical amount is applied to it.
TEST_F(ScrollPaneTest, ordinaryWheelScrollsASidewaysPane)
{
    makePane(300, 100);
    ASSERT_TRUE(pane->isScrollX());
    ASSERT_FALSE(pane->isScrollY());
    stage->setScrollFocus(pane.get());
    stage->scrolled(0.0f, 1.0f);
    EXPECT_GT(pane->getScrollX(), 0.0f);
}

// The inner pane's content fits, so it has nothing to move, yet it handles the wheel event and
// keeps it from the outer pane, which could scroll.
TEST_F(ScrollPaneTest, paneThatCannotScrollStillKeepsTheWheelFromEnclosingPanes)
{
    SizedWidget innerContent(50.0f, 50.0f);
    auto inner = std::make_unique<ScrollPane>(&innerContent, &style);
    inner->setSize(100.0f, 100.0f);
    auto holder = std::make_unique<Group>();
    holder->setSize(100.0f, 600.0f);
    holder->addActor(inner.get());
    pane = std::make_unique<ScrollPane>(holder.get(), &style);
    stage->addActor(pane.get());
    pane->validate();
    ASSERT_TRUE(pane->isScrollY());

    stage->setScrollFocus(inner.get());
    stage->scrolled(0.0f, 1.0f);
    EXPECT_FLOAT_EQ(pane->getScrollY(), 0.0f);
    // The outer pane belongs to the fixture but points to the local holder, so it is destroyed
    // first, then the holder, and the inner pane with its content last.
    pane.reset();
    holder.reset();
}

// The step shrinks with the distance left, but not below 200 units per second. The first frame
// covers 600 * 7 / 60 = 70; the floor lets the motion reach 600 exactly instead of creeping up on
// it.
TEST_F(ScrollPaneTest, smoothScrollingStepsThenLandsOnTheTarget)
{
    makePane(100, 800, 110, 100);
    pane->setScrollY(600.0f);
    stage->act(FRAME);
    EXPECT_NEAR(pane->getVisualScrollY(), 70.0f, 1e-3f);
    float last = pane->getVisualScrollY();
    float lastStep = 0.0f;
    // The limit of 600 frames ends the loop if the target is never reached; the exact comparison
    // after it then fails.
    for (int32_t i = 0; i < 600 && pane->getVisualScrollY() != 600.0f; ++i)
    {
        stage->act(FRAME);
        lastStep = pane->getVisualScrollY() - last;
        last = pane->getVisualScrollY();
    }
    EXPECT_EQ(pane->getVisualScrollY(), 600.0f);
    // The last step may be shorter than 200 / 60, because it is cut to the distance that remains.
    EXPECT_LE(lastStep, 200.0f / 60.0f + 1e-3f);
    EXPECT_GT(lastStep, 0.0f);
}

// A negative vertical velocity raises the amount. Starting at 2000 of 4900 keeps the fling clear
// of both ends, where it would be cut short.
TEST_F(ScrollPaneTest, flingDecaysLinearlyOverItsTime)
{
    makePane(100, 5000, 110, 100);
    pane->setScrollY(2000.0f);
    pane->updateVisualScroll();
    pane->fling(1.0f, 0.0f, -1000.0f);
    stage->act(FRAME);
    EXPECT_NEAR(pane->getScrollY(), 2000.0f + 1000.0f / 60.0f, 1e-2f);
    // Each frame moves by the speed at its start, so the 60 steps add up to about 508 rather than
    // 500, which the tolerance below covers.
    frames(59);
    // The distance of a linear decay from 1000 to 0 over 1 s: about 500.
    EXPECT_NEAR(pane->getScrollY(), 2500.0f, 10.0f);
    // One more frame, since 60 steps of a rounded 1/60 need not add up to exactly one second.
    frames(1);
    EXPECT_FALSE(pane->isFlinging());
    EXPECT_EQ(pane->getVelocityY(), 0.0f);
}

// 25 units in 25 ms are 1000 units per second. The velocity is negative for an upward pointer, and
// the amount then keeps growing, as it did under the finger. The drag leaves the pane's 100 units
// of height, but the pane goes on receiving it.
TEST_F(ScrollPaneTest, releaseMovingUpFlingsTheContentUp)
{
    makePane(100, 5000, 110, 100);
    down(50, 20);
    for (int32_t i = 1; i <= 4; ++i)
    {
        drag(50, 20.0f + 25.0f * static_cast<float>(i), 25);
    }
    EXPECT_TRUE(pane->isPanning());
    // The release moves on by the same 25 units in 25 ms.
    up(50, 145, 25);
    EXPECT_TRUE(pane->isFlinging());
    EXPECT_NEAR(pane->getVelocityY(), -1000.0f, 1.0f);
    const float before = pane->getScrollY();
    stage->act(FRAME);
    EXPECT_GT(pane->getScrollY(), before);
}

// The same path at 200 ms a step is 125 units per second, too slow for a fling.
TEST_F(ScrollPaneTest, slowReleaseStartsNoFling)
{
    makePane(100, 5000, 110, 100);
    down(50, 20);
    for (int32_t i = 1; i <= 4; ++i)
    {
        drag(50, 20.0f + 25.0f * static_cast<float>(i), 200);
    }
    up(50, 120, 200);
    EXPECT_FALSE(pane->isFlinging());
}

// The fling would cover some 1667 units in its first frame; it is stopped 50 beyond the top and
// its speed dropped. The way back runs at 200 units per second at the full distance, falling
// towards 30 at the edge.
TEST_F(ScrollPaneTest, overscrollStopsAtItsDistanceAndSpringsBack)
{
    makePane(100, 1000, 110, 100);
    pane->fling(1.0f, 0.0f, 100000.0f);
    stage->act(FRAME);
    EXPECT_EQ(pane->getVelocityY(), 0.0f);
    // Stopped at -50, then the first spring-back step at 200 units per second.
    EXPECT_NEAR(pane->getScrollY(), -50.0f + 200.0f / 60.0f, 1e-3f);
    pane->draw(batch, 1.0f);
    const Rectangle& track = pane->getVScrollBounds();
    EXPECT_FLOAT_EQ(pane->getVKnobBounds().y, track.y + track.height - pane->getVKnobBounds().height)
        << "the knob stays at the top of its track while overscrolled";

    float last = pane->getScrollY();
    float lastStep = 0.0f;
    for (int32_t i = 0; i < 600 && pane->getScrollY() != 0.0f; ++i)
    {
        stage->act(FRAME);
        lastStep = pane->getScrollY() - last;
        last = pane->getScrollY();
    }
    EXPECT_EQ(pane->getScrollY(), 0.0f);
    // The last step starts less than 1 of the 50 units from the edge, a fraction of 0.02, so its
    // speed is below 30 + 170 * 0.02.
    EXPECT_LE(lastStep, (30.0f + 170.0f * 0.02f) / 60.0f + 1e-3f);
}

// With both bars the area is 140 x 140, so a press on the track beside the knob moves by 140.
TEST_F(ScrollPaneTest, trackTouchesPageByTheArea)
{
    makePane(300, 1000);
    pane->setScrollbarsVisible(true);
    // Knob at the top of the vertical track (x 140..150, y 10..150); below it pages down.
    down(145, 20);
    up(145, 20);
    EXPECT_FLOAT_EQ(pane->getScrollY(), 140.0f);
    // Left of the horizontal knob pages left, clamped at 0.
    pane->setScrollX(50.0f);
    // The knob follows the visual amount. Without the jump and the draw it would still lie at the
    // left end, under the press at x 1, which would grab it instead of paging.
    pane->updateVisualScroll();
    pane->draw(batch, 1.0f);
    down(1, 5);
    up(1, 5);
    EXPECT_FLOAT_EQ(pane->getScrollX(), 0.0f);
}

// The same press pages when the bars are visible. Here they were never shown, so it falls through
// to the content.
TEST_F(ScrollPaneTest, fadedBarsLeaveTheTouchToTheContent)
{
    makePane(100, 1000);
    ASSERT_TRUE(pane->isScrollY());
    down(145, 20);
    up(145, 20);
    EXPECT_FLOAT_EQ(pane->getScrollY(), 0.0f);
}

// The bars are shown, so it is the button alone that keeps this press from paging and from taking
// the scroll focus.
TEST_F(ScrollPaneTest, rightButtonNeitherGrabsABarNorTakesScrollFocus)
{
    makePane(100, 1000);
    pane->setScrollbarsVisible(true);
    down(145, 20, 0, 1);
    up(145, 20);
    EXPECT_FLOAT_EQ(pane->getScrollY(), 0.0f);
    EXPECT_EQ(stage->getScrollFocus(), nullptr);
}

// The knob is 150 * 150 / 300 = 75 high and has 75 units of travel. The drag from 77 down to 1 is
// 76 long, which is past the end and clamps at the maximum.
TEST_F(ScrollPaneTest, knobDragsMapTheTrackToTheWholeRange)
{
    makePane(100, 300);
    pane->setScrollbarsVisible(true);
    // A copy, because the drags move the pane's own rectangle.
    const Rectangle knob = pane->getVKnobBounds();
    down(145, knob.y + 2.0f);
    EXPECT_TRUE(pane->isDragging());
    drag(145, 1);
    EXPECT_FLOAT_EQ(pane->getScrollY(), pane->getMaxY());
    // Past the top end and back: the knob stays at the top until the pointer returns.
    drag(145, 300);
    EXPECT_FLOAT_EQ(pane->getScrollY(), 0.0f);
    up(145, 300);
    EXPECT_FALSE(pane->isDragging());
}

// The knob has no travel, 150 - 150 = 0, so a drag cannot be mapped by dividing by it and must
// leave the amount alone. The content, at 160, is still longer than the knob, so the knob is not
// dropped.
TEST_F(ScrollPaneTest, knobAsLongAsItsTrackChangesNothing)
{
    makePane(100, 160);
    vKnob.setMinHeight(150.0f);
    pane->invalidate();
    pane->validate();
    pane->setScrollbarsVisible(true);
    down(145, 50);
    drag(145, 10);
    up(145, 10);
    EXPECT_FLOAT_EQ(pane->getScrollY(), 0.0f);
}

// A plain actor with a click listener, pressed inside the content.
class PressedInside
{
public:
    // Adds the button to the given group by address, so this object must stay where it was built.
    // In a group 500 high, shown from its top in a pane 150 high, the button covers y 50 to 130 of
    // the pane.
    explicit PressedInside(Group& content_)
    {
        button.setBounds(10.0f, 400.0f, 80.0f, 80.0f);
        button.addListener(&click);
        content_.addActor(&button);
    }
    Actor button;
    ClickListener click;
};

// The pane takes the touch from the pressed button only when the drag runs along an axis that
// scrolls, so sideways drags on a vertical list leave its buttons pressed.
TEST_F(ScrollPaneTest, panCancelsAPressedButtonInsideOnlyAlongAScrollingAxis)
{
    Group holder;
    holder.setSize(100.0f, 500.0f);
    PressedInside inside(holder);
    pane = std::make_unique<ScrollPane>(&holder, &style);
    stage->addActor(pane.get());
    pane->validate();
    ASSERT_TRUE(pane->isScrollY());
    ASSERT_FALSE(pane->isScrollX());

    // Sideways: no axis scrolls that way, nothing is cancelled.
    down(20, 100);
    EXPECT_TRUE(inside.click.isPressed());
    drag(50, 100, 20);
    drag(80, 100, 20);
    EXPECT_TRUE(inside.click.isPressed());
    up(80, 100, 20);

    down(50, 60, 500);
    ASSERT_TRUE(inside.click.isPressed());
    drag(50, 90, 20);
    drag(50, 120, 20);
    EXPECT_FALSE(inside.click.isPressed());
    EXPECT_TRUE(pane->isPanning());
    up(50, 120, 20);
    // The pane outlives this scope as a fixture member, so it is destroyed while the local group
    // it points to still exists.
    pane.reset();
}

// 300 frames are 5 seconds, twice the 150 that are enough to make the bars vanish once fading is
// back on.
TEST_F(ScrollPaneTest, fadeOffShowsTheBarsForGood)
{
    makePane(100, 300);
    pane->setFadeScrollBars(false);
    frames(300);
    pane->draw(batch, 1.0f);
    ASSERT_FALSE(vKnob.draws.empty());
    EXPECT_FLOAT_EQ(vKnob.draws.back().alpha, 1.0f);

    pane->setFadeScrollBars(true);
    frames(150);
    vKnob.draws.clear();
    pane->draw(batch, 1.0f);
    EXPECT_TRUE(vKnob.draws.empty());
}

struct KnobFollowCase
{
    const char* name;
    float contentHeight;
    bool smooth;
};

// Runs one knob drag over two content lengths, which differ in how far a single knob unit moves
// the content.
class ScrollPaneKnobFollow : public ScrollPaneTest, public ::testing::WithParamInterface<KnobFollowCase>
{
};

// Smooth when one knob unit moves the content by more than a tenth of the area, else a jump.
TEST_P(ScrollPaneKnobFollow, contentFollowsAKnobDrag)
{
    makePane(100, GetParam().contentHeight);
    pane->setScrollbarsVisible(true);
    const Rectangle knob = pane->getVKnobBounds();
    down(145, knob.y + 1.0f);
    ASSERT_TRUE(pane->isDragging());
    drag(145, knob.y - 20.0f);
    stage->act(FRAME);
    EXPECT_GT(pane->getScrollY(), 0.0f);
    // At 5000 the knob has its minimum of 5, so 145 units of travel cover 4850, about 33 each and
    // more than the 15 that make a tenth of the area. At 300 it is 2 a unit, and the content
    // jumps. Only one frame has passed, so a glide is still behind.
    EXPECT_EQ(pane->getVisualScrollY() < pane->getScrollY(), GetParam().smooth);
    up(145, knob.y - 20.0f);
}

INSTANTIATE_TEST_SUITE_P(ScrollPane, ScrollPaneKnobFollow,
                         ::testing::Values(KnobFollowCase{"longContentGlides", 5000, true},
                                           KnobFollowCase{"shortContentJumps", 300, false}),
                         [](const ::testing::TestParamInfo<KnobFollowCase>& param)
                         { return std::string(param.param.name); });

// The first press scrolls nothing but brings up the bars, which are hidden until then; only this
// lets the second press hit the track. It pages by 150, as there is no horizontal bar to shorten
// the area.
TEST_F(ScrollPaneTest, withoutFlickScrollAnyPressShowsTheBars)
{
    makePane(100, 1000);
    pane->setFlickScroll(false);
    // On the content: the bars show, so the next press on the track pages.
    down(50, 50);
    up(50, 50);
    down(145, 20);
    up(145, 20);
    EXPECT_FLOAT_EQ(pane->getScrollY(), 150.0f);
    EXPECT_EQ(stage->getScrollFocus(), pane.get());
}

// The vertical bar's 10 units are added to the width only, since the horizontal axis does not
// scroll. The area loses the same parts: 150 - 6 - 10 = 134 wide and 150 - 6 = 144 high, starting
// at the left and bottom insets.
TEST_F(ScrollPaneTest, preferredSizeAddsInsetsAndTheBarOfAScrollingAxis)
{
    NotingDrawable frame(0.0f, 0.0f);
    frame.setLeftWidth(3.0f);
    frame.setRightWidth(3.0f);
    frame.setTopHeight(2.0f);
    frame.setBottomHeight(4.0f);
    style.background = &frame;
    makePane(100, 300);
    expectRect(pane->getActorArea(), 3, 4, 134, 144);
    EXPECT_FLOAT_EQ(pane->getPrefWidth(), 100.0f + 6.0f + 10.0f);
    EXPECT_FLOAT_EQ(pane->getPrefHeight(), 300.0f + 6.0f);
    EXPECT_FLOAT_EQ(pane->getMinWidth(), 0.0f);
    // The background is drawn over the whole pane, under the content.
    pane->draw(batch, 1.0f);
    ASSERT_EQ(frame.draws.size(), 1u);
    expectRect(frame.draws[0].area, 0, 0, 150, 150);
    // The frame is a local and the pane lives on until TearDown, so the style must let go of it
    // here.
    style.background = nullptr;
}

} // namespace
} // namespace zid
