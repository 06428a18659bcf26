// Queue: growth, removal on either side of a wrapped ring, index errors, equality, hash, text and
// the cached iterators.

#include "utils/Queue.hpp"

#include "utils/Text.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using zid::Queue;

std::string utf8(const std::u16string& s)
{
    return zid::toUtf8(s);
}

// Reads by index from the head, so the result shows the logical order wherever the ring wraps,
// without using the cached iterators.
std::vector<int32_t> contents(const Queue<int32_t>& q)
{
    std::vector<int32_t> items;
    for (int32_t i = 0; i < q.size; ++i)
    {
        items.push_back(q.get(i));
    }
    return items;
}

std::vector<int32_t> range(int32_t from, int32_t to)
{
    std::vector<int32_t> items;
    for (int32_t i = from; i < to; ++i)
    {
        items.push_back(i);
    }
    return items;
}

TEST(Queue, doublesWhenFullAndKeepsOrder)
{
    Queue<int32_t> q;
    EXPECT_EQ(q.capacity(), 16);
    for (int32_t i = 0; i < 16; ++i)
    {
        q.addLast(i);
    }
    EXPECT_EQ(q.capacity(), 16);
    q.addLast(16);
    EXPECT_EQ(q.capacity(), 32);
    for (int32_t i = 17; i < 33; ++i)
    {
        q.addLast(i);
    }
    EXPECT_EQ(q.capacity(), 64);
    EXPECT_EQ(contents(q), range(0, 33));
}

TEST(Queue, removingTheHeadOfAFullQueueMovesOnlyTheHead)
{
    Queue<int32_t> q;
    for (int32_t i = 0; i < 16; ++i)
    {
        q.addLast(i);
    }
    EXPECT_EQ(q.head, 0);
    // A full ring has head equal to tail, just as an empty one can, so only size tells them apart.
    EXPECT_EQ(q.tail, 0);
    auto& it = q.iterator();
    EXPECT_EQ(it.next(), 0);
    it.remove();
    EXPECT_EQ(q.head, 1);
    EXPECT_EQ(q.values[0], 0) << "the freed slot is cleared";
    // tail is 0, so the new item takes the slot just freed and the ring stays at 16.
    q.addLast(16);
    EXPECT_EQ(q.values[0], 16);
    EXPECT_EQ(q.capacity(), 16);
    EXPECT_EQ(contents(q), range(1, 17));
}

struct WrappedRemovalCase
{
    const char* name;
    // Position counted from the head, not a slot number.
    int32_t index;
    int32_t head;
    int32_t tail;
};

class QueueWrappedRemoval : public ::testing::TestWithParam<WrappedRemovalCase>
{
};

// Ring of 16 with head 12: items 100..103 in slots 12..15, items 104..109 in slots 0..5.
TEST_P(QueueWrappedRemoval, shiftsTheSideTheItemLiesOn)
{
    const WrappedRemovalCase& c = GetParam();
    Queue<int32_t> q;
    for (int32_t i = 0; i < 16; ++i)
    {
        // The first 12 items are filler for slots 0 to 11; i = 12 then puts 100 in slot 12.
        q.addLast(i < 12 ? -1 : 100 + i - 12);
    }
    // Removing the head of a wrapped (here: full) queue advances the head.
    for (int32_t i = 0; i < 12; ++i)
    {
        q.removeIndex(0);
    }
    for (int32_t i = 4; i < 10; ++i)
    {
        q.addLast(100 + i);
    }
    // Stops here if the layout is not the assumed one, since the expected heads and tails hold
    // only for it.
    ASSERT_EQ(q.head, 12);
    ASSERT_EQ(q.tail, 6);
    EXPECT_EQ(q.removeIndex(c.index), 100 + c.index);
    EXPECT_EQ(q.head, c.head);
    EXPECT_EQ(q.tail, c.tail);
    std::vector<int32_t> expected = range(100, 110);
    expected.erase(expected.begin() + c.index);
    EXPECT_EQ(contents(q), expected);
    int32_t held = 0;
    // Walks the raw slots. Items and the -1 filler are all nonzero, so a slot left uncleared would
    // raise the count above the 10 - 1 items that remain.
    for (const int32_t v : q.values)
    {
        held += v != 0 ? 1 : 0;
    }
    EXPECT_EQ(held, 9) << "freed slots are cleared";
}

// In slots 12 to 15 a gap is closed by moving the items before it up, so head goes from 12 to 13.
// In slots 0 to 5 the later items move down, so tail goes from 6 to 5. Index 3 is slot 15 and
// index 4 is slot 0, the two sides of the wrap.
INSTANTIATE_TEST_SUITE_P(Queue, QueueWrappedRemoval,
                         ::testing::Values(WrappedRemovalCase{"firstOfHeadRun", 0, 13, 6},
                                           WrappedRemovalCase{"lastOfHeadRun", 3, 13, 6},
                                           WrappedRemovalCase{"firstFromSlotZero", 4, 12, 5},
                                           WrappedRemovalCase{"lastItem", 9, 12, 5}),
                         [](const ::testing::TestParamInfo<WrappedRemovalCase>& p)
                         { return std::string(p.param.name); });

TEST(Queue, indexErrorsChangeNothing)
{
    Queue<int32_t> q;
    for (int32_t i = 0; i < 3; ++i)
    {
        q.addLast(i);
    }
    struct Case
    {
        int32_t index;
        const char* message;
    };
    for (const Case& c : {Case{-1, "index can't be < 0: -1"}, Case{3, "index can't be >= size: 3 >= 3"}})
    {
        for (const bool remove : {false, true})
        {
            try
            {
                if (remove)
                {
                    q.removeIndex(c.index);
                }
                else
                {
                    (void)q.get(c.index);
                }
                // ADD_FAILURE does not leave the test, so the remaining cases still run.
                ADD_FAILURE() << "no error for " << c.index;
            }
            catch (const zid::IndexError& e)
            {
                EXPECT_STREQ(e.what(), c.message);
            }
        }
    }
    EXPECT_EQ(contents(q), range(0, 3));
    auto& it = q.iterator();
    EXPECT_THROW(it.remove(), zid::IndexError);
    EXPECT_EQ(it.next(), 0) << "a failed removal leaves the position";
}

TEST(Queue, textEqualityAndHash)
{
    Queue<const char16_t*> q;
    EXPECT_EQ(utf8(q.toString()), "[]");
    EXPECT_EQ(q.hashCode(), 1);
    q.addLast(u"a");
    q.addLast(nullptr);
    EXPECT_EQ(utf8(q.toString()), "[a, null]");

    // Removing the head of a full queue moves the head: 1, 2, 3 from slot 1.
    Queue<int32_t> shifted(4), plain;
    for (const int32_t v : {9, 1, 2, 3})
    {
        shifted.addLast(v);
    }
    shifted.removeIndex(0);
    for (const int32_t v : {1, 2, 3})
    {
        plain.addLast(v);
    }
    // Confirms that the layouts differ, so the equal results below show that items are compared
    // from the head and not slot by slot.
    EXPECT_NE(shifted.head, plain.head);
    EXPECT_TRUE(shifted.equals(plain));
    EXPECT_TRUE(plain.equals(shifted));
    EXPECT_EQ(shifted.hashCode(), plain.hashCode());
    // The numbers fit a start of size + 1, here 4, which also gives 1 for the empty queue. The
    // steps are 4, 125, 3877, 120190.
    EXPECT_EQ(plain.hashCode(), ((4 * 31 + 1) * 31 + 2) * 31 + 3);
    plain.addLast(4);
    EXPECT_FALSE(shifted.equals(plain));

    Queue<const char16_t*> nulls, texts;
    nulls.addLast(nullptr);
    texts.addLast(u"x");
    // Asked both ways, since the null may be on either side of the comparison.
    EXPECT_FALSE(nulls.equals(texts));
    EXPECT_FALSE(texts.equals(nulls));
}

TEST(Queue, movedFromQueueIsEmptyAndUsable)
{
    Queue<int32_t> q;
    q.addLast(1);
    Queue<int32_t> moved(std::move(q));
    EXPECT_EQ(contents(moved), (std::vector<int32_t>{1}));
    EXPECT_EQ(q.size, 0); // NOLINT(bugprone-use-after-move)
    q.addLast(2);
    q.addLast(3);
    EXPECT_EQ(contents(q), (std::vector<int32_t>{2, 3}));
}

TEST(Queue, iteratorRemovesEverythingAndDetectsNesting)
{
    Queue<int32_t> q;
    for (int32_t i = 0; i < 5; ++i)
    {
        q.addLast(i);
    }
    std::vector<int32_t> seen;
    auto& it = q.iterator();
    while (it.hasNext())
    {
        seen.push_back(it.next());
        // Removal must step the iterator back, or the item that moves into the freed position
        // would be skipped.
        it.remove();
    }
    EXPECT_EQ(seen, range(0, 5));
    EXPECT_EQ(q.size, 0);
    try
    {
        it.next();
        FAIL() << "no error";
    }
    catch (const zid::NoSuchElementError& e)
    {
        // The message is the position, which is back at 0 after five removals.
        EXPECT_STREQ(e.what(), "0");
    }

    q.addLast(1);
    q.addLast(2);
    int inner = 0;
    try
    {
        for (const int32_t outer : q)
        {
            (void)outer;
            for (const int32_t v : q.iterator())
            {
                inner += v;
            }
        }
        FAIL() << "no error";
    }
    catch (const zid::ZidRuntimeException& e)
    {
        EXPECT_STREQ(e.what(), "#iterator() cannot be used nested.");
    }
    // One inner pass ran to its end, 1 + 2 = 3, so the error comes after it and before a second
    // pass adds anything.
    EXPECT_EQ(inner, 3);
}

} // namespace
