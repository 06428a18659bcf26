#include "backends/desktop/FrameHeap.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zid
{

bool keepFrameHeap() noexcept
{
#if defined(__GLIBC__)
    // Setting either fixes both (glibc stops adapting them), so both are set.
    const bool mmap = mallopt(M_MMAP_THRESHOLD, static_cast<int>(FRAME_HEAP_MMAP)) == 1;
    const bool trim = mallopt(M_TRIM_THRESHOLD, static_cast<int>(FRAME_HEAP_TRIM)) == 1;
    return mmap && trim;
#else
    return false;
#endif
}

} // namespace zid
