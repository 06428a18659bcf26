// Container: placing the child (sizes, pads, fill, alignment, rounding), its size reports, the
// child's membership and lifetime, backgrounds and pads, culling, clipped hit tests and the
// exact messages of its refusals.

#include "scene/ui/Container.hpp"

#include "graphics/Color.hpp"
#include "math/Matrix4.hpp"
#include "math/Rectangle.hpp"
#include "scene/Group.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/LayoutTestSupport.hpp"
#include "scene/utils/BaseDrawable.hpp"
#include "support/RecordingBatch.hpp"
#include "support/StageFixture.hpp"
#include "utils/Align.hpp"
#include "utils/Errors.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using uitest::SizedWidget;

// Where the child lands, on both axes, for the constraints of one row.
struct PlaceCase
{
    // Doubles as the gtest name suffix through the generator lambda, so it must be unique in the
    // table and hold only letters, digits and underscores.
    const char* name;
    float prefWidth;
    float minWidth;
    // Zero or less means no cap. A positive maximum is applied after the minimum, so 40 beats a
    // minimum of 60.
    float maxWidth;
    float containerWidth;
    // The one pad these cases set. The area for the child starts at padLeft and is containerWidth
    // - padLeft wide, so 110 with a pad of 10 leaves 100.
    float padLeft;
    // Share of the padded width the child is stretched to, still subject to the maximum: 1 of 100
    // with a maximum of 30 gives 30.
    float fillX;
    // Align bits, where 0 centres on both axes. When opposite bits are set together, right beats
    // left and top beats bottom.
    int32_t align;
    // The child is 10 high, so 10 leaves no slack and y is 0, while 100 leaves 90 and y becomes 0,
    // 45 or 90 for bottom, centre and top.
    float containerHeight;
    float x;
    float width;
    float y;
};

class ContainerPlacing : public ::testing::TestWithParam<PlaceCase>
{
};

// Each row goes through one layout pass with the default rounding on. The free space is the padded
// width minus the child's width, and it may be negative: with a minimum of 150 in an area of 100
// the centred child starts at 10 + (100 - 150) / 2 = -15, and the right-aligned one at 10 + 100 -
// 150 = -40.
TEST_P(ContainerPlacing, placesTheChildInThePaddedArea)
{
    const PlaceCase& c = GetParam();
    // Declared before the container so that it is destroyed after it; the container holds a plain
    // pointer to the child.
    SizedWidget child(c.prefWidth, 10);
    // Set on the widget, not on the container, whose own minimum by default asks the child for
    // this number.
    child.minWidth = c.minWidth;
    Container container;
    container.setActor(&child);
    // A vertical fill of 0 leaves the height at the preferred 10 in every row, so only the
    // horizontal rules and the alignment vary.
    container.padLeft(c.padLeft).maxWidth(c.maxWidth).fill(c.fillX, 0.0f).align(c.align);
    container.setSize(c.containerWidth, c.containerHeight);
    // Runs the pending layout. All constraints are in place by now, because a setter called after
    // this point would not mark the container again.
    container.validate();
    EXPECT_EQ(child.getX(), c.x);
    EXPECT_EQ(child.getWidth(), c.width);
    EXPECT_EQ(child.getY(), c.y);
    EXPECT_EQ(child.getHeight(), 10.0f);
}

// Expected values follow from the padded area. For the odd width, 0.5 of 101 is 50.5, which is
// raised to 51, and the position (101 - 50.5) / 2 = 25.25 is floored to 25. For the capped fill,
// 100 is cut to 30 and (100 - 30) / 2 = 35.
INSTANTIATE_TEST_SUITE_P(
    Container, ContainerPlacing,
    ::testing::Values(
        PlaceCase{"prefWiderThanTheArea", 200, 0, 0, 110, 10, 0, 0, 10, 10, 100, 0},
        PlaceCase{"minAboveTheAreaCentred", 200, 150, 0, 110, 10, 0, 0, 10, -15, 150, 0},
        PlaceCase{"minAboveTheAreaRight", 200, 150, 0, 110, 10, 0, Align::right, 10, -40, 150, 0},
        PlaceCase{"minAboveTheAreaLeft", 200, 150, 0, 110, 10, 0, Align::left, 10, 10, 150, 0},
        PlaceCase{"halfOfAnOddWidthRoundsUpAndPlacesUnrounded", 20, 0, 0, 101, 0, 0.5f, 0, 10, 25, 51, 0},
        PlaceCase{"zeroMaximumIsNone", 80, 0, 0, 100, 0, 0, 0, 10, 10, 80, 0},
        PlaceCase{"negativeMaximumIsNone", 80, 0, -5, 100, 0, 0, 0, 10, 10, 80, 0},
        PlaceCase{"maximumBelowMinimumWins", 80, 60, 40, 100, 0, 0, 0, 10, 30, 40, 0},
        PlaceCase{"fillIsCappedByTheMaximum", 10, 0, 30, 100, 0, 1, 0, 10, 35, 30, 0},
        PlaceCase{"noAlignmentCentres", 40, 0, 0, 100, 0, 0, 0, 100, 30, 40, 45},
        PlaceCase{"centreBitCentres", 40, 0, 0, 100, 0, 0, Align::center, 100, 30, 40, 45},
        PlaceCase{"leftAndRightGoRight", 40, 0, 0, 100, 0, 0, Align::left | Align::right, 100, 60, 40, 45},
        PlaceCase{"topAndBottomGoTop", 40, 0, 0, 100, 0, 0, Align::top | Align::bottom, 100, 30, 40, 90},
        PlaceCase{"bottomLeft", 40, 0, 0, 100, 0, 0, Align::bottomLeft, 100, 0, 40, 0}),
    [](const ::testing::TestParamInfo<PlaceCase>& param) { return param.param.name; });

// Position and size round in opposite directions: x 10.7 becomes 10 and y 0.5 becomes 0, while
// 20.2 by 10.5 grows to 21 by 11, so the child is not squeezed below the size it asked for.
TEST(Container, roundingFloorsThePositionAndRaisesTheSizeUnlessTurnedOff)
{
    SizedWidget child(20.2f, 10.5f);
    Container container;
    container.setActor(&child);
    container.left().bottom().padLeft(10.7f).padBottom(0.5f);
    container.setSize(100, 100);
    container.validate();
    EXPECT_EQ(child.getX(), 10.0f);
    EXPECT_EQ(child.getY(), 0.0f);
    EXPECT_EQ(child.getWidth(), 21.0f);
    EXPECT_EQ(child.getHeight(), 11.0f);

    container.setRound(false);
    // The validate above cleared the layout mark, so the container is marked again by hand;
    // otherwise the next validate would keep the rounded bounds.
    container.invalidate();
    container.validate();
    EXPECT_FLOAT_EQ(child.getX(), 10.7f);
    EXPECT_FLOAT_EQ(child.getWidth(), 20.2f);
}

// The steps share one container, so each result builds on the one before. Setting a side clears
// the opposite bit of its axis and leaves the other axis alone: right then left, with top still
// set from the first line, gives topLeft. By contrast center and align replace the whole mask.
TEST(Container, alignmentSettersKeepOneBitPerAxis)
{
    Container container;
    EXPECT_EQ(container.bottom().top().getAlign(), Align::top);
    EXPECT_EQ(container.right().left().getAlign(), Align::topLeft);
    EXPECT_EQ(container.center().getAlign(), Align::center);
    EXPECT_EQ(container.align(Align::bottomRight).top().getAlign(), Align::topRight);
}

// Minimum, preferred and maximum sizes each come from the child plus the pads, but a background
// can raise the preferred size alone, and a maximum of zero or less is reported as it is, without
// pads.
TEST(Container, sizesAddThePadsAndTheBackgroundEntersOnlyThePreferredSize)
{
    Container empty;
    EXPECT_EQ(empty.getMinWidth(), 0.0f);
    EXPECT_EQ(empty.getPrefWidth(), 0.0f);
    EXPECT_EQ(empty.getMaxWidth(), 0.0f);
    empty.validate(); // nothing to place

    BaseDrawable background;
    background.setMinWidth(70);
    background.setMinHeight(5);
    SizedWidget child(50, 20);
    child.minWidth = 30;
    child.minHeight = 12;
    child.maxWidth = 40;
    Container container;
    container.setActor(&child);
    // The false keeps the drawable's insets out of the pads, so the sums below depend on pad(1, 2,
    // 3, 4) alone.
    container.setBackground(&background, false);
    container.pad(1, 2, 3, 4);                // top, left, bottom, right
    EXPECT_EQ(container.getMaxWidth(), 0.0f); // no maximum until one is asked for
    // Makes the container ask the child for its maximum. The child sets one for the width but not
    // for the height, which gives one case of each kind below.
    container.maxSize(Value::maxWidth, Value::maxHeight);
    // The child's 30 plus left 2 and right 4. The height is its 12 plus top 1 and bottom 3.
    EXPECT_EQ(container.getMinWidth(), 36.0f);
    EXPECT_EQ(container.getMinHeight(), 16.0f);
    EXPECT_EQ(container.getPrefWidth(), 76.0f);  // the background's 70 wins over 50
    EXPECT_EQ(container.getPrefHeight(), 24.0f); // the child's 20 wins over 5
    // The child's maximum of 40 plus the horizontal pads of 6.
    EXPECT_EQ(container.getMaxWidth(), 46.0f);
    EXPECT_EQ(container.getMaxHeight(), 0.0f); // no maximum: the pads are not added
    EXPECT_EQ(container.getPadX(), 6.0f);
    EXPECT_EQ(container.getPadY(), 4.0f);

    // The preferred size never falls below the minimum.
    container.minWidth(200);
    // The minimum of 200 replaces the smaller preferred width and the pads of 6 come on top.
    EXPECT_EQ(container.getPrefWidth(), 206.0f);
    container.maxHeight(-3);
    // Adding the vertical pads of 4 would turn -3 into 1, a real limit, so the value comes back
    // untouched.
    EXPECT_EQ(container.getMaxHeight(), -3.0f);

    // A plain actor counts with its current size.
    Actor plain;
    plain.setSize(9, 8);
    Container holder;
    holder.setActor(&plain);
    EXPECT_EQ(holder.getMinWidth(), 9.0f);
    EXPECT_EQ(holder.getPrefHeight(), 8.0f);
    // The default maximum is zero for a plain actor too: its current width of 9 counts as minimum
    // and preferred size but does not become a cap.
    EXPECT_EQ(holder.getMaxWidth(), 0.0f);
}

// A percent pad is resolved against the container, not the child: 0.1 of 200 is 20, where the
// child's width of 10 would have given 1.
TEST(Container, padsOfPercentValuesReadTheContainer)
{
    SizedWidget child(10, 10);
    Container container;
    container.setActor(&child);
    container.setSize(200, 100);
    container.padLeft(Value::percentWidth(0.1f)).left();
    EXPECT_EQ(container.getPadLeft(), 20.0f);
    container.validate();
    EXPECT_EQ(child.getX(), 20.0f);
}

// The second validate finds no layout mark and leaves the child at 10, although the width is
// already stored as 40. Callers who change constraints after a layout have to invalidate.
TEST(Container, settersMarkNothingUntilTheContainerIsInvalidated)
{
    SizedWidget child(10, 10);
    Container container;
    container.setActor(&child);
    container.setSize(100, 100);
    container.validate();
    container.width(40);
    container.validate();
    EXPECT_EQ(child.getWidth(), 10.0f);
    container.invalidate();
    container.validate();
    EXPECT_EQ(child.getWidth(), 40.0f);
}

// The four insets all differ, so a mix-up of two sides would show in the pads.
TEST(Container, backgroundsSetThePadsToTheirInsets)
{
    BaseDrawable drawable;
    drawable.setTopHeight(1);
    drawable.setLeftWidth(2);
    drawable.setBottomHeight(3);
    drawable.setRightWidth(4);
    Container container;
    // Clears the initial layout mark, so that the needsLayout below can be put down to the
    // background call.
    container.validate();
    container.background(&drawable);
    EXPECT_TRUE(container.needsLayout());
    EXPECT_EQ(container.getPadTop(), 1.0f);
    EXPECT_EQ(container.getPadLeft(), 2.0f);
    EXPECT_EQ(container.getPadBottom(), 3.0f);
    EXPECT_EQ(container.getPadRight(), 4.0f);

    // The same drawable again neither adjusts nor invalidates.
    container.padTop(9);
    container.validate();
    container.setBackground(&drawable);
    EXPECT_EQ(container.getPadTop(), 9.0f);
    EXPECT_FALSE(container.needsLayout());

    container.setBackground(nullptr);
    // Compares the value objects and not just the numbers: dropping the background puts the shared
    // zero value back into the pads.
    EXPECT_EQ(container.getPadTopValue(), Value::zero);
    EXPECT_EQ(container.getPadRightValue(), Value::zero);
    EXPECT_EQ(container.getBackground(), nullptr);

    // Without adjusting the pads stay and nothing is marked.
    container.pad(5);
    container.validate();
    container.setBackground(&drawable, false);
    // The drawable's left inset is 2, so 5 shows that the pad was left alone.
    EXPECT_EQ(container.getPadLeft(), 5.0f);
    EXPECT_FALSE(container.needsLayout());
}

// Setting a child that already has a parent moves it: it leaves the old group, and the container's
// previous child is detached but stays alive, since the container does not own it.
TEST(Container, setActorReplacesTheChildAndTheSameChildChangesNothing)
{
    Group elsewhere;
    SizedWidget first;
    SizedWidget second;
    elsewhere.addActor(&second);
    Container container;
    container.setActor(&first);
    EXPECT_EQ(first.getParent(), &container);
    // Needed so that the check after setting the same child again starts from a container without
    // a layout mark.
    container.validate();

    container.setActor(&first);
    EXPECT_FALSE(container.needsLayout());

    container.setActor(&second);
    EXPECT_EQ(container.getActor(), &second);
    EXPECT_EQ(first.getParent(), nullptr);
    EXPECT_EQ(second.getParent(), &container);
    EXPECT_FALSE(elsewhere.hasChildren());
    EXPECT_EQ(container.getChildren().size, 1);
    EXPECT_TRUE(container.needsLayout());

    // The first child was already replaced. Asking for its removal returns false in both overloads
    // and must not disturb the current child.
    EXPECT_FALSE(container.removeActor(&first));
    EXPECT_FALSE(container.removeActor(&first, true));
    EXPECT_EQ(container.getActor(), &second);

    container.setActor(nullptr);
    EXPECT_EQ(container.getActor(), nullptr);
    EXPECT_EQ(second.getParent(), nullptr);
}

// The container keeps its own pointer to the child beside the inherited children list. Each way of
// emptying that list, including the child's own remove, has to clear the pointer as well, or the
// next layout would use an actor that has left.
TEST(Container, everyRemovalForgetsTheChild)
{
    const std::function<void(Container&, Actor&)> removals[] = {
        [](Container& c, Actor& a) { EXPECT_TRUE(c.removeActor(&a)); },
        [](Container& c, Actor& a) { EXPECT_TRUE(c.removeActor(&a, false)); },
        [](Container& c, Actor& a) { EXPECT_EQ(c.removeActorAt(0, true), &a); },
        [](Container& c, Actor&) { c.clearChildren(); },
        [](Container& c, Actor&) { c.clearChildren(false); },
        [](Container& c, Actor&) { c.clear(); },
        [](Container&, Actor& a) { EXPECT_TRUE(a.remove()); },
    };
    int index = 0;
    for (const auto& remove : removals)
    {
        // Puts the index of the removal into failure messages, as the lambdas carry no names.
        SCOPED_TRACE(index++);
        SizedWidget child(10, 10);
        Container container;
        container.setActor(&child);
        remove(container, child);
        EXPECT_EQ(container.getActor(), nullptr);
        EXPECT_EQ(child.getParent(), nullptr);
        EXPECT_FALSE(container.hasChildren());
        container.setSize(50, 50);
        container.validate(); // lays out nothing, reads no stale child
    }
}

// Destroying an attached actor has to detach it from its parent first. The container then forgets
// it and marks itself, and the mark climbs to the group around it, whose layout depended on the
// old size.
TEST(Container, aDestroyedChildLeavesTheContainerEmptyAndMarked)
{
    uitest::CountingGroup parent;
    Container container;
    parent.addActor(&container);
    auto child = std::make_unique<SizedWidget>(30, 30);
    container.setActor(child.get());
    container.setSize(100, 100);
    // Both validates clear the marks, so the ones found after the reset must come from the child's
    // destruction.
    parent.validate();
    container.validate();

    child.reset();

    EXPECT_EQ(container.getActor(), nullptr);
    EXPECT_FALSE(container.hasChildren());
    EXPECT_TRUE(container.needsLayout());
    EXPECT_TRUE(parent.needsLayout());
    EXPECT_EQ(container.getPrefWidth(), 0.0f);
    container.validate();
}

// Each case makes one refused call on a container that already has a child, then checks the error
// type, its exact message and that child, pads and sizes are as before.
TEST(Container, refusalsCarryTheirMessagesAndChangeNothing)
{
    struct Case
    {
        const char* name;
        std::function<void(Container&, Actor&)> call;
        const char* message;
        // Picks the expected error type: true for UnsupportedOperationError, false for
        // ArgumentError.
        bool unsupported;
    };
    // A valid value for the arguments that are not under test. Being 7, it would also show in the
    // pads if a call stored some arguments before refusing a null one.
    const ValuePtr v = Value::Fixed::valueOf(7);
    // With several nulls the first in argument order is named: pad(v, v, nullptr, nullptr) passes
    // null for bottom and right and complains about bottom.
    const Case cases[] = {
        {"addActor", [](Container& c, Actor& a) { c.addActor(&a); }, "Use Container#setActor.", true},
        {"addActorNull", [](Container& c, Actor&) { c.addActor(nullptr); }, "Use Container#setActor.", true},
        {"addActorAt", [](Container& c, Actor& a) { c.addActorAt(0, &a); }, "Use Container#setActor.", true},
        {"addActorBefore", [](Container& c, Actor& a) { c.addActorBefore(c.getActor(), &a); },
         "Use Container#setActor.", true},
        {"addActorAfter", [](Container& c, Actor& a) { c.addActorAfter(c.getActor(), &a); },
         "Use Container#setActor.", true},
        {"setActorSelf", [](Container& c, Actor&) { c.setActor(&c); }, "actor cannot be the Container.",
         false},
        {"removeNull", [](Container& c, Actor&) { c.removeActor(nullptr); }, "actor cannot be null.", false},
        {"removeNullUnfocus", [](Container& c, Actor&) { c.removeActor(nullptr, true); },
         "actor cannot be null.", false},
        {"pad", [](Container& c, Actor&) { c.pad(nullptr); }, "pad cannot be null.", false},
        {"padTop", [](Container& c, Actor&) { c.padTop(nullptr); }, "padTop cannot be null.", false},
        {"padRight", [](Container& c, Actor&) { c.padRight(nullptr); }, "padRight cannot be null.", false},
        {"padFourBottom", [v](Container& c, Actor&) { c.pad(v, v, nullptr, nullptr); },
         "bottom cannot be null.", false},
        {"padFourTop", [v](Container& c, Actor&) { c.pad(nullptr, v, v, v); }, "top cannot be null.", false},
        {"size", [](Container& c, Actor&) { c.size(nullptr); }, "size cannot be null.", false},
        {"sizeHeight", [v](Container& c, Actor&) { c.size(v, nullptr); }, "height cannot be null.", false},
        {"width", [](Container& c, Actor&) { c.width(nullptr); }, "width cannot be null.", false},
        {"minSizeWidth", [v](Container& c, Actor&) { c.minSize(nullptr, v); }, "width cannot be null.",
         false},
        {"prefSize", [](Container& c, Actor&) { c.prefSize(nullptr); }, "size cannot be null.", false},
        {"maxSizeHeight", [v](Container& c, Actor&) { c.maxSize(v, nullptr); }, "height cannot be null.",
         false},
        {"minWidth", [](Container& c, Actor&) { c.minWidth(nullptr); }, "minWidth cannot be null.", false},
        {"prefHeight", [](Container& c, Actor&) { c.prefHeight(nullptr); }, "prefHeight cannot be null.",
         false},
        {"maxWidth", [](Container& c, Actor&) { c.maxWidth(nullptr); }, "maxWidth cannot be null.", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SizedWidget child(10, 10);
        SizedWidget other(5, 5);
        Container container;
        container.setActor(&child);
        try
        {
            c.call(container, other);
            // Reached only if the call did not throw; the state checks after the handlers still
            // run.
            ADD_FAILURE() << "no error";
        }
        catch (const UnsupportedOperationError& e)
        {
            EXPECT_TRUE(c.unsupported);
            EXPECT_STREQ(e.what(), c.message);
        }
        catch (const ArgumentError& e)
        {
            EXPECT_FALSE(c.unsupported);
            EXPECT_STREQ(e.what(), c.message);
        }
        // A refusal must come before any change. For pad(v, v, nullptr, nullptr) the top pad would
        // read 7 here if the values were stored while being checked.
        EXPECT_EQ(container.getActor(), &child);
        EXPECT_EQ(container.getChildren().size, 1);
        EXPECT_EQ(other.getParent(), nullptr);
        EXPECT_EQ(container.getPadTopValue(), Value::zero);
        EXPECT_EQ(container.getPadBottomValue(), Value::zero);
        EXPECT_EQ(container.getPrefWidthValue(), Value::prefWidth);
        EXPECT_EQ(container.getMaxWidthValue(), Value::zero);
        EXPECT_EQ(container.getMinHeightValue(), Value::minHeight);
    }

    Container container;
    // An empty container has no index 0, so the inherited range check applies.
    EXPECT_THROW(container.removeActorAt(0, true), IndexError);
}

// With a fill of 1 on both axes the container hands its culling area on to the child. At 0.9 or 0
// on either axis the child gets none, although the container still keeps the area for itself.
TEST(Container, theCullingAreaReachesTheChildOnlyWhenFillingBothAxesExactly)
{
    Rectangle area;
    struct Case
    {
        float fillX;
        float fillY;
        bool passed;
    };
    for (const Case& c : {Case{1, 1, true}, Case{0.9f, 1, false}, Case{1, 0, false}})
    {
        Group child;
        Container container;
        container.setActor(&child);
        // The fill is set before the culling area because the decision about the child is tested
        // at the moment the area is set.
        container.fill(c.fillX, c.fillY);
        container.setCullingArea(&area);
        EXPECT_EQ(container.getCullingArea(), &area);
        EXPECT_EQ(child.getCullingArea(), c.passed ? &area : nullptr);
    }
}

// Notes where it was drawn and the batch colour at that moment.
class RecordingDrawable : public BaseDrawable
{
public:
    void draw(Batch& batch, float x, float y, float width, float height) override
    {
        drawn.push_back({x, y, width, height});
        // The batch colour changes during a draw, so it is copied at the time of the call.
        colours.push_back(batch.getColor());
    }
    std::vector<std::array<float, 4>> drawn;
    std::vector<Color> colours;
};

// Notes the position it was drawn at.
class DrawnWidget : public SizedWidget
{
public:
    using SizedWidget::SizedWidget;
    // Reads the position during the call, since a parent without a transform shifts its children
    // for the length of the draw and then puts them back.
    void draw(Batch&, float) override { drawnAt.push_back({getX(), getY()}); }
    std::vector<std::array<float, 2>> drawnAt;
};

// The container is drawn three times, with transform off, transform on and clipping on, and the
// recorded lists grow from one step to the next.
TEST(Container, drawsTheBackgroundOverTheWholeBoundsThenTheChild)
{
    testing::RecordingBatch batch;
    RecordingDrawable background;
    DrawnWidget child(10, 10);
    Container container;
    container.setActor(&child);
    container.setBackground(&background, false);
    container.pad(5).left().bottom();
    container.setBounds(20, 30, 50, 40);
    container.setColor(1.0f, 0.5f, 0.25f, 0.5f);

    // Transform off: at the container's place, the child offset by it while drawing.
    container.draw(batch, 0.5f);
    // An assertion that stops the test, because the next lines index the first entry.
    ASSERT_EQ(background.drawn.size(), 1u);
    EXPECT_EQ(background.drawn[0], (std::array<float, 4>{20, 30, 50, 40}));
    // The container's alpha of 0.5 times the parent alpha of 0.5 gives 0.25; the colour channels
    // are not scaled.
    EXPECT_EQ(background.colours[0], Color(1.0f, 0.5f, 0.25f, 0.25f));
    // The container's place (20, 30) plus the child's own (5, 5) from the pads.
    EXPECT_EQ(child.drawnAt, (std::vector<std::array<float, 2>>{{25, 35}}));
    // The offset used while drawing has been undone.
    EXPECT_EQ(child.getX(), 5.0f);

    // Transform on (clipping off): in the container's own coordinates.
    container.setTransform(true);
    container.draw(batch, 1.0f);
    // The batch transform now carries the container's place, so the background is drawn from the
    // origin and the child at its plain (5, 5).
    EXPECT_EQ(background.drawn[1], (std::array<float, 4>{0, 0, 50, 40}));
    EXPECT_EQ(child.drawnAt.back(), (std::array<float, 2>{5, 5}));
    const Matrix4 identity;
    EXPECT_TRUE(std::equal(std::begin(batch.transform.val), std::end(batch.transform.val), identity.val))
        << "the batch transform is restored";

    // Clipping off the stage clips everything away: the background still draws.
    container.setClip(true);
    container.draw(batch, 1.0f);
    EXPECT_EQ(background.drawn.size(), 3u);
    // Still the two draws from before: without a stage no clip area can be set up, so the child is
    // skipped.
    EXPECT_EQ(child.drawnAt.size(), 2u);
}

class ContainerOnStage : public testing::StageFixture
{
};

// The pads leave an area of 80 from x 10, so the child starts at 10 + (80 - 150) / 2 = -25 and
// ends at 125 in the container, or 75 to 225 on the stage. Vertically it covers 145 to 155, so a
// touch at y 105 meets only the pad.
TEST_F(ContainerOnStage, clippedContainersTakeTouchesOnlyInsideTheirBounds)
{
    SizedWidget child(10, 10);
    child.minWidth = 150; // overhangs 25 on each side
    Container container;
    container.setActor(&child);
    container.pad(10);
    container.setBounds(100, 100, 100, 100);
    stage->addActor(&container);
    struct Case
    {
        const char* name;
        float x;
        float y;
        bool clip;
        Actor* hit;
    };
    // The right edge does not belong to the bounds: stage x 200 is 100 inside the container, equal
    // to its width, and misses. At 210 the overhanging child is hit once clipping is off.
    const Case cases[] = {
        {"insideTheChildClipped", 150, 150, true, &child},
        {"padAreaClipped", 150, 105, true, nullptr},
        {"rightOfTheBoundsClipped", 210, 150, true, nullptr},
        {"atXEqualToTheWidthClipped", 200, 150, true, nullptr},
        {"overhangUnclipped", 210, 150, false, &child},
        {"padAreaUnclipped", 150, 105, false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        container.setClip(c.clip);
        EXPECT_EQ(stage->hit(c.x, c.y, true), c.hit);
    }
    // Without asking for touchability the container itself answers inside its bounds.
    container.setClip(true);
    // This call takes the container's own coordinates, unlike the stage's hit above; (50, 5) is
    // the same pad point as (150, 105).
    EXPECT_EQ(container.hit(50, 5, false), &container);
    container.setTouchable(Touchable::disabled);
    // The point lies on the child, but a disabled container hides its children from touches as
    // well.
    EXPECT_EQ(container.hit(50, 50, true), nullptr);
}

} // namespace
} // namespace zid
