#pragma once

// The parts of a match input datagram that the flat datagram reader cannot take: the list of
// recent presses, a JSON array of [number, "letter"] pairs. The splitter takes that one member out
// of the object's text, reads it strictly and leaves the rest for the flat reader, so every other
// key is checked exactly as in any other datagram.
//
// Threads: plain functions of their arguments.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skyloftball::server
{

// At most this many presses ride in one input datagram.
inline constexpr size_t MAX_PRESSES = 10;

// The sixteen action letters a press may name.
inline constexpr std::string_view PRESS_LETTERS = "WASDQECZIJKLUON.";

struct Press
{
    int64_t number = 0; // 1 to 2^31 - 1
    char letter = 'W';

    bool operator==(const Press&) const = default;
};

struct SplitPresses
{
    // The object's text without its "presses" member (the whole text when it has none).
    std::string rest;
    std::vector<Press> presses;
    bool present = false;
};

// Takes the top-level "presses" member out of `text`. None when that member is there but is not a
// list of at most MAX_PRESSES pairs of a number 1 to 2^31 - 1 and one of PRESS_LETTERS. Text that
// is no JSON object comes back whole, for the flat reader to refuse.
std::optional<SplitPresses> splitPresses(std::string_view text);

} // namespace skyloftball::server
