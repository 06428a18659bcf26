#pragma once

// Processor families and word sizes, as they appear in library file names and load messages.
// Like Os, each wraps an enumerator so that it can carry its operations.

#include <string_view>

namespace zid
{

class Architecture
{
public:
    enum Value
    {
        x86,
        ARM,
        RISCV,
        LOONGARCH,
    };

    // The word size.
    class Bitness
    {
    public:
        enum Value
        {
            _32,
            _64,
            _128,
        };

        constexpr Bitness(Value v) noexcept : value(v) {}
        constexpr operator Value() const noexcept { return value; }

        // "" for _32, else the digits: "64", "128".
        constexpr std::string_view toSuffix() const noexcept
        {
            return value == _32 ? std::string_view() : digits();
        }
        // The digits of every word size, _32 included: "32", "64", "128" (used in messages).
        constexpr std::string_view digits() const noexcept
        {
            constexpr std::string_view DIGITS[] = {"32", "64", "128"};
            return DIGITS[value];
        }

    private:
        Value value;
    };

    constexpr Architecture(Value v) noexcept : value(v) {}
    constexpr operator Value() const noexcept { return value; }

    // "" for x86, else the name in lower case: "arm", "riscv", "loongarch".
    constexpr std::string_view toSuffix() const noexcept
    {
        constexpr std::string_view SUFFIXES[] = {"", "arm", "riscv", "loongarch"};
        return SUFFIXES[value];
    }
    // The enumerator's name: "x86", "ARM", "RISCV", "LOONGARCH".
    constexpr std::string_view name() const noexcept
    {
        constexpr std::string_view NAMES[] = {"x86", "ARM", "RISCV", "LOONGARCH"};
        return NAMES[value];
    }

private:
    Value value;
};

} // namespace zid
