// ObjectIntMap and ObjectFloatMap: defaults, null keys, equality of numbers (0.0 and -0.0 alike,
// NaN unequal) with matching hash codes, text forms, and removal only through the iterator.

#include "utils/ObjectFloatMap.hpp"
#include "utils/ObjectIntMap.hpp"
#include "utils/Text.hpp"

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using zid::ObjectFloatMap;
using zid::ObjectIntMap;

// Checks the two number maps from outside: values go in through put and come back through get,
// equals, hashCode, toString and the entry iterator. Text keys cover the plain cases, while
// pointers to a small key type cover null arguments and keys compared by content. The error cases
// also check the sizes afterwards, so a refused call must leave a map as it was.
std::string utf8(const std::u16string& s)
{
    return zid::toUtf8(s);
}

// Equality and hash both rest on id, so two pointers to different objects with the same id would
// count as one key. equals takes a reference, which is why a null pointer has to be refused before
// keys are compared.
struct Key
{
    int id = 0;
    int32_t hashCode() const { return id; }
    bool equals(const Key& other) const { return id == other.id; }
    std::u16string toString() const { return zid::fromLatin1("key" + std::to_string(id)); }
};

TEST(ObjectIntMap, getReturnsTheDefaultOnlyForAbsentKeys)
{
    ObjectIntMap<std::u16string> map;
    EXPECT_EQ(map.get(u"a", 9), 9);
    // A stored 0 must win over the default 9, so absence cannot be judged from the value.
    map.put(u"a", 0);
    EXPECT_EQ(map.get(u"a", 9), 0);
    map.put(u"a", -3);
    EXPECT_EQ(map.size, 1);
    EXPECT_EQ(map.get(u"a", 9), -3);
    EXPECT_TRUE(map.containsKey(u"a"));
    EXPECT_FALSE(map.containsKey(u"b"));
    EXPECT_EQ(utf8(map.toString()), "{a=-3}");
    EXPECT_EQ(utf8(ObjectIntMap<std::u16string>().toString()), "{}");
    // The expected hash is the entry count 1, plus the key's hash, plus the value -3.
    EXPECT_EQ(map.hashCode(), 1 + zid::textHash(u"a") - 3);
}

TEST(ObjectIntMap, nullKeysAreRefusedWithoutChange)
{
    ObjectIntMap<const Key*> ints;
    ObjectFloatMap<const Key*> floats;
    // The lambdas capture both maps by reference, so the size checks after the loop see the very
    // maps the calls were made on.
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"int put", [&] { ints.put(nullptr, 1); }},
        {"int get", [&] { (void)ints.get(nullptr, 1); }},
        {"int containsKey", [&] { (void)ints.containsKey(nullptr); }},
        {"float put", [&] { floats.put(nullptr, 1.0f); }},
        {"float get", [&] { (void)floats.get(nullptr, 1.0f); }},
        {"float containsKey", [&] { (void)floats.containsKey(nullptr); }},
    };
    for (const auto& [name, operation] : operations)
    {
        try
        {
            operation();
            // ADD_FAILURE records the failure and lets the loop go on, so the remaining operations
            // are still tried.
            ADD_FAILURE() << name << " accepted null";
        }
        catch (const zid::ArgumentError& e)
        {
            EXPECT_STREQ(e.what(), "key cannot be null.") << name;
        }
    }
    EXPECT_EQ(ints.size, 0);
    EXPECT_EQ(floats.size, 0);
}

TEST(ObjectIntMap, equalityNeedsTheSameKeysWhateverTheOrder)
{
    const Key a{1}, b{2}, c{3};
    ObjectIntMap<const Key*> onlyA, onlyB;
    // Both values are 0, so a lookup that falls back to 0 for a missing key would wrongly find
    // these maps equal.
    onlyA.put(&a, 0);
    onlyB.put(&b, 0);
    EXPECT_FALSE(onlyA.equals(onlyB));

    // Different constructor arguments and opposite insertion orders: neither may influence
    // equality or the hash.
    ObjectIntMap<const Key*> forward(0), backward(100);
    for (const Key* k : {&a, &b, &c})
    {
        forward.put(k, k->id * 10);
    }
    for (const Key* k : {&c, &b, &a})
    {
        backward.put(k, k->id * 10);
    }
    EXPECT_TRUE(forward.equals(backward));
    EXPECT_EQ(forward.hashCode(), backward.hashCode());
    // Replaces 20 by 21 under an existing key, so the key sets still match and only the value
    // differs.
    backward.put(&b, 21);
    EXPECT_FALSE(forward.equals(backward));
}

TEST(ObjectFloatMap, zeroesAreEqualAndHashAlikeNaNEqualsNothing)
{
    ObjectFloatMap<std::u16string> positive, negative;
    positive.put(u"a", 0.0f);
    negative.put(u"a", -0.0f);
    EXPECT_TRUE(positive.equals(negative));
    EXPECT_TRUE(negative.equals(positive));
    // The two zeroes have different bit patterns, so a hash of the raw bits would break the rule
    // that equal maps hash alike.
    EXPECT_EQ(positive.hashCode(), negative.hashCode());
    EXPECT_EQ(utf8(negative.toString()), "{a=-0.0}");

    ObjectFloatMap<std::u16string> withNaN, otherNaN;
    withNaN.put(u"a", std::numeric_limits<float>::quiet_NaN());
    otherNaN.put(u"a", std::numeric_limits<float>::quiet_NaN());
    // A map equals itself even though its NaN value does not equal itself; two separate maps are
    // compared by value and differ.
    EXPECT_TRUE(withNaN.equals(withNaN));
    EXPECT_FALSE(withNaN.equals(otherNaN));
    EXPECT_EQ(utf8(withNaN.toString()), "{a=NaN}");
}

TEST(ObjectFloatMap, textWritesFloatsInTheEngineForm)
{
    ObjectFloatMap<std::u16string> map;
    map.put(u"a", 2.0f);
    EXPECT_EQ(utf8(map.toString()), "{a=2.0}");
    map.put(u"a", 1.0e7f);
    EXPECT_EQ(utf8(map.toString()), "{a=1.0E7}");
    const Key k{4};
    ObjectFloatMap<const Key*> keyed;
    keyed.put(&k, 0.5f);
    EXPECT_EQ(utf8(keyed.toString()), "{key4=0.5}");
    EXPECT_EQ(utf8(keyed.entries().next().toString()), "key4=0.5");
}

TEST(ObjectFloatMap, iteratorRemovalIsTheOnlyRemoval)
{
    ObjectFloatMap<std::u16string> map;
    map.put(u"a", 1.0f);
    map.put(u"b", 2.0f);
    auto& it = map.entries();
    // Nothing has been returned by next yet, so there is no current entry to remove.
    EXPECT_THROW(it.remove(), zid::StateError);
    EXPECT_EQ(map.size, 2);
    float removed = 0.0f;
    while (it.hasNext())
    {
        auto& e = it.next();
        if (e.key == u"b")
        {
            // The value is copied before the removal, because e is a reference to what the
            // iterator handed out.
            removed = e.value;
            it.remove();
            EXPECT_THROW(it.remove(), zid::StateError);
        }
    }
    EXPECT_EQ(removed, 2.0f);
    EXPECT_EQ(map.size, 1);
    EXPECT_FALSE(map.containsKey(u"b"));
    EXPECT_EQ(map.get(u"a", 0.0f), 1.0f);
}

} // namespace
