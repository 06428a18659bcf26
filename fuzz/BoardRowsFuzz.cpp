// A board's reply body on arbitrary bytes, for every board: cutting and checking never throw; each
// kept row has every field its board reads, whole numbers where the board reads one (the time,
// team size and score limit in 32 bits, the ids in 64) and no empty piece at its end; kept and
// dropped rows together are the body's rows.

#include "game/online/ReplyRows.hpp"
#include "utils/Text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace
{

using namespace skyloftball;

// The fields a board reads as numbers: 32-bit ones, then the 64-bit id (or none).
struct Numbers
{
    BoardKind kind;
    std::initializer_list<size_t> small;
    int id;
};

void check(std::u16string_view body, const Numbers& numbers)
{
    const CheckedRows checked = readRows(body, numbers.kind);
    const size_t pieces = cutPieces(body, u';').size();
    if (checked.rows.size() + checked.dropped > (pieces == 0 ? 1 : pieces))
    {
        std::abort();
    }
    for (const auto& row : checked.rows)
    {
        if (row.size() < fieldCount(numbers.kind) || row.back().empty())
        {
            std::abort();
        }
        for (const size_t i : numbers.small)
        {
            if (!readNumber32(row[i]))
            {
                std::abort();
            }
        }
        if (numbers.id >= 0 && !readNumber64(row[static_cast<size_t>(numbers.id)]))
        {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::u16string body = zid::fromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    const Numbers boards[] = {{BoardKind::Time, {2}, -1},
                              {BoardKind::Level, {}, -1},
                              {BoardKind::Online, {0, 2, 3, 4}, -1},
                              {BoardKind::Matches, {0, 1}, 3},
                              {BoardKind::YourMatches, {0, 1}, 3},
                              {BoardKind::Tournaments, {}, 3},
                              {BoardKind::YourTournaments, {}, 0}};
    for (const Numbers& board : boards)
    {
        check(body, board);
    }
    return 0;
}
