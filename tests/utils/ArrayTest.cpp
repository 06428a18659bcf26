/*
 * Tests Array from construction to text form, mainly with pointers to lettered Things, so that a
 * whole list can be written and compared as a short string such as "ab_c". The helpers build lists
 * from letters and render them back, and rendering also checks that the unused slots are null.
 * Tables drive the growth, insertion and removal rules, and a random run compares Array with a
 * std::vector model. The replaced global operators new and delete feed a counter, which the
 * allocation tests near the end read as a difference before and after the work.
 */
#include "utils/Array.hpp"

#include "math/MathUtils.hpp"
#include "utils/ArraySort.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

// Counts heap allocations of this test program, so that tests can show that a path allocates
// nothing.
namespace
{
// Constant-initialized, so the count is valid even for allocations made while other static objects
// are still being constructed. Atomic because the operators serve every thread of the program.
std::atomic<int64_t> allocations{0};

// Allocations through operator new, and the storage blocks Arrays of plain items take from malloc.
int64_t allocationsSoFar()
{
    // The sum covers both sources of storage, so only a difference between two readings has a
    // meaning. The test framework allocates as well, which is why the readings are taken close
    // around the code under test.
    return allocations.load() + zid::detail::storageAllocations.load();
}
} // namespace

// Out of line, so that callers never see operator new paired with free.
[[gnu::noinline]] void* operator new(size_t n)
{
    ++allocations;
    // malloc(0) may return null, which would look like a failure here. Asking for one byte gives a
    // zero-sized request a real, unique pointer.
    if (void* p = std::malloc(n == 0 ? 1 : n))
    {
        return p;
    }
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](size_t n)
{
    // Forwards to the single-object form, so an array allocation is counted once and fails in the
    // same way.
    return operator new(n);
}
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}
// The sized forms are replaced along with the plain ones, since the compiler may call either. Each
// must end in free() because each block came from malloc.
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}

namespace
{

using zid::Array;

// An element with value equality, a hash, a text form and a natural order; two Things with one
// name are equal but not identical.
struct Thing
{
    std::u16string name;
    // Compares the text, so a search by equality finds a different object with the same name,
    // while a search by identity doesn't.
    bool equals(const Thing& other) const { return name == other.name; }
    int32_t hashCode() const { return zid::textHash(name); }
    std::u16string toString() const { return name; }
    // Gives the natural order that sort() uses when it gets no comparator. Only the sign of the
    // result matters.
    int compareTo(const Thing& other) const { return name.compare(other.name); }
};

// One Thing per letter a..z; twin(c) is a second, distinct Thing equal to thing(c).
std::vector<Thing> alphabet()
{
    std::vector<Thing> v;
    for (char l = 'a'; l <= 'z'; ++l)
    {
        v.push_back(Thing{std::u16string(1, static_cast<char16_t>(l))});
    }
    return v;
}
// Returns a pointer into a pool that is built on the first call and not changed in size
// afterwards, so the pointer stays valid and the same letter gives the same address each time. `c`
// must lie in 'a' to 'z', because the index is taken without a test.
Thing* thing(char c)
{
    static std::vector<Thing> pool = alphabet();
    return &pool[static_cast<size_t>(c - 'a')];
}
// Has its own pool, so twin('b') equals thing('b') by name but has another address. Tests need
// both to tell identity from equality.
Thing* twin(char c)
{
    static std::vector<Thing> pool = alphabet();
    return &pool[static_cast<size_t>(c - 'a')];
}

// "ab_c" -> [a, b, null, c]
Array<Thing*> make(const std::string& letters, bool ordered = true, int32_t capacity = 16)
{
    Array<Thing*> a(ordered, capacity);
    for (char c : letters)
    {
        a.add(c == '_' ? nullptr : thing(c));
    }
    return a;
}

// The items as letters, '_' for null; the slots beyond the size must all be null.
std::string render(const Array<Thing*>& a)
{
    std::string out;
    for (int32_t i = 0; i < a.size; ++i)
    {
        // Only the first letter is written, so a Thing and its twin look alike here. Tests that
        // care which object is stored compare the pointers as well.
        out += a.items[i] == nullptr ? '_' : static_cast<char>(a.items[i]->name[0]);
    }
    for (int32_t i = a.size; i < a.capacity(); ++i)
    {
        if (a.items[i] != nullptr)
        {
            // The marker becomes part of the rendered text, so any comparison with an expected
            // string fails if a removal or growth leaves a stale pointer behind. That puts the
            // null-tail rule under test in every case that renders a list.
            out += "!slot beyond size not null";
            break;
        }
    }
    return out;
}

// Runs the call and gives the text of the error it throws. A call that doesn't throw gives "(no
// error)", so a missing error shows up as an ordinary text mismatch.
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
    return "(no error)";
}

// An Array that counts resize calls, to show growth goes through the overridable resize once.
struct CountingArray : Array<int>
{
    using Array<int>::Array;
    int resizes = 0;
    // Counts, then lets the base do the work, so the override changes no behaviour. It counts only
    // if Array grows through this virtual method.
    int* resize(int32_t newCapacity) override
    {
        ++resizes;
        return Array<int>::resize(newCapacity);
    }
    int removals = 0;
    // Counts in the same way the removals that removeValue and the iterator's remove pass on to
    // removeIndex.
    int removeIndex(int32_t index) override
    {
        ++removals;
        return Array<int>::removeIndex(index);
    }
};

// ---- construction ---------------------------------------------------------------------------

TEST(Array, constructorsSetFlagAndCapacity)
{
    Array<Thing*> byDefault;
    EXPECT_TRUE(byDefault.ordered);
    EXPECT_EQ(byDefault.capacity(), 16);
    EXPECT_EQ(byDefault.size, 0);

    Array<Thing*> sized(5);
    EXPECT_TRUE(sized.ordered);
    EXPECT_EQ(sized.capacity(), 5);

    Array<Thing*> unordered(false, 3);
    EXPECT_FALSE(unordered.ordered);
    EXPECT_EQ(unordered.capacity(), 3);
    EXPECT_EQ(render(unordered), "");

    Array<Thing*> empty(true, 0);
    EXPECT_EQ(empty.capacity(), 0);
    empty.add(thing('a'));
    // 1.75 times a size of 0 is still 0, so growth needs a floor. The first add to an Array of
    // capacity 0 therefore gives 8 slots.
    EXPECT_EQ(empty.capacity(), 8);

    EXPECT_THROW(Array<Thing*>(true, -1), zid::ArgumentError);
    EXPECT_EQ(messageOf([] { Array<Thing*> a(-2); }), "capacity must be >= 0: -2");
}

TEST(Array, constructorsFromPlainArraysCopyExactly)
{
    std::vector<Thing*> plain{thing('a'), thing('b'), nullptr, thing('c')};
    // The capacity is the length of the source, 4, with no spare room, and the null among the
    // items is copied like the rest.
    Array<Thing*> all{std::span<Thing* const>(plain)};
    EXPECT_TRUE(all.ordered);
    EXPECT_EQ(all.capacity(), 4);
    EXPECT_EQ(render(all), "ab_c");

    // The last two arguments are a start and a count, not an end: from index 1, two items, hence
    // "b_".
    Array<Thing*> part(false, std::span<Thing* const>(plain), 1, 2);
    EXPECT_FALSE(part.ordered);
    EXPECT_EQ(part.capacity(), 2);
    EXPECT_EQ(render(part), "b_");

    // 3 + 2 is 5, past the 4 source items. A negative start or a negative count is refused with
    // the same error type.
    EXPECT_THROW(Array<Thing*>(true, std::span<Thing* const>(plain), 3, 2), zid::IndexError);
    EXPECT_THROW(Array<Thing*>(true, std::span<Thing* const>(plain), -1, 2), zid::IndexError);
    EXPECT_THROW(Array<Thing*>(true, std::span<Thing* const>(plain), 0, -1), zid::IndexError);

    auto built = Array<Thing*>::with(thing('x'), thing('y'));
    EXPECT_TRUE(built.ordered);
    EXPECT_EQ(built.capacity(), 2);
    EXPECT_EQ(render(built), "xy");
}

TEST(Array, copyIsDeepWithCapacityOfSize)
{
    Array<Thing*> original = make("abc", false, 40);
    // The copy gets the flag and the items but only as much capacity as there are items: 3, not
    // the 40 of the original. The separate storage is what keeps the later set(0) from showing in
    // the original.
    Array<Thing*> copy(original);
    EXPECT_FALSE(copy.ordered);
    EXPECT_EQ(copy.capacity(), 3);
    EXPECT_EQ(render(copy), "abc");
    EXPECT_NE(copy.items, original.items);
    copy.set(0, thing('z'));
    EXPECT_EQ(render(original), "abc");

    Array<Thing*> assigned = make("wxyz");
    // Assignment drops the old four items and takes flag and capacity from the source as well, so
    // 16 slots become 3 and the list becomes unordered.
    assigned = original;
    EXPECT_EQ(render(assigned), "abc");
    EXPECT_EQ(assigned.capacity(), 3);
    EXPECT_FALSE(assigned.ordered);
    // The reference makes this a self-assignment. The items must survive it, which an assignment
    // that cleared its target before copying would not allow.
    Array<Thing*>& alias = assigned;
    assigned = alias;
    EXPECT_EQ(render(assigned), "abc");
}

TEST(Array, moveTakesStorageAndLeavesAnUsableEmptyArray)
{
    Array<Thing*> source = make("abc");
    // Kept to show that a move hands over this very block instead of copying the items.
    Thing** storage = source.items;
    Array<Thing*> moved(std::move(source));
    EXPECT_EQ(moved.items, storage);
    EXPECT_EQ(render(moved), "abc");
    EXPECT_EQ(source.size, 0);
    EXPECT_EQ(source.capacity(), 0);
    // The moved-from Array has capacity 0, so this add must obtain new storage. It shows that the
    // source can still be used after the move.
    source.add(thing('d'));
    EXPECT_EQ(render(source), "d");

    Array<Thing*> target = make("xy");
    target = std::move(moved);
    EXPECT_EQ(target.items, storage);
    EXPECT_EQ(render(target), "abc");
    EXPECT_EQ(moved.size, 0);
}

// ---- growth ---------------------------------------------------------------------------------

struct GrowthCase
{
    const char* name;
    int32_t initialCapacity;
    int32_t initialSize;
    // The operation under test. `count` means something different for each: the number of adds,
    // the number of items passed to addAll, or the argument of ensureCapacity. Insert puts in one
    // value whatever the count.
    enum Op
    {
        Add,
        AddAll,
        EnsureCapacity,
        Insert
    } op;
    int32_t count;
    int32_t expectedCapacity;
    // Calls to the overridden resize during the operation alone. One call for a large addAll shows
    // that it goes straight to its final capacity rather than through several steps.
    int expectedResizes;
};

class ArrayGrowth : public testing::TestWithParam<GrowthCase>
{
};

TEST_P(ArrayGrowth, growsByTheRuleThroughOneResize)
{
    const GrowthCase& c = GetParam();
    CountingArray a(true, c.initialCapacity);
    for (int32_t i = 0; i < c.initialSize; ++i)
    {
        a.add(i);
    }
    // The filling above is set-up, so its resizes must not count towards the expected number.
    a.resizes = 0;
    std::vector<int> more(static_cast<size_t>(c.count), 7);
    switch (c.op)
    {
    case GrowthCase::Add:
        for (int32_t i = 0; i < c.count; ++i)
        {
            a.add(i);
        }
        break;
    case GrowthCase::AddAll:
        a.addAll(std::span<const int>(more));
        break;
    case GrowthCase::EnsureCapacity:
        a.ensureCapacity(c.count);
        break;
    case GrowthCase::Insert:
        a.insert(0, -1);
        break;
    }
    EXPECT_EQ(a.capacity(), c.expectedCapacity);
    EXPECT_EQ(a.resizes, c.expectedResizes);
    // New slots must read as 0, and so must those that the operation left unused. Otherwise stale
    // values would lie behind the size.
    for (int32_t i = a.size; i < a.capacity(); ++i)
    {
        EXPECT_EQ(a.items[i], 0) << "slot " << i;
    }
}

// Growing from a full Array gives the larger of 8 and 1.75 times the size, rounded down. Fifty
// adds to 16 items end at 66 and pass through 28, 49 and 85, three resizes. addAll takes the
// larger of that rule and the need: 17 needed against 28 gives 28, while 100 needed against 8
// gives 100. ensureCapacity adds its argument to the size, so 10 + 30 gives exactly 40.
INSTANTIATE_TEST_SUITE_P(
    Array, ArrayGrowth,
    testing::Values(GrowthCase{"seventeenthAddGrowsTo28", 16, 16, GrowthCase::Add, 1, 28, 1},
                    GrowthCase{"nextGrowthsGive49And85", 16, 16, GrowthCase::Add, 50, 85, 3},
                    GrowthCase{"fromCapacityZeroTo8", 0, 0, GrowthCase::Add, 1, 8, 1},
                    GrowthCase{"addWithRoomDoesNotGrow", 16, 15, GrowthCase::Add, 1, 16, 0},
                    GrowthCase{"insertWhenFullGrows", 4, 4, GrowthCase::Insert, 1, 8, 1},
                    GrowthCase{"addAllOf100GrowsOnceTo100", 16, 0, GrowthCase::AddAll, 100, 100, 1},
                    GrowthCase{"addAllTakesTheLargerGrowth", 16, 16, GrowthCase::AddAll, 1, 28, 1},
                    GrowthCase{"addAllWithinCapacity", 16, 10, GrowthCase::AddAll, 6, 16, 0},
                    GrowthCase{"addAllFloorOf8", 0, 0, GrowthCase::AddAll, 3, 8, 1},
                    GrowthCase{"ensureCapacityZeroNeverGrows", 4, 4, GrowthCase::EnsureCapacity, 0, 4, 0},
                    GrowthCase{"ensureCapacityToNeeded", 16, 10, GrowthCase::EnsureCapacity, 30, 40, 1}),
    [](const testing::TestParamInfo<GrowthCase>& param) { return std::string(param.param.name); });

// Random appends, insertions, removals and capacity changes against a plain model: the items in a
// std::vector and the capacity rule written out. Pointer-like items grow their storage in place,
// texts through new storage and a copy; both must keep the same items, the same capacity and
// null in every slot from the size to the capacity.
template <typename T> class ArrayAgainstModel : public testing::Test
{
};
using ModelledItems = testing::Types<int, std::u16string>;
TYPED_TEST_SUITE(ArrayAgainstModel, ModelledItems);

TYPED_TEST(ArrayAgainstModel, randomEditsKeepItemsCapacityAndNullTail)
{
    using T = TypeParam;
    // Makes an item from a number. An int is n + 1 and a text is at least six characters long, so
    // no item equals T{}, the value expected in unused slots. A stale item in the tail can't pass
    // for a cleared one. Text lengths run from 6 to 12.
    const auto item = [](int32_t n)
    {
        if constexpr (std::is_same_v<T, int>)
        {
            return n + 1;
        }
        else
        {
            return std::u16string(u"item ") + static_cast<char16_t>(u'a' + n % 26) +
                   std::u16string(static_cast<size_t>(n % 7), u'x');
        }
    };
    // The growth rule written out apart from Array, so that the model doesn't borrow its answer
    // from the code under test. A size of 3 gives 5.25, cut to 5 and raised to 8.
    const auto grown = [](int32_t size)
    { return std::max(8, static_cast<int32_t>(static_cast<float>(size) * 1.75f)); };
    for (uint32_t seed = 1; seed <= 4; ++seed)
    {
        // A fixed seed gives the same run each time, and the failure text names seed and step, so
        // a failing edit can be repeated. The draws are reduced with % because the standard
        // library's distributions may differ between implementations.
        std::mt19937 random(seed);
        // About one seed in three is meant to start from capacity 0, where the floor of 8 applies.
        // Otherwise the start is 0 to 19.
        const auto initial = static_cast<int32_t>(random() % 3 == 0 ? 0 : random() % 20);
        zid::Array<T> a(true, initial);
        std::vector<T> model;
        int32_t capacity = initial;
        for (int32_t step = 0; step < 3000; ++step)
        {
            const uint32_t op = random() % 10;
            const auto size = static_cast<int32_t>(model.size());
            // Half of the draws append, which makes up for the removals and truncations so that
            // the list grows large enough to reach several capacities.
            if (op < 5)
            {
                // The model grows only when the list is full, and before the item goes in. The
                // size used is therefore the one before the add.
                if (size == capacity)
                {
                    capacity = grown(size);
                }
                a.add(item(step));
                model.push_back(item(step));
            }
            else if (op == 5)
            {
                const auto count = static_cast<int32_t>(random() % 40);
                std::vector<T> more;
                for (int32_t i = 0; i < count; ++i)
                {
                    more.push_back(item(step + i));
                }
                // A single step to the larger of the exact need and the ordinary growth. With 10
                // items in 16 slots, 6 more change nothing, while 7 more give max(17, 17), which
                // is 17.
                if (size + count > capacity)
                {
                    capacity = std::max(size + count, grown(size));
                }
                a.addAll(std::span<const T>(more));
                model.insert(model.end(), more.begin(), more.end());
            }
            else if (op == 6)
            {
                // The + 1 lets the position equal the size, so insertion at the end is tried too,
                // and it keeps the remainder from dividing by 0 on an empty list.
                const auto at = static_cast<int32_t>(random() % static_cast<uint32_t>(size + 1));
                if (size == capacity)
                {
                    capacity = grown(size);
                }
                a.insert(at, item(step));
                model.insert(model.begin() + at, item(step));
            }
            else if (op == 7 && size > 0)
            {
                // Here the position must lie below the size. The test for a non-empty list in the
                // condition keeps % from dividing by 0; a draw of 7 on an empty list falls through
                // to the resize below.
                const auto at = static_cast<int32_t>(random() % static_cast<uint32_t>(size));
                a.removeIndex(at);
                model.erase(model.begin() + at);
            }
            else if (op == 8)
            {
                const auto newSize = static_cast<int32_t>(random() % static_cast<uint32_t>(size + 1));
                // The new size lies between 0 and the present size. The modelled capacity stays as
                // it is, since truncate must not give storage back.
                a.truncate(newSize);
                model.resize(static_cast<size_t>(newSize));
            }
            else
            {
                // Shrinking and growing the storage directly, never below the size.
                capacity = size + static_cast<int32_t>(random() % 50);
                a.resize(capacity);
            }
            // Everything is compared after each edit, and ASSERT ends the run at the first
            // difference, so the step reported is the one that broke the list.
            ASSERT_EQ(a.size, static_cast<int32_t>(model.size())) << "seed " << seed << ", step " << step;
            ASSERT_EQ(a.capacity(), capacity) << "seed " << seed << ", step " << step;
            for (int32_t i = 0; i < a.size; ++i)
            {
                ASSERT_EQ(a.items[i], model[static_cast<size_t>(i)])
                    << "seed " << seed << ", step " << step << ", slot " << i;
            }
            for (int32_t i = a.size; i < a.capacity(); ++i)
            {
                ASSERT_EQ(a.items[i], T{}) << "seed " << seed << ", step " << step << ", slot " << i;
            }
        }
    }
}

TEST(Array, ensureCapacityRejectsNegativeAndReturnsStorage)
{
    Array<Thing*> a = make("abc");
    Thing** storage = a.items;
    // The argument is tested before anything changes, which the unchanged storage pointer and
    // items below confirm.
    EXPECT_EQ(messageOf([&] { a.ensureCapacity(-1); }), "additionalCapacity must be >= 0: -1");
    EXPECT_THROW(a.ensureCapacity(-1), zid::ArgumentError);
    EXPECT_EQ(a.items, storage);
    EXPECT_EQ(render(a), "abc");
    // The storage in use after the growth is returned. A pointer read earlier, such as `storage`,
    // must not be used from here on. The capacity becomes 3 + 100, the exact need.
    EXPECT_EQ(a.ensureCapacity(100), a.items);
    EXPECT_EQ(a.capacity(), 103);
    EXPECT_EQ(render(a), "abc");
}

TEST(Array, resizeKeepsItemsAndRefusesToDropAny)
{
    Array<Thing*> a = make("abc");
    // Goes down from 16 slots to 5, which is allowed because the three items still fit.
    Thing** fresh = a.resize(5);
    EXPECT_EQ(fresh, a.items);
    EXPECT_EQ(a.capacity(), 5);
    EXPECT_EQ(render(a), "abc");

    // Shrinking below the size would lose items, so it is refused and both capacity and items stay
    // as they were. Callers that want fewer items must remove or truncate first.
    EXPECT_EQ(messageOf([&] { a.resize(2); }), "newCapacity can't be < size: 2 < 3");
    EXPECT_THROW(a.resize(2), zid::ArgumentError);
    EXPECT_EQ(a.capacity(), 5);
    EXPECT_EQ(render(a), "abc");
}

// ---- adding ---------------------------------------------------------------------------------

TEST(Array, addAllFromArraysAppendsInOrder)
{
    Array<Thing*> a = make("ab");
    const Array<Thing*> other = make("cd_e");
    a.addAll(other);
    EXPECT_EQ(render(a), "abcd_e");
    // Start 1 and count 2 pick d and the null.
    a.addAll(other, 1, 2);
    EXPECT_EQ(render(a), "abcd_ed_");
    // A start equal to the source's size is valid when the count is 0, since 4 + 0 does not exceed
    // 4.
    a.addAll(other, 4, 0);
    EXPECT_EQ(render(a), "abcd_ed_");

    Array<Thing*> self = make("xyz", true, 3);
    // Source and target are one object with full storage, so the growth replaces the block being
    // read. The number of items to copy must also be the 3 from before the call, not the size as
    // it rises.
    self.addAll(self);
    EXPECT_EQ(render(self), "xyzxyz");
}

TEST(Array, addAllRangeErrorsLeaveTheArrayUnchanged)
{
    Array<Thing*> a = make("ab");
    const Array<Thing*> other = make("cde");
    // The test compares start + count with the size of the source, not of the target: 1 + 3 is 4,
    // and `other` holds 3.
    EXPECT_EQ(messageOf([&] { a.addAll(other, 1, 3); }), "start + count must be <= size: 1 + 3 <= 3");
    EXPECT_THROW(a.addAll(other, 1, 3), zid::ArgumentError);
    EXPECT_THROW(a.addAll(other, -1, 1), zid::ArgumentError);
    EXPECT_THROW(a.addAll(other, 1, -1), zid::ArgumentError);
    EXPECT_EQ(render(a), "ab");

    std::vector<Thing*> plain{thing('p'), thing('q')};
    // The same mistakes with a plain array as the source raise IndexError rather than
    // ArgumentError. Code that catches one of them must know which overload it calls.
    EXPECT_THROW(a.addAll(std::span<Thing* const>(plain), 1, 2), zid::IndexError);
    EXPECT_THROW(a.addAll(std::span<Thing* const>(plain), -1, 1), zid::IndexError);
    EXPECT_THROW(a.addAll(std::span<Thing* const>(plain), 0, -1), zid::IndexError);
    EXPECT_EQ(render(a), "ab");
}

TEST(Array, addAllFromPlainArrays)
{
    Array<Thing*> a = make("a");
    std::vector<Thing*> plain{thing('p'), nullptr, thing('q')};
    a.addAll(std::span<Thing* const>(plain));
    EXPECT_EQ(render(a), "ap_q");
    a.addAll(std::span<Thing* const>(plain), 2, 1);
    EXPECT_EQ(render(a), "ap_qq");
    // A braced list works as a source of its own and is appended after the earlier items.
    a.addAll({thing('r'), thing('s')});
    EXPECT_EQ(render(a), "ap_qqrs");
}

// Adding an element of the Array's own storage while it grows must not read freed storage.
TEST(Array, addingOwnItemsWhileGrowingReadsValidStorage)
{
    Array<std::u16string> a(true, 2);
    a.add(u"one");
    a.add(u"two");
    // The argument refers to a slot of the storage that this add must replace, because both slots
    // are taken. The value has to be secured before the old block goes.
    a.add(a.items[0]);
    ASSERT_EQ(a.size, 3);
    EXPECT_EQ(a.items[2], u"one");

    // Here there is room and nothing is reallocated, but the shift does the harm: slot 2 holds
    // "one" before it and "two" after it. Reading the argument after the shift would insert "two"
    // at the front.
    a.insert(0, a.items[2]);
    EXPECT_EQ(a.toString(), u"[one, one, two, one]");

    Array<std::u16string> b(true, 2);
    b.add(u"x");
    b.add(u"y");
    // The span covers the Array's own full storage, so the growth invalidates the source in the
    // middle of the call unless the old block is kept until the copy is done.
    b.addAll(std::span<const std::u16string>(b.items, static_cast<size_t>(b.size)));
    EXPECT_EQ(b.toString(), u"[x, y, x, y]");
}

struct InsertCase
{
    const char* name;
    // `before` and `after` use the letter notation of make and render.
    const char* before;
    bool ordered;
    int32_t index;
    const char* after;
};

class ArrayInsert : public testing::TestWithParam<InsertCase>
{
};

TEST_P(ArrayInsert, placesTheValue)
{
    const InsertCase& c = GetParam();
    Array<Thing*> a = make(c.before, c.ordered);
    a.insert(c.index, thing('x'));
    EXPECT_EQ(render(a), c.after);
}

// An ordered list moves every item from the index up by one. An unordered one moves only the item
// at the index to the end: in "abc" at 1, b goes to slot 3 and x takes its place, giving "axcb".
// An index equal to the size appends in both modes, and that includes index 0 of an empty list.
INSTANTIATE_TEST_SUITE_P(Array, ArrayInsert,
                         testing::Values(InsertCase{"orderedShiftsUp", "abc", true, 1, "axbc"},
                                         InsertCase{"orderedAtZero", "abc", true, 0, "xabc"},
                                         InsertCase{"unorderedMovesOneItemToTheEnd", "abc", false, 1, "axcb"},
                                         InsertCase{"unorderedAtZero", "abc", false, 0, "xbca"},
                                         InsertCase{"orderedAtSizeAppends", "abc", true, 3, "abcx"},
                                         InsertCase{"unorderedAtSizeAppends", "abc", false, 3, "abcx"},
                                         InsertCase{"intoEmpty", "", false, 0, "x"}),
                         [](const testing::TestParamInfo<InsertCase>& param)
                         { return std::string(param.param.name); });

TEST(Array, insertRejectsIndicesOutsideTheList)
{
    Array<Thing*> a = make("abc");
    // 4 is refused because insertion allows indices up to the size, here 3, one more than get and
    // set allow.
    EXPECT_EQ(messageOf([&] { a.insert(4, thing('x')); }), "index can't be > size: 4 > 3");
    EXPECT_THROW(a.insert(4, thing('x')), zid::IndexError);
    EXPECT_THROW(a.insert(-1, thing('x')), zid::IndexError);
    EXPECT_EQ(render(a), "abc");
}

// ---- access ---------------------------------------------------------------------------------

TEST(Array, indexedAccessChecksBothBounds)
{
    Array<Thing*> a = make("abc");
    EXPECT_EQ(a.get(2), thing('c'));
    a.set(1, nullptr);
    EXPECT_EQ(render(a), "a_c");

    EXPECT_EQ(messageOf([&] { a.get(3); }), "index can't be >= size: 3 >= 3");
    EXPECT_EQ(messageOf([&] { a.set(3, thing('x')); }), "index can't be >= size: 3 >= 3");
    EXPECT_THROW(a.get(3), zid::IndexError);
    EXPECT_THROW(a.get(-1), zid::IndexError);
    EXPECT_THROW(a.set(-1, thing('x')), zid::IndexError);
    EXPECT_EQ(render(a), "a_c");
}

TEST(Array, indexTestAtTheExtremes)
{
    struct Case
    {
        const char* items;
        int32_t index;
        const char* message;
    };
    // The lower bound is reported first, so an empty list at -1 is an index below 0 and not one
    // beyond the size. The extremes of int32_t check that neither the comparison nor the message
    // goes wrong there. An empty list has no valid index, so 0 already fails.
    const Case cases[] = {
        {"abc", -1, "index can't be < 0: -1"},
        {"abc", INT32_MIN, "index can't be < 0: -2147483648"},
        {"abc", 3, "index can't be >= size: 3 >= 3"},
        {"abc", INT32_MAX, "index can't be >= size: 2147483647 >= 3"},
        {"", 0, "index can't be >= size: 0 >= 0"},
        {"", -1, "index can't be < 0: -1"},
    };
    for (const Case& c : cases)
    {
        // Names the failing row, since all rows share one test body.
        SCOPED_TRACE(std::string(c.items) + " at " + std::to_string(c.index));
        Array<Thing*> a = make(c.items);
        EXPECT_EQ(messageOf([&] { a.get(c.index); }), c.message);
        EXPECT_EQ(messageOf([&] { a.set(c.index, thing('x')); }), c.message);
        // A refused set must leave the items untouched.
        EXPECT_EQ(render(a), c.items);
    }
}

TEST(Array, firstPeekAndPop)
{
    Array<Thing*> a = make("abc");
    EXPECT_EQ(a.first(), thing('a'));
    EXPECT_EQ(a.peek(), thing('c'));
    EXPECT_EQ(render(a), "abc");
    EXPECT_EQ(a.pop(), thing('c'));
    EXPECT_EQ(render(a), "ab");
    EXPECT_TRUE(a.notEmpty());
    EXPECT_FALSE(a.isEmpty());

    Array<Thing*> empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.notEmpty());
    // The unary plus turns each capture-free lambda into a plain function pointer. Without it the
    // three lambdas would have three different types and could not form one list to loop over.
    for (auto* call : {+[](Array<Thing*>& e) { e.first(); }, +[](Array<Thing*>& e) { e.peek(); },
                       +[](Array<Thing*>& e) { e.pop(); }})
    {
        EXPECT_EQ(messageOf([&] { call(empty); }), "Array is empty.");
        EXPECT_THROW(call(empty), zid::StateError);
    }
    // A refused pop must not take the size to -1.
    EXPECT_EQ(empty.size, 0);
}

TEST(Array, toArrayCopiesTheItemsInOrder)
{
    Array<Thing*> a = make("ab_");
    std::vector<Thing*> plain = a.toArray();
    EXPECT_EQ(plain, (std::vector<Thing*>{thing('a'), thing('b'), nullptr}));
    // The element type can be chosen by the caller, here pointers to const. The copy keeps the
    // order, the null and the length.
    std::vector<const Thing*> asConst = a.toArray<const Thing*>();
    EXPECT_EQ(asConst.size(), 3u);
    EXPECT_EQ(asConst[1], thing('b'));
}

// ---- searching ------------------------------------------------------------------------------

TEST(Array, searchesCompareByIdentityOrByEquality)
{
    Array<Thing*> a = make("ab_b");
    // The second argument chooses the comparison: true compares addresses, false calls the items'
    // equals. The twin is therefore found only with false.
    EXPECT_TRUE(a.contains(thing('b'), true));
    EXPECT_FALSE(a.contains(twin('b'), true));
    EXPECT_TRUE(a.contains(twin('b'), false));
    EXPECT_FALSE(a.contains(twin('z'), false));
    EXPECT_TRUE(a.contains(nullptr, false));
    // A null matches only a stored null. Searching for it by equality must not call equals on a
    // null pointer, nor match an ordinary item.
    EXPECT_FALSE(make("ab").contains(nullptr, false));

    EXPECT_EQ(a.indexOf(thing('b'), true), 1);
    EXPECT_EQ(a.indexOf(twin('b'), true), -1);
    EXPECT_EQ(a.indexOf(twin('b'), false), 1);
    EXPECT_EQ(a.indexOf(nullptr, false), 2);
    EXPECT_EQ(a.indexOf(thing('q'), false), -1);
}

TEST(Array, valueSearchesUseTheValuesEquality)
{
    Array<std::u16string> a;
    a.add(u"one");
    a.add(u"two");
    EXPECT_EQ(a.indexOf(u"two", false), 1);
    // Items held by value have no separate identity to compare, so asking for identity still
    // compares the values. The temporary text is found either way.
    EXPECT_EQ(a.indexOf(u"two", true), 1);
    EXPECT_TRUE(a.contains(std::u16string(u"one"), false));
    EXPECT_FALSE(a.contains(u"three", true));
}

TEST(Array, removeValueRemovesTheFirstMatchThroughRemoveIndex)
{
    CountingArray a(false, 8);
    for (int v : {4, 5, 4, 6})
    {
        a.add(v);
    }
    // Only the first 4 goes. The list is unordered, so the last item, 6, fills slot 0 and [4, 5,
    // 4, 6] becomes [6, 5, 4].
    EXPECT_TRUE(a.removeValue(4, false));
    EXPECT_EQ(a.removals, 1);
    EXPECT_EQ(a.toString(), u"[6, 5, 4]");
    // Without a match the answer is false and removeIndex isn't called, so the count stays at 1.
    EXPECT_FALSE(a.removeValue(9, false));
    EXPECT_EQ(a.removals, 1);

    Array<Thing*> things = make("abab");
    EXPECT_FALSE(things.removeValue(twin('b'), true));
    // The twin is found by name, and the first b goes: "abab" becomes "aab".
    EXPECT_TRUE(things.removeValue(twin('b'), false));
    EXPECT_EQ(render(things), "aab");
}

// One row for removeAll. `useTwins` builds the list of items to remove from the second pool, so
// that `identity` decides whether they match at all. `result` tells whether the list changed.
struct RemoveAllCase
{
    const char* name;
    const char* items;
    const char* removed;
    bool useTwins;
    bool identity;
    const char* after;
    bool result;
};

class ArrayRemoveAll : public testing::TestWithParam<RemoveAllCase>
{
};

TEST_P(ArrayRemoveAll, removesOneMatchPerItem)
{
    const RemoveAllCase& c = GetParam();
    Array<Thing*> a = make(c.items);
    Array<Thing*> other;
    for (const char* p = c.removed; *p != 0; ++p)
    {
        // The null check comes first, because '_' lies outside the letters that thing and twin can
        // index.
        other.add(*p == '_' ? nullptr : (c.useTwins ? twin(*p) : thing(*p)));
    }
    EXPECT_EQ(a.removeAll(other, c.identity), c.result);
    EXPECT_EQ(render(a), c.after);
}

// Each item in the other list removes one match, not all of them. "xaxbx" without "xx" goes to
// "axbx" and then to "abx"; with a single x it stops at "axbx".
INSTANTIATE_TEST_SUITE_P(
    Array, ArrayRemoveAll,
    testing::Values(RemoveAllCase{"duplicatesRemoveFurtherMatches", "xaxbx", "xx", false, true, "abx", true},
                    RemoveAllCase{"singleRemovesOnlyTheFirst", "xaxbx", "x", false, true, "axbx", true},
                    RemoveAllCase{"equalityFindsTwins", "abc", "cb", true, false, "a", true},
                    RemoveAllCase{"identityIgnoresTwins", "abc", "cb", true, true, "abc", false},
                    RemoveAllCase{"nullMatchesNull", "a_b_", "_", true, false, "ab_", true},
                    RemoveAllCase{"nothingToRemove", "abc", "", false, false, "abc", false}),
    [](const testing::TestParamInfo<RemoveAllCase>& param) { return std::string(param.param.name); });

// The Array read as `other` shrinks while it is read: the loop follows its live size and never
// reads past it. [a, b, c]: a is removed, then the item now at index 1 (c); b remains.
TEST(Array, removeAllOfItselfStaysWithinTheShrinkingList)
{
    Array<Thing*> a = make("abc");
    EXPECT_TRUE(a.removeAll(a, true));
    EXPECT_EQ(render(a), "b");
}

// ---- removing -------------------------------------------------------------------------------

struct RemoveIndexCase
{
    const char* name;
    const char* before;
    bool ordered;
    int32_t index;
    // The letter of the item that removeIndex must return. It is compared by address, so the
    // stored object itself has to come back.
    char removed;
    const char* after;
};

class ArrayRemoveIndex : public testing::TestWithParam<RemoveIndexCase>
{
};

TEST_P(ArrayRemoveIndex, removesAndClearsTheFreedSlot)
{
    const RemoveIndexCase& c = GetParam();
    Array<Thing*> a = make(c.before, c.ordered);
    EXPECT_EQ(a.removeIndex(c.index), thing(c.removed));
    EXPECT_EQ(render(a), c.after);
}

// Ordered removal shifts the later items down. Unordered removal moves the last item into the gap,
// so "abcd" without index 0 is "dbc". Removing the last item is the same in both modes, and there
// must be no move from beyond the new size.
INSTANTIATE_TEST_SUITE_P(Array, ArrayRemoveIndex,
                         testing::Values(RemoveIndexCase{"orderedFirst", "abcd", true, 0, 'a', "bcd"},
                                         RemoveIndexCase{"unorderedFirstTakesTheLast", "abcd", false, 0, 'a',
                                                         "dbc"},
                                         RemoveIndexCase{"orderedMiddle", "abcd", true, 2, 'c', "abd"},
                                         RemoveIndexCase{"orderedLast", "abcd", true, 3, 'd', "abc"},
                                         RemoveIndexCase{"unorderedLast", "abcd", false, 3, 'd', "abc"},
                                         RemoveIndexCase{"onlyItem", "a", false, 0, 'a', ""}),
                         [](const testing::TestParamInfo<RemoveIndexCase>& param)
                         { return std::string(param.param.name); });

TEST(Array, removeIndexRejectsIndicesOutsideTheList)
{
    Array<Thing*> a = make("abcd");
    EXPECT_EQ(messageOf([&] { a.removeIndex(4); }), "index can't be >= size: 4 >= 4");
    EXPECT_THROW(a.removeIndex(4), zid::IndexError);
    EXPECT_THROW(a.removeIndex(-1), zid::IndexError);
    EXPECT_EQ(render(a), "abcd");
}

TEST(Array, removalsResetValueSlots)
{
    Array<std::u16string> a;
    for (const char16_t* s : {u"a", u"b", u"c", u"d"})
    {
        a.add(s);
    }
    EXPECT_EQ(a.removeIndex(0), u"a");
    EXPECT_EQ(a.pop(), u"d");
    EXPECT_EQ(a.toString(), u"[b, c]");
    // The freed slots go back to the empty text, so a removed value doesn't linger behind the
    // size. removeIndex cleared slot 3 and pop then cleared slot 2.
    EXPECT_EQ(a.items[2], u"");
    EXPECT_EQ(a.items[3], u"");
}

struct RemoveRangeCase
{
    const char* name;
    const char* before;
    bool ordered;
    int32_t start;
    // The last index removed, not one past it, so start 1 and end 1 remove one item.
    int32_t end;
    const char* after;
};

class ArrayRemoveRange : public testing::TestWithParam<RemoveRangeCase>
{
};

TEST_P(ArrayRemoveRange, removesBothEndsIncluded)
{
    const RemoveRangeCase& c = GetParam();
    Array<Thing*> a = make(c.before, c.ordered);
    a.removeRange(c.start, c.end);
    EXPECT_EQ(render(a), c.after);
}

// An unordered range is filled from the end with as few moves as possible. Removing 1 to 2 from
// "abcdef" moves e and f into the gap: "aefd". With 1 to 4 only f lies behind the range, so only f
// moves: "af". The ordered form shifts the whole tail down: "adef".
INSTANTIATE_TEST_SUITE_P(
    Array, ArrayRemoveRange,
    testing::Values(RemoveRangeCase{"unorderedFillsFromTheEnd", "abcdef", false, 1, 2, "aefd"},
                    RemoveRangeCase{"orderedShiftsDown", "abcdef", true, 1, 2, "adef"},
                    RemoveRangeCase{"unorderedShortTail", "abcdef", false, 1, 4, "af"},
                    RemoveRangeCase{"unorderedLongTail", "abcdefghij", false, 2, 3, "abijefgh"},
                    RemoveRangeCase{"unorderedAtTheEnd", "abcdef", false, 4, 5, "abcd"},
                    RemoveRangeCase{"orderedAtTheEnd", "abcdef", true, 3, 5, "abc"},
                    RemoveRangeCase{"singleItem", "abc", true, 1, 1, "ac"},
                    RemoveRangeCase{"everything", "abc", false, 0, 2, ""}),
    [](const testing::TestParamInfo<RemoveRangeCase>& param) { return std::string(param.param.name); });

TEST(Array, removeRangeTestsPrecedeAnyChange)
{
    Array<Thing*> a = make("abcd");
    EXPECT_EQ(messageOf([&] { a.removeRange(1, 4); }), "end can't be >= size: 4 >= 4");
    EXPECT_EQ(messageOf([&] { a.removeRange(3, 2); }), "start can't be > end: 3 > 2");
    EXPECT_THROW(a.removeRange(1, 4), zid::IndexError);
    EXPECT_THROW(a.removeRange(3, 2), zid::IndexError);
    EXPECT_THROW(a.removeRange(-1, 2), zid::IndexError);
    // Both numbers lie below the size and in the right order, so only a test for a negative start
    // can catch this pair.
    EXPECT_THROW(a.removeRange(-3, -2), zid::IndexError);
    EXPECT_EQ(render(a), "abcd");
}

TEST(Array, clearAndTruncateKeepTheCapacity)
{
    Array<Thing*> a = make("abcde");
    const int32_t capacity = a.capacity();
    a.truncate(5);
    EXPECT_EQ(render(a), "abcde");
    // A size above the present one does nothing. truncate cannot lengthen a list.
    a.truncate(9);
    EXPECT_EQ(render(a), "abcde");
    a.truncate(2);
    EXPECT_EQ(render(a), "ab");
    EXPECT_EQ(messageOf([&] { a.truncate(-1); }), "newSize must be >= 0: -1");
    EXPECT_THROW(a.truncate(-1), zid::ArgumentError);
    EXPECT_EQ(render(a), "ab");
    // clear empties the list but keeps the storage, so refilling it up to the old capacity needs
    // no new block.
    a.clear();
    EXPECT_EQ(render(a), "");
    EXPECT_EQ(a.capacity(), capacity);
}

// ---- reordering -----------------------------------------------------------------------------

TEST(Array, swapExchangesAndNamesTheBadIndex)
{
    Array<Thing*> a = make("abc");
    a.swap(0, 2);
    EXPECT_EQ(render(a), "cba");
    // Equal indices are valid and leave the list as it is.
    a.swap(1, 1);
    EXPECT_EQ(render(a), "cba");
    EXPECT_EQ(messageOf([&] { a.swap(3, 0); }), "first can't be >= size: 3 >= 3");
    EXPECT_EQ(messageOf([&] { a.swap(0, 5); }), "second can't be >= size: 5 >= 3");
    // When both indices are bad, the first one is named, so the order of the two tests is part of
    // the behaviour.
    EXPECT_EQ(messageOf([&] { a.swap(4, 5); }), "first can't be >= size: 4 >= 3");
    EXPECT_THROW(a.swap(-1, 0), zid::IndexError);
    EXPECT_THROW(a.swap(0, -1), zid::IndexError);
    EXPECT_EQ(render(a), "cba");
}

TEST(Array, reverseExchangesMirroredItems)
{
    // The rows cover even and odd lengths: in "abc" the middle item has no partner and stays. The
    // null moves like any other item, so "a_bcd" becomes "dcb_a".
    for (const auto& [before, after] : std::vector<std::pair<std::string, std::string>>{
             {"", ""}, {"a", "a"}, {"ab", "ba"}, {"abc", "cba"}, {"abcd", "dcba"}, {"a_bcd", "dcb_a"}})
    {
        Array<Thing*> a = make(before);
        a.reverse();
        EXPECT_EQ(render(a), after) << before;
    }
}

TEST(Array, shuffleDrawsOncePerItemFromTheSharedGenerator)
{
    for (int32_t n : {0, 1, 2, 7})
    {
        Array<int> a;
        std::vector<int> replay;
        for (int32_t i = 0; i < n; ++i)
        {
            a.add(i);
            replay.push_back(i);
        }
        zid::MathUtils::random_().setSeed(1234 + n);
        a.shuffle();
        // One more draw after the shuffle shows where the generator stands. If shuffle drew more
        // or fewer numbers than the replay does, this value would be very likely to differ.
        const int32_t drawAfter = zid::MathUtils::random(1000000);

        // Replay: Fisher-Yates from the last index down to 0, one draw each.
        zid::MathUtils::random_().setSeed(1234 + n);
        // The loop includes i = 0, so n items make n calls and a single item still makes one.
        // Stopping at 1 would give the same list but leave the generator in another place for
        // later users.
        for (int32_t i = n - 1; i >= 0; --i)
        {
            std::swap(replay[static_cast<size_t>(i)], replay[static_cast<size_t>(zid::MathUtils::random(i))]);
        }
        EXPECT_EQ(zid::MathUtils::random(1000000), drawAfter) << "draw count differs for " << n << " items";
        EXPECT_EQ(a.toArray(), replay) << n << " items";
    }
}

TEST(Array, shuffleKeepsEveryItem)
{
    Array<int> a;
    for (int i = 0; i < 50; ++i)
    {
        a.add(i);
    }
    a.shuffle();
    std::vector<int> seen = a.toArray();
    // Once sorted, the items must be exactly 0 to 49, which shows that none was lost or doubled,
    // whatever order the shuffle gave.
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < 50; ++i)
    {
        EXPECT_EQ(seen[static_cast<size_t>(i)], i);
    }
}

TEST(Array, sortIsStableInNaturalOrderAndByComparator)
{
    // Natural order by name; the twin of b comes after b and must stay there.
    Array<Thing*> a;
    for (Thing* t : {thing('d'), thing('b'), thing('a'), twin('b'), thing('c')})
    {
        a.add(t);
    }
    a.sort();
    ASSERT_EQ(render(a), "abbcd");
    // The rendering shows "bb" for either order, so only the addresses can prove that the two
    // equal items kept their order.
    EXPECT_EQ(a.items[1], thing('b'));
    EXPECT_EQ(a.items[2], twin('b'));

    // By text length, descending; equal lengths keep their order.
    Array<std::u16string> words;
    for (const char16_t* w : {u"bb", u"a", u"ccc", u"dd", u"e", u"fff"})
    {
        words.add(w);
    }
    // The sizes are cast before the subtraction, because an unsigned difference such as 1 - 3
    // would wrap instead of giving -2. y minus x puts longer texts first.
    words.sort([](const std::u16string& x, const std::u16string& y)
               { return static_cast<int>(y.size()) - static_cast<int>(x.size()); });
    EXPECT_EQ(words.toString(), u"[ccc, fff, bb, dd, a, e]");

    Array<int> empty;
    empty.sort();
    EXPECT_EQ(empty.size, 0);
}

// ---- iteration ------------------------------------------------------------------------------

TEST(Array, rangeForVisitsItemsInOrderAndSeesAppends)
{
    Array<Thing*> a = make("abc", true, 3);
    std::string seen;
    for (Thing* t : a)
    {
        seen += static_cast<char>(t->name[0]);
        if (seen.size() == 1)
        {
            // The list is full at 3, so this add replaces the storage during the loop. The loop
            // must read size and storage afresh at each step, or it would miss d or read the old
            // block.
            a.add(thing('d'));
        }
    }
    EXPECT_EQ(seen, "abcd");

    // Consecutive and early-left loops run without error.
    for (Thing* t : a)
    {
        if (t == thing('b'))
        {
            break;
        }
    }
    int count = 0;
    for (Thing* t : a)
    {
        static_cast<void>(t);
        ++count;
    }
    EXPECT_EQ(count, 4);
}

TEST(Array, nestedLoopInvalidatesTheOuterOne)
{
    Array<Thing*> a = make("abc");
    int inner = 0;
    EXPECT_EQ(messageOf(
                  [&]
                  {
                      for (Thing* outer : a)
                      {
                          static_cast<void>(outer);
                          for (Thing* t : a)
                          {
                              static_cast<void>(t);
                              ++inner;
                          }
                      }
                  }),
              "#iterator() cannot be used nested.");
    // The inner loop runs to its end on the second iterator and visits all three items. Only then
    // does the outer loop check its own iterator, find it invalid and throw, so the count is 3 and
    // not 9.
    EXPECT_EQ(inner, 3);

    auto& first = a.iterator();
    auto& second = a.iterator();
    EXPECT_NE(&first, &second);
    // There are two cached iterators, handed out in turn. The third request gives the first one
    // again, makes it valid and invalidates the second. A caller that holds on to an iterator
    // across two more requests shares it with someone else.
    EXPECT_EQ(&a.iterator(), &first);
    EXPECT_THROW(second.hasNext(), zid::ZidRuntimeException);
    EXPECT_THROW(second.next(), zid::ZidRuntimeException);
    EXPECT_TRUE(first.hasNext());
}

TEST(Array, nextPastTheEndNamesTheIndex)
{
    Array<Thing*> a = make("abc");
    auto& it = a.iterator();
    EXPECT_EQ(it.next(), thing('a'));
    EXPECT_EQ(it.next(), thing('b'));
    EXPECT_EQ(it.next(), thing('c'));
    EXPECT_FALSE(it.hasNext());
    // The text is the index that was asked for, which equals the size. The failed call doesn't
    // move the position, so the next call fails in the same way.
    EXPECT_EQ(messageOf([&] { it.next(); }), "3");
    EXPECT_THROW(it.next(), zid::NoSuchElementError);

    // The end is reported before invalidity.
    a.iterator();
    EXPECT_THROW(it.next(), zid::NoSuchElementError);
}

TEST(Array, iteratorIsItsOwnIterable)
{
    Array<Thing*> a = make("abc");
    auto& it = a.iterator();
    EXPECT_EQ(&it.iterator(), &it);
    std::string seen;
    // The loop asks `it` for an iterator, not the Array, so it runs on the same object and doesn't
    // invalidate it.
    for (Thing* t : it)
    {
        seen += static_cast<char>(t->name[0]);
    }
    EXPECT_EQ(seen, "abc");
}

struct IteratorRemoveCase
{
    const char* name;
    bool ordered;
    const char* before;
    // The letters to remove as they are visited. `visited` is the expected order of the visits,
    // which differs from `before` when the list is unordered.
    const char* remove;
    const char* visited;
    const char* after;
};

class ArrayIteratorRemove : public testing::TestWithParam<IteratorRemoveCase>
{
};

TEST_P(ArrayIteratorRemove, visitsEveryRemainingItemOnce)
{
    const IteratorRemoveCase& c = GetParam();
    Array<Thing*> a = make(c.before, c.ordered);
    const std::string toRemove = c.remove;
    std::string visited;
    auto& it = a.iterator();
    while (it.hasNext())
    {
        Thing* t = it.next();
        const char letter = static_cast<char>(t->name[0]);
        visited += letter;
        if (toRemove.find(letter) != std::string::npos)
        {
            // Removes the item that next just gave. The position steps back with it, so the item
            // now in that slot is visited next.
            it.remove();
        }
    }
    EXPECT_EQ(visited, c.visited);
    EXPECT_EQ(render(a), c.after);
}

// In the unordered "abcde", removing b brings e into slot 1, so e comes before c and d: "abecd".
// Removing d, by then the last item, needs no move and leaves "aec". Removing everything from
// "abcd" visits a, then d, c and b, each pulled in from the end.
INSTANTIATE_TEST_SUITE_P(
    Array, ArrayIteratorRemove,
    testing::Values(IteratorRemoveCase{"orderedSome", true, "abcde", "bd", "abcde", "ace"},
                    IteratorRemoveCase{"orderedAll", true, "abc", "abc", "abc", ""},
                    IteratorRemoveCase{"unorderedSome", false, "abcde", "bd", "abecd", "aec"},
                    IteratorRemoveCase{"unorderedAll", false, "abcd", "abcd", "adcb", ""}),
    [](const testing::TestParamInfo<IteratorRemoveCase>& param) { return std::string(param.param.name); });

TEST(Array, iteratorRemoveNeedsAPrecedingNext)
{
    CountingArray a;
    a.add(1);
    a.add(2);
    auto& it = a.iterator();
    // One next permits one remove. Before the first next there is nothing to remove, and the
    // refusal leaves the list alone.
    EXPECT_EQ(messageOf([&] { it.remove(); }), "next must be called before remove.");
    EXPECT_THROW(it.remove(), zid::StateError);
    EXPECT_EQ(it.next(), 1);
    it.remove();
    // The iterator removes through the overridable removeIndex, so a subclass that tracks removals
    // sees these as well.
    EXPECT_EQ(a.removals, 1);
    // The permission was used up by the removal above. Without this rule a second call would
    // remove an item that was not visited.
    EXPECT_THROW(it.remove(), zid::StateError);
    EXPECT_EQ(a.toString(), u"[2]");
    EXPECT_EQ(a.removals, 1);

    // A fresh request resets the permission too.
    auto& again = a.iterator();
    EXPECT_THROW(again.remove(), zid::StateError);
    EXPECT_EQ(a.size, 1);
}

// The allocation checks would miss storage taken from malloc unless Arrays count it: one block per
// growth, none for an add within the capacity.
TEST(Array, growthOfPlainItemsIsCountedAsAnAllocation)
{
    Array<int> a(true, 0);
    const int64_t before = allocationsSoFar();
    // Growing from capacity 0 takes one block of 8 slots. The seven adds that follow fill it
    // without another, and the ninth item needs the second block.
    a.add(1);
    EXPECT_EQ(allocationsSoFar() - before, 1);
    for (int i = 0; i < 7; ++i)
    {
        a.add(i);
    }
    EXPECT_EQ(allocationsSoFar() - before, 1);
    a.add(9);
    EXPECT_EQ(allocationsSoFar() - before, 2);
}

TEST(Array, perFramePathsAllocateNothing)
{
    Array<Thing*> a = make("abcdef", false, 32);
    // Fetched before the count starts, because the first call to twin builds its pool, which
    // allocates.
    Thing* absent = twin('c');
    // Two requests bring both cached iterators into being. Their creation would otherwise count
    // against the loops measured below.
    a.iterator();
    a.iterator();
    const int64_t before = allocationsSoFar();
    int visits = 0;
    for (int round = 0; round < 3; ++round)
    {
        for (Thing* t : a)
        {
            visits += t != nullptr ? 1 : 0;
        }
    }
    a.set(0, thing('z'));
    static_cast<void>(a.get(1));
    static_cast<void>(a.contains(absent, false));
    static_cast<void>(a.indexOf(thing('c'), true));
    a.removeValue(thing('c'), true);
    a.removeIndex(0);
    a.removeRange(0, 1);
    // The list holds at most six items in 32 slots, so neither this add nor the insert below has
    // to grow it.
    a.add(thing('y'));
    a.insert(0, thing('x'));
    a.swap(0, 1);
    a.reverse();
    a.pop();
    a.clear();
    EXPECT_EQ(allocationsSoFar() - before, 0);
    // Three rounds over six items. The count also shows that the loops really ran while nothing
    // was allocated.
    EXPECT_EQ(visits, 18);
}

// ---- equality, hash and text ----------------------------------------------------------------

TEST(Array, equalsComparesOrderedItemsNotCapacities)
{
    const Array<Thing*> a = make("ab_c", true, 4);
    Array<Thing*> twins(true, 40);
    for (Thing* t : {twin('a'), twin('b'), static_cast<Thing*>(nullptr), twin('c')})
    {
        twins.add(t);
    }
    EXPECT_TRUE(a.equals(a));
    // The items are equal in name and order, though they are other objects and the capacities are
    // 4 and 40. Neither capacity nor address decides.
    EXPECT_TRUE(a.equals(twins));
    EXPECT_TRUE(twins.equals(a));
    EXPECT_FALSE(a.equals(make("ab_")));
    EXPECT_FALSE(a.equals(make("abxc")));
    EXPECT_FALSE(a.equals(make("ab_c_")));
    // A null beside a real item is unequal from either side, so the comparison must test for null
    // before it calls equals.
    EXPECT_FALSE(make("a_").equals(make("ab")));
    EXPECT_FALSE(make("ab").equals(make("a_")));
    EXPECT_TRUE(Array<Thing*>().equals(Array<Thing*>(true, 0)));

    const Array<Thing*> unordered = make("ab_c", false);
    EXPECT_TRUE(unordered.equals(unordered));
    // An unordered list equals only itself, even with the same items in the same places, and the
    // answer is the same from both sides.
    EXPECT_FALSE(unordered.equals(a));
    EXPECT_FALSE(a.equals(unordered));
}

TEST(Array, hashCodeFollowsItemsWhenOrdered)
{
    // The hash starts at 1 and takes each item as hash * 31 + item hash. No items leave 1, and one
    // null, which counts as 0, gives 31.
    EXPECT_EQ(Array<Thing*>().hashCode(), 1);
    EXPECT_EQ(make("_").hashCode(), 31);

    const Array<Thing*> ab = make("ab");
    // The first item makes 1 * 31 + hash(a), the second multiplies that by 31 and adds hash(b).
    // The order matters, so "ba" must differ.
    const int32_t expected =
        zid::wrapAdd(zid::wrapMul(zid::wrapAdd(31, zid::textHash(u"a")), 31), zid::textHash(u"b"));
    EXPECT_EQ(ab.hashCode(), expected);
    EXPECT_NE(make("ba").hashCode(), ab.hashCode());

    Array<std::u16string> words;
    // Forty rounds of multiplying by 31 go far beyond 32 bits. The wrapping helpers keep the
    // result defined, since overflow of a signed int is undefined in C++.
    for (int i = 0; i < 40; ++i)
    {
        words.add(u"a long word that makes the hash wrap");
    }
    int32_t h = 1;
    for (int i = 0; i < 40; ++i)
    {
        h = zid::wrapAdd(zid::wrapMul(h, 31), zid::textHash(u"a long word that makes the hash wrap"));
    }
    EXPECT_EQ(words.hashCode(), h);

    const Array<Thing*> unordered = make("ab", false);
    // Matches equals: an unordered list equals only itself, so its hash comes from the object and
    // not from its items.
    EXPECT_EQ(unordered.hashCode(), zid::identityHash(&unordered));
}

TEST(Array, textFormsListTheItems)
{
    EXPECT_EQ(Array<Thing*>().toString(), u"[]");
    // The form with a separator writes no brackets, so an empty list gives an empty text.
    EXPECT_EQ(Array<Thing*>().toString(u", "), u"");
    EXPECT_EQ(make("a").toString(), u"[a]");
    EXPECT_EQ(make("a_b").toString(), u"[a, null, b]");
    EXPECT_EQ(make("a_b").toString(u"|"), u"a|null|b");
    EXPECT_EQ(make("ab").toString(u""), u"ab");

    Array<int> numbers;
    numbers.add(1);
    numbers.add(-2);
    EXPECT_EQ(numbers.toString(), u"[1, -2]");

    Array<float> floats;
    floats.add(0.8f);
    // Floats use the shortest form that still names the value, and large ones an exponent with a
    // capital E, so 1.0e7 is written "1.0E7".
    floats.add(1.0e7f);
    EXPECT_EQ(floats.toString(u" "), u"0.8 1.0E7");

    // Longer than the builder's first capacity.
    Array<std::u16string> words;
    for (int i = 0; i < 10; ++i)
    {
        words.add(u"word");
    }
    // Two brackets, ten words of four letters and nine separators of two characters: 2 + 40 + 18 =
    // 60.
    EXPECT_EQ(words.toString().size(), 2u + 10u * 4u + 9u * 2u);
}

} // namespace
