#include "AllocationCounter.hpp"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace alloccount
{
namespace
{
thread_local bool counting = false;
thread_local long allocations = 0;
} // namespace

void start() noexcept
{
    allocations = 0;
    counting = true;
}
long stop() noexcept
{
    counting = false;
    return allocations;
}
long CountAllocations::count() const noexcept
{
    return allocations;
}

} // namespace alloccount

void* operator new(size_t size)
{
    if (alloccount::counting)
    {
        ++alloccount::allocations;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size))
    {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](size_t size)
{
    return operator new(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}
// The nothrow forms too: a library that allocates with them (Mesa's shader compiler does) and
// frees with plain delete would otherwise pair another allocator's block with free().
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    if (alloccount::counting)
    {
        ++alloccount::allocations;
    }
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
