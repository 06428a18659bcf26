#pragma once

// Readers of the plain-text reply bodies of the web service: single numbers, flags and colours,
// the fields of one answer and the rows of a board. A body is cut into rows at ";" and rows into
// fields at ","; pieces inside and at the start are kept even when empty, empty pieces at the end
// are dropped, and a text without the separator is one piece.
//
// The row check makes sure a board's table holds what its screen and its row actions read: a row
// is kept only when it has every field its board reads (more may follow and are kept) and whole
// numbers where a number is read (times, team sizes and score limits in 32 bits, ids in 64).
// Other rows are dropped one by one and counted, so no screen meets a short row and the good
// rows of a reply still show.
//
// Pure functions of their input: any thread (the reply listeners run them on the HTTP workers).

#include "graphics/Color.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skyloftball
{

// A board's table: rows of field texts.
using Rows = std::vector<std::vector<std::u16string>>;

// Cuts `text` at `separator` by the rule above; the views point into `text`.
std::vector<std::u16string_view> cutPieces(std::u16string_view text, char16_t separator);

// A signed 32-bit decimal number: an optional sign and digits, nothing around them.
std::optional<int32_t> readNumber32(std::u16string_view text) noexcept;
// The same within 64 bits (match and tournament ids).
std::optional<int64_t> readNumber64(std::u16string_view text) noexcept;
// "true" in any mix of cases; every other text is false.
bool readFlag(std::u16string_view text) noexcept;
// An RRGGBB or RRGGBBAA colour, optionally after "#", as Color::valueOf reads it; none when the
// text is too short or a pair read is not hexadecimal.
std::optional<zid::Color> readColour(std::u16string_view text);

// The boards whose rows are checked here, one per mode word.
enum class BoardKind : uint8_t
{
    // rank, name, time in frames (a number)
    Time,
    // rank, name, highest level reached
    Level,
    // rank, name, online matches won, lost, tournaments won (all but the name numbers)
    Online,
    // team size, score limit (numbers), shown text, match id, player 1 starts
    Matches,
    // as Matches, then (unread), host, label
    YourMatches,
    // team size, score limit, brackets, tournament id, creator or friend
    Tournaments,
    // tournament id, team size, score limit, brackets
    YourTournaments,
};

// The board of mode word `mode` ("time", "level", "online", "matches", "yourmatches",
// "tournaments", "yourtournaments"); none for another word.
std::optional<BoardKind> boardKindOf(std::u16string_view mode) noexcept;
// Whether the first row of a `kind` board may be the player's own (the three leaderboards).
bool hasOwnRow(BoardKind kind) noexcept;

// The fields a row of `kind` must have.
size_t fieldCount(BoardKind kind) noexcept;

// A board's rows after the check, with the number of rows dropped by it.
struct CheckedRows
{
    Rows rows;
    size_t dropped = 0;
};

// The rows of a board's reply, checked row by row. An empty body (or one of nothing but
// separators) is a board without rows and drops nothing.
CheckedRows readRows(std::u16string_view body, BoardKind kind);

// The answer to the next-opponent request: the first six fields of the body (more may follow).
struct NextOpponent
{
    std::u16string opponent;
    int64_t matchId = 0;
    std::u16string host;
    int32_t teamSize = 0;
    int32_t scoreLimit = 0;
    bool player1Starts = false;
};
// None when a field is missing or a number does not read.
std::optional<NextOpponent> readNextOpponent(std::u16string_view body);

} // namespace skyloftball
