#pragma once

// ObjectMap: the engine's general hash map from object keys to object values, on the shared
// open-addressing table (utils/detail/HashTable.hpp: Fibonacci placement, linear probing,
// backward-shift removal, doubling at the load factor, default 51 entries at 0.8 = 64 slots).
//
// Keys are compared through utils/ObjectTraits.hpp: text keys hash by the engine's text hash,
// pointer keys by their pointee's hashCode (or their address) and match by the stored key's
// equals with the probe key. A null pointer key is refused with ArgumentError
// "key cannot be null." by put, get, containsKey and remove. Values may be null; get returns the
// value type's null (nullptr, 0, empty text) for an absent key.
//
// The map holds keys and values by value: pointer keys and values are references the map does
// not own.
//
// Iteration: entries() and values() each own a pair of cached iterators, created on the view's
// first request and reused for the map's life. Every request resets one of them and invalidates
// the other, whose next hasNext() or next() throws ZidRuntimeException "#iterator() cannot be
// used nested."; remove() without a next() throws StateError "next must be called
// before remove.". A range-for over the map (or over entries()) is one request of the entries
// view, then hasNext()/next() per element, so a loop over the same view inside the body makes
// the outer loop throw at its next step; a loop over values() inside a loop over the entries is
// fine. The loop variable of an entries loop is the iterator's one reused Entry record.
// Iteration runs in ascending slot order; removing through the iterator visits every remaining
// entry exactly once, also when the removal shifts an entry across the table end.
//
// IdentityMap (utils/IdentityMap.hpp) is this map with identity keys, chosen by the Keys
// parameter rather than by overriding placement and lookup, so that lookups are never virtual
// calls. put, remove, clear, the text form and the two views are virtual: OrderedMap overrides
// them.
//
// Not thread-safe: a map belongs to one thread at a time.

#include "utils/detail/HashTable.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace zid
{

template <typename K, typename V, typename Keys = detail::ObjectKeys<K>>
class ObjectMap : public detail::HashTable<Keys, V>
{
    using Table = detail::HashTable<Keys, V>;

public:
    // One key and its value; the entries iterator refills one record per step. The array map
    // uses the same record.
    using Entry = detail::MapEntry<K, V>;

    // Base of the two iterator kinds; holds the owner and the cursor state.
    class MapIterator : public detail::TableCursor
    {
    public:
        explicit MapIterator(ObjectMap& owner) : map(owner) {}
        MapIterator(const MapIterator&) = delete;
        MapIterator& operator=(const MapIterator&) = delete;
        virtual ~MapIterator() = default;

        // Back to the first element (ascending slot order).
        virtual void reset() { map.resetCursor(*this); }

        // Throws ZidRuntimeException when invalidated by a later request of the view.
        bool hasNext() const
        {
            if (!valid)
            {
                throw ZidRuntimeException(detail::NESTED_ITERATOR);
            }
            return hasNext_;
        }

        // Removes the entry returned last. Throws StateError without a next() since
        // the last reset or removal. Does not test validity.
        virtual void remove() { map.removeAtCursor(*this); }

    protected:
        ObjectMap& map;

        // The checks of next(): NoSuchElementError at the end, then the nested-use error.
        void checkNext() const
        {
            if (!hasNext_)
            {
                throw NoSuchElementError("");
            }
            if (!valid)
            {
                throw ZidRuntimeException(detail::NESTED_ITERATOR);
            }
        }
        void findNextIndex() { map.advance(*this); }
    };

    class Entries : public MapIterator
    {
    public:
        // The record every next() refills and returns.
        Entry entry;

        using MapIterator::MapIterator;

        virtual Entry& next()
        {
            this->checkNext();
            const auto slot = static_cast<size_t>(this->nextIndex);
            entry.key = this->map.keyAt(slot);
            entry.value = this->map.valueAt(slot);
            this->currentIndex = this->nextIndex;
            this->findNextIndex();
            return entry;
        }

        Entries& iterator() noexcept { return *this; }
        detail::LoopCursor<Entries> begin() { return detail::LoopCursor<Entries>(*this); }
        detail::LoopEnd end() const noexcept { return {}; }
    };

    class Values : public MapIterator
    {
    public:
        using MapIterator::MapIterator;

        // The value of the next entry (a copy held by the iterator, valid until its next step).
        virtual const V& next()
        {
            this->checkNext();
            current = this->map.valueAt(static_cast<size_t>(this->nextIndex));
            this->currentIndex = this->nextIndex;
            this->findNextIndex();
            return current;
        }

        Values& iterator() noexcept { return *this; }
        detail::LoopCursor<Values> begin() { return detail::LoopCursor<Values>(*this); }
        detail::LoopEnd end() const noexcept { return {}; }

    protected:
        V current{};
    };

    // 51 entries before the first growth (64 slots), load factor 0.8.
    ObjectMap() : ObjectMap(51, 0.8f) {}
    explicit ObjectMap(int32_t initialCapacity) : ObjectMap(initialCapacity, 0.8f) {}
    // Throws ArgumentError "loadFactor must be > 0 and < 1: ", "capacity must be >= 0: "
    // or "The required capacity is too large: ".
    ObjectMap(int32_t initialCapacity, float loadFactor_) : Table(initialCapacity, loadFactor_) {}
    ObjectMap(const ObjectMap&) = default;
    ObjectMap(ObjectMap&&) = default;
    ObjectMap& operator=(const ObjectMap&) = default;
    ObjectMap& operator=(ObjectMap&&) noexcept = default;
    virtual ~ObjectMap() = default;

    // The previous value, or null when the key was absent. Replacing keeps the stored key object.
    virtual V put(const K& key, V value)
    {
        if (!putInTable(key, value))
        {
            return value;
        }
        return nullValue<V>();
    }

    // The value, or null when absent.
    V get(const K& key) const
    {
        const int32_t slot = this->locateKey(key);
        return slot < 0 ? nullValue<V>() : this->valueAt(static_cast<size_t>(slot));
    }

    // The value, or defaultValue when absent (a key mapped to null gives null).
    V get(const K& key, const V& defaultValue) const
    {
        const int32_t slot = this->locateKey(key);
        return slot < 0 ? defaultValue : this->valueAt(static_cast<size_t>(slot));
    }

    // True when present, also when mapped to null.
    bool containsKey(const K& key) const { return this->locateKey(key) >= 0; }

    // The removed value, or null when absent.
    virtual V remove(const K& key)
    {
        const int32_t slot = this->locateKey(key);
        if (slot < 0)
        {
            return nullValue<V>();
        }
        V old = std::move(this->valueAt(static_cast<size_t>(slot)));
        this->removeAt(slot);
        return old;
    }

    // Empties the map in place; table length and iterators stay.
    virtual void clear() { this->clearTable(); }

    bool isEmpty() const noexcept { return this->size == 0; }
    bool notEmpty() const noexcept { return this->size > 0; }

    // size + the keys' hashes + the non-null values' hashes, wrapping; independent of layout.
    int32_t hashCode() const
    {
        int32_t h = this->size;
        for (int32_t i = 0, n = this->tableLength(); i < n; ++i)
        {
            if (this->occupied(i))
            {
                const auto s = static_cast<size_t>(i);
                h = wrapAdd(h, Keys::hashCode(this->keyAt(s)));
                if (!isNull(this->valueAt(s)))
                {
                    h = wrapAdd(h, hashOf(this->valueAt(s)));
                }
            }
        }
        return h;
    }

    // The same entries, whatever the table layout and order; plain, ordered and identity maps
    // compare with each other, lookups in `other` using its own key comparison.
    template <typename OtherKeys> bool equals(const ObjectMap<K, V, OtherKeys>& other) const
    {
        if (static_cast<const void*>(&other) == static_cast<const void*>(this))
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
            const V& value = this->valueAt(s);
            if (isNull(value))
            {
                if (there < 0 || !isNull(other.valueAt(static_cast<size_t>(there))))
                {
                    return false;
                }
            }
            else if (there < 0 || !valueEquals(value, other.valueAt(static_cast<size_t>(there))))
            {
                return false;
            }
        }
        return true;
    }

    // "{k=v, ...}".
    std::u16string toString() const { return toString(u", ", true); }

    // The entries in descending slot order, separated; "{}" (braces) or "" when empty. A key or
    // value that is this map itself is written "(this)".
    virtual std::u16string toString(std::u16string_view separator, bool braces) const
    {
        if (this->size == 0)
        {
            return braces ? u"{}" : u"";
        }
        StringBuilder text(32);
        if (braces)
        {
            text.append(u'{');
        }
        bool first = true;
        for (int32_t i = this->tableLength() - 1; i >= 0; --i)
        {
            if (!this->occupied(i))
            {
                continue;
            }
            if (!first)
            {
                text.append(separator);
            }
            first = false;
            const auto s = static_cast<size_t>(i);
            appendEntry(text, this->keyAt(s), this->valueAt(s));
        }
        if (braces)
        {
            text.append(u'}');
        }
        return text.toString();
    }

    // One of the entries view's two cached iterators, reset.
    virtual Entries& entries()
    {
        return entriesPair.request([this] { return std::make_unique<Entries>(*this); });
    }
    // One of the values view's two cached iterators, reset.
    virtual Values& values()
    {
        return valuesPair.request([this] { return std::make_unique<Values>(*this); });
    }
    // Iterating a map iterates its entries.
    Entries& iterator() { return entries(); }
    detail::LoopCursor<Entries> begin() { return detail::LoopCursor<Entries>(entries()); }
    detail::LoopEnd end() const noexcept { return {}; }

protected:
    detail::IteratorPair<Entries> entriesPair;
    detail::IteratorPair<Values> valuesPair;

    // Absent key: stores key and value (growing when due) and returns true. Present key: swaps
    // the stored value with `value` (which then holds the previous one) and returns false.
    bool putInTable(const K& key, V& value)
    {
        this->checkKey(key);
        const uint64_t product = Keys::hash64(key) * detail::GOLDEN_RATIO_64;
        const int32_t slot = this->locate(key, product);
        if (slot >= 0)
        {
            std::swap(this->valueAt(static_cast<size_t>(slot)), value);
            return false;
        }
        this->storeNew(-(slot + 1), product, key, std::move(value));
        return true;
    }

    void appendEntry(StringBuilder& text, const K& key, const V& value) const
    {
        if (detail::isSelf(key, this))
        {
            text.append(std::u16string_view(u"(this)"));
        }
        else
        {
            detail::appendElement(text, key);
        }
        text.append(u'=');
        if (detail::isSelf(value, this))
        {
            text.append(std::u16string_view(u"(this)"));
        }
        else
        {
            detail::appendElement(text, value);
        }
    }

    template <typename, typename, typename> friend class ObjectMap;
};

} // namespace zid
