/*
 * Turns clicks into changes of a checked flag and draws a table whose background and child offset
 * follow the button's state. A click arrives in Clicks::clicked() and goes on to the two-argument
 * setChecked(), where the group may refuse it and a listener may undo it. draw() works out the
 * background afresh from the flags, the click listener and the keyboard focus, so a state change
 * needs no extra call to show.
 */
#include "scene/ui/Button.hpp"

#include "Graphics.hpp"
#include "Zid.hpp"
#include "graphics/g2d/Batch.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/ButtonGroup.hpp"
#include "scene/utils/ChangeListener.hpp"
#include "scene/utils/Drawable.hpp"
#include "utils/Errors.hpp"
#include "utils/Pools.hpp"

#include <algorithm>
#include <chrono>
#include <initializer_list>

namespace zid
{

namespace
{

// Gives a pooled change event back also when a listener's error passes through.
class PooledChange
{
public:
    PooledChange() : event(Pools::obtain<ChangeListener::ChangeEvent>()) {}
    ~PooledChange() { Pools::free(event); }
    PooledChange(const PooledChange&) = delete;
    PooledChange& operator=(const PooledChange&) = delete;

    ChangeListener::ChangeEvent* event;
};

} // namespace

void Button::Clicks::clicked(InputEvent&, float, float)
{
    if (button.isDisabled())
    {
        return;
    }
    // Passes true, so a click fires the event whatever programmaticChangeEvents says; that setting
    // governs the one-argument setChecked() and toggle().
    button.setChecked(!button.isChecked_, true);
}

Button::Button()
{
    setTouchable(Touchable::enabled);
    addListener(&clickListener);
}

Button::Button(ButtonStyle* style_) : Button()
{
    // The style comes first because the preferred size depends on its drawables. Virtual calls
    // made here resolve to Button's versions, not to a subclass's overrides.
    setStyle(style_);
    setSize(getPrefWidth(), getPrefHeight());
}

Button::~Button()
{
    if (buttonGroup != nullptr)
    {
        buttonGroup->forget(*this);
    }
    // The listener is a member and dies before the Table base does, so the base must not still
    // hold its address.
    removeListener(&clickListener);
}

void Button::setChecked(bool checked)
{
    setChecked(checked, programmaticChangeEvents);
}

void Button::setChecked(bool checked, bool fireEvent)
{
    if (isChecked_ == checked)
    {
        return;
    }
    // Read before canCheck() runs, so that a cancelled change can hand the group its earlier
    // record whatever canCheck() does to it.
    Button* previousLastChecked = buttonGroup != nullptr ? buttonGroup->lastChecked : nullptr;
    if (buttonGroup != nullptr && !buttonGroup->canCheck(*this, checked))
    {
        return;
    }
    // Set before firing, so a listener that asks isChecked() sees the new state.
    isChecked_ = checked;
    if (fireEvent)
    {
        PooledChange change;
        if (fire(*change.event))
        {
            // True from fire() means cancelled. The flag is written directly rather than through
            // setChecked(), so the undo fires no second event.
            isChecked_ = !checked;
            if (buttonGroup != nullptr)
            {
                buttonGroup->changeCancelled(*this, checked, previousLastChecked);
            }
        }
    }
}

void Button::toggle()
{
    setChecked(!isChecked_);
}

bool Button::isPressed()
{
    return clickListener.isVisualPressed();
}

bool Button::isOver() const
{
    return clickListener.isOver();
}

void Button::setDisabled(bool disabled)
{
    isDisabled_ = disabled;
}

void Button::setStyle(ButtonStyle* style_)
{
    if (style_ == nullptr)
    {
        throw ArgumentError("style cannot be null.");
    }
    style = style_;
    setBackground(getBackgroundDrawable());
}

bool Button::isFocused() const
{
    return stage != nullptr && stage->getKeyboardFocus() == this;
}

Drawable* Button::getBackgroundDrawable()
{
    if (style == nullptr)
    {
        return nullptr;
    }
    // States are tried in order of precedence, and one without a drawable falls through to the
    // next. A disabled button without a `disabled` drawable can therefore still look pressed or
    // checked.
    if (isDisabled() && style->disabled != nullptr)
    {
        return style->disabled;
    }
    if (isPressed())
    {
        if (isChecked() && style->checkedDown != nullptr)
        {
            return style->checkedDown;
        }
        if (style->down != nullptr)
        {
            return style->down;
        }
    }
    const bool over = isOver();
    if (over)
    {
        if (isChecked())
        {
            if (style->checkedOver != nullptr)
            {
                return style->checkedOver;
            }
        }
        else if (style->over != nullptr)
        {
            return style->over;
        }
    }
    const bool focused = isFocused();
    if (isChecked())
    {
        if (focused && style->checkedFocused != nullptr)
        {
            return style->checkedFocused;
        }
        if (style->checked != nullptr)
        {
            return style->checked;
        }
        // `over` was passed over above for a checked button, to let the checked drawables win. It
        // is used here when neither of them applies.
        if (over && style->over != nullptr)
        {
            return style->over;
        }
    }
    if (focused && style->focused != nullptr)
    {
        return style->focused;
    }
    return style->up;
}

void Button::shiftChildren(float dx, float dy)
{
    SnapshotArray<Actor*>& kids = getChildren();
    for (int32_t i = 0; i < kids.size; ++i)
    {
        kids.items[i]->moveBy(dx, dy);
    }
}

void Button::draw(Batch& batch, float parentAlpha)
{
    // Settles the layout before the shift, so that the offsets are added to current positions.
    validate();
    setBackground(getBackgroundDrawable());

    float offsetX = 0.0f;
    float offsetY = 0.0f;
    if (style != nullptr)
    {
        // A disabled button takes the unpressed offsets, even when it is checked.
        if (isPressed() && !isDisabled())
        {
            offsetX = style->pressedOffsetX;
            offsetY = style->pressedOffsetY;
        }
        else if (isChecked() && !isDisabled())
        {
            offsetX = style->checkedOffsetX;
            offsetY = style->checkedOffsetY;
        }
        else
        {
            offsetX = style->unpressedOffsetX;
            offsetY = style->unpressedOffsetY;
        }
    }
    if (offsetX != 0.0f || offsetY != 0.0f)
    {
        // The children really move, but just for the time of the table's drawing; an offset of (1,
        // -1) is taken back with (-1, 1).
        shiftChildren(offsetX, offsetY);
        Table::draw(batch, parentAlpha);
        shiftChildren(-offsetX, -offsetY);
    }
    else
    {
        Table::draw(batch, parentAlpha);
    }

    // A tap shorter than the visual press still shows pressed: keep frames coming until it ends.
    if (stage != nullptr && stage->getActionsRequestRendering() && isPressed() != clickListener.isPressed() &&
        Zid::graphics != nullptr)
    {
        Zid::graphics->requestRendering();
    }
}

float Button::getPrefWidth()
{
    float w = Table::getPrefWidth();
    if (style != nullptr)
    {
        // The other drawables do not count towards the size. A table width of 40 with minimum
        // widths of 64 for `up` and 60 for `down` gives 64.
        for (const Drawable* d : {style->up, style->down, style->checked})
        {
            if (d != nullptr)
            {
                w = std::max(w, d->getMinWidth());
            }
        }
    }
    return w;
}

float Button::getPrefHeight()
{
    float h = Table::getPrefHeight();
    if (style != nullptr)
    {
        for (const Drawable* d : {style->up, style->down, style->checked})
        {
            if (d != nullptr)
            {
                h = std::max(h, d->getMinHeight());
            }
        }
    }
    return h;
}

float Button::getMinWidth()
{
    // Goes through the virtual getter, so a subclass that overrides the preferred width changes
    // the minimum with it.
    return getPrefWidth();
}

float Button::getMinHeight()
{
    return getPrefHeight();
}

int64_t Button::visualPressClock() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace zid
