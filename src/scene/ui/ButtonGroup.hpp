#pragma once

// Keeps between a minimum and a maximum number of its buttons checked at once; by default exactly
// one (a radio group), where checking another member unchecks the one checked last.
//
// `checkedButtons` lists the members whose checking the group accepted and whose unchecking it has
// not accepted since; a check or uncheck whose change event is cancelled gives the group its
// earlier record of that button back. `lastChecked` is kept when a member is removed, but never
// names a destroyed button.
//
// Ownership: the group refers to its buttons without owning them; a destroyed member leaves it and
// a destroyed group lets its members go. Main thread only.

#include "utils/Array.hpp"

#include <cstdint>

namespace zid
{

class Button;

class ButtonGroup
{
public:
    ButtonGroup();
    ButtonGroup(const ButtonGroup&) = delete;
    ButtonGroup& operator=(const ButtonGroup&) = delete;
    // Clears every member's group.
    virtual ~ButtonGroup();

    // Takes the button from any group, unchecks it outside the veto, then checks it through the
    // veto when it was checked or the group has fewer members than the minimum. Throws
    // ArgumentError "button cannot be null.".
    void add(Button* button);
    // Drops the button without changing its flag or firing anything. Throws ArgumentError
    // "button cannot be null.".
    void remove(Button* button);
    // Whether the member may change to `newState`; records the change when it may. At the maximum
    // with uncheckLast on, unchecks the last checked member first (at most twelve attempts).
    virtual bool canCheck(Button& button, bool newState);
    // The index in `buttons` of the first checked member, -1 when none is checked.
    int32_t getCheckedIndex() const;
    void setMinCheckCount(int32_t minCheckCount_) noexcept { minCheckCount = minCheckCount_; }
    // -1: no limit.
    void setMaxCheckCount(int32_t maxCheckCount_) noexcept { maxCheckCount = maxCheckCount_; }
    void setUncheckLast(bool uncheckLast_) noexcept { uncheckLast = uncheckLast_; }

    const Array<Button*>& getButtons() const noexcept { return buttons; }
    const Array<Button*>& getAllChecked() const noexcept { return checkedButtons; }
    // The first checked member, or none.
    Button* getChecked() const noexcept { return checkedButtons.size > 0 ? checkedButtons.first() : nullptr; }
    Button* getLastChecked() const noexcept { return lastChecked; }

private:
    friend class Button;

    // A member's change event was cancelled: undo what canCheck recorded for it.
    void changeCancelled(Button& button, bool newState, Button* previousLastChecked);
    // A member is being destroyed.
    void forget(Button& button);

    Array<Button*> buttons{true, 16};
    Array<Button*> checkedButtons{true, 1};
    int32_t minCheckCount = 1;
    int32_t maxCheckCount = 1;
    bool uncheckLast = true;
    Button* lastChecked = nullptr;
};

} // namespace zid
