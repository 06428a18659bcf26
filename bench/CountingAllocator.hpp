#pragma once

// Heap allocations counted through a replaced global operator new, for benchmarks that show a
// path allocates nothing. Linking CountingAllocator.cpp replaces the operators for the program.

#include <cstdint>

namespace zid::bench
{

// Calls of the global operator new (every form), and storage blocks that Arrays took from malloc
// or realloc, since the program started.
int64_t allocationCount() noexcept;

} // namespace zid::bench
