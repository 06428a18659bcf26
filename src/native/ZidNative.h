#pragma once

// The entry points of the engine's native library "zid". The library is built twice from the same
// sources: as the shared library that the program extracts and loads at start-up, and as a static
// library that tests and fuzz targets link directly. Engine code never calls these symbols by
// name; it goes through the table of zid::NativeOps, bound to one of the two.
//
// ZID_NATIVE_OPERATIONS lists every entry point once as X(name, result, (parameters)); the symbol
// is "zid_" + name. Adding an operation is one line here plus its definition.

#include <stdint.h>

#if defined(_WIN32)
#define ZID_NATIVE_API __declspec(dllexport)
#else
#define ZID_NATIVE_API __attribute__((visibility("default")))
#endif

#define ZID_NATIVE_OPERATIONS(X)                                                                             \
    /* numBytes (>= 0) bytes from the system allocator, uninitialised; null when allocation fails. */        \
    X(newDisposableByteBuffer, void*, (int64_t numBytes))                                                    \
    /* Frees a block from newDisposableByteBuffer; null does nothing. */                                     \
    X(freeMemory, void, (void* address))                                                                     \
    /* Copies numFloats floats from src + offset to dst as one block move, no conversion. */                 \
    X(copyFloats, void, (const float* src, int32_t offset, void* dst, int32_t numFloats))                    \
    /* Pixmaps: a pixmap is the address of a descriptor made by pixmapLoad or pixmapNew. Both fill */        \
    /* out[0..3] with that address, width, height and format number and return the pixel block, */           \
    /* or null on failure (pixmapGetFailureReason then tells why a decode failed). */                        \
    X(pixmapLoad, void*, (int64_t * out, const uint8_t* buffer, int32_t offset, int32_t length))             \
    X(pixmapNew, void*, (int64_t * out, int32_t width, int32_t height, int32_t format))                      \
    X(pixmapFree, void, (int64_t pixmap))                                                                    \
    X(pixmapSetBlend, void, (int64_t pixmap, int32_t blend))                                                 \
    X(pixmapClear, void, (int64_t pixmap, int32_t color))                                                    \
    X(pixmapDrawRect, void,                                                                                  \
      (int64_t pixmap, int32_t x, int32_t y, int32_t width, int32_t height, int32_t color))                  \
    X(pixmapFillRect, void,                                                                                  \
      (int64_t pixmap, int32_t x, int32_t y, int32_t width, int32_t height, int32_t color))                  \
    X(pixmapDrawPixmap, void,                                                                                \
      (int64_t src, int64_t dst, int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight,            \
       int32_t dstX, int32_t dstY, int32_t dstWidth, int32_t dstHeight))                                     \
    X(pixmapGetFailureReason, const char*, ())

extern "C"
{
#define ZID_DECLARE_NATIVE(name, result, parameters) ZID_NATIVE_API result zid_##name parameters;
    ZID_NATIVE_OPERATIONS(ZID_DECLARE_NATIVE)
#undef ZID_DECLARE_NATIVE
}
