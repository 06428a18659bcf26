#pragma once

// The match server's counters: the loop's parts add to them, counters() reads them from any
// thread. One lock; each addition holds it for a few increments.

#include "match/MatchServer.hpp"

#include <mutex>

namespace skyloftball::server
{

class SharedCounters
{
public:
    template <class F> void add(F&& f)
    {
        std::lock_guard<std::mutex> held(lock_);
        f(counts_);
    }

    MatchCounters read() const
    {
        std::lock_guard<std::mutex> held(lock_);
        return counts_;
    }

private:
    mutable std::mutex lock_;
    MatchCounters counts_;
};

} // namespace skyloftball::server
