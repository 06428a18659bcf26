// IntMap, LongMap and IntSet: the key 0 outside the table, growth counting it, hash, equality and
// text forms, and the iterators' reserved indices.

#include "utils/IntMap.hpp"

#include "utils/IntSet.hpp"
#include "utils/LongMap.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using zid::IntMap;
using zid::IntSet;
using zid::LongMap;

// Narrows the text so that expectations can be ordinary string literals.
std::string utf8(const std::u16string& s)
{
    return zid::toUtf8(s);
}

// Runs each test for int and long keys. The values are pointers, so null can be stored and must be
// told apart from a missing entry.
template <typename M> class NumberKeyMapTest : public ::testing::Test
{
};
using NumberKeyMaps = ::testing::Types<IntMap<const char16_t*>, LongMap<const char16_t*>>;
TYPED_TEST_SUITE(NumberKeyMapTest, NumberKeyMaps);

TYPED_TEST(NumberKeyMapTest, keyZeroLivesOutsideTheTable)
{
    TypeParam map;
    const char16_t* v = u"v";
    EXPECT_EQ(map.put(0, v), nullptr);
    EXPECT_EQ(map.size, 1);
    // Key 0 marks an empty slot, so the entry just put must leave every slot's key at 0.
    EXPECT_TRUE(std::all_of(map.slots.begin(), map.slots.end(), [](const auto& s) { return s.key == 0; }));
    EXPECT_EQ(map.get(0), v);
    EXPECT_EQ(utf8(map.toString()), "[0=v]");
    map.put(5, u"five");
    auto& it = map.entries();
    EXPECT_EQ(it.next().key, 0);
    EXPECT_EQ(it.next().key, 5);
    EXPECT_EQ(utf8(map.toString()), "[0=v, 5=five]");

    // A stored null is an entry: get returns it instead of the default d. Since remove returns
    // null for a null value as well as for a missing key, only the size tells the two apart.
    EXPECT_EQ(map.put(0, nullptr), v);
    EXPECT_EQ(map.size, 2);
    const char16_t* d = u"d";
    EXPECT_EQ(map.get(0, d), nullptr);
    EXPECT_EQ(map.remove(0), nullptr);
    EXPECT_EQ(map.size, 1);
    EXPECT_EQ(map.get(0, d), d);
    EXPECT_EQ(map.remove(0), nullptr);
    EXPECT_EQ(map.remove(77), nullptr);
    EXPECT_EQ(map.size, 1);
    // Compared as text, because equal literals need not share an address.
    EXPECT_EQ(map.put(5, u"again"), std::u16string_view(u"five"));
    EXPECT_EQ(map.size, 1);
}

// The 64-slot table doubles when the size, key 0 included, reaches 51. Key 0 and keys 1 to 49 make
// 50 and still fit, and key 50 is the 51st entry. Without key 0 it takes key 51 to double. At 128
// slots the next threshold is 102.
TYPED_TEST(NumberKeyMapTest, keyZeroCountsTowardsGrowth)
{
    TypeParam withZero;
    withZero.put(0, nullptr);
    for (int k = 1; k <= 49; ++k)
    {
        withZero.put(k, nullptr);
    }
    EXPECT_EQ(withZero.tableLength(), 64);
    withZero.put(50, nullptr);
    EXPECT_EQ(withZero.tableLength(), 128);
    EXPECT_EQ(withZero.threshold, 102);

    TypeParam without;
    for (int k = 1; k <= 50; ++k)
    {
        without.put(k, nullptr);
    }
    EXPECT_EQ(without.tableLength(), 64);
    without.put(51, nullptr);
    EXPECT_EQ(without.tableLength(), 128);
}

// A null value adds nothing to the hash, so one entry with key 5 gives the size 1 plus 5 * 31.
TYPED_TEST(NumberKeyMapTest, hashAndEquality)
{
    const char16_t* a = u"a";
    TypeParam one, two;
    one.put(5, nullptr);
    two.put(6, nullptr);
    EXPECT_FALSE(one.equals(two));
    EXPECT_EQ(one.hashCode(), 1 + 5 * 31);

    // Both maps get the same 41 entries, but in opposite order and with different capacities, so
    // neither equality nor the hash may depend on where entries sit.
    TypeParam first(0), second(500);
    for (int k = -20; k <= 20; ++k)
    {
        first.put(k, k % 3 == 0 ? nullptr : a);
        second.put(-k, -k % 3 == 0 ? nullptr : a);
    }
    EXPECT_TRUE(first.equals(second));
    EXPECT_TRUE(second.equals(first));
    EXPECT_EQ(first.hashCode(), second.hashCode());
    second.remove(0);
    EXPECT_FALSE(first.equals(second));
    // The sizes match again, but key 0 now holds a instead of null, so the zero entry's value has
    // to be compared too.
    second.put(0, a);
    EXPECT_FALSE(first.equals(second));
    EXPECT_EQ(utf8(TypeParam().toString()), "[]");
}

// Removal through the iterator must clear both the flag and the value of the zero entry. A second
// remove without a next in between is refused, yet the iterator stays usable and goes on to the
// table's keys.
TYPED_TEST(NumberKeyMapTest, removingKeyZeroThroughTheIterator)
{
    TypeParam map;
    map.put(0, u"zero");
    map.put(3, u"three");
    map.put(-4, u"minus");
    auto& it = map.entries();
    EXPECT_EQ(it.next().key, 0);
    it.remove();
    EXPECT_EQ(map.size, 2);
    EXPECT_FALSE(map.hasZeroValue);
    EXPECT_EQ(map.zeroValue, nullptr);
    try
    {
        it.remove();
        FAIL() << "no error";
    }
    catch (const zid::StateError& e)
    {
        EXPECT_STREQ(e.what(), "next must be called before remove.");
    }
    std::vector<int64_t> rest;
    while (it.hasNext())
    {
        rest.push_back(it.next().key);
    }
    // The remaining keys come in slot order, which depends on the hash, so they are sorted before
    // comparing.
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (std::vector<int64_t>{-4, 3}));
}

TEST(IntMap, textListsTableSlotsFromTheHighestDown)
{
    IntMap<int32_t> map;
    for (const int32_t k : {-7, 12, 100000, 3})
    {
        map.put(k, k * 2);
    }
    // Takes each key's actual slot from locateKey and sorts in descending order, so the expected
    // text follows the table without fixing any slot number here.
    std::vector<std::pair<int32_t, int32_t>> bySlot;
    for (const int32_t k : {-7, 12, 100000, 3})
    {
        bySlot.emplace_back(map.locateKey(k), k);
    }
    std::sort(bySlot.rbegin(), bySlot.rend());
    std::string expected = "[";
    for (const auto& [slot, k] : bySlot)
    {
        expected += (expected.size() > 1 ? ", " : "") + std::to_string(k) + "=" + std::to_string(k * 2);
    }
    EXPECT_EQ(utf8(map.toString()), expected + "]");
    for (auto& e : map)
    {
        EXPECT_EQ(utf8(e.toString()), std::to_string(e.key) + "=" + std::to_string(e.key * 2));
    }
}

// The second key is 4294967297, whose low 32 bits are 1 like the first key. The hash codes of the
// two single-entry maps coincide, so equals has to compare whole keys.
TEST(LongMap, keysDifferingInTheHighHalfAreDistinct)
{
    const char16_t* v = u"v";
    LongMap<const char16_t*> map;
    const int64_t high = 1 + (int64_t{1} << 32);
    map.put(1, v);
    map.put(high, v);
    EXPECT_EQ(map.size, 2);
    EXPECT_EQ(map.remove(1), v);
    EXPECT_EQ(map.get(high), v);

    LongMap<const char16_t*> low, other;
    low.put(1, v);
    other.put(high, v);
    EXPECT_EQ(low.hashCode(), other.hashCode());
    EXPECT_FALSE(low.equals(other));
    EXPECT_EQ(utf8(other.toString()), "[4294967297=v]");
}

// The set's hash is its size plus its keys, so 0 counts only through the size: 2 + 7. A set with a
// larger table but the same keys must be equal and hash alike.
TEST(IntSet, zeroAndTableKeys)
{
    IntSet set;
    EXPECT_EQ(utf8(set.toString()), "[]");
    EXPECT_TRUE(set.add(7));
    EXPECT_TRUE(set.add(0));
    EXPECT_FALSE(set.add(0));
    EXPECT_FALSE(set.add(7));
    EXPECT_EQ(set.size, 2);
    EXPECT_TRUE(set.contains(0));
    EXPECT_FALSE(set.contains(8));
    EXPECT_EQ(utf8(set.toString()), "[0, 7]");
    EXPECT_EQ(set.hashCode(), 2 + 7);

    IntSet other(1000);
    other.add(7);
    EXPECT_FALSE(set.equals(other));
    other.add(0);
    EXPECT_TRUE(set.equals(other));
    EXPECT_EQ(set.hashCode(), other.hashCode());

    // With 7 already present these make 50 table keys, and 0 brings the size to 51, where the
    // table doubles.
    for (int k = 1; k <= 49; ++k)
    {
        set.add(k * 1000);
    }
    EXPECT_EQ(set.tableLength(), 128) << "the 50th table key with 0 present doubles";
}

// The set hands out two iterators in turn, and asking for one makes the other invalid. The third
// request therefore returns the first object again, reset and usable, so a reference kept from an
// earlier request may come back to life.
TEST(IntSet, iteratorsAlternateAndTheOlderOneFails)
{
    IntSet set;
    set.add(0);
    set.add(1);
    set.add(2);
    auto& first = set.iterator();
    EXPECT_TRUE(first.hasNext_);
    EXPECT_EQ(first.next(), 0);
    auto& second = set.iterator();
    EXPECT_NE(&first, &second);
    try
    {
        first.next();
        FAIL() << "no error";
    }
    catch (const zid::ZidRuntimeException& e)
    {
        EXPECT_STREQ(e.what(), "#iterator() cannot be used nested.");
    }
    auto& third = set.iterator();
    EXPECT_EQ(&third, &first);
    std::vector<int32_t> keys;
    for (const int32_t k : third)
    {
        keys.push_back(k);
    }
    ASSERT_EQ(keys.size(), 3u);
    // Only the place of 0 is fixed; the other keys follow their slots and are compared after
    // sorting.
    EXPECT_EQ(keys[0], 0);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_FALSE(third.hasNext_);
    // This iterator is still the current one, so running past the end raises the no-element error
    // rather than the nesting error.
    EXPECT_THROW(third.next(), zid::NoSuchElementError);
}

} // namespace
