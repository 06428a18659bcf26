#pragma once

// A table that can be clicked. Its background follows its state (disabled, pressed, hovered,
// checked, keyboard-focused), every click while enabled toggles its checked flag, and each change
// of the flag fires a pooled change event that a listener may cancel to undo it. While pressed,
// checked or neither, the children are drawn shifted by the style's offsets. Any actors can sit in
// its cells.
//
// Ownership: the button owns its click listener; the style and its drawables stay the caller's
// (or the skin's). A button in a group leaves it when destroyed. Main thread only.

#include "scene/ui/ButtonStyle.hpp"
#include "scene/ui/Table.hpp"
#include "scene/utils/ClickListener.hpp"
#include "scene/utils/Disableable.hpp"

#include <cstdint>
#include <string>

namespace zid
{

class Batch;
class ButtonGroup;
class Drawable;
class Skin;

class Button : public Table, public Disableable
{
public:
    using ButtonStyle = zid::ButtonStyle;

    // Without a style: subclasses set one at once. Until then it has no background and measures
    // as its table alone.
    Button();
    // Sized to its preferred size. Throws ArgumentError "style cannot be null.".
    explicit Button(ButtonStyle* style);
    // Leaves its group.
    ~Button() override;

    // setChecked(checked, with the programmatic-events setting).
    void setChecked(bool checked);
    void toggle();
    bool isChecked() const noexcept { return isChecked_; }
    // The visual press: pressed, or within the click listener's visual press time of the touch-down.
    bool isPressed();
    bool isOver() const;
    ClickListener& getClickListener() noexcept { return clickListener; }
    bool isDisabled() const override { return isDisabled_; }
    // Only stores the flag: no event, the checked flag stays.
    void setDisabled(bool disabled) override;
    void setProgrammaticChangeEvents(bool programmaticChangeEvents_) noexcept
    {
        programmaticChangeEvents = programmaticChangeEvents_;
    }

    // Stores the style and takes its background for the current state at once. Throws
    // ArgumentError "style cannot be null.".
    virtual void setStyle(ButtonStyle* style_);
    ButtonStyle* getStyle() const noexcept { return style; }
    ButtonGroup* getButtonGroup() const noexcept { return buttonGroup; }
    // The style's drawable for the current state; none before a style is set.
    virtual Drawable* getBackgroundDrawable();

    void draw(Batch& batch, float parentAlpha) override;
    // At least the minimum sizes of `up`, `down` and `checked`; the minimum equals the preferred.
    float getPrefWidth() override;
    float getPrefHeight() override;
    float getMinWidth() override;
    float getMinHeight() override;

protected:
    // The one place the flag changes: asks the group, sets it, fires the event when asked and puts
    // the flag (and the group's record of this button) back when the event comes back cancelled.
    virtual void setChecked(bool checked, bool fireEvent);
    // The wall clock in milliseconds that the click listener's visual press runs on; tests replace
    // it so that they need not wait.
    virtual int64_t visualPressClock() const;
    bool isFocused() const;

    ButtonStyle* style = nullptr;
    bool isChecked_ = false;
    bool isDisabled_ = false;
    ButtonGroup* buttonGroup = nullptr;

private:
    friend class ButtonGroup;

    class Clicks : public ClickListener
    {
    public:
        explicit Clicks(Button& button_) : button(button_) {}
        void clicked(InputEvent& event, float x, float y) override;

    protected:
        int64_t millis() const override { return button.visualPressClock(); }

    private:
        Button& button;
    };

    // Moves every child by the offset (back again with the negated one).
    void shiftChildren(float dx, float dy);

    Clicks clickListener{*this};
    bool programmaticChangeEvents = true;
};

} // namespace zid
