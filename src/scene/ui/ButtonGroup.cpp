/*
 * Decides which button state changes a group accepts and keeps the matching records. canCheck both
 * answers and records, so changeCancelled must undo the record when the change does not go
 * through. Unchecking the last checked button from inside canCheck leads back into canCheck for
 * that button, so counts and limits can change during the call.
 */
#include "scene/ui/ButtonGroup.hpp"

#include "scene/ui/Button.hpp"
#include "utils/Errors.hpp"

namespace zid
{

ButtonGroup::ButtonGroup() = default;

ButtonGroup::~ButtonGroup()
{
    // Buttons can outlive the group, and their back pointers would dangle otherwise.
    for (int32_t i = 0; i < buttons.size; ++i)
    {
        buttons.items[i]->buttonGroup = nullptr;
    }
}

void ButtonGroup::add(Button* button)
{
    if (button == nullptr)
    {
        throw ArgumentError("button cannot be null.");
    }
    if (button->buttonGroup != nullptr && button->buttonGroup != this)
    {
        button->buttonGroup->remove(button);
    }
    else if (button->buttonGroup == this)
    {
        // Added again: it is already in the lists; take it out so that it is not listed twice.
        buttons.removeValue(button, true);
        checkedButtons.removeValue(button, true);
    }
    button->buttonGroup = nullptr;
    // Read before the flag is cleared and before the button is listed. With a minimum of 1, the
    // first button gives 0 < 1 and is checked; the second gives 1 < 1 and keeps its own state.
    const bool shouldCheck = button->isChecked() || buttons.size < minCheckCount;
    button->setChecked(false);
    button->buttonGroup = this;
    buttons.add(button);
    button->setChecked(shouldCheck);
}

void ButtonGroup::remove(Button* button)
{
    if (button == nullptr)
    {
        throw ArgumentError("button cannot be null.");
    }
    if (button->buttonGroup == this)
    {
        button->buttonGroup = nullptr;
    }
    buttons.removeValue(button, true);
    checkedButtons.removeValue(button, true);
}

bool ButtonGroup::canCheck(Button& button, bool newState)
{
    if (button.isChecked() == newState)
    {
        return false;
    }
    if (!newState)
    {
        if (checkedButtons.size <= minCheckCount)
        {
            return false;
        }
        checkedButtons.removeValue(&button, true);
        return true;
    }
    if (maxCheckCount != -1 && checkedButtons.size >= maxCheckCount)
    {
        if (!uncheckLast)
        {
            return false;
        }
        int32_t tries = 0;
        while (true)
        {
            const int32_t old = minCheckCount;
            // With the usual minimum of 1, the nested canCheck would refuse to uncheck the only
            // checked button (1 <= 1).
            minCheckCount = 0;
            if (lastChecked != nullptr)
            {
                lastChecked->setChecked(false);
            }
            minCheckCount = old;
            // Change handlers run by the unchecking may already have checked this button.
            if (button.isChecked() == newState)
            {
                return false;
            }
            if (checkedButtons.size < maxCheckCount)
            {
                break;
            }
            if (++tries >= 12)
            {
                // Twelve attempts did not bring the count below the maximum.
                return false;
            }
        }
    }
    checkedButtons.add(&button);
    lastChecked = &button;
    return true;
}

void ButtonGroup::changeCancelled(Button& button, bool newState, Button* previousLastChecked)
{
    if (newState)
    {
        checkedButtons.removeValue(&button, true);
        // A different button checked during the event stays the last checked one.
        if (lastChecked == &button)
        {
            lastChecked = previousLastChecked;
        }
    }
    else if (!checkedButtons.contains(&button, true))
    {
        checkedButtons.add(&button);
    }
}

void ButtonGroup::forget(Button& button)
{
    remove(&button);
    // remove keeps this pointer, which would soon dangle.
    if (lastChecked == &button)
    {
        lastChecked = nullptr;
    }
}

int32_t ButtonGroup::getCheckedIndex() const
{
    if (checkedButtons.size == 0)
    {
        return -1;
    }
    return buttons.indexOf(checkedButtons.first(), true);
}

} // namespace zid
