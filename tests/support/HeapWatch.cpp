#include "support/HeapWatch.hpp"

#include "support/Sanitizers.hpp"

#include <atomic>
#include <cstddef>

#define ZID_HEAP_WATCH (!ZID_UNDER_SANITIZER)

namespace
{

std::atomic<bool> watching{false};
std::atomic<size_t> total{0};
std::atomic<size_t> largest{0};

#if ZID_HEAP_WATCH
void note(size_t bytes) noexcept
{
    if (!watching.load(std::memory_order_relaxed))
    {
        return;
    }
    total.fetch_add(bytes, std::memory_order_relaxed);
    size_t seen = largest.load(std::memory_order_relaxed);
    while (bytes > seen && !largest.compare_exchange_weak(seen, bytes, std::memory_order_relaxed))
    {
    }
}
#endif

} // namespace

#if ZID_HEAP_WATCH
// glibc's own allocator under its exported second names; the definitions below take the places of
// the usual names for the whole process.
extern "C"
{
    void* __libc_malloc(size_t size);
    void* __libc_calloc(size_t count, size_t size);
    void* __libc_realloc(void* block, size_t size);
    void __libc_free(void* block);

    void* malloc(size_t size) noexcept
    {
        note(size);
        return __libc_malloc(size);
    }

    void* calloc(size_t count, size_t size) noexcept
    {
        // An overflowing product is refused by the library; note it as the largest possible.
        note(size != 0 && count > static_cast<size_t>(-1) / size ? static_cast<size_t>(-1) : count * size);
        return __libc_calloc(count, size);
    }

    void* realloc(void* block, size_t size) noexcept
    {
        note(size);
        return __libc_realloc(block, size);
    }

    void free(void* block) noexcept
    {
        __libc_free(block);
    }
}
#endif

namespace zid::testing
{

HeapWatch::HeapWatch() noexcept
{
    total.store(0);
    largest.store(0);
    watching.store(true);
}

HeapWatch::~HeapWatch()
{
    watching.store(false);
}

bool HeapWatch::available() noexcept
{
    return ZID_HEAP_WATCH != 0;
}

size_t HeapWatch::totalBytes() const noexcept
{
    return total.load();
}

size_t HeapWatch::largestRequest() const noexcept
{
    return largest.load();
}

} // namespace zid::testing
