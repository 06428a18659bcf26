// The ETC1 codec, the PKM header and the .etc1 file, without a GL context.

#include "graphics/glutils/ETC1.hpp"

#include "graphics/TextureData.hpp"
#include "graphics/TextureTestSupport.hpp"
#include "graphics/glutils/CountedGzip.hpp"
#include "graphics/glutils/ETC1TextureData.hpp"
#include "utils/BufferUtils.hpp"
#include "utils/NativeOps.hpp"
#include "utils/Text.hpp"

#include <array>
#include <cmath>
#include <cstdlib>

namespace zid
{
namespace
{

using testing::Bytes;

// Reads exactly 8 bytes from the start of the block whatever its length, so a shorter one must not
// be passed. The result holds the 16 texels row by row with three bytes each, which puts texel (x,
// y) at (y * 4 + x) * 3.
std::array<uint8_t, 48> decode(const Bytes& block)
{
    std::array<uint8_t, 48> rgb{};
    ETC1::decodeBlock(std::span<const uint8_t, 8>(block.data(), 8), rgb);
    return rgb;
}

// Fills all 16 texels with one colour, so the encoder has no variation to average out and its
// choice of base, table and index can be pinned byte for byte.
Bytes encodeSolid(uint8_t r, uint8_t g, uint8_t b)
{
    std::array<uint8_t, 48> rgb{};
    for (size_t i = 0; i < 48; i += 3)
    {
        rgb[i] = r;
        rgb[i + 1] = g;
        rgb[i + 2] = b;
    }
    std::array<uint8_t, 8> block{};
    ETC1::encodeBlock(rgb, block);
    return Bytes(block.begin(), block.end());
}

// A smooth picture: gentle ramps (a few levels a texel) in different channels.
Pixmap gradient(int32_t width, int32_t height)
{
    Pixmap p(width, height, Pixmap::Format::RGB888);
    Bytes pixels;
    for (int32_t y = 0; y < height; ++y)
    {
        for (int32_t x = 0; x < width; ++x)
        {
            // The modulo keeps every channel inside a byte at any image size: the largest values
            // are 40 + 3 * 63 = 229, 60 + 2 * 63 = 186 and 100 + 63 + 63 = 226. Without it a wide
            // picture would wrap from bright to dark and stop being smooth.
            pixels.push_back(static_cast<uint8_t>(40 + 3 * (x % 64)));
            pixels.push_back(static_cast<uint8_t>(60 + 2 * (y % 64)));
            pixels.push_back(static_cast<uint8_t>(100 + (x % 64) + (y % 64)));
        }
    }
    testing::setPixels(p, pixels);
    return p;
}

// Copies the whole capacity from the base address and ignores the buffer's position. A loaded file
// whose position already stands behind the header therefore still yields its header bytes.
Bytes bufferBytes(const ByteBuffer& buffer)
{
    const auto* p = static_cast<const uint8_t*>(buffer.address());
    return Bytes(p, p + buffer.capacity());
}

// The native operations are bound before each test body, ahead of any buffer or pixmap work. The
// test framework builds a new fixture for each test, so each one has its own directory object and
// the file names need to be unique only within a test.
class ETC1Test : public ::testing::Test
{
protected:
    void SetUp() override { NativeOps::bindStatic(); }

    testing::TempDir dir;
};

// A texel's index takes its high bit from bytes 4 and 5 and its low bit from bytes 6 and 7. FF FF
// FF FF thus gives index 3 everywhere, while FF FF 00 00 gives index 2.
TEST(ETC1Codec, individualBlockDecodesEveryTexelFromItsBaseAndTable)
{
    // Bases 0x88 in both halves, table 0, every index 3 (-8): 136 - 8 = 128.
    const std::array<uint8_t, 48> rgb = decode(Bytes{0x88, 0x88, 0x88, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
    for (uint8_t v : rgb)
    {
        ASSERT_EQ(v, 128);
    }
    // Black: index 2 (-2) clamps at 0.
    for (uint8_t v : decode(Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0, 0}))
    {
        ASSERT_EQ(v, 0);
    }
}

// The first byte 0xFC is 11111 100, base 31 and delta -4, so the second half has base 27. Five
// bits widen to eight by repeating their top three: 31 gives 255, 27 gives 216 + 6 = 222, 3 gives
// 24 and 16 gives 132. The byte 0xE3 is 111 000 1 1: table 7, table 0, the differential bit and
// the flip bit.
TEST(ETC1Codec, differentialFlippedBlockUsesTopAndBottomHalves)
{
    // R 31 with delta -4, G 0 with delta +3, B 16 with delta 0; table 7 above, table 0 below;
    // differential and flipped. Every index 0 (+a) except texel (1, 3), index 3 (-b).
    const Bytes block{0xFC, 0x03, 0x80, 0xE3, 0x00, 0x80, 0x00, 0x80};
    const std::array<uint8_t, 48> rgb = decode(block);
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 4; ++x)
        {
            SCOPED_TRACE(::testing::Message() << "texel " << x << "," << y);
            const size_t at = static_cast<size_t>((y * 4 + x) * 3);
            std::array<int, 3> expected{};
            if (y < 2)
            {
                // Red would be 255 + 47 = 302 and is clamped to 255; the other two channels stay
                // in range and show the full offset.
                expected = {255, 0 + 47, 132 + 47}; // base (255, 0, 132), +47
            }
            else if (x == 1 && y == 3)
            {
                // Index bits run down the columns, so texel (1, 3) is bit 1 * 4 + 3 = 7, the 0x80
                // set in both index planes. A decoder that numbered the texels along the rows
                // would move the -8 to another texel.
                expected = {222 - 8, 24 - 8, 132 - 8}; // base (222, 24, 132), -8
            }
            else
            {
                expected = {222 + 2, 24 + 2, 132 + 2};
            }
            EXPECT_EQ(rgb[at], expected[0]);
            EXPECT_EQ(rgb[at + 1], expected[1]);
            EXPECT_EQ(rgb[at + 2], expected[2]);
        }
    }
}

TEST(ETC1Codec, solidBlocksEncodeToTheirExactBytes)
{
    // Black is reached through index 2: 0 - 2 clamps to 0, whereas a positive offset would leave a
    // visible error.
    EXPECT_EQ(encodeSolid(0, 0, 0), (Bytes{0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}));
    // Grey 128 is exact although no four-bit base equals it: 8 widens to 0x88 = 136, and index 3
    // of table 0 takes off 8.
    EXPECT_EQ(encodeSolid(128, 128, 128), (Bytes{0x88, 0x88, 0x88, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
    // Any solid colour comes back within the quantisation of the base colour and the tables.
    for (const std::array<uint8_t, 3> c :
         {std::array<uint8_t, 3>{200, 30, 90}, {7, 250, 129}, {255, 255, 255}})
    {
        const std::array<uint8_t, 48> rgb = decode(encodeSolid(c[0], c[1], c[2]));
        for (size_t i = 0; i < 48; ++i)
        {
            // Both operands are promoted to int before the subtraction, so the difference may be
            // negative and does not wrap.
            ASSERT_LE(std::abs(rgb[i] - c[i % 3]), 6) << "channel " << i % 3;
        }
    }
}

TEST_F(ETC1Test, imageRoundTripStaysWithinTheCodecsError)
{
    struct Case
    {
        int32_t width;
        int32_t height;
    };
    // The sizes cover whole blocks (16x12), a partial last column (30x20), a picture smaller than
    // one block (1x1) and partial blocks in both directions (5x3).
    for (const Case c : {Case{16, 12}, Case{30, 20}, Case{1, 1}, Case{5, 3}})
    {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        Pixmap source = gradient(c.width, c.height);
        const std::unique_ptr<ETC1::ETC1Data> data = ETC1::encodeImage(source);
        EXPECT_FALSE(data->hasPKMHeader());
        // The capacity is the block data alone, because encodeImage adds no header; encodeImagePKM
        // puts 16 bytes in front.
        EXPECT_EQ(data->compressedData->capacity(), ETC1::getCompressedDataSize(c.width, c.height));
        Pixmap decoded = ETC1::decodeImage(*data, Pixmap::Format::RGB888);
        // The decoded picture has the image's own size and not the padded one: 30 wide, though its
        // blocks cover 32. The pixel loop below indexes both byte arrays alike and relies on this.
        ASSERT_EQ(decoded.getWidth(), c.width);
        ASSERT_EQ(decoded.getHeight(), c.height);
        const Bytes a = testing::pixelsOf(source);
        const Bytes b = testing::pixelsOf(decoded);
        double sum = 0;
        int worst = 0;
        for (size_t i = 0; i < a.size(); ++i)
        {
            const int d = std::abs(a[i] - b[i]);
            sum += d;
            worst = std::max(worst, d);
        }
        // The mean bounds the overall quality and the maximum bounds a single channel. The mean
        // alone would let one badly wrong block hide in a larger picture.
        EXPECT_LE(sum / static_cast<double>(a.size()), 4.0);
        EXPECT_LE(worst, 24);

        // RGB565 output is the RGB888 output with the low bits dropped.
        Pixmap packed = ETC1::decodeImage(*data, Pixmap::Format::RGB565);
        const Bytes p = testing::pixelsOf(packed);
        for (size_t i = 0; i + 2 < b.size(); i += 3)
        {
            uint16_t v = 0;
            // Three bytes of RGB888 correspond to two of RGB565, so i = 6, the third texel, reads
            // from byte 4. The copy reads the value in the machine's byte order without needing an
            // aligned address.
            std::memcpy(&v, &p[i / 3 * 2], 2);
            ASSERT_EQ(v, ((b[i] >> 3) << 11) | ((b[i + 1] >> 2) << 5) | (b[i + 2] >> 3));
        }
    }
}

// The 16-bit fields are stored high byte first: padded width 32, padded height 20, then the
// image's 30 and 20. Only the width is rounded up, since 20 is already a multiple of four.
TEST_F(ETC1Test, pkmHeaderCarriesPaddedAndImageSizes)
{
    Pixmap source = gradient(30, 20);
    const std::unique_ptr<ETC1::ETC1Data> data = ETC1::encodeImagePKM(source);
    ASSERT_TRUE(data->hasPKMHeader());
    const Bytes all = bufferBytes(*data->compressedData);
    const Bytes header(all.begin(), all.begin() + 16);
    EXPECT_EQ(header, (Bytes{'P', 'K', 'M', ' ', '1', '0', 0, 0, 0, 32, 0, 20, 0, 30, 0, 20}));
    EXPECT_TRUE(ETC1::isValidPKM(*data->compressedData, 0));
    EXPECT_EQ(ETC1::getWidthPKM(*data->compressedData, 0), 30);
    EXPECT_EQ(ETC1::getHeightPKM(*data->compressedData, 0), 20);
    // 32 / 4 = 8 blocks across and 20 / 4 = 5 down, at 8 bytes a block, give 320 bytes behind the
    // 16 of the header.
    EXPECT_EQ(data->compressedData->capacity(), 16 + 8 * 5 * 8);
}

// One byte to overwrite in a valid header. The offset counts from the start of the header, not of
// the buffer.
struct HeaderCase
{
    const char* name;
    size_t at;
    uint8_t value;
};

class PKMValidity : public ETC1Test, public ::testing::WithParamInterface<HeaderCase>
{
};

// The header sits at offset 4 of a 20-byte buffer, which it fills to the last byte, so a check
// that ignored the offset would read the wrong fields. Validity is asserted before the change, so
// the one overwritten byte is what turns the answer.
TEST_P(PKMValidity, headerWithOneWrongFieldIsInvalid)
{
    const HeaderCase& c = GetParam();
    std::shared_ptr<ByteBuffer> header = BufferUtils::newByteBuffer(20);
    ETC1::formatHeader(*header, 4, 30, 20);
    ASSERT_TRUE(ETC1::isValidPKM(*header, 4));
    header->put(static_cast<int32_t>(4 + c.at), c.value);
    EXPECT_FALSE(ETC1::isValidPKM(*header, 4));
}

// For a 30x20 image the padded width may be 30 to 33 and the padded height 20 to 23. Offsets 9 and
// 11 are the low bytes of those fields, and 29, 34 and 24 lie just outside the ranges. The name
// becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PKMValidity,
                         ::testing::Values(HeaderCase{"magic", 1, 'X'}, HeaderCase{"version", 5, '1'},
                                           HeaderCase{"dataType", 7, 1},
                                           HeaderCase{"paddedWidthBelowWidth", 9, 29},
                                           HeaderCase{"paddedWidthAboveWidthPlus3", 9, 34},
                                           HeaderCase{"paddedHeightAboveHeightPlus3", 11, 24}),
                         [](const ::testing::TestParamInfo<HeaderCase>& param)
                         { return std::string(param.param.name); });

// The width itself lies in bytes 12 and 13, which a 15-byte buffer does have. The error shows that
// the whole 16-byte header must fit, not just the field being read.
TEST_F(ETC1Test, headerOutsideTheBufferIsAnIndexError)
{
    std::shared_ptr<ByteBuffer> small = BufferUtils::newByteBuffer(15);
    EXPECT_THROW(ETC1::getWidthPKM(*small, 0), IndexError);
    EXPECT_THROW(ETC1::isValidPKM(*small, -1), IndexError);
}

TEST_F(ETC1Test, fileOf64x64ReadsBackWithItsSizeOffsetAndText)
{
    Pixmap source = gradient(64, 64);
    const DesktopFileHandle file = dir.file("image.etc1");
    ETC1::encodeImagePKM(source)->write(file);
    const Bytes payload = detail::readCountedGzip(file.readBytes());
    // 16 x 16 blocks of 8 bytes make 2048, behind the 16-byte header.
    EXPECT_EQ(payload.size(), 16u + 2048u);

    ETC1::ETC1Data data(file);
    EXPECT_EQ(data.width, 64);
    EXPECT_EQ(data.height, 64);
    EXPECT_EQ(data.dataOffset, 16);
    // Loading leaves the position at the first block, while the capacity still includes the
    // header. The size printed by toString leaves the header out.
    EXPECT_EQ(data.compressedData->position(), 16);
    EXPECT_EQ(bufferBytes(*data.compressedData), payload);
    EXPECT_EQ(toUtf8(data.toString()), "valid pkm [64x64], compressed: 2048");

    // The content of this buffer is not looked at; the text depends on the sizes and on the zero
    // offset, which marks the data as raw.
    std::shared_ptr<ByteBuffer> raw = BufferUtils::newUnsafeByteBuffer(2048);
    const ETC1::ETC1Data rawData(64, 64, raw, 0);
    EXPECT_EQ(toUtf8(rawData.toString()), "raw [64x64], compressed: 2048");
}

// The file is written before the capture starts, so the captured text comes from loading alone.
// The capture is ended before the first check, so failure messages reach the real output.
TEST_F(ETC1Test, nonPowerOfTwoImagesPrintTheWarningAndStayInUse)
{
    ETC1::encodeImagePKM(gradient(30, 20))->write(dir.file("odd.etc1"));
    ::testing::internal::CaptureStdout();
    const ETC1::ETC1Data data(dir.file("odd.etc1"));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find(
                  "ETC1Data warning: non-power-of-two ETC1 textures may crash the driver of PowerVR GPUs\n"),
              std::string::npos);
    EXPECT_EQ(data.width, 30);
    EXPECT_EQ(data.height, 20);
    EXPECT_EQ(toUtf8(data.toString()), "valid pkm [30x20], compressed: 320");
}

// The maker is a plain function pointer, so the lambdas in the table must not capture anything.
// The cause is only the beginning of the expected message.
struct FileErrorCase
{
    const char* name;
    // The inflated file from the 48 bytes of a valid 8 x 8 payload (header and four blocks).
    Bytes (*make)(const Bytes& payload);
    const char* cause;
};

class ETC1FileErrors : public ETC1Test, public ::testing::WithParamInterface<FileErrorCase>
{
};

TEST_P(ETC1FileErrors, failWithTheFileNameAndTheCause)
{
    const FileErrorCase& c = GetParam();
    const std::unique_ptr<ETC1::ETC1Data> valid = ETC1::encodeImagePKM(gradient(8, 8));
    const Bytes payload = bufferBytes(*valid->compressedData);
    ASSERT_EQ(payload.size(), 48u);
    dir.write("bad.etc1", c.make(payload));
    const DesktopFileHandle file = dir.file("bad.etc1");
    try
    {
        ETC1::ETC1Data data(file);
        FAIL() << "expected an error";
    }
    catch (const ZidRuntimeException& e)
    {
        EXPECT_EQ(std::string(e.what()), "Couldn't load pkm file '" + toUtf8(file.path()) + "'");
        // rfind with position 0 can match only at the start, so this is a prefix test that
        // tolerates further detail behind the expected text.
        EXPECT_EQ(testing::causeMessage(e).rfind(c.cause, 0), 0u) << testing::causeMessage(e);
    }
}

// Each case gets past the checks before the one it aims at. The 8-byte payload, for example,
// declares its count correctly, so the header length is what fails. In notGzip the payload is
// written bare and starts with "PKM", which is no gzip signature.
INSTANTIATE_TEST_SUITE_P(
    Cases, ETC1FileErrors,
    ::testing::Values(
        FileErrorCase{"countSmallerThanThePayload",
                      [](const Bytes& p) { return testing::gzip(testing::counted(47, p)); },
                      "More than the declared 47 bytes"},
        FileErrorCase{"countLargerThanThePayload",
                      [](const Bytes& p) { return testing::gzip(testing::counted(1 << 30, p)); },
                      "Declared 1073741824 bytes, found 48"},
        FileErrorCase{"negativeCount", [](const Bytes& p) { return testing::gzip(testing::counted(-5, p)); },
                      "Negative byte count -5"},
        FileErrorCase{"payloadShorterThanItsHeader",
                      [](const Bytes& p)
                      { return testing::gzip(testing::counted(8, Bytes(p.begin(), p.begin() + 8))); },
                      "PKM payload of 8 bytes is shorter than its header"},
        FileErrorCase{"notGzip", [](const Bytes& p) { return p; }, "Corrupt GZIP stream"},
        FileErrorCase{"truncatedGzip",
                      [](const Bytes& p)
                      {
                          // The fixed gzip header takes 10 bytes, so a cut after 20 leaves it
                          // whole and the compressed data ends early.
                          const Bytes gz = testing::gzip(testing::counted(48, p));
                          return Bytes(gz.begin(), gz.begin() + 20);
                      },
                      "Unexpected end of ZLIB input stream"}),
    [](const ::testing::TestParamInfo<FileErrorCase>& param) { return std::string(param.param.name); });

TEST_F(ETC1Test, missingFileFailsWithTheFileName)
{
    const DesktopFileHandle file = dir.file("missing.etc1");
    try
    {
        ETC1::ETC1Data data(file);
        FAIL() << "expected an error";
    }
    catch (const ZidRuntimeException& e)
    {
        EXPECT_EQ(std::string(e.what()), "Couldn't load pkm file '" + toUtf8(file.path()) + "'");
        // Only the presence of a cause is required, not its wording.
        EXPECT_TRUE(e.cause());
    }
}

TEST_F(ETC1Test, headerClaimingMoreTexelsThanItsBlocksIsRefusedBeforeDecoding)
{
    // A valid 8 x 8 file whose header says 64 x 64: 32 bytes of blocks where 2048 are needed.
    std::unique_ptr<ETC1::ETC1Data> lying = ETC1::encodeImagePKM(gradient(8, 8));
    ETC1::formatHeader(*lying->compressedData, 0, 64, 64);
    lying->write(dir.file("lying.etc1"));
    // Loading succeeds because the byte count of 48 still matches the payload; the header's size
    // is compared with the blocks only when the image is decoded.
    ETC1::ETC1Data data(dir.file("lying.etc1"));
    EXPECT_EQ(data.width, 64) << "the header's size is taken as it reads";
    try
    {
        ETC1::decodeImage(data, Pixmap::Format::RGB565);
        FAIL() << "expected the size error";
    }
    catch (const ZidRuntimeException& e)
    {
        EXPECT_STREQ(e.what(), "ETC1 data holds 32 bytes, 2048 needed for 64x64");
    }
    // The raw decoder checks both buffers.
    std::shared_ptr<ByteBuffer> out = BufferUtils::newByteBuffer(8 * 8 * 3 - 1);
    // The size is passed in here, so the false header plays no part: offset 16 skips it and 8x8
    // matches the 32 bytes of blocks. The output is one byte short of the 192 needed.
    EXPECT_THROW(ETC1::decodeImage(*data.compressedData, 16, *out, 0, 8, 8, 3), ZidRuntimeException);
    std::shared_ptr<ByteBuffer> enough = BufferUtils::newByteBuffer(8 * 8 * 3);
    EXPECT_NO_THROW(ETC1::decodeImage(*data.compressedData, 16, *enough, 0, 8, 8, 3));
    // At 4 bytes a texel the picture would take 256 bytes, more than the 192 that were enough for
    // 3.
    EXPECT_THROW(ETC1::decodeImage(*data.compressedData, 16, *enough, 0, 8, 8, 4), ZidRuntimeException);
}

TEST_F(ETC1Test, decodingToAnotherFormatIsRefused)
{
    const std::unique_ptr<ETC1::ETC1Data> data = ETC1::encodeImage(gradient(4, 4));
    for (Pixmap::Format format : {Pixmap::Format::RGBA8888, Pixmap::Format::Alpha})
    {
        try
        {
            ETC1::decodeImage(*data, format);
            FAIL() << "expected the format error";
        }
        catch (const ZidRuntimeException& e)
        {
            EXPECT_STREQ(e.what(), "Can only handle RGB565 or RGB888 images");
        }
    }
    EXPECT_EQ(ETC1::getPixelSize(Pixmap::Format::RGB565), 2);
    EXPECT_EQ(ETC1::getPixelSize(Pixmap::Format::RGB888), 3);
}

// Walks the texture data through its states in order: unprepared with a width of 0, then prepared
// with the size from the file, then refusing a second prepare().
TEST_F(ETC1Test, textureDataContractWithoutTheGL)
{
    ETC1::encodeImagePKM(gradient(8, 4))->write(dir.file("a.etc1"));
    ETC1TextureData data(dir.file("a.etc1"), true);
    EXPECT_EQ(data.getType(), TextureData::TextureDataType::Custom);
    EXPECT_EQ(data.getFormat(), Pixmap::Format::RGB565);
    EXPECT_TRUE(data.isManaged());
    EXPECT_EQ(data.getWidth(), 0);
    // Turns a call into its error text, so that each refusal is checked in one line. Other
    // exception types pass through and fail the test.
    const auto message = [](auto&& call)
    {
        try
        {
            call();
        }
        catch (const ZidRuntimeException& e)
        {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    // This has to run before prepare(), since the expected message belongs to the unprepared
    // state.
    EXPECT_EQ(message([&] { data.consumeCustomData(0x0DE1); }),
              "Call prepare() before calling consumeCompressedData()");
    EXPECT_EQ(message([&] { data.consumePixmap(); }),
              "This TextureData implementation does not return a Pixmap");
    EXPECT_EQ(message([&] { data.disposePixmap(); }),
              "This TextureData implementation does not return a Pixmap");
    data.prepare();
    EXPECT_TRUE(data.isPrepared());
    EXPECT_EQ(data.getWidth(), 8);
    EXPECT_EQ(data.getHeight(), 4);
    EXPECT_EQ(message([&] { data.prepare(); }), "Already prepared");

    // Built from data in memory, this one needs no file, and its size comes from the data object,
    // which has no PKM header.
    ETC1TextureData once(ETC1::encodeImage(gradient(4, 4)), false);
    once.prepare();
    EXPECT_EQ(once.getWidth(), 4);
}

} // namespace
} // namespace zid
