#pragma once

// The server's caps read from the environment (the per-address limits of both halves): a whole
// number from 1 to 1,000,000.

#include "utils/Errors.hpp"

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>

namespace skyloftball::server
{

// The cap `text` of the environment variable `variable`. Throws zid::ArgumentError naming the
// variable and the bad text.
inline size_t capSetting(const char* variable, std::string_view text)
{
    size_t value = 0;
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failed != std::errc{} || end != text.data() + text.size() || value < 1 || value > 1000000)
    {
        throw zid::ArgumentError(std::string(variable) + " must be a whole number from 1 to 1000000, not \"" +
                                 std::string(text) + "\"");
    }
    return value;
}

} // namespace skyloftball::server
