#pragma once

// How long the match server may stay silent while the game waits on it. A live match hears a
// snapshot many times a second and a lobby with the other player in it hears that player's
// presence every frame, so SILENCE_LIMIT without a word means the server, or the way to it, is
// gone; a receive time-out of the link alone says nothing, since other datagrams may still come.
//
// The caller gives the time (monotonic nanoseconds, any origin) and a token that changes whenever
// word came (a new snapshot object, a count of datagrams); the watch only compares them. Main
// thread only.

#include <cstdint>

namespace skyloftball::link
{

class SilenceWatch
{
public:
    static constexpr int64_t SILENCE_LIMIT = 10'000'000'000;

    // Watches from `now` on, with `token` as the last word heard.
    void start(int64_t now, uint64_t token) noexcept
    {
        running = true;
        heardAt = now;
        heard = token;
    }
    void stop() noexcept { running = false; }
    bool isRunning() const noexcept { return running; }

    // Notes `token` at `now`; true, once, when it has stayed the same for SILENCE_LIMIT (the
    // watch stops then).
    bool silent(int64_t now, uint64_t token) noexcept
    {
        if (!running)
        {
            return false;
        }
        if (token != heard)
        {
            heard = token;
            heardAt = now;
            return false;
        }
        if (now - heardAt < SILENCE_LIMIT)
        {
            return false;
        }
        running = false;
        return true;
    }

private:
    bool running = false;
    int64_t heardAt = 0;
    uint64_t heard = 0;
};

} // namespace skyloftball::link
