#pragma once

// An Array whose removals wait while it is walked.
//
// Between begin() and end() (walks nest; the count is `iterating`) removals are recorded as
// indices and carried out at the outermost end(); a clear() is recorded as the size at that moment;
// appends go through at once (beyond the size a walker read, so first seen by the next walk);
// operations that would move or replace items (set, insert, swap, pop, sort, reverse, shuffle,
// truncate) raise StateError "Invalid between begin/end." and change nothing. So the
// items keep their indices for the whole walk, and walkers read the size once after begin() and
// fetch items with get(i).
//
// Removals are checked when recorded: removeIndex against the size (get's test and message),
// removeRange with the Array's range tests and messages, so every recorded index is valid when the
// outermost end() applies it. The recorded indices are kept strictly ascending without
// duplicates in one IntArray (created with capacity 0) and applied highest first, which keeps the
// lower ones valid for ordered and unordered lists alike.
//
// begin() and end() here are the walk markers, so range-for over a DelayedRemovalArray goes
// through the cached iterators explicitly: for (const T& item : array.iterator()). An iterator's
// remove() during a walk records the removal and steps on to the next item.
//
// Ownership and threads as for Array: main thread only, no lock.

#include "utils/Array.hpp"
#include "utils/Errors.hpp"
#include "utils/IntArray.hpp"

#include <cstdint>
#include <utility>

namespace zid
{

template <typename T> class DelayedRemovalArray : public Array<T>
{
public:
    using Array<T>::Array;

    // A copy of the items only: not walking, nothing recorded.
    DelayedRemovalArray(const DelayedRemovalArray& other) : Array<T>(other) {}
    DelayedRemovalArray(DelayedRemovalArray&& other) noexcept
        : Array<T>(std::move(other)), iterating(other.iterating), remove(std::move(other.remove)),
          clear_(other.clear_)
    {
        other.iterating = 0;
        other.clear_ = 0;
    }
    // Replaces the items. Throws StateError "Invalid between begin/end." while walking.
    DelayedRemovalArray& operator=(const DelayedRemovalArray& other)
    {
        if (this != &other)
        {
            beforeChange();
            Array<T>::operator=(other);
        }
        return *this;
    }
    // Replaces the items and takes over the walk state of `other`. Throws StateError
    // "Invalid between begin/end." while this list is walked.
    DelayedRemovalArray& operator=(DelayedRemovalArray&& other)
    {
        if (this != &other)
        {
            beforeChange();
            Array<T>::operator=(std::move(other));
            iterating = other.iterating;
            remove = std::move(other.remove);
            clear_ = other.clear_;
            other.iterating = 0;
            other.clear_ = 0;
        }
        return *this;
    }
    ~DelayedRemovalArray() override = default;

    // Starts a walk (walks nest).
    void begin() noexcept { ++iterating; }

    // Ends a walk; the outermost end() applies the recorded clear and removals. Throws
    // StateError "begin must be called before end." without a walk, changing nothing.
    void end()
    {
        if (iterating == 0)
        {
            throw StateError("begin must be called before end.");
        }
        --iterating;
        if (iterating > 0)
        {
            return;
        }
        if (clear_ > 0 && clear_ == this->size)
        {
            // Nothing was appended after the clear request.
            remove.clear();
            Array<T>::clear();
        }
        else
        {
            while (remove.size > 0)
            {
                const int32_t index = remove.pop();
                if (index >= clear_)
                {
                    this->removeIndex(index);
                }
            }
            for (int32_t i = clear_ - 1; i >= 0; --i)
            {
                this->removeIndex(i);
            }
        }
        clear_ = 0;
    }

    // While walking: checks the index as get does, records it and returns the item, which stays
    // in place until the outermost end(). Otherwise the Array's removal.
    T removeIndex(int32_t index) override
    {
        if (iterating == 0)
        {
            return Array<T>::removeIndex(index);
        }
        T value = this->get(index);
        record(index);
        return value;
    }

    // While walking: records the first match; false when nothing matches.
    bool removeValue(const T& value, bool identity) override
    {
        if (iterating == 0)
        {
            return Array<T>::removeValue(value, identity);
        }
        const int32_t index = this->indexOf(value, identity);
        if (index < 0)
        {
            return false;
        }
        record(index);
        return true;
    }

    // While walking: makes the Array's range tests (same messages), then records end down to start.
    void removeRange(int32_t start, int32_t end) override
    {
        if (iterating == 0)
        {
            Array<T>::removeRange(start, end);
            return;
        }
        this->checkRange(start, end);
        for (int32_t i = end; i >= start; --i)
        {
            record(i);
        }
    }

    // While walking: for each item of `other`, records the first item that matches it and is
    // neither recorded nor under the pending clear yet, which is what the removal would take once
    // the earlier ones were done. True when anything was recorded.
    bool removeAll(const Array<T>& other, bool identity) override
    {
        if (iterating == 0)
        {
            return Array<T>::removeAll(other, identity);
        }
        bool recorded = false;
        for (int32_t i = 0; i < other.size; ++i)
        {
            const T& item = other.items[i];
            const bool byIdentity = identity || isNull(item);
            for (int32_t j = clear_; j < this->size; ++j)
            {
                if (!isRecorded(j) && Array<T>::matches(item, this->items[j], byIdentity))
                {
                    record(j);
                    recorded = true;
                    break;
                }
            }
        }
        return recorded;
    }

    // While walking: records the current size as the pending clear; nothing else changes.
    void clear() override
    {
        if (iterating == 0)
        {
            Array<T>::clear();
            return;
        }
        clear_ = this->size;
    }

    // The number of begin() calls not yet matched by end().
    int32_t getIterating() const noexcept { return iterating; }
    // The recorded indices, ascending.
    const IntArray& getRemove() const noexcept { return remove; }
    // 0, or the size when a clear was requested during the walk.
    int32_t getClear() const noexcept { return clear_; }

protected:
    void beforeChange() override
    {
        if (iterating > 0)
        {
            throw StateError("Invalid between begin/end.");
        }
    }

private:
    // Records `index` unless the pending clear covers it or it is recorded already.
    void record(int32_t index)
    {
        if (index < clear_)
        {
            return;
        }
        for (int32_t i = 0; i < remove.size; ++i)
        {
            const int32_t recordedIndex = remove.items[i];
            if (recordedIndex == index)
            {
                return;
            }
            if (recordedIndex > index)
            {
                remove.insert(i, index);
                return;
            }
        }
        remove.add(index);
    }

    bool isRecorded(int32_t index) const noexcept
    {
        for (int32_t i = 0; i < remove.size; ++i)
        {
            if (remove.items[i] == index)
            {
                return true;
            }
        }
        return false;
    }

    int32_t iterating = 0;
    IntArray remove{0};
    int32_t clear_ = 0;
};

} // namespace zid
