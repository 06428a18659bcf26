#pragma once

// The operating systems the engine knows, each with the prefix and extension of its library
// files. Os wraps an enumerator so that it can carry those operations: Os::Linux converts to an
// Os, and an Os compares with and switches on its enumerators.

#include <string_view>

namespace zid
{

class Os
{
public:
    enum Value
    {
        Windows,
        Linux,
        MacOsX,
        Android,
        IOS,
    };

    constexpr Os(Value v) noexcept : value(v) {}
    constexpr operator Value() const noexcept { return value; }

    // "", "lib", "lib", "lib", "" in enumerator order.
    constexpr std::string_view getLibPrefix() const noexcept
    {
        return value == Windows || value == IOS ? std::string_view() : std::string_view("lib");
    }
    // "dll", "so", "dylib", "so", "".
    constexpr std::string_view getLibExtension() const noexcept
    {
        switch (value)
        {
        case Windows:
            return "dll";
        case Linux:
        case Android:
            return "so";
        case MacOsX:
            return "dylib";
        case IOS:
            break;
        }
        return {};
    }
    // The enumerator's name.
    constexpr std::string_view name() const noexcept
    {
        constexpr std::string_view NAMES[] = {"Windows", "Linux", "MacOsX", "Android", "IOS"};
        return NAMES[value];
    }

private:
    Value value;
};

} // namespace zid
