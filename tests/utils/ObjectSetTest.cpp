// ObjectSet (and the ordered set through the same suite): a randomized model test against
// std::unordered_set, growth, first, ensureCapacity, clear, equality and text.

#include "utils/ObjectSet.hpp"

#include "utils/MapVariants.hpp"
#include "utils/OrderedSet.hpp"

#include <map>
#include <random>
#include <unordered_set>

#include <gtest/gtest.h>

namespace
{

using namespace maptest;
using zid::ObjectSet;
using zid::OrderedSet;

// Runs one suite over four set variants, plain and ordered, with text and with object keys, and
// then tests the plain set alone. The adapter pairs a set type with a helper that turns small
// integer ids into keys and back, so the typed tests can work on ids. The randomized test applies
// the same operations to the set and to a standard set of ids and compares results and sizes at
// each step. The remaining tests fix table lengths, slot order, iterator errors and text.
template <typename SetT, typename Ids> struct SetAdapter
{
    using Set = SetT;
    using KeyIds = Ids;
};

template <typename A> class SetVariantTest : public ::testing::Test
{
};

using SetVariants = ::testing::Types<
    SetAdapter<ObjectSet<std::u16string>, TextKeys>, SetAdapter<ObjectSet<const WeakKey*>, WeakKeys>,
    SetAdapter<OrderedSet<std::u16string>, TextKeys>, SetAdapter<OrderedSet<const WeakKey*>, WeakKeys>>;

class SetNames
{
public:
    template <typename T> static std::string GetName(int index)
    {
        // The names follow the order of the SetVariants list, which supplies the index; a type
        // added there needs a name here, or the index runs past the array.
        static const char* const names[] = {"TextSet", "WeakSet", "TextOrderedSet", "WeakOrderedSet"};
        return names[index];
    }
};

TYPED_TEST_SUITE(SetVariantTest, SetVariants, SetNames);

TYPED_TEST(SetVariantTest, randomSequencesAgreeWithModel)
{
    using Ids = typename TypeParam::KeyIds;
    typename TypeParam::Set set(0);
    std::unordered_set<int> model;
    // The fixed seed repeats the same sequence on each run with the same standard library, so a
    // failing step number can be reproduced.
    std::mt19937 random(777u);
    std::uniform_int_distribution<int> ids(0, KEY_IDS - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    std::bernoulli_distribution coin(0.3);
    for (int step = 0; step < 20000; ++step)
    {
        // Of 100 values, 45 add, 20 look up, 20 remove and 3 iterate with removal. Value 88 clears
        // in about 5 of 100 cases, roughly 10 times in 20000 steps; the other values just repeat
        // the size check.
        const int op = percent(random);
        const int id = ids(random);
        if (op < 45)
        {
            // Both sides report whether the key was new, so duplicates are compared as well as
            // insertions.
            ASSERT_EQ(set.add(Ids::key(id)), model.insert(id).second);
        }
        else if (op < 65)
        {
            ASSERT_EQ(set.contains(Ids::key(id)), model.count(id) == 1);
        }
        else if (op < 85)
        {
            ASSERT_EQ(set.remove(Ids::key(id)), model.erase(id) == 1);
        }
        else if (op < 88)
        {
            std::map<int, int> seen;
            // Taken before the loop, because the model shrinks while the iterator removes keys.
            const size_t before = model.size();
            auto& it = set.iterator();
            while (it.hasNext())
            {
                const int key = Ids::id(it.next());
                ++seen[key];
                if (coin(random))
                {
                    it.remove();
                    model.erase(key);
                }
            }
            // Removal during iteration must neither skip a key nor return one twice, even if the
            // set moves keys to fill the gap. The size comparison finds skipped keys, the counts
            // below find repeated ones.
            ASSERT_EQ(seen.size(), before);
            for (const auto& [key, count] : seen)
            {
                ASSERT_EQ(count, 1) << "key id " << key;
            }
        }
        else if (op == 88 && percent(random) < 5)
        {
            if (percent(random) < 50)
            {
                set.clear();
            }
            else
            {
                set.clear(8);
            }
            model.clear();
        }
        ASSERT_EQ(set.size, static_cast<int32_t>(model.size())) << "step " << step;
        // Comparing the whole contents is costly, so it is done at 20 of the 20000 steps, starting
        // with step 0.
        if (step % 1000 == 0)
        {
            std::map<int, int> seen;
            for (const auto& key : set)
            {
                ++seen[Ids::id(key)];
            }
            ASSERT_EQ(seen.size(), model.size());
            for (const auto& [key, count] : seen)
            {
                ASSERT_EQ(count, 1);
                ASSERT_EQ(model.count(key), 1u);
            }
        }
    }
}

TYPED_TEST(SetVariantTest, growsOnThe51stKeyAndRefusesDuplicates)
{
    using Ids = typename TypeParam::KeyIds;
    typename TypeParam::Set set;
    for (int id = 0; id < 50; ++id)
    {
        EXPECT_TRUE(set.add(Ids::key(id)));
    }
    // The numbers fit a load of 0.8: 64 slots give a limit of 51, so 50 keys still fit and the
    // 51st doubles the table. For 128 slots the limit is 102.
    EXPECT_EQ(set.tableLength(), 64);
    // A refused duplicate must not count towards growth, although the set is one key short of its
    // limit.
    EXPECT_FALSE(set.add(Ids::key(7)));
    EXPECT_EQ(set.size, 50);
    EXPECT_TRUE(set.add(Ids::key(50)));
    EXPECT_EQ(set.tableLength(), 128);
    EXPECT_EQ(set.threshold, 102);
}

TYPED_TEST(SetVariantTest, ensureCapacityAndClearResizeAsTheSizingRuleSays)
{
    using Ids = typename TypeParam::KeyIds;
    typename TypeParam::Set set;
    set.ensureCapacity(0);
    EXPECT_EQ(set.tableLength(), 64);
    // At a load of 0.8, 150 keys need 188 slots, rounded up to the power of two 256. In the same
    // way clear(16) needs 20 slots and gives 32.
    set.ensureCapacity(150);
    EXPECT_EQ(set.tableLength(), 256);
    set.clear(16);
    EXPECT_EQ(set.tableLength(), 32);

    typename TypeParam::Set other;
    other.ensureCapacity(50);
    EXPECT_EQ(other.tableLength(), 64);
    for (int id = 0; id < 30; ++id)
    {
        other.add(Ids::key(id));
    }
    // 100 keys would call for 128 slots, but clear does not enlarge a table: the length stays 64
    // and just the keys go.
    other.clear(100);
    EXPECT_EQ(other.tableLength(), 64);
    EXPECT_EQ(other.size, 0);
    EXPECT_FALSE(other.contains(Ids::key(3)));
    EXPECT_THROW(other.clear(-1), zid::ArgumentError);
    EXPECT_THROW(other.ensureCapacity(-1), zid::ArgumentError);
}

TEST(ObjectSet, ensureCapacityOnAnEmptyDefaultSet)
{
    ObjectSet<std::u16string> set;
    // 100 / 0.8 is 125 slots, rounded up to 128.
    set.ensureCapacity(100);
    EXPECT_EQ(set.tableLength(), 128);
}

TEST(ObjectSet, firstIsTheKeyInTheLowestSlot)
{
    ObjectSet<std::u16string> set;
    try
    {
        (void)set.first();
        FAIL() << "no error on an empty set";
    }
    catch (const zid::StateError& e)
    {
        EXPECT_STREQ(e.what(), "ObjectSet is empty.");
    }
    std::u16string at40, at3;
    for (int i = 0; i < 5000 && (at40.empty() || at3.empty()); ++i)
    {
        const std::u16string key = textKey(i);
        // Searches for keys whose place in the table is slot 40 and slot 3, so that the test
        // controls where they land in an empty set.
        if (set.place(key) == 40 && at40.empty())
        {
            at40 = key;
        }
        if (set.place(key) == 3 && at3.empty())
        {
            at3 = key;
        }
    }
    ASSERT_FALSE(at40.empty() || at3.empty());
    // The key for slot 40 goes in first, so insertion order and slot order disagree and first must
    // follow the slots.
    set.add(at40);
    set.add(at3);
    EXPECT_EQ(set.first(), at3);
}

TEST(ObjectSet, clearingDuringIterationNeverReachesOutsideTheTable)
{
    ObjectSet<std::u16string> set;
    for (int i = 0; i < 200; ++i)
    {
        set.add(textKey(i));
    }
    auto& it = set.iterator();
    for (int i = 0; i < 150; ++i)
    {
        it.next();
    }
    // The iterator has already passed 150 keys, so its position can lie beyond the shrunken table.
    // It has to report an error instead of using that position.
    set.clear(0);
    EXPECT_THROW(it.remove(), zid::StateError);
    EXPECT_THROW(it.next(), zid::NoSuchElementError);
    EXPECT_EQ(set.size, 0);

    ObjectSet<std::u16string> same;
    same.add(u"a");
    auto& again = same.iterator();
    again.next();
    same.clear();
    // Here the set was cleared without a new capacity. Removing the vanished key again would take
    // the size below 0.
    EXPECT_THROW(again.remove(), zid::StateError);
    EXPECT_EQ(same.size, 0);
}

TEST(ObjectSet, nullKeysAreRefused)
{
    ObjectSet<const WeakKey*> set;
    // The three numbers select add, contains and remove in turn.
    for (const auto& op : {0, 1, 2})
    {
        try
        {
            if (op == 0)
            {
                set.add(nullptr);
            }
            else if (op == 1)
            {
                (void)set.contains(nullptr);
            }
            else
            {
                set.remove(nullptr);
            }
            ADD_FAILURE() << "operation " << op << " accepted null";
        }
        catch (const zid::ArgumentError& e)
        {
            EXPECT_STREQ(e.what(), "key cannot be null.");
        }
    }
}

TEST(ObjectSet, textAndEquality)
{
    ObjectSet<std::u16string> set;
    EXPECT_EQ(zid::toUtf8(set.toString()), "{}");
    EXPECT_EQ(zid::toUtf8(set.toString(u", ")), "");
    set.add(u"a");
    EXPECT_EQ(zid::toUtf8(set.toString()), "{a}");
    set.add(u"b");
    // The text runs from the highest slot down to the lowest, so the key with the larger slot
    // number is written first.
    const bool aFirst = set.locateKey(u"a") > set.locateKey(u"b");
    EXPECT_EQ(zid::toUtf8(set.toString(u"|")), aFirst ? "a|b" : "b|a");

    OrderedSet<std::u16string> ordered;
    // Inserted in the opposite order and into the other set type; equality must hold in both
    // directions.
    ordered.add(u"b");
    ordered.add(u"a");
    EXPECT_TRUE(set.equals(ordered));
    EXPECT_TRUE(ordered.equals(set));
    EXPECT_EQ(set.hashCode(), ordered.hashCode());
    // The hash is the size 2 plus both key hashes. wrapAdd keeps an overflowing sum defined, and
    // addition makes the order irrelevant.
    EXPECT_EQ(set.hashCode(), zid::wrapAdd(2, zid::wrapAdd(zid::textHash(u"a"), zid::textHash(u"b"))));
    ordered.add(u"c");
    EXPECT_FALSE(set.equals(ordered));
    ordered.remove(u"c");
    ordered.remove(u"a");
    // The ordered set now holds b and d against a and b: the sizes match, so only comparing keys
    // reveals the difference.
    ordered.add(u"d");
    EXPECT_FALSE(set.equals(ordered));

    EXPECT_FALSE(set.remove(u"zz"));
    EXPECT_EQ(set.size, 2);
}

} // namespace
