#pragma once

// The operating systems the engine knows, each with the prefix and extension of its library files.

#include <string_view>

namespace zid
{

enum class Os
{
    Windows,
    Linux,
    MacOsX,
    Android,
    IOS,
};

// "", "lib", "lib", "lib", "" in member order.
constexpr std::string_view libPrefix(Os os) noexcept
{
    return os == Os::Windows || os == Os::IOS ? std::string_view() : std::string_view("lib");
}

// "dll", "so", "dylib", "so", "".
constexpr std::string_view libExtension(Os os) noexcept
{
    switch (os)
    {
    case Os::Windows:
        return "dll";
    case Os::Linux:
    case Os::Android:
        return "so";
    case Os::MacOsX:
        return "dylib";
    case Os::IOS:
        break;
    }
    return {};
}

// The member's name.
constexpr std::string_view toString(Os os) noexcept
{
    constexpr std::string_view NAMES[] = {"Windows", "Linux", "MacOsX", "Android", "IOS"};
    return NAMES[static_cast<int>(os)];
}

} // namespace zid
