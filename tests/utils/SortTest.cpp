/*
 * Checks two stable merge sorts, one driven by a comparator and one by the elements' natural
 * order, and the Sort object that creates and keeps them per element type. Inputs come from
 * keysFor() and twoRunKeys(), mostly as pointers to Items numbered by input position, and results
 * are compared with std::stable_sort. Later groups read the sorter's scratch array, run stack and
 * gallop threshold to see which path ran and what stayed behind. The last groups break the
 * comparison: it answers at random, throws or calls the sort again, and the elements must survive.
 */
#include "utils/Sort.hpp"

#include "utils/Array.hpp"
#include "utils/ComparableTimSort.hpp"
#include "utils/Errors.hpp"
#include "utils/TimSort.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <ostream>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using zid::Sort;

// A sortable object: ordered by key only, so seq shows whether equal keys kept their order.
struct Item
{
    int32_t key = 0;
    int32_t seq = 0;
    int compareTo(const Item& other) const { return key < other.key ? -1 : (key > other.key ? 1 : 0); }
    // Compares seq as well as key, unlike compareTo(). Two sequences are therefore equal just when
    // ties also stand in the same order.
    bool operator==(const Item&) const = default;
};

int byKey(const Item* x, const Item* y)
{
    return x->compareTo(*y);
}

// Owns the items a test sorts pointers to.
struct Items
{
    // A deque keeps its elements in place when it grows at the end, so the addresses in ptrs stay
    // valid; a vector would move the items. Tests use an Items in place, since the ptrs of a copy
    // would still point into the first one's storage.
    std::deque<Item> storage;
    std::vector<Item*> ptrs;

    explicit Items(const std::vector<int32_t>& keys)
    {
        for (int32_t i = 0; i < static_cast<int32_t>(keys.size()); ++i)
        {
            // seq is the input position, so among equal keys a stable result has rising seq.
            storage.push_back(Item{keys[static_cast<size_t>(i)], i});
            ptrs.push_back(&storage.back());
        }
    }

    // Sorting through this span reorders ptrs and leaves storage untouched.
    std::span<Item*> span() { return ptrs; }
    int32_t size() const { return static_cast<int32_t>(ptrs.size()); }

    // The unique stable ascending order of ptrs[from, to), the rest untouched.
    std::vector<Item*> expectedStable(int32_t from, int32_t to) const
    {
        // Starts from the current order of ptrs. Called before the sort, the result also fixes the
        // order of ties; called afterwards, it tells no more than whether the range is ascending.
        std::vector<Item*> expected = ptrs;
        std::stable_sort(expected.begin() + from, expected.begin() + to,
                         [](const Item* x, const Item* y) { return x->key < y->key; });
        return expected;
    }
    std::vector<Item*> expectedStable() const { return expectedStable(0, size()); }
};

// Whether two sequences hold the same elements, in any order.
template <typename T> bool samePermutation(std::vector<T> x, std::vector<T> y)
{
    // Both arguments are taken by value because they are sorted here. std::less gives a total
    // order even for pointers to unrelated objects, which plain < does not promise. Duplicates
    // count: a lost element that was replaced by a second copy of another makes the result false.
    std::sort(x.begin(), x.end(), std::less<T>{});
    std::sort(y.begin(), y.end(), std::less<T>{});
    return x == y;
}

// Runs the callable and demands an error of exactly type E with exactly this message. No error, a
// subclass of E or another std::exception is recorded as a failure without stopping the test.
template <typename E, typename F> void expectErrorExactly(F&& run, const std::string& message)
{
    try
    {
        run();
        ADD_FAILURE() << "no error; expected \"" << message << "\"";
    }
    catch (const E& e)
    {
        // The handler also catches classes derived from E, so the dynamic type is compared to rule
        // those out.
        EXPECT_TRUE(typeid(e) == typeid(E)) << typeid(e).name();
        EXPECT_EQ(std::string(e.what()), message);
    }
    catch (const std::exception& e)
    {
        ADD_FAILURE() << "unexpected error " << typeid(e).name() << ": " << e.what();
    }
}

enum class Pattern
{
    Random,
    FewKeys,
    Ascending,
    Descending,
    DescendingWithTies,
    Sawtooth,
    OrganPipe,
    NearlySorted,
    AllEqual,
    Blocks,
};

// The result becomes part of a gtest parameter name, so the cases return letters only.
const char* patternName(Pattern p)
{
    switch (p)
    {
    case Pattern::Random:
        return "Random";
    case Pattern::FewKeys:
        return "FewKeys";
    case Pattern::Ascending:
        return "Ascending";
    case Pattern::Descending:
        return "Descending";
    case Pattern::DescendingWithTies:
        return "DescendingWithTies";
    case Pattern::Sawtooth:
        return "Sawtooth";
    case Pattern::OrganPipe:
        return "OrganPipe";
    case Pattern::NearlySorted:
        return "NearlySorted";
    case Pattern::AllEqual:
        return "AllEqual";
    case Pattern::Blocks:
        return "Blocks";
    }
    return "?";
}

// Builds n keys in the given shape. The generator is seeded on each call, so equal arguments give
// equal keys and a failing case can be repeated.
std::vector<int32_t> keysFor(Pattern p, int32_t n, uint32_t seed = 12345)
{
    std::mt19937 rng(seed);
    std::vector<int32_t> keys(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
    {
        int32_t k = 0;
        switch (p)
        {
        case Pattern::Random:
            // Keys lie in 0..n, so some values repeat and some are missing.
            k = static_cast<int32_t>(rng() % static_cast<uint32_t>(n + 1));
            break;
        case Pattern::FewKeys:
            // Ten distinct keys give many ties, which is what makes a loss of stability visible.
            k = static_cast<int32_t>(rng() % 10u);
            break;
        case Pattern::Ascending:
            k = i;
            break;
        case Pattern::Descending:
            k = n - i;
            break;
        case Pattern::DescendingWithTies:
            // For n = 10 this gives 3, 3, 2, 2, 2, 1, 1, 1, 0, 0: falling overall, yet broken into
            // short runs, because a tie ends a strictly descending run.
            k = (n - i) / 3;
            break;
        case Pattern::Sawtooth:
            k = i % 50;
            break;
        case Pattern::OrganPipe:
            // For n = 6 this gives 0, 1, 2, 3, 2, 1.
            k = i < n / 2 ? i : n - i;
            break;
        case Pattern::NearlySorted:
            // Ascending for now; the swaps after the loop disturb it.
            k = i;
            break;
        case Pattern::AllEqual:
            k = 7;
            break;
        // Long interleaved blocks, so that merges gallop: 0..99, 200..299, ... then 100..199, ...
        case Pattern::Blocks:
        {
            // For n = 400, half is 200. Index 50 gives key 50 and index 150 gives 250, while index
            // 250 has j = 50 and gives 150, and index 350 gives 350. With an odd n the first half
            // takes the extra element.
            const int32_t half = (n + 1) / 2;
            const int32_t j = i < half ? i : i - half;
            k = (j / 100) * 200 + (i < half ? 0 : 100) + j % 100;
            break;
        }
        }
        keys[static_cast<size_t>(i)] = k;
    }
    // n = 0 would divide by zero in the modulo, and one key has nothing to swap with.
    if (p == Pattern::NearlySorted && n > 1)
    {
        // 1000 keys get 11 swaps and 31 keys get one. A swap may draw the same index twice and
        // change nothing. Which of the two indexes is drawn first does not matter, since swapping
        // is symmetric.
        for (int32_t s = 0; s < n / 100 + 1; ++s)
        {
            std::swap(keys[rng() % static_cast<uint32_t>(n)], keys[rng() % static_cast<uint32_t>(n)]);
        }
    }
    return keys;
}

// Two ascending runs, run 1: 0, 2, 4, ... and run 2: 1, 3, 5, ... Merging them trims one element
// off run 1's start and, when run 2 reaches past run 1's end, off run 2's end.
std::vector<int32_t> twoRunKeys(int32_t len1, int32_t len2)
{
    // Lengths 3 and 4 give 0, 2, 4, 1, 3, 5, 7. The step down from 4 to 1 ends the first run. In
    // the merge, 0 is already in place before 1, and 5 and 7 are already in place after 4.
    std::vector<int32_t> keys;
    for (int32_t i = 0; i < len1; ++i)
    {
        keys.push_back(2 * i);
    }
    for (int32_t i = 0; i < len2; ++i)
    {
        keys.push_back(2 * i + 1);
    }
    return keys;
}

// ---------------------------------------------------------------------------------------------
// Ordering and stability over sizes around the insertion/merge boundary and input shapes.

class SortOrder : public ::testing::TestWithParam<std::tuple<Pattern, int32_t>>
{
};

TEST_P(SortOrder, comparatorSortIsStableAscending)
{
    const auto [pattern, n] = GetParam();
    Items items(keysFor(pattern, n));
    // Taken before the sort, while ptrs still has the input order. The vectors hold pointers, so
    // the comparison below checks which object stands where and not just its key.
    const std::vector<Item*> expected = items.expectedStable();
    Sort sort;
    sort.sort(items.span(), byKey, 0, n);
    EXPECT_EQ(items.ptrs, expected);
}

// Sorts the Items themselves, not pointers, so elements are moved through the sorter by value and
// ordered by compareTo().
TEST_P(SortOrder, naturalSortOfValuesIsStableAscending)
{
    const auto [pattern, n] = GetParam();
    std::vector<Item> values;
    const std::vector<int32_t> keys = keysFor(pattern, n);
    for (int32_t i = 0; i < n; ++i)
    {
        values.push_back(Item{keys[static_cast<size_t>(i)], i});
    }
    std::vector<Item> expected = values;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Item& x, const Item& y) { return x.key < y.key; });
    Sort sort;
    sort.sort(std::span<Item>(values), 0, n);
    EXPECT_EQ(values, expected);
}

// Ten shapes times eleven sizes. Sizes 31, 32 and 33 lie around the length at which merging
// starts, and 64 and 65 lead to different minimum run lengths, 16 and 17. Sizes 0 to 3 cover
// ranges with little or nothing to compare.
INSTANTIATE_TEST_SUITE_P(Shapes, SortOrder,
                         ::testing::Combine(::testing::Values(Pattern::Random, Pattern::FewKeys,
                                                              Pattern::Ascending, Pattern::Descending,
                                                              Pattern::DescendingWithTies, Pattern::Sawtooth,
                                                              Pattern::OrganPipe, Pattern::NearlySorted,
                                                              Pattern::AllEqual, Pattern::Blocks),
                                            ::testing::Values(0, 1, 2, 3, 31, 32, 33, 64, 65, 1000, 10000)),
                         [](const ::testing::TestParamInfo<SortOrder::ParamType>& param)
                         {
                             // Gives names such as Random_1000, which stay unique because each
                             // pair of shape and size occurs once.
                             return std::string(patternName(std::get<0>(param.param))) + "_" +
                                    std::to_string(std::get<1>(param.param));
                         });

// Natural order over the element kinds the engine sorts: numbers, texts, objects through pointers.
template <typename T> class NaturalOrderSort : public ::testing::Test
{
protected:
    // Keeps the objects alive when T is Item*; the other types leave it empty. As a deque it does
    // not move them while make() adds more.
    std::deque<Item> storage;

    // Turns a key into an element of type T. seq is used for Item* alone, since equal numbers or
    // equal texts cannot be told apart anyway.
    T make(int32_t key, int32_t seq)
    {
        // With if constexpr the branches not taken are discarded for the given T, so their return
        // statements need not convert to it.
        if constexpr (std::is_same_v<T, int32_t>)
        {
            return key;
        }
        else if constexpr (std::is_same_v<T, std::u16string>)
        {
            // Zero-padded so the text order is the key order; long enough to live on the heap, so a
            // lost or duplicated text shows.
            std::u16string s = zid::fromUtf8(std::to_string(100000 + key) + "-padding-padding-padding");
            return s;
        }
        else
        {
            storage.push_back(Item{key, seq});
            return &storage.back();
        }
    }
};

using NaturalTypes = ::testing::Types<int32_t, std::u16string, Item*>;
TYPED_TEST_SUITE(NaturalOrderSort, NaturalTypes);

TYPED_TEST(NaturalOrderSort, matchesStableSortForSmallAndMergingRanges)
{
    // 31 stays below the merging threshold of 32 and 10000 is far above it.
    for (const int32_t n : {31, 10000})
    {
        for (const Pattern p : {Pattern::FewKeys, Pattern::Random, Pattern::DescendingWithTies})
        {
            SCOPED_TRACE(std::string(patternName(p)) + " " + std::to_string(n));
            const std::vector<int32_t> keys = keysFor(p, n);
            std::vector<TypeParam> values;
            for (int32_t i = 0; i < n; ++i)
            {
                // The base class depends on the type parameter, so make() is found only through
                // this->.
                values.push_back(this->make(keys[static_cast<size_t>(i)], i));
            }
            std::vector<TypeParam> expected = values;
            std::stable_sort(expected.begin(), expected.end(),
                             [](const TypeParam& x, const TypeParam& y)
                             { return zid::compareNatural(x, y) < 0; });
            Sort sort;
            sort.sort(values.data(), 0, n);
            EXPECT_EQ(values, expected);
        }
    }
}

TEST(SortOrderDetail, onlyStrictlyDescendingRunsAreReversed)
{
    // 3, 2, 2, 1: the descending run is 3, 2 only; the two 2s keep their input order.
    Items items({3, 2, 2, 1});
    // The pointers are noted before the sort, because ptrs itself is reordered.
    Item* const firstTwo = items.ptrs[1];
    Item* const secondTwo = items.ptrs[2];
    Sort sort;
    sort.sort(items.span(), byKey, 0, 4);
    ASSERT_EQ(items.ptrs[0]->key, 1);
    EXPECT_EQ(items.ptrs[1], firstTwo);
    EXPECT_EQ(items.ptrs[2], secondTwo);
    EXPECT_EQ(items.ptrs[3]->key, 3);
}

TEST(SortOrderDetail, subRangeLeavesEverythingOutsideInPlace)
{
    struct Case
    {
        int32_t length, from, to;
    };
    // The ranges cover 15 elements for the insertion path, 40 and 800 for the merging path, and a
    // single one at the very end.
    for (const Case c : {Case{40, 5, 20}, Case{40, 0, 40}, Case{1000, 100, 900}, Case{1000, 999, 1000}})
    {
        SCOPED_TRACE(std::to_string(c.length) + " [" + std::to_string(c.from) + ", " + std::to_string(c.to) +
                     ")");
        Items items(keysFor(Pattern::FewKeys, c.length));
        // Entries outside the range keep their input positions in expected, so one comparison
        // checks both the sorted part and the rest.
        const std::vector<Item*> expected = items.expectedStable(c.from, c.to);
        Sort sort;
        sort.sort(items.span(), byKey, c.from, c.to);
        EXPECT_EQ(items.ptrs, expected);
    }
}

// Finding the first run compares each neighbouring pair once, and here that run spans the whole
// range, so nothing is left to insert or merge. Equal keys count as ascending, and reversing a
// strictly descending run needs no comparison. Sizes 20 and 1000 show this on both paths.
TEST(SortOrderDetail, presortedRangesCostOneComparisonPerNeighbourPair)
{
    for (const int32_t n : {20, 1000})
    {
        for (const Pattern p : {Pattern::Ascending, Pattern::Descending, Pattern::AllEqual})
        {
            SCOPED_TRACE(std::string(patternName(p)) + " " + std::to_string(n));
            Items items(keysFor(p, n));
            const std::vector<Item*> expected = items.expectedStable();
            int32_t comparisons = 0;
            Sort sort;
            sort.sort(
                items.span(),
                [&comparisons](const Item* x, const Item* y)
                {
                    ++comparisons;
                    return byKey(x, y);
                },
                0, n);
            EXPECT_EQ(items.ptrs, expected);
            EXPECT_EQ(comparisons, n - 1);
        }
    }
}

TEST(SortOrderDetail, consecutiveSortsOnSharedSortWithDifferentComparators)
{
    Items items(keysFor(Pattern::FewKeys, 1000));
    std::vector<Item*> expectedDown = items.ptrs;
    std::stable_sort(expectedDown.begin(), expectedDown.end(),
                     [](const Item* x, const Item* y) { return x->key > y->key; });
    Sort::instance().sort(
        items.span(), [](const Item* x, const Item* y) { return byKey(y, x); }, 0, 1000);
    EXPECT_EQ(items.ptrs, expectedDown);

    // Built from the result of the first sort, since ties must now keep the order that sort left
    // them in.
    std::vector<Item*> expectedUp = items.ptrs;
    std::stable_sort(expectedUp.begin(), expectedUp.end(),
                     [](const Item* x, const Item* y) { return x->key < y->key; });
    Sort::instance().sort(items.span(), byKey, 0, 1000);
    EXPECT_EQ(items.ptrs, expectedUp);
}

TEST(SortOrderDetail, sortsAnArraysItemsUpToItsSize)
{
    Items items(keysFor(Pattern::FewKeys, 500));
    zid::Array<Item*> array;
    for (Item* p : items.ptrs)
    {
        array.add(p);
    }
    const std::vector<Item*> expected = items.expectedStable();
    Sort sort;
    sort.sort(array, byKey);
    ASSERT_EQ(array.size, 500);
    // The array's storage may be longer than its size, so just the first size entries are taken.
    EXPECT_EQ(std::vector<Item*>(array.items, array.items + array.size), expected);
}

// ---------------------------------------------------------------------------------------------
// Range test and trivial ranges.

enum class ErrorKind
{
    // Raised when from is greater than to.
    Argument,
    // Raised when an end of the range lies outside the array; the message names the offending
    // index.
    Index
};

struct RangeCase
{
    const char* name;
    int32_t length;
    int32_t from;
    int32_t to;
    ErrorKind kind;
    // The full text of the error, compared character by character.
    const char* message;
};
// gtest finds this overload through the parameter's namespace and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const RangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SortRange : public ::testing::TestWithParam<RangeCase>
{
};

// Turns the kind stored in the case, known at run time, into the error type that
// expectErrorExactly() needs at compile time.
template <typename F> void expectRangeError(const RangeCase& c, F&& run)
{
    if (c.kind == ErrorKind::Argument)
    {
        expectErrorExactly<zid::ArgumentError>(run, c.message);
    }
    else
    {
        expectErrorExactly<zid::IndexError>(run, c.message);
    }
}

// Sends the same bad range through four entry points, the two overloads of Sort and the two
// sorters used directly. The unchanged pointers and the count of zero show that the range is
// tested before the first comparison.
TEST_P(SortRange, badRangeRaisesBeforeTouchingAnything)
{
    const RangeCase& c = GetParam();
    Items items(keysFor(Pattern::Descending, c.length));
    const std::vector<Item*> before = items.ptrs;
    int32_t comparisons = 0;
    auto counting = [&comparisons](const Item* x, const Item* y)
    {
        ++comparisons;
        return byKey(x, y);
    };
    Sort sort;

    expectRangeError(c, [&] { sort.sort(items.span(), counting, c.from, c.to); });
    expectRangeError(c, [&] { sort.sort(items.span(), c.from, c.to); });
    zid::TimSort<Item*> direct;
    expectRangeError(c, [&] { direct.doSort(items.span(), counting, c.from, c.to); });
    zid::ComparableTimSort<Item*> directNatural;
    expectRangeError(c, [&] { directNatural.doSort(items.span(), c.from, c.to); });

    EXPECT_EQ(items.ptrs, before);
    EXPECT_EQ(comparisons, 0);
}

// The cases also fix the order of the tests. 9 to 8 on length 5 breaks two rules and reports from
// > to, and -2 to 9 reports -2 rather than 9. An empty array gets the same tests, and 101 on
// length 100 shows that a range long enough for merging is tested too.
INSTANTIATE_TEST_SUITE_P(
    Cases, SortRange,
    ::testing::Values(
        RangeCase{"fromAboveTo", 5, 3, 2, ErrorKind::Argument, "fromIndex(3) > toIndex(2)"},
        RangeCase{"negativeFrom", 5, -1, 2, ErrorKind::Index, "Array index out of range: -1"},
        RangeCase{"toPastLength", 5, 0, 6, ErrorKind::Index, "Array index out of range: 6"},
        RangeCase{"emptyFromAboveTo", 0, 3, 2, ErrorKind::Argument, "fromIndex(3) > toIndex(2)"},
        RangeCase{"emptyNegativeFrom", 0, -1, 2, ErrorKind::Index, "Array index out of range: -1"},
        RangeCase{"emptyToPastLength", 0, 0, 1, ErrorKind::Index, "Array index out of range: 1"},
        RangeCase{"fromAboveToBeatsLength", 5, 9, 8, ErrorKind::Argument, "fromIndex(9) > toIndex(8)"},
        RangeCase{"negativeFromBeatsLength", 5, -2, 9, ErrorKind::Index, "Array index out of range: -2"},
        RangeCase{"mergingSizeToPastLength", 100, 0, 101, ErrorKind::Index, "Array index out of range: 101"}),
    [](const ::testing::TestParamInfo<RangeCase>& param) { return std::string(param.param.name); });

TEST(SortRangeBarePointer, checksLowerBoundsAndTakesUpperOnTrust)
{
    Items items(keysFor(Pattern::Descending, 5));
    Sort sort;
    // A bare pointer carries no length, so the caller answers for the upper bound. What can be
    // tested without it, the order of the indexes and a negative start, still is.
    expectErrorExactly<zid::ArgumentError>([&] { sort.sort(items.ptrs.data(), byKey, 3, 2); },
                                           "fromIndex(3) > toIndex(2)");
    expectErrorExactly<zid::IndexError>([&] { sort.sort(items.ptrs.data(), byKey, -1, 2); },
                                        "Array index out of range: -1");
    // A null array has no entries at all.
    Item** none = nullptr;
    // Null counts as length 0, so the range 0 to 3 fails at its end index, while the empty range
    // below is accepted.
    expectErrorExactly<zid::IndexError>([&] { sort.sort(none, byKey, 0, 3); }, "Array index out of range: 3");
    EXPECT_NO_THROW(sort.sort(none, byKey, 0, 0));
    // Within the vouched range it sorts.
    const std::vector<Item*> expected = items.expectedStable(1, 5);
    // Keys 5, 4, 3, 2, 1 become 5, 1, 2, 3, 4: the first entry lies outside the range and stays.
    sort.sort(items.ptrs.data(), byKey, 1, 5);
    EXPECT_EQ(items.ptrs, expected);
}

TEST(SortRangeBarePointer, nullFunctionComparatorIsRefused)
{
    Items items(keysFor(Pattern::Descending, 5));
    // A function pointer can be null, unlike a lambda. The range is valid and long enough to need
    // comparisons, so the refusal is due to the comparator alone.
    int (*comparator)(const Item*, const Item*) = nullptr;
    Sort sort;
    expectErrorExactly<zid::ArgumentError>([&] { sort.sort(items.span(), comparator, 0, 5); },
                                           "comparator cannot be null.");
}

TEST(SortRangeTrivial, zeroOrOneElementsMakeNoComparison)
{
    for (const int32_t n : {0, 1})
    {
        Items items(keysFor(Pattern::Random, 3));
        const std::vector<Item*> before = items.ptrs;
        int32_t comparisons = 0;
        Sort sort;
        // The range starts at 1 in an array of 3, so there are neighbours on both sides that must
        // not be looked at.
        sort.sort(
            items.span(),
            [&comparisons](const Item* x, const Item* y)
            {
                ++comparisons;
                return byKey(x, y);
            },
            1, 1 + n);
        EXPECT_EQ(comparisons, 0);
        EXPECT_EQ(items.ptrs, before);
    }
}

// ---------------------------------------------------------------------------------------------
// Sorter state: which path runs, the scratch array, minGallop, one sorter per kind and type.

TEST(SortState, minRunLengthFollowsTheHalvingRule)
{
    struct Case
    {
        int32_t n, minRun;
    };
    // n halves while >= 32, and one is added if any shifted-out bit was set.
    for (const Case c : {Case{32, 16}, Case{33, 17}, Case{63, 32}, Case{64, 16}, Case{65, 17}, Case{1000, 32},
                         Case{1024, 16}, Case{INT32_MAX, 32}})
    {
        // 65 halves to 32 and then 16, shifting out one set bit, which gives 17. 63 halves to 31
        // with a bit lost and gives 32. 1000 passes 500, 250, 125 and 62 to reach 31, and the bit
        // lost at 125 makes it 32.
        EXPECT_EQ(zid::TimSort<int32_t>::minRunLength(c.n), c.minRun) << c.n;
    }
}

// The array pointer serves as a probe: the merging path sets it for the time of the sort, while
// the insertion path leaves it null. Reading it inside the comparison shows which path is running.
TEST(SortState, onlyRangesOfThirtyTwoOrMoreTakeTheMergingPath)
{
    struct Case
    {
        int32_t n;
        bool merging;
    };
    for (const Case c : {Case{31, false}, Case{32, true}, Case{33, true}})
    {
        SCOPED_TRACE(c.n);
        Items items(keysFor(Pattern::Random, c.n));
        const std::vector<Item*> expected = items.expectedStable();
        Sort sort;
        // Two flags instead of one, so that a sort which changed state between comparisons would
        // set both and fail.
        bool sawArray = false;
        bool sawNoArray = false;
        sort.sort(
            items.span(),
            [&](const Item* x, const Item* y)
            {
                // The sorter exists from the start of its first sort.
                (sort.timSort<Item*>()->getArray() != nullptr ? sawArray : sawNoArray) = true;
                return byKey(x, y);
            },
            0, c.n);
        EXPECT_EQ(items.ptrs, expected);
        EXPECT_EQ(sawArray, c.merging);
        EXPECT_EQ(sawNoArray, !c.merging);

        const zid::TimSort<Item*>* sorter = sort.timSort<Item*>();
        ASSERT_NE(sorter, nullptr);
        EXPECT_EQ(sorter->getArray(), nullptr);
        // The scratch array has its starting length of 256 on either path, as none of these sizes
        // needs more.
        EXPECT_EQ(sorter->getTmp().size(), 256u);
        if (!c.merging)
        {
            EXPECT_EQ(sorter->getTmpCount(), 0);
            EXPECT_EQ(sorter->getStackSize(), 0);
        }
        else
        {
            // Merging ends with a single run on the stack that covers the whole range.
            EXPECT_EQ(sorter->getStackSize(), 1);
        }
    }
}

TEST(SortState, smallRangesReuseTheSorterAndAllocateNoScratch)
{
    Sort sort;
    Items first(keysFor(Pattern::Random, 20));
    sort.sort(first.span(), byKey, 0, 20);
    const zid::TimSort<Item*>* sorter = sort.timSort<Item*>();
    ASSERT_NE(sorter, nullptr);
    // The address is noted so that a replaced scratch array shows up even if its length is the
    // same.
    const Item* const* scratch = sorter->getTmp().data();
    for (uint32_t seed = 1; seed <= 5; ++seed)
    {
        Items more(keysFor(Pattern::Random, 31, seed));
        sort.sort(more.span(), byKey, 0, 31);
        EXPECT_EQ(sort.timSort<Item*>(), sorter);
        EXPECT_EQ(sorter->getTmp().data(), scratch);
    }
}

struct ScratchCase
{
    const char* name;
    int32_t len1, len2; // two ascending runs, interleaved so that each merge trims one element per side
    int32_t tmpCount;   // scratch entries the merge needs: len1 - 1
    int32_t tmpLength;  // the scratch array's length afterwards
};
void PrintTo(const ScratchCase& c, std::ostream* os)
{
    *os << c.name;
}

class SortScratch : public ::testing::TestWithParam<ScratchCase>
{
};

// The two runs need a single merge, so the scratch count and length afterwards come from that
// merge alone.
TEST_P(SortScratch, growsToNextPowerOfTwoCappedAtHalfAndEndsCleared)
{
    const ScratchCase& c = GetParam();
    Items items(twoRunKeys(c.len1, c.len2));
    const std::vector<Item*> expected = items.expectedStable();
    Sort sort;
    sort.sort(items.span(), byKey, 0, items.size());
    EXPECT_EQ(items.ptrs, expected);

    const zid::TimSort<Item*>* sorter = sort.timSort<Item*>();
    ASSERT_NE(sorter, nullptr);
    EXPECT_EQ(sorter->getTmpCount(), c.tmpCount);
    EXPECT_EQ(static_cast<int32_t>(sorter->getTmp().size()), c.tmpLength);
    EXPECT_EQ(sorter->getArray(), nullptr);
    // Leftover pointers would keep referring to the caller's objects after the sort has returned.
    for (const Item* entry : sorter->getTmp())
    {
        ASSERT_EQ(entry, nullptr);
    }
}

// Growth goes to a power of two above the need: 300 gives 512, and 512 itself gives 1024. Half the
// array's length is the cap, so 599 entries in an array of 1200 give 600 instead of 1024, and 499
// in an array of 1000 give 500 instead of 512. A need of 99 leaves the initial 256.
INSTANTIATE_TEST_SUITE_P(Cases, SortScratch,
                         ::testing::Values(ScratchCase{"fitsInitial", 100, 1000, 99, 256},
                                           ScratchCase{"need300Gets512", 301, 2000, 300, 512},
                                           ScratchCase{"need512Gets1024", 513, 2000, 512, 1024},
                                           ScratchCase{"cappedAtHalfTheArray", 600, 600, 599, 600},
                                           ScratchCase{"thousandObjects", 500, 500, 499, 500}),
                         [](const ::testing::TestParamInfo<ScratchCase>& param)
                         { return std::string(param.param.name); });

TEST(SortState, scratchHoldsNoReferenceAfterSortingThousandObjects)
{
    for (const Pattern p : {Pattern::Random, Pattern::FewKeys, Pattern::Blocks})
    {
        SCOPED_TRACE(patternName(p));
        Items items(keysFor(p, 1000));
        Sort sort;
        sort.sort(items.span(), 0, 1000);
        const zid::ComparableTimSort<Item*>* sorter = sort.comparableTimSort<Item*>();
        ASSERT_NE(sorter, nullptr);
        const size_t length = sorter->getTmp().size();
        // Either the initial array was enough, or it grew and the cap of half of 1000 applies.
        EXPECT_TRUE(length == 256u || length <= 500u) << length;
        for (const Item* entry : sorter->getTmp())
        {
            ASSERT_EQ(entry, nullptr);
        }
        EXPECT_EQ(sorter->getArray(), nullptr);
    }
}

TEST(SortState, minGallopAdaptsPersistsAndStaysPositive)
{
    Sort sort;
    Items blocks(keysFor(Pattern::Blocks, 4000));
    sort.sort(blocks.span(), byKey, 0, blocks.size());
    // ptrs is already sorted when expectedStable() reads it, so this checks the ascending order;
    // the order of ties is covered by the SortOrder tests.
    EXPECT_EQ(blocks.ptrs, blocks.expectedStable());
    const zid::TimSort<Item*>* sorter = sort.timSort<Item*>();
    ASSERT_NE(sorter, nullptr);
    // Copied out, because sorter points to the live object and the following sorts on the same
    // Sort may change its value.
    const int32_t afterGalloping = sorter->getMinGallop();
    // Long blocks pay off in galloping mode, which lowers the threshold, but never below 1.
    EXPECT_LT(afterGalloping, zid::TimSort<Item*>::MIN_GALLOP);
    EXPECT_GE(afterGalloping, 1);

    // A small sort does not merge and leaves it as it was.
    Items small(keysFor(Pattern::Random, 31));
    // 31 elements take the insertion path, which has no use for the threshold.
    sort.sort(small.span(), byKey, 0, 31);
    EXPECT_EQ(sorter->getMinGallop(), afterGalloping);

    // An independent Sort starts afresh.
    Sort other;
    Items again(keysFor(Pattern::Random, 31));
    other.sort(again.span(), byKey, 0, 31);
    EXPECT_EQ(other.timSort<Item*>()->getMinGallop(), zid::TimSort<Item*>::MIN_GALLOP);

    // Random input enters galloping mode now and then without profit, raising the threshold again.
    Items random(keysFor(Pattern::Random, 20000));
    sort.sort(random.span(), byKey, 0, random.size());
    EXPECT_EQ(random.ptrs, random.expectedStable());
    EXPECT_GT(sorter->getMinGallop(), afterGalloping);
}

// Sorters appear on first use, and the two kinds and the element types are independent of each
// other. A sort with a comparator creates no natural-order sorter, and sorting numbers by natural
// order creates none for comparators.
TEST(SortState, oneSorterPerKindAndElementTypeAndNoneShared)
{
    Sort first;
    Sort second;
    EXPECT_EQ(first.timSort<Item*>(), nullptr);
    EXPECT_EQ(first.comparableTimSort<Item*>(), nullptr);

    Items items(keysFor(Pattern::Random, 100));
    first.sort(items.span(), byKey, 0, 100);
    const zid::TimSort<Item*>* comparatorSorter = first.timSort<Item*>();
    ASSERT_NE(comparatorSorter, nullptr);
    EXPECT_EQ(first.comparableTimSort<Item*>(), nullptr);
    EXPECT_EQ(second.timSort<Item*>(), nullptr);

    std::vector<int32_t> ints = keysFor(Pattern::Random, 100);
    first.sort(std::span<int32_t>(ints), 0, 100);
    EXPECT_TRUE(std::is_sorted(ints.begin(), ints.end()));
    ASSERT_NE(first.comparableTimSort<int32_t>(), nullptr);
    EXPECT_EQ(first.timSort<int32_t>(), nullptr);

    // The comparator has another type here, yet the sorter is the same: it is kept per element
    // type, not per comparator.
    first.sort(
        items.span(), [](const Item* x, const Item* y) { return byKey(y, x); }, 0, 100);
    EXPECT_EQ(first.timSort<Item*>(), comparatorSorter);

    second.sort(items.span(), byKey, 0, 100);
    ASSERT_NE(second.timSort<Item*>(), nullptr);
    EXPECT_NE(second.timSort<Item*>(), comparatorSorter);
    // Separate scratch arrays are what allow two Sort objects to be in use at the same time.
    EXPECT_NE(second.timSort<Item*>()->getTmp().data(), comparatorSorter->getTmp().data());
}

// ---------------------------------------------------------------------------------------------
// Failures: broken comparators, raising comparators, re-entrant use.

TEST(SortFailure, randomComparatorIsCaughtBreakingItsContract)
{
    // A comparator that answers at random is not certain to be noticed in a given sort, so the
    // test asks for at least one hit over 20 seeds. With or without an error, no element may be
    // lost or doubled.
    int32_t caught = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed)
    {
        Items items(keysFor(Pattern::Random, 10000, seed));
        const std::vector<Item*> before = items.ptrs;
        std::mt19937 rng(seed);
        Sort sort;
        try
        {
            // Gives -1, 0 or 1 whatever the arguments, so the answers contradict each other.
            sort.sort(
                items.span(), [&rng](const Item*, const Item*) { return static_cast<int>(rng() % 3u) - 1; },
                0, items.size());
        }
        catch (const zid::ArgumentError& e)
        {
            EXPECT_EQ(std::string(e.what()), "Comparison method violates its general contract!");
            ++caught;
        }
        EXPECT_TRUE(samePermutation(items.ptrs, before)) << "seed " << seed;
        // The reference to the caller's array must be dropped on the failing way out as well.
        EXPECT_EQ(sort.timSort<Item*>()->getArray(), nullptr);
    }
    EXPECT_GT(caught, 0);
}

struct ThrowCase
{
    const char* name;
    int32_t len1; // len2 == 0: len1 random keys; otherwise two runs (twoRunKeys)
    int32_t len2;
    // Reaching this count is part of the test: a sort that finishes with fewer comparisons is
    // reported as a failure.
    int32_t throwAt; // the comparison that raises, counted from 1
};
void PrintTo(const ThrowCase& c, std::ostream* os)
{
    *os << c.name;
}

class SortComparatorError : public ::testing::TestWithParam<ThrowCase>
{
};

// A type of its own, so that catching it proves the comparison's error came through unchanged and
// was not replaced by one of the sorter's.
struct ComparisonFailed : std::runtime_error
{
    ComparisonFailed() : std::runtime_error("comparison failed") {}
};

// Texts, so an element lost to a half-finished move shows up as an empty text.
TEST_P(SortComparatorError, passesUnchangedKeepsEveryElementAndLeavesSorterUsable)
{
    const ThrowCase& c = GetParam();
    const int32_t n = c.len1 + c.len2;
    std::vector<std::u16string> texts;
    for (const int32_t k : c.len2 == 0 ? keysFor(Pattern::Random, n) : twoRunKeys(c.len1, c.len2))
    {
        // The long common prefix puts the text on the heap, and adding 100000 gives each number
        // six digits, so text order matches key order.
        texts.push_back(zid::fromUtf8("element-with-a-long-name-" + std::to_string(100000 + k)));
    }
    const std::vector<std::u16string> before = texts;
    int32_t comparisons = 0;
    Sort sort;
    try
    {
        sort.sort(
            std::span<std::u16string>(texts),
            [&](const std::u16string& x, const std::u16string& y)
            {
                if (++comparisons == c.throwAt)
                {
                    throw ComparisonFailed();
                }
                return x.compare(y);
            },
            0, n);
        ADD_FAILURE() << "the comparison did not raise";
    }
    catch (const ComparisonFailed&)
    {
    }
    // The order is unspecified after an error, but the elements must all be there. Those waiting
    // in the scratch array when the comparison throws have to be moved back.
    EXPECT_TRUE(samePermutation(texts, before));

    const zid::TimSort<std::u16string>* sorter = sort.timSort<std::u16string>();
    ASSERT_NE(sorter, nullptr);
    EXPECT_EQ(sorter->getArray(), nullptr);
    // Moved-back texts must leave empty entries behind, or the sorter would hold on to old
    // content.
    for (const std::u16string& entry : sorter->getTmp())
    {
        ASSERT_TRUE(entry.empty());
    }

    // The next sort starts with an empty run stack and sorts correctly.
    std::vector<std::u16string> expected = before;
    std::stable_sort(expected.begin(), expected.end());
    sort.sort(
        std::span<std::u16string>(texts),
        [](const std::u16string& x, const std::u16string& y) { return x.compare(y); }, 0, n);
    EXPECT_EQ(texts, expected);
}

// The counts are spread over the phases of a sort. 1000 and 3000 elements need 3999 comparisons to
// find the runs, so 4100 falls early in the merge and 5500 later. Trimming leaves 999 against 999
// in the low cases and 2999 against 1000 in the high ones, which decides whether the first or the
// second run goes to the scratch array.
INSTANTIATE_TEST_SUITE_P(
    Cases, SortComparatorError,
    ::testing::Values(ThrowCase{"insertionFirst", 20, 0, 1}, ThrowCase{"insertionLate", 20, 0, 60},
                      ThrowCase{"firstRun", 5000, 0, 5}, ThrowCase{"earlyMerges", 5000, 0, 3000},
                      ThrowCase{"midMerges", 5000, 0, 20000}, ThrowCase{"lateMerges", 5000, 0, 40000},
                      ThrowCase{"finalMerge", 5000, 0, 52000},
                      // Run detection takes len1 + len2 - 1 comparisons, the
                      // trimming gallops a few more; then the one merge runs.
                      ThrowCase{"mergingLowEarly", 1000, 3000, 4100},
                      ThrowCase{"mergingLowLate", 1000, 3000, 5500},
                      ThrowCase{"mergingHighEarly", 3000, 1000, 4100},
                      ThrowCase{"mergingHighLate", 3000, 1000, 5500}),
    [](const ::testing::TestParamInfo<ThrowCase>& param) { return std::string(param.param.name); });

enum class Nested
{
    // Asks for the very sorter that is running.
    SameComparatorSort,
    // Asks for the other kind of sorter, which is idle, for the same element type.
    NaturalSortOfSameType,
    // Asks for a sorter of another element type. It is refused too, so the guard covers the Sort
    // object as a whole.
    SortOfOtherType,
};

struct ReentryCase
{
    const char* name;
    // True uses Sort::instance(), so the case must leave that shared object usable for the tests
    // that follow in the same process.
    bool shared;
    Nested nested;
};
void PrintTo(const ReentryCase& c, std::ostream* os)
{
    *os << c.name;
}

class SortReentry : public ::testing::TestWithParam<ReentryCase>
{
};

// Calls the same Sort from inside its comparison, first letting the error end the outer sort and
// then catching it. The nested ranges must stay untouched while the calls are refused, and the
// same nested call must work once the outer sort is over.
TEST_P(SortReentry, nestedUseRaisesStateErrorAndSortStaysUsable)
{
    const ReentryCase& c = GetParam();
    Sort local;
    Sort& sort = c.shared ? Sort::instance() : local;
    Items outer(keysFor(Pattern::Random, 2000));
    Items inner(keysFor(Pattern::Random, 100, 99));
    std::vector<int32_t> ints = keysFor(Pattern::Random, 100, 98);
    const std::vector<Item*> innerBefore = inner.ptrs;
    const std::vector<int32_t> intsBefore = ints;

    auto nestedSort = [&]
    {
        switch (c.nested)
        {
        case Nested::SameComparatorSort:
            sort.sort(inner.span(), byKey, 0, inner.size());
            break;
        case Nested::NaturalSortOfSameType:
            sort.sort(inner.span(), 0, inner.size());
            break;
        case Nested::SortOfOtherType:
            sort.sort(std::span<int32_t>(ints), 0, 100);
            break;
        }
    };

    // A comparison that lets the error escape ends the outer sort with it.
    int32_t attempts = 0;
    expectErrorExactly<zid::StateError>(
        [&]
        {
            sort.sort(
                outer.span(),
                [&](const Item* x, const Item* y)
                {
                    // The 101st comparison makes the nested call, so the outer sort of 2000
                    // elements is well under way by then.
                    if (attempts++ == 100)
                    {
                        nestedSort();
                    }
                    return byKey(x, y);
                },
                0, outer.size());
        },
        "Sort cannot be used from inside its own comparison.");
    EXPECT_EQ(inner.ptrs, innerBefore);
    EXPECT_EQ(ints, intsBefore);

    // A comparison that swallows the error leaves the outer sort intact.
    Items again(keysFor(Pattern::Random, 2000, 7));
    const std::vector<Item*> expected = again.expectedStable();
    int32_t refused = 0;
    // That this sort can start shows that the error above released the Sort. Here each comparison
    // tries the nested call and catches the refusal, which must not disturb the running sort.
    sort.sort(
        again.span(),
        [&](const Item* x, const Item* y)
        {
            try
            {
                nestedSort();
            }
            catch (const zid::StateError&)
            {
                ++refused;
            }
            return byKey(x, y);
        },
        0, again.size());
    EXPECT_EQ(again.ptrs, expected);
    EXPECT_GT(refused, 0);
    EXPECT_EQ(inner.ptrs, innerBefore);

    // Usable afterwards, for the nested kind too.
    nestedSort();
    if (c.nested == Nested::SortOfOtherType)
    {
        EXPECT_TRUE(std::is_sorted(ints.begin(), ints.end()));
    }
    else
    {
        EXPECT_EQ(inner.ptrs, inner.expectedStable());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SortReentry,
                         ::testing::Values(ReentryCase{"sharedSameSorter", true, Nested::SameComparatorSort},
                                           ReentryCase{"sharedNaturalSorter", true,
                                                       Nested::NaturalSortOfSameType},
                                           ReentryCase{"sharedOtherType", true, Nested::SortOfOtherType},
                                           ReentryCase{"localSameSorter", false, Nested::SameComparatorSort},
                                           ReentryCase{"localOtherType", false, Nested::SortOfOtherType}),
                         [](const ::testing::TestParamInfo<ReentryCase>& param)
                         { return std::string(param.param.name); });

// A sorter used without a Sort carries its own guard. The very first comparison makes the nested
// call, so the outer sort ends at once.
TEST(SortReentryDirect, sorterUsedFromItsOwnComparisonRaises)
{
    zid::TimSort<Item*> sorter;
    Items outer(keysFor(Pattern::Random, 500));
    Items inner(keysFor(Pattern::Random, 50, 3));
    const std::vector<Item*> innerBefore = inner.ptrs;
    expectErrorExactly<zid::StateError>(
        [&]
        {
            sorter.doSort(
                outer.span(),
                [&](const Item* x, const Item* y)
                {
                    sorter.doSort(inner.span(), byKey, 0, inner.size());
                    return byKey(x, y);
                },
                0, outer.size());
        },
        "Sort cannot be used from inside its own comparison.");
    EXPECT_EQ(inner.ptrs, innerBefore);
    // The guard must be lifted after the error, or this second use would be refused as well.
    sorter.doSort(inner.span(), byKey, 0, inner.size());
    EXPECT_EQ(inner.ptrs, inner.expectedStable());
}

// The guard belongs to one Sort object, so a comparison may use a different one.
TEST(SortReentryDirect, anotherSortInsideAComparisonWorks)
{
    Sort outerSort;
    Sort innerSort;
    Items outer(keysFor(Pattern::Random, 500));
    const std::vector<Item*> expected = outer.expectedStable();
    int32_t nested = 0;
    outerSort.sort(
        outer.span(),
        [&](const Item* x, const Item* y)
        {
            // Limits the inner sorts to the first 20 comparisons to keep the test short. Each uses
            // 64 elements, enough to take the merging path, and its own seed.
            if (nested < 20)
            {
                Items inner(keysFor(Pattern::Random, 64, static_cast<uint32_t>(nested)));
                innerSort.sort(inner.span(), byKey, 0, inner.size());
                EXPECT_EQ(inner.ptrs, inner.expectedStable());
                ++nested;
            }
            return byKey(x, y);
        },
        0, outer.size());
    EXPECT_EQ(outer.ptrs, expected);
    EXPECT_EQ(nested, 20);
}

} // namespace
