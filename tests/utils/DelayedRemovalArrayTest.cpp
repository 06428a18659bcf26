/*
 * Checks an array that can be changed while it is being walked. Between begin and end, removals
 * are only recorded as a sorted list of indices, and the items keep their places until the
 * outermost end applies them. Appends take effect at once, while calls such as set, insert and
 * sort throw a StateError. Two parameterized suites run a callback inside a walk on a fresh array:
 * one compares the recorded indices and the final contents, the other checks that a refused call
 * changes nothing and works again after end.
 */
#include "utils/DelayedRemovalArray.hpp"

#include "utils/Array.hpp"
#include "utils/ArraySort.hpp"
#include "utils/Errors.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace
{

using zid::Array;
using zid::DelayedRemovalArray;

using Texts = DelayedRemovalArray<std::u16string>;

Texts make(std::initializer_list<const char16_t*> values, bool ordered = true)
{
    Texts a(ordered, 0);
    for (const char16_t* v : values)
    {
        a.add(v);
    }
    return a;
}

// Shows the pending indices only. A pending clear is kept apart from them in getClear(), so "[]"
// does not mean that end will change nothing.
std::u16string recorded(const Texts& a)
{
    return a.getRemove().toString();
}

// Catches any std::exception, so a match proves the text but not the type. Tests that care about
// the type add an EXPECT_THROW.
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

TEST(DelayedRemovalArray, removalsWaitForTheOutermostEnd)
{
    Texts a = make({u"a", u"b", u"c", u"d"});
    a.begin();
    EXPECT_TRUE(a.removeValue(u"b", false));
    EXPECT_EQ(a.removeIndex(3), u"d");
    // The item is still in the array, so it is found again and the call returns true, but index 1
    // is recorded only once.
    EXPECT_TRUE(a.removeValue(u"b", false));
    EXPECT_FALSE(a.removeValue(u"z", false));
    EXPECT_EQ(recorded(a), u"[1, 3]");
    // The items keep their indices during the walk.
    EXPECT_EQ(a.toString(), u"[a, b, c, d]");
    EXPECT_EQ(a.get(3), u"d");
    a.end();
    EXPECT_EQ(a.toString(), u"[a, c]");
    EXPECT_EQ(recorded(a), u"[]");
    // Slot 2 now lies past the size, and the text it held must have been replaced by an empty
    // string.
    EXPECT_EQ(a.items[2], u"");
}

struct ApplyCase
{
    const char* name;
    bool ordered;
    std::function<void(Texts&)> duringWalk;
    // The recorded indices just before end, while after holds the contents once end has applied
    // them.
    const char16_t* recordedAfterWalk;
    const char16_t* after;
};

class DelayedRemovalArrayApply : public testing::TestWithParam<ApplyCase>
{
};

TEST_P(DelayedRemovalArrayApply, appliesRecordedChangesHighestFirst)
{
    const ApplyCase& c = GetParam();
    Texts a = make({u"a", u"b", u"c", u"d", u"e", u"f"}, c.ordered);
    a.begin();
    c.duringWalk(a);
    // Removals and clear leave the size alone during the walk, and a callback that appends can
    // raise it above the initial 6.
    EXPECT_GE(a.size, 6);
    EXPECT_EQ(recorded(a), c.recordedAfterWalk);
    a.end();
    EXPECT_EQ(a.toString(), c.after);
    EXPECT_EQ(recorded(a), u"[]");
    EXPECT_EQ(a.getClear(), 0);
    // Goes past the size on purpose: slots vacated by the removals must not keep their old text.
    for (int32_t i = a.size; i < a.capacity(); ++i)
    {
        EXPECT_EQ(a.items[i], u"") << "slot " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    DelayedRemovalArray, DelayedRemovalArrayApply,
    testing::Values(ApplyCase{"orderedIndicesRecordedAscending", true,
                              [](Texts& a)
                              {
                                  // Index 4 is given first and again last, yet the list comes out
                                  // ascending and without duplicates. Applied as 4, 2, 0, each
                                  // removal leaves the lower indices valid, so e, c and a go.
                                  a.removeIndex(4);
                                  a.removeIndex(0);
                                  a.removeIndex(2);
                                  a.removeIndex(4);
                              },
                              u"[0, 2, 4]", u"[b, d, f]"},
                    ApplyCase{"unorderedHighestFirstKeepsLowerIndicesValid", false,
                              [](Texts& a)
                              {
                                  // An unordered removal fills the gap with the last item. Taking
                                  // 5 drops f, taking 3 moves e into d's slot, and taking 1 moves
                                  // that e into b's slot, which gives [a, e, c]. Starting with 1
                                  // would shrink the array and leave index 5 out of range.
                                  a.removeIndex(1);
                                  a.removeIndex(5);
                                  a.removeIndex(3);
                              },
                              u"[1, 3, 5]", u"[a, e, c]"},
                    ApplyCase{"rangeRecordsEveryIndex", true, [](Texts& a) { a.removeRange(1, 3); },
                              u"[1, 2, 3]", u"[a, e, f]"},
                    ApplyCase{"rangeJoinsEarlierIndices", false,
                              [](Texts& a)
                              {
                                  a.removeIndex(2);
                                  a.removeIndex(5);
                                  // Both ends of the range are included, and index 2, already
                                  // recorded, is not entered twice.
                                  a.removeRange(1, 3);
                              },
                              u"[1, 2, 3, 5]", u"[a, e]"},
                    ApplyCase{"clearThenAddKeepsOnlyTheAdded", true,
                              [](Texts& a)
                              {
                                  // The clear covers the six items present at this moment. The x
                                  // added next gets index 6, outside the clear, and is all that
                                  // remains.
                                  a.clear();
                                  a.add(u"x");
                              },
                              u"[]", u"[x]"},
                    ApplyCase{"clearCoversIndicesBelowIt", true,
                              [](Texts& a)
                              {
                                  a.removeIndex(1);
                                  a.clear();
                                  a.add(u"x");
                                  a.add(u"y");
                                  // Index 2 is below the clear mark of 6 and is not recorded,
                                  // while 7 is the y just added and is. The 1 from before the
                                  // clear stays listed, but the clear already covers it, so it
                                  // must not cost another item: the clear takes 0 to 5, index 7
                                  // takes y, and x stays.
                                  a.removeIndex(2);
                                  a.removeIndex(7);
                              },
                              u"[1, 7]", u"[x]"},
                    ApplyCase{"clearAlone", false, [](Texts& a) { a.clear(); }, u"[]", u"[]"},
                    ApplyCase{"removeAllRecordsOneMatchPerItem", true,
                              [](Texts& a)
                              {
                                  a.add(u"b");
                                  Array<std::u16string> other;
                                  other.add(u"b");
                                  other.add(u"b");
                                  other.add(u"b");
                                  other.add(u"e");
                                  // The array now holds b at 1 and 6 and e at 4. That makes three
                                  // matches for the four items in other, so the third b adds no
                                  // index.
                                  EXPECT_TRUE(a.removeAll(other, false));
                              },
                              u"[1, 4, 6]", u"[a, c, d, f]"},
                    ApplyCase{"iteratorRemoveRecordsAndStepsOn", true,
                              [](Texts& a)
                              {
                                  std::u16string visited;
                                  auto& it = a.iterator();
                                  while (it.hasNext())
                                  {
                                      const std::u16string& s = it.next();
                                      visited += s;
                                      if (s == u"b" || s == u"c")
                                      {
                                          // Nothing shifts during the walk, so the iterator must
                                          // not step back after a removal. The c right behind the
                                          // removed b is still visited, and no item is seen twice.
                                          it.remove();
                                      }
                                  }
                                  EXPECT_EQ(visited, u"abcdef");
                              },
                              u"[1, 2]", u"[a, d, e, f]"}),
    [](const testing::TestParamInfo<ApplyCase>& param) { return std::string(param.param.name); });

TEST(DelayedRemovalArray, clearDuringWalkEmptiesEverything)
{
    Texts a = make({u"a", u"b", u"c"});
    a.begin();
    a.removeIndex(2);
    a.clear();
    // The mark holds the size at the time of the clear, while the size itself stays 3 until end.
    EXPECT_EQ(a.getClear(), 3);
    EXPECT_EQ(a.size, 3);
    a.end();
    EXPECT_EQ(a.toString(), u"[]");
    EXPECT_EQ(recorded(a), u"[]");
}

TEST(DelayedRemovalArray, nestedWalksApplyAtTheSecondEnd)
{
    Texts a = make({u"a", u"b", u"c", u"d"});
    a.begin();
    a.removeIndex(0);
    a.begin();
    EXPECT_EQ(a.getIterating(), 2);
    a.removeIndex(2);
    // Only brings the depth from 2 to 1, so the indices recorded at both levels stay pending.
    a.end();
    EXPECT_EQ(a.toString(), u"[a, b, c, d]");
    EXPECT_EQ(recorded(a), u"[0, 2]");
    a.end();
    EXPECT_EQ(a.getIterating(), 0);
    EXPECT_EQ(a.toString(), u"[b, d]");
}

TEST(DelayedRemovalArray, endWithoutBeginChangesNothing)
{
    Texts a = make({u"a", u"b"});
    EXPECT_EQ(messageOf([&] { a.end(); }), "begin must be called before end.");
    EXPECT_THROW(a.end(), zid::StateError);
    EXPECT_EQ(a.toString(), u"[a, b]");
    // The depth must not fall below 0: at -1, the next begin would only bring it back to 0 and no
    // walk would be open.
    EXPECT_EQ(a.getIterating(), 0);
}

struct RefusedCase
{
    const char* name;
    std::function<void(Texts&)> call;
};

class DelayedRemovalArrayRefused : public testing::TestWithParam<RefusedCase>
{
};

TEST_P(DelayedRemovalArrayRefused, isInvalidDuringAWalk)
{
    const RefusedCase& c = GetParam();
    // Out of order on purpose, so a sort that slipped through would change the text compared
    // below.
    Texts a = make({u"c", u"a", u"b"});
    a.begin();
    EXPECT_EQ(messageOf([&] { c.call(a); }), "Invalid between begin/end.");
    // Runs the callback a second time to check the type, which works because the first refusal
    // left the array as it was.
    EXPECT_THROW(c.call(a), zid::StateError);
    EXPECT_EQ(a.toString(), u"[c, a, b]");
    a.end();

    // Outside a walk the operation goes through.
    EXPECT_NO_THROW(c.call(a));
}

INSTANTIATE_TEST_SUITE_P(DelayedRemovalArray, DelayedRemovalArrayRefused,
                         testing::Values(RefusedCase{"set", [](Texts& a) { a.set(0, u"x"); }},
                                         RefusedCase{"insert", [](Texts& a) { a.insert(0, u"x"); }},
                                         RefusedCase{"swap", [](Texts& a) { a.swap(0, 1); }},
                                         RefusedCase{"pop", [](Texts& a) { a.pop(); }},
                                         RefusedCase{"sort", [](Texts& a) { a.sort(); }},
                                         RefusedCase{"sortByComparator",
                                                     [](Texts& a) {
                                                         a.sort([](const std::u16string& x,
                                                                   const std::u16string& y)
                                                                { return x.compare(y); });
                                                     }},
                                         RefusedCase{"reverse", [](Texts& a) { a.reverse(); }},
                                         RefusedCase{"shuffle", [](Texts& a) { a.shuffle(); }},
                                         RefusedCase{"truncate", [](Texts& a) { a.truncate(1); }},
                                         RefusedCase{"copyAssignment",
                                                     [](Texts& a)
                                                     {
                                                         // Holds the same items as the target, so the refusal
                                                         // depends on the open walk and not on the contents.
                                                         const Texts other = make({u"c", u"a", u"b"});
                                                         a = other;
                                                     }}),
                         [](const testing::TestParamInfo<RefusedCase>& param)
                         { return std::string(param.param.name); });

TEST(DelayedRemovalArray, removalsAreCheckedWhenRecorded)
{
    Texts a = make({u"a", u"b", u"c"});
    a.begin();
    EXPECT_EQ(messageOf([&] { a.removeIndex(3); }), "index can't be >= size: 3 >= 3");
    EXPECT_THROW(a.removeIndex(-1), zid::IndexError);
    // The end index is inclusive, so with three items 2 is the largest one allowed.
    EXPECT_EQ(messageOf([&] { a.removeRange(1, 3); }), "end can't be >= size: 3 >= 3");
    EXPECT_EQ(messageOf([&] { a.removeRange(2, 1); }), "start can't be > end: 2 > 1");
    EXPECT_THROW(a.removeRange(-1, 1), zid::IndexError);
    // Bad arguments are refused by the call itself, so no part of a range is left for end to
    // apply.
    EXPECT_EQ(recorded(a), u"[]");
    a.end();
    EXPECT_EQ(a.toString(), u"[a, b, c]");
}

TEST(DelayedRemovalArray, appendsDuringAWalkGoThroughAtOnce)
{
    Texts a = make({u"a"});
    a.begin();
    a.add(u"b");
    a.addAll({u"c", u"d"});
    EXPECT_EQ(a.size, 4);
    EXPECT_EQ(a.indexOf(u"d", false), 3);
    EXPECT_TRUE(a.contains(u"c", false));
    // An item appended during the walk can be recorded for removal like the others; here it is d.
    a.removeIndex(3);
    a.end();
    EXPECT_EQ(a.toString(), u"[a, b, c]");
}

TEST(DelayedRemovalArray, outsideAWalkBehavesAsAnArray)
{
    Texts a = make({u"a", u"b", u"c", u"d"}, false);
    EXPECT_EQ(a.removeIndex(0), u"a");
    EXPECT_EQ(a.toString(), u"[d, b, c]");
    // From [d, b, c] the last item c moves into b's slot, giving [d, c]. The argument is a
    // temporary string, so the match is by content even with true passed.
    EXPECT_TRUE(a.removeValue(u"b", true));
    a.removeRange(0, 0);
    EXPECT_EQ(a.toString(), u"[c]");
    a.clear();
    EXPECT_EQ(a.size, 0);

    Array<std::u16string> plain;
    a.add(u"x");
    plain.add(u"x");
    // Both arrays hold just x, so the difference must come from a being unordered; setting ordered
    // makes them equal.
    EXPECT_FALSE(a.equals(plain));
    a.ordered = true;
    EXPECT_TRUE(a.equals(plain));
}

TEST(DelayedRemovalArray, recordsIntoAListStartingAtCapacityZero)
{
    Texts a = make({u"a", u"b"});
    // Adding items outside a walk leaves the index list without slots, so the first recorded
    // removal has to grow it from 0.
    EXPECT_EQ(a.getRemove().capacity(), 0);
    EXPECT_EQ(a.getRemove().size, 0);
}

} // namespace
