/*
 * Keeps a string with a cursor and a selection, edits it from keys, pointer and clipboard, and
 * draws the part that fits the field. An edit changes the text, may fire a change event that can
 * cancel it, and then needs updateDisplayText to rebuild the caret positions. Each draw runs
 * calculateOffsets over those positions to settle scroll and visible range, and pointer hits are
 * resolved with the offsets it left behind. The selection lies between selectionStart and cursor
 * in either order, and counts only while hasSelection is true. Timer tasks blink the cursor and
 * repeat held keys by calling the listener's keyDown again.
 */
#include "scene/ui/TextField.hpp"

#include "Application.hpp"
#include "Graphics.hpp"
#include "Input.hpp"
#include "Zid.hpp"
#include "graphics/Color.hpp"
#include "graphics/g2d/Batch.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "math/Vector2.hpp"
#include "scene/Group.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/Skin.hpp"
#include "scene/utils/ChangeListener.hpp"
#include "scene/utils/Drawable.hpp"
#include "scene/utils/UIUtils.hpp"
#include "utils/Align.hpp"
#include "utils/Clipboard.hpp"
#include "utils/Errors.hpp"
#include "utils/Pools.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <unicode/uchar.h>
#include <vector>

namespace zid
{

// The field owns this task through blinkTask, and the task refers back to it by plain reference.
class TextField::BlinkTask : public Timer::Task
{
public:
    explicit BlinkTask(TextField& field_) : field(field_) {}

    // Cancels itself once the field is off its stage; else flips the cursor and asks for a frame.
    void run() override
    {
        if (field.getStage() == nullptr)
        {
            cancel();
            return;
        }
        field.cursorOn = !field.cursorOn;
        if (Zid::graphics != nullptr)
        {
            Zid::graphics->requestRendering();
        }
    }

private:
    TextField& field;
};

namespace
{

const std::u16string ELLIPSIS = u"...";

int32_t length(const std::u16string& s)
{
    return static_cast<int32_t>(s.size());
}

} // namespace

// ---- Construction and style

TextField::TextField(std::optional<std::u16string_view> text_, const TextFieldStyle* style_)
    : blinkTask(std::make_unique<BlinkTask>(*this)), keyRepeatTask(std::make_unique<KeyRepeatTask>(*this))
{
    // Runs before initialize, while inputListener is still null; setStyle reads that as a sign
    // that there is no text to lay out yet.
    setStyle(style_);
    clipboard = Zid::app != nullptr ? Zid::app->getClipboard() : nullptr;
    initialize();
    setText(text_);
    // An empty text is equal to the one the field starts with, so setText built no display.
    if (glyphPositions.size == 0)
    {
        updateDisplayText();
    }
    setSize(getPrefWidth(), getPrefHeight());
}

TextField::TextField(std::optional<std::u16string_view> text_, Skin& skin)
    : TextField(text_, &skin.get<TextFieldStyle>())
{
}

TextField::TextField(std::optional<std::u16string_view> text_, Skin& skin, const std::u16string& styleName)
    : TextField(text_, &skin.get<TextFieldStyle>(styleName))
{
}

TextField::~TextField()
{
    // The listener was added as a raw pointer, so it is taken off the actor before the unique_ptr
    // destroys it.
    if (inputListener != nullptr)
    {
        removeListener(inputListener.get());
    }
}

void TextField::initialize()
{
    inputListener = createInputListener();
    addListener(inputListener.get());
}

std::unique_ptr<InputListener> TextField::createInputListener()
{
    return std::make_unique<TextFieldClickListener>(*this);
}

void TextField::setStyle(const TextFieldStyle* style_)
{
    if (style_ == nullptr)
    {
        throw ArgumentError("style cannot be null.");
    }
    // Only the pointer is kept, so the style has to outlive its use by the field.
    style = style_;
    // A font's descent is normally negative, so this adds room: cap height 10 and descent -3 give
    // 16.
    textHeight = style->font->getCapHeight() - style->font->getDescent() * 2.0f;
    // During construction the text is set afterwards, which rebuilds the display.
    if (inputListener != nullptr)
    {
        updateDisplayText();
    }
    invalidateHierarchy();
}

Timer::Task& TextField::getBlinkTask()
{
    return *blinkTask;
}

TextField::KeyRepeatTask& TextField::getKeyRepeatTask()
{
    return *keyRepeatTask;
}

void TextField::DefaultOnscreenKeyboard::show(bool visible)
{
    if (Zid::input != nullptr)
    {
        Zid::input->setOnscreenKeyboardVisible(visible);
    }
}

bool TextField::TextFieldFilter::DigitsOnlyFilter::acceptChar(TextField&, char16_t c)
{
    return c >= u'0' && c <= u'9';
}

int64_t TextField::millis() const
{
    // Wall-clock time, which typedEdit compares with lastChangeTime to group quick edits for undo.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int64_t TextField::nanoTime() const
{
    // The steady clock's starting point is unspecified, so only the difference between two results
    // has a meaning.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- The text model and editing

char16_t TextField::maskCharacter() const
{
    // Tries the password character, then an asterisk, then the font's first glyph, so that a font
    // without the wanted character still shows something for each typed one.
    const BitmapFont::BitmapFontData& data = style->font->getData();
    if (data.hasGlyph(passwordCharacter))
    {
        return passwordCharacter;
    }
    if (data.hasGlyph(u'*'))
    {
        return u'*';
    }
    return static_cast<char16_t>(data.getFirstGlyph().id);
}

// Rebuilds displayText, the layout and glyphPositions from the text. Any path that changes the
// text, the font or the mask has to end here, or the cursor, the selection and pointer hits work
// with old positions. The cursor itself is not bounded here; callers and calculateOffsets do that.
void TextField::updateDisplayText()
{
    BitmapFont& font = *style->font;
    const BitmapFont::BitmapFontData& data = font.getData();
    const size_t n = text.size();
    bool lineBreaks = false;
    if (passwordMode)
    {
        const char16_t mask = maskCharacter();
        // The buffer is trimmed or topped up instead of being rebuilt, since its characters are
        // all the same mask.
        if (passwordBuffer.size() > n)
        {
            passwordBuffer.resize(n);
        }
        else
        {
            passwordBuffer.append(n - passwordBuffer.size(), mask);
        }
        // A changed mask (another password character or font) shows in the whole buffer.
        if (n > 0 && passwordBuffer.front() != mask)
        {
            std::fill(passwordBuffer.begin(), passwordBuffer.end(), mask);
        }
        displayText.assign(passwordBuffer);
        lineBreaks = n > 0 && (mask == CARRIAGE_RETURN || mask == NEWLINE);
    }
    else
    {
        displayText.resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            const char16_t c = text[i];
            // A character the font lacks becomes a space instead of being dropped, so index i
            // means the same character in text and displayText.
            displayText[i] = data.hasGlyph(c) ? c : u' ';
            lineBreaks |= c == CARRIAGE_RETURN || c == NEWLINE;
        }
    }

    std::u16string_view toLay = displayText;
    if (lineBreaks)
    {
        // Only the first run of the layout is read below, and a line break would end that run
        // early. Spaces keep the whole text in one run, while displayText keeps its own
        // characters.
        laidOut.assign(displayText);
        std::replace(laidOut.begin(), laidOut.end(), CARRIAGE_RETURN, u' ');
        std::replace(laidOut.begin(), laidOut.end(), NEWLINE, u' ');
        toLay = laidOut;
    }
    const bool markup = font.getData().markupEnabled;
    // With markup on, typed text such as [RED] could be taken as a colour tag and lose its caret
    // positions. The flag belongs to the shared font data, so the old value is put back straight
    // after the layout.
    font.getData().markupEnabled = false;
    layout.setText(font, toLay);
    font.getData().markupEnabled = markup;

    glyphPositions.clear();
    positionsAscending = true;
    float caretX = 0.0f;
    if (layout.runs.size > 0)
    {
        const FloatArray& advances = layout.runs.items[0]->xAdvances;
        // The first advance is the offset before the first glyph and is kept apart; the others add
        // up to caret positions. Advances 2, 5, 6 give fontOffset 2 and positions 0, 5, 11: one
        // position before each glyph and one after the last.
        fontOffset = advances.size > 0 ? advances.items[0] : 0.0f;
        for (int32_t i = 1; i < advances.size; ++i)
        {
            glyphPositions.add(caretX);
            // A single negative advance clears the flag for the whole text, and calculateOffsets
            // then scans instead of using a binary search.
            positionsAscending &= advances.items[i] >= 0.0f;
            caretX += advances.items[i];
        }
    }
    else
    {
        fontOffset = 0.0f;
    }
    // Added for an empty text too, so glyphPositions has at least one entry and its last index is
    // valid.
    glyphPositions.add(caretX);

    const int32_t last = glyphPositions.size - 1;
    // A shorter text can leave these indices past the new end, so they are pulled back before
    // anything reads them.
    visibleTextStart = std::min(visibleTextStart, last);
    visibleTextEnd = std::clamp(visibleTextEnd, visibleTextStart, last);
    selectionStart = std::min(selectionStart, length(text));
}

// Returns false both when nothing changed and when a listener cancelled. A caller that must tell
// the two apart compares the text afterwards, as setText does.
bool TextField::changeText(const std::u16string& oldText, const std::u16string& newText)
{
    if (newText == oldText)
    {
        return false;
    }
    // oldText may be `text` itself.
    std::u16string previous = oldText;
    // The new text is in place before the event fires, so listeners that read the field see the
    // new value.
    text = newText;
    return commitChange(previous);
}

// Expects the text to be changed already and oldText to hold the value before it. On a cancel it
// puts oldText back but leaves the cursor and the display to the caller.
bool TextField::commitChange(const std::u16string& oldText)
{
    if (text == oldText)
    {
        return false;
    }
    // Pools are never replaced, so the lookup by type is done once.
    static Pool<ChangeListener::ChangeEvent>& pool = Pools::get<ChangeListener::ChangeEvent>();
    ChangeListener::ChangeEvent* changeEvent = pool.obtain();
    const bool cancelled = fire(*changeEvent);
    if (cancelled)
    {
        text = oldText;
    }
    // The event goes back to the pool for reuse, so a listener must not keep a pointer to it.
    pool.free(changeEvent);
    return !cancelled;
}

std::u16string TextField::insert(int32_t position, std::u16string_view insertion,
                                 std::u16string_view into) const
{
    if (into.empty())
    {
        return std::u16string(insertion);
    }
    // The position is clamped at both ends: inserting X into ab gives aXb at 1, Xab at -4 and abX
    // at 9.
    const size_t at = std::min(static_cast<size_t>(std::max(position, 0)), into.size());
    std::u16string result;
    result.reserve(into.size() + insertion.size());
    result.append(into.substr(0, at));
    result.append(insertion);
    result.append(into.substr(at));
    return result;
}

// Removes what lies between selectionStart and cursor without looking at hasSelection, so callers
// test that first. Returns the lower end, which the caller stores as the new cursor. In hello with
// selectionStart 4 and cursor 1, ho is left and 1 is returned.
int32_t TextField::delete_(bool fireChangeEvent)
{
    const int32_t from = selectionStart;
    const int32_t to = cursor;
    const int32_t low = std::min(from, to);
    const int32_t high = std::max(from, to);
    const int32_t size = length(text);
    std::u16string newText = text.substr(0, static_cast<size_t>(std::clamp(low, 0, size)));
    if (high < size)
    {
        newText.append(text, static_cast<size_t>(high));
    }
    if (fireChangeEvent)
    {
        changeText(text, newText);
    }
    else
    {
        text = std::move(newText);
    }
    clearSelection();
    return low;
}

// Filters the content first, then replaces the selection with what was accepted, or inserts it at
// the cursor. An absent content changes nothing, not even the selection.
void TextField::paste(std::optional<std::u16string_view> content, bool fireChangeEvent)
{
    if (!content.has_value())
    {
        return;
    }
    const BitmapFont::BitmapFontData& data = style->font->getData();
    int32_t base = length(text);
    if (hasSelection)
    {
        // The selected characters are about to go, so they do not count towards the maximum
        // length: 10 characters with 3 selected start from 7.
        base -= std::abs(cursor - selectionStart);
    }
    std::u16string accepted;
    for (const char16_t c : *content)
    {
        // A full field ends the loop, while a refused character further down is only skipped and
        // later ones still get their turn.
        if (!withinMaxLength(base + length(accepted)))
        {
            break;
        }
        const bool enter = c == CARRIAGE_RETURN || c == NEWLINE;
        // With writeEnters on, line breaks bypass both the font check and the filter; with it off
        // they are dropped.
        if (!(writeEnters && enter))
        {
            if (enter)
            {
                continue;
            }
            if (onlyFontChars && !data.hasGlyph(c))
            {
                continue;
            }
            if (filter != nullptr && !filter->acceptChar(*this, c))
            {
                continue;
            }
        }
        accepted.push_back(c);
    }

    if (hasSelection)
    {
        // With events on, replacing a selection can fire twice, once for the removal and once for
        // the insertion.
        cursor = delete_(fireChangeEvent);
    }
    if (fireChangeEvent)
    {
        changeText(text, insert(cursor, accepted, text));
    }
    else
    {
        text = insert(cursor, accepted, text);
    }
    updateDisplayText();
    // Capped at the end of the text, because a cancelled insertion leaves it without the accepted
    // characters.
    cursor = std::min(cursor + length(accepted), length(text));
}

void TextField::setText(std::optional<std::u16string_view> str)
{
    const std::u16string_view newText = str.value_or(std::u16string_view());
    // Setting an equal text returns before anything is touched, so the cursor and the selection
    // stay where they are.
    if (newText == text)
    {
        return;
    }
    clearSelection();
    std::u16string oldText = std::move(text);
    text.clear();
    // Pasting into an emptied field puts the new text through the same filter and length rules as
    // clipboard content. No event fires yet; otherwise listeners would compare against an empty
    // text. The old cursor value does no harm, because insert ignores the position when the target
    // is empty.
    paste(newText, false);
    if (programmaticChangeEvents)
    {
        // A copy is needed, as changeText assigns to the text and may put the old one back; the
        // comparison below relies on the intended result.
        const std::u16string result = text;
        // Cancelled: the old text is back and shows again.
        if (!changeText(oldText, result) && text != result)
        {
            updateDisplayText();
        }
    }
    cursor = 0;
}

void TextField::appendText(std::optional<std::u16string_view> str)
{
    // With the selection gone and the cursor at the end, paste adds to the text and replaces
    // nothing.
    clearSelection();
    cursor = length(text);
    paste(str.value_or(std::u16string_view()), programmaticChangeEvents);
}

void TextField::copy()
{
    // Password text is kept from the clipboard; cut has the same test, so it does not delete what
    // it could not copy.
    if (hasSelection && !passwordMode && clipboard != nullptr)
    {
        const int32_t low = std::min(cursor, selectionStart);
        const int32_t high = std::max(cursor, selectionStart);
        clipboard->setContents(text.substr(static_cast<size_t>(low), static_cast<size_t>(high - low)));
    }
}

void TextField::cut()
{
    cut(programmaticChangeEvents);
}

void TextField::cut(bool fireChangeEvent)
{
    if (hasSelection && !passwordMode)
    {
        // Has to come before delete_, which clears the selection that copy reads.
        copy();
        cursor = delete_(fireChangeEvent);
        updateDisplayText();
    }
}

// Applies one typed character as a single edit. False means that the filter or the length limit
// refused it, and keyTyped then leaves its listener uncalled; an ignored character or a cancelled
// change still returns true.
bool TextField::typedEdit(char16_t c)
{
    const bool enter = c == CARRIAGE_RETURN || c == NEWLINE;
    const bool isDelete = c == DELETE;
    const bool backspace = c == BACKSPACE;
    const bool add = enter ? writeEnters : (!onlyFontChars || style->font->getData().hasGlyph(c));
    const bool remove = backspace || isDelete;
    if (!add && !remove)
    {
        return true;
    }
    // Kept in a buffer of the field's own, so a typed key allocates nothing for it once warm.
    std::u16string& oldText = editScratch;
    oldText.assign(text);
    const int32_t oldCursor = cursor;
    if (remove)
    {
        if (hasSelection)
        {
            // Deletes without an event: the commitChange further down reports the whole edit once,
            // even when typing replaces a selection.
            cursor = delete_(false);
        }
        else
        {
            if (backspace && cursor > 0)
            {
                text.erase(static_cast<size_t>(cursor - 1), 1);
                --cursor;
                // Dropping the scroll makes the next calculateOffsets work it out from the start
                // of the text, just far enough to show the cursor.
                renderOffset = 0.0f;
            }
            if (isDelete && cursor < length(text))
            {
                text.erase(static_cast<size_t>(cursor), 1);
            }
        }
    }
    // Both flags can be true, since a backspace passes as addable when onlyFontChars is off;
    // removal must win, or the control character would end up in the text.
    if (add && !remove)
    {
        // The filter and the length limit are asked before the selection is deleted, so a refused
        // key leaves the text and the selection untouched.
        if (!enter && filter != nullptr && !filter->acceptChar(*this, c))
        {
            return false;
        }
        if (!withinMaxLength(length(text) - (hasSelection ? std::abs(cursor - selectionStart) : 0)))
        {
            return false;
        }
        if (hasSelection)
        {
            cursor = delete_(false);
        }
        // Either kind of line break is stored as NEWLINE.
        text.insert(static_cast<size_t>(cursor), 1, enter ? NEWLINE : c);
        ++cursor;
    }
    if (commitChange(oldText))
    {
        const int64_t time = millis();
        // A new undo state is taken only when more than 750 ms have passed since the last change.
        // After a pause, keys at 1000, 1500 and 2000 ms form one group, and undo returns to the
        // text before the first of them.
        if (time - 750 > lastChangeTime)
        {
            undoText = oldText;
        }
        lastChangeTime = time;
        updateDisplayText();
    }
    else
    {
        // commitChange has put the text back, so the cursor must return to the index that matches
        // it.
        cursor = oldCursor;
    }
    return true;
}

void TextField::undo()
{
    // Text and undoText trade places, so a second undo brings back what the first one took away.
    std::u16string oldText = text;
    setText(undoText);
    undoText = std::move(oldText);
    updateDisplayText();
}

// ---- Selection and cursor

void TextField::setSelection(int32_t selectionStart_, int32_t selectionEnd)
{
    if (selectionStart_ < 0)
    {
        throw ArgumentError("selectionStart must be >= 0");
    }
    if (selectionEnd < 0)
    {
        throw ArgumentError("selectionEnd must be >= 0");
    }
    // Ends beyond the text are cut back to its length; only negative ones are errors.
    selectionStart_ = std::min(length(text), selectionStart_);
    selectionEnd = std::min(length(text), selectionEnd);
    // An empty range is not kept as a selection, and this return leaves the cursor where it was.
    if (selectionEnd == selectionStart_)
    {
        clearSelection();
        return;
    }
    if (selectionEnd < selectionStart_)
    {
        // Ordered ends put the cursor at the right: a call with 5 and 2 gives selectionStart 2 and
        // cursor 5.
        std::swap(selectionEnd, selectionStart_);
    }
    hasSelection = true;
    selectionStart = selectionStart_;
    cursor = selectionEnd;
}

void TextField::selectAll()
{
    setSelection(0, length(text));
}

std::u16string TextField::getSelection() const
{
    if (!hasSelection)
    {
        return std::u16string();
    }
    const int32_t low = std::min(selectionStart, cursor);
    const int32_t high = std::max(selectionStart, cursor);
    return text.substr(static_cast<size_t>(low), static_cast<size_t>(high - low));
}

void TextField::setCursorPosition(int32_t cursorPosition)
{
    if (cursorPosition < 0)
    {
        throw ArgumentError("cursorPosition must be >= 0");
    }
    // The selection is cleared first, since a moved cursor would otherwise become its new end.
    clearSelection();
    cursor = std::min(cursorPosition, length(text));
}

void TextField::setPasswordMode(bool passwordMode_)
{
    passwordMode = passwordMode_;
    updateDisplayText();
}

void TextField::setPasswordCharacter(char16_t passwordCharacter_)
{
    passwordCharacter = passwordCharacter_;
    // Outside password mode the character shows nowhere; setPasswordMode rebuilds the display when
    // the mode is switched on.
    if (passwordMode)
    {
        updateDisplayText();
    }
}

// ---- Words and cursor steps

bool TextField::isWordCharacter(char16_t c) const
{
    // Only letters and digits count, so an underscore or a hyphen ends a word: foo_bar is two
    // words.
    return u_isalnum(static_cast<UChar32>(c)) != 0;
}

std::pair<int32_t, int32_t> TextField::wordUnderCursor(int32_t index)
{
    const int32_t right = length(text);
    if (index >= right)
    {
        // Reversed on purpose for setSelection, which swaps the ends: a double click past the last
        // character selects the whole text.
        return {right, 0};
    }
    int32_t start = 0;
    int32_t end = right;
    // Searches right from the index and left from the character before it. In foo bar, index 5
    // gives 4 and 7; index 3, the space, gives 0 and 3, the word before it.
    for (int32_t i = index; i < right; ++i)
    {
        if (!isWordCharacter(text[static_cast<size_t>(i)]))
        {
            end = i;
            break;
        }
    }
    for (int32_t i = index - 1; i > -1; --i)
    {
        if (!isWordCharacter(text[static_cast<size_t>(i)]))
        {
            start = i + 1;
            break;
        }
    }
    return {start, end};
}

std::pair<int32_t, int32_t> TextField::wordUnderCursor(float pointerX)
{
    return wordUnderCursor(letterUnderCursor(pointerX));
}

bool TextField::continueCursor(int32_t index, int32_t offset) const
{
    const int32_t at = index + offset;
    return at >= 0 && at < length(text) && isWordCharacter(text[static_cast<size_t>(at)]);
}

// Takes one step, then with jump set goes on to the edge of the word. In foo bar a forward jump
// from 0 stops at 3, and a backward one from 7 stops at 4. The first step is not bounded, so
// keyDown clamps the cursor afterwards.
void TextField::moveCursor(bool forward, bool jump)
{
    const int32_t limit = forward ? length(text) : 0;
    // Going forward, the character to cross is the one at the cursor; going back, it is the one
    // before.
    const int32_t charOffset = forward ? 0 : -1;
    cursor += forward ? 1 : -1;
    while (jump && (forward ? cursor < limit : cursor > limit) && continueCursor(cursor, charOffset))
    {
        cursor += forward ? 1 : -1;
    }
}

// ---- Focus traversal

namespace
{

// Scratch of the traversal: the candidates refused so far. Main thread only.
std::vector<TextField*>& refusedCandidates()
{
    static std::vector<TextField*> refused;
    return refused;
}

Vector2 stagePosition(const Actor& actor)
{
    // An actor's x and y are relative to its parent, so it is the parent that converts them;
    // without a parent they are used as they are.
    Vector2 at(actor.getX(), actor.getY());
    if (Group* parent = actor.getParent())
    {
        parent->localToStageCoordinates(at);
    }
    return at;
}

} // namespace

// Moves keyboard focus to the nearest eligible field in reading order, or in reverse order when up
// is true. A field that refuses focus becomes the new starting point, until one accepts or the
// candidates repeat.
void TextField::next(bool up)
{
    Stage* onStage = getStage();
    if (onStage == nullptr)
    {
        return;
    }
    std::vector<TextField*>& refused = refusedCandidates();
    refused.clear();
    const TextField* current = this;
    Vector2 currentCoords = stagePosition(*this);
    Vector2 bestCoords;
    while (true)
    {
        SnapshotArray<Actor*>& actors = onStage->getActors();
        TextField* best =
            findNextTextField(actors.items, actors.size, nullptr, bestCoords, currentCoords, up, current);
        if (best == nullptr)
        {
            const float big = std::numeric_limits<float>::max();
            // Nothing lies further on in this direction, so the search wraps: a reference point
            // beyond the opposite edge makes every field a candidate, and the first in order wins,
            // or the last when going up.
            currentCoords.set(up ? -big : big, up ? -big : big);
            best =
                findNextTextField(actors.items, actors.size, nullptr, bestCoords, currentCoords, up, current);
        }
        // A candidate met again closes the cycle: every candidate has refused.
        if (best != nullptr && std::find(refused.begin(), refused.end(), best) != refused.end())
        {
            break;
        }
        if (best == nullptr)
        {
            // No other field can take the focus at all, so the on-screen keyboard is put away.
            if (Zid::input != nullptr)
            {
                Zid::input->setOnscreenKeyboardVisible(false);
            }
            break;
        }
        if (onStage->setKeyboardFocus(best))
        {
            best->selectAll();
            break;
        }
        refused.push_back(best);
        // Only the current field is skipped by the search, so from here on the field that started
        // the traversal can be found as well.
        current = best;
        currentCoords = bestCoords;
    }
    refused.clear();
}

// Walks the actor tree, passing the best field so far and its coordinates through the recursion.
// The coordinates in bestCoords mean something only once best is set.
TextField* TextField::findNextTextField(const Actor* const* actors, int32_t count, TextField* best,
                                        Vector2& bestCoords, const Vector2& currentCoords, bool up,
                                        const TextField* current)
{
    for (int32_t i = 0; i < count; ++i)
    {
        Actor* actor = const_cast<Actor*>(actors[i]);
        if (auto* field = dynamic_cast<TextField*>(actor))
        {
            if (field == current || field->isDisabled() || !field->focusTraversal ||
                !field->ascendantsVisible())
            {
                continue;
            }
            const Vector2 actorCoords = stagePosition(*field);
            // Reading order on the stage, where y grows upwards: lower fields come later, and at
            // equal height the ones further right.
            const bool below = actorCoords.y < currentCoords.y ||
                               (actorCoords.y == currentCoords.y && actorCoords.x > currentCoords.x);
            if (below != up)
            {
                const bool better = best == nullptr || actorCoords.y > bestCoords.y ||
                                    (actorCoords.y == bestCoords.y && actorCoords.x < bestCoords.x);
                // Going down keeps the highest, leftmost candidate; going up inverts the test and
                // keeps the lowest, rightmost. From (0, 100) down, a field at (50, 100) beats one
                // at (0, 80).
                if (best == nullptr || better != up)
                {
                    best = field;
                    bestCoords = actorCoords;
                }
            }
        }
        else if (auto* group = dynamic_cast<Group*>(actor))
        {
            SnapshotArray<Actor*>& children = group->getChildren();
            best = findNextTextField(children.items, children.size, best, bestCoords, currentCoords, up,
                                     current);
        }
    }
    return best;
}

// ---- Layout and drawing

float TextField::getPrefWidth()
{
    // A fixed width, so typing does not change the layout around the field.
    return 150.0f;
}

float TextField::getPrefHeight()
{
    float topAndBottom = 0.0f;
    float minHeight = 0.0f;
    // All three backgrounds count, whatever the current state, so the height does not jump on
    // focus or disabling. Padding 8, text height 16 and minimum height 20 give 24.
    for (Drawable* background : {style->background, style->focusedBackground, style->disabledBackground})
    {
        if (background != nullptr)
        {
            topAndBottom = std::max(topAndBottom, background->getBottomHeight() + background->getTopHeight());
            minHeight = std::max(minHeight, background->getMinHeight());
        }
    }
    return std::max(topAndBottom + textHeight, minHeight);
}

Drawable* TextField::getBackgroundDrawable()
{
    // Disabled goes before focused, and a background the style lacks falls through to the next
    // choice.
    if (disabled && style->disabledBackground != nullptr)
    {
        return style->disabledBackground;
    }
    if (style->focusedBackground != nullptr && hasKeyboardFocus())
    {
        return style->focusedBackground;
    }
    return style->background;
}

// Works out scroll, visible range, text offset and selection box from the caret positions;
// renderOffset is minus the scrolled distance. Positions 0, 10, 20, 30, 40 in a width of 25 with
// the cursor at 4 scroll by 15, so glyphs 2 and 3 are visible and left-aligned text starts at
// offset 5.
void TextField::calculateOffsets()
{
    Drawable* background = getBackgroundDrawable();
    float visibleWidth = getWidth();
    if (background != nullptr)
    {
        visibleWidth -= background->getLeftWidth() + background->getRightWidth();
    }
    const float* p = glyphPositions.items;
    const int32_t n = glyphPositions.size;
    // The cursor indexes the positions from here on and again in drawCursor, so it is bounded
    // before the first use.
    cursor = std::clamp(cursor, 0, n - 1);

    // The scroll keeps one character on each side of the cursor in view, so that the text next to
    // it can be read while moving.
    const float distance = p[std::max(0, cursor - 1)] + renderOffset;
    if (distance <= 0.0f)
    {
        renderOffset -= distance;
    }
    else
    {
        const int32_t index = std::min(n - 1, cursor + 1);
        const float minX = p[index] - visibleWidth;
        if (-renderOffset < minX)
        {
            renderOffset = -minX;
        }
    }

    // Finds the smallest position from which the rest of the text fits. Scrolling further would
    // leave a gap at the right, for example after a deletion or when the field has grown wider.
    float maxOffset = 0.0f;
    const float textWidth = p[n - 1];
    for (int32_t i = n - 2; i >= 0; --i)
    {
        if (textWidth - p[i] > visibleWidth)
        {
            break;
        }
        maxOffset = p[i];
    }
    if (-renderOffset > maxOffset)
    {
        renderOffset = -maxOffset;
    }

    // The first position at or right of the scroll; ascending positions (no negative kerning)
    // allow a binary search, which keeps a long text's frame short.
    visibleTextStart = 0;
    float startX = 0.0f;
    const float scrolled = -renderOffset;
    if (positionsAscending)
    {
        const float* first = std::lower_bound(p, p + n, scrolled);
        if (first != p + n)
        {
            visibleTextStart = static_cast<int32_t>(first - p);
            startX = *first;
        }
    }
    else
    {
        for (int32_t i = 0; i < n; ++i)
        {
            if (p[i] >= scrolled)
            {
                visibleTextStart = i;
                startX = p[i];
                break;
            }
        }
    }

    int32_t end = visibleTextStart + 1;
    const float endX = visibleWidth - renderOffset;
    const int32_t last = std::min(length(displayText), n - 1);
    for (; end <= last; ++end)
    {
        if (p[end] > endX)
        {
            break;
        }
    }
    // The end is exclusive: the loop stops one past the last position that still fits.
    visibleTextEnd = std::max(0, end - 1);

    if ((textHAlign & Align::left) != 0)
    {
        textOffset = startX + renderOffset;
    }
    else
    {
        // The space left beside the visible text goes to the left for right alignment, and half of
        // it, rounded, for centre. Width 100 with 40 of visible text and no font offset gives 60
        // or 30.
        textOffset = visibleWidth - p[visibleTextEnd] - fontOffset + startX;
        if ((textHAlign & Align::center) != 0)
        {
            textOffset = std::floor(textOffset * 0.5f + 0.5f);
        }
    }

    if (hasSelection)
    {
        const int32_t minIndex = std::min(cursor, selectionStart);
        const int32_t maxIndex = std::max(cursor, selectionStart);
        // Both ends are measured from the first visible glyph and cut to the visible area, so a
        // selection that runs out of view does not draw outside the field.
        const float minX = std::max(p[minIndex] - p[visibleTextStart], -textOffset);
        const float maxX = std::min(p[maxIndex] - p[visibleTextStart], visibleWidth - textOffset);
        selectionX = minX;
        selectionWidth = maxX - minX - style->font->getData().cursorX;
    }
}

float TextField::getTextY(BitmapFont& font, Drawable* background)
{
    const float fieldHeight = getHeight();
    // Centres the text between the background's paddings. Height 40, top 4, bottom 6, text height
    // 16 and descent -3 give 5 + 21 = 26.
    float textY = textHeight / 2.0f + font.getDescent();
    if (background != nullptr)
    {
        const float bottom = background->getBottomHeight();
        textY += (fieldHeight - background->getTopHeight() - bottom) / 2.0f + bottom;
    }
    else
    {
        textY += fieldHeight / 2.0f;
    }
    if (font.usesIntegerPositions())
    {
        textY = std::trunc(textY);
    }
    return textY;
}

void TextField::draw(Batch& batch, float parentAlpha)
{
    validate();
    const bool focusedNow = hasKeyboardFocus();
    // Besides a change of focus, this catches a focused field whose blink task has stopped, as it
    // does on leaving the stage. The cursor starts visible in either case.
    if (focusedNow != focused || (focusedNow && !blinkTask->isScheduled()))
    {
        focused = focusedNow;
        blinkTask->cancel();
        cursorOn = focused;
        if (focused)
        {
            scheduleBlink();
        }
        else
        {
            keyRepeatTask->cancel();
        }
    }
    else if (!focusedNow)
    {
        cursorOn = false;
    }

    BitmapFont& font = *style->font;
    const Color* fontColor = style->fontColor;
    if (disabled && style->disabledFontColor != nullptr)
    {
        fontColor = style->disabledFontColor;
    }
    else if (focused && style->focusedFontColor != nullptr)
    {
        fontColor = style->focusedFontColor;
    }
    Drawable* selection = style->selection;
    Drawable* cursorPatch = style->cursor;
    Drawable* background = getBackgroundDrawable();

    const Color& tint = getColor();
    const float fieldX = getX();
    const float fieldY = getY();
    const float fieldWidth = getWidth();

    batch.setColor(tint.r, tint.g, tint.b, tint.a * parentAlpha);
    float bgLeftWidth = 0.0f;
    float bgRightWidth = 0.0f;
    if (background != nullptr)
    {
        background->draw(batch, fieldX, fieldY, fieldWidth, getHeight());
        bgLeftWidth = background->getLeftWidth();
        bgRightWidth = background->getRightWidth();
    }

    const float textY = getTextY(font, background);
    // Has to run before the selection, text and cursor are drawn, as all three read the offsets it
    // sets.
    calculateOffsets();

    // Drawn ahead of the text, so the glyphs stay on top of the highlight.
    if (focusedNow && hasSelection && selection != nullptr)
    {
        drawSelection(*selection, batch, font, fieldX + bgLeftWidth, fieldY + textY);
    }

    const float yOffset = font.isFlipped() ? -textHeight : 0.0f;
    const float alpha = tint.a * parentAlpha;
    if (displayText.empty())
    {
        // A focused field hides its message even while empty, unless it is disabled.
        if ((!focusedNow || disabled) && messageText.has_value())
        {
            BitmapFont& messageFont = style->messageFont != nullptr ? *style->messageFont : font;
            if (style->messageFontColor != nullptr)
            {
                const Color& c = *style->messageFontColor;
                messageFont.setColor(c.r, c.g, c.b, c.a * alpha);
            }
            else
            {
                messageFont.setColor(0.7f, 0.7f, 0.7f, alpha);
            }
            drawMessageText(batch, messageFont, fieldX + bgLeftWidth, fieldY + textY + yOffset,
                            fieldWidth - bgLeftWidth - bgRightWidth);
        }
    }
    else if (fontColor != nullptr)
    {
        const bool markup = font.getData().markupEnabled;
        // Matches the layout made in updateDisplayText, which also treats brackets as plain
        // characters; the shared flag is restored after drawing.
        font.getData().markupEnabled = false;
        font.setColor(fontColor->r, fontColor->g, fontColor->b, fontColor->a * alpha);
        drawText(batch, font, fieldX + bgLeftWidth, fieldY + textY + yOffset);
        font.getData().markupEnabled = markup;
    }

    if (!disabled && cursorOn && cursorPatch != nullptr)
    {
        drawCursor(*cursorPatch, batch, font, fieldX + bgLeftWidth, fieldY + textY);
    }
}

void TextField::drawSelection(Drawable& selection, Batch& batch, BitmapFont& font, float atX, float atY)
{
    // The incoming y is the top of the text, while the drawable starts at its lower edge: y 26,
    // text height 16 and descent -3 give a box from 13 to 29.
    selection.draw(batch, atX + textOffset + selectionX + fontOffset, atY - textHeight - font.getDescent(),
                   selectionWidth, textHeight);
}

void TextField::drawText(Batch& batch, BitmapFont& font, float atX, float atY)
{
    // Left-aligned whatever the field's alignment, because textOffset already contains it.
    font.draw(batch, displayText, atX + textOffset, atY, visibleTextStart, visibleTextEnd, 0.0f, Align::left,
              false);
}

void TextField::drawMessageText(Batch& batch, BitmapFont& font, float atX, float atY, float maxWidth)
{
    const std::u16string& message = *messageText;
    // Unlike the text, the message is not scrolled: the font aligns it within maxWidth and gets
    // the ellipsis for a message that is too long. The caller has checked that messageText is set.
    font.draw(batch, message, atX, atY, 0, length(message), maxWidth, textHAlign, false, &ELLIPSIS);
}

void TextField::drawCursor(Drawable& cursorPatch, Batch& batch, BitmapFont& font, float atX, float atY)
{
    const float* p = glyphPositions.items;
    cursorPatch.draw(batch,
                     atX + textOffset + p[cursor] - p[visibleTextStart] + fontOffset + font.getData().cursorX,
                     atY - textHeight - font.getDescent(), cursorPatch.getMinWidth(), textHeight);
}

// Turns a pointer x into the nearest caret index, undoing the offsets of the last
// calculateOffsets. With positions 0, 10, 20, an x of 14 gives 1 and 15 gives 2, as a tie goes
// right; beyond the ends the result is 0 or the last index.
int32_t TextField::letterUnderCursor(float pointerX)
{
    float at = pointerX;
    at -= textOffset + fontOffset - style->font->getData().cursorX - glyphPositions.items[visibleTextStart];
    if (Drawable* background = getBackgroundDrawable())
    {
        at -= background->getLeftWidth();
    }
    const float* p = glyphPositions.items;
    const int32_t n = glyphPositions.size;
    for (int32_t i = 1; i < n; ++i)
    {
        if (p[i] > at)
        {
            return p[i] - at <= at - p[i - 1] ? i : i - 1;
        }
    }
    return n - 1;
}

// ---- Blink and key repeat

void TextField::scheduleBlink()
{
    Timer::schedule(*blinkTask, blinkTime, blinkTime);
}

void TextField::restartBlink()
{
    // Shows the cursor at once and restarts the interval, so it does not blink away while the user
    // types or clicks.
    cursorOn = focused;
    blinkTask->cancel();
    if (focused)
    {
        scheduleBlink();
    }
}

void TextField::KeyRepeatTask::run()
{
    if (field.getStage() == nullptr)
    {
        cancel();
        return;
    }
    // Goes through the normal key handling, which reads ctrl and shift afresh, so a modifier
    // pressed or released during the repeat takes effect.
    field.inputListener->keyDown(blank, keycode);
}

// ---- The input listener

void TextField::TextFieldClickListener::clicked(InputEvent&, float x, float)
{
    // One tap does nothing beyond the cursor move made in touchDown, two select a word, three
    // everything, and a fourth clears the selection; a fifth counts as one again.
    const int32_t count = getTapCount() % 4;
    if (count == 0)
    {
        field.clearSelection();
    }
    if (count == 2)
    {
        const std::pair<int32_t, int32_t> word = field.wordUnderCursor(x);
        field.setSelection(word.first, word.second);
    }
    if (count == 3)
    {
        field.selectAll();
    }
}

bool TextField::TextFieldClickListener::touchDown(InputEvent& event, float x, float y, int32_t pointer,
                                                  int32_t button_)
{
    if (!ClickListener::touchDown(event, x, y, pointer, button_))
    {
        return false;
    }
    if (pointer == 0 && button_ != 0)
    {
        return false;
    }
    if (field.disabled)
    {
        // A disabled field still claims the touch but moves neither cursor nor focus.
        return true;
    }
    setCursorPosition(x, y);
    // The pressed spot becomes the fixed end of the selection; dragging moves only the cursor. The
    // selection is opened while still empty, and touchUp closes it if the pointer ends where it
    // began.
    field.selectionStart = field.cursor;
    if (Stage* stage = field.getStage())
    {
        stage->setKeyboardFocus(&field);
    }
    if (field.keyboard != nullptr)
    {
        field.keyboard->show(true);
    }
    field.hasSelection = true;
    return true;
}

void TextField::TextFieldClickListener::touchDragged(InputEvent& event, float x, float y, int32_t pointer)
{
    ClickListener::touchDragged(event, x, y, pointer);
    setCursorPosition(x, y);
}

void TextField::TextFieldClickListener::touchUp(InputEvent& event, float x, float y, int32_t pointer,
                                                int32_t button_)
{
    if (field.selectionStart == field.cursor)
    {
        field.hasSelection = false;
    }
    ClickListener::touchUp(event, x, y, pointer, button_);
}

void TextField::TextFieldClickListener::setCursorPosition(float x, float)
{
    field.cursor = field.letterUnderCursor(x);
    field.restartBlink();
}

void TextField::TextFieldClickListener::goHome(bool)
{
    // The ctrl flag makes no difference here: the start of the text is the target either way.
    field.cursor = 0;
}

void TextField::TextFieldClickListener::goEnd(bool)
{
    field.cursor = length(field.text);
}

// Handles ctrl shortcuts first, then cursor keys with or without shift. Keys that move the cursor
// or paste with ctrl also start the repeat timer, which calls this method again.
bool TextField::TextFieldClickListener::keyDown(InputEvent&, int32_t keycode)
{
    if (field.disabled)
    {
        return false;
    }
    field.restartBlink();
    if (!field.hasKeyboardFocus())
    {
        return false;
    }
    bool repeat = false;
    const bool ctrl = UIUtils::ctrl();
    // Word jumps are off in password mode, where they would give away where the words end.
    const bool jump = ctrl && !field.passwordMode;
    bool handled = true;

    if (ctrl)
    {
        switch (keycode)
        {
        case Input::Keys::V:
            // Without a clipboard the content is absent, and paste then does nothing.
            field.paste(field.clipboard != nullptr ? field.clipboard->getContents() : std::nullopt, true);
            repeat = true;
            break;
        case Input::Keys::C:
        case Input::Keys::INSERT:
            field.copy();
            return true;
        case Input::Keys::X:
            field.cut(true);
            return true;
        case Input::Keys::A:
            field.selectAll();
            return true;
        case Input::Keys::Z:
            field.undo();
            return true;
        default:
            // Not final: ctrl with an arrow, HOME or END is handled further down and sets this
            // back to true.
            handled = false;
        }
    }

    if (UIUtils::shift())
    {
        switch (keycode)
        {
        case Input::Keys::INSERT:
            field.paste(field.clipboard != nullptr ? field.clipboard->getContents() : std::nullopt, true);
            break;
        case Input::Keys::FORWARD_DEL:
            field.cut(true);
            break;
        default:
            break;
        }
        // Read after the clipboard keys above, since pasting and cutting move the cursor.
        const int32_t anchor = field.cursor;
        bool moved = true;
        switch (keycode)
        {
        case Input::Keys::LEFT:
            field.moveCursor(false, jump);
            repeat = true;
            handled = true;
            break;
        case Input::Keys::RIGHT:
            field.moveCursor(true, jump);
            repeat = true;
            handled = true;
            break;
        case Input::Keys::HOME:
            goHome(jump);
            handled = true;
            break;
        case Input::Keys::END:
            goEnd(jump);
            handled = true;
            break;
        default:
            moved = false;
        }
        // Only the first shifted move sets the anchor; later ones extend from it. From cursor 3,
        // shift and RIGHT twice select from 3 to 5.
        if (moved && !field.hasSelection)
        {
            field.selectionStart = anchor;
            field.hasSelection = true;
        }
    }
    else
    {
        switch (keycode)
        {
        case Input::Keys::LEFT:
            field.moveCursor(false, jump);
            field.clearSelection();
            repeat = true;
            handled = true;
            break;
        case Input::Keys::RIGHT:
            field.moveCursor(true, jump);
            field.clearSelection();
            repeat = true;
            handled = true;
            break;
        case Input::Keys::HOME:
            goHome(jump);
            field.clearSelection();
            handled = true;
            break;
        case Input::Keys::END:
            goEnd(jump);
            field.clearSelection();
            handled = true;
            break;
        default:
            break;
        }
    }
    // moveCursor can step to -1 or one past the end, so the cursor is brought back into the text
    // here.
    field.cursor = std::clamp(field.cursor, 0, length(field.text));
    if (repeat)
    {
        scheduleKeyRepeatTask(keycode);
    }
    return handled;
}

void TextField::TextFieldClickListener::scheduleKeyRepeatTask(int32_t keycode)
{
    KeyRepeatTask& task = *field.keyRepeatTask;
    // A call for the key already repeating leaves the timer alone; rescheduling it would bring the
    // longer initial wait back on each repeat.
    if (!task.isScheduled() || task.keycode != keycode)
    {
        task.keycode = keycode;
        task.cancel();
        Timer::schedule(task, keyRepeatInitialTime, keyRepeatTime);
    }
}

bool TextField::TextFieldClickListener::keyUp(InputEvent&, int32_t)
{
    if (field.disabled)
    {
        return false;
    }
    // Letting go of any key stops the repeat, not just the key that started it.
    field.keyRepeatTask->cancel();
    return true;
}

bool TextField::TextFieldClickListener::checkFocusTraversal(char16_t character)
{
    // TAB moves on everywhere, but a line break does so only on Android and iOS; elsewhere it goes
    // to typedEdit.
    return field.focusTraversal &&
           (character == TAB || ((character == CARRIAGE_RETURN || character == NEWLINE) &&
                                 (UIUtils::isAndroid() || UIUtils::isIos())));
}

bool TextField::TextFieldClickListener::keyTyped(InputEvent&, char16_t character)
{
    if (field.disabled)
    {
        return false;
    }
    switch (character)
    {
    case BACKSPACE:
    case TAB:
    case NEWLINE:
    case CARRIAGE_RETURN:
        break;
    default:
        // Other control characters are refused, so ctrl combinations do not end up in the text.
        if (character < 32)
        {
            return false;
        }
    }
    if (!field.hasKeyboardFocus())
    {
        return false;
    }
    // On a Mac, a character typed with SYM held belongs to a shortcut, so it is consumed without
    // being inserted.
    if (UIUtils::isMac() && Zid::input != nullptr && Zid::input->isKeyPressed(Input::Keys::SYM))
    {
        return true;
    }
    if (checkFocusTraversal(character))
    {
        field.next(UIUtils::shift());
    }
    else if (!field.typedEdit(character))
    {
        return true;
    }
    // Reached after a focus move as well as after an edit, and also when the change was cancelled;
    // only a refusal by the filter or the length limit skips it.
    if (field.listener != nullptr)
    {
        field.listener->keyTyped(field, character);
    }
    return true;
}

} // namespace zid
