#pragma once

// OrderedSet: an ObjectSet that keeps its keys' order of first insertion in an ordered Array
// beside the table. Lookups go through the table; iteration, the text form and removal by
// position follow the order. first(), equality and hash are ObjectSet's (not ordered).
//
// Iteration: the set's cached iterator pair follows the ObjectSet rules ("#iterator() cannot be
// used nested.", "next must be called before remove.") but steps through the order array; a
// removal through the iterator goes on with the key that followed the removed one.
//
// Costs: removal by key scans the order array from the front (linear in the number of keys).
// Not thread-safe: a set belongs to one thread at a time.

#include "utils/Array.hpp"
#include "utils/ObjectSet.hpp"

#include <memory>
#include <string>

namespace zid
{

template <typename K> class OrderedSet : public ObjectSet<K>
{
    using Base = ObjectSet<K>;

public:
    using typename Base::ObjectSetIterator;

    class OrderedSetIterator : public ObjectSetIterator
    {
    public:
        explicit OrderedSetIterator(OrderedSet& owner) : ObjectSetIterator(owner), ordered(owner) {}

        // Back to the first key in order.
        void reset() override
        {
            this->currentIndex = -1;
            this->nextIndex = 0;
            this->hasNext_ = ordered.size > 0;
        }

        const K& next() override
        {
            this->checkNext();
            this->currentIndex = this->nextIndex;
            this->current = ordered.items.items[this->nextIndex];
            ++this->nextIndex;
            this->hasNext_ = this->nextIndex < ordered.size;
            return this->current;
        }

        // Removes the key returned last (by its position in the order).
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
        OrderedSet& ordered;
    };

    // Table as ObjectSet (51 keys, load factor 0.8); order array of the Array default capacity.
    OrderedSet() : Base(51, 0.8f) {}
    // Table and order array of that capacity.
    explicit OrderedSet(int32_t initialCapacity) : Base(initialCapacity, 0.8f), items(initialCapacity) {}
    OrderedSet(int32_t initialCapacity, float loadFactor_)
        : Base(initialCapacity, loadFactor_), items(initialCapacity)
    {
    }

    // A new key is appended to the order; a present key keeps its place.
    bool add(const K& key) override
    {
        if (!this->addToTable(key))
        {
            return false;
        }
        items.add(key);
        return true;
    }

    // Grows the table once for other's keys, then adds them in other's order.
    void addAll(const OrderedSet& other)
    {
        this->ensureCapacity(other.size);
        for (int32_t i = 0; i < other.items.size; ++i)
        {
            add(other.items.items[i]);
        }
    }

    // Removes the key from the table and the order; false when absent.
    bool remove(const K& key) override
    {
        if (!Base::remove(key))
        {
            return false;
        }
        for (int32_t i = 0; i < items.size; ++i)
        {
            if (valueEquals(key, items.items[i]))
            {
                items.removeIndex(i);
                break;
            }
        }
        return true;
    }

    // Removes and returns the key at a position of the order. Throws IndexError
    // "index can't be >= size: " + index + " >= " + size.
    K removeIndex(int32_t index)
    {
        K key = items.removeIndex(index);
        Base::remove(key);
        return key;
    }

    // Empties the order, then the table (at most the length for maximumCapacity).
    void clear(int32_t maximumCapacity) override
    {
        items.clear();
        Base::clear(maximumCapacity);
    }
    void clear() override
    {
        items.clear();
        Base::clear();
    }

    // The live order array; read it, do not change it.
    Array<K>& orderedItems() noexcept { return items; }
    const Array<K>& orderedItems() const noexcept { return items; }

    using Base::toString;
    // "{a, b, c}" in order; "{}" when empty; the set itself as a key is written "(this)".
    std::u16string toString() const override
    {
        if (this->size == 0)
        {
            return u"{}";
        }
        StringBuilder text(32);
        text.append(u'{');
        for (int32_t i = 0; i < items.size; ++i)
        {
            if (i > 0)
            {
                text.append(std::u16string_view(u", "));
            }
            this->appendKey(text, items.items[i]);
        }
        text.append(u'}');
        return text.toString();
    }

    ObjectSetIterator& iterator() override
    {
        return this->iterators.request([this] { return std::make_unique<OrderedSetIterator>(*this); });
    }

private:
    Array<K> items;
};

} // namespace zid
