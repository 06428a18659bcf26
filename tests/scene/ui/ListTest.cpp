// The list widget on a stage without a window: rows from the top, presses and hovering through the
// stage's input entry points, keys and type-to-select, item replacement, the style checks, and
// which rows a culling area lets it draw, and the item texts it keeps for drawing.

#include "scene/ui/List.hpp"

#include "Input.hpp"
#include "scene/ui/ListTreeTestSupport.hpp"
#include "scene/ui/WidgetGroup.hpp"
#include "scene/utils/ChangeListener.hpp"
#include "support/HeapWatch.hpp"
#include "support/QuadRecordingBatch.hpp"
#include "utils/Errors.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using TextList = List<std::u16string>;

// A list whose clock the test steps and whose drawing is recorded per row instead of drawn.
class SteppedList : public TextList
{
public:
    using TextList::TextList;

    // One entry per drawItem call: the row's index, the highlight most recently passed to
    // drawSelection and the font's colour at that moment.
    struct Row
    {
        int32_t index;
        Drawable* highlight;
        Color fontColor;
    };

    // Moves only when a test adds to it, so the 300 millisecond limit can be hit exactly.
    int64_t now = 1'000'000;
    std::vector<Row> rows;
    // Nothing here resets it between rows, so a null recorded after a highlighted row means that
    // drawSelection was called with null for that row.
    Drawable* lastHighlight = nullptr;

protected:
    int64_t millis() const override { return now; }
    void drawSelection(Batch&, Drawable* drawable, float, float, float, float) override
    {
        lastHighlight = drawable;
    }
    void drawItem(Batch&, BitmapFont& f, int32_t index, const std::u16string&, float, float, float) override
    {
        // The colour is copied now because one font serves the whole list and takes another colour
        // for later rows.
        rows.push_back(Row{index, lastHighlight, f.getColor()});
    }
};

class Counter : public ChangeListener
{
public:
    void changed(ChangeEvent&, Actor*) override { ++events; }
    int events = 0;
};

// Puts a list of three texts on the stage at (100, 100), 64 wide and 48 high. With rows 16 high,
// the row middles lie at stage y 140, 124 and 108.
class ListFixture : public testing::ListTreeFixture
{
protected:
    void SetUp() override
    {
        ListTreeFixture::SetUp();
        style = std::make_unique<ListStyle>(font.get(), Color::RED, Color::WHITE, &selectionDrawable);
        list = std::make_unique<SteppedList>(*style);
        list->setItems({u"apple", u"banana", u"cherry"});
        list->setPosition(100.0f, 100.0f);
        // The preferred size depends on the items, so this has to follow setItems.
        list->setSize(list->getPrefWidth(), list->getPrefHeight());
        list->addListener(&counter);
        stage->addActor(list.get());
        counter.events = 0;
    }
    void TearDown() override
    {
        // The list keeps referring to the style object it was given, so it goes first. The style
        // in turn points to the base fixture's font and drawable, so both go before the base is
        // torn down.
        list.reset();
        style.reset();
        ListTreeFixture::TearDown();
    }

    // The stage y of the middle of row `row`, with the list's current layout.
    float rowY(int32_t row) const
    {
        // Rows count down from the top edge while stage y grows upwards. Row 1 gives 100 + 48 -
        // 1.5 * 16 = 124.
        return 100.0f + list->getHeight() - (static_cast<float>(row) + 0.5f) * list->getItemHeight();
    }
    void click(float y, int32_t button = 0)
    {
        touchDown(110.0f, y, 0, button);
        touchUp(110.0f, y, 0, button);
    }

    // The insets run top, left, bottom, right: a row gains 1 + 1 in height and the list 2 + 2 in
    // width. This initialiser runs before SetUp, which works because the base class is already
    // constructed.
    BaseDrawable& selectionDrawable = drawable(1.0f, 2.0f, 1.0f, 2.0f);
    std::unique_ptr<ListStyle> style;
    std::unique_ptr<SteppedList> list;
    // Declared after the list and so destroyed before it. The reset in TearDown is what keeps the
    // list from outliving its listener.
    Counter counter;
};

TEST_F(ListFixture, measuresRowsFromTheFontAndTheSelectionInsets)
{
    // Cap height 10 less twice the descent -2, plus the selection's top and bottom insets.
    EXPECT_FLOAT_EQ(list->getItemHeight(), 16.0f);
    EXPECT_FLOAT_EQ(list->getPrefWidth(), 64.0f); // "banana" and cherry are 60 wide, + 2 + 2
    EXPECT_FLOAT_EQ(list->getPrefHeight(), 48.0f);

    // Left and right insets add 4 + 6 to the width of 64. Top and bottom would give only 48 + 3 +
    // 5 = 56, less than the minimum height of 200.
    BaseDrawable& background = drawable(3.0f, 4.0f, 5.0f, 6.0f, 0.0f, 200.0f);
    style->background = &background;
    list->setStyle(style.get());
    EXPECT_FLOAT_EQ(list->getPrefWidth(), 74.0f);
    EXPECT_FLOAT_EQ(list->getPrefHeight(), 200.0f); // the background's minimum height wins
}

TEST_F(ListFixture, rowsRunFromTheTopAndMissesGiveMinusOne)
{
    list->setHeight(100.0f); // taller than its rows: the rows stay at the top
    // The y is local to the list, and the row is the distance from the top divided by 16: 1 / 16
    // gives 0, 16.5 / 16 gives 1, 47 / 16 gives 2, and 49 / 16 gives 3, which is past the last
    // row.
    EXPECT_EQ(list->getItemIndexAt(99.0f), 0);
    EXPECT_EQ(list->getItemIndexAt(100.0f - 16.5f), 1);
    EXPECT_EQ(list->getItemIndexAt(100.0f - 47.0f), 2);
    EXPECT_EQ(list->getItemIndexAt(100.0f - 49.0f), -1);
    EXPECT_EQ(list->getItemIndexAt(101.0f), 0); // truncated toward zero
    // A point above the list counts as row 0 until it is a whole row away: -1 / 16 truncates to 0,
    // but -17 / 16 truncates to -1.
    EXPECT_EQ(list->getItemIndexAt(117.0f), -1);
}

struct KeyCase
{
    // Becomes the last part of the generated test name, so it must be unique and hold only
    // characters GoogleTest accepts there.
    const char* name;
    int32_t selectedBefore; // -1: none
    int32_t keycode;
    int32_t selectedAfter;
};

class ListKeys : public ListFixture, public ::testing::WithParamInterface<KeyCase>
{
};

TEST_P(ListKeys, moveTheSelectionAndWrap)
{
    const KeyCase& c = GetParam();
    list->setSelectedIndex(c.selectedBefore);
    // The stage sends keys to the focused actor; the result of keyDown tells whether one was
    // handled.
    stage->setKeyboardFocus(list.get());
    EXPECT_TRUE(keyDown(c.keycode));
    EXPECT_EQ(list->getSelectedIndex(), c.selectedAfter);
}

INSTANTIATE_TEST_SUITE_P(List, ListKeys,
                         ::testing::Values(KeyCase{"downFromTheLastWrapsToTheFirst", 2, Input::Keys::DOWN, 0},
                                           KeyCase{"downMovesOn", 0, Input::Keys::DOWN, 1},
                                           KeyCase{"upFromTheFirstWrapsToTheLast", 0, Input::Keys::UP, 2},
                                           KeyCase{"downFromNoneSelectsTheFirst", -1, Input::Keys::DOWN, 0},
                                           KeyCase{"upFromNoneSelectsTheLast", -1, Input::Keys::UP, 2},
                                           KeyCase{"home", 2, Input::Keys::HOME, 0},
                                           KeyCase{"end", 0, Input::Keys::END, 2}),
                         [](const ::testing::TestParamInfo<KeyCase>& param)
                         { return std::string(param.param.name); });

TEST_F(ListFixture, otherKeysAndAnEmptyListAreNotHandled)
{
    stage->setKeyboardFocus(list.get());
    EXPECT_FALSE(keyDown(Input::Keys::A)); // without ctrl and multiple
    EXPECT_TRUE(keyDown(Input::Keys::ESCAPE));
    EXPECT_EQ(stage->getKeyboardFocus(), nullptr);
    list->clearItems();
    // Escape has just dropped the focus. Without setting it again, the false below would show only
    // that the key never reached the list.
    stage->setKeyboardFocus(list.get());
    EXPECT_FALSE(keyDown(Input::Keys::DOWN));
}

TEST_F(ListFixture, keyListenerWorksWhereAnOwnerAttachesIt)
{
    // As a drop-down does: keys reach the list through the stage, without keyboard focus.
    stage->addListener(&list->getKeyListener());
    list->setSelectedIndex(0);
    EXPECT_TRUE(keyDown(Input::Keys::DOWN));
    EXPECT_EQ(list->getSelectedIndex(), 1);
    // The stage holds a pointer to a listener obtained from the list, so it is taken off while the
    // list still exists; TearDown destroys the list before the base fixture.
    stage->removeListener(&list->getKeyListener());
}

TEST_F(ListFixture, ctrlASelectsEverythingWithMultiple)
{
    list->getSelection().setMultiple(true);
    // Gives Ctrl+A something to empty first; this is why two events are expected below rather than
    // one.
    list->setSelectedIndex(1);
    counter.events = 0;
    stage->setKeyboardFocus(list.get());
    keyDown(Input::Keys::CONTROL_LEFT);
    EXPECT_TRUE(keyDown(Input::Keys::A));
    EXPECT_EQ(list->getSelection().size(), 3);
    EXPECT_EQ(counter.events, 2); // one for emptying, one for adding
}

TEST_F(ListFixture, selectedIndexAndSelectedItem)
{
    try
    {
        // Three items make 2 the highest index, so 3 is the first one refused at the top, as -2 is
        // at the bottom.
        list->setSelectedIndex(3);
        FAIL() << "no error";
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "index must be >= -1 and < 3: 3");
    }
    EXPECT_THROW(list->setSelectedIndex(-2), ArgumentError);

    // The constructor's required selection: the first item was taken by setItems.
    EXPECT_EQ(list->getSelected(), u"apple");
    // An explicit -1 empties the selection even while it is marked as required.
    list->setSelectedIndex(-1);
    EXPECT_EQ(list->getSelectedIndex(), -1);

    list->setSelected(u"cherry");
    EXPECT_EQ(list->getSelectedIndex(), 2);
    // An unknown item falls back to the first row because the selection is required. Once that is
    // switched off below, the same call empties the selection instead.
    list->setSelected(u"stranger");
    EXPECT_EQ(list->getSelectedIndex(), 0);
    list->getSelection().setRequired(false);
    list->setSelected(u"stranger");
    EXPECT_TRUE(list->getSelection().isEmpty());
}

TEST_F(ListFixture, typedLettersBuildAPrefixFor300Milliseconds)
{
    list->setItems({u"Apple", u"Banana", u"Bar", u"cherry"});
    list->setTypeToSelect(true);
    stage->setKeyboardFocus(list.get());
    EXPECT_FALSE(keyTyped(u'b')); // never handled
    EXPECT_EQ(list->getSelectedIndex(), 1);
    // Exactly 300 still continues the prefix: "b" grows to "ba", which matches Banana whatever the
    // case of the letters.
    list->now += 300;
    keyTyped(u'A');
    EXPECT_EQ(list->getSelectedIndex(), 1);
    // The time runs from the latest letter, not the first: 600 have passed since the "b", yet the
    // prefix still grows to "bar" and moves on to Bar.
    list->now += 300;
    keyTyped(u'r');
    EXPECT_EQ(list->getSelectedIndex(), 2);
    // One more than the limit starts a new prefix, so this looks for "c" and not "barc".
    list->now += 301;
    keyTyped(u'c');
    EXPECT_EQ(list->getSelectedIndex(), 3);
    list->now += 301;
    keyTyped(u'x'); // no match: nothing changes
    EXPECT_EQ(list->getSelectedIndex(), 3);

    list->setTypeToSelect(false);
    // Makes the next letter a fresh prefix that would match Apple, so staying on row 3 shows that
    // the switch stopped it.
    list->now += 301;
    keyTyped(u'a');
    EXPECT_EQ(list->getSelectedIndex(), 3);
}

TEST_F(ListFixture, pressesChooseRowsAndTakeKeyboardFocus)
{
    touchDown(110.0f, rowY(1));
    EXPECT_EQ(list->getSelectedIndex(), 1);
    EXPECT_EQ(list->getPressedIndex(), 1);
    EXPECT_EQ(stage->getKeyboardFocus(), list.get());
    touchUp(110.0f, rowY(1));
    EXPECT_EQ(list->getPressedIndex(), -1);

    // Hovering is tracked apart from pressing, so no button needs to be down here.
    mouseMoved(110.0f, rowY(2));
    EXPECT_EQ(list->getOverIndex(), 2);
    EXPECT_EQ(list->getOverItem(), u"cherry");
}

TEST_F(ListFixture, pressInTheTopInsetChoosesTheFirstRowAndBelowTheRowsNothing)
{
    BaseDrawable& background = drawable(6.0f, 0.0f, 0.0f, 0.0f);
    style->background = &background;
    list->setStyle(style.get());
    list->setHeight(100.0f);
    list->setSelectedIndex(2);

    // The inset puts the top of the rows at local y 94, and this press lands at local 97. It is 3
    // above them, and -3 / 16 truncates to row 0.
    click(100.0f + 100.0f - 3.0f); // inside the 6-unit top inset
    EXPECT_EQ(list->getSelectedIndex(), 0);

    // The first click took the focus. Clearing it lets the last check prove that a press that hits
    // no row takes it too.
    stage->setKeyboardFocus(nullptr);
    list->setSelectedIndex(2);
    click(100.0f + 10.0f); // below the last row
    EXPECT_EQ(list->getSelectedIndex(), 2);
    EXPECT_EQ(stage->getKeyboardFocus(), list.get());
}

TEST_F(ListFixture, rightButtonAndDisabledSelectionChooseNothingAndTakeNoFocus)
{
    list->setSelectedIndex(0);
    click(rowY(2), 1);
    EXPECT_EQ(list->getSelectedIndex(), 0);
    EXPECT_EQ(stage->getKeyboardFocus(), nullptr);

    // A disabled selection also keeps the press from taking the focus, which is still null from
    // the start of the test.
    list->getSelection().setDisabled(true);
    click(rowY(2));
    EXPECT_EQ(list->getSelectedIndex(), 0);
    EXPECT_EQ(stage->getKeyboardFocus(), nullptr);

    // Keys go through setSelectedIndex, which the disabled flag does not stop.
    stage->setKeyboardFocus(list.get());
    keyDown(Input::Keys::END);
    EXPECT_EQ(list->getSelectedIndex(), 2);
}

TEST_F(ListFixture, setItemsRevalidatesTheSelection)
{
    list->setSelectedIndex(2);
    counter.events = 0;
    // "cherry" is gone, so the required selection moves to the new first item, which makes one
    // event.
    list->setItems({u"one", u"two"});
    EXPECT_EQ(list->getSelected(), u"one");
    EXPECT_EQ(counter.events, 1);

    // The selection follows the item, not the index: "one" moves from row 0 to row 1 and stays
    // selected.
    list->setItems({u"zero", u"one"});
    EXPECT_EQ(list->getSelected(), u"one"); // still there: kept, no event
    EXPECT_EQ(counter.events, 1);

    // A typed null, so that the call picks the setItems overload taking a pointer.
    const Array<std::u16string>* none = nullptr;
    try
    {
        list->setItems(none);
        FAIL() << "no error";
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "newItems cannot be null.");
    }
}

TEST_F(ListFixture, setItemsInvalidatesTheParentOnlyWhenThePreferredSizeChanges)
{
    WidgetGroup parent;
    parent.addActor(list.get());
    // Clears the layout mark left by adding the list, so that a later mark can only come from the
    // item changes.
    parent.validate();
    ASSERT_FALSE(parent.needsLayout());

    list->setItems({u"pear", u"banana", u"grapes"}); // same widest text, same count
    EXPECT_FALSE(parent.needsLayout());
    // One row fewer lowers the preferred height from 48 to 32, which the parent has to learn
    // about.
    list->setItems({u"pear", u"banana"});
    EXPECT_TRUE(parent.needsLayout());
    parent.validate();
    list->clearItems();
    EXPECT_TRUE(parent.needsLayout());
    // The parent ends with this test but the list lives until TearDown, so it must not stay a
    // child of a destroyed group.
    parent.removeActor(list.get());
}

TEST_F(ListFixture, stylesWithoutTheirRequiredFieldsAreRefused)
{
    struct Case
    {
        BitmapFont* font;
        Drawable* selection;
        const char* message;
    };
    for (const Case& c : {Case{nullptr, &selectionDrawable, "Missing ListStyle font."},
                          Case{font.get(), nullptr, "Missing ListStyle selection."}})
    {
        ListStyle broken(c.font, Color::WHITE, Color::WHITE, c.selection);
        try
        {
            list->setStyle(&broken);
            ADD_FAILURE() << "no error for " << c.message;
        }
        catch (const ArgumentError& e)
        {
            EXPECT_STREQ(e.what(), c.message);
        }
        // The refused style must not have been stored: it is gone after this pass, while the list
        // goes on using its style.
        EXPECT_EQ(&list->getStyle(), style.get());
    }
    try
    {
        list->setStyle(nullptr);
        FAIL() << "no error";
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "style cannot be null.");
    }
}

TEST_F(ListFixture, drawingPicksTheHighlightAndTextColourPerRow)
{
    BaseDrawable& down = drawable(0.0f, 0.0f, 0.0f, 0.0f);
    BaseDrawable& over = drawable(0.0f, 0.0f, 0.0f, 0.0f);
    // The highlights are looked up while drawing, so changing the fields needs no new setStyle
    // call. Their insets are zero.
    style->down = &down;
    style->over = &over;
    list->setSelectedIndex(0);
    touchDown(110.0f, rowY(0)); // pressed and selected
    mouseMoved(110.0f, rowY(2));

    list->draw(batch, 1.0f);

    ASSERT_EQ(list->rows.size(), 3u);
    // Row 0 is both pressed and selected, and the pressed highlight wins over the selection's.
    EXPECT_EQ(list->rows[0].highlight, &down);
    EXPECT_EQ(list->rows[0].fontColor, Color::WHITE); // the pressed row keeps the unselected colour
    EXPECT_EQ(list->rows[1].highlight, nullptr);
    EXPECT_EQ(list->rows[2].highlight, &over);

    touchUp(110.0f, rowY(0));
    // The recorder only appends, so without this the indices below would read the first draw's
    // rows.
    list->rows.clear();
    list->draw(batch, 1.0f);
    EXPECT_EQ(list->rows[0].highlight, &selectionDrawable);
    EXPECT_EQ(list->rows[0].fontColor, Color::RED);
    EXPECT_EQ(list->rows[1].fontColor, Color::WHITE);
}

TEST_F(ListFixture, cullingAreaDrawsOnlyTheVisibleRows)
{
    Array<std::u16string> many;
    for (int i = 0; i < 100; ++i)
    {
        many.add(u"row");
    }
    list->setItems(many);
    list->setSize(list->getPrefWidth(), list->getPrefHeight()); // 1600 tall, rows 16 high

    struct Case
    {
        const char* name;
        float y;
        float height;
        std::vector<int32_t> rows;
    };
    // The area is in the list's own coordinates, where row i spans 1584 - 16i to 1600 - 16i. For
    // "middle", 800 to 840, row 47 spans 832 to 848 and is partly visible, while row 50 spans 784
    // to 800 and is drawn because it touches the edge.
    for (const Case& c :
         {Case{"middle", 800.0f, 40.0f, {47, 48, 49, 50}}, Case{"top", 1590.0f, 100.0f, {0}},
          Case{"edgesTouching", 1568.0f, 16.0f, {0, 1, 2}}, Case{"bottom", -50.0f, 60.0f, {99}},
          Case{"aboveTheList", 1700.0f, 10.0f, {}}, Case{"belowTheList", -100.0f, 10.0f, {}}})
    {
        SCOPED_TRACE(c.name);
        Rectangle visible;
        visible.set(0.0f, c.y, 64.0f, c.height);
        list->setCullingArea(&visible);
        list->rows.clear();
        list->draw(batch, 1.0f);
        std::vector<int32_t> drawn;
        for (const auto& row : list->rows)
        {
            drawn.push_back(row.index);
        }
        EXPECT_EQ(drawn, c.rows);
    }
    // The list was given the address of a rectangle that lived for one pass of the loop, so it
    // must not be used in a later draw.
    list->setCullingArea(nullptr);
}

// Shows each number as that many "x": the overriding conversion decides the drawn glyphs.
class CrossList : public List<int32_t>
{
public:
    using List<int32_t>::List;
    using List<int32_t>::toString;

    std::u16string toString(const int32_t& item) const override
    {
        ++conversions;
        return std::u16string(static_cast<size_t>(item + extra), u'x');
    }

    // Lengthens what toString answers without telling the list, which lets a test see whether a
    // kept text or a new one is drawn.
    int32_t extra = 0;
    mutable int32_t conversions = 0;
};

class ListTexts : public testing::ListTreeFixture
{
protected:
    void SetUp() override
    {
        ListTreeFixture::SetUp();
        style = std::make_unique<ListStyle>(font.get(), Color::RED, Color::WHITE, &drawable(0, 0, 0, 0));
        list = std::make_unique<CrossList>(*style);
        list->setItems({1, 2, 3});
        list->setSize(200.0f, list->getPrefHeight());
    }
    void TearDown() override
    {
        list.reset();
        style.reset();
        ListTreeFixture::TearDown();
    }

    // The glyphs one draw of the list puts into a batch.
    size_t drawnGlyphs()
    {
        // A new recorder for each call, so counts from separate draws do not add up.
        testing::QuadRecordingBatch quads;
        list->draw(quads, 1.0f);
        size_t glyphs = 0;
        for (const testing::Quad& quad : quads.quads)
        {
            // One recorded entry may hold several glyphs, each taking 20 vertex values, so the
            // entries themselves cannot be counted.
            glyphs += quad.vertices.size() / 20;
        }
        return glyphs;
    }

    std::unique_ptr<ListStyle> style;
    std::unique_ptr<CrossList> list;
};

TEST_F(ListTexts, drawsTheOverridingConversionAndKeepsItBetweenFrames)
{
    EXPECT_EQ(drawnGlyphs(), 6u);
    // Read after the first draw instead of being fixed, because only the lack of further
    // conversions in the second frame matters.
    const int32_t conversions = list->conversions;
    EXPECT_EQ(drawnGlyphs(), 6u);
    EXPECT_EQ(list->conversions, conversions);
}

TEST_F(ListTexts, textsAreMadeAgainWhenTheItemsChangeOrTheListIsInvalidated)
{
    EXPECT_EQ(drawnGlyphs(), 6u);
    list->setItems({4});
    EXPECT_EQ(drawnGlyphs(), 4u);

    // What toString answers changed: shown from the next layout on.
    list->extra = 1;
    EXPECT_EQ(drawnGlyphs(), 4u);
    list->invalidate();
    // The text is made again with the new extra: 4 + 1 = 5 glyphs.
    EXPECT_EQ(drawnGlyphs(), 5u);

    // Grown in place without invalidate: every row still has its text.
    list->getItems().add(2);
    // The added item draws 2 + 1 = 3 glyphs beside the 5 of the first row.
    EXPECT_EQ(drawnGlyphs(), 5u + 3u);

    list->clearItems();
    EXPECT_EQ(drawnGlyphs(), 0u);
}

TEST_F(ListTexts, aSteadyFrameAllocatesNothing)
{
    // Where allocations cannot be counted, a total of zero would prove nothing.
    if (!testing::HeapWatch::available())
    {
        GTEST_SKIP() << "the heap cannot be watched in this build";
    }
    Array<int32_t> many;
    for (int32_t i = 0; i < 200; ++i)
    {
        // Gives lengths from 8 to 14.
        many.add(i % 7 + 8); // longer than a short string keeps in place
    }
    list->setItems(many);
    list->setSize(200.0f, list->getPrefHeight());
    Rectangle visible;
    visible.set(0.0f, list->getHeight() / 2.0f, 200.0f, 20.0f * list->getItemHeight());
    list->setCullingArea(&visible);
    // The fixture's batch only counts quads, so any allocation seen is the list's or the font's.
    list->draw(batch, 1.0f);
    // The draw above may allocate while it prepares the texts. Counting quads from zero then shows
    // that the watched frame really drew something.
    batch.quads = 0;
    size_t bytes = 0;
    {
        testing::HeapWatch watch;
        list->draw(batch, 1.0f);
        // Read inside the watch's block, before the checks below can allocate anything themselves.
        bytes = watch.totalBytes();
    }
    EXPECT_GT(batch.quads, 0);
    EXPECT_EQ(bytes, 0u);
    // The rectangle is local to this test, while the list lasts until TearDown.
    list->setCullingArea(nullptr);
}

} // namespace
} // namespace zid
