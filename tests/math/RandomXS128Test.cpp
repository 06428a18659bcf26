/*
 * Compares a seeded 128-bit-state random generator with an independent reference written in
 * unsigned arithmetic. A test copies the generator's two state words into the reference, steps
 * both side by side and compares outputs, often the final state too. Bounded draws go through the
 * same pair, with the reference rejecting raw draws that would favour small results. Since each
 * draw moves the state, generator and reference must be advanced equally often or they part for
 * good.
 */
#include "math/RandomXS128.hpp"

#include "utils/Errors.hpp"

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using zid::RandomXS128;

// The trailing underscore keeps these names apart from the LONG_MIN and LONG_MAX macros of the C
// library.
constexpr int64_t LONG_MIN_ = std::numeric_limits<int64_t>::min();
constexpr int64_t LONG_MAX_ = std::numeric_limits<int64_t>::max();

// Low 64 bits of a * b from 32-bit halves, so that the finaliser below does not share the
// generator's multiplication.
uint64_t mulLow64(uint64_t a, uint64_t b)
{
    const uint64_t aLo = a & 0xFFFFFFFFu;
    const uint64_t aHi = a >> 32;
    const uint64_t bLo = b & 0xFFFFFFFFu;
    const uint64_t bHi = b >> 32;
    // aHi * bHi would only affect bits 64 and up, so it is left out. The sum of the cross products
    // may wrap, but only its low 32 bits survive the shift anyway.
    return aLo * bLo + (((aHi * bLo + aLo * bHi) & 0xFFFFFFFFu) << 32);
}

// Each step maps zero to zero, so an input of 0 gives 0; seeding has to work around that.
uint64_t referenceFmix64(uint64_t x)
{
    x ^= x >> 33;
    x = mulLow64(x, 0xFF51AFD7ED558CCDull);
    x ^= x >> 33;
    x = mulLow64(x, 0xC4CEB9FE1A85EC53ull);
    x ^= x >> 33;
    return x;
}

// xorshift128+ on an explicit state pair, written as "new state, then output".
struct ReferenceXorshift
{
    uint64_t a;
    uint64_t b;

    // The old b moves into a, and the result is the new b plus the old one, modulo 2^64.
    uint64_t next()
    {
        const uint64_t x = a ^ (a << 23);
        const uint64_t y = b;
        a = y;
        b = x ^ y ^ (x >> 17) ^ (y >> 26);
        return b + y;
    }

    // Uniform draw below n: accept the 63-bit draws below the largest multiple of n that fits.
    uint64_t below(uint64_t n, int& draws)
    {
        // For n = 10, 2^63 ends in 808, so the limit ends in 800 and the top eight draws are
        // refused; keeping them would favour the remainders 0 to 7. n must not be zero.
        const uint64_t limit = (uint64_t{1} << 63) / n * n;
        for (;;)
        {
            // Counts refused draws too, which lets a caller see that rejection took place.
            ++draws;
            // Dropping the lowest bit leaves a value below 2^63, one that fits a non-negative
            // int64_t.
            const uint64_t bits = next() >> 1;
            if (bits < limit)
            {
                return bits % n;
            }
        }
    }
};

// Copies the state as it is now; draws made from r before this call are already accounted for.
ReferenceXorshift referenceFor(const RandomXS128& r)
{
    return ReferenceXorshift{static_cast<uint64_t>(r.seed0), static_cast<uint64_t>(r.seed1)};
}

TEST(RandomXS128, murmurHash3IsTheMurmurFinaliser)
{
    EXPECT_EQ(RandomXS128::murmurHash3(0), 0);
    for (const int64_t x : {int64_t{1}, int64_t{-1}, int64_t{42}, LONG_MIN_, LONG_MAX_,
                            int64_t{0x123456789ABCDEF0}, int64_t{-0x0FEDCBA987654321}})
    {
        EXPECT_EQ(static_cast<uint64_t>(RandomXS128::murmurHash3(x)),
                  referenceFmix64(static_cast<uint64_t>(x)))
            << x;
    }
}

TEST(RandomXS128, setSeedHashesTheSeedTwice)
{
    for (const int64_t seed : {int64_t{1}, int64_t{-7}, LONG_MAX_, LONG_MIN_, int64_t{0x5DEECE66D}})
    {
        RandomXS128 r(seed);
        EXPECT_EQ(static_cast<uint64_t>(r.seed0), referenceFmix64(static_cast<uint64_t>(seed))) << seed;
        EXPECT_EQ(static_cast<uint64_t>(r.seed1), referenceFmix64(static_cast<uint64_t>(r.seed0))) << seed;
    }
}

TEST(RandomXS128, seedZeroIsSeedSmallestLong)
{
    RandomXS128 zero(123);
    zero.setSeed(0);
    RandomXS128 smallest(LONG_MIN_);
    EXPECT_EQ(zero.seed0, smallest.seed0);
    EXPECT_EQ(zero.seed1, smallest.seed1);
    // Hashing a seed of 0 directly would give the state (0, 0), from which the recurrence yields
    // nothing but zeros.
    EXPECT_FALSE(zero.seed0 == 0 && zero.seed1 == 0);
}

TEST(RandomXS128, sameSeedGivesSameSequence)
{
    RandomXS128 a(2024);
    RandomXS128 b(0);
    b.setSeed(2024);
    RandomXS128 other(2025);
    bool differs = false;
    for (int i = 0; i < 100; ++i)
    {
        const int64_t v = a.nextLong();
        ASSERT_EQ(v, b.nextLong());
        // A third generator with a neighbouring seed guards against a sequence that ignores its
        // seed. Once a difference is found, the short circuit stops drawing from it.
        differs = differs || v != other.nextLong();
    }
    EXPECT_TRUE(differs);
}

TEST(RandomXS128, setStateSetsBothWords)
{
    RandomXS128 r(1);
    r.setState(LONG_MIN_, -1);
    EXPECT_EQ(r.seed0, LONG_MIN_);
    EXPECT_EQ(r.seed1, -1);
}

TEST(RandomXS128, nextLongStepsFromAHandComputedState)
{
    // From (1, 2): seed0 = 2; s1 = 1 ^ (1 << 23) = 0x800001; seed1 = 0x800001 ^ 2 ^ 0x40 ^ 0 = 0x800043;
    // result = 0x800043 + 2. Next: s1 = 2 ^ (2 << 23) = 0x1000002; seed1 = 0x1000002 ^ 0x800043 ^
    // 0x80 ^ 0 = 0x18000C1; result = 0x18000C1 + 0x800043.
    RandomXS128 r(1);
    r.setState(1, 2);
    EXPECT_EQ(r.nextLong(), 0x800045);
    EXPECT_EQ(r.seed0, 2);
    EXPECT_EQ(r.seed1, 0x800043);
    EXPECT_EQ(r.nextLong(), 0x2000104);
    EXPECT_EQ(r.seed0, 0x800043);
    EXPECT_EQ(r.seed1, 0x18000C1);
}

TEST(RandomXS128, nextLongFollowsTheRecurrenceWithWrapAround)
{
    for (const int64_t seed : {int64_t{0}, int64_t{1}, int64_t{-99}, LONG_MAX_})
    {
        RandomXS128 r(seed);
        ReferenceXorshift ref = referenceFor(r);
        for (int i = 0; i < 2000; ++i)
        {
            ASSERT_EQ(static_cast<uint64_t>(r.nextLong()), ref.next()) << "seed " << seed << " step " << i;
        }
        EXPECT_EQ(static_cast<uint64_t>(r.seed0), ref.a);
        EXPECT_EQ(static_cast<uint64_t>(r.seed1), ref.b);
    }
    // High words whose sum overflows.
    RandomXS128 r(1);
    // Both states hold extreme signed values, so the comparison also covers the sign bit in the
    // shifts: they must bring in zeros as the unsigned reference does.
    r.setState(LONG_MAX_, LONG_MIN_);
    ReferenceXorshift ref = referenceFor(r);
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_EQ(static_cast<uint64_t>(r.nextLong()), ref.next());
    }
}

struct BoundCase
{
    const char* name;
    int64_t n;
};

class BoundedDraw : public testing::TestWithParam<BoundCase>
{
};

TEST_P(BoundedDraw, matchesRejectionOfTheIncompleteLastBlock)
{
    const int64_t n = GetParam().n;
    RandomXS128 r(31337);
    ReferenceXorshift ref = referenceFor(r);
    int draws = 0;
    for (int i = 0; i < 3000; ++i)
    {
        const int64_t v = r.nextLong(n);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, n);
        ASSERT_EQ(static_cast<uint64_t>(v), ref.below(static_cast<uint64_t>(n), draws)) << "draw " << i;
    }
    // Equal final states show that both sides consumed the same number of raw draws, so they
    // refused at the same points.
    EXPECT_EQ(static_cast<uint64_t>(r.seed0), ref.a);
    EXPECT_EQ(static_cast<uint64_t>(r.seed1), ref.b);
}

// The bounds just over a power of two waste the most: for 2^61 + 1 three blocks fit and about a
// quarter of the draws are refused, for 2^62 + 1 only one fits.
INSTANTIATE_TEST_SUITE_P(
    RandomXS128, BoundedDraw,
    testing::Values(BoundCase{"one", 1}, BoundCase{"three", 3}, BoundCase{"ten", 10},
                    BoundCase{"twoToThirtyOne", int64_t{1} << 31},
                    BoundCase{"largestInt", std::numeric_limits<int32_t>::max()},
                    BoundCase{"justOverAQuarterOfTheRange", (int64_t{1} << 61) + 1},
                    BoundCase{"justOverHalfTheRange", (int64_t{1} << 62) + 1},
                    // Divides the 63-bit range: no block is incomplete, nothing is rejected.
                    BoundCase{"halfTheRange", int64_t{1} << 62}, BoundCase{"largestLong", LONG_MAX_}),
    [](const testing::TestParamInfo<BoundCase>& p) { return std::string(p.param.name); });

TEST(RandomXS128, boundedDrawRejectsAndDrawsAgain)
{
    // With n just over 2^62 nearly half of all 63-bit draws fall in the incomplete last block.
    const int64_t n = (int64_t{1} << 62) + 1;
    RandomXS128 r(8);
    ReferenceXorshift ref = referenceFor(r);
    int draws = 0;
    for (int i = 0; i < 200; ++i)
    {
        ASSERT_EQ(static_cast<uint64_t>(r.nextLong(n)), ref.below(static_cast<uint64_t>(n), draws));
    }
    // About half the draws are refused, so 200 results take roughly 400. More than 250 leaves a
    // wide margin and still proves repeated rejection.
    EXPECT_GT(draws, 250);
}

TEST(RandomXS128, smallBoundsHitEveryValue)
{
    RandomXS128 r(77);
    for (int32_t n = 1; n <= 7; ++n)
    {
        std::set<int32_t> seen;
        // With at most seven values, 300 draws make a miss very unlikely, and the fixed seed makes
        // the outcome repeatable.
        for (int i = 0; i < 300; ++i)
        {
            const int32_t v = r.nextInt(n);
            ASSERT_GE(v, 0);
            ASSERT_LT(v, n);
            seen.insert(v);
        }
        EXPECT_EQ(seen.size(), static_cast<size_t>(n)) << n;
    }
}

TEST(RandomXS128, nextIntIsTheLowWordOfTheWidenedLongDraw)
{
    for (const int32_t n : {1, 6, 1000, std::numeric_limits<int32_t>::max()})
    {
        // Equal seeds and one draw on each side per step: nextInt must use up the state exactly as
        // nextLong does.
        RandomXS128 a(4242);
        RandomXS128 b(4242);
        for (int i = 0; i < 500; ++i)
        {
            ASSERT_EQ(static_cast<int64_t>(a.nextInt(n)), b.nextLong(n)) << n;
        }
    }
}

TEST(RandomXS128, nonPositiveBoundsFailWithoutDrawing)
{
    RandomXS128 r(55);
    // Kept to show at the end that the bound is checked before the state moves.
    const int64_t s0 = r.seed0;
    const int64_t s1 = r.seed1;
    for (const int64_t n : {int64_t{0}, int64_t{-1}, LONG_MIN_})
    {
        try
        {
            r.nextLong(n);
            ADD_FAILURE() << "no error for nextLong(" << n << ")";
        }
        catch (const zid::ArgumentError& e)
        {
            EXPECT_STREQ(e.what(), "n must be positive");
        }
    }
    for (const int32_t n : {0, -1, std::numeric_limits<int32_t>::min()})
    {
        try
        {
            r.nextInt(n);
            ADD_FAILURE() << "no error for nextInt(" << n << ")";
        }
        catch (const zid::ArgumentError& e)
        {
            EXPECT_STREQ(e.what(), "n must be positive");
        }
    }
    EXPECT_EQ(r.seed0, s0);
    EXPECT_EQ(r.seed1, s1);
}

TEST(RandomXS128, defaultConstructionSeedsFreshly)
{
    RandomXS128 a;
    RandomXS128 b;
    EXPECT_FALSE(a.seed0 == 0 && a.seed1 == 0);
    // Two generators made one after the other must not share a state, so the seed cannot be a
    // constant.
    EXPECT_FALSE(a.seed0 == b.seed0 && a.seed1 == b.seed1);
    // The state is one produced by seeding: seed1 is the hash of seed0.
    EXPECT_EQ(a.seed1, RandomXS128::murmurHash3(a.seed0));
}

} // namespace
