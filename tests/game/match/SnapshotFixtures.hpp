#pragma once

// Snapshot and result datagrams of the match server as texts, member by member, so that a case
// replaces or removes one member of a good one.

#include "game/link/LinkShared.hpp"
#include "utils/JsonReader.hpp"
#include "utils/JsonValue.hpp"
#include "utils/Text.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace skyloftball::testing
{

class DatagramText
{
public:
    DatagramText& set(const std::string& key, std::string value)
    {
        for (auto& [k, v] : members)
        {
            if (k == key)
            {
                v = std::move(value);
                return *this;
            }
        }
        members.emplace_back(key, std::move(value));
        return *this;
    }
    DatagramText& remove(const std::string& key)
    {
        std::erase_if(members, [&key](const auto& m) { return m.first == key; });
        return *this;
    }
    std::string text() const
    {
        std::string out = "{";
        for (const auto& [k, v] : members)
        {
            out += (out.size() > 1 ? "," : "") + ("\"" + k + "\":") + v;
        }
        return out + "}";
    }
    std::shared_ptr<const zid::JsonValue> json() const
    {
        zid::JsonReader reader;
        return std::shared_ptr<const zid::JsonValue>(reader.parse(zid::fromUtf8(text())));
    }
    // As the receive thread stores it for a match of `teamSize` a side; none when it fails the
    // check.
    std::shared_ptr<const link::CheckedSnapshot> checked(int32_t teamSize) const
    {
        return link::CheckedSnapshot::check(json(), teamSize);
    }

    std::vector<std::pair<std::string, std::string>> members;
};

// "x0,y0,x1,y1,..." for 2n members: member i at (100 + 10i, 50 + 5i), moved by `shift`.
inline std::string positionsOf(int n, float shift = 0)
{
    std::string out = "[";
    for (int i = 0; i < 2 * n; ++i)
    {
        out += (i > 0 ? "," : "") + std::to_string(100 + 10 * i + static_cast<double>(shift)) + "," +
               std::to_string(50 + 5 * i + static_cast<double>(shift));
    }
    return out + "]";
}

// A good snapshot of match `matchId` of n a side: nobody holds the frisbee, no stall, no events.
inline DatagramText snapshotOf(int n, int64_t matchId = 7)
{
    DatagramText d;
    d.set("game", "\"skyloftball\"")
        .set("match_id", std::to_string(matchId))
        .set("positions", positionsOf(n))
        .set("frisbee", "[300.5,200]")
        .set("humans", "[0," + std::to_string(n) + "]")
        .set("holder", "-1")
        .set("chosen", "-1")
        .set("scores", "[0,0]")
        .set("stall", "0")
        .set("randDir", "0")
        .set("direction", "\"\"")
        .set("stallDirs", "[\"\",\"\"]")
        .set("successful", "[]")
        .set("humansCanMove", "true")
        .set("events", "[]");
    return d;
}

inline DatagramText resultOf(int winningTeam, const std::string& reason, int64_t matchId = 7)
{
    DatagramText d;
    d.set("game", "\"skyloftball\"")
        .set("match_id", std::to_string(matchId))
        .set("winningTeam", std::to_string(winningTeam))
        .set("scores", "[5,3]")
        .set("reason", "\"" + reason + "\"");
    return d;
}

} // namespace skyloftball::testing
