#pragma once

// Buttons for the button tests: a clock for the visual press that the test moves by hand, and a
// change listener that notes every change event (target and the flag it saw) and can cancel.

#include "scene/Actor.hpp"
#include "scene/ui/Button.hpp"
#include "scene/utils/ChangeListener.hpp"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace zid::widgettest
{

// Milliseconds, shared by every clocked button of a test.
inline int64_t testClock = 1000;

template <typename Base> class Clocked : public Base
{
public:
    using Base::Base;

protected:
    int64_t visualPressClock() const override { return testClock; }
};

struct ChangeNote
{
    Actor* target;
    bool checkedDuringEvent;
};

class NotingChangeListener : public ChangeListener
{
public:
    void changed(ChangeEvent& event, Actor* actor) override
    {
        auto* button = dynamic_cast<Button*>(actor);
        notes.push_back(ChangeNote{actor, button != nullptr && button->isChecked()});
        if (cancelWhen && cancelWhen(actor))
        {
            event.cancel();
        }
    }
    std::vector<ChangeNote> notes;
    // Cancels the events for which it answers true.
    std::function<bool(Actor*)> cancelWhen;
};

} // namespace zid::widgettest
