// Image decoding of the native pixel library: PNG, JPEG and BMP through stb_image, which is
// compiled here and nowhere else, with every other decoder left out.
//
// The image's size is read from its header first and width * height * channels is checked against
// MAX_DECODED_BYTES before the decoder allocates its pixel block, so a small file claiming a huge
// image fails quickly instead of exhausting memory.

#include "native/ZidNative.h"
#include "native/pixel/PixelFormats.hpp"

#include <algorithm>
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

// The JPEG decoder builds each Huffman table from the 16 code counts of a DHT segment and writes
// one entry per code into tables of 256 (+1) entries without checking that the counts add up to
// at most 256, so a crafted file writes past them. Every DHT table of the file is checked here
// before the decoder sees it; a valid file never has more than 256 codes in one table.
bool jpegHuffmanTablesFit(const uint8_t* bytes, int32_t length) noexcept
{
    // The decoder takes any run of 0xFF fill bytes before a marker, the start-of-image one too.
    const int64_t n = length;
    int64_t i = 0;
    while (i < n && bytes[i] == 0xFF)
    {
        ++i;
    }
    if (i == 0 || i >= n || bytes[i] != 0xD8)
    {
        return true; // not a JPEG
    }
    ++i;
    while (i + 1 < n)
    {
        if (bytes[i] != 0xFF)
        {
            ++i; // entropy-coded data between markers
            continue;
        }
        const uint8_t marker = bytes[i + 1];
        if (marker == 0xFF || marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01 ||
            marker == 0xD8)
        {
            // Fill byte, stuffed zero, restart or stand-alone marker: no length follows.
            i += marker == 0xFF ? 1 : 2;
            continue;
        }
        if (marker == 0xD9)
        {
            return true; // end of image
        }
        if (i + 3 >= n)
        {
            return true; // truncated: the decoder reports it
        }
        const int64_t segmentLength = (static_cast<int64_t>(bytes[i + 2]) << 8) | bytes[i + 3];
        const int64_t start = i + 4;
        if (marker == 0xC4)
        {
            // Read the tables the way the decoder does: one after the other while the declared
            // length lasts, each as long as its own counts say, bytes past the end reading as 0.
            int64_t remaining = segmentLength - 2;
            int64_t p = start;
            while (remaining > 0)
            {
                int32_t codes = 0;
                for (int64_t k = 1; k <= 16; ++k)
                {
                    codes += p + k < n ? bytes[p + k] : 0;
                }
                if (codes > 256)
                {
                    return false;
                }
                p += 17 + codes;
                remaining -= 17 + codes;
            }
            i = p;
        }
        else
        {
            i = std::max<int64_t>(i + 2 + segmentLength, start);
        }
    }
    return true;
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
        if (!jpegHuffmanTablesFit(bytes, length))
        {
            return fail("Corrupt JPEG");
        }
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
