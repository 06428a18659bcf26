#pragma once

// Counts heap allocations (global operator new) made by the current thread while a
// CountAllocations object is alive. Link AllocationCounter.cpp into the test program: it replaces
// the global operator new and delete.

namespace alloccount
{

void start() noexcept;
long stop() noexcept;

class CountAllocations
{
public:
    CountAllocations() noexcept { start(); }
    ~CountAllocations() { stop(); }
    CountAllocations(const CountAllocations&) = delete;
    CountAllocations& operator=(const CountAllocations&) = delete;
    // Allocations since construction.
    long count() const noexcept;
};

} // namespace alloccount
