#pragma once

// ObjectSet: the engine's hash set of object keys, on the shared open-addressing table
// (utils/detail/HashTable.hpp) with keys only. Keys are compared as in ObjectMap (text keys by
// the engine's text hash, pointer keys by their pointee's hashCode and equals); a null pointer key
// is refused with ArgumentError "key cannot be null.". Pointer keys are references
// the set does not own.
//
// Iteration: one pair of cached iterators, created on the first request and reused; each request
// resets one and invalidates the other, whose next hasNext() or next() throws
// ZidRuntimeException "#iterator() cannot be used nested."; remove() without a next() throws
// StateError "next must be called before remove.". A range-for over the set is one
// request, then hasNext()/next() per key, so a loop over the same set inside the body makes the
// outer loop throw at its next step. Keys come in ascending slot order; removal through the
// iterator visits every remaining key exactly once.
//
// add, remove, both clears, the text form and the iterator are virtual: OrderedSet overrides
// them. Not thread-safe: a set belongs to one thread at a time.

#include "utils/detail/HashTable.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace zid
{

template <typename K, typename Keys = detail::ObjectKeys<K>>
class ObjectSet : public detail::HashTable<Keys, detail::NoValue>
{
    using Table = detail::HashTable<Keys, detail::NoValue>;

public:
    class ObjectSetIterator : public detail::TableCursor
    {
    public:
        explicit ObjectSetIterator(ObjectSet& owner) : set(owner) {}
        ObjectSetIterator(const ObjectSetIterator&) = delete;
        ObjectSetIterator& operator=(const ObjectSetIterator&) = delete;
        virtual ~ObjectSetIterator() = default;

        virtual void reset() { set.resetCursor(*this); }

        // Throws ZidRuntimeException when invalidated by a later request.
        bool hasNext() const
        {
            if (!valid)
            {
                throw ZidRuntimeException(detail::NESTED_ITERATOR);
            }
            return hasNext_;
        }

        // The next key (a copy held by the iterator, valid until its next step). Throws
        // NoSuchElementError at the end, then ZidRuntimeException when invalidated.
        virtual const K& next()
        {
            checkNext();
            if (nextIndex >= set.tableLength())
            {
                // The set was cleared into a smaller table since the last step.
                throw NoSuchElementError("");
            }
            current = set.keyAt(static_cast<size_t>(nextIndex));
            currentIndex = nextIndex;
            set.advance(*this);
            return current;
        }

        // Removes the key returned last. Throws StateError without a next() since the
        // last reset or removal. Does not test validity.
        virtual void remove() { set.removeAtCursor(*this); }

        ObjectSetIterator& iterator() noexcept { return *this; }
        detail::LoopCursor<ObjectSetIterator> begin() { return detail::LoopCursor<ObjectSetIterator>(*this); }
        detail::LoopEnd end() const noexcept { return {}; }

    protected:
        ObjectSet& set;
        K current{};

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
    };

    // 51 keys before the first growth (64 slots), load factor 0.8.
    ObjectSet() : ObjectSet(51, 0.8f) {}
    explicit ObjectSet(int32_t initialCapacity) : ObjectSet(initialCapacity, 0.8f) {}
    // Throws ArgumentError "loadFactor must be > 0 and < 1: ", "capacity must be >= 0: "
    // or "The required capacity is too large: ".
    ObjectSet(int32_t initialCapacity, float loadFactor_) : Table(initialCapacity, loadFactor_) {}
    ObjectSet(const ObjectSet&) = default;
    ObjectSet(ObjectSet&&) = default;
    ObjectSet& operator=(const ObjectSet&) = default;
    ObjectSet& operator=(ObjectSet&&) noexcept = default;
    virtual ~ObjectSet() = default;

    // The table length for a capacity at a load factor, as every table of the engine sizes itself.
    // Throws ArgumentError "capacity must be >= 0: " or "The required capacity is too
    // large: ".
    static int32_t tableSize(int32_t capacity, float loadFactor_)
    {
        return detail::tableSize(capacity, loadFactor_);
    }

    // True when added, false when present (the key stored first stays).
    virtual bool add(const K& key) { return addToTable(key); }

    // True when the key was present and is removed.
    virtual bool remove(const K& key)
    {
        const int32_t slot = this->locateKey(key);
        if (slot < 0)
        {
            return false;
        }
        this->removeAt(slot);
        return true;
    }

    // Empties the set, into a table of at most the length for maximumCapacity. Throws
    // ArgumentError "capacity must be >= 0: " for a negative maximum.
    virtual void clear(int32_t maximumCapacity) { this->clearTable(maximumCapacity); }
    // Empties the set in place.
    virtual void clear() { this->clearTable(); }

    bool contains(const K& key) const { return this->locateKey(key) >= 0; }

    // The key in the lowest occupied slot (not necessarily the first added). Throws
    // StateError "ObjectSet is empty." when empty.
    const K& first() const
    {
        for (int32_t i = 0, n = this->tableLength(); i < n; ++i)
        {
            if (this->occupied(i))
            {
                return this->keyAt(static_cast<size_t>(i));
            }
        }
        throw StateError("ObjectSet is empty.");
    }

    // Grows the table so that size + additionalCapacity keys fit; never shrinks. Throws
    // ArgumentError "capacity must be >= 0: " when the total is negative.
    void ensureCapacity(int32_t additionalCapacity)
    {
        const int32_t length = detail::tableSize(wrapAdd(this->size, additionalCapacity), this->loadFactor);
        if (this->tableLength() < length)
        {
            this->resize(length);
        }
    }

    bool isEmpty() const noexcept { return this->size == 0; }
    bool notEmpty() const noexcept { return this->size > 0; }

    // size + the keys' hashes, wrapping; independent of layout.
    int32_t hashCode() const
    {
        int32_t h = this->size;
        for (int32_t i = 0, n = this->tableLength(); i < n; ++i)
        {
            if (this->occupied(i))
            {
                h = wrapAdd(h, Keys::hashCode(this->keyAt(static_cast<size_t>(i))));
            }
        }
        return h;
    }

    // Same size and every key of this set contained in `other` (plain or ordered).
    template <typename OtherKeys> bool equals(const ObjectSet<K, OtherKeys>& other) const
    {
        if (other.size != this->size)
        {
            return false;
        }
        for (int32_t i = 0, n = this->tableLength(); i < n; ++i)
        {
            if (this->occupied(i) && !other.contains(this->keyAt(static_cast<size_t>(i))))
            {
                return false;
            }
        }
        return true;
    }

    // "{" + toString(", ") + "}".
    virtual std::u16string toString() const
    {
        StringBuilder text(32);
        text.append(u'{');
        text.append(std::u16string_view(toString(u", ")));
        text.append(u'}');
        return text.toString();
    }

    // The keys in descending slot order, separated; "" when empty. A key that is this set itself
    // is written "(this)".
    std::u16string toString(std::u16string_view separator) const
    {
        if (this->size == 0)
        {
            return u"";
        }
        StringBuilder text(32);
        bool firstKey = true;
        for (int32_t i = this->tableLength() - 1; i >= 0; --i)
        {
            if (!this->occupied(i))
            {
                continue;
            }
            if (!firstKey)
            {
                text.append(separator);
            }
            firstKey = false;
            appendKey(text, this->keyAt(static_cast<size_t>(i)));
        }
        return text.toString();
    }

    // One of the two cached iterators, reset.
    virtual ObjectSetIterator& iterator()
    {
        return iterators.request([this] { return std::make_unique<ObjectSetIterator>(*this); });
    }
    detail::LoopCursor<ObjectSetIterator> begin()
    {
        return detail::LoopCursor<ObjectSetIterator>(iterator());
    }
    detail::LoopEnd end() const noexcept { return {}; }

protected:
    detail::IteratorPair<ObjectSetIterator> iterators;

    bool addToTable(const K& key)
    {
        this->checkKey(key);
        const uint64_t product = Keys::hash64(key) * detail::GOLDEN_RATIO_64;
        const int32_t slot = this->locate(key, product);
        if (slot >= 0)
        {
            return false;
        }
        this->storeNew(-(slot + 1), product, key, detail::NoValue{});
        return true;
    }

    void appendKey(StringBuilder& text, const K& key) const
    {
        if (detail::isSelf(key, this))
        {
            text.append(std::u16string_view(u"(this)"));
        }
        else
        {
            detail::appendElement(text, key);
        }
    }

    template <typename, typename> friend class ObjectSet;
};

} // namespace zid
