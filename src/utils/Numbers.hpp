#pragma once

// Number rules shared by the whole engine:
// - wrapping 32- and 64-bit arithmetic (hash codes, random generators), computed in unsigned
//   types because signed overflow is undefined in C++;
// - saturating float-to-integer conversion (truncation toward zero, NaN gives 0, values beyond
//   the range give the nearest bound), never a raw cast;
// - the value of a hexadecimal digit;
// - float bit patterns, and hash bits in which 0.0 and -0.0 agree;
// - the one float-to-text routine used by the string builder, the JSON writer and the text forms
//   of the collections.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace zid
{

// The value of one hexadecimal digit (0-9, a-f, A-F), or -1 for any other character; one rule for
// every reader of hex escapes, colours and percent-encoded text.
constexpr int hexDigitValue(char32_t c) noexcept
{
    if (c >= U'0' && c <= U'9')
    {
        return static_cast<int>(c - U'0');
    }
    if (c >= U'a' && c <= U'f')
    {
        return static_cast<int>(c - U'a') + 10;
    }
    if (c >= U'A' && c <= U'F')
    {
        return static_cast<int>(c - U'A') + 10;
    }
    return -1;
}

constexpr int32_t wrapAdd(int32_t a, int32_t b) noexcept
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t wrapSub(int32_t a, int32_t b) noexcept
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t wrapMul(int32_t a, int32_t b) noexcept
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
constexpr int32_t wrapNeg(int32_t a) noexcept
{
    return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}
constexpr int64_t wrapAdd64(int64_t a, int64_t b) noexcept
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
constexpr int64_t wrapSub64(int64_t a, int64_t b) noexcept
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
constexpr int64_t wrapMul64(int64_t a, int64_t b) noexcept
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
// Logical (zero-filling) right shifts.
constexpr int32_t shiftRightUnsigned(int32_t v, int n) noexcept
{
    return static_cast<int32_t>(static_cast<uint32_t>(v) >> (n & 31));
}
constexpr int64_t shiftRightUnsigned64(int64_t v, int n) noexcept
{
    return static_cast<int64_t>(static_cast<uint64_t>(v) >> (n & 63));
}
// Left shifts whose overflow wraps instead of being undefined.
constexpr int32_t shiftLeft(int32_t v, int n) noexcept
{
    return static_cast<int32_t>(static_cast<uint32_t>(v) << (n & 31));
}
constexpr int64_t shiftLeft64(int64_t v, int n) noexcept
{
    return static_cast<int64_t>(static_cast<uint64_t>(v) << (n & 63));
}

// Truncates toward zero; NaN gives 0; values beyond the int range give INT32_MIN or INT32_MAX.
constexpr int32_t toInt(double v) noexcept
{
    if (v != v)
    {
        return 0;
    }
    if (v >= 2147483647.0)
    {
        return std::numeric_limits<int32_t>::max();
    }
    if (v <= -2147483648.0)
    {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(v);
}
constexpr int32_t toInt(float v) noexcept
{
    return toInt(static_cast<double>(v));
}

// The same rule for 64-bit results.
constexpr int64_t toLong(double v) noexcept
{
    if (v != v)
    {
        return 0;
    }
    if (v >= 9223372036854775807.0)
    {
        return std::numeric_limits<int64_t>::max();
    }
    if (v <= -9223372036854775808.0)
    {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(v);
}
constexpr int64_t toLong(float v) noexcept
{
    return toLong(static_cast<double>(v));
}

// The raw bit pattern of a float and back.
constexpr int32_t floatToRawIntBits(float v) noexcept
{
    return std::bit_cast<int32_t>(v);
}
constexpr float intBitsToFloat(int32_t bits) noexcept
{
    return std::bit_cast<float>(bits);
}
constexpr int64_t doubleToRawLongBits(double v) noexcept
{
    return std::bit_cast<int64_t>(v);
}
constexpr double longBitsToDouble(int64_t bits) noexcept
{
    return std::bit_cast<double>(bits);
}

// Bits for hashing a float that is compared by value: 0.0 and -0.0 compare equal, so both give
// the bits of 0.0.
constexpr int32_t floatHashBits(float v) noexcept
{
    return v == 0.0f ? 0 : std::bit_cast<int32_t>(v);
}

// The 32-bit identity hash of an object address (for collections that hash by identity).
inline int32_t identityHash(const void* p) noexcept
{
    const auto v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
    return static_cast<int32_t>(static_cast<uint32_t>(v ^ (v >> 32)));
}

// Longest text formatFloat/formatDouble write ("-2.2250738585072014E-308" is 24 characters).
constexpr int MAX_FLOAT_TEXT = 32;

// Writes the shortest decimal text that reads back as the same value, judged among values of the
// same precision:
// - "NaN", "Infinity", "-Infinity", "0.0", "-0.0";
// - 1e-3 <= |v| < 1e7 in plain notation with at least one digit on each side of the point
//   (0.001, 1.5, 100.0, 1234567.0);
// - otherwise one digit, ".", the other digits (at least one), "E" and the exponent (1.0E7,
//   1.0E-4, 1.4E-45).
// Where one significant digit would do, the closest two-digit decimal is used, so the smallest
// subnormals read 1.4E-45 and 4.9E-324. Returns the number of characters written to out, which
// must have room for MAX_FLOAT_TEXT characters. No allocation.
int formatFloat(float v, char* out) noexcept;
int formatDouble(double v, char* out) noexcept;

// Whether a number is written as a 64-bit integer (the JSON writers' test). Negative zero is not:
// "0" would read back as positive zero, and -0.0 is written exactly because it differs from 0.0.
inline bool isWholeLong(double v) noexcept
{
    return v == std::trunc(v) && v >= -9223372036854775808.0 && v < 9223372036854775808.0 &&
           !(v == 0.0 && std::signbit(v));
}

} // namespace zid
