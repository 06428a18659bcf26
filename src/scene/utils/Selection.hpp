#pragma once

// The selection model of the widgets that let the user pick items (lists, trees, select boxes): an
// ordered set of selected items with a few options. Every change is reported to the owning actor as
// a pooled ChangeEvent; a listener that cancels it makes the selection restore exactly its former
// items in their former order.
//
// Items are elements as the engine's containers treat them (utils/ObjectTraits.hpp): usually
// pointers the selection does not own, compared by their own equality; a null pointer is refused
// with ArgumentError "item cannot be null.". Modifier keys are read through UIUtils at the moment
// of the call. Main thread only; listeners run inside the operation that fired the event.
//
// Storage: emptying the live set trims its table to 8 slots, emptying the snapshot to 32, so a
// large selection does not keep a large table afterwards.

#include "scene/utils/Disableable.hpp"
#include "scene/utils/UIUtils.hpp"
#include "utils/Errors.hpp"
#include "utils/ObjectTraits.hpp"
#include "utils/OrderedSet.hpp"

#include <cstdint>
#include <string>

namespace zid
{

class Actor;

namespace detail
{

// Fires one pooled ChangeEvent at `actor` (nothing without one); true when a listener cancelled it.
// The event goes back to its pool also when a listener throws.
bool fireSelectionChange(Actor* actor);

template <typename T> void checkItem(const T& item)
{
    if (isNull(item))
    {
        throw ArgumentError("item cannot be null.");
    }
}

} // namespace detail

template <typename T> class Selection : public Disableable
{
public:
    Selection() = default;
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;
    ~Selection() override = default;

    // The actor that receives the change events; none fires nothing and cancels nothing.
    void setActor(Actor* actor_) { actor = actor_; }
    Actor* getActor() const { return actor; }

    // The user's choice of one item: with ctrl held it toggles the item (never removing the last
    // one of a required selection; only adding with `multiple` on), else it leaves exactly the item.
    // Throws ArgumentError for a null item.
    virtual void choose(const T& item)
    {
        detail::checkItem(item);
        if (isDisabled_)
        {
            return;
        }
        snapshot();
        try
        {
            const bool ctrl = UIUtils::ctrl();
            if (ctrl && selected.contains(item))
            {
                if (required && selected.size == 1)
                {
                    cleanup();
                    return;
                }
                selected.remove(item);
            }
            else
            {
                if (!multiple || !ctrl)
                {
                    if (selected.size == 1 && selected.contains(item))
                    {
                        cleanup();
                        return;
                    }
                    selected.clear(8);
                }
                selected.add(item);
            }
            if (fireChangeEvent())
            {
                revert();
            }
            else
            {
                changed();
            }
        }
        catch (...)
        {
            cleanup();
            throw;
        }
        cleanup();
    }

    // Makes `item` the only selected item; nothing when it already is (the very same object).
    void set(const T& item)
    {
        detail::checkItem(item);
        if (selected.size == 1 && identical(selected.first(), item))
        {
            return;
        }
        snapshot();
        selected.clear(8);
        selected.add(item);
        if (programmaticChangeEvents && fireChangeEvent())
        {
            revert();
        }
        else
        {
            changed();
        }
        cleanup();
    }

    // Adds one item at the end; nothing when it is selected already.
    void add(const T& item)
    {
        detail::checkItem(item);
        if (!selected.add(item))
        {
            return;
        }
        if (programmaticChangeEvents && fireChangeEvent())
        {
            selected.remove(item);
        }
        else
        {
            changed();
        }
    }

    // Adds every element not yet selected, in order. A null element throws, keeping the elements
    // before it and firing nothing.
    void addAll(const Array<T>& array)
    {
        bool added = false;
        snapshot();
        for (int32_t i = 0; i < array.size; ++i)
        {
            const T& item = array.items[i];
            if (isNull(item))
            {
                cleanup();
                detail::checkItem(item);
            }
            if (selected.add(item))
            {
                added = true;
            }
        }
        if (added)
        {
            if (programmaticChangeEvents && fireChangeEvent())
            {
                revert();
            }
            else
            {
                changed();
            }
        }
        cleanup();
    }

    void clear()
    {
        if (selected.size == 0)
        {
            return;
        }
        snapshot();
        selected.clear(8);
        if (programmaticChangeEvents && fireChangeEvent())
        {
            revert();
        }
        else
        {
            changed();
        }
        cleanup();
    }

    // False for a null item.
    bool contains(const T& item) const { return !isNull(item) && selected.contains(item); }

    // The item in the set's lowest occupied slot (with several selected, not necessarily the
    // earliest chosen); the null value when empty.
    T first() const { return selected.size == 0 ? nullValue<T>() : selected.first(); }

    // The live set; callers may read it and reorder its ordered items.
    OrderedSet<T>& items() { return selected; }
    const OrderedSet<T>& items() const { return selected; }

    int32_t size() const { return selected.size; }
    bool notEmpty() const { return selected.size > 0; }
    bool isEmpty() const { return selected.size == 0; }

    // The set's cached iterator: in insertion order, not to be nested.
    auto begin() { return selected.begin(); }
    auto end() { return selected.end(); }

    // Fires one change event at the actor; true when it was cancelled.
    virtual bool fireChangeEvent() { return detail::fireSelectionChange(actor); }

    void setDisabled(bool disabled) override { isDisabled_ = disabled; }
    bool isDisabled() const override { return isDisabled_; }
    void setMultiple(bool multiple_) { multiple = multiple_; }
    bool getMultiple() const { return multiple; }
    void setRequired(bool required_) { required = required_; }
    bool getRequired() const { return required; }
    void setProgrammaticChangeEvents(bool on) { programmaticChangeEvents = on; }
    bool getProgrammaticChangeEvents() const { return programmaticChangeEvents; }

    // "{a, b}" in insertion order, "{}" when empty.
    virtual std::u16string toString() const { return selected.toString(); }

protected:
    // Called after a change that was not cancelled.
    virtual void changed() {}

    void snapshot()
    {
        old.clear();
        old.addAll(selected);
    }
    void revert()
    {
        selected.clear();
        selected.addAll(old);
    }
    void cleanup() { old.clear(32); }

    Actor* actor = nullptr;
    OrderedSet<T> selected;
    OrderedSet<T> old;
    bool isDisabled_ = false;
    bool multiple = false;
    bool required = false;
    bool programmaticChangeEvents = true;
};

} // namespace zid
