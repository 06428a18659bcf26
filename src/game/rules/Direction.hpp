#pragma once

// The eight flight directions of the field, fixed to the screen (y up), and the words the stall
// duel stores besides them. The index of a direction is what a wandering member keeps in its
// `move_` field; the word is what the match server names in its snapshots.

#include <cstdint>
#include <string_view>

namespace skyloftball::rules
{

// Empty: nothing flies (or no answer yet). Incorrect: a duel answer with a wrong key.
enum class Direction : int8_t
{
    Empty = -1,
    Forward = 0,
    ReverseForward = 1,
    Left = 2,
    Right = 3,
    LeftDiagonal = 4,
    ReverseLeftDiagonal = 5,
    RightDiagonal = 6,
    ReverseRightDiagonal = 7,
    Incorrect = 8,
};

// True for the eight directions, false for Empty and Incorrect.
constexpr bool isFlightDirection(Direction d) noexcept
{
    return d >= Direction::Forward && d <= Direction::ReverseRightDiagonal;
}

// The index 0 to 7 of a flight direction; -1 for the other words.
constexpr int directionIndex(Direction d) noexcept
{
    return isFlightDirection(d) ? static_cast<int>(d) : -1;
}

// The direction of an index 0 to 7; Empty for any other index.
constexpr Direction directionOfIndex(int index) noexcept
{
    return index >= 0 && index <= 7 ? static_cast<Direction>(index) : Direction::Empty;
}

// Unit step of a direction on each axis (-1, 0 or +1); 0, 0 for the other words.
int directionStepX(Direction d) noexcept;
int directionStepY(Direction d) noexcept;

// The word of a direction: "Forward", ..., "Incorrect"; the empty text for Empty.
std::u16string_view directionName(Direction d) noexcept;

// The direction a word names; Empty for the empty text and for any text that names none.
Direction directionFromName(std::u16string_view name) noexcept;

} // namespace skyloftball::rules
