#pragma once

// ArrayMap: a small map kept as two parallel arrays, keys and values, in the order the pairs were
// added, searched linearly. Meant for a handful of pairs whose order matters. `keys`, `values`
// and `size` are public: callers walk slots 0 .. size-1; slots from `size` on hold the null value.
//
// Keys are matched by the searched key's equality with the stored key (utils/ObjectTraits.hpp); a
// null pointer key is allowed and matched by identity. Values may be null. Pointer keys and values
// are references the map does not own.
//
// Iteration: entries() (and a range-for over the map) hands out one of two cached iterators,
// invalidating the other, whose next hasNext() or next() throws ZidRuntimeException
// "#iterator() cannot be used nested."; the loop variable is the iterator's one reused Entry.
//
// Not thread-safe: a map belongs to one thread at a time.

#include "utils/detail/HashTable.hpp"

#include <memory>
#include <string>
#include <vector>

namespace zid
{

template <typename K, typename V> class ArrayMap
{
public:
    using Entry = detail::MapEntry<K, V>;

    class Entries
    {
    public:
        // The record every next() refills and returns.
        Entry entry;
        // Position of the next pair.
        int32_t index = 0;
        bool valid = true;

        explicit Entries(ArrayMap& owner) : map(owner) {}
        Entries(const Entries&) = delete;
        Entries& operator=(const Entries&) = delete;

        void reset() noexcept { index = 0; }

        // Throws ZidRuntimeException when invalidated by a later request.
        bool hasNext() const
        {
            if (!valid)
            {
                throw ZidRuntimeException(detail::NESTED_ITERATOR);
            }
            return index < map.size;
        }

        // Throws NoSuchElementError (message: the position) at the end, then
        // ZidRuntimeException when invalidated.
        Entry& next()
        {
            if (index >= map.size)
            {
                throw NoSuchElementError(std::to_string(index));
            }
            if (!valid)
            {
                throw ZidRuntimeException(detail::NESTED_ITERATOR);
            }
            const auto slot = static_cast<size_t>(index);
            entry.key = map.keys[slot];
            entry.value = map.values[slot];
            ++index;
            return entry;
        }

        // Removes the pair before the position (the one the last next() returned). Before any
        // next() this asks for position -1 and throws IndexError "-1"; the position
        // moves back only when the removal succeeded. Validity is not tested.
        void remove()
        {
            map.removeIndex(index - 1);
            --index;
        }

        Entries& iterator() noexcept { return *this; }
        detail::LoopCursor<Entries> begin() { return detail::LoopCursor<Entries>(*this); }
        detail::LoopEnd end() const noexcept { return {}; }

    private:
        ArrayMap& map;
    };

    std::vector<K> keys;
    std::vector<V> values;
    int32_t size = 0;
    // true: a removal keeps the order; false: the last pair moves into the hole.
    bool ordered = true;

    // Ordered, capacity 16.
    ArrayMap() : ArrayMap(true, 16) {}
    // Throws ArgumentError for a negative capacity.
    ArrayMap(bool isOrdered, int32_t capacity) : ordered(isOrdered)
    {
        if (capacity < 0)
        {
            throw ArgumentError("capacity must be >= 0: " + std::to_string(capacity));
        }
        keys.assign(static_cast<size_t>(capacity), nullValue<K>());
        values.assign(static_cast<size_t>(capacity), nullValue<V>());
    }
    ArrayMap(const ArrayMap&) = default;
    // The moved-from map is empty with capacity 0 (its next put grows it).
    ArrayMap(ArrayMap&& other) noexcept
        : keys(std::move(other.keys)), values(std::move(other.values)), size(other.size),
          ordered(other.ordered)
    {
        other.forgetStorage();
    }
    ArrayMap& operator=(const ArrayMap&) = default;
    ArrayMap& operator=(ArrayMap&& other) noexcept
    {
        if (this != &other)
        {
            keys = std::move(other.keys);
            values = std::move(other.values);
            size = other.size;
            ordered = other.ordered;
            other.forgetStorage();
        }
        return *this;
    }
    ~ArrayMap() = default;

    int32_t capacity() const noexcept { return static_cast<int32_t>(keys.size()); }

    // Stores the pair and returns its index; a present key keeps its index and takes the given
    // key object and value.
    int32_t put(const K& key, V value)
    {
        int32_t index = indexOfKey(key);
        if (index == -1)
        {
            if (size == capacity())
            {
                resize(std::max(8, toInt(static_cast<float>(size) * 1.75f)));
            }
            index = size++;
        }
        const auto slot = static_cast<size_t>(index);
        keys[slot] = key;
        values[slot] = std::move(value);
        return index;
    }

    // The value, or null when the key is missing.
    V get(const K& key) const { return get(key, nullValue<V>()); }
    // The value, or defaultValue when the key is missing.
    V get(const K& key, const V& defaultValue) const
    {
        const int32_t index = indexOfKey(key);
        return index < 0 ? defaultValue : values[static_cast<size_t>(index)];
    }

    // The first index holding the key, or -1.
    int32_t indexOfKey(const K& key) const
    {
        for (int32_t i = 0; i < size; ++i)
        {
            if (valueEquals(key, keys[static_cast<size_t>(i)]))
            {
                return i;
            }
        }
        return -1;
    }

    // Removes the pair at an index. Throws IndexError (message: the index) outside
    // 0 .. size-1, changing nothing.
    void removeIndex(int32_t index)
    {
        if (index < 0 || index >= size)
        {
            throw IndexError(std::to_string(index));
        }
        --size;
        const auto at = static_cast<size_t>(index);
        const auto last = static_cast<size_t>(size);
        if (ordered)
        {
            std::move(keys.begin() + static_cast<ptrdiff_t>(at) + 1,
                      keys.begin() + static_cast<ptrdiff_t>(last) + 1,
                      keys.begin() + static_cast<ptrdiff_t>(at));
            std::move(values.begin() + static_cast<ptrdiff_t>(at) + 1,
                      values.begin() + static_cast<ptrdiff_t>(last) + 1,
                      values.begin() + static_cast<ptrdiff_t>(at));
        }
        else if (at != last)
        {
            keys[at] = std::move(keys[last]);
            values[at] = std::move(values[last]);
        }
        keys[last] = nullValue<K>();
        values[last] = nullValue<V>();
    }

    // New storage of newSize slots holding the first min(size, newSize) pairs. Throws
    // ArgumentError for a negative size.
    void resize(int32_t newSize)
    {
        if (newSize < 0)
        {
            throw ArgumentError("newSize must be >= 0: " + std::to_string(newSize));
        }
        keys.resize(static_cast<size_t>(std::min(size, newSize)));
        values.resize(keys.size());
        keys.resize(static_cast<size_t>(newSize), nullValue<K>());
        values.resize(static_cast<size_t>(newSize), nullValue<V>());
        size = std::min(size, newSize);
    }

    // The same pairs in any order: a null value matches only a present key with a null value.
    bool equals(const ArrayMap& other) const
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
            const auto s = static_cast<size_t>(i);
            const int32_t there = other.indexOfKey(keys[s]);
            const V& value = values[s];
            if (isNull(value))
            {
                if (there < 0 || !isNull(other.values[static_cast<size_t>(there)]))
                {
                    return false;
                }
            }
            else if (there < 0 || !valueEquals(value, other.values[static_cast<size_t>(there)]))
            {
                return false;
            }
        }
        return true;
    }

    // The sum of 31 x key hash + value hash (0 for null), wrapping; independent of the order.
    int32_t hashCode() const
    {
        int32_t h = 0;
        for (int32_t i = 0; i < size; ++i)
        {
            const auto s = static_cast<size_t>(i);
            h = wrapAdd(h, wrapAdd(wrapMul(31, hashOf(keys[s])), hashOf(values[s])));
        }
        return h;
    }

    // "{k=v, ...}" in order; "{}" when empty; an absent key or value is written "null".
    std::u16string toString() const
    {
        if (size == 0)
        {
            return u"{}";
        }
        StringBuilder text(32);
        text.append(u'{');
        for (int32_t i = 0; i < size; ++i)
        {
            if (i > 0)
            {
                text.append(std::u16string_view(u", "));
            }
            const auto s = static_cast<size_t>(i);
            detail::appendElement(text, keys[s]);
            text.append(u'=');
            detail::appendElement(text, values[s]);
        }
        text.append(u'}');
        return text.toString();
    }

    // One of the two cached iterators, at the first pair.
    Entries& entries()
    {
        return iterators.request([this] { return std::make_unique<Entries>(*this); });
    }
    Entries& iterator() { return entries(); }
    detail::LoopCursor<Entries> begin() { return detail::LoopCursor<Entries>(entries()); }
    detail::LoopEnd end() const noexcept { return {}; }

private:
    detail::IteratorPair<Entries> iterators;

    void forgetStorage() noexcept
    {
        keys.clear();
        values.clear();
        size = 0;
    }
};

} // namespace zid
