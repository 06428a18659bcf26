#pragma once

// The shared body of ObjectIntMap and ObjectFloatMap: object keys (compared as in ObjectMap, null
// pointer keys refused with ArgumentError "key cannot be null.") with unboxed number
// values beside them. Entries leave only through the entry iterator's remove(); there is no
// removal by key, no clearing and no value view.
//
// Iteration: one pair of cached entry iterators, rules as in ObjectMap (ascending slot order,
// "#iterator() cannot be used nested.", "next must be called before remove."); a range-for over
// the map binds the iterator's one reused Entry record.
//
// Not thread-safe: a map belongs to one thread at a time.

#include "utils/detail/HashTable.hpp"

#include <memory>
#include <string>

namespace zid
{
namespace detail
{

template <typename K, typename N> class ObjectNumberMap : public HashTable<ObjectKeys<K>, N>
{
    using Keys = ObjectKeys<K>;
    using Table = HashTable<Keys, N>;

public:
    struct Entry
    {
        K key{};
        N value{};

        // The key's text, "=", the number's text.
        std::u16string toString() const
        {
            StringBuilder text(32);
            appendElement(text, key);
            text.append(u'=');
            text.append(value);
            return text.toString();
        }
    };

    class Entries : public TableCursor
    {
    public:
        // The record every next() refills and returns.
        Entry entry;

        explicit Entries(ObjectNumberMap& owner) : map(owner) {}
        Entries(const Entries&) = delete;
        Entries& operator=(const Entries&) = delete;

        void reset() { map.resetCursor(*this); }

        // Throws ZidRuntimeException when invalidated by a later request.
        bool hasNext() const
        {
            if (!valid)
            {
                throw ZidRuntimeException(NESTED_ITERATOR);
            }
            return hasNext_;
        }

        // Throws NoSuchElementError at the end, then ZidRuntimeException when invalidated.
        Entry& next()
        {
            if (!hasNext_)
            {
                throw NoSuchElementError("");
            }
            if (!valid)
            {
                throw ZidRuntimeException(NESTED_ITERATOR);
            }
            const auto slot = static_cast<size_t>(nextIndex);
            entry.key = map.keyAt(slot);
            entry.value = map.valueAt(slot);
            currentIndex = nextIndex;
            map.advance(*this);
            return entry;
        }

        // Removes the entry returned last. Throws StateError "next must be called
        // before remove." without a next() since the last reset or removal.
        void remove() { map.removeAtCursor(*this); }

        Entries& iterator() noexcept { return *this; }
        LoopCursor<Entries> begin() { return LoopCursor<Entries>(*this); }
        LoopEnd end() const noexcept { return {}; }

    private:
        ObjectNumberMap& map;
    };

    // Sets the key's value.
    void put(const K& key, N value)
    {
        this->checkKey(key);
        const uint64_t product = Keys::hash64(key) * GOLDEN_RATIO_64;
        const int32_t slot = this->locate(key, product);
        if (slot >= 0)
        {
            this->valueAt(static_cast<size_t>(slot)) = value;
            return;
        }
        this->storeNew(-(slot + 1), product, key, value);
    }

    // The key's value, or defaultValue when absent.
    N get(const K& key, N defaultValue) const
    {
        const int32_t slot = this->locateKey(key);
        return slot < 0 ? defaultValue : this->valueAt(static_cast<size_t>(slot));
    }

    bool containsKey(const K& key) const { return this->locateKey(key) >= 0; }

    // One of the two cached entry iterators, reset.
    Entries& entries()
    {
        return entriesPair.request([this] { return std::make_unique<Entries>(*this); });
    }
    Entries& iterator() { return entries(); }
    LoopCursor<Entries> begin() { return LoopCursor<Entries>(entries()); }
    LoopEnd end() const noexcept { return {}; }

    // size + (key hash + value) per entry, wrapping. A float value adds its hash bits, in which
    // 0.0 and -0.0 agree, so that maps that are equal have equal hash codes.
    int32_t hashCode() const
    {
        int32_t h = this->size;
        for (int32_t i = 0, n = this->tableLength(); i < n; ++i)
        {
            if (this->occupied(i))
            {
                const auto s = static_cast<size_t>(i);
                h = wrapAdd(h, Keys::hashCode(this->keyAt(s)));
                h = wrapAdd(h, hashOf(this->valueAt(s)));
            }
        }
        return h;
    }

    // The same keys with numerically equal values (0.0 equals -0.0, NaN equals nothing).
    bool equals(const ObjectNumberMap& other) const
    {
        if (&other == this)
        {
            return true;
        }
        if (other.size != this->size)
        {
            return false;
        }
        for (int32_t i = 0, n = this->tableLength(); i < n; ++i)
        {
            if (!this->occupied(i))
            {
                continue;
            }
            const auto s = static_cast<size_t>(i);
            const int32_t there = other.locateKey(this->keyAt(s));
            if (there < 0 || !(other.valueAt(static_cast<size_t>(there)) == this->valueAt(s)))
            {
                return false;
            }
        }
        return true;
    }

    // "{}" when empty; otherwise "{k=v, ...}" from the highest slot down.
    std::u16string toString() const
    {
        if (this->size == 0)
        {
            return u"{}";
        }
        StringBuilder text(32);
        text.append(u'{');
        bool first = true;
        for (int32_t i = this->tableLength() - 1; i >= 0; --i)
        {
            if (!this->occupied(i))
            {
                continue;
            }
            if (!first)
            {
                text.append(std::u16string_view(u", "));
            }
            first = false;
            const auto s = static_cast<size_t>(i);
            appendElement(text, this->keyAt(s));
            text.append(u'=');
            text.append(this->valueAt(s));
        }
        text.append(u'}');
        return text.toString();
    }

protected:
    ObjectNumberMap(int32_t initialCapacity, float loadFactor_) : Table(initialCapacity, loadFactor_) {}

private:
    IteratorPair<Entries> entriesPair;
};

} // namespace detail
} // namespace zid
