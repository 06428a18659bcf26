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

void* operator new(std::size_t size)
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
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
