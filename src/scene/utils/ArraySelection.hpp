#pragma once

// A selection over the items of an Array it reads but never changes (the owning widget's item
// list): shift-choices select the range from an anchor, and validate() re-checks the selection
// after the array changed. The array is not owned and must outlive the selection.
//
// A range choice of an item that is not in the array acts as a plain choice (the anchor then
// moves to it), rather than reading the array at a missing index. Main thread only.

#include "scene/utils/Selection.hpp"
#include "utils/Array.hpp"

#include <algorithm>

namespace zid
{

template <typename T> class ArraySelection : public Selection<T>
{
    using Base = Selection<T>;

public:
    explicit ArraySelection(Array<T>& array_) : array(&array_) {}

    void choose(const T& item) override
    {
        detail::checkItem(item);
        if (this->isDisabled_)
        {
            return;
        }
        if (!this->multiple)
        {
            Base::choose(item);
            return;
        }
        if (this->selected.size > 0 && UIUtils::shift() && hasRangeStart)
        {
            int32_t start = array->indexOf(rangeStart, false);
            int32_t end = array->indexOf(item, false);
            if (start >= 0 && end >= 0)
            {
                chooseRange(start, end);
                return;
            }
        }
        Base::choose(item);
        rangeStart = item;
        hasRangeStart = true;
    }

    // Drops the selected items the array no longer holds (calling changed() only, no event); a
    // required selection left empty takes the array's first element, and an empty array clears.
    void validate()
    {
        if (array->size == 0)
        {
            this->clear();
            return;
        }
        bool changedAny = false;
        auto& ordered = this->selected.orderedItems();
        for (int32_t i = ordered.size - 1; i >= 0; --i)
        {
            if (!array->contains(ordered.items[i], false))
            {
                this->selected.removeIndex(i);
                changedAny = true;
            }
        }
        if (this->required && this->selected.size == 0)
        {
            this->set(array->first());
        }
        else if (changedAny)
        {
            changed();
        }
    }

    // The anchor of range choices; none (the null value) without one.
    T getRangeStart() const { return hasRangeStart ? rangeStart : nullValue<T>(); }

protected:
    // Forgets the range anchor.
    void changed() override
    {
        hasRangeStart = false;
        rangeStart = nullValue<T>();
    }

    Array<T>* array;
    T rangeStart = nullValue<T>();
    bool hasRangeStart = false;

private:
    void chooseRange(int32_t start, int32_t end)
    {
        const T kept = rangeStart;
        this->snapshot();
        if (start > end)
        {
            std::swap(start, end);
        }
        if (!UIUtils::ctrl())
        {
            this->selected.clear(8);
        }
        for (int32_t i = start; i <= end; ++i)
        {
            this->selected.add(array->items[i]);
        }
        if (this->fireChangeEvent())
        {
            this->revert();
        }
        else
        {
            changed();
        }
        rangeStart = kept;
        hasRangeStart = true;
        this->cleanup();
    }
};

} // namespace zid
