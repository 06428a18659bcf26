#pragma once

// A single-line text editor: one line of text with an insertion cursor, a selection, a one-step
// undo, clipboard copy, cut and paste, a password mode, a maximum length, a character filter, a
// change event that a listener may cancel, a grey message text while empty, Tab traversal between
// fields, a blinking cursor and key repeat.
//
// Sections of TextField.cpp: construction and style, the text model and editing, words and cursor
// steps, focus traversal, layout and drawing, the input listener and the two timer tasks.
//
// Text is 16-bit units: positions, lengths and limits count units, so a character beyond U+FFFF
// is two units and a backspace removes one of them. The display (displayText, its glyph layout and
// the caret positions) is rebuilt after every edit that stands and by the display options, never
// per frame; drawing only scans the stored positions.
//
// Ownership: the field owns its input listener, its glyph layout, its glyph positions, its
// password buffer and its two timer tasks (members, so they are cancelled and withdrawn from any
// hand-over when the field goes: nothing runs for a destroyed field). Style, fonts, drawables,
// clipboard, filter, listener and on-screen keyboard are shared and must outlive the field.
//
// Mends: focus traversal tries each candidate at most once, so a field that holds the focus while
// it is no candidate itself (hidden) cannot loop when every other candidate refuses the focus; the
// focus then stays where it was. When the font cannot draw the password character (and has no
// missing glyph), the mask is '*' when the font has it, else the font's first glyph.
//
// Main thread only: input events, the timer tasks (run by the engine timer on the main thread),
// the change event pool and the class-wide traversal scratch.

#include "graphics/g2d/GlyphLayout.hpp"
#include "scene/InputEvent.hpp"
#include "scene/ui/TextFieldStyle.hpp"
#include "scene/ui/Widget.hpp"
#include "scene/utils/ClickListener.hpp"
#include "scene/utils/Disableable.hpp"
#include "utils/FloatArray.hpp"
#include "utils/Timer.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zid
{

class BitmapFont;
class Clipboard;
class Drawable;
class Skin;
class Vector2;

class TextField : public Widget, public Disableable
{
public:
    using TextFieldStyle = zid::TextFieldStyle;

    // Decides which typed and pasted characters may enter the text.
    class TextFieldFilter
    {
    public:
        virtual ~TextFieldFilter() = default;
        virtual bool acceptChar(TextField& textField, char16_t c) = 0;

        // Accepts the digits 0..9 only.
        class DigitsOnlyFilter;
    };

    // Told about every typed character that reaches the field, after its edit.
    class TextFieldListener
    {
    public:
        virtual ~TextFieldListener() = default;
        virtual void keyTyped(TextField& textField, char16_t c) = 0;
    };

    class OnscreenKeyboard
    {
    public:
        virtual ~OnscreenKeyboard() = default;
        virtual void show(bool visible) = 0;
    };

    // Passes the request to the input's on-screen keyboard switch (the desktop ignores it).
    class DefaultOnscreenKeyboard : public OnscreenKeyboard
    {
    public:
        void show(bool visible) override;
    };

    class TextFieldClickListener;
    class KeyRepeatTask;

    static constexpr char16_t BACKSPACE = 8;
    static constexpr char16_t TAB = 9;
    static constexpr char16_t NEWLINE = 10;
    static constexpr char16_t CARRIAGE_RETURN = 13;
    static constexpr char16_t DELETE = 127;
    // Code 149, the bullet's place in Windows-1252, not U+2022.
    static constexpr char16_t BULLET = 149;

    // Seconds before the first repeat of a held key and between repeats; shared by every field.
    static inline float keyRepeatInitialTime = 0.4f;
    static inline float keyRepeatTime = 0.1f;

    // `text` absent counts as empty; it is filtered as by setText. Throws ArgumentError "style
    // cannot be null." and, without an application, StateError "Zid.app not available.".
    TextField(std::optional<std::u16string_view> text, const TextFieldStyle* style);
    // The skin's "default" text field style.
    TextField(std::optional<std::u16string_view> text, Skin& skin);
    TextField(std::optional<std::u16string_view> text, Skin& skin, const std::u16string& styleName);
    ~TextField() override;

    // ---- Style
    // Throws ArgumentError "style cannot be null.".
    virtual void setStyle(const TextFieldStyle* style_);
    virtual const TextFieldStyle& getStyle() const { return *style; }
    virtual InputListener& getDefaultInputListener() { return *inputListener; }

    // ---- Text
    virtual void setText(std::optional<std::u16string_view> str);
    virtual const std::u16string& getText() const { return text; }
    virtual void appendText(std::optional<std::u16string_view> str);
    virtual void setProgrammaticChangeEvents(bool enabled) { programmaticChangeEvents = enabled; }
    virtual bool getProgrammaticChangeEvents() const { return programmaticChangeEvents; }

    // ---- Selection and cursor
    // Throws ArgumentError "selectionStart must be >= 0" / "selectionEnd must be >= 0".
    virtual void setSelection(int32_t selectionStart_, int32_t selectionEnd);
    virtual void selectAll();
    virtual void clearSelection() { hasSelection = false; }
    // The selected text; empty without a selection.
    virtual std::u16string getSelection() const;
    virtual int32_t getSelectionStart() const { return selectionStart; }
    // Throws ArgumentError "cursorPosition must be >= 0".
    virtual void setCursorPosition(int32_t cursorPosition);
    virtual int32_t getCursorPosition() const { return cursor; }

    // ---- Clipboard
    // Nothing without a selection or in password mode.
    virtual void copy();
    virtual void cut();
    virtual void setClipboard(Clipboard* clipboard_) { clipboard = clipboard_; }

    // ---- Options
    virtual void setMaxLength(int32_t maxLength_) { maxLength = maxLength_; }
    virtual int32_t getMaxLength() const { return maxLength; }
    virtual void setOnlyFontChars(bool onlyFontChars_) { onlyFontChars = onlyFontChars_; }
    virtual void setTextFieldFilter(TextFieldFilter* filter_) { filter = filter_; }
    virtual TextFieldFilter* getTextFieldFilter() const { return filter; }
    virtual void setTextFieldListener(TextFieldListener* listener_) { listener = listener_; }
    virtual void setPasswordMode(bool passwordMode_);
    virtual bool isPasswordMode() const { return passwordMode; }
    virtual void setPasswordCharacter(char16_t passwordCharacter_);
    virtual void setMessageText(std::optional<std::u16string> messageText_)
    {
        messageText = std::move(messageText_);
    }
    virtual const std::optional<std::u16string>& getMessageText() const { return messageText; }
    // Only stores the flag: text, cursor and selection stay.
    void setDisabled(bool disabled_) override { disabled = disabled_; }
    bool isDisabled() const override { return disabled; }
    virtual void setFocusTraversal(bool focusTraversal_) { focusTraversal = focusTraversal_; }
    virtual bool getFocusTraversal() const { return focusTraversal; }
    virtual void setOnscreenKeyboard(OnscreenKeyboard* keyboard_) { keyboard = keyboard_; }
    virtual OnscreenKeyboard* getOnscreenKeyboard() const { return keyboard; }
    // Align bits; only left and center are tested (neither: right).
    virtual void setAlignment(int32_t alignment) { textHAlign = alignment; }
    virtual int32_t getAlignment() const { return textHAlign; }
    virtual void setBlinkTime(float seconds) { blinkTime = seconds; }

    // ---- Focus traversal
    // Moves the keyboard focus to the next field in reading order (up: the previous one), wrapping
    // around, and selects its text; nothing off a stage.
    virtual void next(bool up);

    // ---- Words
    // A letter or a digit by Unicode category; the underscore separates words.
    virtual bool isWordCharacter(char16_t c) const;
    // (start, end) of the word at index; (length, 0) at or past the end.
    virtual std::pair<int32_t, int32_t> wordUnderCursor(int32_t index);

    // ---- Layout and drawing
    // 150 whatever the text.
    float getPrefWidth() override;
    float getPrefHeight() override;
    void draw(Batch& batch, float parentAlpha) override;
    // The caret index nearest to a field-relative x; exactly halfway, the later one.
    virtual int32_t letterUnderCursor(float pointerX);

    // What the listener, the tasks and tests read of the display.
    const std::u16string& getDisplayText() const { return displayText; }
    const FloatArray& getGlyphPositions() const { return glyphPositions; }
    float getTextHeight() const { return textHeight; }
    int32_t getVisibleTextStart() const { return visibleTextStart; }
    int32_t getVisibleTextEnd() const { return visibleTextEnd; }
    float getRenderOffset() const { return renderOffset; }
    bool isCursorOn() const { return cursorOn; }
    Timer::Task& getBlinkTask();
    KeyRepeatTask& getKeyRepeatTask();

protected:
    // Hook of the constructor: makes the input listener.
    virtual void initialize();
    virtual std::unique_ptr<InputListener> createInputListener();

    // ---- The editing core
    // Replaces the selection by content, filtered; absent content does nothing.
    virtual void paste(std::optional<std::u16string_view> content, bool fireChangeEvent);
    virtual void cut(bool fireChangeEvent);
    // Removes the selection; returns its start as the new cursor. The display is not rebuilt.
    virtual int32_t delete_(bool fireChangeEvent);
    virtual std::u16string insert(int32_t position, std::u16string_view insertion,
                                  std::u16string_view into) const;
    // Sets the text and fires a pooled change event; a cancel restores oldText. Whether the change
    // stands (false for equal texts, which fire nothing).
    virtual bool changeText(const std::u16string& oldText, const std::u16string& newText);
    virtual bool withinMaxLength(int32_t size) const { return maxLength <= 0 || size < maxLength; }
    virtual void updateDisplayText();
    // The typed edit of one character; false when the filter or the maximum length refused it.
    virtual bool typedEdit(char16_t c);
    // The undo key: swaps the text with the undo text.
    virtual void undo();
    virtual std::pair<int32_t, int32_t> wordUnderCursor(float pointerX);
    virtual void moveCursor(bool forward, bool jump);
    virtual bool continueCursor(int32_t index, int32_t offset) const;

    // The wall clock in milliseconds, read by the undo snapshot rule.
    virtual int64_t millis() const;
    // The monotonic clock in nanoseconds, read by the input listener's tap count.
    virtual int64_t nanoTime() const;

    virtual Drawable* getBackgroundDrawable();
    virtual void calculateOffsets();
    virtual float getTextY(BitmapFont& font, Drawable* background);
    virtual void drawSelection(Drawable& selection, Batch& batch, BitmapFont& font, float atX, float atY);
    virtual void drawText(Batch& batch, BitmapFont& font, float atX, float atY);
    virtual void drawMessageText(Batch& batch, BitmapFont& font, float atX, float atY, float maxWidth);
    virtual void drawCursor(Drawable& cursorPatch, Batch& batch, BitmapFont& font, float atX, float atY);

    std::u16string text;
    int32_t cursor = 0;
    int32_t selectionStart = 0;
    bool hasSelection = false;
    bool writeEnters = false;
    std::u16string undoText;
    int64_t lastChangeTime = 0;
    int32_t maxLength = 0;
    bool onlyFontChars = true;
    TextFieldFilter* filter = nullptr;
    TextFieldListener* listener = nullptr;
    bool programmaticChangeEvents = false;
    bool passwordMode = false;
    char16_t passwordCharacter = BULLET;
    std::optional<std::u16string> messageText;
    bool disabled = false;
    Clipboard* clipboard = nullptr;
    DefaultOnscreenKeyboard defaultKeyboard;
    OnscreenKeyboard* keyboard = &defaultKeyboard;
    bool focusTraversal = true;
    const TextFieldStyle* style = nullptr;

    std::u16string displayText;
    GlyphLayout layout;
    FloatArray glyphPositions;
    float fontOffset = 0.0f;
    float textHeight = 0.0f;

    int32_t textHAlign = 8;
    float textOffset = 0.0f;
    float renderOffset = 0.0f;
    int32_t visibleTextStart = 0;
    int32_t visibleTextEnd = 0;
    float selectionX = 0.0f;
    float selectionWidth = 0.0f;

    bool focused = false;
    bool cursorOn = false;
    float blinkTime = 0.32f;

private:
    friend class TextFieldClickListener;
    friend class KeyRepeatTask;
    class BlinkTask;

    // Cancels the blink and, when focused, schedules it again: the cursor shows for one blink.
    void restartBlink();
    void scheduleBlink();
    // The masking character: the password character, or what the font can draw in its place.
    char16_t maskCharacter() const;
    // The search of next(): the best candidate among `actors` and below, kept in best/bestCoords.
    static TextField* findNextTextField(const Actor* const* actors, int32_t count, TextField* best,
                                        Vector2& bestCoords, const Vector2& currentCoords, bool up,
                                        const TextField* current);

    // changeText for a text already changed in place: fires the event; a cancel restores oldText.
    bool commitChange(const std::u16string& oldText);

    // Scratch of the display rebuild (CR and LF as spaces) and of the typed edit (the old text).
    std::u16string laidOut;
    std::u16string editScratch;
    // Whether the caret positions never decrease, so calculateOffsets may search them.
    bool positionsAscending = true;
    std::u16string passwordBuffer;

    std::unique_ptr<InputListener> inputListener;
    // Last, so the tasks are cancelled before anything they touch is gone.
    std::unique_ptr<BlinkTask> blinkTask;
    std::unique_ptr<KeyRepeatTask> keyRepeatTask;
};

class TextField::TextFieldFilter::DigitsOnlyFilter : public TextField::TextFieldFilter
{
public:
    bool acceptChar(TextField& textField, char16_t c) override;
};

// The field's pointer and keyboard handling. Belongs to one field, which owns it.
class TextField::TextFieldClickListener : public ClickListener
{
public:
    explicit TextFieldClickListener(TextField& field_) : field(field_) {}

    void clicked(InputEvent& event, float x, float y) override;
    bool touchDown(InputEvent& event, float x, float y, int32_t pointer, int32_t button_) override;
    void touchDragged(InputEvent& event, float x, float y, int32_t pointer) override;
    void touchUp(InputEvent& event, float x, float y, int32_t pointer, int32_t button_) override;
    // Reads nothing of the event: the key repeat calls it with a blank one.
    bool keyDown(InputEvent& event, int32_t keycode) override;
    bool keyUp(InputEvent& event, int32_t keycode) override;
    bool keyTyped(InputEvent& event, char16_t character) override;

protected:
    // The cursor to the character under x; restarts the blink.
    virtual void setCursorPosition(float x, float y);
    virtual void goHome(bool jump);
    virtual void goEnd(bool jump);
    virtual void scheduleKeyRepeatTask(int32_t keycode);
    // Tab with traversal on (CR and LF too on Android and iOS).
    virtual bool checkFocusTraversal(char16_t character);

    int64_t nanoTime() const override { return field.nanoTime(); }
    int64_t millis() const override { return field.millis(); }

    TextField& field;
};

// Repeats one key on the engine timer while it is held.
class TextField::KeyRepeatTask : public Timer::Task
{
public:
    explicit KeyRepeatTask(TextField& field_) : field(field_) {}
    // Cancels itself once the field is off its stage; else runs the key press path again.
    void run() override;

    int32_t keycode = 0;

private:
    TextField& field;
    InputEvent blank;
};

} // namespace zid
