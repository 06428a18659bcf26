/*
 * Drives Pixmap, and in places Zid2DPixmap beneath it, through drawing, copying, decoding, format
 * translation, disposal and moves, and compares the raw buffer bytes with values worked out by
 * hand. Small helpers read and write those buffers directly, so that an expected value does not
 * depend on the drawing code under test. Images are encoded in memory, and the malformed ones are
 * made by patching single bytes or are written out by hand. The fixtures bind the native functions
 * before a test creates its first pixmap. Failures are checked by exact message, since the text
 * carries the reason.
 */
#include "graphics/Pixmap.hpp"

#include "Application.hpp"
#include "Zid.hpp"
#include "backends/desktop/DesktopFileHandle.hpp"
#include "graphics/Color.hpp"
#include "graphics/GL20.hpp"
#include "support/FakeApplication.hpp"
#include "support/HeapWatch.hpp"
#include "utils/Errors.hpp"
#include "utils/NativeOps.hpp"
#include "utils/Text.hpp"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stb/stb_image_write.h>
#include <string>
#include <vector>
#include <zlib.h>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Callback for the stb writers, which may deliver one image in several pieces. It therefore
// appends, and the caller's vector, passed as context, keeps whatever it already held.
void appendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<Bytes*>(context);
    const auto* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

// The last argument is the row stride: rows are packed without padding, so pixels must hold width
// * height * channels bytes.
Bytes encodePng(int width, int height, int channels, const Bytes& pixels)
{
    Bytes out;
    stbi_write_png_to_func(&appendBytes, &out, width, height, channels, pixels.data(), width * channels);
    return out;
}

// A valid PNG whose header claims another size (the CRC of the header chunk is fixed up).
Bytes pngClaimingSize(uint32_t width, uint32_t height)
{
    // The data chunk keeps its single pixel, so only the header lies about the size.
    Bytes png = encodePng(1, 1, 4, Bytes{1, 2, 3, 4});
    // Signature (8), chunk length (4), "IHDR" (4), then width and height big-endian.
    for (int i = 0; i < 4; ++i)
    {
        // Width fills bytes 16 to 19 and height 20 to 23. For 16000 = 0x3E80 the four bytes are 0,
        // 0, 0x3E, 0x80.
        png[16 + static_cast<size_t>(i)] = static_cast<uint8_t>(width >> (24 - 8 * i));
        png[20 + static_cast<size_t>(i)] = static_cast<uint8_t>(height >> (24 - 8 * i));
    }
    // The CRC covers the type (4) and the header data (13), 17 bytes from offset 12, and is stored
    // right behind them at 29. A stale CRC would give the decoder a second reason to refuse the
    // file.
    const uLong crc = crc32(0L, png.data() + 12, 17);
    for (int i = 0; i < 4; ++i)
    {
        png[29 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    }
    return png;
}

// Returns a copy of the whole buffer, so later drawing does not change it. The pixmap must not be
// disposed, because getPixels() raises then.
Bytes pixelsOf(const Pixmap& p)
{
    const auto& buffer = p.getPixels();
    const auto* data = static_cast<const uint8_t*>(buffer->address());
    return Bytes(data, data + buffer->capacity());
}

// Writes the stored bytes directly, past colour conversion and blending. The sizes must match
// exactly; on a mismatch the ASSERT leaves only this helper and the calling test runs on.
void setPixels(Pixmap& p, const Bytes& bytes)
{
    const auto& buffer = p.getPixels();
    ASSERT_EQ(static_cast<size_t>(buffer->capacity()), bytes.size());
    std::memcpy(buffer->address(), bytes.data(), bytes.size());
}

// One RGBA8888 pixel as four bytes.
Bytes rgbaAt(const Pixmap& p, int x, int y)
{
    const Bytes all = pixelsOf(p);
    // Four bytes per pixel, row by row: in a pixmap 2 wide, (1, 1) starts at (1 * 2 + 1) * 4 = 12.
    // Other formats or coordinates outside the pixmap would read the wrong place.
    const size_t at =
        (static_cast<size_t>(y) * static_cast<size_t>(p.getWidth()) + static_cast<size_t>(x)) * 4;
    return Bytes(all.begin() + static_cast<ptrdiff_t>(at), all.begin() + static_cast<ptrdiff_t>(at) + 4);
}

// The colour is packed as 0xRRGGBBAA. fill() stores it without blending, so a translucent colour
// arrives unchanged. The pixmap returned still has source-over blending on, which later draws
// depend on.
Pixmap filledRgba(int width, int height, uint32_t rgba)
{
    Pixmap p(width, height, Pixmap::Format::RGBA8888);
    p.setColor(Color(static_cast<int32_t>(rgba)));
    p.fill();
    return p;
}

// Digs out the message of the nested exception. The error must carry a cause, because rethrowing a
// null exception_ptr is not allowed.
std::string causeMessage(const Error& e)
{
    try
    {
        std::rethrow_exception(e.cause());
    }
    catch (const std::exception& cause)
    {
        return cause.what();
    }
}

class PixmapTest : public ::testing::Test
{
protected:
    // A derived fixture with its own SetUp has to call this one, or its pixmaps have no native
    // functions bound.
    void SetUp() override { NativeOps::bindStatic(); }
};

TEST_F(PixmapTest, blankPixmapIsAllZeroBytes)
{
    const Pixmap p(4, 4, Pixmap::Format::RGBA8888);
    EXPECT_EQ(pixelsOf(p), Bytes(64, 0));
    EXPECT_EQ(p.getWidth(), 4);
    EXPECT_EQ(p.getHeight(), 4);
    EXPECT_EQ(p.getFormat(), Pixmap::Format::RGBA8888);
    EXPECT_EQ(p.getBlending(), Pixmap::Blending::SourceOver);
    // A zero dimension is valid and gives an empty buffer, unlike the negative ones, which are
    // refused.
    const Pixmap empty(0, 7, Pixmap::Format::RGB888);
    EXPECT_EQ(empty.getPixels()->capacity(), 0);
}

struct FillCase
{
    const char* name;
    Pixmap::Format format;
    // Packed as 0xRRGGBBAA, whatever the target format.
    uint32_t color;
    Bytes pixel; // the stored bytes of one pixel (16-bit formats: native-order word)
};

// Adding the parameter interface to the ordinary fixture keeps its SetUp for the parameterised
// tests.
class PixmapFill : public PixmapTest, public ::testing::WithParamInterface<FillCase>
{
};

TEST_P(PixmapFill, storesTheConvertedColourInEveryPixelWhateverTheBlending)
{
    const FillCase& c = GetParam();
    for (const Pixmap::Blending blending : {Pixmap::Blending::None, Pixmap::Blending::SourceOver})
    {
        Pixmap p(3, 2, c.format);
        p.setBlending(blending);
        p.setColor(Color(static_cast<int32_t>(c.color)));
        p.fill();
        const Bytes all = pixelsOf(p);
        // Rows are packed tightly: 3 x 2 pixels in RGB888 take 18 bytes, with no padding after the
        // 9 bytes of a row. The ASSERT also guards the indexing below.
        ASSERT_EQ(all.size(), 6 * c.pixel.size());
        for (size_t i = 0; i < all.size(); ++i)
        {
            ASSERT_EQ(all[i], c.pixel[i % c.pixel.size()]) << "byte " << i;
        }
    }
}

// Copies the word as it lies in memory, so the expected bytes follow the byte order of the
// machine, just as the 16-bit formats do.
Bytes wordBytes(uint16_t v)
{
    Bytes b(2);
    std::memcpy(b.data(), &v, 2);
    return b;
}

// For rgb565, 0x12, 0x34 and 0x56 shrink to 2, 13 and 10, and 2 * 2048 + 13 * 32 + 10 = 4522. For
// rgba4444 the high halves 1, 3, 5 and 7 form 0x1357. Luminance is not always the grey put in: 255
// is stored as 254 and 100 as 99, but 19 stays 19. Alpha and intensity keep only the alpha byte.
INSTANTIATE_TEST_SUITE_P(
    Formats, PixmapFill,
    ::testing::Values(
        FillCase{"rgba8888", Pixmap::Format::RGBA8888, 0xff000080u, {255, 0, 0, 128}},
        FillCase{"rgb888", Pixmap::Format::RGB888, 0x12345678u, {0x12, 0x34, 0x56}},
        FillCase{"alpha", Pixmap::Format::Alpha, 0x12345678u, {0x78}},
        FillCase{"intensity", Pixmap::Format::Intensity, 0xffffff40u, {0x40}},
        FillCase{"luminanceAlphaWhite", Pixmap::Format::LuminanceAlpha, 0xffffffffu, {254, 255}},
        FillCase{"luminanceAlphaGrey19", Pixmap::Format::LuminanceAlpha, 0x13131380u, {19, 128}},
        FillCase{"luminanceAlphaGrey100", Pixmap::Format::LuminanceAlpha, 0x646464ffu, {99, 255}},
        FillCase{"rgb565", Pixmap::Format::RGB565, 0x12345678u, wordBytes(4522)},
        FillCase{"rgba4444", Pixmap::Format::RGBA4444, 0x12345678u, wordBytes(0x1357)}),
    [](const ::testing::TestParamInfo<FillCase>& param) { return std::string(param.param.name); });

TEST_F(PixmapTest, colourChannelsAreClampedBeforePacking)
{
    Pixmap p(1, 1, Pixmap::Format::RGBA8888);
    p.setColor(0.5f, 1.0f, 0.0f, 1.0f);
    // 0.5 * 255 = 127.5 is cut to 127 = 0x7f, not rounded up.
    EXPECT_EQ(static_cast<uint32_t>(p.getColor()), 0x7fff00ffu);
    // Out of range channels: above 1 must not carry into red, below 0 must not borrow.
    p.setColor(-1.0f, 2.0f, 0.0f, 1.0f);
    EXPECT_EQ(static_cast<uint32_t>(p.getColor()), 0x00ff00ffu);
    Color unclamped;
    // Writing the field directly leaves 3.0 in the colour, so setColor has to clamp a Color too
    // and not only separate channels.
    unclamped.r = 3.0f;
    unclamped.a = 0.5f;
    p.setColor(unclamped);
    EXPECT_EQ(static_cast<uint32_t>(p.getColor()), 0xff00007fu);
    p.fill();
    EXPECT_EQ(pixelsOf(p), (Bytes{255, 0, 0, 127}));
}

struct BlendCase
{
    const char* name;
    // Destination and source are both packed as 0xRRGGBBAA.
    uint32_t destination;
    uint32_t source;
    Bytes expected;
};

class PixmapBlend : public PixmapTest, public ::testing::WithParamInterface<BlendCase>
{
};

TEST_P(PixmapBlend, fillRectangleBlendsSourceOver)
{
    const BlendCase& c = GetParam();
    // fill() puts the destination down exactly; only the rectangle drawn afterwards goes through
    // blending.
    Pixmap p = filledRgba(1, 1, c.destination);
    p.setColor(Color(static_cast<int32_t>(c.source)));
    p.fillRectangle(0, 0, 1, 1);
    EXPECT_EQ(pixelsOf(p), c.expected);
}

// In halfRedOverHalfGreen the destination keeps a weight of 128 - 128 * 128 / 255 = 64, so the
// resulting alpha is 128 + 64 = 192. Red becomes 255 * 128 / 192 = 170 and green 255 * 64 / 192 =
// 85. Over opaque blue the weights are 128 and 127 and add up to 255. A destination with alpha 0
// has no weight, so the source lands as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, PixmapBlend,
    ::testing::Values(BlendCase{"alphaZeroLeavesPixel", 0x10203040u, 0xff000000u, {0x10, 0x20, 0x30, 0x40}},
                      BlendCase{"opaqueOverwrites", 0x10203040u, 0x0a0b0cffu, {0x0a, 0x0b, 0x0c, 0xff}},
                      BlendCase{
                          "ontoTransparentLandsUnchanged", 0x00000000u, 0x11223380u, {0x11, 0x22, 0x33, 128}},
                      BlendCase{"halfRedOverBlue", 0x0000ffffu, 0xff000080u, {128, 0, 127, 255}},
                      BlendCase{"halfRedOverHalfGreen", 0x00ff0080u, 0xff000080u, {170, 85, 0, 192}}),
    [](const ::testing::TestParamInfo<BlendCase>& param) { return std::string(param.param.name); });

TEST_F(PixmapTest, blendingNoneStoresTheColourAsIs)
{
    Pixmap p = filledRgba(2, 1, 0x0000ffffu);
    p.setBlending(Pixmap::Blending::None);
    p.setColor(Color(static_cast<int32_t>(0xff000080u)));
    p.fillRectangle(0, 0, 1, 1);
    // The second pixel lies outside the rectangle and stays opaque blue, while the first keeps the
    // alpha of 128 that blending would have turned into 255.
    EXPECT_EQ(pixelsOf(p), (Bytes{255, 0, 0, 128, 0, 0, 255, 255}));
}

TEST_F(PixmapTest, drawRectangleBlendsCornersTwiceAndEdgesOnce)
{
    Pixmap p = filledRgba(4, 4, 0x0000ffffu);
    p.setColor(Color(static_cast<int32_t>(0xff000080u)));
    // Each side of the outline includes both of its end pixels, so with blending on every corner
    // is painted by two sides. Drawing the corners once would change this visible result.
    p.drawRectangle(0, 0, 4, 4);
    const Bytes once{128, 0, 127, 255};
    // (255, 0, 0, 128) over (128, 0, 127, 255): r = (128 * 127 + 255 * 128) / 255, b = 127 * 127 / 255.
    const Bytes twice{191, 0, 63, 255};
    const Bytes untouched{0, 0, 255, 255};
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 4; ++x)
        {
            const bool edgeX = x == 0 || x == 3;
            const bool edgeY = y == 0 || y == 3;
            // Corners are tested first, because they also satisfy the edge condition.
            const Bytes& expected = edgeX && edgeY ? twice : (edgeX || edgeY ? once : untouched);
            EXPECT_EQ(rgbaAt(p, x, y), expected) << x << "," << y;
        }
    }
}

struct RectCase
{
    const char* name;
    int x, y, width, height;
    const char* mask; // 16 characters, row by row from the top: '#' filled, '.' untouched
};

class PixmapFillRectangle : public PixmapTest, public ::testing::WithParamInterface<RectCase>
{
};

TEST_P(PixmapFillRectangle, clipsToThePixmap)
{
    const RectCase& c = GetParam();
    // One byte per pixel, so byte i of the buffer answers to character i of the mask. The pixmap
    // starts at zero and opaque white writes 255.
    Pixmap p(4, 4, Pixmap::Format::Alpha);
    p.setColor(Color(static_cast<int32_t>(0xffffffffu)));
    p.fillRectangle(c.x, c.y, c.width, c.height);
    const Bytes all = pixelsOf(p);
    for (size_t i = 0; i < 16; ++i)
    {
        EXPECT_EQ(all[i], c.mask[i] == '#' ? 255 : 0) << "pixel " << i % 4 << "," << i / 4;
    }
}

// In farAway, 2147483600 + 100 does not fit into 32 signed bits. A right edge computed that way
// would wrap to a negative number, so the clipping has to cope with it. In coversAll the rectangle
// spans -5 to 4 and overlaps every pixel on both axes.
INSTANTIATE_TEST_SUITE_P(Cases, PixmapFillRectangle,
                         ::testing::Values(RectCase{"coversAll", -5, -5, 10, 10, "################"},
                                           RectCase{"rightOfPixmap", 4, 0, 2, 2, "................"},
                                           RectCase{"belowPixmap", 0, 4, 2, 2, "................"},
                                           RectCase{"inner", 1, 1, 2, 2, ".....##..##....."},
                                           RectCase{"bottomRightCorner", 3, 3, 5, 5, "...............#"},
                                           RectCase{"zeroWidth", 1, 1, 0, 2, "................"},
                                           RectCase{"farAway", 2147483600, -2147483600, 100, 100,
                                                    "................"}),
                         [](const ::testing::TestParamInfo<RectCase>& param)
                         { return std::string(param.param.name); });

// A 4 x 4 RGBA8888 source whose pixel (x, y) is (x, y, 10 * x + y, 255).
Pixmap numberedSource(int width = 4, int height = 4)
{
    Pixmap p(width, height, Pixmap::Format::RGBA8888);
    Bytes bytes;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            bytes.insert(bytes.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                                       static_cast<uint8_t>(10 * x + y), 255});
        }
    }
    // Stored directly, so the numbering does not depend on drawing. The alpha of 255 lets these
    // pixels pass through a blended copy unchanged.
    setPixels(p, bytes);
    return p;
}

// Must use the same formula as numberedSource, whose pixels it predicts.
Bytes sourcePixel(int x, int y)
{
    return Bytes{static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(10 * x + y), 255};
}

TEST_F(PixmapTest, unscaledCopySkipsWhatLiesOutsideEitherPixmap)
{
    const Pixmap source = numberedSource(2, 2);
    Pixmap into(2, 2, Pixmap::Format::RGBA8888);
    // Shifted by (-1, -1), only source pixel (1, 1) still falls inside, at (0, 0). Blending is on,
    // but the source is opaque.
    into.drawPixmap(source, -1, -1);
    EXPECT_EQ(rgbaAt(into, 0, 0), sourcePixel(1, 1));
    EXPECT_EQ(rgbaAt(into, 1, 0), Bytes(4, 0));
    EXPECT_EQ(rgbaAt(into, 0, 1), Bytes(4, 0));
    EXPECT_EQ(rgbaAt(into, 1, 1), Bytes(4, 0));

    Pixmap row(2, 1, Pixmap::Format::RGBA8888);
    // Here the source rectangle starts at column -1. That column is skipped but still takes up its
    // place, so source column 0 lands in destination column 1 and not in 0.
    row.drawPixmap(source, 0, 0, -1, 0, 2, 1);
    EXPECT_EQ(rgbaAt(row, 0, 0), Bytes(4, 0));
    EXPECT_EQ(rgbaAt(row, 1, 0), sourcePixel(0, 0));

    // A source rectangle reaching past the source and far-away coordinates touch nothing outside.
    Pixmap big(4, 4, Pixmap::Format::RGBA8888);
    big.drawPixmap(source, 1, 1, 0, 0, 100, 100);
    EXPECT_EQ(rgbaAt(big, 2, 2), sourcePixel(1, 1));
    EXPECT_EQ(rgbaAt(big, 3, 3), Bytes(4, 0));
    // Position plus size exceeds 32 signed bits here, so a wrapped sum could look like a valid
    // coordinate.
    big.drawPixmap(source, -2147483647, 2147483647, 0, 0, 2147483647, 2147483647);
    EXPECT_EQ(rgbaAt(big, 0, 0), Bytes(4, 0));
}

TEST_F(PixmapTest, copyConvertsBetweenFormats)
{
    Pixmap rgba = filledRgba(2, 1, 0x11223344u);
    Pixmap alpha(2, 1, Pixmap::Format::Alpha);
    alpha.setBlending(Pixmap::Blending::None);
    // The target has room for alpha only: 0x44 survives and the colour is lost.
    alpha.drawPixmap(rgba, 0, 0);
    EXPECT_EQ(pixelsOf(alpha), (Bytes{0x44, 0x44}));

    Pixmap back(2, 1, Pixmap::Format::RGBA8888);
    back.setBlending(Pixmap::Blending::None);
    back.drawPixmap(alpha, 0, 0);
    // Alpha pixels expand to white with the stored alpha, so going there and back does not restore
    // 0x112233.
    EXPECT_EQ(pixelsOf(back), (Bytes{255, 255, 255, 0x44, 255, 255, 255, 0x44}));

    // Expansion of the 16-bit formats: T5[1] = 8, T6[1] = 4, T4[15] = T5[31] = 255, T4[1] = 17.
    Pixmap rgb565(2, 1, Pixmap::Format::RGB565);
    // Red takes the top five bits, green the middle six and blue the low five; here they hold 1, 1
    // and 31.
    Bytes words = wordBytes(static_cast<uint16_t>(1 << 11 | 1 << 5 | 31));
    const Bytes top = wordBytes(0xffff);
    words.insert(words.end(), top.begin(), top.end());
    setPixels(rgb565, words);
    back.drawPixmap(rgb565, 0, 0);
    // The format stores no alpha, so the expanded pixels are opaque. The second word has all bits
    // set and checks that full scale reaches 255.
    EXPECT_EQ(pixelsOf(back), (Bytes{8, 4, 255, 255, 255, 255, 255, 255}));

    Pixmap rgba4444(1, 1, Pixmap::Format::RGBA4444);
    setPixels(rgba4444, wordBytes(0x1f0f));
    back.drawPixmap(rgba4444, 0, 0);
    // The four halves of 0x1f0f are 1, 15, 0 and 15, each multiplied by 17. The source is one
    // pixel wide, so only the first pixel is looked at.
    EXPECT_EQ(rgbaAt(back, 0, 0), (Bytes{17, 255, 0, 255}));
}

TEST_F(PixmapTest, bilinearHalvingAveragesFourNeighbours)
{
    const Pixmap source = numberedSource();
    Pixmap half(2, 2, Pixmap::Format::RGBA8888);
    half.setBlending(Pixmap::Blending::None);
    // In this overload the source rectangle comes before the destination rectangle. The step
    // between samples is (4 - 1) / 2 = 1.5 source pixels, so destination 0 hits source 0 exactly
    // and destination 1 falls halfway between 1 and 2.
    half.drawPixmap(source, 0, 0, 4, 4, 0, 0, 2, 2);
    EXPECT_EQ(rgbaAt(half, 0, 0), sourcePixel(0, 0));
    // (1, 1), (2, 1), (1, 2), (2, 2) with weight 1/4 each: (1.5, 1.5, 16.5) truncated.
    EXPECT_EQ(rgbaAt(half, 1, 1), (Bytes{1, 1, 16, 255}));
    // Row 0, column 1: xDiff 0.5, yDiff 0: between (1, 0) and (2, 0).
    EXPECT_EQ(rgbaAt(half, 1, 0), (Bytes{1, 0, 15, 255}));
}

TEST_F(PixmapTest, bilinearCopyNeverSamplesOutsideTheSourcePixmap)
{
    // A 2 x 2 source, but a source rectangle of 5 x 5 scaled to 3 x 3 (ratio 4/3): at destination
    // (1, 1) the sample is (1, 1) and its right and lower neighbours would lie beyond the pixmap
    // (the next row, and past the end of the pixels). They are replaced by the sample itself.
    Pixmap source(2, 2, Pixmap::Format::RGBA8888);
    // The lower row is far brighter than the upper one, so a neighbour fetched from the wrong row
    // shows up at once.
    setPixels(source, Bytes{10, 10, 10, 255, 20, 20, 20, 255, 200, 200, 200, 255, 100, 100, 100, 255});
    Pixmap into(3, 3, Pixmap::Format::RGBA8888);
    into.setBlending(Pixmap::Blending::None);
    into.drawPixmap(source, 0, 0, 5, 5, 0, 0, 3, 3);
    const Bytes centre = rgbaAt(into, 1, 1);
    for (int i = 0; i < 3; ++i)
    {
        // All four contributions are the same pixel of 100; the tolerance of 1 leaves room for
        // rounding in the weights.
        EXPECT_NEAR(centre[static_cast<size_t>(i)], 100, 1) << "channel " << i;
    }
    // Row 0, column 1: sample (1, 0) whose right neighbour (2, 0) is outside; the wrap to (0, 1)
    // would pull the value towards 200.
    const Bytes edge = rgbaAt(into, 1, 0);
    EXPECT_NEAR(edge[0], 20, 1);
    // Columns and rows past the source pixmap end the copy: nothing written there.
    EXPECT_EQ(rgbaAt(into, 2, 0), Bytes(4, 0));
    // Destination index 2 samples at 2 * 4 / 3 = 2.67, past the two rows and columns of the
    // source, although the requested rectangle of 5 x 5 would include it.
    EXPECT_EQ(rgbaAt(into, 0, 2), Bytes(4, 0));
}

TEST_F(PixmapTest, scaledCopyBlendsWhenBlendingIsOn)
{
    // A source of one single colour gives the same sample whatever the filter weights, so the
    // result depends on blending alone: half red over opaque blue.
    const Pixmap source = filledRgba(2, 2, 0xff000080u);
    Pixmap into = filledRgba(1, 1, 0x0000ffffu);
    into.drawPixmap(source, 0, 0, 2, 2, 0, 0, 1, 1);
    EXPECT_EQ(pixelsOf(into), (Bytes{128, 0, 127, 255}));
}

struct DecodeCase
{
    const char* name;
    int channels;
    Pixmap::Format format;
};

class PixmapDecode : public PixmapTest, public ::testing::WithParamInterface<DecodeCase>
{
};

TEST_P(PixmapDecode, keepsTheImageChannelsAndRowOrder)
{
    const DecodeCase& c = GetParam();
    const int width = 3;
    const int height = 2;
    Bytes pixels;
    for (int i = 0; i < width * height * c.channels; ++i)
    {
        // The largest case has 24 bytes, ending at 23 * 7 + 1 = 162, so the values neither wrap
        // nor repeat. Swapped channels or rows cannot go unnoticed.
        pixels.push_back(static_cast<uint8_t>(i * 7 + 1));
    }
    const Bytes png = encodePng(width, height, c.channels, pixels);
    const Pixmap p(png, 0, static_cast<int32_t>(png.size()));
    EXPECT_EQ(p.getFormat(), c.format);
    EXPECT_EQ(p.getWidth(), width);
    EXPECT_EQ(p.getHeight(), height);
    EXPECT_EQ(pixelsOf(p), pixels);
}

// A single grey channel is reported as Alpha, because the channel count decides the format.
INSTANTIATE_TEST_SUITE_P(Channels, PixmapDecode,
                         ::testing::Values(DecodeCase{"grey", 1, Pixmap::Format::Alpha},
                                           DecodeCase{"greyAlpha", 2, Pixmap::Format::LuminanceAlpha},
                                           DecodeCase{"rgb", 3, Pixmap::Format::RGB888},
                                           DecodeCase{"rgba", 4, Pixmap::Format::RGBA8888}),
                         [](const ::testing::TestParamInfo<DecodeCase>& param)
                         { return std::string(param.param.name); });

TEST_F(PixmapTest, decodesBmpAndJpegWithinARange)
{
    const Bytes pixels{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    Bytes bmp{9, 9, 9};
    stbi_write_bmp_to_func(&appendBytes, &bmp, 2, 2, 3, pixels.data());
    bmp.push_back(9);
    // Three junk bytes in front and one behind: the range starts at 3 and leaves out 4 in total. A
    // decoder that ignored the offset would find no BMP signature.
    const Pixmap fromBmp(bmp, 3, static_cast<int32_t>(bmp.size()) - 4);
    EXPECT_EQ(fromBmp.getFormat(), Pixmap::Format::RGB888);
    EXPECT_EQ(pixelsOf(fromBmp), pixels);

    Bytes jpeg;
    stbi_write_jpg_to_func(&appendBytes, &jpeg, 2, 2, 3, pixels.data(), 100);
    const Pixmap fromJpeg(jpeg, 0, static_cast<int32_t>(jpeg.size()));
    // JPEG is lossy, so format and size are compared but not the pixels.
    EXPECT_EQ(fromJpeg.getFormat(), Pixmap::Format::RGB888);
    EXPECT_EQ(fromJpeg.getWidth(), 2);
    EXPECT_EQ(fromJpeg.getHeight(), 2);
}

TEST_F(PixmapTest, decodesAPngWithAnEmptyDataChunk)
{
    const Bytes pixels{10, 20, 30, 40, 50, 60};
    const Bytes png = encodePng(2, 1, 3, pixels);
    // Signature and header chunk (33 bytes), then an empty IDAT chunk before the real one.
    Bytes withEmpty(png.begin(), png.begin() + 33);
    const uint8_t type[] = {'I', 'D', 'A', 'T'};
    // An empty chunk has no data, so its CRC covers just the four type letters.
    const uLong crc = crc32(0L, type, 4);
    withEmpty.insert(withEmpty.end(), {0, 0, 0, 0, 'I', 'D', 'A', 'T'});
    for (int i = 0; i < 4; ++i)
    {
        withEmpty.push_back(static_cast<uint8_t>(crc >> (24 - 8 * i)));
    }
    // The original data and end chunks follow unchanged. The image data is then spread over two
    // chunks, the first adding nothing.
    withEmpty.insert(withEmpty.end(), png.begin() + 33, png.end());
    const Pixmap p(withEmpty, 0, static_cast<int32_t>(withEmpty.size()));
    EXPECT_EQ(pixelsOf(p), pixels);
}

TEST_F(PixmapTest, decodingWithARequestedFormatConverts)
{
    const Bytes png = encodePng(2, 1, 1, Bytes{0x40, 0x80});
    // The last argument asks for a format other than the file's own. The single channel is read as
    // alpha, so the result is white with 0x40 and 0x80 as alpha.
    const Zid2DPixmap p(png, 0, static_cast<int32_t>(png.size()), Zid2DPixmap::ZID2D_FORMAT_RGBA8888);
    EXPECT_EQ(p.getFormat(), Zid2DPixmap::ZID2D_FORMAT_RGBA8888);
    const auto* data = static_cast<const uint8_t*>(p.getPixels()->address());
    EXPECT_EQ(Bytes(data, data + 8), (Bytes{255, 255, 255, 0x40, 255, 255, 255, 0x80}));
}

struct DecodeErrorCase
{
    const char* name;
    Bytes bytes;
    const char* message;
};

class PixmapDecodeError : public PixmapTest, public ::testing::WithParamInterface<DecodeErrorCase>
{
};

TEST_P(PixmapDecodeError, failsWithTheReason)
{
    const DecodeErrorCase& c = GetParam();
    try
    {
        const Pixmap p(c.bytes, 0, static_cast<int32_t>(c.bytes.size()));
        FAIL() << "decoded";
    }
    catch (const IoError& e)
    {
        EXPECT_STREQ(e.what(), c.message);
    }
}

Bytes textBytes(const char* text)
{
    return Bytes(text, text + std::strlen(text));
}

// 8 x 8 pixels of 3 channels make the 192 bytes. Cutting 20 removes the end chunk (12) and the
// last 8 bytes of the data chunk, so that chunk claims more than the file still holds.
Bytes truncatedPng()
{
    Bytes png = encodePng(8, 8, 3, Bytes(192, 77));
    png.resize(png.size() - 20);
    return png;
}

// A JPEG whose one Huffman table claims 16 x 17 = 272 codes, more than a table can hold.
Bytes jpegWithOversizedHuffmanTable()
{
    // Start of image, then a Huffman table segment of 0x0123 = 291 bytes: 2 for the length itself,
    // 1 for the table id, 16 counts and 272 symbols. The length is consistent, so only the number
    // of codes is wrong.
    Bytes jpeg{0xFF, 0xD8, 0xFF, 0xC4, 0x01, 0x23, 0x00};
    jpeg.insert(jpeg.end(), 16, 17);
    jpeg.insert(jpeg.end(), 272, 0x01);
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    return jpeg;
}

// Works on its own copy and puts two 0xFF bytes in front of the start marker, which shifts the
// rest of the file by two.
Bytes withFillBytes(Bytes jpeg)
{
    jpeg.insert(jpeg.begin(), {0xFF, 0xFF});
    return jpeg;
}

// A 1x1 PNG whose first data chunk claims `length` bytes; the file ends with its real bytes.
Bytes pngWithDataChunkClaiming(uint32_t length)
{
    Bytes png = encodePng(1, 1, 4, Bytes{1, 2, 3, 4});
    // Signature (8) and the header chunk (25): the data chunk follows.
    for (int i = 0; i < 4; ++i)
    {
        // Only the length field is overwritten.
        png[33 + static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (24 - 8 * i));
    }
    // Brings the file to a fixed 113 bytes, far fewer than the lengths the tests claim.
    png.resize(113, 0);
    return png;
}

// The message tells which check stopped the file: too large, of no known type, or corrupt in a
// known format. The claimed 0x80000000 does not fit a signed 32-bit length, and 0x7FFFFFFF is the
// largest value that does.
INSTANTIATE_TEST_SUITE_P(
    Cases, PixmapDecodeError,
    ::testing::Values(
        DecodeErrorCase{"text", textBytes("hello, this is not an image\n"),
                        "Error loading pixmap: Image not of any known type, or corrupt"},
        DecodeErrorCase{"empty", Bytes{}, "Error loading pixmap: Image not of any known type, or corrupt"},
        // 16000 x 16000 x 4 bytes would be about 1 GB: refused from the header, before any allocation.
        DecodeErrorCase{"sizeAboveCap", pngClaimingSize(16000, 16000),
                        "Error loading pixmap: Image too large"},
        DecodeErrorCase{"truncated", truncatedPng(), "Error loading pixmap: Corrupt PNG"},
        // Beyond the widest image the decoders take: the reason is the PNG decoder's, not that of
        // another format tried first.
        DecodeErrorCase{"widthBeyondTheDecoder", pngClaimingSize(0x7FFFFFFF, 1),
                        "Error loading pixmap: Corrupt PNG"},
        DecodeErrorCase{"zeroWidth", pngClaimingSize(0, 1), "Error loading pixmap: Corrupt PNG"},
        DecodeErrorCase{"jpegWithoutFrame", Bytes{0xFF, 0xD8, 0xFF, 0xD9},
                        "Error loading pixmap: Corrupt JPEG"},
        // 113 bytes whose data chunk claims 2 GiB.
        DecodeErrorCase{"dataChunkBeyondTheFile", pngWithDataChunkClaiming(0x80000000u),
                        "Error loading pixmap: Corrupt PNG"},
        DecodeErrorCase{"jpegHuffmanTableOverflow", jpegWithOversizedHuffmanTable(),
                        "Error loading pixmap: Corrupt JPEG"},
        // The decoder skips fill bytes before the start-of-image marker, so the check must too.
        DecodeErrorCase{"jpegHuffmanTableOverflowAfterFillBytes",
                        withFillBytes(jpegWithOversizedHuffmanTable()),
                        "Error loading pixmap: Corrupt JPEG"}),
    [](const ::testing::TestParamInfo<DecodeErrorCase>& param) { return std::string(param.param.name); });

TEST_F(PixmapTest, aDataChunkClaimingMoreThanTheFileIsRefusedBeforeTheDecoderAllocatesIt)
{
    if (!testing::HeapWatch::available())
    {
        GTEST_SKIP() << "the sanitizers keep their own allocator";
    }
    // 1 GiB still fits a signed 32-bit length, so a check for negative values alone would let it
    // pass.
    const Bytes png = pngWithDataChunkClaiming(0x40000000u);
    // Created after the file bytes are ready, so that the decode is what it observes.
    const testing::HeapWatch watch;
    EXPECT_THROW(Pixmap(png, 0, static_cast<int32_t>(png.size())), IoError);
    // Raising the error is not enough: a decoder that reserved the claimed 1 GiB first and failed
    // later would exceed this limit of 1 MiB.
    EXPECT_LT(watch.largestRequest(), size_t{1} << 20);
}

// A BMP of 24 or 32 bits whose header leaves a gap before the pixels (its pixel offset says where
// they start) decodes like the same file without the gap.
TEST_F(PixmapTest, decodesABmpWithAGapBeforeItsPixels)
{
    for (const int channels : {3, 4})
    {
        // Twelve bytes serve both rounds: the 2 x 1 image uses the first 6 with three channels and
        // the first 8 with four.
        const Bytes pixels{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
        Bytes bmp;
        stbi_write_bmp_to_func(&appendBytes, &bmp, 2, 1, channels, pixels.data());
        // The pixel offset is stored little-endian from byte 10; its two low bytes are enough for
        // a header this small.
        const uint32_t offset = uint32_t{bmp[10]} | (uint32_t{bmp[11]} << 8);
        Bytes gapped(bmp.begin(), bmp.begin() + offset);
        // Seven is no multiple of 3 or 4, so a decoder that ignored the offset would read filler
        // and also fall out of step with the channels.
        gapped.insert(gapped.end(), 7, 0xEE);
        gapped.insert(gapped.end(), bmp.begin() + offset, bmp.end());
        // Only the lowest byte is rewritten, which holds as long as offset + 7 stays below 256.
        gapped[10] = static_cast<uint8_t>(offset + 7);
        const Pixmap plain(bmp, 0, static_cast<int32_t>(bmp.size()));
        const Pixmap withGap(gapped, 0, static_cast<int32_t>(gapped.size()));
        EXPECT_EQ(withGap.getWidth(), 2);
        EXPECT_EQ(withGap.getFormat(), plain.getFormat());
        EXPECT_EQ(pixelsOf(withGap), pixelsOf(plain)) << channels << " channels";
    }
}

TEST_F(PixmapTest, decodeRangeOutsideTheBytesIsRefused)
{
    const Bytes png = encodePng(1, 1, 1, Bytes{1});
    // Offset 1 plus the full length ends one byte past the data. The range is checked before
    // decoding, hence an IndexError and not an IoError.
    EXPECT_THROW(Zid2DPixmap(png, 1, static_cast<int32_t>(png.size()), 0), IndexError);
    EXPECT_THROW(Zid2DPixmap(png, -1, 2, 0), IndexError);
}

class PixmapFileTest : public PixmapTest
{
protected:
    void SetUp() override
    {
        // This override replaces the base SetUp, so the native binding has to be called
        // explicitly.
        PixmapTest::SetUp();
        // The process id keeps test processes running at the same time from sharing a directory,
        // which TearDown deletes with all its contents.
        dir = fs::temp_directory_path() / ("pixmap-test-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path write(const char* name, const Bytes& bytes)
    {
        const fs::path path = dir / name;
        // The stream is a temporary that is destroyed at the end of the statement, so the file is
        // flushed and closed before its path is handed out.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    fs::path dir;
};

TEST_F(PixmapFileTest, decodesAFile)
{
    const fs::path path = write("grey.png", encodePng(2, 2, 2, Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    const Pixmap p(DesktopFileHandle(path, Files::FileType::Absolute));
    EXPECT_EQ(p.getFormat(), Pixmap::Format::LuminanceAlpha);
    EXPECT_EQ(pixelsOf(p), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(PixmapFileTest, aFileThatIsNoImageFailsWithTheFileNameAndTheReason)
{
    const fs::path path = write("notes.txt", textBytes("just text"));
    const DesktopFileHandle file(path, Files::FileType::Absolute);
    try
    {
        const Pixmap p(file);
        FAIL() << "decoded";
    }
    catch (const ZidRuntimeException& e)
    {
        EXPECT_EQ(std::string(e.what()), "Couldn't load file: " + toUtf8(file.toString()));
        // The outer error names the file and the nested one gives the decoder's reason, the same
        // text as when decoding from memory.
        EXPECT_EQ(causeMessage(e), "Error loading pixmap: Image not of any known type, or corrupt");
    }
}

TEST_F(PixmapFileTest, aMissingFileFailsWithTheFileNameAndTheReadError)
{
    const DesktopFileHandle file(dir / "missing.png", Files::FileType::Absolute);
    try
    {
        const Pixmap p(file);
        FAIL() << "decoded";
    }
    catch (const ZidRuntimeException& e)
    {
        EXPECT_EQ(std::string(e.what()), "Couldn't load file: " + toUtf8(file.toString()));
        // The cause must be there, but its text is left open.
        EXPECT_NE(e.cause(), nullptr);
    }
}

struct AllocationCase
{
    const char* name;
    int width, height;
    Pixmap::Format format;
    const char* message;
};

class PixmapAllocationError : public PixmapTest, public ::testing::WithParamInterface<AllocationCase>
{
};

TEST_P(PixmapAllocationError, isRefusedWithoutCreatingAPixmap)
{
    const AllocationCase& c = GetParam();
    try
    {
        const Pixmap p(c.width, c.height, c.format);
        FAIL() << "allocated";
    }
    catch (const ZidRuntimeException& e)
    {
        EXPECT_STREQ(e.what(), c.message);
    }
}

// 65536 * 65536 * 4 is 2^34, which wraps to 0 in 32 bits and would pass for an empty pixmap. 32768
// * 32768 * 2 is 2^31, one more than a signed 32-bit size can hold. The message names Intensity as
// alpha, because both share one native format.
INSTANTIATE_TEST_SUITE_P(
    Cases, PixmapAllocationError,
    ::testing::Values(AllocationCase{"negativeWidth", -1, 4, Pixmap::Format::RGBA8888,
                                     "Unable to allocate memory for pixmap: -1x4, rgba8888"},
                      AllocationCase{"negativeHeight", 4, -2, Pixmap::Format::Intensity,
                                     "Unable to allocate memory for pixmap: 4x-2, alpha"},
                      AllocationCase{"overflowing", 65536, 65536, Pixmap::Format::RGBA8888,
                                     "Unable to allocate memory for pixmap: 65536x65536, rgba8888"},
                      AllocationCase{"aboveSignedRange", 32768, 32768, Pixmap::Format::LuminanceAlpha,
                                     "Unable to allocate memory for pixmap: 32768x32768, luminance alpha"}),
    [](const ::testing::TestParamInfo<AllocationCase>& param) { return std::string(param.param.name); });

struct FormatCase
{
    const char* name;
    Pixmap::Format format;
    int32_t native;
    // What getFormat() answers afterwards; it differs from the requested format for Intensity
    // alone.
    Pixmap::Format reported;
    int32_t glFormat;
    int32_t glType;
    const char16_t* memberName;
};

class PixmapFormat : public PixmapTest, public ::testing::WithParamInterface<FormatCase>
{
};

TEST_P(PixmapFormat, translatesBetweenFormatsNativeNumbersAndGl)
{
    const FormatCase& c = GetParam();
    EXPECT_EQ(toZid2DPixmapFormat(c.format), c.native);
    // The way back loses information: Alpha and Intensity are both 1, and 1 is read as Alpha. The
    // names, in contrast, keep the two apart.
    EXPECT_EQ(fromZid2DPixmapFormat(c.native), c.reported);
    EXPECT_EQ(pixmapFormatFromName(c.memberName), c.format);
    EXPECT_EQ(toString(c.format), c.memberName);
    const Pixmap p(2, 3, c.format);
    EXPECT_EQ(p.getFormat(), c.reported);
    EXPECT_EQ(p.getGLFormat(), c.glFormat);
    EXPECT_EQ(p.getGLInternalFormat(), c.glFormat);
    EXPECT_EQ(p.getGLType(), c.glType);
    // 2 x 3 pixels, so the capacity is six times the pixel size.
    EXPECT_EQ(p.getPixels()->capacity(), 6 * Zid2DPixmap::bytesPerPixel(c.native));
}

// RGB888 and RGB565 share GL_RGB, as the two RGBA formats share GL_RGBA, so only the GL type tells
// them apart.
INSTANTIATE_TEST_SUITE_P(
    Formats, PixmapFormat,
    ::testing::Values(FormatCase{"alpha", Pixmap::Format::Alpha, 1, Pixmap::Format::Alpha, GL20::GL_ALPHA,
                                 GL20::GL_UNSIGNED_BYTE, u"Alpha"},
                      FormatCase{"intensity", Pixmap::Format::Intensity, 1, Pixmap::Format::Alpha,
                                 GL20::GL_ALPHA, GL20::GL_UNSIGNED_BYTE, u"Intensity"},
                      FormatCase{"luminanceAlpha", Pixmap::Format::LuminanceAlpha, 2,
                                 Pixmap::Format::LuminanceAlpha, GL20::GL_LUMINANCE_ALPHA,
                                 GL20::GL_UNSIGNED_BYTE, u"LuminanceAlpha"},
                      FormatCase{"rgb888", Pixmap::Format::RGB888, 3, Pixmap::Format::RGB888, GL20::GL_RGB,
                                 GL20::GL_UNSIGNED_BYTE, u"RGB888"},
                      FormatCase{"rgba8888", Pixmap::Format::RGBA8888, 4, Pixmap::Format::RGBA8888,
                                 GL20::GL_RGBA, GL20::GL_UNSIGNED_BYTE, u"RGBA8888"},
                      FormatCase{"rgb565", Pixmap::Format::RGB565, 5, Pixmap::Format::RGB565, GL20::GL_RGB,
                                 GL20::GL_UNSIGNED_SHORT_5_6_5, u"RGB565"},
                      FormatCase{"rgba4444", Pixmap::Format::RGBA4444, 6, Pixmap::Format::RGBA4444,
                                 GL20::GL_RGBA, GL20::GL_UNSIGNED_SHORT_4_4_4_4, u"RGBA4444"}),
    [](const ::testing::TestParamInfo<FormatCase>& param) { return std::string(param.param.name); });

TEST_F(PixmapTest, unknownFormatsAreRefused)
{
    struct Case
    {
        const char* name;
        void (*call)();
        const char* message;
    };
    // The lambdas capture nothing and so convert to the plain function pointer in the struct. 0
    // and 7 are the first numbers on either side of the valid range 1 to 6.
    const Case cases[] = {
        {"fromNative0", [] { fromZid2DPixmapFormat(0); }, "Unknown Zid2DPixmap Format: 0"},
        {"fromNative7", [] { fromZid2DPixmapFormat(7); }, "Unknown Zid2DPixmap Format: 7"},
        {"glFormat", [] { Zid2DPixmap::toGlFormat(7); }, "unknown format: 7"},
        {"glType", [] { Zid2DPixmap::toGlType(-1); }, "unknown format: -1"},
        {"toNative", [] { toZid2DPixmapFormat(static_cast<Pixmap::Format>(42)); }, "Unknown Format: unknown"},
    };
    for (const Case& c : cases)
    {
        try
        {
            c.call();
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": no error";
        }
        catch (const ZidRuntimeException& e)
        {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
    // Names are case-sensitive.
    try
    {
        pixmapFormatFromName(u"rgba8888");
        ADD_FAILURE() << "rgba8888: no error";
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "Unknown pixmap format: rgba8888");
    }
    // Asking for a name does not raise; an unknown number gets a placeholder text.
    EXPECT_EQ(std::string(Zid2DPixmap::getFormatString(9)), "unknown");
}

TEST_F(PixmapTest, disposeReleasesOnceAndLaterUseRaises)
{
    testing::FakeApplication app;
    Application* const previous = Zid::app;
    // A second dispose reports through the global application, so a fake one collects the lines.
    // The previous pointer is put back before the fake goes out of scope.
    Zid::app = &app;
    Pixmap p(3, 2, Pixmap::Format::RGB888);
    // Sharing ownership keeps the buffer object alive beyond dispose, so the end of the test can
    // check how it reacts.
    const std::shared_ptr<ByteBuffer> pixels = p.getPixels();
    p.dispose();
    EXPECT_TRUE(app.errorLines().empty());
    // Disposing again is no error to the caller: it logs one line and must not free the memory a
    // second time.
    p.dispose();
    Zid::app = previous;
    EXPECT_EQ(app.errorLines(), (std::vector<std::u16string>{u"Pixmap: Pixmap already disposed!"}));

    // Size and format still answer; the pixels and drawing do not.
    EXPECT_EQ(p.getWidth(), 3);
    EXPECT_EQ(p.getHeight(), 2);
    EXPECT_EQ(p.getFormat(), Pixmap::Format::RGB888);
    try
    {
        p.getPixels();
        FAIL() << "no error";
    }
    catch (const ZidRuntimeException& e)
    {
        EXPECT_STREQ(e.what(), "Pixmap already disposed");
    }
    EXPECT_THROW(p.fill(), ZidRuntimeException);
    Pixmap live(1, 1, Pixmap::Format::RGB888);
    // The destination is alive here; a disposed source alone is enough to refuse the copy.
    EXPECT_THROW(live.drawPixmap(p, 0, 0), ZidRuntimeException);
    // The view taken before dispose refuses access instead of reading freed memory.
    EXPECT_THROW(pixels->address(), StateError);
}

TEST_F(PixmapTest, movingHandsThePixelsOver)
{
    Pixmap a = filledRgba(1, 1, 0x01020304u);
    Pixmap b(std::move(a));
    // The source of a move counts as disposed, so the pixels have one owner and are released once.
    EXPECT_TRUE(a.isDisposed());
    EXPECT_EQ(pixelsOf(b), (Bytes{1, 2, 3, 4}));
    Pixmap c(1, 1, Pixmap::Format::Alpha);
    // The target already owns a pixmap of another format, so the assignment has to replace format
    // and pixels together.
    c = std::move(b);
    EXPECT_EQ(c.getFormat(), Pixmap::Format::RGBA8888);
    EXPECT_EQ(pixelsOf(c), (Bytes{1, 2, 3, 4}));
}

} // namespace
} // namespace zid
