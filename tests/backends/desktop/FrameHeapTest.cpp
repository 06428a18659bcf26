// The heap kept across frames: a frame that allocates and frees the same blocks as the one before
// takes no fresh pages from the system. Its own program, so that nothing else has moved glibc's
// thresholds before the test.

#include "backends/desktop/FrameHeap.hpp"

#include "support/Sanitizers.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <sys/resource.h>

#include <gtest/gtest.h>

namespace
{

constexpr size_t PAGE = 4096;
// A frame's blocks: 64 of 64 KiB (4 MiB), each below glibc's default mmap threshold, so that they
// come from the heap's top as a driver's per-draw stores do.
constexpr size_t BLOCK = 64 * 1024;
constexpr size_t BLOCKS = 64;
constexpr int64_t FRAME_PAGES = static_cast<int64_t>(BLOCK * BLOCKS / PAGE);

int64_t minorFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Allocates the frame's blocks, writes a byte to each of their pages and frees them newest first.
void frameOfBlocks()
{
    std::array<void*, BLOCKS> blocks{};
    for (void*& block : blocks)
    {
        block = std::malloc(BLOCK);
        ASSERT_NE(block, nullptr);
        volatile char* bytes = static_cast<volatile char*>(block);
        for (size_t at = 0; at < BLOCK; at += PAGE)
        {
            bytes[at] = 1;
        }
    }
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block)
    {
        std::free(*block);
    }
}

TEST(FrameHeap, framesAfterTheFirstTakeNoFreshPages)
{
#if ZID_UNDER_SANITIZER
    GTEST_SKIP() << "the sanitizers keep their own allocator, which glibc's settings do not reach";
#elif defined(__GLIBC__)
    ASSERT_TRUE(zid::keepFrameHeap());
#else
    GTEST_SKIP() << "the heap's settings are glibc's";
#endif
    frameOfBlocks();
    const int64_t before = minorFaults();
    for (int frame = 0; frame < 10; ++frame)
    {
        frameOfBlocks();
    }
    // Without the settings every frame faults its 1,024 pages in again (10,240 in all).
    EXPECT_LT(minorFaults() - before, FRAME_PAGES / 4);
}

} // namespace
