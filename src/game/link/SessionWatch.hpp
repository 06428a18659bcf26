#pragma once

// Whether the match server still holds the link's session. A server that lost it (killed,
// crashed, rebooted) sends no close_notify and drops every record of the old session unread, so
// silence is the only sign: after KEEP_ALIVE_GAP without a datagram the link sends KEEP_ALIVE,
// which the server answers at once over the session; after LOST_AFTER without any datagram
// (three keep-alives unanswered) the session counts as lost. A probe (a lobby or a match being
// entered) asks at once and gives the answer PROBE_WAIT, unless word came within FRESH.
//
// Any datagram counts as the answer: the server sends only over sessions it holds. A live match
// hears snapshots many times a second, so it sends no keep-alives.
//
// Times are monotonic nanoseconds, any origin; the watch only compares them. Not thread-safe:
// its owner locks.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

namespace skyloftball::link
{

// The keep-alive, and the server's answer to it (the same text).
inline constexpr std::string_view KEEP_ALIVE = R"({"game":"skyloftball","alive":true})";

class SessionWatch
{
public:
    static constexpr int64_t KEEP_ALIVE_GAP = 3'000'000'000;
    static constexpr int64_t LOST_AFTER = 10'000'000'000;
    static constexpr int64_t PROBE_WAIT = 1'500'000'000;
    static constexpr int64_t FRESH = 1'000'000'000;

    enum class Step : uint8_t
    {
        Wait,
        SendKeepAlive,
        Lost,
    };

    // A session opened at `now` (its handshake counts as word from the server).
    void start(int64_t now) noexcept
    {
        heardAt = now;
        askedAt = now;
        probedAt.reset();
    }
    void heard(int64_t now) noexcept
    {
        heardAt = now;
        probedAt.reset();
    }
    // True when the keep-alive is to go now; a second probe keeps the first one's deadline.
    bool probe(int64_t now) noexcept
    {
        if (now - heardAt < FRESH)
        {
            return false;
        }
        if (!probedAt)
        {
            probedAt = now;
        }
        askedAt = now;
        return true;
    }
    // What is due at `now`; SendKeepAlive counts as sent.
    Step step(int64_t now) noexcept
    {
        if (now - heardAt >= LOST_AFTER || (probedAt && now - *probedAt >= PROBE_WAIT))
        {
            return Step::Lost;
        }
        if (now - std::max(heardAt, askedAt) >= KEEP_ALIVE_GAP)
        {
            askedAt = now;
            return Step::SendKeepAlive;
        }
        return Step::Wait;
    }
    // How long until step() may give something other than Wait (0 when it may now).
    int64_t untilNext(int64_t now) const noexcept
    {
        int64_t next = std::min(heardAt + LOST_AFTER, std::max(heardAt, askedAt) + KEEP_ALIVE_GAP);
        if (probedAt)
        {
            next = std::min(next, *probedAt + PROBE_WAIT);
        }
        return std::max<int64_t>(0, next - now);
    }

private:
    int64_t heardAt = 0;
    int64_t askedAt = 0;
    std::optional<int64_t> probedAt;
};

} // namespace skyloftball::link
