#pragma once

// The game's own state as its trace file reports it (the program writes one line after every
// frame that ran game steps when SKYLOFTBALL_TRACE names a file; GameProcess always asks for
// one). Runs steer by it where a picture is ambiguous (a disc covered by another, a frisbee at a
// holder's side) and count waits in the game's steps, which a loaded machine slows down. Owned
// by one test; not thread-safe.

#include "Waiting.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace skyloftball::e2e
{

// One member of the match model on the field.
struct TracedMember
{
    int id = -1;
    // '1' and '2' the teams, 'f' the match's frisbee, 'p' the level's player, 'T' 'F' 'S' 'E' its
    // targets, frisbees, shields and enemies, '-' any other.
    char kind = '-';
    float x = 0;
    float y = 0;
    // A level's frisbee in flight.
    bool thrown = false;
};

// One line of the trace.
struct TracedState
{
    // Game steps run since the program started; -1 before the first line.
    int64_t step = -1;
    int scene = -1;
    // Scene builds so far (a screen built again counts too).
    int64_t builds = 0;
    bool pause = false;
    int holder = -1;
    int frisbee = -1;
    int player = -1;
    int player2 = -1;
    int score1 = 0;
    int score2 = 0;
    bool stall = false;
    // The stall duel's arrow, 0 to 7; -1 while none shows.
    int arrow = -1;
    // The stall count.
    int count = 0;
    bool won = false;
    bool lost = false;
    int health = 0;
    std::vector<TracedMember> members;

    bool known() const { return step >= 0; }
    const TracedMember* member(int id) const;
};

// Parses one trace line; none when it is not one.
std::optional<TracedState> parseTraceLine(const std::string& line);

class GameTrace
{
public:
    explicit GameTrace(std::filesystem::path file_) : file(std::move(file_)) {}

    // The newest state the game has written (unknown before its first line).
    const TracedState& latest();
    // Calls `seen` with each state the game has written since the last read, oldest first.
    template <typename Seen> void readNew(Seen&& seen);
    // Waits until a line written from now on, or the newest one, satisfies `condition`; that
    // line, or none after `limit`.
    template <typename Condition>
    std::optional<TracedState> waitFor(Condition&& condition, std::chrono::milliseconds limit);
    // Waits until the game has run `steps` steps after `from` (a state's step); false after
    // `limit`.
    bool waitForSteps(int64_t from, int64_t steps, std::chrono::milliseconds limit);

private:
    // The bytes appended to the file since the last call.
    void readAppended(std::string& chunk);

    std::filesystem::path file;
    std::uintmax_t offset = 0;
    std::string partial;
    TracedState last;
};

template <typename Seen> void GameTrace::readNew(Seen&& seen)
{
    std::string chunk;
    readAppended(chunk);
    partial += chunk;
    size_t begin = 0;
    for (size_t end = partial.find('\n'); end != std::string::npos; end = partial.find('\n', begin))
    {
        if (std::optional<TracedState> state = parseTraceLine(partial.substr(begin, end - begin)))
        {
            last = std::move(*state);
            seen(last);
        }
        begin = end + 1;
    }
    partial.erase(0, begin);
}

template <typename Condition>
std::optional<TracedState> GameTrace::waitFor(Condition&& condition, std::chrono::milliseconds limit)
{
    std::optional<TracedState> found;
    if (last.known() && condition(static_cast<const TracedState&>(last)))
    {
        found = last;
    }
    waitUntil(
        [&]
        {
            readNew(
                [&](const TracedState& state)
                {
                    if (!found && condition(state))
                    {
                        found = state;
                    }
                });
            return found.has_value();
        },
        limit, std::chrono::milliseconds(2));
    return found;
}

} // namespace skyloftball::e2e
