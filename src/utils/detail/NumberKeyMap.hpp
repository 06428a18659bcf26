#pragma once

// The shared body of IntMap and LongMap: number keys on the shared open-addressing table, where
// the key 0 marks an empty slot and so is kept outside the table in `zeroValue` /
// `hasZeroValue` (counted in `size`). Values are any type (null allowed for pointers); pointer
// values are references the map does not own.
//
// Iteration: one pair of cached entry iterators (rules as in ObjectMap); the key-0 entry comes
// first, then the table in ascending slot order. Text forms list the key-0 entry first, then the
// slots from the highest down, in "[k=v, ...]" form.
//
// Not thread-safe: a map belongs to one thread at a time.

#include "utils/detail/HashTable.hpp"

#include <memory>
#include <string>
#include <utility>

namespace zid
{
namespace detail
{

template <typename Keys, typename V> class NumberKeyMap : public HashTable<Keys, V>
{
    using Table = HashTable<Keys, V>;

public:
    using K = typename Keys::Key;

    // The cursor value standing for the key-0 entry, and the one for "no current entry".
    static constexpr int32_t INDEX_ZERO = -1;
    static constexpr int32_t INDEX_ILLEGAL = -2;

    // The value of key 0; null whenever key 0 is absent.
    V zeroValue{};
    bool hasZeroValue = false;

    struct Entry
    {
        K key = 0;
        V value{};

        // The key in decimal, "=", the value's text.
        std::u16string toString() const
        {
            StringBuilder text(32);
            text.append(key);
            text.append(u'=');
            appendElement(text, value);
            return text.toString();
        }
    };

    class MapIterator : public TableCursor
    {
    public:
        explicit MapIterator(NumberKeyMap& owner) : map(owner) {}
        MapIterator(const MapIterator&) = delete;
        MapIterator& operator=(const MapIterator&) = delete;
        virtual ~MapIterator() = default;

        // Key 0 first when present, then the table.
        void reset()
        {
            currentIndex = INDEX_ILLEGAL;
            nextIndex = INDEX_ZERO;
            visitedAhead.clear();
            if (map.hasZeroValue)
            {
                hasNext_ = true;
            }
            else
            {
                map.advance(*this);
            }
        }

        // Removes the entry returned last. Throws StateError "next must be called
        // before remove." without a next() since the last reset or removal.
        void remove()
        {
            if (currentIndex == INDEX_ZERO && map.hasZeroValue)
            {
                map.hasZeroValue = false;
                map.zeroValue = nullValue<V>();
                --map.size;
            }
            else
            {
                map.removeAtCursor(*this);
            }
            currentIndex = INDEX_ILLEGAL;
        }

    protected:
        NumberKeyMap& map;
    };

    class Entries : public MapIterator
    {
    public:
        // The record every next() refills and returns.
        Entry entry;

        using MapIterator::MapIterator;

        // Throws ZidRuntimeException when invalidated by a later request.
        bool hasNext() const
        {
            if (!this->valid)
            {
                throw ZidRuntimeException(NESTED_ITERATOR);
            }
            return this->hasNext_;
        }

        // Throws NoSuchElementError at the end, then ZidRuntimeException when invalidated.
        Entry& next()
        {
            if (!this->hasNext_)
            {
                throw NoSuchElementError("");
            }
            if (!this->valid)
            {
                throw ZidRuntimeException(NESTED_ITERATOR);
            }
            if (this->nextIndex == INDEX_ZERO)
            {
                entry.key = 0;
                entry.value = this->map.zeroValue;
            }
            else
            {
                const auto slot = static_cast<size_t>(this->nextIndex);
                entry.key = this->map.keyAt(slot);
                entry.value = this->map.valueAt(slot);
            }
            this->currentIndex = this->nextIndex;
            this->map.advance(*this);
            return entry;
        }

        Entries& iterator() noexcept { return *this; }
        LoopCursor<Entries> begin() { return LoopCursor<Entries>(*this); }
        LoopEnd end() const noexcept { return {}; }
    };

    // The previous value, or null when the key was absent.
    V put(K key, V value)
    {
        if (key == 0)
        {
            V old = std::move(zeroValue);
            zeroValue = std::move(value);
            if (!hasZeroValue)
            {
                hasZeroValue = true;
                ++this->size;
            }
            return old;
        }
        const uint64_t product = Keys::hash64(key) * GOLDEN_RATIO_64;
        const int32_t slot = this->locate(key, product);
        if (slot >= 0)
        {
            V old = std::move(this->valueAt(static_cast<size_t>(slot)));
            this->valueAt(static_cast<size_t>(slot)) = std::move(value);
            return old;
        }
        this->storeNew(-(slot + 1), product, key, std::move(value));
        return nullValue<V>();
    }

    // The value, or null when absent.
    V get(K key) const { return get(key, nullValue<V>()); }

    // The value, or defaultValue when absent (key 0 mapped to null gives null).
    V get(K key, const V& defaultValue) const
    {
        if (key == 0)
        {
            return hasZeroValue ? zeroValue : defaultValue;
        }
        const int32_t slot = this->locate(key, Keys::hash64(key) * GOLDEN_RATIO_64);
        return slot < 0 ? defaultValue : this->valueAt(static_cast<size_t>(slot));
    }

    // The removed value, or null when absent.
    V remove(K key)
    {
        if (key == 0)
        {
            if (!hasZeroValue)
            {
                return nullValue<V>();
            }
            hasZeroValue = false;
            V old = std::move(zeroValue);
            zeroValue = nullValue<V>();
            --this->size;
            return old;
        }
        const int32_t slot = this->locate(key, Keys::hash64(key) * GOLDEN_RATIO_64);
        if (slot < 0)
        {
            return nullValue<V>();
        }
        V old = std::move(this->valueAt(static_cast<size_t>(slot)));
        this->removeAt(slot);
        return old;
    }

    // One of the two cached entry iterators, reset.
    Entries& entries()
    {
        return entriesPair.request([this] { return std::make_unique<Entries>(*this); });
    }
    Entries& iterator() { return entries(); }
    LoopCursor<Entries> begin() { return LoopCursor<Entries>(entries()); }
    LoopEnd end() const noexcept { return {}; }

    // size + the zero value's hash + (k x 31 + the value's hash) per entry, wrapping; only the
    // low 32 bits of a long key count.
    int32_t hashCode() const
    {
        int32_t h = this->size;
        if (hasZeroValue && !isNull(zeroValue))
        {
            h = wrapAdd(h, hashOf(zeroValue));
        }
        for (int32_t i = 0, n = this->tableLength(); i < n; ++i)
        {
            const auto s = static_cast<size_t>(i);
            const K key = this->keyAt(s);
            if (key == 0)
            {
                continue;
            }
            h = wrapAdd(h,
                        wrapMul(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(key))), 31));
            if (!isNull(this->valueAt(s)))
            {
                h = wrapAdd(h, hashOf(this->valueAt(s)));
            }
        }
        return h;
    }

    // The same entries, whatever the layout: a null value matches only a null value of a present
    // key.
    bool equals(const NumberKeyMap& other) const
    {
        if (&other == this)
        {
            return true;
        }
        if (other.size != this->size || other.hasZeroValue != hasZeroValue)
        {
            return false;
        }
        if (hasZeroValue && !sameValue(zeroValue, other.zeroValue))
        {
            return false;
        }
        for (int32_t i = 0, n = this->tableLength(); i < n; ++i)
        {
            const auto s = static_cast<size_t>(i);
            const K key = this->keyAt(s);
            if (key == 0)
            {
                continue;
            }
            const int32_t there = other.locate(key, Keys::hash64(key) * GOLDEN_RATIO_64);
            if (there < 0 || !sameValue(this->valueAt(s), other.valueAt(static_cast<size_t>(there))))
            {
                return false;
            }
        }
        return true;
    }

    // "[]" when empty; otherwise "[0=v, k=v, ...]": key 0 first, then the slots from the highest.
    std::u16string toString() const
    {
        if (this->size == 0)
        {
            return u"[]";
        }
        StringBuilder text(32);
        text.append(u'[');
        bool first = true;
        if (hasZeroValue)
        {
            text.append(std::u16string_view(u"0="));
            appendElement(text, zeroValue);
            first = false;
        }
        for (int32_t i = this->tableLength() - 1; i >= 0; --i)
        {
            const auto s = static_cast<size_t>(i);
            const K key = this->keyAt(s);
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
            text.append(u'=');
            appendElement(text, this->valueAt(s));
        }
        text.append(u']');
        return text.toString();
    }

protected:
    NumberKeyMap(int32_t initialCapacity, float loadFactor_) : Table(initialCapacity, loadFactor_) {}

private:
    IteratorPair<Entries> entriesPair;

    static bool sameValue(const V& mine, const V& theirs)
    {
        if (isNull(mine))
        {
            return isNull(theirs);
        }
        return valueEquals(mine, theirs);
    }
};

} // namespace detail
} // namespace zid
