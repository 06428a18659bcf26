#pragma once

// Class-wide scalar maths of the engine: the table sine and cosine, clamps, a tolerance
// comparison, fast floor and round, power-of-two helpers and the one shared random generator.
//
// Every sine and cosine of the engine is read from `Sin::table` (16,384 floats, one entry per
// step of a full turn, no interpolation between entries). The table is constant-initialised: it is
// computed by the compiler and lives in read-only data, so it is valid before any static
// initialiser of any translation unit runs, and a lookup is one multiply, one saturating
// truncation, one mask and one read, with no "filled yet?" check.
//
// Thread use: the table and the constants may be read from any thread. The shared generator has
// no lock; it belongs to the main thread.

#include "math/RandomXS128.hpp"
#include "utils/Numbers.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace zid
{

class MathUtils
{
public:
    MathUtils() = delete;

    static constexpr int32_t SIN_BITS = 14;
    static constexpr int32_t SIN_COUNT = 1 << SIN_BITS;
    static constexpr int32_t SIN_MASK = SIN_COUNT - 1;

    static constexpr float PI = 3.1415927f;
    static constexpr float PI2 = PI * 2.0f;
    static constexpr float HALF_PI = PI / 2.0f;
    static constexpr float radFull = PI2;
    static constexpr float degFull = 360.0f;
    // Table index per radian and per degree, rounded to float.
    static constexpr float radToIndex = static_cast<float>(SIN_COUNT) / radFull;
    static constexpr float degToIndex = static_cast<float>(SIN_COUNT) / degFull;

    // Offsets of the fast floor and round: exact for inputs above -BIG_ENOUGH_INT.
    static constexpr int32_t BIG_ENOUGH_INT = 16 * 1024;
    static constexpr double BIG_ENOUGH_FLOOR = BIG_ENOUGH_INT;
    static constexpr double BIG_ENOUGH_ROUND = BIG_ENOUGH_INT + 0.5;

    // The sine table: entry i is the sine of the middle of the i-th of SIN_COUNT equal steps of a
    // turn, except the quarter points 0, 4096, 8192 and 12288, which hold exactly 0, 1, 0 and -1.
    class Sin
    {
    public:
        Sin() = delete;
        static const std::array<float, SIN_COUNT> table;
    };

    // Table sine of an angle in radians. Negative angles and angles beyond a turn wrap; NaN reads
    // entry 0.
    static float sin(float radians) noexcept { return Sin::table[index(radians * radToIndex)]; }
    // Table cosine of an angle in radians (HALF_PI is added in float before the lookup).
    static float cos(float radians) noexcept { return Sin::table[index((radians + HALF_PI) * radToIndex)]; }
    // Table sine of an angle in degrees.
    static float sinDeg(float degrees) noexcept { return Sin::table[index(degrees * degToIndex)]; }
    // Table cosine of an angle in degrees (90 is added in float before the lookup).
    static float cosDeg(float degrees) noexcept { return Sin::table[index((degrees + 90.0f) * degToIndex)]; }

    // min when value < min, else max when value > max, else value. The lower bound is tested first,
    // so with min > max every value below min gives min and every other value gives max. NaN
    // passes through unchanged.
    static float clamp(float value, float min, float max) noexcept
    {
        if (value < min)
        {
            return min;
        }
        if (value > max)
        {
            return max;
        }
        return value;
    }
    static int32_t clamp(int32_t value, int32_t min, int32_t max) noexcept
    {
        if (value < min)
        {
            return min;
        }
        if (value > max)
        {
            return max;
        }
        return value;
    }

    // |a - b| <= tolerance.
    static bool isEqual(float a, float b, float tolerance) noexcept;

    // Largest int not above value, for value > -BIG_ENOUGH_INT (below that the result is not a
    // floor; callers keep to the range).
    static int32_t floor(float value) noexcept
    {
        return wrapSub(toInt(static_cast<double>(value) + BIG_ENOUGH_FLOOR), BIG_ENOUGH_INT);
    }
    // Nearest int with halves going up (2.5 -> 3, -2.5 -> -2), for value > -BIG_ENOUGH_INT.
    static int32_t round(float value) noexcept
    {
        return wrapSub(toInt(static_cast<double>(value) + BIG_ENOUGH_ROUND), BIG_ENOUGH_INT);
    }

    // value != 0 and value has one bit set (the smallest int counts).
    static bool isPowerOfTwo(int32_t value) noexcept;
    // Smallest power of two >= value: 0 gives 1, values above 2^30 wrap to the smallest int,
    // negative values give 0 except the smallest int, whose value - 1 wraps to the largest int and
    // so gives the smallest int again.
    static int32_t nextPowerOfTwo(int32_t value) noexcept;

    // Uniform integer from 0 to range, both included, drawn from the shared generator. The bound
    // range + 1 is taken in 64 bits, so the largest int is a valid range.
    // Throws ArgumentError "n must be positive" when range < 0; the generator's state is
    // then unchanged.
    static int32_t random(int32_t range);

    // The shared generator, created with a fresh seed on first use (thread-safe creation, so it is
    // also valid from static initialisers). Seed it for reproducible draws.
    static RandomXS128& random_();

private:
    // toInt(scaled) & SIN_MASK without the trip through double: inside the int range the plain
    // truncation is the saturating one; above it the saturated INT32_MAX masks to SIN_MASK, and
    // below it, and for NaN, INT32_MIN and 0 both mask to 0. The mask makes every int, negative
    // ones included, a valid entry.
    static size_t index(float scaled) noexcept
    {
        if (std::fabs(scaled) < 2147483648.0f) [[likely]]
        {
            return static_cast<size_t>(static_cast<int32_t>(scaled) & SIN_MASK);
        }
        return scaled > 0.0f ? static_cast<size_t>(SIN_MASK) : 0;
    }
};

} // namespace zid
