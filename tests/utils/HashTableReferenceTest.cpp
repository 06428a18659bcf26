// The hash maps against a plain model of their table: keys and values in two separate arrays,
// probed one slot at a time, removal by shifting back, doubling at the threshold. That is how the
// table was laid out before keys and values shared one slot and int lookups began testing eight
// slots a step, so after every random sequence of puts and removals each map must hold the
// model's entries in the model's slots, iterate in the model's order and answer every lookup as
// the model does.

#include "utils/IntMap.hpp"
#include "utils/LongMap.hpp"
#include "utils/ObjectMap.hpp"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

// The table as it was: one array of keys, one of values, the key type's empty value marking an
// empty slot. Number maps keep key 0 outside the table.
template <typename K, typename V> class ReferenceTable
{
public:
    using Hash = uint64_t (*)(const K&);

    ReferenceTable(int32_t length, float loadFactor_, Hash hash_, bool zeroOutside_)
        : loadFactor(loadFactor_), hash(hash_), zeroOutside(zeroOutside_)
    {
        setLength(length);
        keys.assign(static_cast<size_t>(length), K{});
        values.assign(static_cast<size_t>(length), V{});
    }

    void put(const K& key, V value)
    {
        if (zeroOutside && key == K{})
        {
            if (!hasZero)
            {
                hasZero = true;
                ++size;
            }
            zeroValue = value;
            return;
        }
        const int32_t i = locate(key);
        if (i >= 0)
        {
            values[static_cast<size_t>(i)] = value;
            return;
        }
        keys[static_cast<size_t>(-(i + 1))] = key;
        values[static_cast<size_t>(-(i + 1))] = value;
        if (++size >= threshold)
        {
            resize(length() * 2);
        }
    }

    void remove(const K& key)
    {
        if (zeroOutside && key == K{})
        {
            if (hasZero)
            {
                hasZero = false;
                zeroValue = V{};
                --size;
            }
            return;
        }
        int32_t i = locate(key);
        if (i < 0)
        {
            return;
        }
        int32_t next = (i + 1) & mask;
        while (occupied(next))
        {
            const int32_t home = place(keys[static_cast<size_t>(next)]);
            if (((next - home) & mask) > ((i - home) & mask))
            {
                keys[static_cast<size_t>(i)] = keys[static_cast<size_t>(next)];
                values[static_cast<size_t>(i)] = values[static_cast<size_t>(next)];
                i = next;
            }
            next = (next + 1) & mask;
        }
        keys[static_cast<size_t>(i)] = K{};
        values[static_cast<size_t>(i)] = V{};
        --size;
    }

    // The value, or `absent`.
    V get(const K& key, V absent) const
    {
        if (zeroOutside && key == K{})
        {
            return hasZero ? zeroValue : absent;
        }
        const int32_t i = locate(key);
        return i < 0 ? absent : values[static_cast<size_t>(i)];
    }

    int32_t length() const { return mask + 1; }
    bool occupied(int32_t i) const { return keys[static_cast<size_t>(i)] != K{}; }

    std::vector<K> keys;
    std::vector<V> values;
    int32_t size = 0;
    bool hasZero = false;
    V zeroValue{};

private:
    float loadFactor;
    Hash hash;
    bool zeroOutside;
    int32_t threshold = 0;
    int32_t shift = 0;
    int32_t mask = 0;

    void setLength(int32_t length_)
    {
        threshold = static_cast<int32_t>(static_cast<float>(length_) * loadFactor);
        mask = length_ - 1;
        shift = 64 - std::countr_zero(static_cast<uint32_t>(length_));
    }

    int32_t place(const K& key) const
    {
        return static_cast<int32_t>((hash(key) * 0x9E3779B97F4A7C15ull) >> shift);
    }

    int32_t locate(const K& key) const
    {
        for (int32_t i = place(key);; i = (i + 1) & mask)
        {
            if (!occupied(i))
            {
                return -(i + 1);
            }
            if (keys[static_cast<size_t>(i)] == key)
            {
                return i;
            }
        }
    }

    void resize(int32_t newLength)
    {
        std::vector<K> oldKeys(static_cast<size_t>(newLength));
        std::vector<V> oldValues(static_cast<size_t>(newLength));
        oldKeys.swap(keys);
        oldValues.swap(values);
        setLength(newLength);
        for (size_t j = 0; j < oldKeys.size(); ++j)
        {
            if (oldKeys[j] == K{})
            {
                continue;
            }
            int32_t i = place(oldKeys[j]);
            while (occupied(i))
            {
                i = (i + 1) & mask;
            }
            keys[static_cast<size_t>(i)] = oldKeys[j];
            values[static_cast<size_t>(i)] = oldValues[j];
        }
    }
};

uint64_t intHash(const int32_t& k)
{
    return static_cast<uint64_t>(static_cast<int64_t>(k));
}
uint64_t longHash(const int64_t& k)
{
    const auto u = static_cast<uint64_t>(k);
    return u ^ (u >> 32);
}
uint64_t textHash(const std::u16string& k)
{
    return static_cast<uint64_t>(static_cast<int64_t>(zid::hashOf(k)));
}

// One map kind: its key and value types, the model's hash and how random keys and values look.
// Keys come from a small range so that probe runs grow long, wrap past the table end and get
// broken up by removals.
struct IntInts
{
    using Map = zid::IntMap<int32_t>;
    using K = int32_t;
    using V = int32_t;
    static constexpr bool zeroOutside = true;
    static constexpr auto hash = intHash;
    static K key(std::mt19937& random, int32_t range) { return static_cast<K>(random() % range) - range / 4; }
    static V value(std::mt19937& random) { return static_cast<V>(random() % 7) - 3; }
};
struct IntFloats
{
    using Map = zid::IntMap<float>;
    using K = int32_t;
    using V = float;
    static constexpr bool zeroOutside = true;
    static constexpr auto hash = intHash;
    static K key(std::mt19937& random, int32_t range) { return static_cast<K>(random() % range) * 65536; }
    static V value(std::mt19937& random) { return static_cast<V>(random() % 5); }
};
struct IntLongs
{
    using Map = zid::IntMap<int64_t>;
    using K = int32_t;
    using V = int64_t;
    static constexpr bool zeroOutside = true;
    static constexpr auto hash = intHash;
    static K key(std::mt19937& random, int32_t range) { return static_cast<K>(random() % range); }
    static V value(std::mt19937& random) { return static_cast<V>(random()); }
};
struct LongInts
{
    using Map = zid::LongMap<int32_t>;
    using K = int64_t;
    using V = int32_t;
    static constexpr bool zeroOutside = true;
    static constexpr auto hash = longHash;
    static K key(std::mt19937& random, int32_t range)
    {
        return static_cast<K>(random() % range) * (int64_t{1} << 32) + static_cast<K>(random() % 3);
    }
    static V value(std::mt19937& random) { return static_cast<V>(random() % 9); }
};
struct TextInts
{
    using Map = zid::ObjectMap<std::u16string, int32_t>;
    using K = std::u16string;
    using V = int32_t;
    static constexpr bool zeroOutside = false;
    static constexpr auto hash = textHash;
    static K key(std::mt19937& random, int32_t range)
    {
        const auto n = static_cast<int32_t>(random() % range);
        return u"k" + std::u16string(static_cast<size_t>(n % 5), u'x') +
               static_cast<char16_t>(u'a' + n / 5 % 26) + static_cast<char16_t>(u'A' + n / 130);
    }
    static V value(std::mt19937& random) { return static_cast<V>(random() % 11); }
};

template <typename Kind> class HashTableReference : public ::testing::Test
{
protected:
    using Map = typename Kind::Map;
    using K = typename Kind::K;
    using V = typename Kind::V;
    using Model = ReferenceTable<K, V>;

    // Same length, same entry in every slot, same size and the key-0 entry alike.
    static void expectSameTable(const Map& map, const Model& model, const std::string& when)
    {
        ASSERT_EQ(map.tableLength(), model.length()) << when;
        ASSERT_EQ(map.size, model.size) << when;
        for (int32_t i = 0; i < model.length(); ++i)
        {
            const auto s = static_cast<size_t>(i);
            ASSERT_EQ(map.keyAt(s), model.keys[s]) << when << ", slot " << i;
            ASSERT_EQ(map.valueAt(s), model.values[s]) << when << ", slot " << i;
        }
        if constexpr (Kind::zeroOutside)
        {
            ASSERT_EQ(map.hasZeroValue, model.hasZero) << when;
            ASSERT_EQ(map.zeroValue, model.zeroValue) << when;
        }
    }

    // Iteration: the key-0 entry first, then the occupied slots in ascending order.
    static void expectSameOrder(Map& map, const Model& model, const std::string& when)
    {
        std::vector<std::pair<K, V>> expected;
        if (model.hasZero)
        {
            expected.emplace_back(K{}, model.zeroValue);
        }
        for (int32_t i = 0; i < model.length(); ++i)
        {
            if (model.occupied(i))
            {
                expected.emplace_back(model.keys[static_cast<size_t>(i)],
                                      model.values[static_cast<size_t>(i)]);
            }
        }
        std::vector<std::pair<K, V>> seen;
        auto& entries = map.entries();
        while (entries.hasNext())
        {
            const auto& e = entries.next();
            seen.emplace_back(e.key, e.value);
        }
        ASSERT_EQ(seen, expected) << when;
    }

    // Random puts and removals (about one removal in three), checked against the model after each
    // step; lookups of present and absent keys after each batch.
    void run(int32_t initialCapacity, float loadFactor, int32_t keyRange, int32_t steps, uint32_t seed)
    {
        std::mt19937 random(seed);
        Map map(initialCapacity, loadFactor);
        Model model(map.tableLength(), loadFactor, Kind::hash, Kind::zeroOutside);
        for (int32_t step = 0; step < steps; ++step)
        {
            const K key = Kind::key(random, keyRange);
            const std::string when = "seed " + std::to_string(seed) + ", step " + std::to_string(step);
            if (random() % 3 == 0)
            {
                map.remove(key);
                model.remove(key);
            }
            else
            {
                const V value = Kind::value(random);
                map.put(key, value);
                model.put(key, value);
            }
            expectSameTable(map, model, when);
            if (::testing::Test::HasFatalFailure())
            {
                return;
            }
            if (step % 64 == 63)
            {
                expectSameOrder(map, model, when);
                for (int32_t probe = 0; probe < 32; ++probe)
                {
                    const K k = Kind::key(random, keyRange * 2);
                    ASSERT_EQ(map.get(k, V{-1}), model.get(k, V{-1})) << when;
                }
            }
        }
    }
};

using Kinds = ::testing::Types<IntInts, IntFloats, IntLongs, LongInts, TextInts>;
TYPED_TEST_SUITE(HashTableReference, Kinds);

// Tables of 2 to a few thousand slots: small ones wrap on almost every probe, the 0.95 load factor
// makes runs longer than one eight-slot step, the default keeps the usual growth.
TYPED_TEST(HashTableReference, randomPutsAndRemovalsLeaveTheSameSlots)
{
    struct Case
    {
        int32_t capacity;
        float loadFactor;
        int32_t keyRange;
        int32_t steps;
    };
    const Case cases[] = {
        {0, 0.5f, 8, 400},
        {1, 0.95f, 40, 1500},
        {51, 0.8f, 3000, 6000},
        {4, 0.95f, 600, 4000},
    };
    uint32_t seed = 1;
    for (const Case& c : cases)
    {
        this->run(c.capacity, c.loadFactor, c.keyRange, c.steps, seed++);
        if (::testing::Test::HasFatalFailure())
        {
            return;
        }
    }
}

// A key equal to a stored value, or a value of 0, must never end the probe of an eight-slot
// step: only key lanes count.
TEST(HashTableReference, valuesThatLookLikeKeysOrEmptySlotsAreNotKeys)
{
    zid::IntMap<int32_t> map(64, 0.9f);
    for (int32_t k = 1; k <= 50; ++k)
    {
        map.put(k, k + 1); // every value but the last is another entry's key
    }
    map.put(51, 0);
    for (int32_t k = 1; k <= 51; ++k)
    {
        EXPECT_EQ(map.get(k, -1), k == 51 ? 0 : k + 1) << k;
    }
    for (int32_t k = 52; k <= 120; ++k)
    {
        EXPECT_EQ(map.get(k, -1), -1) << k;
    }
}

} // namespace
