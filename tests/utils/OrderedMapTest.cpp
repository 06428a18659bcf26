// OrderedMap and OrderedSet: insertion order in iteration, text and removal by position; the
// null-key test of removal; the ordered iterators' removal.

#include "utils/OrderedMap.hpp"

#include "utils/MapVariants.hpp"
#include "utils/ObjectMap.hpp"
#include "utils/OrderedSet.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using zid::ObjectMap;
using zid::OrderedMap;
using zid::OrderedSet;

// Checks that the ordered map and set keep two structures in step: the hash table and the list of
// keys in insertion order. Small containers are filled, changed through keys, positions, iterators
// or a base reference, and then read back as text. The list size is often checked beside the
// container's size, since a key left in one structure would show up there. Slot order still
// matters in one place, the set's first.
std::string utf8(const std::u16string& s)
{
    return zid::toUtf8(s);
}

// Joins the keys without separators, so with one-letter keys the result reads directly as the
// order. As a template it also accepts a map seen through its plain base type.
template <typename M> std::string keysInOrder(M& map)
{
    std::string text;
    for (auto& e : map)
    {
        text += utf8(e.key);
    }
    return text;
}

OrderedMap<std::u16string, int32_t> abc()
{
    OrderedMap<std::u16string, int32_t> map;
    map.put(u"a", 1);
    map.put(u"b", 2);
    map.put(u"c", 3);
    return map;
}

TEST(OrderedMap, keepsTheOrderOfFirstInsertion)
{
    auto map = abc();
    // put returns the replaced value 1, and the key keeps its first position rather than moving to
    // the end.
    EXPECT_EQ(map.put(u"a", 4), 1);
    EXPECT_EQ(keysInOrder(map), "abc");
    EXPECT_EQ(utf8(map.toString()), "{a=4, b=2, c=3}");
    // Passing false leaves out the braces; the separator is used as given.
    EXPECT_EQ(utf8(map.toString(u";", false)), "a=4;b=2;c=3");

    EXPECT_EQ(map.remove(u"b"), 2);
    EXPECT_EQ(keysInOrder(map), "ac");
    // A removed key loses its position, so adding b again puts it behind c.
    map.put(u"b", 5);
    EXPECT_EQ(keysInOrder(map), "acb");
    EXPECT_EQ(map.orderedKeys().size, 3);

    // Removing an absent key yields 0 for this value type and must leave the order untouched.
    EXPECT_EQ(map.remove(u"zz"), 0);
    EXPECT_EQ(keysInOrder(map), "acb");
    OrderedMap<std::u16string, int32_t> empty;
    EXPECT_EQ(utf8(empty.toString()), "{}");
    EXPECT_EQ(utf8(empty.toString(u", ", false)), "");
}

TEST(OrderedMap, removeIndexRemovesFromOrderAndTable)
{
    auto map = abc();
    EXPECT_EQ(map.removeIndex(0), 1);
    EXPECT_FALSE(map.containsKey(u"a"));
    EXPECT_EQ(keysInOrder(map), "bc");
    try
    {
        // After one removal the size is 2, so index 2 is the first one out of range.
        map.removeIndex(map.size);
        FAIL() << "no error";
    }
    catch (const zid::IndexError& e)
    {
        EXPECT_STREQ(e.what(), "index can't be >= size: 2 >= 2");
    }
    EXPECT_EQ(map.size, 2);
}

TEST(OrderedMap, removingThroughEitherViewVisitsEachEntryOnceInOrder)
{
    auto map = abc();
    map.put(u"d", 4);
    std::string visited;
    auto& entries = map.entries();
    while (entries.hasNext())
    {
        auto& e = entries.next();
        visited += utf8(e.key);
        // Removing a from abcd shifts b to index 0. Unless the iterator steps back too, it would
        // go on with c and never visit b.
        entries.remove();
    }
    EXPECT_EQ(visited, "abcd");
    EXPECT_EQ(map.size, 0);
    EXPECT_EQ(map.orderedKeys().size, 0);

    // The map was emptied through its entry iterator; after the assignment the value iterator must
    // walk the new contents from the start.
    map = abc();
    std::vector<int32_t> values;
    auto& view = map.values();
    while (view.hasNext())
    {
        const int32_t v = view.next();
        values.push_back(v);
        if (v == 2)
        {
            view.remove();
            EXPECT_THROW(view.remove(), zid::StateError);
        }
    }
    EXPECT_EQ(values, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(keysInOrder(map), "ac");
    // Asking for the values again starts a new pass, so the removal done in the earlier pass gives
    // no right to remove now.
    auto& again = map.values();
    EXPECT_THROW(again.remove(), zid::StateError);
    EXPECT_EQ(map.size, 2);
}

TEST(OrderedMap, equalsAPlainMapWithTheSameEntries)
{
    auto ordered = abc();
    ObjectMap<std::u16string, int32_t> plain;
    // Filled in reverse, so the comparison cannot succeed by relying on order.
    plain.put(u"c", 3);
    plain.put(u"b", 2);
    plain.put(u"a", 1);
    EXPECT_TRUE(ordered.equals(plain));
    EXPECT_TRUE(plain.equals(ordered));
    EXPECT_EQ(ordered.hashCode(), plain.hashCode());
}

TEST(OrderedMap, worksThroughAReferenceToThePlainMap)
{
    OrderedMap<std::u16string, int32_t> ordered;
    // The calls below go through the base type and must still reach the ordered behaviour;
    // otherwise the key list would keep y after the removal and all keys after clear.
    ObjectMap<std::u16string, int32_t>& map = ordered;
    map.put(u"z", 1);
    map.put(u"y", 2);
    map.put(u"x", 3);
    EXPECT_EQ(keysInOrder(map), "zyx");
    map.remove(u"y");
    EXPECT_EQ(ordered.orderedKeys().size, 2);
    EXPECT_EQ(utf8(map.toString()), "{z=1, x=3}");
    map.clear();
    EXPECT_EQ(ordered.orderedKeys().size, 0);
}

TEST(OrderedMap, nullKeyRemovalIsAnArgumentErrorBeforeTheOrderIsScanned)
{
    // Keys whose equality would crash on a null argument.
    struct Fragile
    {
        int id = 0;
        int32_t hashCode() const { return id; }
        bool equals(const Fragile& other) const { return id == other.id; }
    };
    Fragile a{1};
    OrderedMap<Fragile*, int32_t> map;
    map.put(&a, 1);
    try
    {
        // Scanning the order list first would call equals with a dereferenced null pointer, so the
        // null test has to come before it.
        map.remove(nullptr);
        FAIL() << "no error";
    }
    catch (const zid::ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "key cannot be null.");
    }
    // The refused call must leave the table and the order list with their one key.
    EXPECT_EQ(map.size, 1);
    EXPECT_EQ(map.orderedKeys().size, 1);
    EXPECT_THROW(map.put(nullptr, 2), zid::ArgumentError);
}

TEST(OrderedSet, keepsTheOrderOfFirstInsertion)
{
    OrderedSet<std::u16string> set;
    EXPECT_EQ(utf8(set.toString()), "{}");
    set.add(u"x");
    set.add(u"y");
    set.add(u"z");
    // A duplicate is refused and x stays in front.
    EXPECT_FALSE(set.add(u"x"));
    EXPECT_EQ(utf8(set.toString()), "{x, y, z}");
    std::string order;
    for (const auto& key : set)
    {
        order += utf8(key);
    }
    EXPECT_EQ(order, "xyz");
    // first() is the lowest table slot, not the first added.
    int32_t lowest = set.tableLength();
    for (const char16_t* key : {u"x", u"y", u"z"})
    {
        // The start value is the table length, one past the last slot, so the first key found
        // already lowers it.
        lowest = std::min(lowest, set.locateKey(key));
    }
    EXPECT_EQ(set.first(), set.keyAt(static_cast<size_t>(lowest)));

    EXPECT_EQ(set.removeIndex(1), u"y");
    EXPECT_FALSE(set.contains(u"y"));
    EXPECT_EQ(utf8(set.toString()), "{x, z}");
    // Two keys remain after the removal above, so the valid positions are 0 and 1.
    EXPECT_THROW(set.removeIndex(2), zid::IndexError);
    EXPECT_TRUE(set.remove(u"x"));
    EXPECT_FALSE(set.remove(u"x"));
    EXPECT_EQ(utf8(set.toString()), "{z}");
}

TEST(OrderedSet, addAllAppendsOnlyNewKeysInTheOtherOrder)
{
    OrderedSet<std::u16string> set;
    set.add(u"x");
    set.add(u"y");
    OrderedSet<std::u16string> other;
    other.add(u"y");
    other.add(u"w");
    // y is already present and keeps its position; only w is appended.
    set.addAll(other);
    EXPECT_EQ(utf8(set.toString()), "{x, y, w}");
    EXPECT_EQ(set.orderedItems().size, 3);
}

TEST(OrderedSet, iteratorRemovalNeedsNextAndContinuesInOrder)
{
    OrderedSet<std::u16string> set;
    for (const char16_t* key : {u"a", u"b", u"c", u"d"})
    {
        set.add(key);
    }
    auto& it = set.iterator();
    try
    {
        it.remove();
        FAIL() << "no error";
    }
    catch (const zid::StateError& e)
    {
        EXPECT_STREQ(e.what(), "next must be called before remove.");
    }
    std::string visited;
    while (it.hasNext())
    {
        const std::u16string key = it.next();
        visited += utf8(key);
        // b lies in the middle and d at the end: after the first removal the iterator must still
        // reach c, and after the second it must stop.
        if (key == u"b" || key == u"d")
        {
            it.remove();
            EXPECT_THROW(it.remove(), zid::StateError);
        }
    }
    EXPECT_EQ(visited, "abcd");
    EXPECT_EQ(utf8(set.toString()), "{a, c}");
    EXPECT_EQ(set.size, 2);
}

TEST(OrderedSet, clearEmptiesTheOrderToo)
{
    OrderedSet<std::u16string> set;
    for (int i = 0; i < 200; ++i)
    {
        set.add(maptest::textKey(i));
    }
    set.clear(10);
    EXPECT_EQ(set.size, 0);
    EXPECT_EQ(set.orderedItems().size, 0);
    // 10 keys at a load of 0.8 need 13 slots, rounded up to 16, far fewer than the 200 keys had
    // required.
    EXPECT_EQ(set.tableLength(), 16);
    EXPECT_EQ(utf8(set.toString()), "{}");
    // Adding after the clear shows that no old key has stayed in the order list.
    set.add(u"q");
    EXPECT_EQ(utf8(set.toString()), "{q}");
    set.clear();
    EXPECT_EQ(set.orderedItems().size, 0);
}

} // namespace
