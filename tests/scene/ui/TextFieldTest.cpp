// The text field without a GL context: the text model (filtering, limits, change events, undo,
// password mode, selection, words), the input listener driven through the stage (the key table,
// word steps, taps, traversal, the key repeat and blink on the real engine timer) and the layout
// (preferred size, scroll, the pointer mapping, drawing by state).

#include "scene/ui/TextField.hpp"

#include "Input.hpp"
#include "graphics/g2d/GlyphLayout.hpp"
#include "scene/ui/TextFieldSupport.hpp"
#include "scene/utils/ChangeListener.hpp"
#include "scene/utils/FocusListener.hpp"
#include "support/QuadRecordingBatch.hpp"
#include "utils/Align.hpp"
#include "utils/Errors.hpp"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using Keys = Input::Keys;
using testing::ClockedField;
using testing::TextFieldFixture;

// Counts the change events that reach it. With cancelAll set it also refuses each one, and a
// refused event is still counted.
class CountingChanges : public ChangeListener
{
public:
    void changed(ChangeEvent& event, Actor*) override
    {
        ++count;
        if (cancelAll)
        {
            event.cancel();
        }
    }
    int count = 0;
    bool cancelAll = false;
};

// Keeps, in order, the characters that the field reports to its TextFieldListener, which is not
// the same set as those that change the text.
class RecordingTyped : public TextField::TextFieldListener
{
public:
    void keyTyped(TextField&, char16_t c) override { typed.push_back(c); }
    std::u16string typed;
};

class TextFieldTest : public TextFieldFixture
{
};

// ---- Text model

struct PasteCase
{
    const char* name;
    // 0 means no limit: the cases that use it keep all of their accepted characters.
    int32_t maxLength;
    bool digitsOnly;
    bool onlyFontChars;
    std::u16string input;
    // Expected both after appendText and after setText, since the two filter alike.
    std::u16string text;
    // The cursor after appendText, counted in UTF-16 units. It equals the length of the accepted
    // text because the field starts empty.
    int32_t cursor;
};

class TextFieldPaste : public TextFieldFixture, public ::testing::WithParamInterface<PasteCase>
{
};

TEST_P(TextFieldPaste, filtersAsItAppends)
{
    const PasteCase& c = GetParam();
    TextField::TextFieldFilter::DigitsOnlyFilter digits;
    ClockedField& field = addField();
    field.setMaxLength(c.maxLength);
    field.setOnlyFontChars(c.onlyFontChars);
    if (c.digitsOnly)
    {
        field.setTextFieldFilter(&digits);
    }
    // The cursor moves past what was accepted, not past what was offered: "12x4" with the digit
    // filter leaves "124" and the cursor at 3.
    field.appendText(c.input);
    EXPECT_EQ(field.getText(), c.text);
    EXPECT_EQ(field.getCursorPosition(), c.cursor);
    // setText filters the same way and puts the cursor at 0.
    field.setText(std::nullopt);
    // The field is emptied first because setText ignores a text equal to the present one. In
    // missingGlyphKeptWithoutFontTest the input is the text already there, so the cursor would
    // otherwise stay at 3.
    field.setText(c.input);
    EXPECT_EQ(field.getText(), c.text);
    EXPECT_EQ(field.getCursorPosition(), 0);
}

// U+0416 is the character the test font has no glyph for. In the last case U+1F600 takes both of
// the two allowed units, so the 'x' no longer fits. The name of each case becomes part of the
// test's name, so it must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    TextField, TextFieldPaste,
    ::testing::Values(PasteCase{"lineBreaksDropped", 0, false, true, u"a\rb\nc", u"abc", 3},
                      PasteCase{"maxLengthCuts", 5, false, true, u"abcdefg", u"abcde", 5},
                      PasteCase{"digitFilter", 0, true, true, u"12x4", u"124", 3},
                      PasteCase{"missingGlyphDropped", 0, false, true, u"a\u0416b", u"ab", 2},
                      PasteCase{"missingGlyphKeptWithoutFontTest", 0, false, false, u"a\u0416b", u"a\u0416b",
                                3},
                      // A character beyond U+FFFF is two units, and the limit counts units.
                      PasteCase{"limitCountsUnits", 2, false, false, u"\U0001F600x", u"\U0001F600", 2}),
    [](const ::testing::TestParamInfo<PasteCase>& param) { return std::string(param.param.name); });

TEST_F(TextFieldTest, setTextOfAbsentOrEqualText)
{
    // A field made empty still has its one caret position.
    EXPECT_EQ(addField(u"", 300, 300).getGlyphPositions().size, 1);
    // The selection is made before the repeated setText so that a needless reset would show: it
    // would lose "el" and move the cursor from 3 to 0.
    ClockedField& field = addField(u"hello");
    field.setSelection(1, 3);
    field.setText(u"hello");
    EXPECT_EQ(field.getSelection(), u"el") << "an equal text changes nothing, not even the selection";
    EXPECT_EQ(field.getCursorPosition(), 3);
    field.setText(std::nullopt);
    EXPECT_EQ(field.getText(), u"");
    EXPECT_EQ(field.getDisplayText(), u"");
    // There is one caret position more than there are characters, so an absent text, treated as an
    // empty one, still has the position 0.
    EXPECT_EQ(field.getGlyphPositions().size, 1);
}

TEST_F(TextFieldTest, maxLengthRefusesTypingButNotReplacingOrDeleting)
{
    ClockedField& field = focusedField(u"abcde");
    field.setMaxLength(5);
    field.setCursorPosition(5);
    keyTyped(u'f');
    EXPECT_EQ(field.getText(), u"abcde");

    // A typed character replaces the selection, so the limit is compared with the length that
    // remains: 5 - 5 = 0, which is below 5.
    field.selectAll();
    keyTyped(u'z');
    EXPECT_EQ(field.getText(), u"z") << "the length without the selection is 0";

    // A lowered limit keeps the text; adding waits until the text is shorter than the limit.
    field.setMaxLength(0);
    // With the limit lifted all six characters go in; under the earlier limit of 5 setText would
    // have cut them.
    field.setText(u"abcdef");
    field.setCursorPosition(6);
    field.setMaxLength(3);
    EXPECT_EQ(field.getText(), u"abcdef");
    keyTyped(u'x');
    field.appendText(u"y");
    EXPECT_EQ(field.getText(), u"abcdef");
    // Deleting works above the limit. Three backspaces take the length from 6 to 3, which equals
    // the limit, so the next 'x' is still refused.
    typeText(u"\b\b\b");
    EXPECT_EQ(field.getText(), u"abc");
    keyTyped(u'x');
    EXPECT_EQ(field.getText(), u"abc");
    // One more backspace brings the length to 2, below the limit of 3, and now the 'x' fits.
    typeText(u"\bx");
    EXPECT_EQ(field.getText(), u"abx");
}

TEST_F(TextFieldTest, editsAtTheEndsFireNothing)
{
    CountingChanges changes;
    ClockedField& field = focusedField(u"ab");
    field.addListener(&changes);
    field.setCursorPosition(0);
    keyTyped(TextField::BACKSPACE);
    field.setCursorPosition(2);
    keyTyped(TextField::DELETE);
    EXPECT_EQ(field.getText(), u"ab");
    EXPECT_EQ(changes.count, 0);

    // The cursor is still at 2, so the backspace removes 'b'. Delete from position 0 then removes
    // 'a', which gives two events for two real edits.
    keyTyped(TextField::BACKSPACE);
    field.setCursorPosition(0);
    keyTyped(TextField::DELETE);
    EXPECT_EQ(field.getText(), u"");
    EXPECT_EQ(changes.count, 2);
}

// The field asks its listeners about a change and takes it back when one cancels, so both the text
// and the cursor must return to what they were.
TEST_F(TextFieldTest, cancellingListenerKeepsTextAndCursor)
{
    CountingChanges changes;
    changes.cancelAll = true;
    ClockedField& field = focusedField(u"abc");
    field.addListener(&changes);
    field.setCursorPosition(1);
    keyTyped(u'x');
    EXPECT_EQ(field.getText(), u"abc");
    EXPECT_EQ(field.getCursorPosition(), 1);
    keyTyped(TextField::BACKSPACE);
    EXPECT_EQ(field.getText(), u"abc");
    EXPECT_EQ(field.getCursorPosition(), 1);

    // Without programmatic events setText is not asked; with them the old text stays shown.
    field.setText(u"new");
    EXPECT_EQ(field.getText(), u"new");
    field.setProgrammaticChangeEvents(true);
    field.setText(u"other");
    EXPECT_EQ(field.getText(), u"new");
    EXPECT_EQ(field.getDisplayText(), u"new");
    // One event each for the typed 'x', the backspace and the second setText. The first setText
    // fired none, which is why it went through although the listener cancels everything.
    EXPECT_EQ(changes.count, 3);
}

// Pasting over a selection is two edits: "ell" is removed, then "XY" is inserted at 1, which
// leaves the cursor at 1 + 2 = 3. A listener therefore sees an intermediate text, "ho", between
// the two events.
TEST_F(TextFieldTest, pasteOverSelectionFiresRemovalAndInsertion)
{
    CountingChanges changes;
    ClockedField& field = focusedField(u"hello");
    field.addListener(&changes);
    clipboard.contents = u"XY";
    field.setSelection(1, 4);
    // The field learns of Ctrl from the input's held keys and not from the key event, so the
    // modifier must be there before keyDown.
    input.held.push_back(Keys::CONTROL_LEFT);
    EXPECT_TRUE(keyDown(Keys::V));
    input.held.clear();
    keyUp(Keys::V);
    EXPECT_EQ(field.getText(), u"hXYo");
    EXPECT_EQ(field.getCursorPosition(), 3);
    EXPECT_EQ(changes.count, 2);
}

struct UndoCase
{
    const char* name;
    // Added to the field's wall clock after each typed character, so it is the time between two
    // keystrokes.
    int64_t gapMillis;
    std::u16string afterUndo;
};

class TextFieldUndo : public TextFieldFixture, public ::testing::WithParamInterface<UndoCase>
{
};

// Characters typed at most 750 ms apart form one run, and undo returns to the text before the
// latest run. At 100 or 750 ms "abc" is a single run and undo gives the empty text; at 1000 ms
// each character is its own run and only 'c' goes.
TEST_P(TextFieldUndo, swapsWithTheTextBeforeTheLastRun)
{
    ClockedField& field = focusedField();
    for (const char16_t c : std::u16string(u"abc"))
    {
        keyTyped(c);
        field.now += GetParam().gapMillis;
    }
    ASSERT_EQ(field.getText(), u"abc");
    EXPECT_TRUE(keyWith(Keys::CONTROL_LEFT, Keys::Z));
    EXPECT_EQ(field.getText(), GetParam().afterUndo);
    EXPECT_EQ(field.getCursorPosition(), 0);
    // Undo exchanges the text with the saved one, so there is a single level: a second Ctrl+Z
    // brings "abc" back and doesn't go further into the past.
    keyWith(Keys::CONTROL_LEFT, Keys::Z);
    EXPECT_EQ(field.getText(), u"abc") << "a second undo redoes";
}

INSTANTIATE_TEST_SUITE_P(TextField, TextFieldUndo,
                         ::testing::Values(UndoCase{"keysWithin750ms", 100, u""},
                                           UndoCase{"exactly750msApartIsOneRun", 750, u""},
                                           UndoCase{"oneSecondPauses", 1000, u"ab"}),
                         [](const ::testing::TestParamInfo<UndoCase>& param)
                         { return std::string(param.param.name); });

TEST_F(TextFieldTest, passwordModeMasksAndRefusesCopyAndCut)
{
    ClockedField& field = focusedField(u"secret");
    field.setPasswordMode(true);
    // The font has no bullet and no missing glyph: '*' masks, one per character.
    EXPECT_EQ(field.getDisplayText(), u"******");
    // Six masked characters have seven caret positions, one before each and one after the last.
    EXPECT_EQ(field.getGlyphPositions().size, 7);

    // A known clipboard content, so that a copy or cut that got through, by method or by key,
    // would show as a change.
    clipboard.contents = u"clip";
    field.selectAll();
    field.copy();
    field.cut();
    keyWith(Keys::CONTROL_LEFT, Keys::X);
    EXPECT_EQ(clipboard.contents, u"clip");
    EXPECT_EQ(field.getText(), u"secret");

    field.setCursorPosition(6);
    // Only taking text out is refused in password mode; pasting in still works and the mask grows
    // from 6 to 10 characters.
    keyWith(Keys::CONTROL_LEFT, Keys::V);
    EXPECT_EQ(field.getText(), u"secretclip");
    EXPECT_EQ(field.getDisplayText(), u"**********");
    field.setPasswordMode(false);
    EXPECT_EQ(field.getDisplayText(), u"secretclip");
}

// The mask has a chain of fallbacks. This font has no bullet, no missing glyph and no '*', so the
// font's first glyph is used. First means lowest by character code: 'a' is chosen although 'k' was
// added before it.
TEST_F(TextFieldTest, maskFallsBackToTheFirstGlyphWithoutStar)
{
    auto data = std::make_unique<BitmapFont::BitmapFontData>();
    for (const char16_t c : std::u16string(u"kab"))
    {
        auto glyph = std::make_unique<BitmapFont::Glyph>();
        glyph->id = c;
        glyph->width = 10;
        glyph->height = 10;
        glyph->xadvance = 10;
        data->setGlyph(c, std::move(glyph));
    }
    // The font and the style are declared before the field that uses them, so they are destroyed
    // after it.
    BitmapFont plain(std::move(data), &regions, true);
    TextField::TextFieldStyle plainStyle(&plain, &white, nullptr, nullptr, nullptr);
    TextField field(u"abba", &plainStyle);
    field.setPasswordMode(true);
    EXPECT_EQ(field.getDisplayText(), u"aaaa");
    // Changing the mask character rebuilds the display text at once, without a new setText or
    // draw.
    field.setPasswordCharacter(u'k');
    EXPECT_EQ(field.getDisplayText(), u"kkkk");
}

TEST_F(TextFieldTest, displayShowsSpacesForMissingGlyphs)
{
    ClockedField& field = addField();
    // Must come before setText, which would otherwise drop the character the font lacks.
    field.setOnlyFontChars(false);
    field.setText(u"a\u0416b");
    EXPECT_EQ(field.getText(), u"a\u0416b");
    EXPECT_EQ(field.getDisplayText(), u"a b");
    const FloatArray& positions = field.getGlyphPositions();
    ASSERT_EQ(positions.size, 4);
    EXPECT_FLOAT_EQ(positions.items[3], 30.0f);
}

struct SelectionCase
{
    const char* name;
    int32_t start;
    int32_t end;
    std::u16string selected;
    // The expected lower end of the selection; it is 0 when nothing is selected.
    int32_t selectionStart;
    int32_t cursor;
};

class TextFieldSelection : public TextFieldFixture, public ::testing::WithParamInterface<SelectionCase>
{
};

// setSelection puts the two ends in order and leaves the cursor at the higher one: (4, 1) selects
// 1 to 4 with the cursor at 4. An end beyond the text is cut to its length, so 99 becomes 6. Equal
// ends clear the selection and leave the cursor where it was.
TEST_P(TextFieldSelection, ordersAndClamps)
{
    const SelectionCase& c = GetParam();
    ClockedField& field = addField(u"abcdef");
    field.setCursorPosition(2);
    field.setSelection(c.start, c.end);
    EXPECT_EQ(field.getSelection(), c.selected);
    EXPECT_EQ(field.getSelectionStart(), c.selectionStart);
    EXPECT_EQ(field.getCursorPosition(), c.cursor);
}

INSTANTIATE_TEST_SUITE_P(TextField, TextFieldSelection,
                         ::testing::Values(SelectionCase{"reversed", 4, 1, u"bcd", 1, 4},
                                           SelectionCase{"equalClears", 2, 2, u"", 0, 2},
                                           SelectionCase{"clampedToLength", 3, 99, u"def", 3, 6}),
                         [](const ::testing::TestParamInfo<SelectionCase>& param)
                         { return std::string(param.param.name); });

TEST_F(TextFieldTest, misuseMessages)
{
    ClockedField& field = addField(u"abc");
    // Turns the outcome of a call into a string. A call that doesn't throw gives "no error", so a
    // lost check fails as a plain text mismatch.
    const auto message = [](const std::function<void()>& call)
    {
        try
        {
            call();
        }
        catch (const ArgumentError& error)
        {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([&] { field.setSelection(-1, 2); }), "selectionStart must be >= 0");
    EXPECT_EQ(message([&] { field.setSelection(0, -2); }), "selectionEnd must be >= 0");
    EXPECT_EQ(message([&] { field.setCursorPosition(-1); }), "cursorPosition must be >= 0");
    EXPECT_EQ(message([&] { field.setStyle(nullptr); }), "style cannot be null.");
    EXPECT_EQ(message([&] { TextField other(u"x", nullptr); }), "style cannot be null.");

    ClockedField& empty = addField();
    // Selecting all of an empty text is the range 0 to 0, whose equal ends select nothing, and it
    // raises no error.
    empty.selectAll();
    EXPECT_EQ(empty.getSelection(), u"");
}

TEST_F(TextFieldTest, noFieldWithoutApplication)
{
    Zid::app = nullptr;
    try
    {
        TextField field(u"x", &style);
        ADD_FAILURE() << "made a field without an application";
    }
    catch (const StateError& error)
    {
        EXPECT_STREQ(error.what(), "Zid.app not available.");
    }
    // Put back at once, because the fixture goes on using the application until its tear-down is
    // done.
    Zid::app = &app;
}

// The result is the pair of start and end, found by extending from the index in both directions
// over word characters. On the space at 2 only the left side extends, so the word before it is
// found.
TEST_F(TextFieldTest, wordUnderCursor)
{
    ClockedField& field = addField(u"ab cd");
    EXPECT_EQ(field.wordUnderCursor(1), std::make_pair(0, 2));
    EXPECT_EQ(field.wordUnderCursor(2), std::make_pair(0, 2)) << "on the space";
    EXPECT_EQ(field.wordUnderCursor(3), std::make_pair(3, 5));
    // At the end of the text the pair is (length, 0), which is reversed. setSelection orders
    // reversed ends, so passing it on selects the whole text.
    EXPECT_EQ(field.wordUnderCursor(5), std::make_pair(5, 0));
}

TEST_F(TextFieldTest, wordCharactersFollowUnicodeCategories)
{
    ClockedField& field = addField();
    struct Case
    {
        char16_t c;
        bool word;
    };
    // Letters and digits of any script belong to words, here accented Latin, Cyrillic, an
    // Arabic-Indic digit and a Chinese character. Punctuation doesn't, and that includes the
    // underscore.
    const Case cases[] = {{u'a', true},      {u'Z', true},      {u'7', true},       {u'_', false},
                          {u' ', false},     {u'-', false},     {u'\u00E9', true},  {u'\u0416', true},
                          {u'\u0663', true}, {u'\u4E2D', true}, {u'\u00B7', false}, {u'\u2014', false}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(field.isWordCharacter(c.c), c.word) << static_cast<int>(c.c);
    }
}

// ---- Keys

TEST_F(TextFieldTest, wordStepsWithCtrl)
{
    ClockedField& field = focusedField(u"hello world");
    // Steps to the right stop at the end of a word: from 0 to 5, then over the space to 11, where
    // a further step stays.
    const int32_t forward[] = {5, 11, 11};
    for (const int32_t expected : forward)
    {
        keyWith(Keys::CONTROL_LEFT, Keys::RIGHT);
        EXPECT_EQ(field.getCursorPosition(), expected);
    }
    // Steps to the left stop at the start of a word, so from 11 the first lands on 6, not on 5
    // where the step to the right stopped.
    const int32_t back[] = {6, 0, 0};
    for (const int32_t expected : back)
    {
        keyWith(Keys::CONTROL_LEFT, Keys::LEFT);
        EXPECT_EQ(field.getCursorPosition(), expected);
    }
    // In password mode a Ctrl step is one character.
    field.setPasswordMode(true);
    // A word step from 11 would land on 6, as above, so 10 shows that the step took one character.
    field.setCursorPosition(11);
    keyWith(Keys::CONTROL_LEFT, Keys::LEFT);
    EXPECT_EQ(field.getCursorPosition(), 10);
}

struct KeyCase
{
    const char* name;
    // Put into the input's held keys for the key press; empty for a plain key.
    std::vector<int32_t> modifiers;
    int32_t keycode;
    // What keyDown returns, that is, whether the field claims the key.
    bool handled;
    std::u16string text;
    std::u16string clipboard;
    std::u16string selection;
    int32_t cursor;
};

class TextFieldKeys : public TextFieldFixture, public ::testing::WithParamInterface<KeyCase>
{
};

// "hello world" with "llo" (2..5) selected, the cursor at 5, "XY" on the clipboard.
TEST_P(TextFieldKeys, actOnTheSelection)
{
    const KeyCase& c = GetParam();
    ClockedField& field = focusedField(u"hello world");
    clipboard.contents = u"XY";
    field.setSelection(2, 5);
    input.held = c.modifiers;
    EXPECT_EQ(keyDown(c.keycode), c.handled);
    input.held.clear();
    // Releasing the key also ends the repeat that a key such as LEFT starts.
    keyUp(c.keycode);
    EXPECT_EQ(field.getText(), c.text);
    EXPECT_EQ(clipboard.contents, c.clipboard);
    EXPECT_EQ(field.getSelection(), c.selection);
    EXPECT_EQ(field.getCursorPosition(), c.cursor);
}

const int32_t CTRL = Keys::CONTROL_LEFT;
const int32_t SHIFT = Keys::SHIFT_LEFT;

// With Ctrl and Shift both held, Insert copies, so Ctrl is looked at first. A plain LEFT drops the
// selection and moves one step from the cursor, 5 to 4, rather than to the selection's start. With
// Shift the anchor stays at 2 and "ll" remains. An unknown key is claimed on its own but not with
// Ctrl, which leaves the combination to other handlers.
INSTANTIATE_TEST_SUITE_P(
    TextField, TextFieldKeys,
    ::testing::Values(
        KeyCase{"ctrlA", {CTRL}, Keys::A, true, u"hello world", u"XY", u"hello world", 11},
        KeyCase{"ctrlC", {CTRL}, Keys::C, true, u"hello world", u"llo", u"llo", 5},
        KeyCase{"ctrlInsert", {Keys::CONTROL_RIGHT}, Keys::INSERT, true, u"hello world", u"llo", u"llo", 5},
        KeyCase{
            "ctrlShiftInsertCopies", {CTRL, SHIFT}, Keys::INSERT, true, u"hello world", u"llo", u"llo", 5},
        KeyCase{"ctrlX", {CTRL}, Keys::X, true, u"he world", u"llo", u"", 2},
        KeyCase{"ctrlV", {CTRL}, Keys::V, true, u"heXY world", u"XY", u"", 4},
        KeyCase{"shiftInsertPastes", {SHIFT}, Keys::INSERT, true, u"heXY world", u"XY", u"", 4},
        KeyCase{
            "shiftForwardDelCuts", {Keys::SHIFT_RIGHT}, Keys::FORWARD_DEL, true, u"he world", u"llo", u"", 2},
        KeyCase{"leftClears", {}, Keys::LEFT, true, u"hello world", u"XY", u"", 4},
        KeyCase{"shiftLeftExtends", {SHIFT}, Keys::LEFT, true, u"hello world", u"XY", u"ll", 4},
        KeyCase{"endClears", {}, Keys::END, true, u"hello world", u"XY", u"", 11},
        KeyCase{"otherKeyHandled", {}, Keys::B, true, u"hello world", u"XY", u"llo", 5},
        KeyCase{"otherKeyWithCtrlNotHandled", {CTRL}, Keys::B, false, u"hello world", u"XY", u"llo", 5}),
    [](const ::testing::TestParamInfo<KeyCase>& param) { return std::string(param.param.name); });

// The anchor is the end that stays put while Shift is held. From 5, Shift+Home selects 0 to 5 with
// the cursor at 0. Shift+End then moves only the cursor, so the selection becomes 5 to 11 and not
// 0 to 11.
TEST_F(TextFieldTest, shiftHomeThenShiftEndKeepTheAnchor)
{
    ClockedField& field = focusedField(u"hello world");
    field.setCursorPosition(5);
    keyWith(SHIFT, Keys::HOME);
    EXPECT_EQ(field.getSelection(), u"hello");
    EXPECT_EQ(field.getCursorPosition(), 0);
    keyWith(SHIFT, Keys::END);
    EXPECT_EQ(field.getSelectionStart(), 5);
    EXPECT_EQ(field.getSelection(), u" world");
    EXPECT_EQ(field.getCursorPosition(), 11);
}

TEST_F(TextFieldTest, keysNeedFocusAndAnEnabledField)
{
    ClockedField& field = addField(u"abc");
    field.setCursorPosition(1);
    EXPECT_FALSE(keyDown(Keys::RIGHT));
    EXPECT_FALSE(keyTyped(u'x'));
    stage->setKeyboardFocus(&field);
    // Disabling doesn't take the keyboard focus away, so the field itself must turn the keys down.
    field.setDisabled(true);
    EXPECT_FALSE(keyDown(Keys::RIGHT));
    EXPECT_FALSE(keyTyped(u'x'));
    EXPECT_FALSE(keyUp(Keys::RIGHT));
    EXPECT_EQ(field.getText(), u"abc");
    EXPECT_EQ(field.getCursorPosition(), 1);
    // Control characters other than backspace, Tab, LF and CR are not handled.
    field.setDisabled(false);
    EXPECT_FALSE(keyTyped(u'\x01'));
    EXPECT_TRUE(keyTyped(u'x'));
    EXPECT_EQ(field.getText(), u"axbc");
}

TEST_F(TextFieldTest, enterChangesNothingButReachesTheListener)
{
    RecordingTyped typed;
    CountingChanges changes;
    TextField::TextFieldFilter::DigitsOnlyFilter digits;
    ClockedField& field = focusedField(u"12");
    field.setCursorPosition(2);
    field.setTextFieldListener(&typed);
    field.addListener(&changes);
    EXPECT_TRUE(keyTyped(u'\n'));
    EXPECT_TRUE(keyTyped(u'\r'));
    EXPECT_TRUE(keyTyped(u'\u0416')) << "no glyph: handled, no change";
    // The filter is set only now because it would have refused U+0416 too, and a character refused
    // by the filter isn't reported to the listener.
    field.setTextFieldFilter(&digits);
    EXPECT_TRUE(keyTyped(u'x')) << "refused by the filter: handled, the listener not told";
    EXPECT_TRUE(keyTyped(u'3'));
    EXPECT_EQ(field.getText(), u"123");
    // 'x' is absent because the filter stopped it. Of the four characters reported, only '3'
    // changed the text, hence the single change event.
    EXPECT_EQ(typed.typed, u"\n\r\u04163");
    EXPECT_EQ(changes.count, 1);
}

// ---- Pointer

TEST_F(TextFieldTest, tapsSelectWordAllThenNothing)
{
    ClockedField& field = addField(u"ab cd");
    // Over 'b' (inner left edge at 105; 'b' spans 10..20).
    const float x = 100 + 5 + 14;
    // The first tap only places the cursor, the second selects the word, the third everything, and
    // the next two leave nothing selected.
    const std::u16string expected[] = {u"", u"ab", u"ab cd", u"", u""};
    for (int tap = 0; tap < 5; ++tap)
    {
        touchDown(x, 115);
        touchUp(x, 115);
        // Moves the monotonic clock on by 0.1 s, close enough for the next tap to count as part of
        // the same series.
        field.nanos += 100'000'000;
        EXPECT_EQ(field.getSelection(), expected[tap]) << "tap " << tap + 1;
    }
    EXPECT_EQ(stage->getKeyboardFocus(), &field);
}

TEST_F(TextFieldTest, doubleTapPastTheEndSelectsEverything)
{
    ClockedField& field = addField(u"ab cd");
    for (int tap = 0; tap < 2; ++tap)
    {
        // The point is 135 units into the text area, while the text is 50 wide, so the tap falls
        // on index 5, where there is no word to pick.
        touchDown(240, 115);
        touchUp(240, 115);
    }
    EXPECT_EQ(field.getSelection(), u"ab cd");
}

TEST_F(TextFieldTest, dragSelectsFromThePress)
{
    ClockedField& field = addField(u"hello world");
    // Text starts at 105, so the press is at 20, caret 2, and the drag ends at 70, caret 7. The
    // selection runs from the press to the pointer, with the cursor at the pointer.
    touchDown(105 + 20, 115);
    touchDragged(105 + 70, 115);
    touchUp(105 + 70, 115);
    EXPECT_EQ(field.getSelection(), u"llo w");
    EXPECT_EQ(field.getCursorPosition(), 7);
}

TEST_F(TextFieldTest, rightButtonAndDisabledField)
{
    ClockedField& field = addField(u"ab cd");
    ClockedField& other = addField(u"x", 300, 300);
    stage->setKeyboardFocus(&other);
    // The last argument is the button. The press isn't claimed and must not move the focus either.
    EXPECT_FALSE(touchDown(130, 115, 0, 1)) << "the right button is not taken";
    touchUp(130, 115, 0, 1);
    EXPECT_EQ(stage->getKeyboardFocus(), &other);

    field.setDisabled(true);
    field.setCursorPosition(0);
    // A disabled field still claims the press, so it doesn't pass to an actor behind, but neither
    // the cursor nor the focus moves. On an enabled field this point would put the cursor at 1.
    EXPECT_TRUE(touchDown(119, 115));
    touchUp(119, 115);
    EXPECT_EQ(field.getCursorPosition(), 0);
    EXPECT_EQ(stage->getKeyboardFocus(), &other);
    // Its taps still count: the second selects the word under the pointer.
    touchDown(119, 115);
    touchUp(119, 115);
    EXPECT_EQ(field.getSelection(), u"ab");
}

// ---- Focus traversal

class RefuseFocus : public FocusListener
{
public:
    void keyboardFocusChanged(FocusEvent& event, Actor*, bool focused) override
    {
        // Only gaining the focus is refused; the event for losing it passes, since cancelling that
        // would hold the focus in place.
        if (focused)
        {
            ++refused;
            event.cancel();
        }
    }
    // Counts attempts, which shows how often a search tried the actors that share this listener.
    int refused = 0;
};

TEST_F(TextFieldTest, tabFollowsReadingOrderAndWraps)
{
    // Two rows of two.
    ClockedField& topLeft = addField(u"one", 10, 300);
    ClockedField& topRight = addField(u"two", 300, 300);
    ClockedField& bottomLeft = addField(u"three", 10, 100);
    ClockedField& bottomRight = addField(u"four", 300, 100);
    stage->setKeyboardFocus(&topLeft);
    // Rows go from top to bottom, and y points up on the stage, so the row at 300 comes before the
    // one at 100. Within a row the order is left to right, and the last field leads back to the
    // first.
    const TextField* forward[] = {&topRight, &bottomLeft, &bottomRight, &topLeft};
    for (const TextField* expected : forward)
    {
        keyTyped(TextField::TAB);
        ASSERT_EQ(stage->getKeyboardFocus(), expected);
        // Arriving by Tab selects the whole text of the field.
        EXPECT_EQ(expected->getSelection(), expected->getText());
    }
    input.held.push_back(SHIFT);
    // Shift reverses the order, and going back from the first field wraps to the last.
    keyTyped(TextField::TAB);
    EXPECT_EQ(stage->getKeyboardFocus(), &bottomRight);
    keyTyped(TextField::TAB);
    EXPECT_EQ(stage->getKeyboardFocus(), &bottomLeft);
    input.held.clear();

    // Disabled and hidden fields are skipped.
    topRight.setDisabled(true);
    bottomLeft.setVisible(false);
    // The focus was on the field that has just been hidden, so it is set back to a known start.
    // From there both the disabled and the hidden field are passed over.
    stage->setKeyboardFocus(&topLeft);
    keyTyped(TextField::TAB);
    EXPECT_EQ(stage->getKeyboardFocus(), &bottomRight);
}

TEST_F(TextFieldTest, tabInTheOnlyFieldChangesNothing)
{
    ClockedField& field = focusedField(u"alone");
    field.setCursorPosition(2);
    // The Tab is claimed even though there is nowhere to go. The field isn't selected, which tells
    // this case from a search that tried others and came back.
    EXPECT_TRUE(keyTyped(TextField::TAB));
    EXPECT_EQ(stage->getKeyboardFocus(), &field);
    EXPECT_EQ(field.getText(), u"alone");
    EXPECT_EQ(field.getSelection(), u"");
}

// A refused focus makes the search go on to the next field, so it needs an end of its own: without
// one it would circle for ever when every candidate refuses.
TEST_F(TextFieldTest, tabWhenEveryOtherFieldRefuses)
{
    RefuseFocus refuse;
    ClockedField& first = addField(u"first", 10, 300);
    ClockedField& second = addField(u"second", 10, 200);
    ClockedField& third = addField(u"third", 10, 100);
    second.addListener(&refuse);
    third.addListener(&refuse);
    stage->setKeyboardFocus(&first);
    // The search comes back to the starting field, which keeps the focus and selects its text.
    keyTyped(TextField::TAB);
    EXPECT_EQ(stage->getKeyboardFocus(), &first);
    EXPECT_EQ(first.getSelection(), u"first");
    // Two refusals mean that each of the other fields was tried exactly once.
    EXPECT_EQ(refuse.refused, 2);

    // A focused field that is no candidate itself: each other one is tried once, then the search
    // ends with the focus where it was.
    first.clearSelection();
    // Hiding the field leaves the focus on it but takes it out of the candidates, so the search
    // can't end by meeting its starting field again.
    first.setVisible(false);
    refuse.refused = 0;
    keyTyped(TextField::TAB);
    EXPECT_EQ(stage->getKeyboardFocus(), &first);
    EXPECT_EQ(refuse.refused, 2);
    EXPECT_EQ(first.getSelection(), u"");
}

TEST_F(TextFieldTest, tabWithTraversalOffIsATypedCharacter)
{
    ClockedField& field = focusedField(u"ab");
    // A second field gives the focus somewhere to go, so its staying put is due to the
    // switched-off traversal.
    addField(u"other", 300, 100);
    field.setFocusTraversal(false);
    // The font has no glyph for a tab, so the font test would otherwise drop the character.
    field.setOnlyFontChars(false);
    field.setCursorPosition(1);
    keyTyped(TextField::TAB);
    EXPECT_EQ(stage->getKeyboardFocus(), &field);
    EXPECT_EQ(field.getText(), u"a\tb");
}

// ---- Timer tasks

// Runs the main loop's posted tasks for about `millis` milliseconds.
void runLoopFor(testing::FakeApplication& app, int millis)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    while (std::chrono::steady_clock::now() < end)
    {
        app.runPosted();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A last turn for tasks that the timer handed over during the final sleep.
    app.runPosted();
}

TEST_F(TextFieldTest, keyRepeatScheduleAndItsEnd)
{
    // Sixty characters leave enough room that the repeats can't run into the end of the text and
    // stop the cursor there.
    ClockedField& field = focusedField(std::u16string(60, u'a'));
    field.setCursorPosition(0);
    const int64_t before = Timer::nowMillis();
    keyDown(Keys::RIGHT);
    EXPECT_EQ(field.getCursorPosition(), 1);
    TextField::KeyRepeatTask& task = field.getKeyRepeatTask();
    ASSERT_TRUE(task.isScheduled());
    EXPECT_EQ(task.keycode, Keys::RIGHT);
    // The clock is read before and after the press, which brackets the due time without relying on
    // how fast the test runs: it is at least 400 ms after the first reading and at most 400 ms
    // after the second.
    EXPECT_GE(task.getExecuteTimeMillis() - before, 400);
    EXPECT_LE(task.getExecuteTimeMillis() - Timer::nowMillis(), 400);

    // A second press of the same key keeps the schedule; another key restarts it.
    const int64_t due = task.getExecuteTimeMillis();
    keyDown(Keys::RIGHT);
    EXPECT_EQ(task.getExecuteTimeMillis(), due);

    // The second press moved the cursor to 2. A quarter of a second is well short of the 0.4 s
    // delay, so no repeat may have added to it yet.
    runLoopFor(app, 250);
    EXPECT_EQ(field.getCursorPosition(), 2) << "no repeat before 0.4 s";
    // After the first repeat the next one is due one period (0.1 s) after its hand-over.
    ASSERT_TRUE(app.loopUntil([&] { return field.getCursorPosition() == 3; }));
    // Measured from the old due time, the next one is a full period of 100 ms away at the
    // earliest. The hand-over may come late on a busy machine, so the upper bound is wide.
    const int64_t next = task.getExecuteTimeMillis() - due;
    EXPECT_GE(next, 100);
    EXPECT_LT(next, 400);
    // In 450 ms about four repeats are due, which would take the cursor from 3 to about 7. The
    // bounds 5 and 10 leave room for uneven timing.
    runLoopFor(app, 450);
    const int32_t repeated = field.getCursorPosition();
    EXPECT_GE(repeated, 5) << "repeats at 0.4 s and then every 0.1 s";
    EXPECT_LE(repeated, 10);

    // Releasing any key, here Shift, ends the repeat.
    keyUp(SHIFT);
    EXPECT_FALSE(task.isScheduled());
    // Long enough for two more periods, so a repeat that was still running would move the cursor.
    runLoopFor(app, 250);
    EXPECT_EQ(field.getCursorPosition(), repeated);
}

TEST_F(TextFieldTest, ctrlVRepeatsThePaste)
{
    ClockedField& field = focusedField();
    clipboard.contents = u"ab";
    input.held.push_back(CTRL);
    keyDown(Keys::V);
    EXPECT_EQ(field.getText(), u"ab");
    // 560 ms covers the repeats at 400 and 500 ms. With the first paste that makes three times
    // "ab", 6 units.
    runLoopFor(app, 560);
    EXPECT_GE(field.getText().size(), 6U) << "pastes again at 0.4 s and 0.5 s";
    keyUp(Keys::V);
    input.held.clear();
}

TEST_F(TextFieldTest, blinkRunsWhileFocusedAndDrawn)
{
    ClockedField& field = focusedField(u"abc");
    EXPECT_FALSE(field.getBlinkTask().isScheduled()) << "the blink starts at the first draw";
    field.draw(batch, 1);
    EXPECT_TRUE(field.isCursorOn());
    EXPECT_TRUE(field.getBlinkTask().isScheduled());
    const int before = graphics.renderingRequests;
    // The blink period is 0.32 s, so 500 ms contains the first flip but not the second at 0.64 s.
    // One flip asks for one new frame.
    runLoopFor(app, 500);
    EXPECT_FALSE(field.isCursorOn()) << "flipped once at 0.32 s";
    EXPECT_EQ(graphics.renderingRequests, before + 1);

    // A key press shows the cursor again and restarts the blink.
    keyDown(Keys::END);
    EXPECT_TRUE(field.isCursorOn());

    // Losing the focus stops the blink and the repeat at the next draw.
    keyDown(Keys::LEFT);
    // Clearing the focus doesn't stop the tasks by itself; the next draw notices that the field is
    // no longer focused and cancels both. LEFT was pressed and not released so that there is a
    // repeat to stop.
    stage->setKeyboardFocus(nullptr);
    field.draw(batch, 1);
    EXPECT_FALSE(field.isCursorOn());
    EXPECT_FALSE(field.getBlinkTask().isScheduled());
    EXPECT_FALSE(field.getKeyRepeatTask().isScheduled());
}

// Once off the stage the field is no longer drawn, so no draw can cancel its tasks. They have to
// end by themselves when they next run.
TEST_F(TextFieldTest, tasksEndOnceTheFieldLeavesTheStage)
{
    ClockedField& field = focusedField(std::u16string(30, u'a'));
    field.draw(batch, 1);
    keyDown(Keys::HOME);
    keyDown(Keys::RIGHT);
    field.remove();
    const int requests = graphics.renderingRequests;
    // Longer than both the 0.32 s blink and the 0.4 s repeat delay, so each task has fallen due
    // and had its chance to act.
    runLoopFor(app, 600);
    EXPECT_FALSE(field.getBlinkTask().isScheduled());
    EXPECT_FALSE(field.getKeyRepeatTask().isScheduled());
    // This is where RIGHT left the cursor before the field was removed; a repeat that acted would
    // have moved it on.
    EXPECT_EQ(field.getCursorPosition(), 1);
    EXPECT_EQ(graphics.renderingRequests, requests);
}

// Covers tasks that are already waiting in the application's queue when their field is destroyed.
// Running them later must not touch the field.
TEST_F(TextFieldTest, destroyedFieldRunsNothing)
{
    ClockedField& field = focusedField(std::u16string(30, u'a'));
    field.draw(batch, 1);
    keyDown(Keys::RIGHT);
    ASSERT_TRUE(field.getBlinkTask().isScheduled());
    ASSERT_TRUE(field.getKeyRepeatTask().isScheduled());
    // Let both tasks fall due and be handed over, then destroy the field before the loop runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    const int requests = graphics.renderingRequests;
    fields.clear();
    runLoopFor(app, 300);
    EXPECT_EQ(graphics.renderingRequests, requests);
    // Destroying the field also clears the stage's focus, which would otherwise point to a dead
    // actor.
    EXPECT_EQ(stage->getKeyboardFocus(), nullptr);
}

// ---- Layout and drawing

struct PrefHeightCase
{
    const char* name;
    float top, bottom, minHeight;
    // Chooses whether the drawable goes into the focused background or the plain one; the other
    // stays null.
    bool focusedOnly;
    float prefHeight;
};

class TextFieldPrefHeight : public TextFieldFixture, public ::testing::WithParamInterface<PrefHeightCase>
{
};

// The preferred height is the top and bottom insets plus the text height, but not less than the
// drawable's minimum: 5 + 20 + 5 = 30, raised to 44 in the second case, and 8 + 20 + 2 = 30 for a
// background used only with focus.
TEST_P(TextFieldPrefHeight, fromInsetsTextHeightAndMinimum)
{
    const PrefHeightCase& c = GetParam();
    testing::RecordingDrawable drawable(0, 0, c.top, c.bottom, 0, c.minHeight);
    Drawable* chosen = &drawable;
    style.background = nullptr;
    style.focusedBackground = nullptr;
    (c.focusedOnly ? style.focusedBackground : style.background) = chosen;
    TextField field(u"whatever", &style);
    EXPECT_FLOAT_EQ(field.getTextHeight(), 20.0f);
    EXPECT_FLOAT_EQ(field.getPrefHeight(), c.prefHeight);
    EXPECT_FLOAT_EQ(field.getPrefWidth(), 150.0f);
    // The constructor already gives the field its preferred size, so no layout call is needed
    // first.
    EXPECT_FLOAT_EQ(field.getHeight(), c.prefHeight);
    EXPECT_FLOAT_EQ(field.getWidth(), 150.0f);
}

INSTANTIATE_TEST_SUITE_P(TextField, TextFieldPrefHeight,
                         ::testing::Values(PrefHeightCase{"insets", 5, 5, 0, false, 30},
                                           PrefHeightCase{"minimumWins", 5, 5, 44, false, 44},
                                           PrefHeightCase{"focusedBackgroundCounts", 8, 2, 0, true, 30}),
                         [](const ::testing::TestParamInfo<PrefHeightCase>& param)
                         { return std::string(param.param.name); });

TEST_F(TextFieldTest, followsTheCursorAndScrollsBack)
{
    // The window is 150 - 5 - 5 = 140 units: 14 glyphs.
    ClockedField& field = focusedField();
    // The text is 200 units wide and the cursor ends at 20. To show the end in a window of 140 the
    // text shifts by 140 - 200 = -60, which hides the first 60 / 10 = 6 glyphs.
    typeText(u"abcdefghijklmnopqrst");
    field.draw(batch, 1);
    // The caret position after the cursor's next glyph (clamped to the end, 200) is at the right edge.
    EXPECT_FLOAT_EQ(field.getRenderOffset(), -60.0f);
    EXPECT_EQ(field.getVisibleTextStart(), 6);
    EXPECT_EQ(field.getVisibleTextEnd(), 20);

    // Caret 10 is at 100, inside the visible stretch from 60 to 200, so the text doesn't move.
    field.setCursorPosition(10);
    field.draw(batch, 1);
    EXPECT_FLOAT_EQ(field.getRenderOffset(), -60.0f) << "the cursor is inside the window";
    keyDown(Keys::HOME);
    field.draw(batch, 1);
    EXPECT_FLOAT_EQ(field.getRenderOffset(), 0.0f);
    EXPECT_EQ(field.getVisibleTextStart(), 0);
    EXPECT_EQ(field.getVisibleTextEnd(), 14);
}

TEST_F(TextFieldTest, textThatFitsNeverScrolls)
{
    ClockedField& field = focusedField(u"short");
    field.setCursorPosition(5);
    // A stale scroll, as a longer text might leave behind. The draw must reset it, because 50
    // units of text fit into 140.
    field.renderOffset = -30.0f;
    field.draw(batch, 1);
    EXPECT_FLOAT_EQ(field.getRenderOffset(), 0.0f);
    EXPECT_EQ(field.getVisibleTextEnd(), 5);
}

TEST_F(TextFieldTest, alignmentOfAFittingText)
{
    ClockedField& field = addField(u"abcde");
    struct Case
    {
        int32_t align;
        float textOffset;
    };
    // Window 140, text 50 wide.
    for (const Case c : {Case{Align::left, 0.0f}, Case{Align::right, 90.0f}, Case{Align::center, 45.0f}})
    {
        // The free space is 140 - 50 = 90 units: all of it goes to the left of the text for right
        // alignment, half of it for centre.
        field.setAlignment(c.align);
        field.draw(batch, 1);
        EXPECT_FLOAT_EQ(field.textOffset, c.textOffset) << c.align;
    }
}

TEST_F(TextFieldTest, letterUnderCursorTakesTheNearestCaret)
{
    ClockedField& field = addField(u"abcde");
    field.draw(batch, 1);
    struct Case
    {
        float x;
        int32_t index;
    };
    // Field-relative x; the text starts at the background's left inset, 5.
    const Case cases[] = {{-20, 0}, {5, 0}, {9.9f, 0}, {10, 1}, {15, 1}, {21, 2}, {54, 5}, {300, 5}};
    // After subtracting the inset, a point goes to the closer caret, and one halfway goes to the
    // right: 9.9 is 4.9 into the text and gives 0, while 10 is 5 into it and gives 1. Points
    // outside the text give the first or last caret.
    for (const Case& c : cases)
    {
        EXPECT_EQ(field.letterUnderCursor(c.x), c.index) << c.x;
    }
}

TEST_F(TextFieldTest, pressOnAFocusedBackgroundLandsUnderThePointer)
{
    testing::RecordingDrawable wide(25, 5, 5, 5);
    style.focusedBackground = &wide;
    ClockedField& field = focusedField(u"abcdef");
    field.draw(batch, 1);
    // 'c' spans 20..30 after the focused background's inset of 25.
    touchDown(100 + 25 + 22, 115);
    touchUp(100 + 25 + 22, 115);
    // With the plain background's inset of 5 the same press would be 42 units into the text and
    // give caret 4. A 2 shows that the pointer mapping uses the background that is drawn.
    EXPECT_EQ(field.getCursorPosition(), 2);
}

// The quads of one glyph: four vertices of x, y, colour, u, v.
constexpr size_t GLYPH_FLOATS = 20;

TEST_F(TextFieldTest, messageTextInGreyCutWithDots)
{
    testing::QuadRecordingBatch quads;
    ClockedField& field = addField();
    field.setMessageText(u"enter your sign in code");
    field.draw(quads, 1);
    ASSERT_EQ(quads.quads.size(), 1U);
    const std::vector<float>& vertices = quads.quads[0].vertices;
    ASSERT_EQ(vertices.size() % GLYPH_FLOATS, 0U);
    const size_t glyphs = vertices.size() / GLYPH_FLOATS;
    // The message has 23 characters, 230 units, against a window of 140, so it can't be drawn
    // whole.
    EXPECT_LT(glyphs, 23U) << "cut to the window";
    EXPECT_EQ(vertices[2], Color(0.7f, 0.7f, 0.7f, 1.0f).toFloatBits());
    float right = 0;
    // Each vertex is five floats with x first, so this visits every x to find the right edge of
    // the drawn text.
    for (size_t i = 0; i < vertices.size(); i += 5)
    {
        right = std::max(right, vertices[i]);
    }
    EXPECT_LE(right, 100 + 5 + 140);
    // The last three glyphs are dots: the same texture coordinates.
    const float dotU = vertices[(glyphs - 1) * GLYPH_FLOATS + 3];
    EXPECT_EQ(vertices[(glyphs - 2) * GLYPH_FLOATS + 3], dotU);
    EXPECT_EQ(vertices[(glyphs - 3) * GLYPH_FLOATS + 3], dotU);
    // The glyph before them is not a dot, so exactly three dots were added.
    EXPECT_NE(vertices[(glyphs - 4) * GLYPH_FLOATS + 3], dotU);

    // A style colour replaces the grey; with focus the message is hidden unless disabled.
    Color red(1, 0, 0, 1);
    style.messageFontColor = &red;
    stage->setKeyboardFocus(&field);
    quads.quads.clear();
    field.draw(quads, 1);
    EXPECT_TRUE(quads.quads.empty());
    field.setDisabled(true);
    // Drawn although the field still has the focus, because it is disabled. The parent alpha of
    // 0.5 multiplies the colour's own alpha of 1.
    field.draw(quads, 0.5f);
    ASSERT_EQ(quads.quads.size(), 1U);
    EXPECT_EQ(quads.quads[0].vertices[2], Color(1, 0, 0, 0.5f).toFloatBits());
}

TEST_F(TextFieldTest, drawsByState)
{
    testing::RecordingDrawable disabledBackground(5, 5, 5, 5);
    Color grey(0.5f, 0.5f, 0.5f, 1);
    style.disabledBackground = &disabledBackground;
    style.disabledFontColor = &grey;
    testing::QuadRecordingBatch quads;
    ClockedField& field = focusedField(u"abcdef");
    // Leaves the cursor at 3, the higher end, which is where the cursor bar is expected below.
    field.setSelection(1, 3);

    field.draw(quads, 1);
    ASSERT_EQ(background.draws.size(), 1U);
    EXPECT_FLOAT_EQ(background.draws[0].x, 100);
    EXPECT_FLOAT_EQ(background.draws[0].width, 150);
    // Selection 1..3 and the cursor at 3, both on the text line.
    ASSERT_EQ(selection.draws.size(), 1U);
    EXPECT_FLOAT_EQ(selection.draws[0].x, 105 + 10);
    EXPECT_FLOAT_EQ(selection.draws[0].width, 20);
    EXPECT_FLOAT_EQ(selection.draws[0].height, 20);
    ASSERT_EQ(cursorBar.draws.size(), 1U);
    EXPECT_FLOAT_EQ(cursorBar.draws[0].x, 105 + 30);
    EXPECT_FLOAT_EQ(cursorBar.draws[0].width, 2);
    EXPECT_FLOAT_EQ(cursorBar.draws[0].y, selection.draws[0].y);
    ASSERT_EQ(quads.quads.size(), 1U);
    // All six glyphs go to the batch in one call of 6 * 20 = 120 floats.
    EXPECT_EQ(quads.quads[0].vertices.size(), 6 * GLYPH_FLOATS);
    EXPECT_EQ(quads.quads[0].vertices[2], white.toFloatBits());

    field.setDisabled(true);
    quads.quads.clear();
    field.draw(quads, 1);
    // The count is still 1 from the first draw, so the disabled background replaced the plain one
    // and wasn't drawn on top of it.
    EXPECT_EQ(background.draws.size(), 1U);
    EXPECT_EQ(disabledBackground.draws.size(), 1U);
    EXPECT_EQ(cursorBar.draws.size(), 1U) << "no cursor while disabled";
    ASSERT_EQ(quads.quads.size(), 1U);
    EXPECT_EQ(quads.quads[0].vertices[2], grey.toFloatBits());
}

} // namespace
} // namespace zid
