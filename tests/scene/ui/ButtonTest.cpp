// Buttons and button groups without a GL context, driven through the stage's input entry points:
// the background for each state, the children's offsets, clicks and change events, the frames
// asked for while the visual press outlasts a tap, and the group's veto.

#include "scene/ui/Button.hpp"

#include "scene/Stage.hpp"
#include "scene/ui/ButtonGroup.hpp"
#include "scene/ui/ButtonTestSupport.hpp"
#include "scene/ui/WidgetTestSupport.hpp"
#include "support/QuadRecordingBatch.hpp"
#include "utils/Errors.hpp"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using widgettest::ChangeNote;
using widgettest::Clocked;
using widgettest::NotingChangeListener;
using widgettest::NotingDrawable;
using widgettest::testClock;
using ClockedButton = Clocked<Button>;

// Drives buttons and groups through the stage's input and checks the chosen drawable, the drawn
// positions, the change events and the count of requested frames. The enumerators index the
// style's drawables: the fixture fills its slots in this order and the background test nulls some
// in the same order, so a new entry needs the same position in the enum and in both slot arrays.
// Time comes from a shared test clock that a test moves by adding to it, so a click takes no time.
// The group tests build on the same fixture, with three buttons side by side.
enum Piece
{
    up,
    down,
    over,
    focused,
    disabled,
    checked,
    checkedOver,
    checkedDown,
    checkedFocused,
    pieceCount
};

class ButtonTest : public widgettest::WidgetFixture
{
protected:
    void SetUp() override
    {
        WidgetFixture::SetUp();
        // The clock is shared between tests and one of them advances it, so it is set back to a
        // fixed start.
        testClock = 1000;
        Drawable** slots[pieceCount] = {&style.up,          &style.down,        &style.over,
                                        &style.focused,     &style.disabled,    &style.checked,
                                        &style.checkedOver, &style.checkedDown, &style.checkedFocused};
        for (int i = 0; i < pieceCount; ++i)
        {
            // A separate object for each piece lets the tests tell by address which one was
            // chosen.
            pieces[static_cast<size_t>(i)] = std::make_unique<NotingDrawable>(20.0f, 10.0f);
            *slots[i] = pieces[static_cast<size_t>(i)].get();
        }
    }

    // A button of the style at (100, 100), 50 x 40, on the stage.
    ClockedButton& placed(Button::ButtonStyle* buttonStyle)
    {
        buttons.push_back(std::make_unique<ClockedButton>(buttonStyle));
        ClockedButton& button = *buttons.back();
        button.setBounds(100.0f, 100.0f, 50.0f, 40.0f);
        stage->addActor(&button);
        return button;
    }
    void click(float x, float y)
    {
        touchDown(x, y);
        touchUp(x, y);
    }
    Drawable* piece(Piece p) { return pieces[static_cast<size_t>(p)].get(); }

    Button::ButtonStyle style;
    std::array<std::unique_ptr<NotingDrawable>, pieceCount> pieces;
    std::vector<std::unique_ptr<ClockedButton>> buttons;
};

// One combination of button states: `absent` lists the drawables taken out of the style, `shown`
// the one that must be picked then.
struct BackgroundCase
{
    const char* name;
    bool disabled, pressed, hovered, checked, focused;
    std::vector<Piece> absent;
    Piece shown;
};

class ButtonBackgroundTest : public ButtonTest, public ::testing::WithParamInterface<BackgroundCase>
{
};

TEST_P(ButtonBackgroundTest, picksTheFirstStateDrawablePresent)
{
    const BackgroundCase& c = GetParam();
    Button::ButtonStyle partial = style;
    Drawable** slots[pieceCount] = {&partial.up,          &partial.down,        &partial.over,
                                    &partial.focused,     &partial.disabled,    &partial.checked,
                                    &partial.checkedOver, &partial.checkedDown, &partial.checkedFocused};
    for (Piece p : c.absent)
    {
        *slots[p] = nullptr;
    }
    ClockedButton& button = placed(&partial);
    button.setChecked(c.checked);
    button.setDisabled(c.disabled);
    if (c.hovered)
    {
        // The act of zero seconds lets the stage notice the new mouse position and make the button
        // hovered, without passing time.
        mouseMoved(110.0f, 110.0f);
        act(0.0f);
    }
    if (c.pressed)
    {
        // The press also goes to a disabled button: with its disabled drawable absent, such a
        // button is expected to show `down`.
        touchDown(110.0f, 110.0f);
    }
    if (c.focused)
    {
        stage->setKeyboardFocus(&button);
    }
    // getBackgroundDrawable works the choice out from the current state, while getBackground
    // returns what the last draw applied, hence the draw between the two.
    EXPECT_EQ(button.getBackgroundDrawable(), piece(c.shown));
    stage->draw();
    EXPECT_EQ(button.getBackground(), piece(c.shown));
}

// The cases pin the precedence: disabled, pressed, hovered, checked, focused, up. A state whose
// drawable is missing falls through to the next. Pressed without `down` ends at `over` although
// the mouse was not moved, because a touch inside the button counts as being over it. For a
// hovered, checked button the order is checkedOver, checked, over, so plain `over` shows just when
// the other two are missing.
INSTANTIATE_TEST_SUITE_P(
    Button, ButtonBackgroundTest,
    ::testing::Values(
        BackgroundCase{"up", false, false, false, false, false, {}, up},
        BackgroundCase{"disabledWinsOverPressed", true, true, false, false, false, {}, disabled},
        BackgroundCase{"disabledWithoutItsDrawable", true, true, false, false, false, {disabled}, down},
        BackgroundCase{"pressed", false, true, false, false, false, {}, down},
        BackgroundCase{"pressedChecked", false, true, false, true, false, {}, checkedDown},
        BackgroundCase{
            "pressedWithoutDownIsHovered", false, true, false, false, false, {down, checkedDown}, over},
        BackgroundCase{"hovered", false, false, true, false, false, {}, over},
        BackgroundCase{"hoveredChecked", false, false, true, true, false, {}, checkedOver},
        BackgroundCase{
            "hoveredCheckedFallsToChecked", false, false, true, true, false, {checkedOver}, checked},
        BackgroundCase{"hoveredCheckedShowsOverOnlyWithoutChecked",
                       false,
                       false,
                       true,
                       true,
                       false,
                       {checkedOver, checked},
                       over},
        BackgroundCase{"checkedFocused", false, false, false, true, true, {}, checkedFocused},
        BackgroundCase{
            "checkedFocusedFallsToChecked", false, false, false, true, true, {checkedFocused}, checked},
        BackgroundCase{"checkedFocusedFallsToFocused",
                       false,
                       false,
                       false,
                       true,
                       true,
                       {checkedFocused, checked},
                       focused},
        BackgroundCase{"focused", false, false, false, false, true, {}, focused},
        BackgroundCase{"checked", false, false, false, true, false, {}, checked}),
    [](const ::testing::TestParamInfo<BackgroundCase>& param) { return param.param.name; });

// An actor that notes where it was when drawn.
class PositionNoting : public Actor
{
public:
    void draw(Batch&, float) override { seen.push_back({getX(), getY()}); }
    std::vector<std::pair<float, float>> seen;
};

struct OffsetCase
{
    const char* name;
    bool pressed, checked, disabled;
    float x, y;
};

class ButtonOffsetTest : public ButtonTest, public ::testing::WithParamInterface<OffsetCase>
{
};

TEST_P(ButtonOffsetTest, shiftsTheChildrenWhileDrawingOnly)
{
    const OffsetCase& c = GetParam();
    // The three states get different offsets, so the drawn position tells which one was applied.
    style.pressedOffsetX = 1.0f;
    style.pressedOffsetY = -1.0f;
    style.checkedOffsetX = 2.0f;
    style.checkedOffsetY = 2.0f;
    style.unpressedOffsetX = 3.0f;
    ClockedButton& button = placed(&style);
    PositionNoting child;
    button.add(&child);
    button.setChecked(c.checked);
    button.setDisabled(c.disabled);
    if (c.pressed)
    {
        touchDown(110.0f, 110.0f);
    }
    stage->draw();
    ASSERT_EQ(child.seen.size(), 1u);
    // The resting position is read after the draw. Had the draw left its shift in place, restX
    // would already include it and the sum below would count it twice.
    button.validate();
    const float restX = child.getX();
    const float restY = child.getY();
    // Drawn with the transform off, so offset by the button's position too.
    EXPECT_FLOAT_EQ(child.seen[0].first, 100.0f + restX + c.x);
    EXPECT_FLOAT_EQ(child.seen[0].second, 100.0f + restY + c.y);
}

// The pressed case is checked as well and gets (1, -1) rather than (2, 2), so a press outranks the
// checked offset. A disabled button gets the unpressed offset (3, 0) even when touched and
// checked.
INSTANTIATE_TEST_SUITE_P(Button, ButtonOffsetTest,
                         ::testing::Values(OffsetCase{"unpressed", false, false, false, 3, 0},
                                           OffsetCase{"pressed", true, true, false, 1, -1},
                                           OffsetCase{"checked", false, true, false, 2, 2},
                                           OffsetCase{"disabledNeverPressedOrChecked", true, true, true, 3,
                                                      0}),
                         [](const ::testing::TestParamInfo<OffsetCase>& param) { return param.param.name; });

TEST_F(ButtonTest, clicksToggleAndFireOneEventEach)
{
    ClockedButton& button = placed(&style);
    NotingChangeListener changes;
    button.addListener(&changes);
    click(110.0f, 110.0f);
    EXPECT_TRUE(button.isChecked());
    click(110.0f, 110.0f);
    EXPECT_FALSE(button.isChecked());
    ASSERT_EQ(changes.notes.size(), 2u);
    EXPECT_TRUE(changes.notes[0].checkedDuringEvent);
    EXPECT_FALSE(changes.notes[1].checkedDuringEvent);
}

TEST_F(ButtonTest, aDisabledButtonIgnoresClicksButNotCode)
{
    ClockedButton& button = placed(&style);
    NotingChangeListener changes;
    button.addListener(&changes);
    button.setDisabled(true);
    click(110.0f, 110.0f);
    EXPECT_FALSE(button.isChecked());
    EXPECT_TRUE(changes.notes.empty());
    button.setChecked(true);
    EXPECT_TRUE(button.isChecked());
    EXPECT_EQ(changes.notes.size(), 1u);
}

TEST_F(ButtonTest, aCancelledChangeLeavesTheOldValue)
{
    ClockedButton& button = placed(&style);
    NotingChangeListener changes;
    changes.cancelWhen = [](Actor*) { return true; };
    button.addListener(&changes);
    click(110.0f, 110.0f);
    EXPECT_FALSE(button.isChecked());
    ASSERT_EQ(changes.notes.size(), 1u);
    // The new value was in place while the event ran; the cancel then put the old one back without
    // a second event.
    EXPECT_TRUE(changes.notes[0].checkedDuringEvent);
    // The same value again asks nobody.
    button.setChecked(false);
    EXPECT_EQ(changes.notes.size(), 1u);
}

TEST_F(ButtonTest, programmaticEventsOffSilenceOnlyCode)
{
    ClockedButton& button = placed(&style);
    NotingChangeListener changes;
    button.addListener(&changes);
    button.setProgrammaticChangeEvents(false);
    button.setChecked(true);
    button.toggle();
    EXPECT_FALSE(button.isChecked());
    EXPECT_TRUE(changes.notes.empty());
    click(110.0f, 110.0f);
    EXPECT_TRUE(button.isChecked());
    EXPECT_EQ(changes.notes.size(), 1u);
}

TEST_F(ButtonTest, aShortTapAsksForFramesUntilTheVisualPressEnds)
{
    ClockedButton& button = placed(&style);
    click(110.0f, 110.0f);
    // The button counts the visual press as pressed, while the listener's own isPressed tells of
    // the real touch, which has already ended.
    EXPECT_TRUE(button.isPressed());
    EXPECT_FALSE(button.getClickListener().isPressed());
    const int before = graphics.renderingRequests;
    stage->draw();
    EXPECT_EQ(graphics.renderingRequests, before + 1);
    // The tap checked it.
    EXPECT_EQ(button.getBackground(), piece(checkedDown));
    // The tap was at 1000. At 1060 the visual press still holds and the draw asks for another
    // frame; at 1100 it is over, so the next draw asks for none and the background drops from
    // checkedDown to checked.
    testClock += 60;
    stage->draw();
    EXPECT_EQ(graphics.renderingRequests, before + 2);
    testClock += 40;
    EXPECT_FALSE(button.isPressed());
    stage->draw();
    EXPECT_EQ(graphics.renderingRequests, before + 2);
    EXPECT_EQ(button.getBackground(), piece(checked));

    // A press held down asks for nothing.
    touchDown(110.0f, 110.0f);
    testClock += 500;
    stage->draw();
    EXPECT_EQ(graphics.renderingRequests, before + 2);
}

// Each axis takes the largest of up (20 x 10), down (5 x 25) and checked (30 x 5) on its own:
// width max(20, 5, 30) = 30, height max(10, 25, 5) = 25. The 90 x 90 of `over` is ignored.
TEST_F(ButtonTest, preferredSizeCountsUpDownAndCheckedOnly)
{
    pieces[over]->setMinSize(90.0f, 90.0f);
    pieces[checked]->setMinSize(30.0f, 5.0f);
    pieces[down]->setMinSize(5.0f, 25.0f);
    Button button(&style);
    EXPECT_FLOAT_EQ(button.getPrefWidth(), 30.0f);
    EXPECT_FLOAT_EQ(button.getPrefHeight(), 25.0f);
    EXPECT_FLOAT_EQ(button.getMinWidth(), 30.0f);
    EXPECT_FLOAT_EQ(button.getWidth(), 30.0f);
    EXPECT_TRUE(button.isTouchable());
}

TEST_F(ButtonTest, aButtonWithoutStyleHasNoBackground)
{
    ClockedButton bare;
    bare.setBounds(0.0f, 0.0f, 10.0f, 10.0f);
    EXPECT_EQ(bare.getBackgroundDrawable(), nullptr);
    EXPECT_FLOAT_EQ(bare.getPrefWidth(), 0.0f);
    stage->addActor(&bare);
    stage->draw();
    EXPECT_EQ(bare.getBackground(), nullptr);
    try
    {
        bare.setStyle(nullptr);
        FAIL();
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "style cannot be null.");
    }
}

class ButtonGroupTest : public ButtonTest
{
protected:
    // Three buttons side by side at x = 0, 60, 120, each with a listener of its own.
    void SetUp() override
    {
        ButtonTest::SetUp();
        for (int i = 0; i < 3; ++i)
        {
            ClockedButton& button = placed(&style);
            // Buttons are 50 wide and 60 apart, so clickMember's point 60 * i + 10 falls inside
            // member i alone, for example 70 within 60 to 110.
            button.setPosition(60.0f * static_cast<float>(i), 0.0f);
            // The three buttons report to this one listener; eventsOf separates them by the target
            // of the notes.
            button.addListener(&changes);
        }
    }
    Button& member(int i) { return *buttons[static_cast<size_t>(i)]; }
    void clickMember(int i) { click(60.0f * static_cast<float>(i) + 10.0f, 10.0f); }
    int eventsOf(int i) const
    {
        int count = 0;
        for (const ChangeNote& note : changes.notes)
        {
            count += note.target == buttons[static_cast<size_t>(i)].get() ? 1 : 0;
        }
        return count;
    }

    NotingChangeListener changes;
};

TEST_F(ButtonGroupTest, radioGroupKeepsExactlyOneChecked)
{
    ButtonGroup group;
    group.add(&member(0));
    group.add(&member(1));
    // The default minimum of one makes the group check the first member it is given; the second
    // then stays unchecked.
    EXPECT_TRUE(member(0).isChecked());
    EXPECT_FALSE(member(1).isChecked());
    EXPECT_EQ(group.getCheckedIndex(), 0);

    changes.notes.clear();
    // Unchecking the sole checked member would go below the minimum, so the click changes nothing
    // and sends no event.
    clickMember(0);
    EXPECT_TRUE(member(0).isChecked());
    EXPECT_TRUE(changes.notes.empty());

    clickMember(1);
    EXPECT_FALSE(member(0).isChecked());
    EXPECT_TRUE(member(1).isChecked());
    EXPECT_EQ(eventsOf(0), 1);
    EXPECT_EQ(eventsOf(1), 1);
    EXPECT_EQ(group.getCheckedIndex(), 1);
}

TEST_F(ButtonGroupTest, addingACheckedButtonFiresTwoEventsAndReplacesTheChecked)
{
    ButtonGroup group;
    group.add(&member(0));
    member(1).setChecked(true);
    changes.notes.clear();
    group.add(&member(1));
    // The group first unchecks the newcomer and then checks it again under its own rules, giving
    // member 1 an uncheck and a check event. The second step pushes out member 0, which accounts
    // for its one event.
    ASSERT_EQ(eventsOf(1), 2);
    EXPECT_FALSE(changes.notes[0].checkedDuringEvent);
    EXPECT_TRUE(member(1).isChecked());
    EXPECT_FALSE(member(0).isChecked());
    EXPECT_EQ(eventsOf(0), 1);
}

TEST_F(ButtonGroupTest, removingACheckedMemberLeavesItChecked)
{
    ButtonGroup group;
    EXPECT_EQ(group.getCheckedIndex(), -1);
    group.add(&member(0));
    group.add(&member(1));
    group.remove(&member(0));
    // Removal does not touch the button's own state, and member 1 is not checked in its place, so
    // the group has none checked despite its minimum of one.
    EXPECT_TRUE(member(0).isChecked());
    EXPECT_EQ(member(0).getButtonGroup(), nullptr);
    EXPECT_EQ(group.getCheckedIndex(), -1);
    EXPECT_EQ(group.getButtons().size, 1);
    EXPECT_THROW(group.add(nullptr), ArgumentError);
    try
    {
        group.remove(nullptr);
        FAIL();
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "button cannot be null.");
    }
}

TEST_F(ButtonGroupTest, aCancelledCheckLeavesTheGroupAsItWas)
{
    ButtonGroup group;
    group.add(&member(0));
    group.add(&member(1));
    group.add(&member(2));
    changes.cancelWhen = [this](Actor* actor) { return actor == &member(1) && member(1).isChecked(); };
    clickMember(1);
    EXPECT_FALSE(member(1).isChecked());
    // Member 0 was unchecked to make room before the veto came, and it is not checked again.
    // getChecked is therefore null, while getLastChecked still names member 0.
    EXPECT_FALSE(member(0).isChecked());
    EXPECT_EQ(group.getChecked(), nullptr);
    EXPECT_EQ(group.getLastChecked(), &member(0));

    changes.cancelWhen = nullptr;
    clickMember(2);
    EXPECT_TRUE(member(2).isChecked());
    EXPECT_EQ(group.getChecked(), &member(2));
}

TEST_F(ButtonGroupTest, givesUpAfterTwelveAttemptsToUncheckTheLast)
{
    ButtonGroup group;
    group.add(&member(0));
    group.add(&member(1));
    // Member 0 refuses every uncheck.
    changes.cancelWhen = [this](Actor* actor) { return actor == &member(0) && !member(0).isChecked(); };
    changes.notes.clear();
    clickMember(1);
    EXPECT_TRUE(member(0).isChecked());
    EXPECT_FALSE(member(1).isChecked());
    // Each attempt unchecks member 0, sends the event and is cancelled; after twelve the group
    // refuses the check of member 1, which therefore sends no event.
    EXPECT_EQ(eventsOf(0), 12);
    EXPECT_EQ(eventsOf(1), 0);
    EXPECT_EQ(group.getChecked(), &member(0));
}

TEST_F(ButtonGroupTest, minAndMaxCounts)
{
    ButtonGroup group;
    group.setMinCheckCount(0);
    group.setMaxCheckCount(2);
    group.add(&member(0));
    group.add(&member(1));
    group.add(&member(2));
    EXPECT_EQ(group.getChecked(), nullptr);
    clickMember(0);
    clickMember(1);
    clickMember(2);
    // The third check would exceed the maximum of two, so the last one checked, member 1, makes
    // way and members 0 and 2 remain.
    EXPECT_FALSE(member(1).isChecked());
    EXPECT_TRUE(member(0).isChecked());
    EXPECT_TRUE(member(2).isChecked());
    // With this off, a check beyond the maximum is refused: 0 and 2 are checked, so member 1 stays
    // off. Unchecking member 0 is still allowed, since the minimum is 0.
    group.setUncheckLast(false);
    clickMember(1);
    EXPECT_FALSE(member(1).isChecked());
    clickMember(0);
    EXPECT_FALSE(member(0).isChecked());
}

TEST_F(ButtonGroupTest, destroyedMembersAndGroupsLeaveNoTrace)
{
    auto group = std::make_unique<ButtonGroup>();
    auto extra = std::make_unique<ClockedButton>(&style);
    group->add(extra.get());
    group->add(&member(0));
    EXPECT_TRUE(extra->isChecked());
    // A button leaves its group when destroyed, so the group's list and both its checked pointers
    // drop it.
    extra.reset();
    EXPECT_EQ(group->getButtons().size, 1);
    EXPECT_EQ(group->getChecked(), nullptr);
    EXPECT_EQ(group->getLastChecked(), nullptr);
    clickMember(0);
    EXPECT_TRUE(member(0).isChecked());

    // Destroying the group releases its members: with no minimum in force, a click can now uncheck
    // member 0.
    group.reset();
    EXPECT_EQ(member(0).getButtonGroup(), nullptr);
    clickMember(0);
    EXPECT_FALSE(member(0).isChecked());
}

} // namespace
} // namespace zid
