// Image decoding of the native pixel library: PNG through libpng, JPEG and BMP through stb_image,
// which is compiled here and nowhere else, with every other decoder left out. The file's signature
// chooses the decoder; PNG chunk sizes are checked against the bytes present first. Every format
// gives 8-bit channels, as many as the file holds (grey, grey and alpha, RGB, RGBA); a PNG's
// palette and transparency chunk are expanded, 16-bit samples keep their high byte.
//
// The image's size is read from its header first and width * height * channels is checked against
// MAX_DECODED_BYTES before the decoder allocates its pixel block, so a small file claiming a huge
// image fails quickly instead of exhausting memory.

#include "native/ZidNative.h"
#include "native/pixel/PixelFormats.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>
#include <png.h>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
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

// Every chunk's claimed length is held to the bytes present before a decoder runs, so a claim no
// file of this size can back (a data chunk of 2 GiB in 113 bytes) never reaches code that might
// allocate for it.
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
    case ImageKind::Jpeg:
        return stbi__jpeg_info(&context, &width, &height, &channels) != 0;
    case ImageKind::Bmp:
        return stbi__bmp_info(&context, &width, &height, &channels) != 0;
    case ImageKind::Png: // libpng's, decoded apart
    case ImageKind::Unknown:
        break;
    }
    return stbi__err("unknown image type", "Image not of any known type, or corrupt") != 0;
}

// libpng reads through this instead of a file.
struct PngSource
{
    const uint8_t* bytes;
    size_t length;
    size_t at;
};

void readPngBytes(png_structp png, png_bytep out, size_t count)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > source->length - source->at)
    {
        png_error(png, "Read past the end");
    }
    std::memcpy(out, source->bytes + source->at, count);
    source->at += count;
}

// libpng's failures end the decode without printing anything; warnings are dropped.
[[noreturn]] void pngFailed(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngWarned(png_structp, png_const_charp)
{
}

// The decoded pixels (malloc'd, rows top first) or null with the reason set. Locals that live
// across the setjmp are plain and volatile where they change after it.
stbi_uc* decodePng(const uint8_t* bytes, int32_t length, int& width, int& height, int& channels)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngWarned);
    if (png == nullptr)
    {
        return static_cast<stbi_uc*>(fail("Out of memory"));
    }
    png_infop info = png_create_info_struct(png);
    PngSource source{bytes, static_cast<size_t>(length), 0};
    stbi_uc* volatile pixels = nullptr;
    png_bytep* volatile rows = nullptr;
    const char* volatile reason = "Corrupt PNG";
    if (setjmp(png_jmpbuf(png)) != 0)
    {
        std::free(pixels);
        std::free(rows);
        png_destroy_read_struct(&png, &info, nullptr);
        return static_cast<stbi_uc*>(fail(reason));
    }
    if (info == nullptr)
    {
        reason = "Out of memory";
        png_error(png, "no info");
    }
    png_set_read_fn(png, &source, readPngBytes);
    // The widest and tallest image the other decoders take.
    png_set_user_limits(png, 1u << 24, 1u << 24);
    // A damaged chunk, critical or not, is a damaged file.
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_read_info(png, info);
    const png_byte colorType = png_get_color_type(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
    {
        png_set_palette_to_rgb(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
    {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0)
    {
        png_set_tRNS_to_alpha(png);
    }
    png_set_strip_16(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    const png_byte n = png_get_channels(png, info);
    if (n < 1 || n > 4 || uint64_t{w} * uint64_t{h} * uint64_t{n} > MAX_DECODED_BYTES)
    {
        reason = "Image too large";
        png_error(png, "too large");
    }
    const size_t rowBytes = png_get_rowbytes(png, info);
    if (rowBytes != size_t{w} * n)
    {
        png_error(png, "unexpected row size");
    }
    pixels = static_cast<stbi_uc*>(std::malloc(std::max<size_t>(rowBytes * h, 1)));
    rows = static_cast<png_bytep*>(std::malloc(std::max<size_t>(sizeof(png_bytep) * h, 1)));
    if (pixels == nullptr || rows == nullptr)
    {
        reason = "Out of memory";
        png_error(png, "out of memory");
    }
    for (png_uint_32 y = 0; y < h; ++y)
    {
        rows[y] = pixels + size_t{y} * rowBytes;
    }
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    channels = n;
    return pixels;
}

// Hands decoded pixels over in a descriptor. Both decoders allocate with malloc, so pixmapFree
// releases decoded and blank pixels alike.
void* finishDecode(int64_t* nativeData, stbi_uc* pixels, int width, int height, int channels) noexcept
{
    auto* d = static_cast<Descriptor*>(std::malloc(sizeof(Descriptor)));
    if (d == nullptr)
    {
        std::free(pixels);
        return fail("Out of memory");
    }
    *d = Descriptor{static_cast<uint32_t>(width),
                    static_cast<uint32_t>(height),
                    static_cast<uint32_t>(channels),
                    1,
                    1,
                    pixels};
    fillOutRecord(nativeData, d);
    return pixels;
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
        if (kind == ImageKind::Png)
        {
            stbi_uc* png = decodePng(bytes, length, width, height, channels);
            if (png == nullptr)
            {
                return nullptr;
            }
            return finishDecode(nativeData, png, width, height, channels);
        }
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
        return finishDecode(nativeData, pixels, width, height, decodedChannels);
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
