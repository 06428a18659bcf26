// Image decoding of the native pixel library: PNG, JPEG and BMP through stb_image, which is
// compiled here and nowhere else, with every other decoder left out. The file's signature chooses
// the decoder; PNG chunk sizes are checked against the bytes present first.
//
// The image's size is read from its header first and width * height * channels is checked against
// MAX_DECODED_BYTES before the decoder allocates its pixel block, so a small file claiming a huge
// image fails quickly instead of exhausting memory.

#include "native/ZidNative.h"
#include "native/pixel/PixelFormats.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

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

enum class ImageKind
{
    Unknown,
    Png,
    Jpeg,
    Bmp
};

// The format a file's first bytes name. Each decoder is asked only about its own format, so a
// failure gives that decoder's reason, not the last one of every format tried in turn.
ImageKind imageKind(const uint8_t* bytes, int32_t length) noexcept
{
    static constexpr uint8_t PNG_SIGNATURE[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (length >= 8 && std::memcmp(bytes, PNG_SIGNATURE, 8) == 0)
    {
        return ImageKind::Png;
    }
    if (length >= 2 && bytes[0] == 0xFF)
    {
        // Fill bytes may stand before the start-of-image marker, as for jpegHuffmanTablesFit.
        int32_t i = 0;
        while (i < length && bytes[i] == 0xFF)
        {
            ++i;
        }
        return i < length && bytes[i] == 0xD8 ? ImageKind::Jpeg : ImageKind::Unknown;
    }
    if (length >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
    {
        return ImageKind::Bmp;
    }
    return ImageKind::Unknown;
}

uint32_t bigEndian32(const uint8_t* p) noexcept
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

uint32_t littleEndian32(const uint8_t* p) noexcept
{
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The decoder grows its compressed-data block to what each data chunk claims before reading it, so
// a chunk claiming more than the file holds is refused here: no block outgrows the file.
bool pngChunksFit(const uint8_t* bytes, int32_t length) noexcept
{
    int64_t at = 8;
    while (at + 8 <= length)
    {
        const uint32_t chunkLength = bigEndian32(bytes + at);
        // Length, type, data and CRC.
        if (chunkLength > 0x7FFFFFFFu || static_cast<int64_t>(chunkLength) + 12 > length - at)
        {
            return false;
        }
        if (std::memcmp(bytes + at + 4, "IEND", 4) == 0)
        {
            return true;
        }
        at += 12 + static_cast<int64_t>(chunkLength);
    }
    return true; // a cut header: the decoder reports it
}

// The decoder wants the pixels of a BMP without a palette right after the headers and refuses a
// gap before them (which the header's pixel offset allows). The position where it expects them,
// or 0 when the file has a palette or headers the decoder does not take anyway.
int64_t bmpPixelsExpectedAt(const uint8_t* bytes, int32_t length) noexcept
{
    if (length < 34)
    {
        return 0;
    }
    const uint32_t headerSize = littleEndian32(bytes + 14);
    const uint32_t bitsPerPixel = uint32_t{bytes[28]} | (uint32_t{bytes[29]} << 8);
    if (headerSize == 12)
    {
        return bitsPerPixel >= 24 ? 14 + 12 : 0;
    }
    if (headerSize != 40 && headerSize != 56 && headerSize != 108 && headerSize != 124)
    {
        return 0;
    }
    if (bitsPerPixel < 16)
    {
        return 0;
    }
    const uint32_t compression = littleEndian32(bytes + 30);
    // Colour masks follow the short headers of bit-field images.
    const bool masks = (headerSize == 40 || headerSize == 56) && compression == 3;
    return 14 + static_cast<int64_t>(headerSize) + (masks ? 12 : 0);
}

// A copy of a BMP with the gap between headers and pixels taken out, or an empty one when the file
// has no such gap.
std::vector<uint8_t> bmpWithoutGap(const uint8_t* bytes, int32_t length)
{
    const int64_t expected = bmpPixelsExpectedAt(bytes, length);
    if (expected == 0 || length < 14)
    {
        return {};
    }
    const int64_t offset = littleEndian32(bytes + 10);
    if (offset <= expected || offset > length)
    {
        return {};
    }
    std::vector<uint8_t> copy;
    copy.reserve(static_cast<size_t>(length - (offset - expected)));
    copy.insert(copy.end(), bytes, bytes + expected);
    copy.insert(copy.end(), bytes + offset, bytes + length);
    for (int i = 0; i < 4; ++i)
    {
        copy[10 + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint64_t>(expected) >> (8 * i));
    }
    return copy;
}

// The size the decoder of `kind` reads from the header; false with the decoder's reason set.
bool imageInfo(ImageKind kind, const stbi_uc* bytes, int32_t length, int& width, int& height, int& channels)
{
    stbi__context context;
    stbi__start_mem(&context, bytes, length);
    switch (kind)
    {
    case ImageKind::Png:
        return stbi__png_info(&context, &width, &height, &channels) != 0;
    case ImageKind::Jpeg:
        return stbi__jpeg_info(&context, &width, &height, &channels) != 0;
    case ImageKind::Bmp:
        return stbi__bmp_info(&context, &width, &height, &channels) != 0;
    case ImageKind::Unknown:
        break;
    }
    return stbi__err("unknown image type", "Image not of any known type, or corrupt") != 0;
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
        const ImageKind kind = imageKind(bytes, length);
        if (kind == ImageKind::Png && !pngChunksFit(bytes, length))
        {
            return fail("Corrupt PNG");
        }
        // Held until the decoder is done with the bytes.
        std::vector<uint8_t> closed;
        if (kind == ImageKind::Bmp)
        {
            try
            {
                closed = bmpWithoutGap(bytes, length);
            }
            catch (const std::bad_alloc&)
            {
                return fail("Out of memory");
            }
            if (!closed.empty())
            {
                bytes = closed.data();
                length = static_cast<int32_t>(closed.size());
            }
        }
        int width = 0;
        int height = 0;
        int channels = 0;
        if (!imageInfo(kind, bytes, length, width, height, channels))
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
