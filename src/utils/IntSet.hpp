#pragma once

// IntSet: a set of 32-bit ints on the shared open-addressing table; 0 marks an empty slot, so the
// key 0 is kept in a flag (counted in `size`). Any int is a valid key. There is no removal.
//
// iterator() hands out one of two cached iterators and invalidates the other: the invalidated
// one's next() throws ZidRuntimeException "#iterator() cannot be used nested.". The iterator has
// no hasNext() operation: callers read its `hasNext_` flag. The set itself is not iterable; a
// range-for over iterator() reads the flag and calls next() per key (0 first when present).
//
// Not thread-safe: a set belongs to one thread at a time.

#include "utils/detail/HashTable.hpp"

#include <memory>
#include <string>

namespace zid
{

class IntSet : public detail::HashTable<detail::IntKeys, detail::NoValue>
{
    using Table = detail::HashTable<detail::IntKeys, detail::NoValue>;

public:
    static constexpr int32_t INDEX_ZERO = -1;
    static constexpr int32_t INDEX_ILLEGAL = -2;

    // Whether 0 is in the set.
    bool hasZeroValue = false;

    class IntSetIterator : public detail::TableCursor
    {
    public:
        explicit IntSetIterator(IntSet& owner) : set(owner) {}
        IntSetIterator(const IntSetIterator&) = delete;
        IntSetIterator& operator=(const IntSetIterator&) = delete;

        // 0 first when present, then the table in ascending slot order.
        void reset()
        {
            currentIndex = INDEX_ILLEGAL;
            nextIndex = INDEX_ZERO;
            visitedAhead.clear();
            if (set.hasZeroValue)
            {
                hasNext_ = true;
            }
            else
            {
                set.advance(*this);
            }
        }

        // Throws NoSuchElementError at the end, then ZidRuntimeException when invalidated.
        int32_t next()
        {
            if (!hasNext_)
            {
                throw NoSuchElementError("");
            }
            if (!valid)
            {
                throw ZidRuntimeException(detail::NESTED_ITERATOR);
            }
            const int32_t key = nextIndex == INDEX_ZERO ? 0 : set.keyAt(static_cast<size_t>(nextIndex));
            currentIndex = nextIndex;
            set.advance(*this);
            return key;
        }

        IntSetIterator& iterator() noexcept { return *this; }
        detail::LoopCursor<IntSetIterator> begin() { return detail::LoopCursor<IntSetIterator>(*this); }
        detail::LoopEnd end() const noexcept { return {}; }

    private:
        IntSet& set;
    };

    // 51 keys before the first growth (64 slots), load factor 0.8.
    IntSet() : IntSet(51, 0.8f) {}
    explicit IntSet(int32_t initialCapacity) : IntSet(initialCapacity, 0.8f) {}
    // Throws ArgumentError "loadFactor must be > 0 and < 1: ", "capacity must be >= 0: "
    // or "The required capacity is too large: ".
    IntSet(int32_t initialCapacity, float loadFactor_) : Table(initialCapacity, loadFactor_) {}

    // True when added, false when present.
    bool add(int32_t key)
    {
        if (key == 0)
        {
            if (hasZeroValue)
            {
                return false;
            }
            hasZeroValue = true;
            ++size;
            return true;
        }
        const uint64_t product = detail::IntKeys::hash64(key) * detail::GOLDEN_RATIO_64;
        const int32_t slot = locate(key, product);
        if (slot >= 0)
        {
            return false;
        }
        storeNew(-(slot + 1), product, key, detail::NoValue{});
        return true;
    }

    bool contains(int32_t key) const
    {
        if (key == 0)
        {
            return hasZeroValue;
        }
        return locate(key, detail::IntKeys::hash64(key) * detail::GOLDEN_RATIO_64) >= 0;
    }

    // One of the two cached iterators, reset.
    IntSetIterator& iterator()
    {
        return iterators.request([this] { return std::make_unique<IntSetIterator>(*this); });
    }

    // size + the nonzero keys, wrapping.
    int32_t hashCode() const
    {
        int32_t h = size;
        for (const auto& slot : slots)
        {
            const int32_t key = slot.key;
            h = wrapAdd(h, key);
        }
        return h;
    }

    // Same size, same presence of 0 and every nonzero key of this set in `other`.
    bool equals(const IntSet& other) const
    {
        if (other.size != size || other.hasZeroValue != hasZeroValue)
        {
            return false;
        }
        for (const auto& slot : slots)
        {
            const int32_t key = slot.key;
            if (key != 0 && !other.contains(key))
            {
                return false;
            }
        }
        return true;
    }

    // "[]" when empty; otherwise "[0, k, ...]": 0 first, then the slots from the highest.
    std::u16string toString() const
    {
        if (size == 0)
        {
            return u"[]";
        }
        StringBuilder text(32);
        text.append(u'[');
        bool first = true;
        if (hasZeroValue)
        {
            text.append(u'0');
            first = false;
        }
        for (int32_t i = tableLength() - 1; i >= 0; --i)
        {
            const int32_t key = keyAt(static_cast<size_t>(i));
            if (key == 0)
            {
                continue;
            }
            if (!first)
            {
                text.append(std::u16string_view(u", "));
            }
            first = false;
            text.append(key);
        }
        text.append(u']');
        return text.toString();
    }

private:
    detail::IteratorPair<IntSetIterator> iterators;
};

} // namespace zid
