#pragma once

// Watches the C heap of the whole process: link HeapWatch.cpp into a test program and it takes
// the place of malloc, calloc and realloc (operator new and the C libraries the engine links, the
// image and sound decoders among them, allocate through them). While a HeapWatch object lives, every request
// is noted: the bytes asked for in all and the largest single request. Requests are forwarded to the C
// library's own allocator unchanged, and blocks are freed by it.
//
// Sanitizer builds keep their own allocator: there the watch notes nothing and available() is
// false, so tests skip. One object at a time; any thread may allocate while it lives.

#include <cstddef>

namespace zid::testing
{

class HeapWatch
{
public:
    HeapWatch() noexcept;
    ~HeapWatch();
    HeapWatch(const HeapWatch&) = delete;
    HeapWatch& operator=(const HeapWatch&) = delete;

    // Whether this build can watch the heap at all.
    static bool available() noexcept;

    // Bytes requested since construction, summed over every request.
    size_t totalBytes() const noexcept;
    // The largest single request since construction.
    size_t largestRequest() const noexcept;
};

} // namespace zid::testing
