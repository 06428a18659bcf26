#pragma once

// The one way the end-to-end runs wait: poll a condition until it holds or a time-out passes.
// Nothing in the runs sleeps a fixed time to let the game catch up; every wait names what it waits
// for, so a loaded machine only makes a run slower, never wrong.

#include <chrono>
#include <thread>

namespace skyloftball::e2e
{

// Time-outs generous enough for a loaded CI machine; a run that passes takes far less.
inline constexpr std::chrono::milliseconds START_LIMIT{30000};
inline constexpr std::chrono::milliseconds STEP_LIMIT{20000};
// Pictures wait longer: the attract match's players may stand on a text through a stall count.
inline constexpr std::chrono::milliseconds PICTURE_LIMIT{40000};

// Calls `condition` every `every` until it gives true or `limit` has passed; gives its last
// answer (one more call after the limit, so a condition met at the last moment counts).
template <typename Condition>
bool waitUntil(Condition&& condition, std::chrono::milliseconds limit,
               std::chrono::milliseconds every = std::chrono::milliseconds(50))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until)
    {
        if (condition())
        {
            return true;
        }
        std::this_thread::sleep_for(every);
    }
    return condition();
}

} // namespace skyloftball::e2e
