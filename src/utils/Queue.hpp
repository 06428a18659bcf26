#pragma once

// Queue: items in a ring buffer, appended at the tail, read by their position from the head and
// removable at any position; a removal shifts whichever side of the ring the item lies on (the
// tail side, except for an item between `head` and the end of the storage of a wrapped queue).
//
// Invariants: the items occupy `size` slots from `head`, wrapping from the last slot to slot 0;
// `tail` = (head + size) mod capacity; both below the capacity; a full queue has head == tail;
// slots not holding an item hold the null value. New queue: capacity 16, no items.
// Pointer items are references the queue does not own.
//
// Iteration: iterator() (and a range-for over the queue) hands out one of two cached iterators,
// invalidating the other, whose next hasNext() or next() throws ZidRuntimeException
// "#iterator() cannot be used nested.".
//
// Costs: addLast is amortised O(1) (the storage doubles when full); get is O(1); a removal moves
// the items on one side of the removed one. Not thread-safe: a queue belongs to one thread.

#include "utils/detail/HashTable.hpp"

#include <memory>
#include <string>
#include <vector>

namespace zid
{

template <typename T> class Queue
{
public:
    class QueueIterator
    {
    public:
        // Position of the next item, counted from the head.
        int32_t index = 0;
        bool valid = true;

        explicit QueueIterator(Queue& owner) : queue(owner) {}
        QueueIterator(const QueueIterator&) = delete;
        QueueIterator& operator=(const QueueIterator&) = delete;

        void reset() noexcept { index = 0; }

        // Throws ZidRuntimeException when invalidated by a later request.
        bool hasNext() const
        {
            if (!valid)
            {
                throw ZidRuntimeException(detail::NESTED_ITERATOR);
            }
            return index < queue.size;
        }

        // Throws NoSuchElementError (message: the position) at the end, then
        // ZidRuntimeException when invalidated.
        T& next()
        {
            if (index >= queue.size)
            {
                throw NoSuchElementError(std::to_string(index));
            }
            if (!valid)
            {
                throw ZidRuntimeException(detail::NESTED_ITERATOR);
            }
            return queue.get(index++);
        }

        // Removes the item before the position (the one the last next() returned). Before any
        // next() this asks for position -1 and throws IndexError
        // "index can't be < 0: -1"; the position moves back only when the removal succeeded.
        // Validity is not tested.
        void remove()
        {
            queue.removeIndex(index - 1);
            --index;
        }

        QueueIterator& iterator() noexcept { return *this; }
        detail::LoopCursor<QueueIterator> begin() { return detail::LoopCursor<QueueIterator>(*this); }
        detail::LoopEnd end() const noexcept { return {}; }

    private:
        Queue& queue;
    };

    // The ring storage; its length is the capacity.
    std::vector<T> values;
    int32_t head = 0;
    int32_t tail = 0;
    int32_t size = 0;

    // Capacity 16.
    Queue() : Queue(16) {}
    // Throws ArgumentError for a capacity below 1.
    explicit Queue(int32_t initialSize)
    {
        if (initialSize < 1)
        {
            throw ArgumentError("initialSize must be >= 1: " + std::to_string(initialSize));
        }
        values.assign(static_cast<size_t>(initialSize), nullValue<T>());
    }
    Queue(const Queue&) = default;
    // The moved-from queue is empty with capacity 0 (its next addLast grows it).
    Queue(Queue&& other) noexcept
        : values(std::move(other.values)), head(other.head), tail(other.tail), size(other.size)
    {
        other.forgetStorage();
    }
    Queue& operator=(const Queue&) = default;
    Queue& operator=(Queue&& other) noexcept
    {
        if (this != &other)
        {
            values = std::move(other.values);
            head = other.head;
            tail = other.tail;
            size = other.size;
            other.forgetStorage();
        }
        return *this;
    }
    ~Queue() = default;

    int32_t capacity() const noexcept { return static_cast<int32_t>(values.size()); }
    bool isEmpty() const noexcept { return size == 0; }
    bool notEmpty() const noexcept { return size > 0; }

    // Appends at the tail; doubles the storage when full.
    void addLast(T item)
    {
        if (size == capacity())
        {
            resize(std::max(1, capacity() * 2));
        }
        values[static_cast<size_t>(tail)] = std::move(item);
        if (++tail == capacity())
        {
            tail = 0;
        }
        ++size;
    }

    // The item at a position from the head. Throws IndexError
    // "index can't be < 0: " + index, or "index can't be >= size: " + index + " >= " + size.
    T& get(int32_t index)
    {
        checkIndex(index);
        return values[static_cast<size_t>(slotOf(index))];
    }
    const T& get(int32_t index) const
    {
        checkIndex(index);
        return values[static_cast<size_t>(slotOf(index))];
    }

    // Removes and returns the item at a position; the same errors as get, changing nothing.
    T removeIndex(int32_t index)
    {
        checkIndex(index);
        const int32_t cap = capacity();
        int32_t s = head + index;
        T removed{};
        if (head < tail)
        {
            // One run: the items after s move toward the head.
            removed = std::move(values[static_cast<size_t>(s)]);
            shiftDown(s, tail);
            --tail;
            values[static_cast<size_t>(tail)] = nullValue<T>();
        }
        else if (s >= cap)
        {
            // Wrapped, in the run from slot 0: the items after it move toward slot 0.
            s -= cap;
            removed = std::move(values[static_cast<size_t>(s)]);
            shiftDown(s, tail);
            --tail;
            values[static_cast<size_t>(tail)] = nullValue<T>();
        }
        else
        {
            // Wrapped, in the run from head to the last slot: the items before it move toward
            // the tail.
            removed = std::move(values[static_cast<size_t>(s)]);
            for (int32_t i = s; i > head; --i)
            {
                values[static_cast<size_t>(i)] = std::move(values[static_cast<size_t>(i - 1)]);
            }
            values[static_cast<size_t>(head)] = nullValue<T>();
            if (++head == cap)
            {
                head = 0;
            }
        }
        --size;
        return removed;
    }

    // New storage of newSize slots holding the items from slot 0; head = 0, tail = size.
    // Throws ArgumentError when newSize cannot hold the items or is below 1.
    void resize(int32_t newSize)
    {
        if (newSize < size || newSize < 1)
        {
            throw ArgumentError("newSize can't be < size: " + std::to_string(newSize) + " < " +
                                std::to_string(size));
        }
        std::vector<T> storage(static_cast<size_t>(newSize), nullValue<T>());
        for (int32_t i = 0; i < size; ++i)
        {
            storage[static_cast<size_t>(i)] = std::move(values[static_cast<size_t>(slotOf(i))]);
        }
        values.swap(storage);
        head = 0;
        tail = size == newSize ? 0 : size;
    }

    // One of the two cached iterators, at position 0.
    QueueIterator& iterator()
    {
        return iterators.request([this] { return std::make_unique<QueueIterator>(*this); });
    }
    detail::LoopCursor<QueueIterator> begin() { return detail::LoopCursor<QueueIterator>(iterator()); }
    detail::LoopEnd end() const noexcept { return {}; }

    // Equal items in the same order from each head; capacities and heads do not matter.
    bool equals(const Queue& other) const
    {
        if (&other == this)
        {
            return true;
        }
        if (other.size != size)
        {
            return false;
        }
        for (int32_t i = 0; i < size; ++i)
        {
            const T& mine = values[static_cast<size_t>(slotOf(i))];
            const T& theirs = other.values[static_cast<size_t>(other.slotOf(i))];
            if (isNull(mine) || isNull(theirs))
            {
                if (isNull(mine) != isNull(theirs))
                {
                    return false;
                }
            }
            else if (!valueEquals(mine, theirs))
            {
                return false;
            }
        }
        return true;
    }

    // h = size + 1, then h = 31h + item hash (0 for null) from the head, wrapping.
    int32_t hashCode() const
    {
        int32_t h = wrapAdd(size, 1);
        for (int32_t i = 0; i < size; ++i)
        {
            h = wrapAdd(wrapMul(31, h), hashOf(values[static_cast<size_t>(slotOf(i))]));
        }
        return h;
    }

    // "[a, b, c]" from the head; "[]" when empty; an absent item is written "null".
    std::u16string toString() const
    {
        if (size == 0)
        {
            return u"[]";
        }
        StringBuilder text(32);
        text.append(u'[');
        for (int32_t i = 0; i < size; ++i)
        {
            if (i > 0)
            {
                text.append(std::u16string_view(u", "));
            }
            detail::appendElement(text, values[static_cast<size_t>(slotOf(i))]);
        }
        text.append(u']');
        return text.toString();
    }

private:
    detail::IteratorPair<QueueIterator> iterators;

    void forgetStorage() noexcept
    {
        values.clear();
        head = 0;
        tail = 0;
        size = 0;
    }

    int32_t slotOf(int32_t index) const noexcept
    {
        const int32_t s = head + index;
        return s >= capacity() ? s - capacity() : s;
    }

    void checkIndex(int32_t index) const
    {
        if (index < 0)
        {
            throw IndexError("index can't be < 0: " + std::to_string(index));
        }
        if (index >= size)
        {
            throw IndexError("index can't be >= size: " + std::to_string(index) +
                             " >= " + std::to_string(size));
        }
    }

    // Moves the items of slots from+1 .. to-1 one slot down.
    void shiftDown(int32_t from, int32_t to)
    {
        for (int32_t i = from; i + 1 < to; ++i)
        {
            values[static_cast<size_t>(i)] = std::move(values[static_cast<size_t>(i + 1)]);
        }
    }
};

} // namespace zid
