#pragma once

// Snapshots of a seven-a-side online match of id 7 for the online benchmarks, and their store
// into the slots as the receive thread makes it once it has read one.

#include "game/Skyloftball.hpp"
#include "game/link/SnapshotCheck.hpp"
#include "game/match/OnlineMatch.hpp"
#include "utils/JsonValue.hpp"

#include <memory>
#include <stdexcept>
#include <string>

namespace skyloftball::bench
{

inline constexpr int SNAPSHOT_TEAM_SIZE = 7;

// The snapshot of `frame`: every member a little further along (a cycle of seven), the frisbee
// held, a stall of 3 with both duel directions and two events.
inline std::string snapshotText(int frame)
{
    std::string positions;
    for (int i = 0; i < 4 * SNAPSHOT_TEAM_SIZE; ++i)
    {
        positions += (i > 0 ? "," : "") + std::to_string(100 + 3 * i + frame % 7) + ".5";
    }
    return "{\"game\":\"skyloftball\",\"match_id\":7,\"positions\":[" + positions +
           "],\"frisbee\":[300.25,200],\"humans\":[3,10],\"holder\":9,\"chosen\":-1,\"scores\":[4,5],"
           "\"stall\":3,\"randDir\":5,\"direction\":\"\",\"stallDirs\":[\"Reverse Left "
           "Diagonal\",\"Incorrect\"],"
           "\"successful\":[2],\"humansCanMove\":true,\"events\":[\"catch\",\"toss\"]}";
}

// As the receive thread stores a snapshot it has checked: the JSON with its values.
inline void storeSnapshot(const std::shared_ptr<const zid::JsonValue>& snapshot)
{
    auto checked = link::CheckedSnapshot::check(snapshot, SNAPSHOT_TEAM_SIZE);
    if (checked == nullptr)
    {
        throw std::runtime_error("the benchmark's snapshot fails the check");
    }
    Skyloftball::latestSnapshot.store(std::move(checked));
}

} // namespace skyloftball::bench
