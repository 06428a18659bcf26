// Image decoding of the native pixel library: PNG, JPEG and BMP through stb_image, which is
// compiled here and nowhere else, with every other decoder left out.
//
// The image's size is read from its header first and width * height * channels is checked against
// MAX_DECODED_BYTES before the decoder allocates its pixel block, so a small file claiming a huge
// image fails quickly instead of exhausting memory.

#include "native/ZidNative.h"
#include "native/pixel/PixelFormats.hpp"

#include <cstdlib>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STBI_FAILURE_USERMSG
#define STBI_MAX_DIMENSIONS (1 << 24)

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wall"
#pragma clang diagnostic ignored "-Wextra"
#pragma clang diagnostic ignored "-Wpedantic"
#pragma clang diagnostic ignored "-Wshadow"
#pragma clang diagnostic ignored "-Wimplicit-fallthrough"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb/stb_image.h>
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace
{

using namespace zid::pixel;

// The reason of the last failed decode that the library itself found; null when the decoder's own
// reason holds. Main thread only, like every pixmap operation.
const char* ownFailure = nullptr;
bool anyFailure = false;

void* fail(const char* reason) noexcept
{
    ownFailure = reason;
    anyFailure = true;
    return nullptr;
}

} // namespace

extern "C"
{

    ZID_NATIVE_API void* zid_pixmapLoad(int64_t* nativeData, const uint8_t* buffer, int32_t offset,
                                        int32_t length)
    {
        if (nativeData == nullptr || offset < 0 || length < 0 || (buffer == nullptr && length > 0))
        {
            return fail("Invalid image range");
        }
        // No bytes at all (an empty array may have no address) decode as an unknown image.
        static const stbi_uc none = 0;
        const stbi_uc* bytes = buffer != nullptr ? buffer + offset : &none;
        int width = 0;
        int height = 0;
        int channels = 0;
        if (stbi_info_from_memory(bytes, length, &width, &height, &channels) == 0)
        {
            ownFailure = nullptr;
            anyFailure = true;
            return nullptr;
        }
        if (width <= 0 || height <= 0 || channels < 1 || channels > 4 ||
            static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * static_cast<uint64_t>(channels) >
                MAX_DECODED_BYTES)
        {
            return fail("Image too large");
        }
        int decodedChannels = 0;
        stbi_uc* pixels = stbi_load_from_memory(bytes, length, &width, &height, &decodedChannels, 0);
        if (pixels == nullptr)
        {
            ownFailure = nullptr;
            anyFailure = true;
            return nullptr;
        }
        if (decodedChannels < 1 || decodedChannels > 4)
        {
            stbi_image_free(pixels);
            return fail("Unsupported channel count");
        }
        auto* d = static_cast<Descriptor*>(std::malloc(sizeof(Descriptor)));
        if (d == nullptr)
        {
            stbi_image_free(pixels);
            return fail("Out of memory");
        }
        // stb_image allocates with malloc, so pixmapFree releases decoded and blank pixels alike.
        *d = Descriptor{static_cast<uint32_t>(width),
                        static_cast<uint32_t>(height),
                        static_cast<uint32_t>(decodedChannels),
                        1,
                        1,
                        pixels};
        fillOutRecord(nativeData, d);
        return pixels;
    }

    ZID_NATIVE_API const char* zid_pixmapGetFailureReason()
    {
        if (!anyFailure)
        {
            return nullptr;
        }
        return ownFailure != nullptr ? ownFailure : stbi_failure_reason();
    }

} // extern "C"
