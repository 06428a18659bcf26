#pragma once

// The one open-addressing table behind every hash container of the engine (ObjectMap,
// IdentityMap, ObjectSet, OrderedMap, OrderedSet, IntMap, LongMap, IntSet, ObjectIntMap,
// ObjectFloatMap). The containers differ only in their key policy (how keys hash, match and mark
// an empty slot) and in the value type stored beside the keys (NoValue for sets). Each slot holds
// its key and its value together, so a lookup that hits touches one place in memory.
//
// Invariants between operations:
// - the table length is a power of two from 2 to 2^30; `mask` = length - 1 and `shift` =
//   64 - log2(length);
// - a key's home slot is the top log2(length) bits of its 64-bit hash times 0x9E3779B97F4A7C15;
//   every key lies at its home slot or further along (linear probing, wrapping), with no empty
//   slot in between;
// - `threshold` (length x loadFactor, truncated) is below the length and the table doubles as soon
//   as `size` reaches it, so at least one slot is always empty and every probe ends;
// - removal shifts later entries of the probe run back into the hole (no tombstones).
//
// Costs: lookup, insertion and removal are O(1) expected; iteration is O(table length). Lookups
// allocate nothing; insertion allocates only when the table doubles.
//
// Keys without a natural empty value (texts) carry a 32-bit tag per slot beside the key table: 0
// for an empty slot, otherwise the top half of the key's hash product with its lowest bit set.
// The slot comes from the top bits of the product, so the tag also gives an entry's home slot
// (growth and removal never hash a text again), and a probe compares keys only when the tags
// agree.
//
// Not thread-safe: a table belongs to one thread at a time.

#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"
#include "utils/ObjectTraits.hpp"
#include "utils/StringBuilder.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zid
{
namespace detail
{

inline constexpr uint64_t GOLDEN_RATIO_64 = 0x9E3779B97F4A7C15ull;
inline constexpr const char* NESTED_ITERATOR = "#iterator() cannot be used nested.";
inline constexpr const char* REMOVE_WITHOUT_NEXT = "next must be called before remove.";
inline constexpr const char* NULL_KEY = "key cannot be null.";

// Argument error for a load factor outside (0, 1); NaN is refused too.
inline void checkLoadFactor(float loadFactor)
{
    if (!(loadFactor > 0.0f && loadFactor < 1.0f))
    {
        StringBuilder text(48);
        text.append(std::u16string_view(u"loadFactor must be > 0 and < 1: ")).append(loadFactor);
        throw ArgumentError(text.view());
    }
}

// The table length for a capacity: the smallest power of two not below
// max(2, ceil(capacity / loadFactor)), the division done in float.
inline int32_t tableSize(int32_t capacity, float loadFactor)
{
    if (capacity < 0)
    {
        StringBuilder text(48);
        text.append(std::u16string_view(u"capacity must be >= 0: ")).append(capacity);
        throw ArgumentError(text.view());
    }
    const float quotient = static_cast<float>(capacity) / loadFactor;
    const int64_t needed = std::max<int64_t>(2, toInt(std::ceil(quotient)));
    int64_t length = 2;
    while (length < needed)
    {
        length <<= 1;
    }
    if (length > (int64_t{1} << 30))
    {
        StringBuilder text(64);
        text.append(std::u16string_view(u"The required capacity is too large: ")).append(capacity);
        throw ArgumentError(text.view());
    }
    return static_cast<int32_t>(length);
}

// Keys hashed by their own hash code and matched by the stored key's equality (ObjectMap).
// Pointer keys are null in empty slots and refused as arguments when null.
template <typename K> struct ObjectKeys
{
    using Key = K;
    static constexpr bool nullable = std::is_pointer_v<K>;
    static constexpr bool marked = std::is_pointer_v<K>;

    static int32_t hashCode(const K& key) noexcept { return hashOf(key); }
    static uint64_t hash64(const K& key) noexcept
    {
        return static_cast<uint64_t>(static_cast<int64_t>(hashOf(key)));
    }
    static bool matches(const K& stored, const K& probe)
    {
        if constexpr (std::is_floating_point_v<K>)
        {
            // Numeric equality (0.0 matches -0.0), but a NaN key matches a NaN key, so that putting
            // NaN twice keeps one entry.
            return stored == probe || (stored != stored && probe != probe);
        }
        else
        {
            return valueEquals(stored, probe);
        }
    }
    static bool isEmpty(const K& key) noexcept { return isNull(key); }
};

// Pointer keys told apart by identity: the address hash and address equality (IdentityMap).
template <typename K> struct IdentityKeys
{
    static_assert(std::is_pointer_v<K>, "identity keys are pointers");
    using Key = K;
    static constexpr bool nullable = true;
    static constexpr bool marked = true;

    static int32_t hashCode(const K& key) noexcept { return identityHash(key); }
    static uint64_t hash64(const K& key) noexcept
    {
        return static_cast<uint64_t>(static_cast<int64_t>(identityHash(key)));
    }
    static bool matches(const K& stored, const K& probe) noexcept { return stored == probe; }
    static bool isEmpty(const K& key) noexcept { return key == nullptr; }
};

// 32-bit int keys placed by their own value sign-extended; 0 marks an empty slot, so the
// containers keep key 0 outside the table.
struct IntKeys
{
    using Key = int32_t;
    static constexpr bool nullable = false;
    static constexpr bool marked = true;

    static int32_t hashCode(int32_t key) noexcept { return key; }
    static uint64_t hash64(int32_t key) noexcept { return static_cast<uint64_t>(static_cast<int64_t>(key)); }
    static bool matches(int32_t stored, int32_t probe) noexcept { return stored == probe; }
    static bool isEmpty(int32_t key) noexcept { return key == 0; }
};

// 64-bit long keys placed by k xor (k >>> 32), kept 64 bits wide; 0 marks an empty slot.
struct LongKeys
{
    using Key = int64_t;
    static constexpr bool nullable = false;
    static constexpr bool marked = true;

    static uint64_t hash64(int64_t key) noexcept
    {
        const auto u = static_cast<uint64_t>(key);
        return u ^ (u >> 32);
    }
    static bool matches(int64_t stored, int64_t probe) noexcept { return stored == probe; }
    static bool isEmpty(int64_t key) noexcept { return key == 0; }
};

// The value type of a table without values (the sets).
struct NoValue
{
};

// Iteration state of one cached iterator over a table. `nextIndex` is the slot the next step
// returns, `currentIndex` the slot returned last (negative when there is nothing to remove).
struct TableCursor
{
    bool hasNext_ = false;
    int32_t nextIndex = -1;
    int32_t currentIndex = -1;
    bool valid = true;
    // Slots holding entries this iteration has returned already although they lie at or beyond
    // the removal point: a removal whose probe run wraps past the table end can shift such an
    // entry from a low slot into the part of the table still to be walked. Positions follow the
    // entries through later shifts; the list is emptied by reset and keeps its capacity.
    std::vector<int32_t> visitedAhead;

    bool isVisited(int32_t slot) const noexcept
    {
        for (const int32_t visited : visitedAhead)
        {
            if (visited == slot)
            {
                return true;
            }
        }
        return false;
    }
};

template <typename Keys, typename V> class HashTable
{
public:
    using K = typename Keys::Key;
    static constexpr bool hasValues = !std::is_same_v<V, NoValue>;
    static_assert(!std::is_same_v<V, bool>, "bool values would be stored as std::vector<bool>");

    // One entry of the table: a key and, beside it in the same memory, its value, so that a hit
    // reads one cache line. Empty slots hold the key type's empty value (null, 0, empty text) and a
    // null value. Sets store no value: NoValue takes no room.
    struct Slot
    {
        K key = nullValue<K>();
        [[no_unique_address]] V value = nullValue<V>();
    };

    // Number of entries in the table (containers with an outside key 0 count it too).
    int32_t size = 0;
    // The slots in table order; its length is the table length.
    std::vector<Slot> slots;
    float loadFactor = 0.8f;
    int32_t threshold = 0;
    int32_t shift = 0;
    int32_t mask = 0;

    // Throws ArgumentError for a load factor outside (0, 1), a negative capacity or a
    // capacity needing more than 2^30 slots.
    HashTable(int32_t initialCapacity, float loadFactor_)
    {
        checkLoadFactor(loadFactor_);
        loadFactor = loadFactor_;
        const int32_t length = tableSize(initialCapacity, loadFactor_);
        setLength(length);
        allocate(length);
    }

    // The table length (a power of two).
    int32_t tableLength() const noexcept { return mask + 1; }

    // The key and the value stored in a slot.
    K& keyAt(size_t slot) noexcept { return slots[slot].key; }
    const K& keyAt(size_t slot) const noexcept { return slots[slot].key; }
    V& valueAt(size_t slot) noexcept { return slots[slot].value; }
    const V& valueAt(size_t slot) const noexcept { return slots[slot].value; }

    // The home slot of a key.
    int32_t place(const K& key) const noexcept { return slotOf(Keys::hash64(key) * GOLDEN_RATIO_64); }

    // The key's slot when present; otherwise -(empty slot + 1), the slot where it belongs.
    // Throws ArgumentError "key cannot be null." for an absent pointer key.
    int32_t locateKey(const K& key) const
    {
        checkKey(key);
        return locate(key, Keys::hash64(key) * GOLDEN_RATIO_64);
    }

    // Whether a slot holds a key.
    bool occupied(int32_t slot) const noexcept
    {
        if constexpr (Keys::marked)
        {
            return !Keys::isEmpty(slots[static_cast<size_t>(slot)].key);
        }
        else
        {
            return tags[static_cast<size_t>(slot)] != 0;
        }
    }

    static void checkKey([[maybe_unused]] const K& key)
    {
        if constexpr (Keys::nullable)
        {
            if (key == nullptr)
            {
                throw ArgumentError(NULL_KEY);
            }
        }
    }

protected:
    HashTable(const HashTable&) = default;
    HashTable& operator=(const HashTable&) = default;
    // A moved-from table is an empty table of 2 slots, so it stays usable.
    HashTable(HashTable&& other) : HashTable(0, other.loadFactor) { swapWith(other); }
    // Exchanges the contents: the moved-from table holds what this one held.
    HashTable& operator=(HashTable&& other) noexcept
    {
        swapWith(other);
        return *this;
    }
    ~HashTable() = default;

    void swapWith(HashTable& other) noexcept
    {
        std::swap(size, other.size);
        slots.swap(other.slots);
        tags.swap(other.tags);
        std::swap(loadFactor, other.loadFactor);
        std::swap(threshold, other.threshold);
        std::swap(shift, other.shift);
        std::swap(mask, other.mask);
    }

    int32_t slotOf(uint64_t product) const noexcept { return static_cast<int32_t>(product >> shift); }
    // Bits 32..63 of the product; bit 0 set marks the slot taken. The home slot uses bit 34 and
    // up (at most 2^30 slots), so setting bit 0 never changes it.
    static uint32_t tagOf(uint64_t product) noexcept { return static_cast<uint32_t>(product >> 32) | 1u; }

    // The home slot of the entry in slot i.
    int32_t homeOf(int32_t i) const noexcept
    {
        if constexpr (Keys::marked)
        {
            return place(slots[static_cast<size_t>(i)].key);
        }
        else
        {
            return static_cast<int32_t>(tags[static_cast<size_t>(i)] >> (shift - 32));
        }
    }

    int32_t locate(const K& key, uint64_t product) const
    {
        int32_t i = slotOf(product);
#if defined(__SSE2__)
        if constexpr (packedIntSlots)
        {
            return locatePacked(key, i);
        }
#endif
        if constexpr (Keys::marked)
        {
            const Slot* table = slots.data();
            for (;;)
            {
                const K& other = table[i].key;
                if (Keys::isEmpty(other))
                {
                    return -(i + 1);
                }
                if (Keys::matches(other, key))
                {
                    return i;
                }
                i = (i + 1) & mask;
            }
        }
        else
        {
            const uint32_t tag = tagOf(product);
            const uint32_t* tagTable = tags.data();
            for (;;)
            {
                const uint32_t t = tagTable[i];
                if (t == 0)
                {
                    return -(i + 1);
                }
                if (t == tag && Keys::matches(slots[static_cast<size_t>(i)].key, key))
                {
                    return i;
                }
                i = (i + 1) & mask;
            }
        }
    }

    // Puts a key that lookup reported absent into its empty slot; doubles the table when `size`
    // reaches `threshold`. `product` is the key's hash product.
    template <typename KK, typename VV> void storeNew(int32_t slot, uint64_t product, KK&& key, VV&& value)
    {
        const auto s = static_cast<size_t>(slot);
        slots[s].key = std::forward<KK>(key);
        if constexpr (hasValues)
        {
            slots[s].value = std::forward<VV>(value);
        }
        if constexpr (!Keys::marked)
        {
            tags[s] = tagOf(product);
        }
        else
        {
            (void)product;
        }
        if (++size >= threshold)
        {
            resize(tableLength() * 2);
        }
    }

    // Replaces the table by an empty one of `newLength` slots (a power of two) and places every
    // entry again, in ascending slot order, without key comparisons.
    void resize(int32_t newLength)
    {
        std::vector<Slot> oldSlots(static_cast<size_t>(newLength));
        std::vector<uint32_t> oldTags(Keys::marked ? 0 : static_cast<size_t>(newLength));
        oldSlots.swap(slots);
        oldTags.swap(tags);
        const int32_t oldLength = static_cast<int32_t>(oldSlots.size());
        setLength(newLength);
        if (size > 0)
        {
            for (int32_t j = 0; j < oldLength; ++j)
            {
                const auto js = static_cast<size_t>(j);
                const bool taken = Keys::marked ? !Keys::isEmpty(oldSlots[js].key) : oldTags[js] != 0;
                if (!taken)
                {
                    continue;
                }
                int32_t i = 0;
                if constexpr (Keys::marked)
                {
                    i = place(oldSlots[js].key);
                }
                else
                {
                    i = static_cast<int32_t>(oldTags[js] >> (shift - 32));
                }
                while (occupied(i))
                {
                    i = (i + 1) & mask;
                }
                const auto is = static_cast<size_t>(i);
                slots[is] = std::move(oldSlots[js]);
                if constexpr (!Keys::marked)
                {
                    tags[is] = oldTags[js];
                }
            }
        }
    }

    // Removes the entry in slot i by shifting later entries of its probe run back. Calls
    // moved(from, to) for each entry moved. Returns the slot finally emptied. `size` drops by 1.
    template <typename Moved> int32_t removeAt(int32_t i, Moved&& moved)
    {
        int32_t next = (i + 1) & mask;
        while (occupied(next))
        {
            const int32_t home = homeOf(next);
            if (((next - home) & mask) > ((i - home) & mask))
            {
                moveSlot(next, i);
                moved(next, i);
                i = next;
            }
            next = (next + 1) & mask;
        }
        emptySlot(i);
        --size;
        return i;
    }
    int32_t removeAt(int32_t i)
    {
        return removeAt(i, [](int32_t, int32_t) {});
    }

    // Empties every slot in place; the table length stays.
    void clearSlots()
    {
        for (int32_t i = 0, n = tableLength(); i < n; ++i)
        {
            emptySlot(i);
        }
    }

    // Rule of clearing: nothing when empty, else every slot emptied in place.
    void clearTable()
    {
        if (size == 0)
        {
            return;
        }
        size = 0;
        clearSlots();
    }

    // Clearing to at most the table length for maximumCapacity.
    void clearTable(int32_t maximumCapacity)
    {
        const int32_t length = tableSize(maximumCapacity, loadFactor);
        if (tableLength() <= length)
        {
            clearTable();
            return;
        }
        size = 0;
        resize(length);
    }

    // Steps the cursor to the next occupied slot in ascending order (no wrap), skipping slots
    // whose entry it returned already.
    void advance(TableCursor& c) const
    {
        const int32_t n = tableLength();
        for (;;)
        {
            ++c.nextIndex;
            if (c.nextIndex >= n)
            {
                c.hasNext_ = false;
                return;
            }
            if (occupied(c.nextIndex))
            {
                if (!c.visitedAhead.empty() && c.isVisited(c.nextIndex))
                {
                    continue;
                }
                c.hasNext_ = true;
                return;
            }
        }
    }

    void resetCursor(TableCursor& c) const
    {
        c.currentIndex = -1;
        c.nextIndex = -1;
        c.visitedAhead.clear();
        advance(c);
    }

    // Removes the entry the cursor returned last and walks on from the removed slot. Every entry
    // is still visited exactly once: an entry shifted into the removed slot from further on is
    // visited next, and one shifted from a low slot across the table end (returned already) is
    // remembered and skipped, wherever later shifts take it.
    void removeAtCursor(TableCursor& c)
    {
        // A slot that no longer holds the returned entry (the table was cleared meanwhile) counts
        // as no entry to remove.
        if (c.currentIndex < 0 || c.currentIndex >= tableLength() || !occupied(c.currentIndex))
        {
            throw StateError(REMOVE_WITHOUT_NEXT);
        }
        const int32_t removed = c.currentIndex;
        removeAt(removed,
                 [&c, removed](int32_t from, int32_t to)
                 {
                     for (int32_t& slot : c.visitedAhead)
                     {
                         if (slot == from)
                         {
                             slot = to;
                             return;
                         }
                     }
                     if (from < removed && to >= removed)
                     {
                         c.visitedAhead.push_back(to);
                     }
                 });
        c.nextIndex = removed - 1;
        advance(c);
        c.currentIndex = -1;
    }

    void emptySlot(int32_t slot)
    {
        const auto s = static_cast<size_t>(slot);
        slots[s].key = nullValue<K>();
        if constexpr (hasValues)
        {
            slots[s].value = nullValue<V>();
        }
        if constexpr (!Keys::marked)
        {
            tags[s] = 0;
        }
    }

private:
    std::vector<uint32_t> tags;

    // 32-bit keys with 32-bit values: eight slots fill 64 bytes, so one probe step can test eight
    // slots at once. At high load a plain probe's exit branch mispredicts on most lookups; the
    // step's one branch mostly does not.
    static constexpr bool packedIntSlots =
        Keys::marked && std::is_same_v<K, int32_t> && sizeof(Slot) == 8 && std::is_trivially_copyable_v<Slot>;

#if defined(__SSE2__)
    // The same probe as the plain loop (the first slot along the run that is empty or holds the
    // key), eight slots a step. The key is lane 0 and the value lane 1 of each slot, so only the
    // even lanes count: a value equal to the key or to 0 never stops the probe. Near the end of the
    // table, where eight slots would run past it, the plain loop takes over.
    int32_t locatePacked(int32_t key, int32_t i) const noexcept
    {
        const Slot* table = slots.data();
        const int32_t length = mask + 1;
        const __m128i wanted = _mm_set1_epi32(key);
        const __m128i zero = _mm_setzero_si128();
        for (;;)
        {
            if (i + 8 > length)
            {
                for (;;)
                {
                    const int32_t other = table[i].key;
                    if (other == 0)
                    {
                        return -(i + 1);
                    }
                    if (other == key)
                    {
                        return i;
                    }
                    i = (i + 1) & mask;
                    if (i == 0)
                    {
                        // Wrapped to the table start, where whole steps fit again (unless the
                        // table is shorter than one step).
                        break;
                    }
                }
                continue;
            }
            // Slots i .. i+7 as four vectors of two (key, value) pairs; gather the eight keys into
            // two vectors, compare each with the key and with 0, and narrow the results to one
            // 16-bit lane per slot (two mask bits per slot).
            const auto* at = reinterpret_cast<const float*>(table + i);
            const __m128i low = _mm_castps_si128(
                _mm_shuffle_ps(_mm_loadu_ps(at), _mm_loadu_ps(at + 4), _MM_SHUFFLE(2, 0, 2, 0)));
            const __m128i high = _mm_castps_si128(
                _mm_shuffle_ps(_mm_loadu_ps(at + 8), _mm_loadu_ps(at + 12), _MM_SHUFFLE(2, 0, 2, 0)));
            const __m128i hit = _mm_packs_epi32(_mm_cmpeq_epi32(low, wanted), _mm_cmpeq_epi32(high, wanted));
            const __m128i free = _mm_packs_epi32(_mm_cmpeq_epi32(low, zero), _mm_cmpeq_epi32(high, zero));
            const auto found = static_cast<uint32_t>(_mm_movemask_epi8(hit));
            const auto stop = static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(hit, free)));
            if (stop != 0)
            {
                const int bit = std::countr_zero(stop);
                const int32_t at0 = i + bit / 2;
                return (found >> bit) & 1u ? at0 : -(at0 + 1);
            }
            i = (i + 8) & mask;
        }
    }
#endif

    void setLength(int32_t length)
    {
        threshold = toInt(static_cast<float>(length) * loadFactor);
        mask = length - 1;
        shift = std::countl_zero(static_cast<uint64_t>(mask));
    }

    void allocate(int32_t length)
    {
        slots.assign(static_cast<size_t>(length), Slot{});
        if constexpr (!Keys::marked)
        {
            tags.assign(static_cast<size_t>(length), 0);
        }
    }

    void moveSlot(int32_t from, int32_t to)
    {
        const auto f = static_cast<size_t>(from);
        const auto t = static_cast<size_t>(to);
        slots[t] = std::move(slots[f]);
        if constexpr (!Keys::marked)
        {
            tags[t] = tags[f];
        }
    }
};

// The pair of cached iterators of one view. Both are created on the first request; each request
// resets and hands out one of them and invalidates the other: the second on the first request,
// then alternating. Copying or moving a container never carries its iterators along (they point
// at their owner): a copy creates its own on first use.
template <typename It> class IteratorPair
{
public:
    IteratorPair() = default;
    IteratorPair(const IteratorPair&) noexcept {}
    IteratorPair(IteratorPair&&) noexcept {}
    IteratorPair& operator=(const IteratorPair&) noexcept { return *this; }
    IteratorPair& operator=(IteratorPair&&) noexcept { return *this; }
    ~IteratorPair() = default;

    // `make` returns a std::unique_ptr to a new iterator (of It or a type derived from it).
    template <typename Make> It& request(Make&& make)
    {
        if (!first)
        {
            first = make();
            second = make();
        }
        if (!first->valid)
        {
            first->reset();
            first->valid = true;
            second->valid = false;
            return *first;
        }
        second->reset();
        second->valid = true;
        first->valid = false;
        return *second;
    }

    std::unique_ptr<It> first;
    std::unique_ptr<It> second;
};

// Range-for over a cached iterator. The loop performs exactly the calls of an explicit loop:
// begin() is one request of the view; then, per element, hasNext() and next(), and a last
// hasNext() that returns false. A loop over the same view started inside the body invalidates
// the outer iterator, so the outer loop's next step raises "#iterator() cannot be used nested.".
// The element bound in the loop is the result of next(): for the map entries the iterator's one
// reused Entry record, refilled by every step.
template <typename R> struct LoopHeld
{
    R value{};
    void set(R v) { value = std::move(v); }
    const R& get() const noexcept { return value; }
};
template <typename R> struct LoopHeld<R&>
{
    R* pointer = nullptr;
    void set(R& v) noexcept { pointer = &v; }
    R& get() const noexcept { return *pointer; }
};

struct LoopEnd
{
};

template <typename It> class LoopCursor
{
public:
    using Result = decltype(std::declval<It&>().next());

    explicit LoopCursor(It& it) : iterator(&it) { step(); }

    decltype(auto) operator*() const { return held.get(); }
    LoopCursor& operator++()
    {
        step();
        return *this;
    }
    bool operator!=(LoopEnd) const noexcept { return iterator != nullptr; }
    bool operator==(LoopEnd) const noexcept { return iterator == nullptr; }

private:
    It* iterator;
    LoopHeld<Result> held;

    void step()
    {
        bool more = false;
        if constexpr (requires(It& i) { i.hasNext(); })
        {
            more = iterator->hasNext();
        }
        else
        {
            more = iterator->hasNext_;
        }
        if (more)
        {
            held.set(iterator->next());
        }
        else
        {
            iterator = nullptr;
        }
    }
};

// Whether appendText can write a value of T.
template <typename T>
concept PlainTextual = std::is_arithmetic_v<T> || std::is_convertible_v<const T&, std::u16string_view> ||
                       std::is_same_v<T, StringBuilder> || HasToString<T>;
template <typename T>
concept Textual = PlainTextual<T> || (std::is_pointer_v<T> &&
                                      (std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char16_t> ||
                                       PlainTextual<std::remove_cv_t<std::remove_pointer_t<T>>>));

// appendText where the element type has a text form; otherwise "@" and the identity hash in
// hexadecimal for a pointer and "?" for a value, so that every container can be written.
template <typename T> void appendElement(StringBuilder& out, const T& v)
{
    if constexpr (Textual<T>)
    {
        appendText(out, v);
    }
    else if constexpr (std::is_pointer_v<T>)
    {
        if (v == nullptr)
        {
            out.appendNull();
            return;
        }
        out.append(u'@');
        const auto h = static_cast<uint32_t>(identityHash(v));
        bool started = false;
        for (int shiftBits = 28; shiftBits >= 0; shiftBits -= 4)
        {
            const uint32_t digit = (h >> shiftBits) & 0xFu;
            if (digit != 0 || started || shiftBits == 0)
            {
                started = true;
                out.append(static_cast<char16_t>(digit < 10 ? u'0' + digit : u'a' + (digit - 10)));
            }
        }
    }
    else
    {
        out.append(u'?');
    }
}

// One key and its value: the entry record of ObjectMap (and its ordered and identity kinds) and
// of ArrayMap.
template <typename K, typename V> struct MapEntry
{
    K key{};
    V value{};

    // Key text, "=", value text.
    std::u16string toString() const
    {
        StringBuilder text(32);
        appendElement(text, key);
        text.append(u'=');
        appendElement(text, value);
        return text.toString();
    }
};

// "(this)" for an element that is the container itself.
template <typename T> bool isSelf(const T& v, const void* self) noexcept
{
    if constexpr (std::is_pointer_v<T>)
    {
        return static_cast<const void*>(v) == self;
    }
    else
    {
        (void)v;
        (void)self;
        return false;
    }
}

} // namespace detail
} // namespace zid
