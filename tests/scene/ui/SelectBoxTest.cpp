// The select box on a stage without a window: where the drop-down opens, how it closes (keys,
// presses inside and outside, the close fade, a moved or disabled box), choices and their change
// events, the style checks, and the listeners it leaves on the stage when it or the box goes away.

#include "scene/ui/SelectBox.hpp"

#include "Input.hpp"
#include "scene/InputListener.hpp"
#include "scene/ui/ListTreeTestSupport.hpp"
#include "scene/ui/Widget.hpp"
#include "scene/utils/ChangeListener.hpp"
#include "support/QuadRecordingBatch.hpp"
#include "utils/Errors.hpp"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using TextBox = SelectBox<std::u16string>;

// Notes which way the drop-down last opened.
class RecordingBox : public TextBox
{
public:
    using TextBox::TextBox;

    // Holds the direction of the last opening and isn't reset on close, so it means something only
    // after a show that succeeded.
    bool openedUnder = false;

protected:
    // Takes the direction the box has already worked out, then hands on to the base so that the
    // normal opening still runs. A case with the box at 200 and the pane at 50 arrives here as
    // under = true.
    void onShow(SelectBoxScrollPane& pane, bool under) override
    {
        openedUnder = under;
        TextBox::onShow(pane, under);
    }
};

class Counter : public ChangeListener
{
public:
    // Counts before cancelling, so a cancelled change still adds one to events.
    void changed(ChangeEvent& event, Actor*) override
    {
        ++events;
        if (cancel)
        {
            event.cancel();
        }
    }
    int events = 0;
    bool cancel = false;
};

// Counts the presses that reach it.
class PressTarget : public Widget
{
public:
    // Returning true claims the press for this target. The count rises for any pointer and button,
    // so a test can tell whether a press got past the open drop-down.
    class Presses : public InputListener
    {
    public:
        bool touchDown(InputEvent&, float, float, int32_t, int32_t) override
        {
            ++count;
            return true;
        }
        int count = 0;
    };

    // The size matters: an actor without area would not be hit by a press. The listener is a
    // member handed over by address, so it belongs to the target and must not be used after it.
    PressTarget()
    {
        setSize(50.0f, 50.0f);
        addListener(&presses);
    }
    Presses presses;
};

class SelectBoxFixture : public testing::ListTreeFixture
{
protected:
    // The base goes first because the font and the stage come from it. The styles are then built
    // from the inside out, as each keeps pointers to the one before. The event count is cleared
    // last so that every test starts from 0.
    void SetUp() override
    {
        ListTreeFixture::SetUp();
        // Rows of 10 + 4 + 1 = 15 units.
        listStyle = std::make_unique<ListStyle>(font.get(), Color::RED, Color::WHITE, &selectionDrawable);
        style = std::make_unique<SelectBoxStyle>(font.get(), Color::WHITE, nullptr, &scrollStyle,
                                                 listStyle.get());
        box = std::make_unique<RecordingBox>(*style);
        setItems(10);
        box->setPosition(100.0f, 200.0f);
        box->setSize(80.0f, 14.0f);
        box->addListener(&counter);
        stage->addActor(box.get());
        counter.events = 0;
    }
    // Runs against the order of SetUp: the box points at its style and the style at the list
    // style, so the user goes before what it uses. A test may already have reset the box, and
    // resetting an empty pointer does nothing.
    void TearDown() override
    {
        box.reset();
        style.reset();
        listStyle.reset();
        ListTreeFixture::TearDown();
    }

    // Builds itemA, itemB and so on, five characters each and all different. They must differ
    // because the box finds a choice by its value. The largest count used here is 20, which ends
    // at itemT.
    void setItems(int32_t count)
    {
        Array<std::u16string> items;
        for (int32_t i = 0; i < count; ++i)
        {
            items.add(u"item" + std::u16string(1, static_cast<char16_t>(u'A' + i)));
        }
        box->setItems(items);
    }
    // Presses 5 units in from the box's lower left corner. The box sits directly on the stage, so
    // its own position serves as stage coordinates. Both are read before the press, so the release
    // lands on the same point.
    void pressBox()
    {
        const float x = box->getX() + 5.0f;
        const float y = box->getY() + 5.0f;
        touchDown(x, y);
        touchUp(x, y);
    }
    TextBox::SelectBoxScrollPane& pane() { return box->getScrollPane(); }
    // Asks whether the list takes touches, not whether the pane has a parent: during the close
    // fade the pane is still on the stage although the drop-down already counts as closed.
    bool showing() { return box->getList().isTouchable(); }
    // Runs the fade-in or fade-out to its end.
    void settle()
    {
        // 30 steps of 1/60 s make 0.5 s, longer than either fade, so afterwards the pane is either
        // fully opaque or off the stage.
        for (int i = 0; i < 30; ++i)
        {
            act(1.0f / 60.0f);
        }
    }

    // The insets run top, left, bottom, right. The top inset of 1 is the last term in the 15-unit
    // row height.
    BaseDrawable& selectionDrawable = drawable(1.0f, 0.0f, 0.0f, 0.0f);
    // Starts without a scroll bar drawable, so the pane's width comes from its rows or the box
    // until a test adds a bar.
    ScrollPaneStyle scrollStyle;
    std::unique_ptr<ListStyle> listStyle;
    std::unique_ptr<SelectBoxStyle> style;
    std::unique_ptr<RecordingBox> box;
    // Declared after the box, so it would be destroyed before it. TearDown therefore drops the box
    // by hand while this listener still exists.
    Counter counter;
};

// One box and the pane expected for it. A maxListCount of 0 sets no limit on the rows, paneY is
// the pane's lower edge, and scrolls tells whether some rows don't fit in the pane.
struct PlacementCase
{
    const char* name;
    float boxY;
    float boxHeight;
    int32_t items;
    int32_t maxListCount;
    bool under;
    float paneY;
    float paneHeight;
    bool scrolls;
};

class SelectBoxPlacement : public SelectBoxFixture, public ::testing::WithParamInterface<PlacementCase>
{
};

// Everything that decides the placement is set before the show. A getMaxY above 0 means there is
// some distance to scroll, which happens when the rows are cut by the stage or by maxListCount.
TEST_P(SelectBoxPlacement, opensWhereThereIsRoom)
{
    const PlacementCase& c = GetParam();
    setItems(c.items);
    box->setMaxListCount(c.maxListCount);
    box->setPosition(100.0f, c.boxY);
    box->setHeight(c.boxHeight);
    box->showScrollPane();

    ASSERT_TRUE(showing());
    EXPECT_EQ(box->openedUnder, c.under);
    EXPECT_FLOAT_EQ(pane().getY(), c.paneY);
    EXPECT_FLOAT_EQ(pane().getHeight(), c.paneHeight);
    EXPECT_FLOAT_EQ(pane().getX(), 100.0f);
    EXPECT_EQ(pane().getMaxY() > 0.0f, c.scrolls);
}

// Under the box the pane's y is the box's y less the pane's height: 200 - 150 = 50, or with five
// rows 200 - 75 = 125. Over the box it is the box's top, 100 + 80 = 180. The cut pane fills 0 to
// 100 and leaves 50 units to scroll.
INSTANTIATE_TEST_SUITE_P(
    SelectBox, SelectBoxPlacement,
    ::testing::Values(
        // 10 rows of 15 need 150; 100 units under the box.
        PlacementCase{"overWhenMoreRoomAbove", 100.0f, 80.0f, 10, 0, false, 180.0f, 150.0f, false},
        PlacementCase{"underAndCutWhenLessRoomAbove", 100.0f, 300.0f, 10, 0, true, 0.0f, 100.0f, true},
        PlacementCase{"underWhenItFits", 200.0f, 14.0f, 10, 0, true, 50.0f, 150.0f, false},
        PlacementCase{"fiveRowsOfTwenty", 200.0f, 14.0f, 20, 5, true, 125.0f, 75.0f, true},
        PlacementCase{"allTwentyRowsWhenUnlimited", 400.0f, 14.0f, 20, 0, true, 100.0f, 300.0f, false}),
    [](const ::testing::TestParamInfo<PlacementCase>& param) { return std::string(param.param.name); });

// The text length fixes the width of the drop-down, as each character is 10 units wide: 8 give 80
// and 70 give 700. The box is narrower than that in every case, so the text decides.
struct EdgeCase
{
    const char* name;
    float boxX;
    float boxWidth;
    int32_t textLength;
    float paneX;
};

class SelectBoxRightEdge : public SelectBoxFixture, public ::testing::WithParamInterface<EdgeCase>
{
};

// The long item must be in place before the show, because the pane's x depends on its width. The
// short second item has no effect on the width.
TEST_P(SelectBoxRightEdge, keepsTheDropDownOnTheStage)
{
    const EdgeCase& c = GetParam();
    box->setItems({std::u16string(static_cast<size_t>(c.textLength), u'w'), u"b"});
    box->setPosition(c.boxX, 200.0f);
    box->setWidth(c.boxWidth);
    box->showScrollPane();

    ASSERT_TRUE(showing());
    EXPECT_FLOAT_EQ(pane().getX(), c.paneX);
}

// The first case gives 600 + 30 + 1 - 80 = 551. In the last, 10 + 30 + 1 - 700 would be -659, so x
// is held at 0 and the pane runs past the right side instead.
INSTANTIATE_TEST_SUITE_P(SelectBox, SelectBoxRightEdge,
                         ::testing::Values(
                             // An 80-unit drop-down ends 1 unit right of the box's right edge at 630.
                             EdgeCase{"rightEdgeOnePastTheBox", 600.0f, 30.0f, 8, 631.0f - 80.0f},
                             EdgeCase{"fitsWithoutMoving", 100.0f, 30.0f, 8, 100.0f},
                             // 700 units wide: moved left it would start below 0.
                             EdgeCase{"neverLeftOfZero", 10.0f, 30.0f, 70, 0.0f}),
                         [](const ::testing::TestParamInfo<EdgeCase>& param)
                         { return std::string(param.param.name); });

// The list's selection is only a highlight while the drop-down is open. The box's own selection,
// and with it the change event, waits for Enter; Escape drops the highlight.
TEST_F(SelectBoxFixture, keysMoveTheHighlightUntilEnterChooses)
{
    box->setSelectedIndex(2);
    // Choosing index 2 in the set-up of this test may have raised an event of its own, so counting
    // starts here.
    counter.events = 0;
    box->showScrollPane();
    ASSERT_TRUE(showing());
    EXPECT_EQ(box->getList().getSelectedIndex(), 2);

    keyDown(Input::Keys::DOWN);
    keyDown(Input::Keys::DOWN);
    EXPECT_EQ(box->getList().getSelectedIndex(), 4);
    EXPECT_EQ(box->getSelectedIndex(), 2);

    keyDown(Input::Keys::ESCAPE);
    EXPECT_FALSE(showing());
    EXPECT_EQ(box->getSelectedIndex(), 2);
    EXPECT_EQ(counter.events, 0);

    settle();
    box->showScrollPane();
    EXPECT_EQ(box->getList().getSelectedIndex(), 2); // the highlight starts on the choice again
    // One step up from 2 highlights 1, and Enter then makes it the choice with exactly one event.
    keyDown(Input::Keys::UP);
    keyDown(Input::Keys::ENTER);
    EXPECT_FALSE(showing());
    EXPECT_EQ(box->getSelectedIndex(), 1);
    EXPECT_EQ(counter.events, 1);
}

// Compares with the counts from before, since the root may have listeners of its own. The two
// references are to the live arrays, so their sizes follow each show and hide.
TEST_F(SelectBoxFixture, stageListenersAreOnOnlyWhileShowing)
{
    auto& capture = stage->getRoot().getCaptureListeners();
    auto& listeners = stage->getRoot().getListeners();
    const int32_t captureBefore = capture.size;
    const int32_t listenersBefore = listeners.size;

    box->showScrollPane();
    EXPECT_EQ(capture.size, captureBefore + 1);
    EXPECT_EQ(listeners.size, listenersBefore + 1);
    // The listeners go at once and not at the end of the close fade; otherwise a fading drop-down
    // would still take keys and presses.
    box->hideScrollPane();
    EXPECT_EQ(capture.size, captureBefore);
    EXPECT_EQ(listeners.size, listenersBefore);

    box->showScrollPane();
    pane().remove(); // leaving the stage while open
    EXPECT_EQ(capture.size, captureBefore);
    EXPECT_EQ(listeners.size, listenersBefore);
}

// A row's middle lies (row + 0.5) * 15 below the top of the pane, so row 3 is at 52.5. The fade is
// run to its end after each show and each choice, so every click meets a fully open pane.
TEST_F(SelectBoxFixture, clickingARowChoosesItEvenWhenAlreadyChosen)
{
    box->setSelectedIndex(0);
    counter.events = 0;
    box->showScrollPane();
    settle();
    const float x = pane().getX() + 5.0f;
    const float rowTop = pane().getY() + pane().getHeight();

    // Row 3 from the top.
    touchDown(x, rowTop - 3.5f * 15.0f);
    touchUp(x, rowTop - 3.5f * 15.0f);
    EXPECT_EQ(box->getSelectedIndex(), 3);
    EXPECT_EQ(counter.events, 1);
    EXPECT_FALSE(showing());

    settle();
    box->showScrollPane();
    settle();
    touchDown(x, rowTop - 3.5f * 15.0f);
    touchUp(x, rowTop - 3.5f * 15.0f);
    EXPECT_EQ(box->getSelectedIndex(), 3);
    // Choosing the same row again raises a second event because a click empties the selection
    // before it adds the row, so the set does change.
    EXPECT_EQ(counter.events, 2);

    // A cancelled choice returns to the emptied set.
    settle();
    counter.cancel = true;
    box->showScrollPane();
    settle();
    // Row 5, at 82.5 below the top. The cancel brings back the state just before the row was
    // added, which is the empty set and not the earlier choice 3, hence -1.
    touchDown(x, rowTop - 5.5f * 15.0f);
    touchUp(x, rowTop - 5.5f * 15.0f);
    EXPECT_EQ(box->getSelectedIndex(), -1);
}

// Hovering changes only the list's highlight. Row 6 is reached at 6.5 * 15 = 97.5 below the top,
// while the box stays on 1.
TEST_F(SelectBoxFixture, mouseMovesTheHighlightAndLeavingPutsItBack)
{
    box->setSelectedIndex(1);
    box->showScrollPane();
    settle();
    const float x = pane().getX() + 5.0f;
    const float rowTop = pane().getY() + pane().getHeight();
    mouseMoved(x, rowTop - 6.5f * 15.0f);
    act(1.0f / 60.0f); // the stage fires enter and exit in its act
    EXPECT_EQ(box->getList().getSelectedIndex(), 6);
    EXPECT_EQ(box->getSelectedIndex(), 1);

    // This point is outside the pane. Leaving it restores the highlight to the box's choice but
    // doesn't close the drop-down.
    mouseMoved(500.0f, 400.0f);
    act(1.0f / 60.0f);
    EXPECT_EQ(box->getList().getSelectedIndex(), 1);
    EXPECT_TRUE(showing());
}

TEST_F(SelectBoxFixture, aPressOutsideClosesAndStillActsOnItsTarget)
{
    PressTarget target;
    target.setPosition(400.0f, 400.0f);
    stage->addActor(&target);
    box->showScrollPane();
    // Moves the highlight away from the box's choice, so that its return to 0 after the close can
    // be seen.
    box->getList().setSelectedIndex(5);

    touchDown(410.0f, 410.0f);
    touchUp(410.0f, 410.0f);
    EXPECT_FALSE(showing());
    // The listener that closes the drop-down lets the press through, so the target gets it exactly
    // once.
    EXPECT_EQ(target.presses.count, 1);
    EXPECT_EQ(box->getList().getSelectedIndex(), 0); // back on the box's choice
    EXPECT_EQ(box->getSelectedIndex(), 0);
}

// A press on the box is also a press outside the pane. It closes the drop-down first, and the box
// must then not take the same press as a request to open.
TEST_F(SelectBoxFixture, aPressOnTheBoxDuringTheCloseFadeDoesNotReopen)
{
    pressBox();
    ASSERT_TRUE(showing());
    settle();
    EXPECT_FLOAT_EQ(pane().getColor().a, 1.0f);

    pressBox();
    EXPECT_FALSE(showing());
    EXPECT_TRUE(pane().hasParent()); // fading out
    // Part of the way into the close fade, where the pane is still on the stage. A press here is
    // ignored; once the fade has ended, the next one opens again.
    act(0.05f);
    pressBox();
    EXPECT_FALSE(showing());
    settle();
    EXPECT_FALSE(pane().hasParent());

    pressBox();
    EXPECT_TRUE(showing());
    EXPECT_FLOAT_EQ(pane().getColor().a, 0.0f); // fading in from transparent

    // A call during the close fade does reopen it.
    box->hideScrollPane();
    act(0.05f);
    box->showScrollPane();
    EXPECT_TRUE(showing());
    // Reopening starts the fade from 0 again and doesn't go on from the half-faded alpha.
    EXPECT_FLOAT_EQ(pane().getColor().a, 0.0f);
}

// The first draw shows that drawing alone closes nothing. After the move the drop-down stays open
// until the next draw, because that is when the box's position is compared.
TEST_F(SelectBoxFixture, aMovedBoxClosesAtTheNextDraw)
{
    box->showScrollPane();
    stage->draw();
    EXPECT_TRUE(showing());

    box->setY(box->getY() + 1.0f);
    EXPECT_TRUE(showing());
    stage->draw();
    EXPECT_FALSE(showing());
}

// Disabling hides the drop-down at once. The fade is then run out, so that the later check for no
// parent can only fail if the press opened it anew.
TEST_F(SelectBoxFixture, disablingClosesAndADisabledBoxIgnoresPresses)
{
    box->showScrollPane();
    box->setDisabled(true);
    EXPECT_FALSE(showing());
    settle();

    pressBox();
    EXPECT_FALSE(showing());
    EXPECT_FALSE(pane().hasParent());

    box->setDisabled(false);
    // The last argument is the button. Only the left one opens the box, and the plain press below
    // proves that the box is enabled again.
    touchDown(box->getX() + 5.0f, box->getY() + 5.0f, 0, 1); // a right-button press
    touchUp(box->getX() + 5.0f, box->getY() + 5.0f, 0, 1);
    EXPECT_FALSE(showing());
    pressBox();
    EXPECT_TRUE(showing());
}

// Each half takes away one condition: first the items with the box on the stage, then the stage
// with three items present.
TEST_F(SelectBoxFixture, opensOnlyWithItemsOnAStage)
{
    box->clearItems();
    box->showScrollPane();
    EXPECT_FALSE(showing());

    setItems(3);
    box->remove();
    box->showScrollPane();
    EXPECT_FALSE(showing());
}

TEST_F(SelectBoxFixture, theScrollFocusGoesBackOnlyWhenItIsStillOnTheStage)
{
    // Held by pointer so that it can be destroyed in the middle of the test.
    auto other = std::make_unique<PressTarget>();
    stage->addActor(other.get());
    stage->setScrollFocus(other.get());

    // Opening gives the pane the scroll focus and remembers who had it, so that closing can give
    // it back.
    box->showScrollPane();
    EXPECT_EQ(stage->getScrollFocus(), &pane());
    box->hideScrollPane();
    EXPECT_EQ(stage->getScrollFocus(), other.get());

    settle();
    box->showScrollPane();
    // The remembered actor is gone, so hiding must leave the focus empty and not restore a
    // dangling pointer.
    other.reset(); // destroyed while the drop-down holds it
    box->hideScrollPane();
    EXPECT_EQ(stage->getScrollFocus(), nullptr);
}

// The child count is taken with the box on the stage and the pane not yet there. Afterwards it
// must be one lower: the box has left and its pane with it.
TEST_F(SelectBoxFixture, aBoxDestroyedWhileOpenLeavesNothingOnTheStage)
{
    auto& capture = stage->getRoot().getCaptureListeners();
    auto& listeners = stage->getRoot().getListeners();
    const int32_t captureBefore = capture.size;
    const int32_t listenersBefore = listeners.size;
    const int32_t childrenBefore = stage->getRoot().getChildren().size;

    box->showScrollPane();
    box->getList().setSelectedIndex(4);
    box.reset();

    EXPECT_EQ(capture.size, captureBefore);
    EXPECT_EQ(listeners.size, listenersBefore);
    EXPECT_EQ(stage->getRoot().getChildren().size, childrenBefore - 1);
    EXPECT_EQ(stage->getScrollFocus(), nullptr);
    // Under the sanitizer build these would read the freed listeners if they were left.
    touchDown(300.0f, 300.0f);
    touchUp(300.0f, 300.0f);
    keyDown(Input::Keys::ESCAPE);
    keyDown(Input::Keys::DOWN);
    act(1.0f / 60.0f);
    stage->draw();
}

// Here the stage goes first and the box outlives it. The open drop-down has to let go of the
// stage, so that a later show and the box's own destruction don't touch freed memory.
TEST_F(SelectBoxFixture, aStageDestroyedUnderAnOpenBoxLeavesTheBoxUsable)
{
    box->showScrollPane();
    stage.reset();
    EXPECT_EQ(box->getStage(), nullptr);
    EXPECT_FALSE(pane().hasParent());
    EXPECT_FALSE(showing());
    box->showScrollPane(); // off any stage: ignored
    EXPECT_FALSE(showing());
    box.reset();
}

// The choice is kept by value, not by index: ccc moves from index 2 to 0 without an event. When
// the value is missing from the new items, the first one is chosen and one event follows.
TEST_F(SelectBoxFixture, itemsKeepOrReplaceTheChoice)
{
    box->setItems({u"a", u"bb", u"ccc"});
    EXPECT_EQ(box->getSelected(), u"a");
    box->setSelected(u"ccc");
    counter.events = 0;

    box->setItems({u"ccc", u"d"});
    EXPECT_EQ(box->getSelected(), u"ccc");
    EXPECT_EQ(counter.events, 0);
    box->setItems({u"e", u"f"});
    EXPECT_EQ(box->getSelected(), u"e");
    EXPECT_EQ(counter.events, 1);

    // A value that isn't among the items is ignored, and choosing the current one again is no
    // change, so the count stays at 1. An index past the end throws instead: 2 is the first
    // invalid one for two items.
    box->setSelected(u"stranger");
    EXPECT_EQ(box->getSelected(), u"e");
    box->setSelected(u"e");
    EXPECT_EQ(counter.events, 1);
    EXPECT_THROW(box->setSelectedIndex(2), IndexError);
    EXPECT_EQ(box->getList().getItems().size, 2);

    box->clearItems();
    EXPECT_EQ(box->getSelectedIndex(), -1);
    EXPECT_EQ(box->getList().getItems().size, 0);
}

// Text is 10 units a character and the background adds 3 + 5 = 8 to the width and 2 + 4 = 6 to the
// height. The wider of box and drop-down wins.
TEST_F(SelectBoxFixture, preferredSizeFollowsTheWidestItemOrTheChosenOne)
{
    BaseDrawable& background = drawable(2.0f, 3.0f, 4.0f, 5.0f);
    BaseDrawable& bar = drawable(0.0f, 0.0f, 0.0f, 0.0f, 12.0f);
    style->background = &background;
    scrollStyle.vScroll = &bar;
    box->setStyle(style.get());
    box->setItems({u"a", u"bb", u"ccc"});

    EXPECT_FLOAT_EQ(box->getPrefHeight(), 14.0f + 6.0f);
    // The drop-down's 30 + 12 for its bar beats the box's 30 + 8.
    EXPECT_FLOAT_EQ(box->getPrefWidth(), 42.0f);
    // Without scrolling no room is kept for the 12-unit bar, so the box's 30 + 8 = 38 decides.
    box->setScrollingDisabled(true);
    EXPECT_FLOAT_EQ(box->getPrefWidth(), 38.0f);
    EXPECT_FLOAT_EQ(box->getMaxSelectedPrefWidth(), 38.0f);

    box->setSelectedPrefWidth(true);
    box->setSelected(u"bb");
    // Now only the chosen item counts: bb gives 20 + 8 = 28.
    EXPECT_FLOAT_EQ(box->getPrefWidth(), 28.0f);
}

// Records where and in which colour the box's text is drawn, instead of drawing it.
class TextRecordingBox : public TextBox
{
public:
    using TextBox::getBackgroundDrawable;
    using TextBox::TextBox;

    float textX = 0.0f;
    float textY = 0.0f;
    float textWidth = 0.0f;
    Color textColor;
    int draws = 0;

protected:
    // Reads the font's colour before handing on, when it is the colour the box has picked for its
    // state. The fields keep the last draw only.
    GlyphLayout& drawItem(Batch& batch, BitmapFont& f, const std::u16string& item, float atX, float atY,
                          float atWidth) override
    {
        textX = atX;
        textY = atY;
        textWidth = atWidth;
        textColor = f.getColor();
        ++draws;
        return TextBox::drawItem(batch, f, item, atX, atY, atWidth);
    }
};

TEST_F(SelectBoxFixture, textSitsInsideTheBackgroundInTheColourOfTheState)
{
    // The style keeps the addresses of these colours. They are declared before the box below, and
    // locals are destroyed in reverse order, so they outlive it.
    Color over = Color::RED;
    Color disabledColor = Color::GREEN;
    BaseDrawable& background = drawable(2.0f, 3.0f, 4.0f, 5.0f);
    BaseDrawable& openBackground = drawable(2.0f, 3.0f, 4.0f, 5.0f);
    BaseDrawable& disabledBackground = drawable(2.0f, 3.0f, 4.0f, 5.0f);
    style->overFontColor = &over;
    style->disabledFontColor = &disabledColor;
    style->background = &background;
    style->backgroundOpen = &openBackground;
    style->backgroundDisabled = &disabledBackground;
    // Takes the fixture's own box off the stage, so that only the recording box is drawn there.
    box.reset();
    TextRecordingBox textBox(*style);
    textBox.setItems({u"alpha", u"beta"});
    textBox.setPosition(100.0f, 200.0f);
    textBox.setSize(80.0f, 15.0f);
    textBox.getColor().set(0.5f, 0.5f, 0.5f, 1.0f); // tints the background, never the text
    stage->addActor(&textBox);

    stage->draw();
    ASSERT_EQ(textBox.draws, 1);
    // The left inset of 3 gives 100 + 3, and both side insets leave 80 - 3 - 5 = 72 for the text.
    EXPECT_FLOAT_EQ(textBox.textX, 103.0f);
    EXPECT_FLOAT_EQ(textBox.textWidth, 72.0f);
    // 9 units inside the insets: 200 + whole part of (4.5 + 4 + 5).
    EXPECT_FLOAT_EQ(textBox.textY, 213.0f);
    EXPECT_EQ(textBox.textColor, Color::WHITE);
    EXPECT_EQ(textBox.getBackgroundDrawable(), &background);

    textBox.showScrollPane();
    stage->draw();
    // No mouse has moved in this test: being open is enough for the over colour.
    EXPECT_EQ(textBox.textColor, over);
    EXPECT_EQ(textBox.getBackgroundDrawable(), &openBackground);

    // The disabled colour and background win even though the drop-down was open just before and
    // its fade hasn't run.
    textBox.setDisabled(true);
    stage->draw();
    EXPECT_EQ(textBox.textColor, disabledColor);
    EXPECT_EQ(textBox.getBackgroundDrawable(), &disabledBackground);

    // Without a background: 200 + whole part of (7.5 + 5), across the whole box.
    style->background = nullptr;
    style->backgroundOpen = nullptr;
    style->backgroundDisabled = nullptr;
    textBox.setStyle(style.get());
    // Sets the size again after the style change, so that the sums below start from 80 by 15.
    textBox.setSize(80.0f, 15.0f);
    stage->draw();
    EXPECT_FLOAT_EQ(textBox.textX, 100.0f);
    EXPECT_FLOAT_EQ(textBox.textWidth, 80.0f);
    EXPECT_FLOAT_EQ(textBox.textY, 212.0f);
}

// A true flag supplies that part and a false one leaves it out. Each case leaves out just one, so
// only one message can be right.
struct StyleCase
{
    const char* name;
    bool font;
    bool scrollStyle;
    bool listStyle;
    bool listSelection;
    const char* message;
};

class SelectBoxStyleChecks : public SelectBoxFixture, public ::testing::WithParamInterface<StyleCase>
{
};

TEST_P(SelectBoxStyleChecks, refuseAMissingFieldAndKeepTheOldStyle)
{
    const StyleCase& c = GetParam();
    // Works on a copy, because the fixture's list style is still in use by the box.
    ListStyle brokenList(*listStyle);
    if (!c.listSelection)
    {
        brokenList.selection = nullptr;
    }
    SelectBoxStyle broken(c.font ? font.get() : nullptr, Color::WHITE, nullptr,
                          c.scrollStyle ? &scrollStyle : nullptr, c.listStyle ? &brokenList : nullptr);
    try
    {
        box->setStyle(&broken);
        FAIL() << "no error";
    }
    catch (const ArgumentError& error)
    {
        EXPECT_STREQ(error.what(), c.message);
    }
    // Compares addresses: a refused style must leave the box pointing at the very object it had.
    EXPECT_EQ(&box->getStyle(), style.get());

    try
    {
        box->setStyle(nullptr);
        FAIL() << "no error";
    }
    catch (const ArgumentError& error)
    {
        EXPECT_STREQ(error.what(), "style cannot be null.");
    }
}

INSTANTIATE_TEST_SUITE_P(
    SelectBox, SelectBoxStyleChecks,
    ::testing::Values(StyleCase{"font", false, true, true, true, "Missing SelectBoxStyle font."},
                      StyleCase{"scrollStyle", true, false, true, true,
                                "Missing SelectBoxStyle scrollStyle."},
                      StyleCase{"listStyle", true, true, false, true, "Missing SelectBoxStyle listStyle."},
                      StyleCase{"listSelection", true, true, true, false, "Missing ListStyle selection."}),
    [](const ::testing::TestParamInfo<StyleCase>& param) { return std::string(param.param.name); });

// Shows each item with a suffix the test changes, and counts its conversions.
class SuffixBox : public TextBox
{
public:
    using Actor::toString;
    using TextBox::TextBox;

    // The box isn't told when suffix changes, which lets a test see how long a converted text is
    // kept. The counter is mutable because this method is const.
    std::u16string toString(const std::u16string& item) const override
    {
        ++conversions;
        return item + suffix;
    }

    std::u16string suffix;
    mutable int32_t conversions = 0;
};

// The glyphs one draw of `actor` puts into a batch.
size_t drawnGlyphs(Actor& actor)
{
    // Draws straight into the recording batch without a stage. Every 20 vertex values count as one
    // glyph, so 40 give 2. Any other quads would be counted too, so the style used must have no
    // background.
    testing::QuadRecordingBatch quads;
    actor.draw(quads, 1.0f);
    size_t glyphs = 0;
    for (const testing::Quad& quad : quads.quads)
    {
        glyphs += quad.vertices.size() / 20;
    }
    return glyphs;
}

TEST_F(SelectBoxFixture, drawsTheShownItemsTextKeptUntilTheSelectionOrItemsChange)
{
    SuffixBox shown(*style);
    shown.setItems({u"ab", u"cde", u"fghi"});
    shown.setSize(300.0f, 14.0f);
    EXPECT_EQ(drawnGlyphs(shown), 2u);
    // Taken after the first draw, since earlier steps may convert items as well. Only a rise
    // between two equal frames would show needless work.
    const int32_t conversions = shown.conversions;
    EXPECT_EQ(drawnGlyphs(shown), 2u);
    EXPECT_EQ(shown.conversions, conversions) << "a steady frame converted the item again";

    shown.setSelectedIndex(1);
    EXPECT_EQ(drawnGlyphs(shown), 3u);

    // What toString answers changed: shown from the next layout on, as the list does.
    shown.suffix = u"xy";
    EXPECT_EQ(drawnGlyphs(shown), 3u);
    shown.invalidate();
    EXPECT_EQ(drawnGlyphs(shown), 5u);

    shown.setItems({u"fghi", u"j"});
    // cde is no longer among the items, so the first one is shown: fghi with xy makes 6. Choosing
    // j then gives 3.
    EXPECT_EQ(drawnGlyphs(shown), 6u);
    shown.setSelected(u"j");
    EXPECT_EQ(drawnGlyphs(shown), 3u);

    shown.clearItems();
    EXPECT_EQ(drawnGlyphs(shown), 0u);
}

TEST_F(SelectBoxFixture, refusesNoItemArray)
{
    try
    {
        // The cast picks the overload that takes a pointer. The error must come before anything is
        // changed, so the ten items from SetUp remain.
        box->setItems(static_cast<const Array<std::u16string>*>(nullptr));
        FAIL() << "no error";
    }
    catch (const ArgumentError& error)
    {
        EXPECT_STREQ(error.what(), "newItems cannot be null.");
    }
    EXPECT_EQ(box->getItems().size, 10);
}

} // namespace
} // namespace zid
