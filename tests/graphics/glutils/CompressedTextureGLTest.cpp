// ETC1 and KTX textures in a real GL context: the decoded paths read back against the codec, the
// compressed paths checked call by call (the calls recorded, not sent), the unpack alignment put
// back, cube-map faces, and the GL name released when an upload is refused.

#include "graphics/GL20.hpp"
#include "graphics/Texture.hpp"
#include "graphics/TextureTestSupport.hpp"
#include "graphics/glutils/ETC1.hpp"
#include "graphics/glutils/ETC1TextureData.hpp"
#include "graphics/glutils/KTXTextureData.hpp"
#include "graphics/glutils/KtxFixture.hpp"
#include "support/CountingGLFunctions.hpp"
#include "support/GLContextFixture.hpp"
#include "support/RecordingGLFunctions.hpp"
#include "utils/Text.hpp"

#include <cstdlib>

namespace zid
{
namespace
{

using testing::Bytes;
using testing::KtxSpec;

using GetTexImageFn = void (*)(unsigned, int, unsigned, unsigned, void*);
using GetTexLevelParameterivFn = void (*)(unsigned, int, unsigned, int*);
constexpr int32_t GL_TEXTURE_WIDTH = 0x1000;
constexpr int32_t GL_TEXTURE_INTERNAL_FORMAT = 0x1003;
// A char16_t string because the injected capabilities take their extension names as
// std::u16string.
constexpr const char16_t* ETC1_EXTENSION = u"GL_OES_compressed_ETC1_RGB8_texture";

// Draws a gradient that differs in every channel, so swapped channels or shifted rows show up. At
// the largest size used, 64 x 64, red ends at 20 + 189 = 209, green at 200 - 126 = 74 and blue at
// 90 + 126 = 216, so no byte wraps. A smaller picture is the top left corner of a larger one, not
// a scaled copy.
Pixmap picture(int32_t width, int32_t height)
{
    Pixmap p(width, height, Pixmap::Format::RGB888);
    Bytes pixels;
    for (int32_t y = 0; y < height; ++y)
    {
        for (int32_t x = 0; x < width; ++x)
        {
            pixels.insert(pixels.end(), {static_cast<uint8_t>(20 + 3 * x), static_cast<uint8_t>(200 - 2 * y),
                                         static_cast<uint8_t>(90 + x + y)});
        }
    }
    testing::setPixels(p, pixels);
    return p;
}

// Returns the ETC1 blocks of the picture without any file header. The bytes are copied because the
// encoder's buffer is owned by the ETC1Data, which goes away on return.
Bytes blocksOf(const Pixmap& p)
{
    const std::unique_ptr<ETC1::ETC1Data> data = ETC1::encodeImage(p);
    const auto* b = static_cast<const uint8_t*>(data->compressedData->address());
    return Bytes(b, b + data->compressedData->capacity());
}

// A 64 x 64 ETC1 KTX file with all seven levels.
KtxSpec etc1Levels(bool littleEndian)
{
    KtxSpec s;
    s.littleEndian = littleEndian;
    s.pixelWidth = 64;
    s.pixelHeight = 64;
    s.numberOfMipmapLevels = 7;
    for (int32_t size = 64; size >= 1; size /= 2)
    {
        // The outer list holds the levels and the inner one the faces of a level, here a single
        // face. The loop runs for 64, 32, 16, 8, 4, 2 and 1, which must agree with the seven
        // levels declared above.
        s.images.push_back({blocksOf(picture(size, size))});
    }
    return s;
}

// Fixture for tests that upload through the library and then ask the GL what it holds. It looks up
// two desktop GL functions for reading textures back by itself and calls them directly, so these
// queries do not pass through gl or the counting and recording wrappers.
class CompressedTextureGL : public testing::GLContextTest
{
protected:
    void SetUp() override
    {
        // The base class goes first, since glfwGetProcAddress needs a current context.
        GLContextTest::SetUp();
        getTexImage = reinterpret_cast<GetTexImageFn>(glfwGetProcAddress("glGetTexImage"));
        getTexLevelParameteriv =
            reinterpret_cast<GetTexLevelParameterivFn>(glfwGetProcAddress("glGetTexLevelParameteriv"));
        ASSERT_NE(getTexImage, nullptr);
        ASSERT_NE(getTexLevelParameteriv, nullptr);
    }

    void TearDown() override
    {
        // Tests change the unpack alignment to 1 or 8 and leave textures bound. Unbinding and
        // setting the GL default of 4 must come before the base class's TearDown, while gl can
        // still be used.
        gl->glBindTexture(GL20::GL_TEXTURE_2D, 0);
        gl->glPixelStorei(GL20::GL_UNPACK_ALIGNMENT, 4);
        GLContextTest::TearDown();
    }

    // Reads a level of the texture currently bound, so the caller must bind it first and pass the
    // level's true size, from which the buffer is sized. For a cube map, target is one face and
    // the cube texture is the one bound.
    Bytes readRgb(int32_t target, int level, int width, int height)
    {
        Bytes out(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
        // Packs rows without padding. Under the default alignment of 4 a 2 x 2 level would put its
        // second row at byte 8 and end at byte 14, past the 12 bytes allocated here.
        gl->glPixelStorei(GL20::GL_PACK_ALIGNMENT, 1);
        getTexImage(static_cast<unsigned>(target), level, GL20::GL_RGB, GL20::GL_UNSIGNED_BYTE, out.data());
        return out;
    }

    int levelParameter(int32_t target, int level, int32_t name)
    {
        // No texture size or format is -1, so a query that the GL rejects, leaving the value
        // untouched, fails the comparison.
        int value = -1;
        getTexLevelParameteriv(static_cast<unsigned>(target), level, static_cast<unsigned>(name), &value);
        return value;
    }

    int32_t unpackAlignment()
    {
        const std::shared_ptr<IntBuffer> value = BufferUtils::newIntBuffer(16);
        gl->glGetIntegerv(GL20::GL_UNPACK_ALIGNMENT, *value);
        return value->get(0);
    }

    // Each channel within `tolerance` of the other's.
    static void expectClose(const Bytes& actual, const Bytes& expected, int tolerance)
    {
        // Must stop here on a mismatch, because the loop indexes both vectors by the size of the
        // first. A failed ASSERT leaves only this helper, not the calling test.
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i)
        {
            // The bytes are promoted to int before the subtraction, so the difference can be
            // negative and does not wrap.
            ASSERT_LE(std::abs(actual[i] - expected[i]), tolerance) << "byte " << i;
        }
    }

    GetTexImageFn getTexImage = nullptr;
    GetTexLevelParameterivFn getTexLevelParameteriv = nullptr;
    testing::TempDir dir;
};

TEST_F(CompressedTextureGL, etc1FileWithoutTheExtensionUploadsTheDecodedRgb565Image)
{
    // An empty set hides ETC1 support whatever the driver offers, which forces the decoding path.
    // The object must stay alive while the texture is built.
    testing::InjectedCapabilities noEtc1({});
    Pixmap source = picture(64, 64);
    ETC1::encodeImagePKM(source)->write(dir.file("image.etc1"));
    Texture texture(dir.file("image.etc1"));
    EXPECT_EQ(texture.getWidth(), 64);
    EXPECT_EQ(texture.getTextureData().getFormat(), Pixmap::Format::RGB565);
    // The level queries and the read back work on whatever texture is bound to the target.
    texture.bind();
    EXPECT_EQ(levelParameter(GL20::GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 64);
    // What the codec decodes, to 565 and back, is what the GL holds.
    const ETC1::ETC1Data data(dir.file("image.etc1"));
    const Bytes decoded = testing::pixelsOf(ETC1::decodeImage(data, Pixmap::Format::RGB888));
    Bytes reduced;
    for (size_t i = 0; i < decoded.size(); i += 3)
    {
        // Cuts each channel to 5, 6 or 5 bits and spreads it over 0 to 255 again. A red of 200
        // becomes 25, then 25 * 255 / 31 = 205; a green of 200 becomes 50, then 202. The integer
        // division drops the fraction (205.6 here) where the GL may round, hence the tolerance of
        // 1 below.
        reduced.insert(reduced.end(), {static_cast<uint8_t>((decoded[i] >> 3) * 255 / 31),
                                       static_cast<uint8_t>((decoded[i + 1] >> 2) * 255 / 63),
                                       static_cast<uint8_t>((decoded[i + 2] >> 3) * 255 / 31)});
    }
    expectClose(readRgb(GL20::GL_TEXTURE_2D, 0, 64, 64), reduced, 1);
    texture.dispose();
}

TEST_F(CompressedTextureGL, etc1MipMapsWithoutTheExtensionComeFromTheGeneratorAndAreNotAskedAgain)
{
    testing::InjectedCapabilities noEtc1({});
    ETC1::encodeImagePKM(picture(16, 16))->write(dir.file("m.etc1"));
    // Counts calls while still passing them on, unlike the recording wrapper used further down.
    // The level query below needs the texture to exist in the GL.
    testing::CountingGLFunctions counting;
    Texture texture(dir.file("m.etc1"), true);
    EXPECT_EQ(counting.count(GLFunctionId::glGenerateMipmap), 1) << "the generator's GL path";
    // The data was asked for mipmaps, yet reports false once its upload has dealt with the chain.
    // On the compressed path, tested next, it goes on reporting true.
    EXPECT_FALSE(texture.getTextureData().useMipMaps());
    texture.bind();
    // Level 4 of a texture 16 wide is 16 >> 4 = 1, the last level, so the chain is complete.
    EXPECT_EQ(levelParameter(GL20::GL_TEXTURE_2D, 4, GL_TEXTURE_WIDTH), 1);
    texture.dispose();
}

TEST_F(CompressedTextureGL, etc1WithTheExtensionSendsTheBlocksUnchangedOnce)
{
    testing::InjectedCapabilities etc1({ETC1_EXTENSION});
    ETC1::encodeImagePKM(picture(64, 64))->write(dir.file("c.etc1"));
    // The data object is driven by hand, without a Texture, so that only its own GL calls are
    // recorded and its state can be inspected afterwards.
    ETC1TextureData data(dir.file("c.etc1"), true);
    data.prepare();
    std::vector<testing::RecordedCall> sent;
    std::vector<testing::RecordedCall> mipMaps;
    {
        // The recorder lives only for the upload; the calls are copied out before it goes, and the
        // checks follow outside the block.
        testing::RecordingGLFunctions recording;
        data.consumeCustomData(GL20::GL_TEXTURE_2D);
        sent = recording.callsOf(GLFunctionId::glCompressedTexImage2D);
        mipMaps = recording.callsOf(GLFunctionId::glGenerateMipmap);
    }
    ASSERT_EQ(sent.size(), 1u);
    // The values are in the order of the GL call: target, level, internal format, width, height,
    // border and image size. 64 x 64 texels make 16 x 16 blocks of 8 bytes, 2048 in all, so the
    // file's header is not counted.
    EXPECT_EQ(sent[0].ints, (std::vector<int64_t>{GL20::GL_TEXTURE_2D, 0, 0x8D64, 64, 64, 0, 2048}));
    ASSERT_EQ(mipMaps.size(), 1u);
    EXPECT_EQ(mipMaps[0].ints, (std::vector<int64_t>{GL20::GL_TEXTURE_2D}));
    EXPECT_TRUE(data.useMipMaps());
    EXPECT_EQ(data.getFormat(), Pixmap::Format::RGB565);
    EXPECT_FALSE(data.isPrepared());
    try
    {
        // Consuming released the prepared data, so a second upload needs another prepare() and
        // fails with this message without it.
        data.consumeCustomData(GL20::GL_TEXTURE_2D);
        FAIL() << "expected the preparation error";
    }
    catch (const ZidRuntimeException& e)
    {
        EXPECT_STREQ(e.what(), "Call prepare() before calling consumeCompressedData()");
    }
}

TEST_F(CompressedTextureGL, etc1HeaderClaimingMoreThanItsBlocksReachesNoUploadOnEitherPath)
{
    // An 8 x 8 image (32 bytes of blocks) whose header says 64 x 64 (2048 bytes needed).
    std::unique_ptr<ETC1::ETC1Data> lying = ETC1::encodeImagePKM(picture(8, 8));
    // Rewrites only the header at the start of the buffer; the four blocks of 8 bytes behind it
    // stay as they were.
    ETC1::formatHeader(*lying->compressedData, 0, 64, 64);
    lying->write(dir.file("lying.etc1"));
    for (const bool withExtension : {true, false})
    {
        SCOPED_TRACE(withExtension ? "compressed" : "decoded");
        testing::InjectedCapabilities capabilities(withExtension ? std::set<std::u16string>{ETC1_EXTENSION}
                                                                 : std::set<std::u16string>{});
        ETC1TextureData data(dir.file("lying.etc1"), false);
        data.prepare();
        // The size comes from the header, and prepare() accepts it without comparing it with the
        // blocks. The mismatch is found only when the data is consumed.
        EXPECT_EQ(data.getWidth(), 64);
        testing::RecordingGLFunctions recording;
        try
        {
            data.consumeCustomData(GL20::GL_TEXTURE_2D);
            FAIL() << "expected the size error";
        }
        catch (const ZidRuntimeException& e)
        {
            EXPECT_STREQ(e.what(), "ETC1 data holds 32 bytes, 2048 needed for 64x64");
        }
        // The recorder was created outside the try block, so it is still there after the exception
        // and can show that neither kind of upload was attempted.
        EXPECT_TRUE(recording.callsOf(GLFunctionId::glCompressedTexImage2D).empty());
        EXPECT_TRUE(recording.callsOf(GLFunctionId::glTexImage2D).empty());
        EXPECT_FALSE(data.isPrepared()) << "the refused data is released all the same";
    }
}

TEST_F(CompressedTextureGL, ktxEtc1LevelsWithTheExtensionGoCompressedLevelByLevel)
{
    testing::InjectedCapabilities etc1({ETC1_EXTENSION});
    dir.write("l.ktx", testing::ktxFile(etc1Levels(true)));
    KTXTextureData data(dir.file("l.ktx"), false);
    data.prepare();
    std::vector<testing::RecordedCall> sent;
    {
        testing::RecordingGLFunctions recording;
        // Recorded calls never reach the GL, so the query for the current unpack alignment needs a
        // prepared answer. With 4, the alignment KTX rows use, the upload has nothing to change or
        // put back.
        recording.outputs[GLFunctionId::glGetIntegerv] = {4};
        data.consumeCustomData(GL20::GL_TEXTURE_2D);
        sent = recording.callsOf(GLFunctionId::glCompressedTexImage2D);
        // The file brings its whole chain, so nothing is generated.
        EXPECT_TRUE(recording.callsOf(GLFunctionId::glGenerateMipmap).empty());
        EXPECT_TRUE(recording.callsOf(GLFunctionId::glPixelStorei).empty()) << "an alignment of 4 stays";
    }
    ASSERT_EQ(sent.size(), 7u);
    // Sizes count whole 4 x 4 blocks of 8 bytes: 32 x 32 has 64 blocks, so 512 bytes. The 2 x 2
    // and 1 x 1 levels still take one full block each, which is why the list ends in three eights.
    const int64_t sizes[] = {2048, 512, 128, 32, 8, 8, 8};
    for (int64_t level = 0; level < 7; ++level)
    {
        SCOPED_TRACE(level);
        const int64_t side = 64 >> level;
        EXPECT_EQ(sent[static_cast<size_t>(level)].ints,
                  (std::vector<int64_t>{GL20::GL_TEXTURE_2D, level, 0x8D64, side, side, 0, sizes[level]}));
    }
    EXPECT_FALSE(data.isPrepared());
}

TEST_F(CompressedTextureGL, ktxEtc1LevelsWithoutTheExtensionAreDecodedAndTheAlignmentPutBack)
{
    testing::InjectedCapabilities noEtc1({});
    for (bool little : {true, false})
    {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        dir.write("d.ktx", testing::ktxFile(etc1Levels(little)));
        // A value other than 4 is set on purpose: an upload that changed the alignment and left it
        // so would be noticed by the check after the constructor.
        gl->glPixelStorei(GL20::GL_UNPACK_ALIGNMENT, 1);
        Texture texture(dir.file("d.ktx"));
        EXPECT_EQ(unpackAlignment(), 1);
        texture.bind();
        for (int level = 0; level < 7; ++level)
        {
            const int side = 64 >> level;
            EXPECT_EQ(levelParameter(GL20::GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH), side) << level;
            EXPECT_EQ(levelParameter(GL20::GL_TEXTURE_2D, level, GL_TEXTURE_INTERNAL_FORMAT), GL20::GL_RGB);
            // RGB888 levels: exactly the codec's decoding, also for the 2 x 2 and 1 x 1 levels whose
            // rows are not a multiple of 4 bytes.
            const std::shared_ptr<ByteBuffer> blocks = BufferUtils::newUnsafeByteBuffer(
                static_cast<int32_t>(ETC1::getCompressedDataSize(side, side)));
            // Encodes the same picture that the file's level was made from, so the expected texels
            // come straight from the codec and not through the KTX loader. It gives the same
            // result for both byte orders, as the blocks are plain bytes.
            const Bytes source = blocksOf(picture(side, side));
            std::memcpy(blocks->address(), source.data(), source.size());
            // The buffer holds bare blocks with no header, so the data starts at offset 0 and the
            // size has to be given.
            const ETC1::ETC1Data raw(side, side, blocks, 0);
            EXPECT_EQ(readRgb(GL20::GL_TEXTURE_2D, level, side, side),
                      testing::pixelsOf(ETC1::decodeImage(raw, Pixmap::Format::RGB888)))
                << level;
        }
        texture.dispose();
    }
}

TEST_F(CompressedTextureGL, ktxWithoutMipLevelsUploadsOneLevelThenGeneratesTheRest)
{
    testing::InjectedCapabilities noEtc1({});
    KtxSpec s = etc1Levels(true);
    // A level count of 0 in a KTX file asks the loader to generate the chain, although the file
    // still stores one image. The list is therefore cut to level 0.
    s.numberOfMipmapLevels = 0;
    s.images.resize(1);
    dir.write("g.ktx", testing::ktxFile(s));
    testing::CountingGLFunctions counting;
    Texture texture(dir.file("g.ktx"));
    EXPECT_EQ(counting.count(GLFunctionId::glTexImage2D), 1);
    EXPECT_EQ(counting.count(GLFunctionId::glGenerateMipmap), 1);
    texture.bind();
    // 64 >> 6 = 1: the generated chain reaches down to the smallest level.
    EXPECT_EQ(levelParameter(GL20::GL_TEXTURE_2D, 6, GL_TEXTURE_WIDTH), 1);
    texture.dispose();
}

// A 2 x 2 RGB file stored as bytes: rows of 6 bytes padded to 8 under the alignment of 4.
KtxSpec rgbFile()
{
    KtxSpec s;
    // These three fields replace the defaults of KtxSpec, which etc1Levels leaves in place.
    s.glType = GL20::GL_UNSIGNED_BYTE;
    s.glFormat = GL20::GL_RGB;
    s.glInternalFormat = GL20::GL_RGB;
    s.pixelWidth = 2;
    s.pixelHeight = 2;
    // The first row takes 8 bytes with its padding and the last only its 6, so 14 bytes are the
    // least the GL reads for this image.
    s.images = {{Bytes{1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12}}};
    return s;
}

TEST_F(CompressedTextureGL, uncompressedKtxGoesToTheGLAsStored)
{
    dir.write("u.ktx", testing::ktxFile(rgbFile()));
    Texture texture(dir.file("u.ktx"));
    texture.bind();
    // The two padding zeros must be gone. Had the upload assumed tightly packed rows, the second
    // row would start with them and read 0, 0, 7, 8, 9, 10.
    EXPECT_EQ(readRgb(GL20::GL_TEXTURE_2D, 0, 2, 2), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    texture.dispose();
}

TEST_F(CompressedTextureGL, uncompressedImageSmallerThanItsLevelIsRefusedAndTheNameReleased)
{
    KtxSpec s = rgbFile();
    // One row of 6 bytes, where the declared 2 x 2 size needs 14.
    s.images = {{Bytes{1, 2, 3, 4, 5, 6}}};
    dir.write("s.ktx", testing::ktxFile(s));
    gl->glPixelStorei(GL20::GL_UNPACK_ALIGNMENT, 1);
    testing::CountingGLFunctions counting;
    // An object whose constructor throws never has its destructor run, so the constructor has to
    // give back the GL name itself. The counts below pair the one name generated with one
    // deletion.
    EXPECT_THROW(Texture texture(dir.file("s.ktx")), IndexError);
    EXPECT_EQ(counting.count(GLFunctionId::glTexImage2D), 0);
    EXPECT_EQ(counting.count(GLFunctionId::glGenTextures), counting.count(GLFunctionId::glDeleteTextures));
    EXPECT_EQ(counting.count(GLFunctionId::glDeleteTextures), 1);
    EXPECT_EQ(unpackAlignment(), 1) << "the alignment in force before is put back after a refusal";
}

TEST_F(CompressedTextureGL, etc1LevelShorterThanItsBlocksIsRefusedAndTheAlignmentPutBack)
{
    testing::InjectedCapabilities noEtc1({});
    // Level 1 (32 x 32, 512 bytes of blocks) holds one block only.
    KtxSpec s = etc1Levels(true);
    // Level 0 stays valid, so the refusal comes in the middle of the chain, after the upload has
    // begun.
    s.images[1] = {Bytes(8, 0)};
    dir.write("short.ktx", testing::ktxFile(s));
    // Covers both ways through the upload: 4 needs no change of alignment, while 1 and 8 have to
    // be replaced and then restored even though an exception leaves the function.
    for (const int32_t before : {1, 4, 8})
    {
        SCOPED_TRACE(before);
        gl->glPixelStorei(GL20::GL_UNPACK_ALIGNMENT, before);
        try
        {
            Texture texture(dir.file("short.ktx"));
            FAIL() << "expected the short level to be refused";
        }
        catch (const ZidRuntimeException& e)
        {
            EXPECT_STREQ(e.what(), "ETC1 data holds 8 bytes, 512 needed for 32x32");
        }
        EXPECT_EQ(unpackAlignment(), before);
    }
}

TEST_F(CompressedTextureGL, cubeMapFileAsATextureIsRefusedAndTheNameReleased)
{
    KtxSpec s = rgbFile();
    s.numberOfFaces = 6;
    s.images[0].assign(6, s.images[0][0]);
    dir.write("cube.ktx", testing::ktxFile(s));
    testing::CountingGLFunctions counting;
    try
    {
        Texture texture(dir.file("cube.ktx"));
        FAIL() << "expected the face message";
    }
    catch (const ZidRuntimeException& e)
    {
        EXPECT_STREQ(e.what(),
                     "You must specify either GL_TEXTURE_CUBE_MAP to bind all 6 faces of the cube or the "
                     "requested face GL_TEXTURE_CUBE_MAP_POSITIVE_X and followings.");
    }
    EXPECT_EQ(counting.count(GLFunctionId::glDeleteTextures), 1);
    // A refused texture must not remain in the application's list of managed textures, which would
    // then hold a pointer to an object that was never fully built.
    EXPECT_TRUE(Texture::managedTextures.get(&app, Array<Texture*>()).isEmpty());
}

TEST_F(CompressedTextureGL, facesOfCubeMapsAreFilledByTarget)
{
    const int32_t name = gl->glGenTexture();
    // Uploads and reads that name a face act on the texture bound to GL_TEXTURE_CUBE_MAP, so this
    // binding must last until the final read.
    gl->glBindTexture(GL20::GL_TEXTURE_CUBE_MAP, name);
    // A flat file into one face.
    dir.write("flat.ktx", testing::ktxFile(rgbFile()));
    KTXTextureData flat(dir.file("flat.ktx"), false);
    flat.prepare();
    flat.consumeCustomData(GL20::GL_TEXTURE_CUBE_MAP_NEGATIVE_Y);
    EXPECT_EQ(readRgb(GL20::GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 0, 2, 2),
              (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // A cube file: every face in order, face f with its own bytes.
    KtxSpec s = rgbFile();
    s.numberOfFaces = 6;
    s.images[0].clear();
    for (uint8_t f = 0; f < 6; ++f)
    {
        // Same layout as the flat file: 6 bytes, 2 of padding, 6 bytes. The 12 bytes read back per
        // face are thus all f, and a face sent to the wrong target shows up by its value.
        s.images[0].push_back(Bytes{f, f, f, f, f, f, 0, 0, f, f, f, f, f, f});
    }
    dir.write("cube.ktx", testing::ktxFile(s));
    KTXTextureData cube(dir.file("cube.ktx"), false);
    cube.prepare();
    // The cube target itself asks for all six faces, while a face target, as used above and below,
    // fills just that one.
    cube.consumeCustomData(GL20::GL_TEXTURE_CUBE_MAP);
    for (int32_t f = 0; f < 6; ++f)
    {
        // The six face targets have consecutive values starting at POSITIVE_X, so adding f gives
        // the face at index f of the file.
        EXPECT_EQ(readRgb(GL20::GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, 2, 2),
                  Bytes(12, static_cast<uint8_t>(f)))
            << "face " << f;
    }
    // One face of a cube file alone.
    KTXTextureData single(dir.file("cube.ktx"), false);
    single.prepare();
    single.consumeCustomData(GL20::GL_TEXTURE_CUBE_MAP_POSITIVE_Z);
    // POSITIVE_Z is the fifth target, index 4, so the bytes must come from the file's face 4 and
    // not from its first.
    EXPECT_EQ(readRgb(GL20::GL_TEXTURE_CUBE_MAP_POSITIVE_Z, 0, 2, 2), Bytes(12, 4));
    // TearDown unbinds only the 2D target, so the cube map is released here.
    gl->glBindTexture(GL20::GL_TEXTURE_CUBE_MAP, 0);
    gl->glDeleteTexture(name);
}

} // namespace
} // namespace zid
