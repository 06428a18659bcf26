#pragma once

// The heap's settings for a program that draws frames. A frame allocates and frees the same short-
// lived blocks again and again (a GL driver's buffer stores of every draw, freed when the frame's
// scene is released at the swap); with glibc's defaults the free at the frame's end gives the top
// of the heap back to the system as soon as more than 128 KiB of it is free, and the next frame
// takes fresh pages again, a page fault for each (about a megabyte a frame in the game's menu on
// Mesa's llvmpipe, seen in some runs and not others, as the heap's layout falls). keepFrameHeap()
// keeps up to FRAME_HEAP_TRIM bytes of free memory at the top instead, and serves blocks below
// FRAME_HEAP_MMAP from the heap (glibc's own adaptive rule would move towards 32 MiB and twice that,
// but only after a large block has been freed).
//
// Process-wide; call it on the main thread before the threads that allocate start (the desktop
// application does, before its first frame). Does nothing where the C library is not glibc.

#include <cstddef>

namespace zid
{

inline constexpr size_t FRAME_HEAP_TRIM = size_t{16} << 20;
inline constexpr size_t FRAME_HEAP_MMAP = size_t{4} << 20;

// Whether the settings were taken (false where the C library refused them or is not glibc).
bool keepFrameHeap() noexcept;

} // namespace zid
