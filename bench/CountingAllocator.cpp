/*
 * Replaces the program's global new and delete with malloc and free, counting each request on the
 * way. allocationCount adds the separate count kept for Array storage, which bypasses operator
 * new; callers subtract two readings to get the allocations between them.
 */
#include "CountingAllocator.hpp"

#include "utils/Array.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{

std::atomic<int64_t> allocations{0};

void* allocate(size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure, so an empty request asks for one
    // byte.
    if (void* p = std::malloc(size == 0 ? 1 : size))
    {
        return p;
    }
    throw std::bad_alloc();
}

} // namespace

namespace zid::bench
{

int64_t allocationCount() noexcept
{
    // Arrays of pointers and numbers take their storage from malloc and grow it with realloc.
    return allocations.load(std::memory_order_relaxed) +
           zid::detail::storageAllocations.load(std::memory_order_relaxed);
}

} // namespace zid::bench

void* operator new(size_t size)
{
    return allocate(size);
}

void* operator new[](size_t size)
{
    return allocate(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    // This form reports failure by returning null, so malloc's result passes through unchanged.
    return std::malloc(size == 0 ? 1 : size);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}
