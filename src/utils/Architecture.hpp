#pragma once

// Processor families and word sizes, as they appear in library file names and load messages.

#include <string_view>

namespace zid
{

enum class Architecture
{
    x86,
    ARM,
    RISCV,
    LOONGARCH,
};

// The word size.
enum class Bitness
{
    _32,
    _64,
    _128,
};

// "" for x86, else the name in lower case: "arm", "riscv", "loongarch".
constexpr std::string_view toSuffix(Architecture architecture) noexcept
{
    constexpr std::string_view SUFFIXES[] = {"", "arm", "riscv", "loongarch"};
    return SUFFIXES[static_cast<int>(architecture)];
}

// The member's name: "x86", "ARM", "RISCV", "LOONGARCH".
constexpr std::string_view toString(Architecture architecture) noexcept
{
    constexpr std::string_view NAMES[] = {"x86", "ARM", "RISCV", "LOONGARCH"};
    return NAMES[static_cast<int>(architecture)];
}

// The digits of every word size, _32 included: "32", "64", "128" (used in messages).
constexpr std::string_view digits(Bitness bitness) noexcept
{
    constexpr std::string_view DIGITS[] = {"32", "64", "128"};
    return DIGITS[static_cast<int>(bitness)];
}

// "" for _32, else the digits: "64", "128".
constexpr std::string_view toSuffix(Bitness bitness) noexcept
{
    return bitness == Bitness::_32 ? std::string_view() : digits(bitness);
}

} // namespace zid
