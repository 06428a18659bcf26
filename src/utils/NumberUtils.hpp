#pragma once

// Float bit rules of the maths values and the packed vertex colour.
//
// A packed vertex colour is an ABGR8888 int whose bit 24 (the lowest alpha bit) is cleared and
// whose bits are then read as a float: with that bit clear the exponent bits are never all ones,
// so the packed value is never NaN or infinite and survives being copied as a float. Alpha keeps
// seven bits; unpacking widens 254 back to 255.
//
// All functions are pure and may be called from any thread.

#include "utils/Numbers.hpp"

#include <cstdint>

namespace zid
{

class NumberUtils
{
public:
    NumberUtils() = delete;

    // The bit pattern with every NaN replaced by the canonical 0x7FC00000: NaNs agree with each
    // other, 0.0 and -0.0 differ. Value types compare and hash their floats through this.
    static constexpr int32_t floatToIntBits(float value) noexcept
    {
        return value != value ? 0x7FC00000 : floatToRawIntBits(value);
    }

    // The raw bit pattern, unaltered (NaN payloads differ).
    static constexpr int32_t floatToRawIntBits(float value) noexcept { return zid::floatToRawIntBits(value); }

    // Packs an ABGR8888 int into a vertex colour: bit 24 cleared, bits read as a float.
    static constexpr float intToFloatColor(int32_t value) noexcept
    {
        return intBitsToFloat(static_cast<int32_t>(static_cast<uint32_t>(value) & 0xFEFFFFFFu));
    }

    // Unpacks a vertex colour into an ABGR8888 int: the alpha byte n becomes
    // n | trunc(n * 1.003937005996704f), which turns 254 into 255 and keeps every other byte.
    static constexpr int32_t floatToIntColor(float value) noexcept
    {
        const auto bits = static_cast<uint32_t>(zid::floatToRawIntBits(value));
        const uint32_t alpha = bits >> 24;
        const auto widened = static_cast<uint32_t>(toInt(static_cast<float>(alpha) * 1.003937005996704f));
        const uint32_t newAlpha = (alpha | widened) & 0xFFu;
        return static_cast<int32_t>((bits & 0x00FFFFFFu) | (newAlpha << 24));
    }
};

} // namespace zid
