#pragma once

// The match server's snapshot and result datagrams of an online match, checked and read in one
// pass. A snapshot of a match of n a side is accepted only when every key it must hold is there
// with its JSON type and
//   "positions" holds at least 4n numbers (x, y of each of the 2n members, team 1 first),
//   "frisbee" two numbers, "scores" two integers, "stallDirs" two strings,
//   "humans" two member indexes in 0..2n-1, "holder" and "chosen" below 2n (negative: none),
//   "randDir" 0 to 7 (an arrow) or -1 (none in view, as between two arrows), "successful" and
//   "events" arrays of integers and of strings;
// a result only with "winningTeam" 1 or 2, two integer "scores" and a text "reason". Numbers are
// finite and within the float range; 32-bit integers within their range. Member names match
// exactly (the first of a repeated name counts).
//
// The check allocates nothing and never throws, so the receive thread, the frame that applies a
// snapshot, the fuzz target and the match server's tests share it. The views a read fills in point
// into the checked document and stay valid while it lives.

#include <array>
#include <cstdint>
#include <string_view>

namespace zid
{
class JsonValue;
}

namespace skyloftball::link
{

class SnapshotCheck
{
public:
    static constexpr int32_t MIN_TEAM_SIZE = 2;
    static constexpr int32_t MAX_TEAM_SIZE = 7;
    static constexpr int32_t MAX_MEMBERS = 2 * MAX_TEAM_SIZE;

    // One snapshot as plain values. Only the first 2n entries of `positions` (as x, y pairs) are
    // filled.
    struct Snapshot
    {
        int64_t matchId = 0;
        int32_t teamSize = 0;
        std::array<float, 2 * MAX_MEMBERS> positions{};
        std::array<float, 2> frisbee{};
        std::array<int32_t, 2> humans{};
        int32_t holder = -1;
        int32_t chosen = -1;
        std::array<int32_t, 2> scores{};
        int32_t stall = 0;
        int32_t randDir = 0;
        std::u16string_view direction;
        std::array<std::u16string_view, 2> stallDirs;
        // The "successful" array (its elements checked as 32-bit integers) and the "events" array
        // (its elements checked as strings).
        const zid::JsonValue* successful = nullptr;
        const zid::JsonValue* events = nullptr;
        bool humansCanMove = false;
    };

    struct Result
    {
        int64_t matchId = 0;
        int32_t winningTeam = 0;
        std::array<int32_t, 2> scores{};
        std::u16string_view reason;
    };

    // Reads `json` as a snapshot of a match of `teamSize` a side. Empty when it meets the rules
    // above (then `out` holds it); otherwise the first fault found, as a short text (`out` is then
    // left partly filled). A team size outside 2..7 fails every snapshot.
    static std::u16string_view readSnapshot(const zid::JsonValue& json, int32_t teamSize,
                                            Snapshot& out) noexcept;
    // Reads `json` as a result; the same contract.
    static std::u16string_view readResult(const zid::JsonValue& json, Result& out) noexcept;

    // The member of `object` named exactly `name` (the first when it repeats), or none.
    static const zid::JsonValue* member(const zid::JsonValue& object, std::u16string_view name) noexcept;
};

} // namespace skyloftball::link
