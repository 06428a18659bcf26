// One typed suite over every hash map variant: a randomized model test against
// std::unordered_map, growth, iterator rules and equality across table sizes.

#include "utils/MapVariants.hpp"

#include <map>
#include <random>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using namespace maptest;

// Each adapter in Variants instantiates the suite once as A. Tests build keys and read values
// through the adapter's static functions, so one body serves text, pointer, int and long keys;
// Model is keyed by the small id.
template <typename A> class MapVariantTest : public ::testing::Test
{
protected:
    using Map = typename A::Map;
    using Model = std::unordered_map<int, int32_t>;

    // Iterates the whole map; every model entry must come exactly once with its value.
    static void expectSameEntries(Map& m, const Model& model)
    {
        // A failed ASSERT returns from this helper only, not from the test, so a caller that has
        // to stop must look at HasFatalFailure afterwards.
        ASSERT_EQ(m.size, static_cast<int32_t>(model.size()));
        std::map<int, int> seen;
        for (auto& e : m)
        {
            const int id = A::entryId(e);
            ++seen[id];
            auto found = model.find(id);
            ASSERT_NE(found, model.end()) << "unexpected key id " << id;
            EXPECT_EQ(A::entryValue(e), found->second) << "key id " << id;
        }
        for (const auto& [id, count] : seen)
        {
            ASSERT_EQ(count, 1) << "key id " << id << " visited " << count << " times";
        }
        ASSERT_EQ(seen.size(), model.size());
        // Lookup is checked apart from iteration: an entry can sit in the table and be visited,
        // yet be out of reach of a probe that starts at its home slot.
        for (const auto& [id, value] : model)
        {
            ASSERT_EQ(A::get(m, id), std::optional<int32_t>(value)) << "key id " << id;
        }
    }

    // Removes through the entries iterator every entry `pick` chooses; checks that the walk sees
    // every entry present at its start exactly once.
    template <typename Pick> static void removeWhileIterating(Map& m, Model& model, Pick&& pick)
    {
        std::map<int, int> seen;
        auto& it = m.entries();
        while (it.hasNext())
        {
            auto& e = it.next();
            const int id = A::entryId(e);
            ++seen[id];
            if (pick(id))
            {
                it.remove();
                model.erase(id);
            }
        }
        // Removal can shift a later entry back into the freed slot; a count above 1 shows that the
        // walk returned an entry again after such a move.
        for (const auto& [id, count] : seen)
        {
            ASSERT_EQ(count, 1) << "key id " << id << " visited " << count << " times";
        }
    }
};

using Variants = ::testing::Types<TextMap, WeakMap, ThingIdentityMap, TextOrderedMap, WeakOrderedMap,
                                  IntKeyMap, LongKeyMap, TextIntMap, WeakFloatMap>;

// GoogleTest calls GetName with a type's position in Variants, so the array below must keep the
// same order and length as that list; index 2, for example, names ThingIdentityMap.
class VariantNames
{
public:
    template <typename T> static std::string GetName(int index)
    {
        static const char* const names[] = {"TextMap",        "WeakMap",        "IdentityMap",
                                            "TextOrderedMap", "WeakOrderedMap", "IntMap",
                                            "LongMap",        "ObjectIntMap",   "ObjectFloatMap"};
        return names[index];
    }
};

TYPED_TEST_SUITE(MapVariantTest, Variants, VariantNames);

// Of the 100 values of op, 45 put, 20 look up, 20 remove by key, 3 remove while iterating, and op
// 88 empties the map one time in ten. The other 11 change nothing.
TYPED_TEST(MapVariantTest, randomSequencesAgreeWithModel)
{
    using A = TypeParam;
    // Capacity 0 starts with a tiny table, so the first puts already run through growth after
    // growth; 51 is the most that 64 slots take at load factor 0.8.
    for (const int32_t capacity : {0, 51})
    {
        SCOPED_TRACE(capacity);
        auto m = A::make(capacity);
        typename TestFixture::Model model;
        std::mt19937 random(12345u + static_cast<unsigned>(capacity));
        std::uniform_int_distribution<int> ids(0, KEY_IDS - 1);
        std::uniform_int_distribution<int> percent(0, 99);
        for (int step = 0; step < 20000; ++step)
        {
            const int op = percent(random);
            const int id = ids(random);
            if (op < 45)
            {
                // The step number differs at every put, so a stale value cannot pass for the new
                // one. It is never -1, the absence mark of NumberKeyAdapter, and a float holds it
                // exactly.
                const int32_t value = static_cast<int32_t>(step);
                A::put(m, id, value);
                model[id] = value;
            }
            else if (op < 65)
            {
                auto found = model.find(id);
                ASSERT_EQ(A::get(m, id),
                          found == model.end() ? std::nullopt : std::optional<int32_t>(found->second));
            }
            else if (op < 85)
            {
                if constexpr (A::removable)
                {
                    auto found = model.find(id);
                    const int32_t removed = A::remove(m, id);
                    if (found != model.end())
                    {
                        ASSERT_EQ(removed, found->second);
                        model.erase(found);
                    }
                    else
                    {
                        // An absent key gives 0, the null of int values. A stored 0 from step 0
                        // would look the same, and the size check after the step tells the two
                        // apart.
                        ASSERT_EQ(removed, 0);
                    }
                }
            }
            else if (op < 88)
            {
                std::bernoulli_distribution coin(0.3);
                TestFixture::removeWhileIterating(m, model, [&](int) { return coin(random); });
                if (::testing::Test::HasFatalFailure())
                {
                    return;
                }
            }
            else if (op == 88 && percent(random) < 10)
            {
                // The requires test is settled per map type at compile time, so a map without
                // clear() still compiles and is emptied through its iterator instead.
                if constexpr (requires { m.clear(); })
                {
                    m.clear();
                    model.clear();
                }
                else
                {
                    TestFixture::removeWhileIterating(m, model, [](int) { return true; });
                }
                ASSERT_EQ(m.size, 0);
            }
            ASSERT_EQ(m.size, static_cast<int32_t>(model.size())) << "step " << step;
            if (step % 500 == 0)
            {
                TestFixture::expectSameEntries(m, model);
                if (::testing::Test::HasFatalFailure())
                {
                    return;
                }
            }
        }
        TestFixture::expectSameEntries(m, model);
    }
}

// 64 slots at load factor 0.8 give 51.2, cut to 51, and the shift is 64 - 6 = 58. Fifty entries
// stay below the threshold; the 51st reaches it and doubles the table, with threshold 102.
TYPED_TEST(MapVariantTest, doublesWhenSizeReachesThreshold)
{
    using A = TypeParam;
    auto m = A::make();
    EXPECT_EQ(m.tableLength(), 64);
    EXPECT_EQ(m.threshold, 51);
    EXPECT_EQ(m.shift, 58);
    for (int id = 0; id < 50; ++id)
    {
        A::put(m, id, id);
    }
    EXPECT_EQ(m.tableLength(), 64);
    A::put(m, 50, 50);
    EXPECT_EQ(m.tableLength(), 128);
    EXPECT_EQ(m.threshold, 102);
    for (int id = 0; id <= 50; ++id)
    {
        EXPECT_EQ(A::get(m, id), std::optional<int32_t>(id));
    }
}

TYPED_TEST(MapVariantTest, iteratorMisuseRaisesTheIteratorErrors)
{
    using A = TypeParam;
    auto m = A::make();
    A::put(m, 1, 1);
    A::put(m, 2, 2);

    // The map hands out two iterators in turn, and asking for one makes the other invalid, so
    // first is dead as soon as second is taken.
    auto& first = m.entries();
    auto& second = m.entries();
    EXPECT_NE(&first, &second);
    try
    {
        (void)first.hasNext();
        FAIL() << "expected the nested-use error";
    }
    catch (const zid::ZidRuntimeException& e)
    {
        EXPECT_STREQ(e.what(), "#iterator() cannot be used nested.");
    }
    EXPECT_THROW(first.next(), zid::ZidRuntimeException);
    // A third request hands out the first iterator again, reset and valid.
    auto& third = m.entries();
    EXPECT_EQ(&third, &first);
    EXPECT_TRUE(third.hasNext());

    try
    {
        third.remove();
        FAIL() << "expected the state error";
    }
    catch (const zid::StateError& e)
    {
        EXPECT_STREQ(e.what(), "next must be called before remove.");
    }
    third.next();
    third.remove();
    EXPECT_THROW(third.remove(), zid::StateError);
    EXPECT_EQ(m.size, 1);
    third.next();
    EXPECT_FALSE(third.hasNext());
    EXPECT_THROW(third.next(), zid::NoSuchElementError);
}

TYPED_TEST(MapVariantTest, nestedLoopOverTheSameViewStopsTheOuterLoop)
{
    using A = TypeParam;
    auto m = A::make();
    A::put(m, 1, 1);
    A::put(m, 2, 2);
    int inner = 0;
    auto nested = [&]
    {
        for (auto& outer : m)
        {
            (void)outer;
            // Starting the inner loop takes the other iterator and invalidates the outer one. The
            // inner pass still finishes, counting 2, and the error comes when the outer loop tries
            // to go on.
            for (auto& e : m)
            {
                (void)e;
                ++inner;
            }
        }
    };
    EXPECT_THROW(nested(), zid::ZidRuntimeException);
    EXPECT_EQ(inner, 2);
    // Loops one after the other are fine.
    int count = 0;
    for (auto& e : m)
    {
        (void)e;
        ++count;
    }
    for (auto& e : m)
    {
        (void)e;
        ++count;
    }
    EXPECT_EQ(count, 4);
}

// Entries A (home 6) in slot 6, B (home 7) in slot 7 and C (home 6) wrapped into slot 0 of an
// 8-slot table: removing A through the iterator shifts C back across the table end into slot 6;
// C was returned already and must not come again.
TYPED_TEST(MapVariantTest, iteratorRemovalAcrossTheTableEndVisitsEachEntryOnce)
{
    using A = TypeParam;
    // Capacity 4 needs 5 slots and gets 8, with threshold 6, so three entries cause no growth that
    // would change the home slots found below.
    auto m = A::make(4);
    ASSERT_EQ(m.tableLength(), 8);
    int a = -1, b = -1, c = -1;
    // The first id with home 6 becomes a and the next one c. The key 0 of number maps reports home
    // -1 and is therefore never picked.
    for (int id = 0; id < KEY_IDS && (a < 0 || b < 0 || c < 0); ++id)
    {
        const int home = A::home(m, id);
        if (home == 6 && a < 0)
        {
            a = id;
        }
        else if (home == 6 && c < 0)
        {
            c = id;
        }
        else if (home == 7 && b < 0)
        {
            b = id;
        }
    }
    ASSERT_TRUE(a >= 0 && b >= 0 && c >= 0);
    // The order of the puts sets the layout: a and b take slots 6 and 7, so c, starting at 6,
    // finds both taken and wraps to 0.
    A::put(m, a, 1);
    A::put(m, b, 2);
    A::put(m, c, 3);
    ASSERT_EQ(A::slot(m, a), 6);
    ASSERT_EQ(A::slot(m, b), 7);
    ASSERT_EQ(A::slot(m, c), 0);

    std::vector<int> visited;
    auto& it = m.entries();
    while (it.hasNext())
    {
        const int id = A::entryId(it.next());
        visited.push_back(id);
        if (id == a)
        {
            it.remove();
        }
    }
    // Ordered maps walk in insertion order, the others from slot 0 upwards, which is why c comes
    // first there.
    if constexpr (A::ordered)
    {
        EXPECT_EQ(visited, (std::vector<int>{a, b, c}));
    }
    else
    {
        EXPECT_EQ(visited, (std::vector<int>{c, a, b}));
    }
    EXPECT_EQ(m.size, 2);
    EXPECT_EQ(A::get(m, a), std::nullopt);
    EXPECT_EQ(A::get(m, b), std::optional<int32_t>(2));
    EXPECT_EQ(A::get(m, c), std::optional<int32_t>(3));
}

TYPED_TEST(MapVariantTest, equalityIgnoresTableSizeAndInsertionOrder)
{
    using A = TypeParam;
    auto small = A::make(0);
    auto large = A::make(1000);
    for (int id = 0; id < 40; ++id)
    {
        A::put(small, id, id * 3);
        A::put(large, 39 - id, (39 - id) * 3);
    }
    // Makes sure the two layouts really differ: small grows only as far as its 40 entries need,
    // while large is sized for 1000 from the start.
    ASSERT_NE(small.tableLength(), large.tableLength());
    EXPECT_TRUE(small.equals(large));
    EXPECT_TRUE(large.equals(small));
    EXPECT_EQ(small.hashCode(), large.hashCode());

    A::put(large, 5, 7);
    EXPECT_FALSE(small.equals(large));
    EXPECT_FALSE(large.equals(small));
}

TYPED_TEST(MapVariantTest, emptyMapText)
{
    using A = TypeParam;
    auto m = A::make();
    EXPECT_EQ(m.toString(), std::u16string(A::emptyText));
}

} // namespace
