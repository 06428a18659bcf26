/*
 * Converts directions to words and unit steps through one table whose row number is the
 * enumerator's value, so a reordered row would silently change both. A word is turned back by
 * searching the same table, which keeps the two conversions inverse.
 */
#include "game/rules/Direction.hpp"

#include <array>

namespace skyloftball::rules
{

namespace
{

struct DirectionRow
{
    std::u16string_view name;
    int x;
    int y;
};

constexpr std::array<DirectionRow, 9> ROWS = {{
    {u"Forward", 1, 0},
    {u"Reverse Forward", -1, 0},
    {u"Left", 0, 1},
    {u"Right", 0, -1},
    {u"Left Diagonal", 1, 1},
    {u"Reverse Left Diagonal", -1, -1},
    {u"Right Diagonal", 1, -1},
    {u"Reverse Right Diagonal", -1, 1},
    {u"Incorrect", 0, 0},
}};

} // namespace

int directionStepX(Direction d) noexcept
{
    return isFlightDirection(d) ? ROWS[static_cast<size_t>(d)].x : 0;
}

int directionStepY(Direction d) noexcept
{
    return isFlightDirection(d) ? ROWS[static_cast<size_t>(d)].y : 0;
}

std::u16string_view directionName(Direction d) noexcept
{
    // Empty is -1 and would index before the table; Incorrect passes, as it has row 8.
    if (d == Direction::Empty)
    {
        return {};
    }
    return ROWS[static_cast<size_t>(d)].name;
}

Direction directionFromName(std::u16string_view name) noexcept
{
    for (size_t i = 0; i < ROWS.size(); ++i)
    {
        if (ROWS[i].name == name)
        {
            return static_cast<Direction>(i);
        }
    }
    return Direction::Empty;
}

} // namespace skyloftball::rules
