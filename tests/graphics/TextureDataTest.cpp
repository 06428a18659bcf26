// Texture data without a GL context: the factory's choice by file name, the CIM reader, the two
// pixmap-based data kinds and the filter and wrap enumerations.

#include "graphics/TextureData.hpp"

#include "TextureTestSupport.hpp"
#include "graphics/PixmapIO.hpp"
#include "graphics/Texture.hpp"
#include "graphics/glutils/ETC1TextureData.hpp"
#include "graphics/glutils/FileTextureData.hpp"
#include "graphics/glutils/KTXTextureData.hpp"
#include "graphics/glutils/PixmapTextureData.hpp"
#include "utils/NativeOps.hpp"
#include "utils/Text.hpp"

#include <zlib.h>

namespace zid
{
namespace
{

using testing::Bytes;

// Sizes the buffer with compressBound, the worst case for this input, so compress has room; it
// then writes the real length back into size, which trims the result. On failure the result is
// empty, so a test that uses it meets missing content rather than half a stream.
Bytes zlibCompress(const Bytes& raw)
{
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    if (compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size())) != Z_OK)
    {
        return {};
    }
    out.resize(size);
    return out;
}

// Cuts a valid stream short for the truncation case. The count is clamped to the size, so asking
// for more than there is returns a full copy instead of forming an iterator past the end.
Bytes firstBytes(const Bytes& bytes, size_t count)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(std::min(count, bytes.size())));
}

// The 64 spare bytes let a stream that is somewhat longer than expected still inflate. With 28
// expected the buffer holds 92, so a writer that emits 30 bytes shows up as a readable difference
// in the caller's comparison, not as a bare zlib error here.
Bytes zlibInflate(const Bytes& compressed, size_t expected)
{
    Bytes out(expected + 64);
    uLongf size = static_cast<uLongf>(out.size());
    EXPECT_EQ(uncompress(out.data(), &size, compressed.data(), static_cast<uLong>(compressed.size())), Z_OK);
    out.resize(size);
    return out;
}

// The inflated form of a CIM file: width, height, format number, pixels.
Bytes cimBytes(int32_t width, int32_t height, int32_t format, const Bytes& pixels)
{
    Bytes raw;
    for (int32_t v : {width, height, format})
    {
        // Emits the most significant byte first: 2 becomes 0, 0, 0, 2. The cast to unsigned makes
        // negative values well defined, so a width of -1 becomes four 0xFF bytes, which the
        // negativeSize case relies on.
        for (int shift = 24; shift >= 0; shift -= 8)
        {
            raw.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> shift));
        }
    }
    raw.insert(raw.end(), pixels.begin(), pixels.end());
    return raw;
}

class TextureDataTest : public ::testing::Test
{
protected:
    // Runs before the body of each test on this fixture, including the parameterised ones that
    // derive from it. The filter and wrap tests at the end are plain TESTs and do without it.
    void SetUp() override { NativeOps::bindStatic(); }

    // GoogleTest builds a new fixture object for each test, so each test works with its own
    // TempDir object.
    testing::TempDir dir;
};

// The outcome expected from the factory: one of three concrete data classes, or an exception while
// the file is being loaded.
enum class Kind
{
    File,
    Etc1,
    Ktx,
    DecoderError,
};

struct FactoryCase
{
    // Becomes the suffix of the generated test name, so it must be unique within the suite and
    // made of letters, digits or underscores.
    const char* name;
    const char* file;
    Kind kind;
};

class TextureDataFactory : public TextureDataTest, public ::testing::WithParamInterface<FactoryCase>
{
};

TEST_P(TextureDataFactory, choosesTheDataByTheCaseSensitiveSuffix)
{
    const FactoryCase& c = GetParam();
    Pixmap image(2, 3, Pixmap::Format::RGBA8888);
    // Both spellings get genuine CIM content. The photo.CIM case therefore fails because of how
    // the suffix is matched, not because the bytes are bad.
    const bool cim = std::string(c.file).find(".cim") != std::string::npos ||
                     std::string(c.file).find(".CIM") != std::string::npos;
    if (cim)
    {
        dir.write(c.file, zlibCompress(cimBytes(2, 3, 4, Bytes(24, 9))));
    }
    else
    {
        // Every other name gets PNG bytes, even a.etc1 and a.ktx. Those cases still succeed
        // because creating their data does not look at the content. The 24 bytes are 2 x 3 pixels
        // of 4 bytes.
        dir.write(c.file, testing::encodePng(2, 3, 4, Bytes(24, 9)));
    }
    const DesktopFileHandle file = dir.file(c.file);
    if (c.kind == Kind::DecoderError)
    {
        try
        {
            // The throw is expected from the factory call itself, since file data is decoded on
            // creation and not in prepare().
            TextureData::Factory::loadFromFile(file, std::nullopt, false);
            FAIL() << "expected the decoder's error";
        }
        catch (const ZidRuntimeException& e)
        {
            EXPECT_EQ(std::string(e.what()), "Couldn't load file: " + toUtf8(file.path()));
        }
        return;
    }
    const std::unique_ptr<TextureData> data = TextureData::Factory::loadFromFile(file, std::nullopt, true);
    switch (c.kind)
    {
    case Kind::File:
    {
        const auto* fileData = dynamic_cast<const FileTextureData*>(data.get());
        // An ASSERT, because a null pointer here means the factory chose another class and the
        // checks below would only add noise.
        ASSERT_NE(fileData, nullptr);
        // Decoded at once: the size is known before any preparation.
        EXPECT_FALSE(data->isPrepared());
        EXPECT_EQ(data->getWidth(), 2);
        EXPECT_EQ(data->getHeight(), 3);
        EXPECT_EQ(data->getFormat(), Pixmap::Format::RGBA8888);
        EXPECT_TRUE(data->useMipMaps());
        EXPECT_TRUE(data->isManaged());
        EXPECT_EQ(data->getType(), TextureData::TextureDataType::Pixmap);
        EXPECT_EQ(data->toString(), file.path());
        break;
    }
    case Kind::Etc1:
        EXPECT_NE(dynamic_cast<const ETC1TextureData*>(data.get()), nullptr);
        EXPECT_EQ(data->getWidth(), 0) << "nothing is read before preparation";
        break;
    case Kind::Ktx:
        EXPECT_NE(dynamic_cast<const KTXTextureData*>(data.get()), nullptr);
        // The size before preparation differs by class: KTX data reports -1 where ETC1 data
        // reports 0.
        EXPECT_EQ(data->getWidth(), -1);
        break;
    // Not reached, as this kind returned above; the label keeps the switch complete over the
    // enumeration.
    case Kind::DecoderError:
        break;
    }
}

// The photo.bmp case holds PNG content and still loads, so the image decoder goes by content and
// not by suffix. The pair photo.cim and photo.CIM pins the case-sensitive match: the second goes
// to the image decoder, which cannot read CIM bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextureDataFactory,
    ::testing::Values(FactoryCase{"png", "photo.png", Kind::File},
                      FactoryCase{"upperPng", "photo.PNG", Kind::File},
                      FactoryCase{"bmpNamedPngContent", "photo.bmp", Kind::File},
                      FactoryCase{"cim", "photo.cim", Kind::File},
                      FactoryCase{"upperCimGoesToTheDecoder", "photo.CIM", Kind::DecoderError},
                      FactoryCase{"etc1", "a.etc1", Kind::Etc1}, FactoryCase{"ktx", "a.ktx", Kind::Ktx},
                      FactoryCase{"zktx", "a.zktx", Kind::Ktx}),
    [](const ::testing::TestParamInfo<FactoryCase>& param) { return std::string(param.param.name); });

// The 28 bytes are a 12-byte header of three 32-bit integers plus 2 x 2 pixels of 4 bytes.
// Comparing the inflated form fixes the layout without depending on how zlib happens to compress
// it.
TEST_F(TextureDataTest, cimOfA2x2ImageInflatesTo28BytesAndReadsBack)
{
    Pixmap image(2, 2, Pixmap::Format::RGBA8888);
    const Bytes pixels = testing::patternBytes(16, 5);
    testing::setPixels(image, pixels);
    const DesktopFileHandle file = dir.file("image.cim");
    PixmapIO::writeCIM(file, image);
    const Bytes inflated = zlibInflate(file.readBytes(), 28);
    EXPECT_EQ(inflated, cimBytes(2, 2, 4, pixels));

    Pixmap back = PixmapIO::readCIM(file);
    EXPECT_EQ(back.getWidth(), 2);
    EXPECT_EQ(back.getHeight(), 2);
    EXPECT_EQ(back.getFormat(), Pixmap::Format::RGBA8888);
    EXPECT_EQ(testing::pixelsOf(back), pixels);
}

TEST_F(TextureDataTest, cimLargerThanTheChunkReadsEveryByte)
{
    // 120 x 100 RGBA is 48000 bytes: two chunks of the shared read buffer.
    Pixmap image(120, 100, Pixmap::Format::RGBA8888);
    const Bytes pixels = testing::patternBytes(48000, 9);
    testing::setPixels(image, pixels);
    // With the 12 header bytes the stream inflates to 48012 bytes, so the pixels come in over more
    // than one read and must be put together in order.
    PixmapIO::writeCIM(dir.file("big.cim"), image);
    EXPECT_EQ(testing::pixelsOf(PixmapIO::readCIM(dir.file("big.cim"))), pixels);
}

TEST_F(TextureDataTest, cimWithFewerPixelBytesLeavesTheRestZero)
{
    // Format 3 takes 3 bytes per pixel, so a 2 x 2 image needs 12 bytes. Five are supplied and the
    // reader must leave the other seven at zero instead of failing.
    dir.write("short.cim", zlibCompress(cimBytes(2, 2, 3, Bytes{1, 2, 3, 4, 5})));
    const Pixmap back = PixmapIO::readCIM(dir.file("short.cim"));
    Bytes expected{1, 2, 3, 4, 5};
    expected.resize(12, 0);
    EXPECT_EQ(testing::pixelsOf(back), expected);
}

struct CimErrorCase
{
    const char* name;
    Bytes content;
    // The beginning of the cause's message, not necessarily the whole of it.
    const char* cause;
};

class CimErrors : public TextureDataTest, public ::testing::WithParamInterface<CimErrorCase>
{
};

// A CIM failure has two layers: the outer error names the file and the nested cause says what went
// wrong. Both are checked, so wrapping must keep the original error.
TEST_P(CimErrors, failWithTheFileNameAndTheCause)
{
    const CimErrorCase& c = GetParam();
    dir.write("bad.cim", c.content);
    const DesktopFileHandle file = dir.file("bad.cim");
    try
    {
        PixmapIO::readCIM(file);
        FAIL() << "expected an error";
    }
    catch (const ZidRuntimeException& e)
    {
        EXPECT_EQ(std::string(e.what()), "Couldn't read Pixmap from file '" + toUtf8(file.path()) + "'");
        // rfind with position 0 can match only at the start, which makes this a prefix test. The
        // full cause is printed on failure.
        EXPECT_EQ(testing::causeMessage(e).rfind(c.cause, 0), 0u) << testing::causeMessage(e);
    }
}

// The cases break the file at different stages. A 1 x 1 image in format 4 holds 4 bytes, so 5 are
// too many; six header bytes are half of the 12 required; a stream cut to 10 bytes starts
// correctly but ends early, unlike notZlib, which is corrupt from the outset.
INSTANTIATE_TEST_SUITE_P(
    Cases, CimErrors,
    ::testing::Values(
        CimErrorCase{"extraPixelBytes", zlibCompress(cimBytes(1, 1, 4, Bytes(5, 1))),
                     "CIM pixel data exceeds 4"},
        CimErrorCase{"formatSeven", zlibCompress(cimBytes(1, 1, 7, Bytes(4, 1))),
                     "Unknown Zid2DPixmap Format: 7"},
        CimErrorCase{"notZlib", Bytes{1, 2, 3, 4, 5, 6}, "Corrupt ZLIB stream"},
        CimErrorCase{"truncatedStream", firstBytes(zlibCompress(cimBytes(4, 4, 4, Bytes(64, 3))), 10),
                     "Unexpected end of ZLIB input stream"},
        CimErrorCase{"shortHeader", zlibCompress(Bytes{0, 0, 0, 1, 0, 0}), "CIM header ends early"},
        CimErrorCase{"negativeSize", zlibCompress(cimBytes(-1, 4, 4, {})),
                     "Unable to allocate memory for pixmap"}),
    [](const ::testing::TestParamInfo<CimErrorCase>& param) { return std::string(param.param.name); });

TEST_F(TextureDataTest, missingCimFileFailsWithTheFileName)
{
    const DesktopFileHandle file = dir.file("missing.cim");
    try
    {
        PixmapIO::readCIM(file);
        FAIL() << "expected an error";
    }
    catch (const ZidRuntimeException& e)
    {
        EXPECT_EQ(std::string(e.what()), "Couldn't read Pixmap from file '" + toUtf8(file.path()) + "'");
        // Only the presence of a cause is checked here, not its text.
        EXPECT_TRUE(e.cause());
    }
}

// Walks one object through its whole cycle: consuming too early fails, prepare() works once,
// consuming clears the prepared state, and a further prepare() reads the file again. The order of
// the steps matters, as each relies on the state left by the one before.
TEST_F(TextureDataTest, fileDataIsConsumedOnceAfterPreparationAndDecodesTheFileAgain)
{
    dir.write("a.png", testing::encodePng(3, 1, 3, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    const DesktopFileHandle file = dir.file("a.png");
    std::unique_ptr<TextureData> data =
        TextureData::Factory::loadFromFile(file, Pixmap::Format::RGBA8888, false);
    try
    {
        // Fails although the factory has already decoded the image: having pixels is not enough,
        // prepare() must come first.
        data->consumePixmap();
        FAIL() << "expected the preparation error";
    }
    catch (const ZidRuntimeException& e)
    {
        EXPECT_STREQ(e.what(), "Call prepare() before calling getPixmap()");
    }
    data->prepare();
    EXPECT_TRUE(data->isPrepared());
    try
    {
        data->prepare();
        FAIL() << "expected the second preparation to fail";
    }
    catch (const ZidRuntimeException& e)
    {
        EXPECT_STREQ(e.what(), "Already prepared");
    }
    Pixmap& first = data->consumePixmap();
    // Nine bytes for three pixels: the pixmap stays at 3 bytes per pixel although RGBA8888 was
    // requested. The request changes what getFormat() reports, not the pixels handed out.
    EXPECT_EQ(testing::pixelsOf(first), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // True tells the consumer to dispose of the pixmap, which this test does itself once the
    // checks are done.
    EXPECT_TRUE(data->disposePixmap());
    EXPECT_FALSE(data->isPrepared());
    EXPECT_EQ(data->getWidth(), 3);
    EXPECT_EQ(data->getHeight(), 1);
    EXPECT_EQ(data->getFormat(), Pixmap::Format::RGBA8888) << "the requested format is kept";
    first.dispose();

    // The image changed on disk: the next preparation decodes it anew.
    dir.write("a.png", testing::encodePng(1, 2, 3, Bytes{9, 9, 9, 8, 8, 8}));
    data->prepare();
    EXPECT_EQ(data->getWidth(), 1);
    EXPECT_EQ(data->getHeight(), 2);
    EXPECT_EQ(testing::pixelsOf(data->consumePixmap()), (Bytes{9, 9, 9, 8, 8, 8}));

    try
    {
        data->consumeCustomData(0x0DE1);
        FAIL() << "expected the contract error";
    }
    catch (const ZidRuntimeException& e)
    {
        EXPECT_STREQ(e.what(), "This TextureData implementation does not upload data itself");
    }
}

TEST_F(TextureDataTest, consumedCimDataReadsTheCimFileAgain)
{
    Pixmap image(1, 1, Pixmap::Format::RGB565);
    testing::setPixels(image, Bytes{0x34, 0x12});
    PixmapIO::writeCIM(dir.file("one.cim"), image);
    std::unique_ptr<TextureData> data =
        TextureData::Factory::loadFromFile(dir.file("one.cim"), std::nullopt, false);
    EXPECT_EQ(data->getFormat(), Pixmap::Format::RGB565);
    data->prepare();
    // Disposing of the first pixmap means the second prepare() cannot reuse its pixels and has to
    // go back to the CIM file. One RGB565 pixel is two bytes.
    data->consumePixmap().dispose();
    data->prepare();
    EXPECT_EQ(testing::pixelsOf(data->consumePixmap()), (Bytes{0x34, 0x12}));
}

TEST_F(TextureDataTest, pixmapDataHandsOutTheSamePixmapAndRefusesPreparation)
{
    Pixmap pixmap(4, 5, Pixmap::Format::RGB888);
    // No format is given, so the data reports the pixmap's own. The pixmap stays with the caller:
    // disposePixmap() is false, and the same object is handed out on each call.
    PixmapTextureData data(pixmap, std::nullopt, true, false);
    EXPECT_TRUE(data.isPrepared());
    EXPECT_EQ(&data.consumePixmap(), &pixmap);
    EXPECT_EQ(&data.consumePixmap(), &pixmap);
    EXPECT_TRUE(data.isPrepared());
    EXPECT_EQ(data.getFormat(), Pixmap::Format::RGB888);
    EXPECT_TRUE(data.useMipMaps());
    EXPECT_FALSE(data.disposePixmap());
    EXPECT_FALSE(data.isManaged());
    // The size must still be available after the pixmap is disposed of, hence the queries below
    // this line.
    pixmap.dispose();
    EXPECT_EQ(data.getWidth(), 4);
    EXPECT_EQ(data.getHeight(), 5);
    // An explicit format wins over the pixmap's RGB888. Only the format is read, so the disposed
    // pixmap does no harm here.
    const PixmapTextureData asked(pixmap, Pixmap::Format::RGBA8888, false, true);
    EXPECT_EQ(asked.getFormat(), Pixmap::Format::RGBA8888);
    try
    {
        data.prepare();
        FAIL() << "expected the preparation error";
    }
    catch (const ZidRuntimeException& e)
    {
        EXPECT_STREQ(
            e.what(),
            "prepare() must not be called on a PixmapTextureData instance as it is already prepared.");
    }
    try
    {
        data.consumeCustomData(0x0DE1);
        FAIL() << "expected the contract error";
    }
    catch (const ZidRuntimeException& e)
    {
        EXPECT_STREQ(e.what(), "This TextureData implementation does not upload data itself");
    }
}

struct FilterCase
{
    const char* name;
    int32_t gl;
    bool mipMap;
};

// The table is matched by index, so its order must follow ALL_TEXTURE_FILTERS. MipMap and
// MipMapLinearLinear share 9987, so a GL value does not identify a member, whereas the name lookup
// must return the exact one.
TEST(TextureFilter, membersInDeclaredOrderCarryTheirGLValuesAndNames)
{
    const FilterCase cases[] = {
        {"Nearest", 9728, false},
        {"Linear", 9729, false},
        {"MipMap", 9987, true},
        {"MipMapNearestNearest", 9984, true},
        {"MipMapLinearNearest", 9985, true},
        {"MipMapNearestLinear", 9986, true},
        {"MipMapLinearLinear", 9987, true},
    };
    const auto& values = ALL_TEXTURE_FILTERS;
    // Stops the test on a length mismatch, since the loop indexes both sequences with the same
    // counter.
    ASSERT_EQ(values.size(), std::size(cases));
    for (size_t i = 0; i < values.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(toUtf8(toString(values[i])), cases[i].name);
        EXPECT_EQ(glEnum(values[i]), cases[i].gl);
        EXPECT_EQ(isMipMap(values[i]), cases[i].mipMap);
        EXPECT_EQ(textureFilterFromName(fromUtf8(cases[i].name)), values[i]);
    }
}

TEST(TextureWrap, membersInDeclaredOrderCarryTheirGLValuesAndNames)
{
    const struct
    {
        const char* name;
        int32_t gl;
    } cases[] = {{"MirroredRepeat", 33648}, {"ClampToEdge", 33071}, {"Repeat", 10497}};
    const auto& values = ALL_TEXTURE_WRAPS;
    ASSERT_EQ(values.size(), std::size(cases));
    // Ties the first entry to the enumerator itself; the loop below checks the order through names
    // and GL values.
    EXPECT_EQ(values[0], Texture::TextureWrap::MirroredRepeat);
    for (size_t i = 0; i < values.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(toUtf8(toString(values[i])), cases[i].name);
        EXPECT_EQ(glEnum(values[i]), cases[i].gl);
        EXPECT_EQ(textureWrapFromName(fromUtf8(cases[i].name)), values[i]);
    }
}

// Names must match exactly. "linear" differs from "Linear" only in case, and "Clamp" is just the
// beginning of "ClampToEdge"; both are refused with the offending name in the message.
TEST(TextureFilter, unknownNamesAreRefused)
{
    try
    {
        textureFilterFromName(u"linear");
        FAIL() << "expected an argument error";
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "Unknown texture filter: linear");
    }
    try
    {
        textureWrapFromName(u"Clamp");
        FAIL() << "expected an argument error";
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "Unknown texture wrap: Clamp");
    }
}

} // namespace
} // namespace zid
