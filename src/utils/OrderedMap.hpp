#pragma once

// OrderedMap: an ObjectMap that keeps its keys' order of first insertion in an ordered Array
// beside the table. Lookups go through the table; iteration, the text form and removal by
// position follow the order. Equality and hash ignore the order: an ordered map equals a plain
// map with the same entries.
//
// Iteration: the entries and values views hand out their cached iterators by the ObjectMap rules
// ("#iterator() cannot be used nested.", "next must be called before remove."), but step through
// the order array: each step looks the value up in the table, and a removal through an iterator
// goes on with the entry that followed the removed one. A range-for over the map walks the
// entries in insertion order.
//
// Costs: removal by key scans the order array from the front (linear in the number of keys).
// Not thread-safe: a map belongs to one thread at a time.

#include "utils/Array.hpp"
#include "utils/ObjectMap.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace zid
{

template <typename K, typename V> class OrderedMap : public ObjectMap<K, V>
{
    using Base = ObjectMap<K, V>;

public:
    using typename Base::Entries;
    using typename Base::Entry;
    using typename Base::Values;

    class OrderedMapEntries : public Entries
    {
    public:
        explicit OrderedMapEntries(OrderedMap& owner) : Entries(owner), ordered(owner) {}

        // Back to the first key in order.
        void reset() override
        {
            this->currentIndex = -1;
            this->nextIndex = 0;
            this->hasNext_ = ordered.size > 0;
        }

        Entry& next() override
        {
            this->checkNext();
            this->currentIndex = this->nextIndex;
            this->entry.key = ordered.keys.items[this->nextIndex];
            this->entry.value = ordered.get(this->entry.key);
            ++this->nextIndex;
            this->hasNext_ = this->nextIndex < ordered.size;
            return this->entry;
        }

        // Removes the entry returned last (the ordered removal by key).
        void remove() override
        {
            if (this->currentIndex < 0)
            {
                throw StateError(detail::REMOVE_WITHOUT_NEXT);
            }
            ordered.remove(this->entry.key);
            --this->nextIndex;
            this->currentIndex = -1;
        }

    private:
        OrderedMap& ordered;
    };

    class OrderedMapValues : public Values
    {
    public:
        explicit OrderedMapValues(OrderedMap& owner) : Values(owner), ordered(owner) {}

        void reset() override
        {
            this->currentIndex = -1;
            this->nextIndex = 0;
            this->hasNext_ = ordered.size > 0;
        }

        const V& next() override
        {
            this->checkNext();
            this->current = ordered.get(ordered.keys.items[this->nextIndex]);
            this->currentIndex = this->nextIndex;
            ++this->nextIndex;
            this->hasNext_ = this->nextIndex < ordered.size;
            return this->current;
        }

        // Removes the entry returned last (by its position in the order).
        void remove() override
        {
            if (this->currentIndex < 0)
            {
                throw StateError(detail::REMOVE_WITHOUT_NEXT);
            }
            ordered.removeIndex(this->currentIndex);
            this->nextIndex = this->currentIndex;
            this->currentIndex = -1;
        }

    private:
        OrderedMap& ordered;
    };

    // Table as ObjectMap (51 entries, load factor 0.8); order array of the Array default capacity.
    OrderedMap() : Base(51, 0.8f) {}
    // Table and order array of that capacity, load factor 0.8.
    explicit OrderedMap(int32_t initialCapacity) : Base(initialCapacity, 0.8f), keys(initialCapacity) {}
    OrderedMap(int32_t initialCapacity, float loadFactor_)
        : Base(initialCapacity, loadFactor_), keys(initialCapacity)
    {
    }

    // A new key is appended to the order; a present key keeps its place.
    V put(const K& key, V value) override
    {
        if (!this->putInTable(key, value))
        {
            return value;
        }
        keys.add(key);
        return nullValue<V>();
    }

    // Removes the key from the order and the table; null when absent. Throws
    // ArgumentError "key cannot be null." for a null key, before anything else.
    V remove(const K& key) override
    {
        this->checkKey(key);
        for (int32_t i = 0; i < keys.size; ++i)
        {
            if (valueEquals(key, keys.items[i]))
            {
                keys.removeIndex(i);
                break;
            }
        }
        return Base::remove(key);
    }

    // Removes the key at a position of the order and returns its value. Throws
    // IndexError "index can't be >= size: " + index + " >= " + size.
    V removeIndex(int32_t index)
    {
        const K key = keys.removeIndex(index);
        return Base::remove(key);
    }

    // Empties the order, then the table.
    void clear() override
    {
        keys.clear();
        Base::clear();
    }

    // The live order array; read it, do not change it.
    Array<K>& orderedKeys() noexcept { return keys; }
    const Array<K>& orderedKeys() const noexcept { return keys; }

    using Base::toString;
    // The entries in order, separated; "{}" (braces) or "" when empty; the map itself as a key or
    // value is written "(this)".
    std::u16string toString(std::u16string_view separator, bool braces) const override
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
        for (int32_t i = 0; i < keys.size; ++i)
        {
            if (i > 0)
            {
                text.append(separator);
            }
            const K& key = keys.items[i];
            this->appendEntry(text, key, this->valueAt(static_cast<size_t>(this->locateKey(key))));
        }
        if (braces)
        {
            text.append(u'}');
        }
        return text.toString();
    }

    Entries& entries() override
    {
        return this->entriesPair.request([this] { return std::make_unique<OrderedMapEntries>(*this); });
    }
    Values& values() override
    {
        return this->valuesPair.request([this] { return std::make_unique<OrderedMapValues>(*this); });
    }

private:
    Array<K> keys;
};

} // namespace zid
