#include "math/MathUtils.hpp"

#include <cmath>

namespace zid
{

namespace
{

// A double-precision sine that the compiler can evaluate, so that the table is built at compile
// time and needs no run-time initialisation (and so no initialisation order between translation
// units). Accuracy is about one unit in the last place of a double, which is far finer than the
// float the table stores.

// pi/2 split into parts of 33 significant bits plus a tail, so that k * part is exact for the small
// quadrant counts used here.
constexpr double PIO2_1 = 1.57079632673412561417e+00;
constexpr double PIO2_2 = 6.07710050630396597660e-11;
constexpr double PIO2_2T = 2.02226624879595063154e-21;
constexpr double TWO_OVER_PI = 6.36619772367581382433e-01;

// Taylor series of sin and cos for |r| <= pi/4, in Horner form. Each is one expression on
// purpose: compilers limit the steps of a compile-time evaluation, and a loop over a coefficient
// array costs several steps per term for each of the 16,384 entries.
// clang-format off
constexpr double sinKernel(double r)
{
    const double z = r * r;
    return r * (1.0 + z * (-1.0 / 6 +
               z * (1.0 / 120 +
               z * (-1.0 / 5040 +
               z * (1.0 / 362880 +
               z * (-1.0 / 39916800 +
               z * (1.0 / 6227020800.0 +
               z * (-1.0 / 1307674368000.0 +
               z * (1.0 / 355687428096000.0 +
               z * (-1.0 / 121645100408832000.0))))))))));
}

constexpr double cosKernel(double r)
{
    const double z = r * r;
    return 1.0 + z * (-1.0 / 2 +
           z * (1.0 / 24 +
           z * (-1.0 / 720 +
           z * (1.0 / 40320 +
           z * (-1.0 / 3628800 +
           z * (1.0 / 479001600.0 +
           z * (-1.0 / 87178291200.0 +
           z * (1.0 / 20922789888000.0 +
           z * (-1.0 / 6402373705728000.0 +
           z * (1.0 / 2432902008176640000.0))))))))));
}
// clang-format on

// Sine of x for 0 <= x < 8 (a little over a turn), the range of the table's angles.
constexpr double tableSine(double x)
{
    const int k = static_cast<int>(x * TWO_OVER_PI + 0.5);
    const double kd = k;
    const double r = ((x - kd * PIO2_1) - kd * PIO2_2) - kd * PIO2_2T;
    switch (k & 3)
    {
    case 0:
        return sinKernel(r);
    case 1:
        return cosKernel(r);
    case 2:
        return -sinKernel(r);
    default:
        return -cosKernel(r);
    }
}

constexpr std::array<float, MathUtils::SIN_COUNT> makeSinTable()
{
    std::array<float, MathUtils::SIN_COUNT> table{};
    for (int32_t i = 0; i < MathUtils::SIN_COUNT; ++i)
    {
        // The angle is computed in float, as the lookups compute theirs.
        const float angle =
            (static_cast<float>(i) + 0.5f) / static_cast<float>(MathUtils::SIN_COUNT) * MathUtils::radFull;
        table[static_cast<size_t>(i)] = static_cast<float>(tableSine(static_cast<double>(angle)));
    }
    // The quarter points hold exact values, so that sinDeg(90) is 1 and cosDeg(0) is 1.
    table[0] = 0.0f;
    table[static_cast<size_t>(MathUtils::SIN_COUNT / 4)] = 1.0f;
    table[static_cast<size_t>(MathUtils::SIN_COUNT / 2)] = 0.0f;
    table[static_cast<size_t>(MathUtils::SIN_COUNT / 4 * 3)] = -1.0f;
    return table;
}

} // namespace

constinit const std::array<float, MathUtils::SIN_COUNT> MathUtils::Sin::table = makeSinTable();

bool MathUtils::isEqual(float a, float b, float tolerance) noexcept
{
    return std::fabs(a - b) <= tolerance;
}

bool MathUtils::isPowerOfTwo(int32_t value) noexcept
{
    return value != 0 && (value & wrapSub(value, 1)) == 0;
}

int32_t MathUtils::nextPowerOfTwo(int32_t value) noexcept
{
    if (value == 0)
    {
        return 1;
    }
    // Arithmetic shifts: a negative v spreads its sign bit and ends at -1, which + 1 makes 0.
    int32_t v = wrapSub(value, 1);
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return wrapAdd(v, 1);
}

int32_t MathUtils::random(int32_t range)
{
    // range + 1 in 64 bits: for the largest int the bound 2^31 is still a valid 64-bit bound, and
    // every result below it fits an int.
    return static_cast<int32_t>(random_().nextLong(static_cast<int64_t>(range) + 1));
}

RandomXS128& MathUtils::random_()
{
    static RandomXS128 generator;
    return generator;
}

} // namespace zid
