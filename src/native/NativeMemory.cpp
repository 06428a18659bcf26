// Native memory and block copies of the "zid" library. The callers check every count and range
// before they get here (BufferUtils); these functions do no checking of their own.

#include "native/ZidNative.h"

#include <cstdlib>
#include <cstring>

extern "C"
{

    ZID_NATIVE_API void* zid_newDisposableByteBuffer(int64_t numBytes)
    {
        if (numBytes < 0)
        {
            return nullptr;
        }
        // One byte at least, so that null always means failure.
        return std::malloc(numBytes > 0 ? static_cast<size_t>(numBytes) : 1);
    }

    ZID_NATIVE_API void zid_freeMemory(void* address)
    {
        std::free(address);
    }

    ZID_NATIVE_API void zid_copyFloats(const float* src, int32_t offset, void* dst, int32_t numFloats)
    {
        if (numFloats > 0)
        {
            std::memcpy(dst, src + offset, static_cast<size_t>(numFloats) * sizeof(float));
        }
    }

} // extern "C"
