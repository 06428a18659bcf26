// PNG files of every colour type and bit depth, written here byte by byte, decode to 8-bit
// channels: as many as the file holds, the palette and the transparency chunk expanded, 16-bit
// samples cut to their high byte, low bit depths of grey scaled to 0..255, interlaced rows put back
// in order. A damaged checksum refuses the file.

#include "graphics/Pixmap.hpp"
#include "utils/Errors.hpp"
#include "utils/NativeOps.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using Bytes = std::vector<uint8_t>;

// Most significant byte first, as PNG stores its integers: 0x01020304 is appended as 1, 2, 3, 4.
void appendBigEndian(Bytes& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

// The length counts the data alone, while the CRC covers type and data. That is why the start is
// noted after the length has been written. The type must have four characters; its terminator is
// not copied.
void appendChunk(Bytes& out, const char* type, const Bytes& data)
{
    appendBigEndian(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    appendBigEndian(
        out, static_cast<uint32_t>(crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start))));
}

struct PngFile
{
    uint32_t width;
    uint32_t height;
    uint8_t bitDepth;
    uint8_t colorType;
    bool interlaced;
    // Three bytes (red, green, blue) per entry; left empty, no palette chunk is written.
    Bytes palette;
    // The meaning depends on the colour type: one alpha per palette entry, or for grey a two-byte
    // sample value that becomes transparent.
    Bytes transparency;
    // The filtered image data: each row (of each pass when interlaced) starts with its filter type.
    Bytes scanlines;
};

// Nothing is checked against the header, so a case must supply scanlines that fit its size, depth
// and colour type. The chunk order matters: the palette comes before the transparency, and both
// come before the image data.
Bytes write(const PngFile& f)
{
    Bytes out{137, 80, 78, 71, 13, 10, 26, 10};
    Bytes header;
    appendBigEndian(header, f.width);
    appendBigEndian(header, f.height);
    // The two zeros are the compression and filter methods, the only values PNG defines for them.
    header.insert(header.end(), {f.bitDepth, f.colorType, 0, 0, static_cast<uint8_t>(f.interlaced ? 1 : 0)});
    appendChunk(out, "IHDR", header);
    if (!f.palette.empty())
    {
        appendChunk(out, "PLTE", f.palette);
    }
    if (!f.transparency.empty())
    {
        appendChunk(out, "tRNS", f.transparency);
    }
    // Starts as the worst-case size and is overwritten by compress with the real one, to which the
    // buffer is then cut.
    uLongf size = compressBound(static_cast<uLong>(f.scanlines.size()));
    Bytes packed(size);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return bytes.
    EXPECT_EQ(compress(packed.data(), &size, f.scanlines.data(), static_cast<uLong>(f.scanlines.size())),
              Z_OK);
    packed.resize(size);
    appendChunk(out, "IDAT", packed);
    appendChunk(out, "IEND", {});
    return out;
}

struct PngCase
{
    const char* name;
    PngFile file;
    Pixmap::Format format;
    Bytes pixels;
};

class PixmapPng : public ::testing::TestWithParam<PngCase>
{
protected:
    void SetUp() override { NativeOps::bindStatic(); }
};

TEST_P(PixmapPng, decodesToEightBitChannels)
{
    const PngCase& c = GetParam();
    const Bytes png = write(c.file);
    const Pixmap p(png, 0, static_cast<int32_t>(png.size()));
    EXPECT_EQ(p.getFormat(), c.format);
    EXPECT_EQ(p.getWidth(), static_cast<int32_t>(c.file.width));
    EXPECT_EQ(p.getHeight(), static_cast<int32_t>(c.file.height));
    const auto& buffer = p.getPixels();
    const auto* data = static_cast<const uint8_t*>(buffer->address());
    // Comparing the full capacity also catches surplus bytes, such as a channel too many.
    EXPECT_EQ(Bytes(data, data + buffer->capacity()), c.pixels);
}

// PNG's own colour type codes, written unchanged into the header chunk.
constexpr uint8_t GREY = 0;
constexpr uint8_t RGB = 2;
constexpr uint8_t PALETTE = 3;
constexpr uint8_t GREY_ALPHA = 4;
constexpr uint8_t RGBA = 6;

// Each row starts with filter type 0, which means unfiltered. In grey4 the byte 0x3F splits into 3
// and 15, scaled by 17 to 51 and 255. In palette4 the byte 0x10 selects entry 1, then entry 0.
// With one alpha for two palette entries, the second entry is opaque.
INSTANTIATE_TEST_SUITE_P(
    Files, PixmapPng,
    ::testing::Values(
        PngCase{
            "grey8", {2, 1, 8, GREY, false, {}, {}, {0, 0x10, 0xF0}}, Pixmap::Format::Alpha, {0x10, 0xF0}},
        PngCase{"grey1",
                {8, 1, 1, GREY, false, {}, {}, {0, 0xB0}},
                Pixmap::Format::Alpha,
                {255, 0, 255, 255, 0, 0, 0, 0}},
        PngCase{"grey4", {2, 1, 4, GREY, false, {}, {}, {0, 0x3F}}, Pixmap::Format::Alpha, {51, 255}},
        PngCase{"grey16",
                {2, 1, 16, GREY, false, {}, {}, {0, 0x12, 0x34, 0xAB, 0xCD}},
                Pixmap::Format::Alpha,
                {0x12, 0xAB}},
        PngCase{"greyWithTransparentValue",
                {2, 1, 8, GREY, false, {}, {0, 0x10}, {0, 0x10, 0x20}},
                Pixmap::Format::LuminanceAlpha,
                {0x10, 0, 0x20, 255}},
        PngCase{"greyAlpha16",
                {1, 1, 16, GREY_ALPHA, false, {}, {}, {0, 0x80, 0x01, 0x40, 0xFF}},
                Pixmap::Format::LuminanceAlpha,
                {0x80, 0x40}},
        PngCase{"rgb16",
                {1, 1, 16, RGB, false, {}, {}, {0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}},
                Pixmap::Format::RGB888,
                {0x11, 0x33, 0x55}},
        PngCase{"palette4",
                {2, 1, 4, PALETTE, false, {1, 2, 3, 4, 5, 6}, {}, {0, 0x10}},
                Pixmap::Format::RGB888,
                {4, 5, 6, 1, 2, 3}},
        PngCase{"paletteWithTransparency",
                {2, 1, 8, PALETTE, false, {1, 2, 3, 4, 5, 6}, {0x80}, {0, 0, 1}},
                Pixmap::Format::RGBA8888,
                {1, 2, 3, 0x80, 4, 5, 6, 255}},
        PngCase{
            "rgba8", {1, 1, 8, RGBA, false, {}, {}, {0, 9, 8, 7, 6}}, Pixmap::Format::RGBA8888, {9, 8, 7, 6}},
        // Adam7 on 2x2: pass 1 holds (0,0), pass 6 holds (1,0), pass 7 holds the second row.
        PngCase{"interlaced",
                {2, 2, 8, GREY, true, {}, {}, {0, 1, 0, 2, 0, 3, 4}},
                Pixmap::Format::Alpha,
                {1, 2, 3, 4}}),
    [](const ::testing::TestParamInfo<PngCase>& param) { return std::string(param.param.name); });

TEST(PixmapPngChecksum, aDamagedChunkIsRefused)
{
    // A plain TEST has no fixture, so it binds the native functions itself.
    NativeOps::bindStatic();
    const PngFile file{2, 1, 8, GREY, false, {}, {}, {0, 1, 2}};
    // The header chunk's CRC and the data chunk's (the last byte before the end chunk).
    const Bytes good = write(file);
    // Signature 8, length 4, type 4 and header data 13 put the header's CRC at 29. The end chunk
    // takes the last 12 bytes, so size - 13 is the final CRC byte of the data chunk.
    for (const size_t at : {size_t{29}, good.size() - 13})
    {
        Bytes damaged = good;
        // One flipped bit in the CRC leaves the pixel data intact, so only a decoder that compares
        // checksums refuses the file.
        damaged[at] ^= 0x01;
        try
        {
            const Pixmap p(damaged, 0, static_cast<int32_t>(damaged.size()));
            ADD_FAILURE() << "decoded with a damaged checksum at " << at;
        }
        catch (const IoError& e)
        {
            EXPECT_STREQ(e.what(), "Error loading pixmap: Corrupt PNG") << at;
        }
    }
}

} // namespace
} // namespace zid
