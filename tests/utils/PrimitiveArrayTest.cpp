/*
 * Checks IntArray and FloatArray, two growable lists that keep their values in a raw items block
 * beside a size and an ordered flag. One typed suite runs the same bodies for both: ValueOf
 * supplies the value type, listOf builds the lists and messageOf turns exceptions into text to
 * compare. Contents are mostly compared through toString. Tests for a single list follow, covering
 * pair adds, copying, moving and index removal for IntArray, then truncation, range calls, number
 * comparison and text for FloatArray.
 */
#include "utils/Errors.hpp"
#include "utils/FloatArray.hpp"
#include "utils/IntArray.hpp"
#include "utils/Numbers.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using zid::FloatArray;
using zid::IntArray;

// Gives the text of what fn throws, so a test can compare the whole message. Anything not derived
// from std::exception passes on to the test framework.
template <typename Fn> std::string messageOf(Fn&& fn)
{
    try
    {
        fn();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    // Differs from the expected messages, so a call that wrongly succeeds shows up as a mismatch.
    return "(no error)";
}

template <typename List> using ValueOf = std::remove_pointer_t<decltype(List::items)>;

// Whole-number literals work in the braces for float lists too, because a constant that float
// holds exactly is not a narrowing conversion. Run-time ints need a cast, as in the loops below.
template <typename List> List listOf(std::initializer_list<ValueOf<List>> values, bool ordered = true)
{
    // Callers count on these four slots: a list of four values is full, so the next add must grow
    // it, while a list of three has one spare.
    List list(ordered, 4);
    for (auto v : values)
    {
        list.add(v);
    }
    return list;
}

// ---- behaviour both lists share -------------------------------------------------------------

template <typename List> class PrimitiveArray : public testing::Test
{
};

using Lists = testing::Types<IntArray, FloatArray>;
TYPED_TEST_SUITE(PrimitiveArray, Lists);

TYPED_TEST(PrimitiveArray, constructorsSetFlagAndCapacity)
{
    TypeParam byDefault;
    EXPECT_TRUE(byDefault.ordered);
    EXPECT_EQ(byDefault.capacity(), 16);
    EXPECT_EQ(byDefault.size, 0);
    EXPECT_EQ(TypeParam(5).capacity(), 5);
    EXPECT_FALSE(TypeParam(false, 3).ordered);
    EXPECT_EQ(messageOf([] { TypeParam list(-1); }), "capacity must be >= 0: -1");
    EXPECT_THROW(TypeParam(true, -3), zid::ArgumentError);
}

// The expected capacities fit one rule: a full list grows to size * 1.75, cut to a whole number,
// but to no fewer than 8 slots. So 16 gives 28 and 28 gives 49.
TYPED_TEST(PrimitiveArray, growsByTheArrayRule)
{
    TypeParam list;
    for (int i = 0; i < 17; ++i)
    {
        list.add(static_cast<ValueOf<TypeParam>>(i));
    }
    EXPECT_EQ(list.capacity(), 28);
    while (list.size < 29)
    {
        list.add(1);
    }
    EXPECT_EQ(list.capacity(), 49);

    TypeParam empty(0);
    empty.add(1);
    // 0 * 1.75 is still 0, so without the floor of 8 this list could not take a value.
    EXPECT_EQ(empty.capacity(), 8);

    TypeParam bulk;
    std::vector<ValueOf<TypeParam>> values(100, 3);
    bulk.addAll(std::span<const ValueOf<TypeParam>>(values), 0, 100);
    // A bulk add asks for all its room at once: 100 is more than the growth rule would give, so
    // the capacity is exactly 100.
    EXPECT_EQ(bulk.capacity(), 100);
    EXPECT_EQ(bulk.size, 100);

    TypeParam full = listOf<TypeParam>({1, 2, 3, 4});
    auto* storage = full.items;
    EXPECT_EQ(full.ensureCapacity(0), storage);
    EXPECT_EQ(messageOf([&] { full.ensureCapacity(-1); }), "additionalCapacity must be >= 0: -1");
    EXPECT_EQ(full.items, storage);
    // EXPECT_EQ binds its operands by reference, so full.items is read after the call and both
    // sides show the new block.
    EXPECT_EQ(full.ensureCapacity(1), full.items);
    EXPECT_EQ(full.capacity(), 8);
    EXPECT_EQ(full.toString(), listOf<TypeParam>({1, 2, 3, 4}).toString());
}

TYPED_TEST(PrimitiveArray, resizeRefusesToDropValues)
{
    TypeParam list = listOf<TypeParam>({1, 2, 3});
    EXPECT_EQ(messageOf([&] { list.resize(2); }), "newCapacity can't be < size: 2 < 3");
    EXPECT_EQ(list.size, 3);
    EXPECT_EQ(list.resize(3), list.items);
    EXPECT_EQ(list.capacity(), 3);
    EXPECT_EQ(list.get(2), 3);
}

TYPED_TEST(PrimitiveArray, indexedAccessChecksBothBounds)
{
    TypeParam list = listOf<TypeParam>({5, 6, 7});
    EXPECT_EQ(list.get(1), 6);
    list.set(1, 9);
    EXPECT_EQ(list.get(1), 9);
    EXPECT_EQ(messageOf([&] { list.get(3); }), "index can't be >= size: 3 >= 3");
    EXPECT_EQ(messageOf([&] { list.set(3, 1); }), "index can't be >= size: 3 >= 3");
    // insert allows one index more than get and set, since inserting at 3 means appending; 4 would
    // leave a gap.
    EXPECT_EQ(messageOf([&] { list.insert(4, 1); }), "index can't be > size: 4 > 3");
    EXPECT_THROW(list.get(-1), zid::IndexError);
    EXPECT_THROW(list.set(-1, 1), zid::IndexError);
    EXPECT_THROW(list.insert(-1, 1), zid::IndexError);
    EXPECT_EQ(list.size, 3);
}

TYPED_TEST(PrimitiveArray, insertKeepsOrMovesOneValue)
{
    TypeParam ordered = listOf<TypeParam>({1, 2, 3});
    ordered.insert(1, 8);
    EXPECT_EQ(ordered.toString(), listOf<TypeParam>({1, 8, 2, 3}).toString());
    TypeParam unordered = listOf<TypeParam>({1, 2, 3}, false);
    // An unordered list moves just the value at the index: 2 goes to slot 3, 8 takes slot 1, and 3
    // stays put.
    unordered.insert(1, 8);
    // Compared as text because equals gives false when only one list is ordered.
    EXPECT_EQ(unordered.toString(), listOf<TypeParam>({1, 8, 3, 2}).toString());
    // Full (4 of 4): grows first; an index equal to the size appends.
    unordered.insert(4, 9);
    EXPECT_EQ(unordered.capacity(), 8);
    EXPECT_EQ(unordered.toString(), listOf<TypeParam>({1, 8, 3, 2, 9}).toString());
}

TYPED_TEST(PrimitiveArray, clearAndPopLeaveStaleValues)
{
    TypeParam list = listOf<TypeParam>({1, 2, 3});
    EXPECT_EQ(list.first(), 1);
    EXPECT_EQ(list.pop(), 3);
    EXPECT_EQ(list.size, 2);
    // pop only lowers the size. Reading items directly skips the bounds check and finds the old
    // value, still inside the block of four.
    EXPECT_EQ(list.items[2], 3);
    list.clear();
    EXPECT_EQ(list.size, 0);
    EXPECT_EQ(list.items[0], 1);
    EXPECT_EQ(messageOf([&] { list.get(0); }), "index can't be >= size: 0 >= 0");
    EXPECT_EQ(list.capacity(), 4);
}

TYPED_TEST(PrimitiveArray, emptyListRefusesFirstAndPop)
{
    TypeParam list;
    EXPECT_EQ(messageOf([&] { list.first(); }), "Array is empty.");
    EXPECT_EQ(messageOf([&] { list.pop(); }), "Array is empty.");
    EXPECT_THROW(list.pop(), zid::StateError);
    EXPECT_EQ(list.size, 0);
}

TYPED_TEST(PrimitiveArray, addAllAppendsOtherListsAndPlainArrays)
{
    TypeParam list = listOf<TypeParam>({1});
    list.addAll(listOf<TypeParam>({2, 3}));
    EXPECT_EQ(list.toString(), listOf<TypeParam>({1, 2, 3}).toString());
    // Appending a list to itself needs 6 slots where 4 exist, so the source block is replaced
    // during the call; the values and the count of 3 must come from before the growth.
    list.addAll(list);
    EXPECT_EQ(list.toString(), listOf<TypeParam>({1, 2, 3, 1, 2, 3}).toString());

    std::vector<ValueOf<TypeParam>> plain{7, 8, 9};
    TypeParam more = listOf<TypeParam>({1});
    more.addAll(std::span<const ValueOf<TypeParam>>(plain), 1, 2);
    EXPECT_EQ(more.toString(), listOf<TypeParam>({1, 8, 9}).toString());
    // Offset 2 plus length 2 reaches 4, past the 3 values. This overload throws IndexError, while
    // FloatArray's overload for part of a list throws ArgumentError.
    EXPECT_THROW(more.addAll(std::span<const ValueOf<TypeParam>>(plain), 2, 2), zid::IndexError);
    EXPECT_THROW(more.addAll(std::span<const ValueOf<TypeParam>>(plain), -1, 1), zid::IndexError);
    EXPECT_THROW(more.addAll(std::span<const ValueOf<TypeParam>>(plain), 0, -1), zid::IndexError);
    EXPECT_EQ(more.size, 3);

    // Values from the list's own storage while it grows.
    TypeParam self = listOf<TypeParam>({4, 5, 6, 7});
    // The span still points at the old block once the list has grown, so 5, 6 and 7 must be copied
    // before that block is freed.
    self.addAll(std::span<const ValueOf<TypeParam>>(self.items, 4), 1, 3);
    EXPECT_EQ(self.toString(), listOf<TypeParam>({4, 5, 6, 7, 5, 6, 7}).toString());
}

TYPED_TEST(PrimitiveArray, equalsComparesOrderedValues)
{
    const TypeParam a = listOf<TypeParam>({1, 2, 3});
    TypeParam roomy(true, 50);
    for (int v : {1, 2, 3})
    {
        roomy.add(static_cast<ValueOf<TypeParam>>(v));
    }
    EXPECT_TRUE(a.equals(a));
    EXPECT_TRUE(a.equals(roomy));
    EXPECT_FALSE(a.equals(listOf<TypeParam>({1, 2})));
    EXPECT_FALSE(a.equals(listOf<TypeParam>({1, 2, 4})));
    const TypeParam unordered = listOf<TypeParam>({1, 2, 3}, false);
    EXPECT_TRUE(unordered.equals(unordered));
    // The values match, yet one unordered side is enough for false, whichever list is asked.
    EXPECT_FALSE(unordered.equals(a));
    EXPECT_FALSE(a.equals(unordered));
}

TYPED_TEST(PrimitiveArray, hashCodeFollowsValuesWhenOrdered)
{
    EXPECT_EQ(TypeParam().hashCode(), 1);
    const TypeParam a = listOf<TypeParam>({1, 2});
    EXPECT_EQ(a.hashCode(), listOf<TypeParam>({1, 2}).hashCode());
    EXPECT_NE(a.hashCode(), listOf<TypeParam>({2, 1}).hashCode());
    const TypeParam unordered = listOf<TypeParam>({1, 2}, false);
    // Agrees with equals: an unordered list equals itself but not another list of the same values,
    // so its hash comes from identity.
    EXPECT_EQ(unordered.hashCode(), zid::identityHash(&unordered));
}

// ---- IntArray -------------------------------------------------------------------------------

struct PairAddCase
{
    const char* name;
    int32_t capacity;
    int32_t size;
    int32_t expectedCapacity;
};

class IntArrayAddPair : public testing::TestWithParam<PairAddCase>
{
};

TEST_P(IntArrayAddPair, growsWhenFewerThanTwoSlotsAreFree)
{
    const PairAddCase& c = GetParam();
    IntArray list(true, c.capacity);
    for (int32_t i = 0; i < c.size; ++i)
    {
        list.add(i);
    }
    list.add(-1, -2);
    EXPECT_EQ(list.capacity(), c.expectedCapacity);
    EXPECT_EQ(list.size, c.size + 2);
    EXPECT_EQ(list.get(c.size), -1);
    EXPECT_EQ(list.get(c.size + 1), -2);
}

// Growth follows the size, not the capacity: 7 of 8 used gives 7 * 1.75 = 12.25, cut to 12, while
// 8 of 8 gives 14. With 1 of 2 used, 1.75 is lifted to 8. Six of eight leaves exactly the two
// slots needed, so nothing grows.
INSTANTIATE_TEST_SUITE_P(
    IntArray, IntArrayAddPair,
    testing::Values(PairAddCase{"oneFreeSlotGrows", 8, 7, 12}, PairAddCase{"twoFreeSlotsDoNotGrow", 8, 6, 8},
                    PairAddCase{"fullGrows", 8, 8, 14}, PairAddCase{"fromZeroTo8", 0, 0, 8},
                    PairAddCase{"smallListFloorOf8", 2, 1, 8}),
    [](const testing::TestParamInfo<PairAddCase>& param) { return std::string(param.param.name); });

TEST(IntArray, copyHasCapacityOfSize)
{
    // Unordered and with 15 slots spare, so the copy shows that it takes the flag but not the
    // spare room.
    IntArray original(false, 20);
    for (int v : {1, 2, 3, 4, 5})
    {
        original.add(v);
    }
    IntArray copy(original);
    EXPECT_EQ(copy.capacity(), 5);
    EXPECT_FALSE(copy.ordered);
    EXPECT_EQ(copy.toString(), u"[1, 2, 3, 4, 5]");
    copy.add(6);
    EXPECT_EQ(copy.capacity(), 8);
    EXPECT_EQ(original.size, 5);

    IntArray assigned;
    assigned = original;
    EXPECT_EQ(assigned.toString(), u"[1, 2, 3, 4, 5]");
    EXPECT_NE(assigned.items, original.items);

    IntArray moved(std::move(assigned));
    EXPECT_EQ(moved.toString(), u"[1, 2, 3, 4, 5]");
    EXPECT_EQ(assigned.size, 0);
    // A list that was moved from must take values again, so add has to cope with whatever storage
    // the move left.
    assigned.add(1);
    EXPECT_EQ(assigned.toString(), u"[1]");
}

TEST(IntArray, peekReadsTheLastValue)
{
    IntArray list;
    list.add(4);
    list.add(9);
    EXPECT_EQ(list.peek(), 9);
    EXPECT_EQ(list.size, 2);
    list.clear();
    EXPECT_EQ(messageOf([&] { list.peek(); }), "Array is empty.");
    EXPECT_THROW(list.peek(), zid::StateError);
}

TEST(IntArray, removeIndexShiftsOrMovesTheLast)
{
    IntArray ordered;
    IntArray unordered(false, 16);
    for (int v : {1, 2, 3, 4})
    {
        ordered.add(v);
        unordered.add(v);
    }
    EXPECT_EQ(ordered.removeIndex(0), 1);
    EXPECT_EQ(ordered.toString(), u"[2, 3, 4]");
    EXPECT_EQ(unordered.removeIndex(0), 1);
    EXPECT_EQ(unordered.toString(), u"[4, 2, 3]");
    // The vacated slot keeps its stale value.
    EXPECT_EQ(ordered.items[3], 4);
    EXPECT_EQ(unordered.items[3], 4);
    EXPECT_EQ(messageOf([&] { ordered.removeIndex(3); }), "index can't be >= size: 3 >= 3");
    EXPECT_THROW(ordered.removeIndex(-1), zid::IndexError);
    EXPECT_EQ(ordered.size, 3);
}

TEST(IntArray, textAndHashOfValues)
{
    IntArray list;
    EXPECT_EQ(list.toString(), u"[]");
    list.add(1);
    list.add(-2);
    EXPECT_EQ(list.toString(), u"[1, -2]");
    EXPECT_EQ(list.hashCode(), (31 + 1) * 31 - 2);

    IntArray big;
    big.add(std::numeric_limits<int32_t>::max());
    big.add(std::numeric_limits<int32_t>::min());
    // Each step leaves the int32_t range, where plain signed arithmetic would be undefined, so the
    // expected value uses the wrapping helpers. Worked modulo 2^32, it is 930.
    const int32_t expected =
        zid::wrapAdd(zid::wrapMul(zid::wrapAdd(31, std::numeric_limits<int32_t>::max()), 31),
                     std::numeric_limits<int32_t>::min());
    EXPECT_EQ(big.hashCode(), expected);
    EXPECT_EQ(big.toString(), u"[2147483647, -2147483648]");
}

// ---- FloatArray -----------------------------------------------------------------------------

TEST(FloatArray, truncateShortensOnly)
{
    FloatArray list = listOf<FloatArray>({1, 2, 3});
    list.truncate(3);
    list.truncate(7);
    EXPECT_EQ(list.size, 3);
    list.truncate(1);
    EXPECT_EQ(list.size, 1);
    EXPECT_EQ(list.items[2], 3.0f);
    // -1 is below the size too, so it must be refused before the size is set from it.
    EXPECT_EQ(messageOf([&] { list.truncate(-1); }), "newSize must be >= 0: -1");
    EXPECT_THROW(list.truncate(-1), zid::ArgumentError);
    EXPECT_EQ(list.size, 1);
    list.truncate(0);
    EXPECT_EQ(list.size, 0);
    EXPECT_FALSE(list.notEmpty());
}

struct FloatRangeCase
{
    const char* name;
    bool ordered;
    int32_t start;
    // Inclusive: start 1 and end 2 remove two values.
    int32_t end;
    const char16_t* after;
};

class FloatArrayRemoveRange : public testing::TestWithParam<FloatRangeCase>
{
};

TEST_P(FloatArrayRemoveRange, movesValuesAsArrayDoes)
{
    const FloatRangeCase& c = GetParam();
    FloatArray list(c.ordered, 6);
    for (int v = 1; v <= 6; ++v)
    {
        list.add(static_cast<float>(v));
    }
    list.removeRange(c.start, c.end);
    EXPECT_EQ(list.toString(), c.after);
}

// An unordered list fills the gap from its end: removing slots 1 and 2 of six copies 5 and 6 into
// them and leaves 4 alone. When slots 1 to 4 go, just one value follows the gap, so only 6 is
// moved.
INSTANTIATE_TEST_SUITE_P(
    FloatArray, FloatArrayRemoveRange,
    testing::Values(FloatRangeCase{"unorderedFillsFromTheEnd", false, 1, 2, u"[1.0, 5.0, 6.0, 4.0]"},
                    FloatRangeCase{"orderedShiftsDown", true, 1, 2, u"[1.0, 4.0, 5.0, 6.0]"},
                    FloatRangeCase{"unorderedShortTail", false, 1, 4, u"[1.0, 6.0]"},
                    FloatRangeCase{"tail", true, 4, 5, u"[1.0, 2.0, 3.0, 4.0]"},
                    FloatRangeCase{"everything", false, 0, 5, u"[]"}),
    [](const testing::TestParamInfo<FloatRangeCase>& param) { return std::string(param.param.name); });

TEST(FloatArray, removeRangeTestsPrecedeAnyChange)
{
    FloatArray list = listOf<FloatArray>({1, 2, 3, 4});
    EXPECT_EQ(messageOf([&] { list.removeRange(1, 4); }), "end can't be >= size: 4 >= 4");
    EXPECT_EQ(messageOf([&] { list.removeRange(3, 2); }), "start can't be > end: 3 > 2");
    EXPECT_THROW(list.removeRange(-1, 1), zid::IndexError);
    EXPECT_EQ(list.toString(), u"[1.0, 2.0, 3.0, 4.0]");
}

TEST(FloatArray, addAllOfARangeNamesOffsetAndLength)
{
    FloatArray list = listOf<FloatArray>({1});
    const FloatArray other = listOf<FloatArray>({2, 3, 4});
    list.addAll(other, 1, 2);
    EXPECT_EQ(list.toString(), u"[1.0, 3.0, 4.0]");
    EXPECT_EQ(messageOf([&] { list.addAll(other, 2, 2); }), "offset + length must be <= size: 2 + 2 <= 3");
    EXPECT_THROW(list.addAll(other, -1, 1), zid::ArgumentError);
    EXPECT_THROW(list.addAll(other, 1, -1), zid::ArgumentError);
    EXPECT_EQ(list.size, 3);
}

TEST(FloatArray, valuesCompareAsNumbers)
{
    const FloatArray zero = listOf<FloatArray>({0.0f});
    const FloatArray negativeZero = listOf<FloatArray>({-0.0f});
    EXPECT_TRUE(zero.equals(negativeZero));
    // Equal lists need equal hashes, but -0.0f has its sign bit set, so hashing the raw bits alone
    // would tell the two apart.
    EXPECT_EQ(zero.hashCode(), negativeZero.hashCode());
    EXPECT_EQ(zero.hashCode(), 31);

    const FloatArray nan = listOf<FloatArray>({std::nanf("")});
    const FloatArray otherNan = listOf<FloatArray>({std::nanf("")});
    // NaN is unequal to itself, so even two lists holding the same bits differ.
    EXPECT_FALSE(nan.equals(otherNan));

    const FloatArray half = listOf<FloatArray>({0.5f});
    EXPECT_EQ(half.hashCode(), zid::wrapAdd(31, zid::floatToRawIntBits(0.5f)));
}

TEST(FloatArray, textUsesTheFloatForm)
{
    EXPECT_EQ(FloatArray().toString(), u"[]");
    FloatArray list;
    for (float v : {0.8f, 1.0f, -2.5f, 1.0e7f, 1.25e-4f, -0.0f})
    {
        list.add(v);
    }
    // Whole values keep one decimal, 1.0e7 and 1.25e-4 take the exponent form, and -0.0 shows its
    // sign although equals ignores it.
    EXPECT_EQ(list.toString(), u"[0.8, 1.0, -2.5, 1.0E7, 1.25E-4, -0.0]");
}

TEST(FloatArray, moveTakesTheStorage)
{
    FloatArray source = listOf<FloatArray>({1, 2});
    float* storage = source.items;
    FloatArray moved(std::move(source));
    // The same pointer shows that the block changed hands without a copy.
    EXPECT_EQ(moved.items, storage);
    EXPECT_EQ(source.size, 0);
    EXPECT_EQ(source.capacity(), 0);
    FloatArray target;
    target = std::move(moved);
    EXPECT_EQ(target.items, storage);
    EXPECT_EQ(target.toString(), u"[1.0, 2.0]");
}

} // namespace
