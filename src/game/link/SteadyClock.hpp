#pragma once

// The steady clock in nanoseconds: what the link's and the online match's injectable clocks read
// when a test gives them none.

#include <chrono>
#include <cstdint>

namespace skyloftball::link
{

inline int64_t steadyNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace skyloftball::link
