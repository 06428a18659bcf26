/*
 * Turns the growing trace file into TracedState values. The template readNew takes the bytes past
 * `offset` from readAppended, cuts them into lines and passes each to parseTraceLine; the newest
 * state that parses stays in `last`. latest and waitForSteps both read through that path, so a
 * line consumed by one is not read again by the other.
 */
#include "GameTrace.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace skyloftball::e2e
{

// The pointer goes into `members`, so it holds only until this state is changed; for the state
// from latest() that is the next read.
const TracedMember* TracedState::member(int id) const
{
    for (const TracedMember& m : members)
    {
        if (m.id == id)
        {
            return &m;
        }
    }
    return nullptr;
}

std::optional<TracedState> parseTraceLine(const std::string& line)
{
    const size_t bar = line.find('|');
    // rfind from position 0 tests the start of the line alone.
    if (line.rfind("step=", 0) != 0 || bar == std::string::npos)
    {
        return std::nullopt;
    }
    TracedState state;
    std::istringstream fields(line.substr(0, bar));
    for (std::string field; fields >> field;)
    {
        const size_t equals = field.find('=');
        if (equals == std::string::npos)
        {
            return std::nullopt;
        }
        const std::string key = field.substr(0, equals);
        const std::string value = field.substr(equals + 1);
        // atoll stops at the first non-digit and gives 0 for plain text, so a score of "3:2" is 3
        // here and is parsed again in its own branch.
        const long long number = std::atoll(value.c_str());
        const int n = static_cast<int>(number);
        if (key == "step")
        {
            state.step = number;
        }
        else if (key == "scene")
        {
            state.scene = n;
        }
        else if (key == "builds")
        {
            state.builds = number;
        }
        else if (key == "pause")
        {
            state.pause = n != 0;
        }
        else if (key == "holder")
        {
            state.holder = n;
        }
        else if (key == "frisbee")
        {
            state.frisbee = n;
        }
        else if (key == "player")
        {
            state.player = n;
        }
        else if (key == "player2")
        {
            state.player2 = n;
        }
        else if (key == "score")
        {
            if (std::sscanf(value.c_str(), "%d:%d", &state.score1, &state.score2) != 2)
            {
                return std::nullopt;
            }
        }
        else if (key == "stall")
        {
            state.stall = n != 0;
        }
        else if (key == "arrow")
        {
            state.arrow = n;
        }
        else if (key == "count")
        {
            state.count = n;
        }
        else if (key == "won")
        {
            state.won = n != 0;
        }
        else if (key == "lost")
        {
            state.lost = n != 0;
        }
        else if (key == "health")
        {
            state.health = n;
        }
    }
    std::istringstream members(line.substr(bar + 1));
    for (std::string item; members >> item;)
    {
        TracedMember m;
        int thrown = 0;
        // An item "4,f,120.5,80,1" gives id 4, kind 'f', x 120.5, y 80 and thrown; an item short
        // of five values rejects the whole line.
        if (std::sscanf(item.c_str(), "%d,%c,%f,%f,%d", &m.id, &m.kind, &m.x, &m.y, &thrown) != 5)
        {
            return std::nullopt;
        }
        m.thrown = thrown != 0;
        state.members.push_back(m);
    }
    return state;
}

void GameTrace::readAppended(std::string& chunk)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
    {
        return;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size <= static_cast<std::streamoff>(offset))
    {
        return;
    }
    in.seekg(static_cast<std::streamoff>(offset));
    chunk.resize(static_cast<size_t>(size - static_cast<std::streamoff>(offset)));
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    // `offset` advances by the bytes really read, so a short read leaves the rest for the next
    // call.
    chunk.resize(static_cast<size_t>(in.gcount()));
    offset += chunk.size();
}

const TracedState& GameTrace::latest()
{
    readNew([](const TracedState&) {});
    return last;
}

bool GameTrace::waitForSteps(int64_t from, int64_t steps, std::chrono::milliseconds limit)
{
    // One line may cover several steps, hence >=: from 100 with 5 steps, a line at 107 satisfies
    // it.
    return waitFor([&](const TracedState& state) { return state.step >= from + steps; }, limit).has_value();
}

} // namespace skyloftball::e2e
