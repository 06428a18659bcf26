/*
 * Checks that an array can be changed while a caller still reads the storage that begin() handed
 * out. begin() opens a walk on the current storage, the first change that would disturb the walker
 * moves the array to other storage, and end() closes the walk and may keep the old storage for the
 * next copy. The tests compare the pointer from begin() with items to see whether the array moved,
 * then read through it with view() to see that the walker's items stayed. A table of changing
 * operations runs through one parameterised test.
 */
#include "utils/SnapshotArray.hpp"

#include "utils/Array.hpp"
#include "utils/ArraySort.hpp"
#include "utils/Errors.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using zid::Array;
using zid::SnapshotArray;

// Values are texts so that a slot read after its storage was freed or overwritten shows up (and
// the sanitizer run reports a read of freed storage).
using Texts = SnapshotArray<std::u16string>;

// Tests pass a capacity of 2 with two texts to start full, so that the next add has to grow. The
// default of 4 leaves one free slot behind three texts.
Texts make(std::initializer_list<const char16_t*> values, int32_t capacity = 4)
{
    Texts a(true, capacity);
    for (const char16_t* v : values)
    {
        a.add(v);
    }
    return a;
}

// The first n slots of a storage as "[a, b]".
std::u16string view(const std::u16string* storage, int32_t n)
{
    // Reads raw slots with no bounds check, so n must not exceed the storage's length. Tests pass
    // the size from the start of the walk, since the array's own size may have changed by now.
    std::u16string out = u"[";
    for (int32_t i = 0; i < n; ++i)
    {
        out += (i > 0 ? u", " : u"") + storage[i];
    }
    return out + u"]";
}

// With no change in between, begin() returns items itself and end() has nothing to recycle, so a
// walk that just reads costs no copy.
TEST(SnapshotArray, walkWithoutChangeKeepsTheStorage)
{
    Texts a = make({u"a", u"b", u"c"});
    const std::u16string* before = a.items;
    const std::u16string* walked = a.begin();
    EXPECT_EQ(walked, before);
    EXPECT_EQ(a.getSnapshots(), 1);
    a.end();
    EXPECT_EQ(a.items, before);
    EXPECT_EQ(a.getRecycled(), nullptr);
    EXPECT_EQ(a.getSnapshot(), nullptr);
    EXPECT_EQ(a.getSnapshots(), 0);
}

TEST(SnapshotArray, changeDuringWalkCopiesAndRecyclesTheOldStorage)
{
    Texts a = make({u"a", u"b", u"c"});
    const std::u16string* walked = a.begin();
    const int32_t n = a.size;
    // n was taken before this call because the removal lowers size from 3 to 2, while the walker
    // still expects 3 items.
    EXPECT_EQ(a.removeIndex(0), u"a");
    EXPECT_EQ(view(walked, n), u"[a, b, c]");
    EXPECT_NE(a.items, walked);
    EXPECT_EQ(a.toString(), u"[b, c]");
    EXPECT_EQ(a.capacity(), 4);

    // A later change writes in place: at most one copy per walk.
    const std::u16string* copy = a.items;
    a.set(0, u"x");
    EXPECT_EQ(a.items, copy);
    EXPECT_EQ(view(walked, n), u"[a, b, c]");
    a.end();

    // walked may be read after end() because the array still holds it as recycled storage, so a
    // mismatch must stop the test before the loop. The loop covers all 4 slots of the capacity.
    ASSERT_EQ(a.getRecycled(), walked);
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(walked[i], u"") << "recycled slot " << i;
    }

    // The next walk with a change copies into the recycled storage.
    a.begin();
    // The array holds x, c here. The add lands in the free third slot without a copy; the swap is
    // what moves the array.
    a.add(u"y");
    a.swap(0, 1);
    EXPECT_EQ(a.items, walked);
    EXPECT_EQ(a.getRecycled(), nullptr);
    EXPECT_EQ(a.toString(), u"[c, x, y]");
    a.end();
    EXPECT_EQ(a.getRecycled(), copy);
}

// Rounds 0, 2 and 4 end in one storage and rounds 1, 3 and 5 in the other, because each round
// leaves its old storage as the target of the next copy.
TEST(SnapshotArray, steadyWalksAlternateBetweenTwoStorages)
{
    Texts a = make({u"a", u"b", u"c"});
    std::vector<const std::u16string*> storages;
    for (int round = 0; round < 6; ++round)
    {
        a.begin();
        a.set(1, round % 2 == 0 ? u"even" : u"odd");
        a.end();
        storages.push_back(a.items);
    }
    for (size_t i = 2; i < storages.size(); ++i)
    {
        EXPECT_EQ(storages[i], storages[i - 2]) << "round " << i;
        EXPECT_NE(storages[i], storages[i - 1]) << "round " << i;
    }
    EXPECT_EQ(a.toString(), u"[a, odd, c]");
}

// The recycled storage has 2 slots but the array holds 5 items by the second walk, so the copy
// goes to new storage of the current capacity, 8.
TEST(SnapshotArray, recycledStorageTooShortIsNotUsed)
{
    Texts a = make({u"a", u"b"}, 2);
    const std::u16string* first = a.begin();
    a.set(0, u"x");
    a.end();
    ASSERT_EQ(a.getRecycled(), first);

    // Grow beyond the recycled length, then change during a walk: new storage is made instead.
    for (const char16_t* v : {u"c", u"d", u"e"})
    {
        a.add(v);
    }
    const std::u16string* walked = a.begin();
    a.set(0, u"y");
    EXPECT_NE(a.items, first);
    EXPECT_NE(a.items, walked);
    EXPECT_EQ(a.capacity(), 8);
    EXPECT_EQ(view(walked, 5), u"[x, b, c, d, e]");
    a.end();
    EXPECT_EQ(a.toString(), u"[y, b, c, d, e]");
}

// Adding c to a full storage of 2 grows the array into new storage and the old one is recycled.
// Once c is gone, the 2 items fit the recycled storage exactly: the size decides, not the larger
// capacity, which falls back to 2.
TEST(SnapshotArray, recycledStorageMaySetASmallerCapacity)
{
    Texts a = make({u"a", u"b"}, 2);
    const std::u16string* first = a.begin();
    a.add(u"c");
    a.end();
    ASSERT_EQ(a.getRecycled(), first);
    a.removeIndex(2);

    a.begin();
    a.set(0, u"x");
    EXPECT_EQ(a.items, first);
    EXPECT_EQ(a.capacity(), 2);
    a.end();
    EXPECT_EQ(a.toString(), u"[x, b]");
}

// An add into a free slot writes behind the n items the walker reads, so the storage can stay
// shared. As items is still the walked storage at end(), nothing is recycled.
TEST(SnapshotArray, addDuringWalkCopiesNothing)
{
    Texts a = make({u"a", u"b"});
    const std::u16string* walked = a.begin();
    const int32_t n = a.size;
    a.add(u"x");
    EXPECT_EQ(a.items, walked);
    EXPECT_EQ(view(walked, n), u"[a, b]");
    a.addAll({u"y"});
    EXPECT_EQ(a.items, walked);
    a.end();
    EXPECT_EQ(a.toString(), u"[a, b, x, y]");
    EXPECT_EQ(a.getRecycled(), nullptr);
}

// Both slots are taken, so the first add already moves the array to new storage, and the removal
// then writes there without another copy.
TEST(SnapshotArray, growthDuringWalkKeepsTheWalkersStorageReadable)
{
    Texts a = make({u"a", u"b"}, 2);
    const std::u16string* walked = a.begin();
    for (const char16_t* v : {u"c", u"d", u"e"})
    {
        a.add(v);
    }
    EXPECT_NE(a.items, walked);
    a.removeIndex(0);
    EXPECT_EQ(view(walked, 2), u"[a, b]");
    a.end();
    EXPECT_EQ(a.getRecycled(), walked);
    EXPECT_EQ(a.toString(), u"[b, c, d, e]");
}

// Pointer items: storage that would otherwise grow in place must not move under a walker, while
// after the walk growth may reuse the block.
TEST(SnapshotArray, growthOfPointerItemsDuringWalkKeepsTheWalkersStorage)
{
    static const char16_t* const names[] = {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i"};
    SnapshotArray<const char16_t*> a(true, 2);
    a.add(names[0]);
    a.add(names[1]);
    const char16_t* const* walked = a.begin();
    for (int i = 2; i < 9; ++i)
    {
        a.add(names[i]);
    }
    EXPECT_NE(a.items, walked);
    EXPECT_EQ(walked[0], names[0]);
    EXPECT_EQ(walked[1], names[1]);
    a.end();
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(a.items[i], names[i]);
    }
    for (int i = 0; i < 40; ++i)
    {
        a.add(names[i % 9]);
    }
    EXPECT_EQ(a.size, 49);
    EXPECT_EQ(a.items[48], names[39 % 9]);
    // Growth must leave the slots behind the last item null.
    for (int32_t i = a.size; i < a.capacity(); ++i)
    {
        EXPECT_EQ(a.items[i], nullptr);
    }
}

// The inner begin() moves the array to a copy first, so that the two walks do not share storage.
// The removal then moves it again, away from the inner walk, which makes three storages in play.
TEST(SnapshotArray, nestedBeginCopiesAndNeverWritesTheOuterStorage)
{
    Texts a = make({u"a", u"b", u"c"});
    const std::u16string* outer = a.begin();
    const std::u16string* inner = a.begin();
    EXPECT_NE(inner, outer);
    EXPECT_EQ(view(inner, 3), u"[a, b, c]");

    a.removeIndex(1);
    EXPECT_EQ(view(outer, 3), u"[a, b, c]");
    EXPECT_EQ(view(inner, 3), u"[a, b, c]");
    a.end();
    EXPECT_EQ(a.getSnapshots(), 1);

    // After the inner end() changes write in place into the current storage.
    const std::u16string* current = a.items;
    a.set(0, u"z");
    EXPECT_EQ(a.items, current);
    EXPECT_EQ(view(outer, 3), u"[a, b, c]");
    a.end();
    EXPECT_EQ(a.getSnapshots(), 0);
    // The outer storage's walk ended after the snapshot had moved away from it: not recycled.
    EXPECT_EQ(a.getRecycled(), nullptr);
    EXPECT_EQ(a.toString(), u"[z, c]");
}

// end() without a matching begin() is tolerated. The last walk shows that the count is still
// right: its change copies and its end() recycles.
TEST(SnapshotArray, extraEndKeepsTheCountAtZero)
{
    Texts a = make({u"a"});
    a.end();
    EXPECT_EQ(a.getSnapshots(), 0);
    a.begin();
    a.end();
    a.end();
    EXPECT_EQ(a.getSnapshots(), 0);
    // The count is not negative: one begin() makes a walk outstanding again.
    const std::u16string* walked = a.begin();
    a.set(0, u"b");
    EXPECT_NE(a.items, walked);
    a.end();
    EXPECT_EQ(a.getRecycled(), walked);
}

// Every changing operation copies first, so the walker's view stays, and then does what the
// Array operation does.
struct ChangeCase
{
    // Becomes the test's suffix, so it must be unique and hold nothing but letters, digits and
    // underscores.
    const char* name;
    std::function<void(Texts&)> change;
    // What toString() gives after the change, starting from [d, b, a, c].
    const char16_t* after;
};

class SnapshotArrayChange : public testing::TestWithParam<ChangeCase>
{
};

TEST_P(SnapshotArrayChange, copiesBeforeChanging)
{
    const ChangeCase& c = GetParam();
    Texts a = make({u"d", u"b", u"a", u"c"});
    const std::u16string* walked = a.begin();
    const int32_t n = a.size;
    c.change(a);
    EXPECT_NE(a.items, walked);
    EXPECT_EQ(view(walked, n), u"[d, b, a, c]");
    EXPECT_EQ(a.toString(), c.after);
    a.end();
}

// The end of removeRange is inclusive, so 0 to 1 drops both d and b.
INSTANTIATE_TEST_SUITE_P(
    SnapshotArray, SnapshotArrayChange,
    testing::Values(ChangeCase{"set", [](Texts& a) { a.set(0, u"x"); }, u"[x, b, a, c]"},
                    ChangeCase{"insert", [](Texts& a) { a.insert(0, u"x"); }, u"[x, d, b, a, c]"},
                    ChangeCase{"swap", [](Texts& a) { a.swap(0, 3); }, u"[c, b, a, d]"},
                    ChangeCase{"removeValue", [](Texts& a) { a.removeValue(u"b", false); }, u"[d, a, c]"},
                    ChangeCase{"removeIndex", [](Texts& a) { a.removeIndex(3); }, u"[d, b, a]"},
                    ChangeCase{"removeRange", [](Texts& a) { a.removeRange(0, 1); }, u"[a, c]"},
                    ChangeCase{"removeAll",
                               [](Texts& a)
                               {
                                   Array<std::u16string> other;
                                   other.add(u"a");
                                   a.removeAll(other, false);
                               },
                               u"[d, b, c]"},
                    ChangeCase{"pop", [](Texts& a) { a.pop(); }, u"[d, b, a]"},
                    ChangeCase{"clear", [](Texts& a) { a.clear(); }, u"[]"},
                    ChangeCase{"truncate", [](Texts& a) { a.truncate(1); }, u"[d]"},
                    ChangeCase{"sort", [](Texts& a) { a.sort(); }, u"[a, b, c, d]"},
                    ChangeCase{"sortByComparator",
                               [](Texts& a) {
                                   a.sort([](const std::u16string& x, const std::u16string& y)
                                          { return y.compare(x); });
                               },
                               u"[d, c, b, a]"},
                    ChangeCase{"reverse", [](Texts& a) { a.reverse(); }, u"[c, a, b, d]"},
                    ChangeCase{"shuffle",
                               [](Texts& a)
                               {
                                   // The shuffled order cannot be predicted, so sorting brings it
                                   // to a fixed result that can be compared.
                                   a.shuffle();
                                   a.sort();
                               },
                               u"[a, b, c, d]"},
                    ChangeCase{"copyAssignment",
                               [](Texts& a)
                               {
                                   const Texts other = make({u"q"});
                                   a = other;
                               },
                               u"[q]"},
                    ChangeCase{"moveAssignment", [](Texts& a) { a = make({u"q"}); }, u"[q]"}),
    [](const testing::TestParamInfo<ChangeCase>& param) { return std::string(param.param.name); });

// A refused index leaves both the walker's view and the array as they were.
TEST(SnapshotArray, failingChangeLeavesTheItemsAlone)
{
    Texts a = make({u"a", u"b"});
    const std::u16string* walked = a.begin();
    EXPECT_THROW(a.removeIndex(5), zid::IndexError);
    EXPECT_THROW(a.set(-1, u"x"), zid::IndexError);
    EXPECT_EQ(view(walked, 2), u"[a, b]");
    EXPECT_EQ(a.toString(), u"[a, b]");
    a.end();
}

TEST(SnapshotArray, equalsAPlainArrayWithEqualItems)
{
    Texts a = make({u"a", u"b"});
    Array<std::u16string> plain;
    plain.add(u"a");
    plain.add(u"b");
    EXPECT_TRUE(a.equals(plain));
    EXPECT_TRUE(plain.equals(a));
    plain.add(u"c");
    EXPECT_FALSE(a.equals(plain));
}

TEST(SnapshotArray, iteratesThroughTheCachedIterators)
{
    Texts a = make({u"a", u"b", u"c"});
    std::u16string seen;
    // A range-for over a itself would call SnapshotArray's own begin() and end(), which open and
    // close a walk, hence the separate iterator() object.
    for (const std::u16string& s : a.iterator())
    {
        seen += s;
    }
    EXPECT_EQ(seen, u"abc");

    // Through a reference to the base, range-for works directly.
    Array<std::u16string>& base = a;
    seen.clear();
    for (const std::u16string& s : base)
    {
        seen += s;
    }
    EXPECT_EQ(seen, u"abc");
}

// The copy has its own storage and no open walk. The move hands over the storage together with the
// count of 1, so the walk opened on a is ended on moved.
TEST(SnapshotArray, copyTakesItemsOnlyAndMoveTakesTheWalks)
{
    Texts a = make({u"a", u"b"});
    const std::u16string* walked = a.begin();
    Texts copy(a);
    EXPECT_EQ(copy.getSnapshots(), 0);
    EXPECT_EQ(copy.toString(), u"[a, b]");
    copy.set(0, u"x");
    EXPECT_EQ(view(walked, 2), u"[a, b]");

    Texts moved(std::move(a));
    EXPECT_EQ(moved.getSnapshots(), 1);
    EXPECT_EQ(moved.items, walked);
    moved.set(0, u"y");
    EXPECT_EQ(view(walked, 2), u"[a, b]");
    moved.end();
    EXPECT_EQ(moved.getRecycled(), walked);
    EXPECT_EQ(a.getSnapshots(), 0);
    EXPECT_EQ(a.size, 0);

    Texts target = make({u"t"});
    const std::u16string* targetWalk = target.begin();
    target = std::move(moved);
    // Read before target.end(), since ending the walk may clear this storage.
    EXPECT_EQ(view(targetWalk, 1), u"[t]");
    target.end();
    EXPECT_EQ(target.toString(), u"[y, b]");
}

} // namespace
