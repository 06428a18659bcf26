// The layout protocol: lazy validation and its pass limits, fill-parent sizing, marking up the
// hierarchy, enabling and disabling layout, packing.

#include "scene/Group.hpp"
#include "scene/Stage.hpp"
#include "scene/Touchable.hpp"
#include "scene/ui/LayoutTestSupport.hpp"
#include "support/RecordingBatch.hpp"
#include "support/StageFixture.hpp"

#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using uitest::CountingGroup;
using uitest::SizedWidget;

class LayoutOnStage : public testing::StageFixture
{
};

// Where the group that keeps marking itself sits, and how many layouts one validate runs.
struct PassCase
{
    const char* name;
    // How many times the group marks itself again from inside its own layout.
    int32_t remarks;
    enum class Parent
    {
        none,
        stageRoot,
        widgetGroup,
        plainGroupInWidgetGroup
    } parent;
    // The expected count includes the first run, so five repeats make 6.
    int32_t layouts;
};

class ValidatePasses : public testing::StageFixture, public ::testing::WithParamInterface<PassCase>
{
};

// A group repeats its layout while it stays marked, up to 1 + 5 runs, unless its direct parent is
// a widget group; then it runs once and leaves the repeating to that parent. A plain group in
// between ends this: the group below it repeats although a widget group stands further up. A group
// that marks itself twice runs 3 times, and the last run finds the mark clear.
TEST_P(ValidatePasses, rootMostGroupsRepeatAtMostFiveTimes)
{
    const PassCase& c = GetParam();
    CountingGroup outer;
    Group plain;
    CountingGroup group;
    group.remarks = c.remarks;
    switch (c.parent)
    {
    case PassCase::Parent::none:
        break;
    case PassCase::Parent::stageRoot:
        stage->addActor(&group);
        break;
    case PassCase::Parent::widgetGroup:
        outer.addActor(&group);
        break;
    case PassCase::Parent::plainGroupInWidgetGroup:
        outer.addActor(&plain);
        plain.addActor(&group);
        break;
    }
    // Only the inner group is validated. The outer one is there as a parent and is never laid out
    // itself.
    group.validate();
    EXPECT_EQ(group.layouts, c.layouts);
}

INSTANTIATE_TEST_SUITE_P(
    Layout, ValidatePasses,
    ::testing::Values(PassCase{"alwaysMarkingOnTheStage", 100, PassCase::Parent::stageRoot, 6},
                      PassCase{"alwaysMarkingWithoutParent", 100, PassCase::Parent::none, 6},
                      PassCase{"alwaysMarkingInAWidgetGroup", 100, PassCase::Parent::widgetGroup, 1},
                      PassCase{"alwaysMarkingUnderAPlainGroup", 100,
                               PassCase::Parent::plainGroupInWidgetGroup, 6},
                      PassCase{"markingTwiceStopsWhenClear", 2, PassCase::Parent::stageRoot, 3},
                      PassCase{"neverMarking", 0, PassCase::Parent::stageRoot, 1}),
    [](const ::testing::TestParamInfo<PassCase>& param) { return param.param.name; });

// Giving up after the last pass does not clear the mark, so the next validate() starts over with
// six more runs, 12 in all.
TEST(Layout, aSelfMarkingGroupStaysMarkedAfterItsLastPassAndAWidgetRunsOnce)
{
    CountingGroup group;
    group.remarks = 100;
    group.validate();
    EXPECT_TRUE(group.needsLayout());
    group.validate();
    EXPECT_EQ(group.layouts, 12);

    // A widget that marks itself in layout runs once per validate.
    struct MarkingWidget : SizedWidget
    {
        // The mark is cleared before layout() runs, so one set from inside survives and shows in
        // needsLayout(). A widget does not loop on it, unlike a group.
        void layout() override
        {
            ++layouts;
            invalidate();
        }
    } widget;
    widget.validate();
    EXPECT_EQ(widget.layouts, 1);
    EXPECT_TRUE(widget.needsLayout());
}

// A layout runs only on a marked node, and a new node starts out marked. Of the later calls, a
// move and a size equal to the present one mark nothing, while the two real size changes cost one
// layout each: 1 + 2 = 3.
TEST(Layout, validationIsLazy)
{
    SizedWidget widget;
    CountingGroup group;
    widget.validate();
    group.validate();
    EXPECT_EQ(widget.layouts, 1); // new nodes run their first layout unasked
    EXPECT_EQ(group.layouts, 1);

    widget.validate();
    widget.setPosition(5, 7);
    widget.setSize(0, 0); // the size it has already
    widget.validate();
    EXPECT_EQ(widget.layouts, 1);

    widget.setSize(10, 0);
    widget.validate();
    widget.sizeBy(1);
    widget.validate();
    EXPECT_EQ(widget.layouts, 3);
}

// Adding or removing children can change what a group needs, so it marks the group and those above
// it. Swapping two children or moving one leaves the set of children alone and marks nothing.
TEST(Layout, groupsMarkTheirAncestryOnEveryMembershipChangeButNotOnMoves)
{
    CountingGroup outer;
    CountingGroup inner;
    outer.addActor(&inner);
    Actor a;
    Actor b;
    inner.addActor(&a);
    inner.addActor(&b);
    outer.validate();
    inner.validate();
    ASSERT_FALSE(outer.needsLayout());

    inner.swapActor(&a, &b);
    a.setPosition(3, 4);
    EXPECT_FALSE(outer.needsLayout());
    EXPECT_FALSE(inner.needsLayout());

    // Both groups are validated before the change, so a mark found afterwards must come from that
    // change and not from the one before it.
    const auto changeAndCheck = [&](auto change)
    {
        outer.validate();
        inner.validate();
        change();
        EXPECT_TRUE(inner.needsLayout());
        EXPECT_TRUE(outer.needsLayout());
    };
    changeAndCheck([&] { inner.removeActor(&a); });
    changeAndCheck([&] { inner.addActorAt(0, &a); });
    changeAndCheck([&] { inner.clearChildren(); });
}

// The mark climbs from parent to parent as long as the parent takes part in layout. A plain group
// does not, so the walk ends there and the widget group above it never learns of the change.
TEST(Layout, markingUpwardStopsAtAPlainGroup)
{
    CountingGroup top;
    Group plain;
    CountingGroup middle;
    SizedWidget leaf;
    top.addActor(&plain);
    plain.addActor(&middle);
    middle.addActor(&leaf);
    top.validate();
    middle.validate();
    leaf.validate();

    leaf.invalidateHierarchy();
    EXPECT_TRUE(leaf.needsLayout());
    EXPECT_TRUE(middle.needsLayout());
    EXPECT_FALSE(top.needsLayout());
}

// A disabled widget drops a hierarchy mark entirely, for itself and for its parent. A disabled
// group passes the mark on and takes it as well.
TEST(Layout, aDisabledWidgetIgnoresHierarchyMarksWhileADisabledGroupDoesNot)
{
    CountingGroup top;
    CountingGroup group;
    SizedWidget widget;
    top.addActor(&group);
    group.addActor(&widget);
    top.validate();
    group.validate();
    widget.validate();

    widget.setLayoutEnabled(false);
    widget.invalidateHierarchy();
    EXPECT_FALSE(widget.needsLayout());
    EXPECT_FALSE(group.needsLayout());
    widget.invalidate(); // the plain mark still works
    EXPECT_TRUE(widget.needsLayout());
    // The mark stays set, but while layout is disabled validate() returns without acting on it, so
    // the count is still 1.
    widget.validate(); // but nothing runs
    EXPECT_EQ(widget.layouts, 1);

    group.setLayoutEnabled(false);
    group.invalidateHierarchy();
    EXPECT_TRUE(group.needsLayout());
    EXPECT_TRUE(top.needsLayout());
}

// The switch reaches all the layout nodes below the group, passing through the plain group, which
// has no switch of its own, and past the plain actor.
TEST(Layout, enablingLayoutReachesTheNodesBelowPlainGroupsAndMarksThroughTheWidgets)
{
    CountingGroup top;
    Group plain;
    SizedWidget underPlain;
    CountingGroup nested;
    SizedWidget inNested;
    Actor other;
    top.addActor(&plain);
    plain.addActor(&underPlain);
    top.addActor(&nested);
    nested.addActor(&inNested);
    top.addActor(&other);
    // The nodes are of two types, so the casts bring them to their common base to fit one list.
    // Each node is validated by itself, which gives all the counters a known value of 1.
    for (Layout* node : {static_cast<Layout*>(&top), static_cast<Layout*>(&nested),
                         static_cast<Layout*>(&underPlain), static_cast<Layout*>(&inNested)})
    {
        node->validate();
    }

    top.setLayoutEnabled(false);
    EXPECT_FALSE(top.needsLayout()); // disabling marks nothing
    // The marks are accepted while layout is off, but the calls that follow leave the counts at 1.
    // The nodes were thus switched off through the top group, not one by one.
    underPlain.invalidate();
    inNested.invalidate();
    nested.invalidate();
    underPlain.validate();
    inNested.validate();
    nested.validate();
    EXPECT_EQ(underPlain.layouts, 1);
    EXPECT_EQ(inNested.layouts, 1);
    EXPECT_EQ(nested.layouts, 1);

    top.setLayoutEnabled(true);
    // Enabling marks nothing by itself: the widget below the nested group marked its way up.
    EXPECT_TRUE(nested.needsLayout());
    EXPECT_TRUE(top.needsLayout());
    // The marks set while layout was off are still there, so one layout for each node brings the
    // counts to 2.
    underPlain.validate();
    inNested.validate();
    nested.validate();
    EXPECT_EQ(underPlain.layouts, 2);
    EXPECT_EQ(inNested.layouts, 2);
    EXPECT_EQ(nested.layouts, 2);
}

// Enabling a widget sends a hierarchy mark, since changes made while it was off may not have
// reached its ancestors. Disabling it sends none.
TEST(Layout, enablingAWidgetMarksItsAncestors)
{
    CountingGroup group;
    SizedWidget widget;
    group.addActor(&widget);
    group.validate();
    widget.validate();
    widget.setLayoutEnabled(false);
    EXPECT_FALSE(group.needsLayout());
    widget.setLayoutEnabled(true);
    EXPECT_TRUE(widget.needsLayout());
    EXPECT_TRUE(group.needsLayout());

    // A group with no widget below marks nothing when enabled.
    CountingGroup holder;
    Actor plain;
    holder.addActor(&plain);
    holder.validate();
    holder.setLayoutEnabled(false);
    // The plain actor has no layout to enable, so nothing below the group starts a mark on its way
    // up.
    holder.setLayoutEnabled(true);
    EXPECT_FALSE(holder.needsLayout());
}

// A node directly under the stage's root fills the world size, 640 x 480. Anywhere else the size
// of the direct parent counts.
TEST_F(LayoutOnStage, fillParentTakesTheStageWorldSizeUnderTheRootAndTheParentSizeElsewhere)
{
    CountingGroup onStage;
    onStage.setFillParent(true);
    stage->addActor(&onStage);
    stage->getRoot().setSize(10, 10); // not what fills: the root is a plain group
    onStage.validate();
    EXPECT_EQ(onStage.getWidth(), 640.0f);
    EXPECT_EQ(onStage.getHeight(), 480.0f);

    SizedWidget inGroup;
    inGroup.setFillParent(true);
    onStage.addActor(&inGroup);
    inGroup.validate();
    EXPECT_EQ(inGroup.getWidth(), 640.0f);
    EXPECT_EQ(inGroup.getHeight(), 480.0f);
    EXPECT_EQ(inGroup.layouts, 1);

    // Every validate follows the parent, and a resize lays out in the same validate.
    onStage.setFillParent(false);
    // Filling is switched off first, so this size holds and is not replaced by the stage's.
    onStage.setSize(200, 100);
    inGroup.validate();
    EXPECT_EQ(inGroup.getWidth(), 200.0f);
    EXPECT_EQ(inGroup.getHeight(), 100.0f);
    // The new size is taken before the mark is looked at. The mark that the resize sets is
    // therefore handled in the same call, which adds one layout to the first.
    EXPECT_EQ(inGroup.layouts, 2);

    // Without a parent there is nothing to fill, and the node keeps the size it was given.
    SizedWidget alone;
    alone.setFillParent(true);
    alone.setSize(3, 4);
    alone.validate();
    EXPECT_EQ(alone.getWidth(), 3.0f);
    EXPECT_EQ(alone.getHeight(), 4.0f);
}

// The check for disabled layout comes before the filling, so the group does not take the stage's
// size either.
TEST_F(LayoutOnStage, disabledLayoutNeitherFillsNorLaysOut)
{
    CountingGroup group;
    group.setFillParent(true);
    group.setLayoutEnabled(false);
    stage->addActor(&group);
    group.validate();
    EXPECT_EQ(group.getWidth(), 0.0f);
    EXPECT_EQ(group.layouts, 0);
}

TEST_F(LayoutOnStage, drawingAndGroupHitTestsValidate)
{
    SizedWidget widget;
    CountingGroup group;
    group.addActor(&widget);
    stage->addActor(&group);
    stage->draw();
    EXPECT_EQ(group.layouts, 1);
    EXPECT_EQ(widget.layouts, 1);

    // A hit test validates even when it finds nothing.
    group.invalidate();
    // Not touchable, so the hit test returns nothing, but the layout has run by then: places must
    // be up to date before a point can be compared with them.
    group.setTouchable(Touchable::disabled);
    EXPECT_EQ(group.hit(1, 1, true), nullptr);
    EXPECT_EQ(group.layouts, 2);
    // Marked afresh, since the hit test before it left the group with a finished layout.
    group.invalidate();
    group.setVisible(false);
    EXPECT_EQ(group.hit(1, 1, false), nullptr);
    EXPECT_EQ(group.layouts, 3);
}

// A group whose preferred width grows with each layout, to show which size the second round of
// packing reads.
class GrowingGroup : public WidgetGroup
{
public:
    // It reads 10 before a layout has run, 20 after one and 30 after two, so a width tells how
    // many layouts came before it was read.
    float getPrefWidth() override { return 10.0f * static_cast<float>(layouts + 1); }
    float getPrefHeight() override { return 5.0f; }
    void layout() override { ++layouts; }
    int32_t layouts = 0;
};

// A widget takes its preferred size once. A group can learn its real preferred size from laying
// out its children, so it sizes and lays out a second time: here width 10, layout, width 20,
// layout.
TEST(Layout, packSizesToThePreferredSizeAndGroupsDoItTwice)
{
    SizedWidget empty;
    // A preferred size of 0 is applied like any other, so packing shrinks the widget to nothing.
    empty.setSize(7, 7);
    empty.pack();
    EXPECT_EQ(empty.getWidth(), 0.0f);
    EXPECT_EQ(empty.getHeight(), 0.0f);

    SizedWidget sized(30, 20);
    sized.pack();
    EXPECT_EQ(sized.getWidth(), 30.0f);
    EXPECT_EQ(sized.getHeight(), 20.0f);
    EXPECT_EQ(sized.getMinWidth(), 30.0f); // the minimum follows the preferred size
    // The qualified name calls the version of the base class, past any override further down.
    EXPECT_EQ(sized.Widget::getMinHeight(), 20.0f);

    GrowingGroup group;
    group.pack();
    EXPECT_EQ(group.layouts, 2);
    EXPECT_EQ(group.getWidth(), 20.0f); // read after the first layout
    // The default minimum reads the preferred width afresh, after the second layout, so it is
    // already 30 while the group is 20 wide.
    EXPECT_EQ(group.WidgetGroup::getMinWidth(), 30.0f);
}

// A widget whose actor part does not start the object, so its layout part sits elsewhere than in a
// plain widget.
class Extra
{
public:
    virtual ~Extra() = default;
    // Takes up room in the object, which moves the widget part further from its start.
    int32_t filler[5] = {};
};

class OffsetWidget : public Extra, public SizedWidget
{
};

// The lookup starts from an actor pointer and must find the layout base inside the same object,
// wherever the type keeps it. Null and actors without a layout give null.
TEST(Layout, theLayoutPartOfAnActorIsFoundForEveryKindOfActor)
{
    EXPECT_EQ(detail::layoutOf(nullptr), nullptr);
    SizedWidget widget;
    OffsetWidget offset;
    // A second object of the same type: what was found out with the first one must hold for it
    // too, at a different address.
    OffsetWidget another;
    CountingGroup group;
    Group plain;
    Actor actor;
    // Twice round, so the second lookups come from what the first learned.
    for (int round = 0; round < 2; ++round)
    {
        // The cast is worked out by the language from the known type, so it gives the right
        // address to compare with.
        EXPECT_EQ(detail::layoutOf(&widget), static_cast<Layout*>(&widget));
        EXPECT_EQ(detail::layoutOf(&offset), static_cast<Layout*>(&offset));
        EXPECT_EQ(detail::layoutOf(&group), static_cast<Layout*>(&group));
        // A type without a layout part must still give null in the second round, when its answer
        // is already known.
        EXPECT_EQ(detail::layoutOf(&plain), nullptr);
        EXPECT_EQ(detail::layoutOf(&another), static_cast<Layout*>(&another));
        EXPECT_EQ(detail::layoutOf(&actor), nullptr);
    }
}

} // namespace
} // namespace zid
