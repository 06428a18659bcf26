// ObjectMap and IdentityMap: table sizing and construction errors, lookups, null keys and null
// values, equality, hash and text forms, and the allocation-free paths.

#include "utils/ObjectMap.hpp"

#include "AllocationCounter.hpp"
#include "utils/IdentityMap.hpp"
#include "utils/ObjectSet.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using zid::IdentityMap;
using zid::ObjectMap;
using zid::ObjectSet;

// Equal when the ids are equal; the tag tells equal objects apart.
struct Named
{
    int id = 0;
    int tag = 0;
    // Built from id alone, like equals, so that equal objects hash alike; tag takes no part in
    // either.
    int32_t hashCode() const { return id; }
    bool equals(const Named& other) const { return id == other.id; }
    std::u16string toString() const { return zid::fromLatin1("n" + std::to_string(id)); }
};

std::string utf8(const std::u16string& s)
{
    return zid::toUtf8(s);
}

struct SizingCase
{
    const char* name;
    int32_t capacity;
    int32_t tableSize;
};

class TableSizing : public ::testing::TestWithParam<SizingCase>
{
};

// The capacity is divided by the load factor, rounded up, then raised to a power of two, with 2 as
// the least. The set's static function and the map must agree, and mask is one less than the
// length so that & wraps a slot number.
TEST_P(TableSizing, smallestPowerOfTwoHoldingTheCapacity)
{
    const SizingCase& c = GetParam();
    EXPECT_EQ(ObjectSet<std::u16string>::tableSize(c.capacity, 0.8f), c.tableSize);
    ObjectMap<std::u16string, int32_t> map(c.capacity);
    EXPECT_EQ(map.tableLength(), c.tableSize);
    EXPECT_EQ(map.mask, c.tableSize - 1);
}

// 51 / 0.8 = 63.75 still fits 64 slots, while 52 / 0.8 = 65 needs 128; 4 / 0.8 = 5 already needs
// 8.
INSTANTIATE_TEST_SUITE_P(ObjectMap, TableSizing,
                         ::testing::Values(SizingCase{"zero", 0, 2}, SizingCase{"one", 1, 2},
                                           SizingCase{"two", 2, 4}, SizingCase{"three", 3, 4},
                                           SizingCase{"four", 4, 8}, SizingCase{"sixteen", 16, 32},
                                           SizingCase{"fifty", 50, 64}, SizingCase{"fiftyOne", 51, 64},
                                           SizingCase{"fiftyTwo", 52, 128}, SizingCase{"hundred", 100, 128},
                                           SizingCase{"thousand", 1000, 2048}),
                         [](const ::testing::TestParamInfo<SizingCase>& p)
                         { return std::string(p.param.name); });

struct ThresholdCase
{
    const char* name;
    int32_t capacity;
    int32_t tableSize;
    int32_t threshold;
    int32_t shift;
};

class TableThreshold : public ::testing::TestWithParam<ThresholdCase>
{
};

TEST_P(TableThreshold, isTableSizeTimesLoadFactorTruncated)
{
    const ThresholdCase& c = GetParam();
    ObjectMap<std::u16string, int32_t> map(c.capacity);
    EXPECT_EQ(map.tableLength(), c.tableSize);
    EXPECT_EQ(map.threshold, c.threshold);
    EXPECT_EQ(map.shift, c.shift);
}

// For 8 slots, 8 * 0.8 = 6.4 is cut to 6 and the shift is 64 - 3 = 61. The capacities only serve
// to reach the wanted table size: 12 / 0.8 = 15 gives 16 slots.
INSTANTIATE_TEST_SUITE_P(
    ObjectMap, TableThreshold,
    ::testing::Values(ThresholdCase{"slots2", 1, 2, 1, 63}, ThresholdCase{"slots4", 3, 4, 3, 62},
                      ThresholdCase{"slots8", 4, 8, 6, 61}, ThresholdCase{"slots16", 12, 16, 12, 60},
                      ThresholdCase{"slots32", 25, 32, 25, 59}, ThresholdCase{"slots64", 51, 64, 51, 58},
                      ThresholdCase{"slots128", 100, 128, 102, 57},
                      ThresholdCase{"slots256", 200, 256, 204, 56},
                      ThresholdCase{"slots1024", 800, 1024, 819, 54}),
    [](const ::testing::TestParamInfo<ThresholdCase>& p) { return std::string(p.param.name); });

struct ConstructionErrorCase
{
    const char* name;
    int32_t capacity;
    float loadFactor;
    const char* message;
};

class ConstructionError : public ::testing::TestWithParam<ConstructionErrorCase>
{
};

TEST_P(ConstructionError, isAnArgumentErrorWithTheExactMessage)
{
    const ConstructionErrorCase& c = GetParam();
    try
    {
        ObjectMap<std::u16string, int32_t> map(c.capacity, c.loadFactor);
        FAIL() << "no error for " << c.name;
    }
    catch (const zid::ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), c.message);
    }
}

// NaN satisfies neither bound and is refused like 0 and 1. Capacity 1 << 30 divided by 0.8 would
// need 2^31 slots, one more than the largest int32_t.
INSTANTIATE_TEST_SUITE_P(
    ObjectMap, ConstructionError,
    ::testing::Values(
        ConstructionErrorCase{"negativeCapacity", -1, 0.8f, "capacity must be >= 0: -1"},
        ConstructionErrorCase{"zeroLoadFactor", 16, 0.0f, "loadFactor must be > 0 and < 1: 0.0"},
        ConstructionErrorCase{"fullLoadFactor", 16, 1.0f, "loadFactor must be > 0 and < 1: 1.0"},
        ConstructionErrorCase{"negativeLoadFactor", 16, -0.5f, "loadFactor must be > 0 and < 1: -0.5"},
        ConstructionErrorCase{"nanLoadFactor", 16, std::numeric_limits<float>::quiet_NaN(),
                              "loadFactor must be > 0 and < 1: NaN"},
        ConstructionErrorCase{"tooLarge", 1 << 30, 0.8f, "The required capacity is too large: 1073741824"},
        ConstructionErrorCase{"largest", 2147483647, 0.8f, "The required capacity is too large: 2147483647"}),
    [](const ::testing::TestParamInfo<ConstructionErrorCase>& p) { return std::string(p.param.name); });

TEST(ObjectMap, defaultsAndTheFirstGrowthOfATinyTable)
{
    ObjectMap<std::u16string, int32_t> defaults;
    EXPECT_EQ(defaults.tableLength(), 64);
    EXPECT_FLOAT_EQ(defaults.loadFactor, 0.8f);

    ObjectMap<std::u16string, int32_t> tiny(0);
    EXPECT_EQ(tiny.tableLength(), 2);
    EXPECT_EQ(tiny.threshold, 1);
    // Two slots have threshold 1 (1.6 cut), so the very first entry reaches it and the table
    // doubles to 4 slots with threshold 3.
    tiny.put(u"a", 1);
    EXPECT_EQ(tiny.tableLength(), 4);
    EXPECT_EQ(tiny.threshold, 3);
    EXPECT_EQ(tiny.get(u"a"), 1);
}

TEST(ObjectMap, putReplacesTheValueButKeepsTheFirstKeyObject)
{
    const Named first{1, 10};
    const Named equal{1, 20};
    const Named other{2, 30};
    const Named value1{100, 0}, value2{200, 0};
    ObjectMap<const Named*, const Named*> map;
    EXPECT_EQ(map.put(&first, &value1), nullptr);
    // The keys are different objects but equal by equals(), so this replaces the value and returns
    // the old one. The stored key pointer stays &first, which means the first key object must
    // outlive its entry even after later puts.
    EXPECT_EQ(map.put(&equal, &value2), &value1);
    EXPECT_EQ(map.size, 1);
    EXPECT_EQ(map.get(&equal), &value2);
    auto& entry = map.entries().next();
    EXPECT_EQ(entry.key, &first);
    EXPECT_EQ(map.get(&other), nullptr);
}

TEST(ObjectMap, absentKeysAndNullValues)
{
    int v = 0, d = 0;
    ObjectMap<std::u16string, int*> map;
    EXPECT_EQ(map.get(u"x"), nullptr);
    EXPECT_EQ(map.get(u"x", &d), &d);
    EXPECT_FALSE(map.containsKey(u"x"));
    EXPECT_EQ(map.remove(u"x"), nullptr);
    EXPECT_EQ(map.size, 0);

    // From here on get returns null for a key that is present, just as for an absent one. Only
    // containsKey, or the default form of get, which gives the stored null and not the default,
    // tells them apart.
    map.put(u"x", nullptr);
    map.put(u"y", &v);
    EXPECT_EQ(map.size, 2);
    EXPECT_EQ(map.get(u"x"), nullptr);
    EXPECT_TRUE(map.containsKey(u"x"));
    EXPECT_EQ(map.get(u"x", &d), nullptr);
    EXPECT_EQ(map.remove(u"y"), &v);
    EXPECT_EQ(map.remove(u"y"), nullptr);
    EXPECT_EQ(map.size, 1);
}

TEST(ObjectMap, nullKeyIsRefusedByEveryKeyedOperation)
{
    ObjectMap<const Named*, int32_t> map;
    const Named key{1, 0};
    map.put(&key, 1);
    // The operations are listed by name and each runs in its own try block, so one that accepts
    // null does not hide the others; ADD_FAILURE goes on with the loop where FAIL would leave the
    // test.
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"put", [&] { map.put(nullptr, 2); }},
        {"get", [&] { (void)map.get(nullptr); }},
        {"getDefault", [&] { (void)map.get(nullptr, 5); }},
        {"containsKey", [&] { (void)map.containsKey(nullptr); }},
        {"remove", [&] { (void)map.remove(nullptr); }},
    };
    for (const auto& [name, operation] : operations)
    {
        try
        {
            operation();
            ADD_FAILURE() << name << " accepted a null key";
        }
        catch (const zid::ArgumentError& e)
        {
            EXPECT_STREQ(e.what(), "key cannot be null.") << name;
        }
    }
    EXPECT_EQ(map.size, 1);
    EXPECT_EQ(map.get(&key), 1);
}

TEST(ObjectMap, removalKeepsEveryRemainingKeyFindable)
{
    // 8 slots: fill a run, remove from its middle, and check all others each time.
    for (int removed = 0; removed < 6; ++removed)
    {
        // Capacity 4 gives 8 slots with threshold 6, so five keys never trigger growth, which
        // would rebuild the runs.
        ObjectMap<std::u16string, int32_t> map(4);
        std::vector<std::u16string> keys;
        for (int i = 0; i < 5; ++i)
        {
            keys.push_back(zid::fromLatin1("key" + std::to_string(i)));
            map.put(keys.back(), i);
        }
        ASSERT_EQ(map.tableLength(), 8);
        // The last round, removed = 5, removes nothing and checks the untouched layout.
        if (removed < 5)
        {
            EXPECT_EQ(map.remove(keys[static_cast<size_t>(removed)]), removed);
        }
        for (int i = 0; i < 5; ++i)
        {
            if (i == removed)
            {
                EXPECT_FALSE(map.containsKey(keys[static_cast<size_t>(i)]));
                continue;
            }
            EXPECT_EQ(map.get(keys[static_cast<size_t>(i)], -1), i) << "removed " << removed << ", key " << i;
            // Every key sits on its probe path from its home slot.
            const int32_t slot = map.locateKey(keys[static_cast<size_t>(i)]);
            // Lookup starts at the home slot and gives up at the first empty one, so a gap between
            // home and actual slot would make the key unfindable. The mask carries the walk from
            // slot 7 to slot 0.
            for (int32_t s = map.place(keys[static_cast<size_t>(i)]); s != slot; s = (s + 1) & map.mask)
            {
                EXPECT_TRUE(map.occupied(s));
            }
        }
    }
}

TEST(ObjectMap, keyWhoseHomeFollowsTheRemovedSlotStays)
{
    ObjectMap<std::u16string, int32_t> map(4);
    std::u16string atFive, atSix;
    // Searches for two keys with neighbouring home slots, 5 and 6; an empty string marks one not
    // found yet.
    for (int i = 0; i < 200 && (atFive.empty() || atSix.empty()); ++i)
    {
        const std::u16string key = zid::fromLatin1("s" + std::to_string(i));
        if (map.place(key) == 5 && atFive.empty())
        {
            atFive = key;
        }
        else if (map.place(key) == 6 && atSix.empty())
        {
            atSix = key;
        }
    }
    ASSERT_FALSE(atFive.empty() || atSix.empty());
    map.put(atFive, 5);
    map.put(atSix, 6);
    // Removing the key at 5 opens a hole right before atSix. Closing it by pulling atSix back
    // would put the key in front of its home, where a lookup starting at 6 would miss it.
    map.remove(atFive);
    EXPECT_EQ(map.locateKey(atSix), 6);
    EXPECT_EQ(map.get(atSix), 6);
}

TEST(ObjectMap, equalityAndHashIgnoreLayoutButNotNullValues)
{
    int one = 1;
    ObjectMap<std::u16string, int*> withNull;
    ObjectMap<std::u16string, int*> without;
    withNull.put(u"a", &one);
    withNull.put(u"b", nullptr);
    without.put(u"a", &one);
    without.put(u"c", &one);
    // Both maps hold two entries. A plain get of b in without gives null, equal to the stored
    // null, so equality has to ask whether the key is present as well.
    EXPECT_FALSE(withNull.equals(without));
    EXPECT_FALSE(without.equals(withNull));

    // Capacity 1000 and reversed insertion give a different layout. The hash is a wrapping sum,
    // which does not depend on order.
    ObjectMap<std::u16string, int*> same(1000);
    same.put(u"b", nullptr);
    same.put(u"a", &one);
    EXPECT_TRUE(withNull.equals(same));
    EXPECT_EQ(withNull.hashCode(), same.hashCode());
    EXPECT_TRUE(withNull.equals(withNull));

    // size + hash(a) + hash of the value + hash(b) (null value adds nothing).
    const int32_t expected = zid::wrapAdd(
        zid::wrapAdd(zid::wrapAdd(2, zid::textHash(u"a")), zid::identityHash(&one)), zid::textHash(u"b"));
    EXPECT_EQ(withNull.hashCode(), expected);
}

TEST(ObjectMap, textListsEntriesFromTheHighestSlotDown)
{
    ObjectMap<std::u16string, int32_t> map;
    EXPECT_EQ(utf8(map.toString()), "{}");
    EXPECT_EQ(utf8(map.toString(u", ", false)), "");
    map.put(u"a", 1);
    EXPECT_EQ(utf8(map.toString()), "{a=1}");

    std::vector<std::pair<int32_t, std::string>> bySlot;
    for (int i = 0; i < 12; ++i)
    {
        const std::string key = "t" + std::to_string(i);
        map.put(zid::fromLatin1(key), -i);
    }
    // Works out the expected text from the table itself, since the slots depend on the hash. The
    // 13 entries stay below threshold 51, so no growth moves them.
    for (int32_t s = 0; s < map.tableLength(); ++s)
    {
        if (map.occupied(s))
        {
            const std::string key = utf8(map.keyAt(static_cast<size_t>(s)));
            bySlot.emplace_back(s, key + "=" + std::to_string(map.get(map.keyAt(static_cast<size_t>(s)))));
        }
    }
    std::sort(bySlot.begin(), bySlot.end(), [](const auto& l, const auto& r) { return l.first > r.first; });
    std::string expected;
    for (const auto& [slot, text] : bySlot)
    {
        expected += (expected.empty() ? "" : "; ") + text;
    }
    EXPECT_EQ(utf8(map.toString(u"; ", false)), expected);
    EXPECT_EQ(
        utf8(map.toString()), "{" +
                                  [&]
                                  {
                                      std::string s = expected;
                                      for (size_t p = s.find("; "); p != std::string::npos;
                                           p = s.find("; ", p))
                                      {
                                          s.replace(p, 2, ", ");
                                      }
                                      return s;
                                  }() +
                                  "}");
}

TEST(ObjectMap, mapHoldingItselfIsWrittenThis)
{
    ObjectMap<std::u16string, const void*> map;
    // The value is a bare const void* that equals the map's own address, and that is what toString
    // recognises.
    map.put(u"k", &map);
    EXPECT_EQ(utf8(map.toString()), "{k=(this)}");
    const Named n{7, 0};
    ObjectMap<std::u16string, const Named*> named;
    named.put(u"x", &n);
    named.put(u"y", nullptr);
    // Which of the two keys sits in the higher slot depends on their hashes, so both orders count
    // as right.
    EXPECT_TRUE(utf8(named.toString()) == "{x=n7, y=null}" || utf8(named.toString()) == "{y=null, x=n7}");
    auto& entry = named.entries().next();
    EXPECT_EQ(utf8(entry.toString()), utf8(entry.key) + (entry.value ? "=n7" : "=null"));
}

TEST(ObjectMap, valuesViewIsIndependentOfTheEntriesView)
{
    ObjectMap<std::u16string, int32_t> map;
    map.put(u"a", 1);
    map.put(u"b", 2);
    int pairs = 0;
    for (auto& entry : map)
    {
        int32_t sum = 0;
        // The values view has iterators of its own, so using it inside an entries loop does not
        // invalidate the outer iterator; a second entries loop here would.
        for (const int32_t v : map.values())
        {
            sum += v;
        }
        EXPECT_EQ(sum, 3);
        EXPECT_EQ(map.get(entry.key), entry.value);
        ++pairs;
    }
    EXPECT_EQ(pairs, 2);

    // Removing every entry through the values view empties the map.
    auto& values = map.values();
    while (values.hasNext())
    {
        values.next();
        values.remove();
    }
    EXPECT_EQ(map.size, 0);
}

TEST(ObjectMap, clearKeepsTheTableAndEmptiesEverySlot)
{
    ObjectMap<std::u16string, int32_t> map(0);
    for (int i = 0; i < 100; ++i)
    {
        map.put(zid::fromLatin1(std::to_string(i)), i);
    }
    // 100 entries reach 51 and double the table to 128 slots, but stay below its threshold of 102;
    // clear must keep those 128.
    const int32_t length = map.tableLength();
    map.clear();
    EXPECT_EQ(map.size, 0);
    EXPECT_EQ(map.tableLength(), length);
    for (int32_t s = 0; s < length; ++s)
    {
        EXPECT_FALSE(map.occupied(s));
    }
    EXPECT_FALSE(map.containsKey(u"5"));
    EXPECT_FALSE(map.entries().hasNext());
}

TEST(ObjectMap, floatKeysTreatZeroesAlikeAndNaNAsOneKey)
{
    ObjectMap<float, int32_t> map;
    map.put(0.0f, 1);
    // The zeroes are one key, so this returns the old value 1. NaN differs from itself under ==,
    // so a plain comparison would add an entry at each put and find none; here the second put
    // replaces 3 with 4.
    EXPECT_EQ(map.put(-0.0f, 2), 1);
    EXPECT_EQ(map.size, 1);
    EXPECT_EQ(map.get(0.0f), 2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    map.put(nan, 3);
    map.put(nan, 4);
    EXPECT_EQ(map.size, 2);
    EXPECT_EQ(map.get(nan), 4);
}

TEST(ObjectMap, copiesAreIndependentAndIterateOnTheirOwn)
{
    ObjectMap<std::u16string, int32_t> map;
    map.put(u"a", 1);
    // Taken before the copy is made: if the copy shared its iterators with the map, walking the
    // copy would invalidate this one.
    auto& original = map.entries();
    ObjectMap<std::u16string, int32_t> copy(map);
    copy.put(u"b", 2);
    EXPECT_EQ(map.size, 1);
    EXPECT_EQ(copy.size, 2);
    int count = 0;
    for (auto& e : copy)
    {
        (void)e;
        ++count;
    }
    EXPECT_EQ(count, 2);
    // The copy's iteration did not invalidate the original's iterator.
    EXPECT_TRUE(original.hasNext());

    // The move must leave copy with a table that works, not just a size of 0, because it is
    // searched and filled again below.
    ObjectMap<std::u16string, int32_t> moved(std::move(copy));
    EXPECT_EQ(moved.get(u"b"), 2);
    // The moved-from map is an empty, working map.
    EXPECT_EQ(copy.size, 0); // NOLINT(bugprone-use-after-move)
    EXPECT_FALSE(copy.containsKey(u"a"));
    copy.put(u"c", 3);
    EXPECT_EQ(copy.get(u"c"), 3);
}

TEST(ObjectMap, lookupsIterationAndRemovalAllocateNothing)
{
    ObjectMap<std::u16string, int32_t> map;
    std::vector<std::u16string> keys;
    for (int i = 0; i < 40; ++i)
    {
        keys.push_back(zid::fromLatin1("k" + std::to_string(i)));
        map.put(keys.back(), i);
    }
    // The map hands out two entries iterators in turn, so two walks before counting use both and
    // keep any first-use set-up out of the count.
    for (auto& e : map)
    {
        (void)e;
    }
    for (auto& e : map)
    {
        (void)e;
    }
    int32_t sum = 0;
    {
        // The counter covers just this block. The 40 keys already exist, so put replaces values
        // and cannot grow the table.
        alloccount::CountAllocations counter;
        for (const auto& key : keys)
        {
            sum += map.get(key);
            sum += map.containsKey(key) ? 1 : 0;
            map.put(key, 1);
        }
        for (auto& e : map)
        {
            sum += e.value;
        }
        map.remove(keys[3]);
        EXPECT_EQ(counter.count(), 0);
    }
    // Using the sum gives the reads above a visible result; it comes to 780 + 40 + 40 = 860.
    EXPECT_GT(sum, 0);
}

TEST(IdentityMap, distinctEqualKeysAreTwoEntries)
{
    const Named a{1, 1};
    const Named b{1, 2};
    IdentityMap<const Named*, int32_t> identity;
    identity.put(&a, 1);
    identity.put(&b, 2);
    EXPECT_EQ(identity.size, 2);
    EXPECT_EQ(identity.get(&a), 1);
    EXPECT_EQ(identity.get(&b), 2);
    // Starts from the size, 2, and adds each key's identity hash and each int value, which is its
    // own hash.
    EXPECT_EQ(
        identity.hashCode(),
        zid::wrapAdd(
            zid::wrapAdd(zid::wrapAdd(zid::wrapAdd(2, zid::identityHash(&a)), 1), zid::identityHash(&b)), 2));
    EXPECT_THROW(identity.put(nullptr, 3), zid::ArgumentError);

    ObjectMap<const Named*, int32_t> plain;
    plain.put(&a, 1);
    plain.put(&b, 2);
    // The plain map folds both puts into one entry, key &a with value 2.
    EXPECT_EQ(plain.size, 1);

    // Equality across the kinds uses each map's own key comparison.
    IdentityMap<const Named*, int32_t> one;
    one.put(&a, 2);
    EXPECT_TRUE(one.equals(plain));
    EXPECT_TRUE(plain.equals(one));
    one.remove(&a);
    // Both maps have one entry with value 2, so only the key decides. The equals call looks its
    // own entries up in the other map, so the other map's key comparison applies and the result
    // depends on the direction.
    one.put(&b, 2);
    // plain holds a; the identity map does not find a, while the plain map finds b (equal to a).
    EXPECT_FALSE(plain.equals(one));
    EXPECT_TRUE(one.equals(plain));
}

} // namespace
