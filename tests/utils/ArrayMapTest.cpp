// ArrayMap: growth, key replacement, null keys and values, removal, equality, hash, text and the
// cached iterators.

#include "utils/ArrayMap.hpp"

#include "utils/Text.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using zid::ArrayMap;

std::string utf8(const std::u16string& s)
{
    return zid::toUtf8(s);
}

// Equality and hash use `id` alone, so two Keys with one id and different tags are equal yet
// distinct objects. The pointer comparisons below rely on that to tell which object the map holds.
struct Key
{
    int id = 0;
    int tag = 0;
    int32_t hashCode() const { return id; }
    bool equals(const Key& other) const { return id == other.id; }
    std::u16string toString() const { return zid::fromLatin1(std::to_string(id)); }
};

TEST(ArrayMap, growsOnThe17th29th50thAnd86thPair)
{
    ArrayMap<std::u16string, int32_t> map;
    // Full storage grows to 1.75 times its size, rounded down: 16, 28, 49, 85 (from 85.75), 148
    // (from 148.75). The growth happens in the put that finds no room, hence at i == 16 and not at
    // 15.
    std::vector<int32_t> capacities{map.capacity()};
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ(map.put(zid::fromLatin1(std::to_string(i)), i), i);
        if (map.capacity() != capacities.back())
        {
            capacities.push_back(map.capacity());
            EXPECT_TRUE(i == 16 || i == 28 || i == 49 || i == 85) << "grew at pair " << i + 1;
        }
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{16, 28, 49, 85, 148}));
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ(map.get(zid::fromLatin1(std::to_string(i)), -1), i);
    }
}

TEST(ArrayMap, putOfAPresentKeyReplacesKeyObjectAndValue)
{
    const Key first{1, 1}, equal{1, 2}, other{2, 0};
    ArrayMap<const Key*, int32_t> map;
    // put returns the pair's index. The third put finds `first` equal to `equal`, so it reuses
    // index 0, swaps in the new key object and leaves the size at 2.
    EXPECT_EQ(map.put(&first, 10), 0);
    EXPECT_EQ(map.put(&other, 20), 1);
    EXPECT_EQ(map.put(&equal, 30), 0);
    EXPECT_EQ(map.size, 2);
    EXPECT_EQ(map.keys[0], &equal);
    EXPECT_EQ(map.get(&first), 30);
    EXPECT_EQ(map.indexOfKey(&other), 1);
}

TEST(ArrayMap, nullKeysAndNullValues)
{
    const Key k{5};
    int v = 0;
    ArrayMap<const Key*, int*> map;
    map.put(nullptr, &v);
    map.put(&k, nullptr);
    EXPECT_EQ(map.get(nullptr), &v);
    EXPECT_EQ(map.indexOfKey(nullptr), 0);
    // The address of `d` serves as a default that no stored value can equal. It separates a key
    // stored with null, which gives null, from a missing key, which gives the default.
    int d = 0;
    EXPECT_EQ(map.get(&k, &d), nullptr);
    const Key missing{6};
    EXPECT_EQ(map.get(&missing, &d), &d);
    EXPECT_EQ(map.get(&missing), nullptr);

    // A key with a null value differs from a missing key for equality.
    ArrayMap<const Key*, int*> withNull, without;
    withNull.put(&k, nullptr);
    without.put(&missing, &v);
    EXPECT_FALSE(withNull.equals(without));
    EXPECT_FALSE(without.equals(withNull));

    map.removeIndex(0);
    EXPECT_EQ(map.indexOfKey(nullptr), -1);
    EXPECT_EQ(map.size, 1);
    EXPECT_EQ(utf8(map.toString()), "{5=null}");
}

TEST(ArrayMap, movedFromMapIsEmptyAndUsable)
{
    ArrayMap<std::u16string, int32_t> map;
    map.put(u"a", 1);
    // The source must end with size 0 and still accept a put at index 0, so a moved-from map can
    // be filled again.
    ArrayMap<std::u16string, int32_t> moved(std::move(map));
    EXPECT_EQ(moved.get(u"a"), 1);
    EXPECT_EQ(map.size, 0); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(map.get(u"a", -1), -1);
    EXPECT_EQ(map.put(u"b", 2), 0);
    EXPECT_EQ(utf8(map.toString()), "{b=2}");
}

TEST(ArrayMap, removeIndexChecksAndShifts)
{
    ArrayMap<std::u16string, int32_t> map;
    for (const char16_t* key : {u"a", u"b", u"c", u"d"})
    {
        map.put(key, static_cast<int32_t>(map.size));
    }
    // 4 equals the size, the first index past the end. The error text is the bare index.
    for (const int32_t bad : {-1, 4})
    {
        try
        {
            map.removeIndex(bad);
            ADD_FAILURE() << "no error for " << bad;
        }
        catch (const zid::IndexError& e)
        {
            EXPECT_EQ(std::string(e.what()), std::to_string(bad));
        }
    }
    // With `ordered` set, c and d shift down one place and the freed last slot goes back to an
    // empty key.
    map.removeIndex(1);
    EXPECT_EQ(utf8(map.toString()), "{a=0, c=2, d=3}");
    EXPECT_EQ(map.keys[3], u"");
    map.ordered = false;
    // Without `ordered` the last pair, d, fills slot 0 instead of the others shifting down.
    map.removeIndex(0);
    EXPECT_EQ(utf8(map.toString()), "{d=3, c=2}");
}

TEST(ArrayMap, equalityAndHashIgnoreOrderTextShowsIt)
{
    const Key a{1}, b{2};
    int one = 1;
    ArrayMap<const Key*, int*> first, second;
    first.put(&a, &one);
    first.put(&b, nullptr);
    second.put(&b, nullptr);
    second.put(&a, &one);
    EXPECT_TRUE(first.equals(second));
    EXPECT_EQ(first.hashCode(), second.hashCode());
    // Each pair adds 31 times the key's hash plus the value's hash, and a null value adds 0. A
    // plain sum makes the insertion order irrelevant.
    EXPECT_EQ(first.hashCode(), 31 * 1 + zid::identityHash(&one) + 31 * 2);
    // A pointer to a number is written as the number.
    EXPECT_EQ(utf8(first.toString()), "{1=1, 2=null}");
    EXPECT_EQ(utf8(second.toString()), "{2=null, 1=1}");
    ArrayMap<std::u16string, int32_t> text;
    EXPECT_EQ(utf8(text.toString()), "{}");
    text.put(u"a", 1);
    text.put(u"b", 0);
    EXPECT_EQ(utf8(text.toString()), "{a=1, b=0}");
}

TEST(ArrayMap, iteratorRemovesEveryPairAndDetectsNesting)
{
    ArrayMap<std::u16string, int32_t> map;
    for (const char16_t* key : {u"a", u"b", u"c"})
    {
        map.put(key, 1);
    }
    auto& it = map.entries();
    try
    {
        // No next has been called yet, so there is no pair to remove and the error names index -1.
        it.remove();
        FAIL() << "no error";
    }
    catch (const zid::IndexError& e)
    {
        EXPECT_STREQ(e.what(), "-1");
    }
    // The failed removal left the position alone.
    EXPECT_EQ(utf8(it.next().key), "a");
    it.remove();
    std::string rest;
    // Each removal steps the position back by one, so next gives the pair that moved into the
    // freed slot. Without that step, "c" would follow "a" and b would be skipped.
    while (it.hasNext())
    {
        rest += utf8(it.next().key);
        it.remove();
    }
    EXPECT_EQ(rest, "bc");
    EXPECT_EQ(map.size, 0);
    try
    {
        it.next();
        FAIL() << "no error";
    }
    catch (const zid::NoSuchElementError& e)
    {
        EXPECT_STREQ(e.what(), "0");
    }

    map.put(u"x", 1);
    map.put(u"y", 2);
    int inner = 0;
    auto nested = [&]
    {
        for (auto& outer : map)
        {
            (void)outer;
            // The inner loop takes the map's other cached iterator, which invalidates the outer
            // one. Both pairs are visited inside, then the outer loop's next check throws, so
            // `inner` stops at 2.
            for (auto& e : map.iterator())
            {
                (void)e;
                ++inner;
            }
        }
    };
    try
    {
        nested();
        FAIL() << "no error";
    }
    catch (const zid::ZidRuntimeException& e)
    {
        EXPECT_STREQ(e.what(), "#iterator() cannot be used nested.");
    }
    EXPECT_EQ(inner, 2);
}

} // namespace
