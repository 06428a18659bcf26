// KTX and zipped KTX files without a GL context: the header checks, the sizes checked against
// the bytes present, preparing again after a failure, and the kind and target checks that run
// before anything reaches the GL.

#include "graphics/GL20.hpp"
#include "graphics/TextureTestSupport.hpp"
#include "graphics/glutils/KTXTextureData.hpp"
#include "graphics/glutils/KtxFixture.hpp"
#include "utils/NativeOps.hpp"
#include "utils/Text.hpp"

#include <functional>

namespace zid
{
namespace
{

using testing::Bytes;
using testing::KtxSpec;

// A 4 x 4 ETC1 image with two levels (one block each).
KtxSpec etc1Spec()
{
    KtxSpec s;
    s.pixelWidth = 4;
    s.pixelHeight = 4;
    s.numberOfMipmapLevels = 3;
    // Three levels of 4 x 4, 2 x 2 and 1 x 1 texels, each taking one whole 8-byte block. With a
    // 4-byte size word before each level the file holds 64 + 3 * (4 + 8) = 100 bytes, the figure
    // the error messages below quote.
    s.images = {{Bytes(8, 1)}, {Bytes(8, 2)}, {Bytes(8, 3)}};
    return s;
}

// Turns the outcome of a call into text, so that a test can compare it in one line. Exceptions
// that do not derive from std::exception pass through.
std::string messageOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    // Differs from the messages expected here, so a call that wrongly succeeds makes the
    // comparison fail.
    return "no error";
}

class KTXTest : public ::testing::Test
{
protected:
    void SetUp() override { NativeOps::bindStatic(); }

    // Writes under one fixed name, so a second call in a test replaces the first file. The
    // returned object reads the file in prepare(), not here, and therefore sees whatever is in the
    // file at that time.
    KTXTextureData plain(const Bytes& bytes, bool mipMaps = false)
    {
        dir.write("t.ktx", bytes);
        return KTXTextureData(dir.file("t.ktx"), mipMaps);
    }

    // Belongs to the fixture, so the files outlive the texture data objects local to a test body.
    testing::TempDir dir;
};

TEST_F(KTXTest, littleAndBigEndianFilesReadTheSameHeader)
{
    for (bool little : {true, false})
    {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        KtxSpec s = etc1Spec();
        s.littleEndian = little;
        // Puts 12 bytes between the header and the first level size. If prepare() did not skip
        // them, it would look for the level sizes 12 bytes too early.
        s.keyValueBytes = 12;
        KTXTextureData data = plain(testing::ktxFile(s));
        // Until the file has been prepared the width is unknown and reads as -1.
        EXPECT_EQ(data.getWidth(), -1);
        data.prepare();
        EXPECT_TRUE(data.isPrepared());
        EXPECT_EQ(data.getWidth(), 4);
        EXPECT_EQ(data.getHeight(), 4);
        EXPECT_EQ(data.getGlInternalFormat(), 0x8D64);
        EXPECT_EQ(data.getNumberOfFaces(), 1);
        EXPECT_EQ(data.getNumberOfMipMapLevels(), 3);
        EXPECT_FALSE(data.useMipMaps());
        EXPECT_EQ(data.getType(), TextureData::TextureDataType::Custom);
        EXPECT_TRUE(data.isManaged());
        // A successful preparation is not repeated silently; the second call is refused.
        EXPECT_EQ(messageOf([&] { data.prepare(); }), "Already prepared");
    }
}

TEST_F(KTXTest, zeroMipLevelsMeanOneLevelAndGeneratedMipMaps)
{
    KtxSpec s = etc1Spec();
    // Zero asks the loader to generate the mipmaps, yet the file still carries the base level, so
    // one image is written.
    s.numberOfMipmapLevels = 0;
    s.images = {{Bytes(8, 1)}};
    KTXTextureData data = plain(testing::ktxFile(s));
    data.prepare();
    EXPECT_EQ(data.getNumberOfMipMapLevels(), 1);
    // True although false was passed to the constructor: the file's header overrides the argument.
    EXPECT_TRUE(data.useMipMaps());
}

TEST_F(KTXTest, contractOperationsThatNeverApplyFail)
{
    KTXTextureData data = plain(testing::ktxFile(etc1Spec()));
    // The data is deliberately left unprepared, which is what this first refusal depends on.
    EXPECT_EQ(messageOf([&] { data.consumeCustomData(GL20::GL_TEXTURE_2D); }),
              "Call prepare() before calling consumeCompressedData()");
    EXPECT_EQ(messageOf([&] { data.getFormat(); }),
              "This TextureData implementation directly handles texture formats.");
    EXPECT_EQ(messageOf([&] { data.consumePixmap(); }),
              "This TextureData implementation does not return a Pixmap");
    EXPECT_EQ(messageOf([&] { data.disposePixmap(); }),
              "This TextureData implementation does not return a Pixmap");
}

struct HeaderCase
{
    const char* name;
    // A plain function pointer, so the bytes are built when the test runs and not while the cases
    // are registered. The lambdas below can convert to it because they capture nothing.
    Bytes (*make)();
    const char* message;
};

// KTXTest already derives from Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class KTXHeaderErrors : public KTXTest, public ::testing::WithParamInterface<HeaderCase>
{
};

TEST_P(KTXHeaderErrors, areRefusedAndThePreparationCanBeRepeated)
{
    const HeaderCase& c = GetParam();
    KTXTextureData data = plain(c.make());
    EXPECT_EQ(messageOf([&] { data.prepare(); }), c.message);
    EXPECT_FALSE(data.isPrepared());
    // A failed preparation keeps nothing: the next one reads the file again.
    EXPECT_EQ(messageOf([&] { data.prepare(); }), c.message);
    // The same object succeeds once the file behind it is replaced, which shows that the failures
    // left no state that blocks a later attempt.
    dir.write("t.ktx", testing::ktxFile(etc1Spec()));
    data.prepare();
    EXPECT_EQ(data.getWidth(), 4);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KTXHeaderErrors,
    ::testing::Values(
        HeaderCase{"wrongIdentifierByte",
                   []
                   {
                       Bytes b = testing::ktxFile(etc1Spec());
                       // Lies within the 12-byte identifier, all of which has to match.
                       b[5] = 0x32;
                       return b;
                   },
                   "Invalid KTX Header"},
        HeaderCase{"wrongEndianness",
                   []
                   {
                       Bytes b = testing::ktxFile(etc1Spec());
                       // The endianness word follows the identifier. A first byte of 5 matches
                       // neither byte order, so the reader cannot tell how to read the remaining
                       // words.
                       b[12] = 0x05;
                       return b;
                   },
                   "Invalid KTX Header"},
        HeaderCase{"identifierCutShort",
                   [] {
                       return Bytes{0xAB, 0x4B, 0x54};
                   },
                   "KTX data ends early: the identifier needs 12 bytes, the file holds 3"},
        HeaderCase{"headerCutShort",
                   []
                   {
                       Bytes b = testing::ktxFile(etc1Spec());
                       // Leaves identifier and endianness word whole, so the failure comes from
                       // the length check of the full header.
                       b.resize(40);
                       return b;
                   },
                   "KTX data ends early: the header needs 64 bytes, the file holds 40"},
        HeaderCase{"keyValueDataPastTheEnd",
                   []
                   {
                       KtxSpec s = etc1Spec();
                       s.images.clear();
                       Bytes b = testing::ktxFile(s);
                       // bytesOfKeyValueData 0x7FFFFFF0, little-endian.
                       b[60] = 0xF0;
                       b[61] = 0xFF;
                       b[62] = 0xFF;
                       b[63] = 0x7F;
                       // The needed size is 64 + 2147483632 = 2147483696, already above the
                       // largest 32-bit int, so the sum has to be formed in a wider type for the
                       // check to hold.
                       return b;
                   },
                   "KTX data ends early: the key/value data needs 2147483696 bytes, the file holds 64"},
        HeaderCase{"missingLevelSize",
                   []
                   {
                       KtxSpec s = etc1Spec();
                       // The header still declares three levels. The two that remain end at 64 + 2
                       // * 12 = 88, and the size word of level 2 would need 4 bytes more.
                       s.images.pop_back();
                       return testing::ktxFile(s);
                   },
                   "KTX data ends early: the size of level 2 needs 92 bytes, the file holds 88"},
        HeaderCase{"imageLargerThanTheFile",
                   []
                   {
                       Bytes b = testing::ktxFile(etc1Spec());
                       // Level 0 claims 0x10000 bytes.
                       b[66] = 0x01;
                       return b;
                   },
                   "KTX data ends early: level 0 needs 65612 bytes, the file holds 100"},
        HeaderCase{"hugeFacesOfHugeImagesDoNotOverflow",
                   []
                   {
                       KtxSpec s = etc1Spec();
                       s.numberOfFaces = 0xFFFFFFFFu;
                       s.images.clear();
                       Bytes b = testing::ktxFile(s);
                       // About 2^32 faces of about 2^32 bytes each come to more than a signed
                       // 64-bit value can hold. The needed size stays at the largest such value,
                       // where a wrapped product could look small enough to fit.
                       testing::putWord(b, 0xFFFFFFF0u, true);
                       return b;
                   },
                   "KTX data ends early: level 0 needs 9223372036854775807 bytes, the file holds 68"},
        HeaderCase{"countlessFacesOfEmptyImagesDoNotOverflow",
                   []
                   {
                       KtxSpec s = etc1Spec();
                       s.numberOfFaces = 0xFFFFFFFFu;
                       s.numberOfMipmapLevels = 0xFFFFFFFFu;
                       // Level 0 is a size word of 0, so its faces need no bytes however many
                       // there are, and the file ends at 68. The missing size of level 1 at 68 + 4
                       // = 72 then stops the reader before it works through the declared levels.
                       s.images = {{Bytes{}}};
                       return testing::ktxFile(s);
                   },
                   "KTX data ends early: the size of level 1 needs 72 bytes, the file holds 68"}),
    [](const ::testing::TestParamInfo<HeaderCase>& param) { return std::string(param.param.name); });

TEST_F(KTXTest, zippedFileReadsTheSameAndAFailedPreparationCanBeRepeated)
{
    const Bytes file = testing::ktxFile(etc1Spec());
    // A zipped file is a byte count followed by the KTX bytes, all compressed with gzip. The count
    // is that of the uncompressed file, 100 here.
    dir.write("t.zktx", testing::gzip(testing::counted(static_cast<int32_t>(file.size()), file)));
    KTXTextureData data(dir.file("t.zktx"), false);
    data.prepare();
    EXPECT_EQ(data.getWidth(), 4);
    EXPECT_EQ(data.getNumberOfMipMapLevels(), 3);

    Bytes wrong = file;
    wrong[0] = 0;
    dir.write("w.zktx", testing::gzip(testing::counted(static_cast<int32_t>(wrong.size()), wrong)));
    KTXTextureData bad(dir.file("w.zktx"), false);
    // The container unpacks properly here, so the header error arrives as it is, without the
    // wrapper naming the file that unpacking failures get in the next test.
    EXPECT_EQ(messageOf([&] { bad.prepare(); }), "Invalid KTX Header");
    // The same message again, and not "Already prepared", shows that the failed attempt kept
    // nothing.
    EXPECT_EQ(messageOf([&] { bad.prepare(); }), "Invalid KTX Header");
    EXPECT_FALSE(bad.isPrepared());
}

TEST_F(KTXTest, unreadableZippedFileFailsWithTheFileNameAndTheCause)
{
    const Bytes file = testing::ktxFile(etc1Spec());
    struct Case
    {
        const char* name;
        Bytes content;
        const char* cause;
    };
    // The count must match exactly: with 10 the reader stops once the data runs past it, and with
    // 1000 it finds only 100 bytes. The first case is a bare KTX file that was never compressed.
    const Case cases[] = {
        {"notGzip", file, "Corrupt GZIP stream"},
        {"countTooSmall", testing::gzip(testing::counted(10, file)), "More than the declared 10 bytes"},
        {"countTooLarge", testing::gzip(testing::counted(1000, file)), "Declared 1000 bytes, found 100"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dir.write("b.zktx", c.content);
        const DesktopFileHandle handle = dir.file("b.zktx");
        KTXTextureData data(handle, false);
        // Written out instead of using messageOf, because the exception itself is needed to reach
        // its cause.
        try
        {
            data.prepare();
            FAIL() << "expected an error";
        }
        catch (const ZidRuntimeException& e)
        {
            EXPECT_EQ(std::string(e.what()), "Couldn't load zktx file '" + toUtf8(handle.path()) + "'");
            // Compared as a prefix, which leaves room for further detail after the cause.
            EXPECT_EQ(testing::causeMessage(e).rfind(c.cause, 0), 0u) << testing::causeMessage(e);
        }
    }
}

struct KindCase
{
    const char* name;
    // Alters an otherwise valid description before the file is written, so each case differs from
    // a good file only in what it tests.
    void (*change)(KtxSpec&);
    int32_t target;
    const char* message;
};

class KTXKindErrors : public KTXTest, public ::testing::WithParamInterface<KindCase>
{
};

TEST_P(KTXKindErrors, areRaisedBeforeAnyGLCall)
{
    // No GL binding is installed: any GL call would crash the test.
    const KindCase& c = GetParam();
    KtxSpec s = etc1Spec();
    c.change(s);
    // Taken after the change. Each level is filled up to this many faces so that the file is
    // complete and prepare() succeeds; the refusal can then come only from the upload.
    const uint32_t faces = s.numberOfFaces;
    for (auto& level : s.images)
    {
        level.assign(faces, level[0]);
    }
    KTXTextureData data = plain(testing::ktxFile(s));
    data.prepare();
    // The kind of texture is judged here and not in prepare(), which accepts all of these files.
    EXPECT_EQ(messageOf([&] { data.consumeCustomData(c.target); }), c.message);
    EXPECT_TRUE(data.isPrepared()) << "a refused upload keeps the data";
}

// Where a case breaks one rule, the rest of the file stays acceptable, so the message identifies
// the check that fired. The last two cases have valid files and differ in the target alone: six
// faces need a cube map or one of its faces, and a flat image needs GL_TEXTURE_2D, printed in
// hexadecimal as 0xde1.
INSTANTIATE_TEST_SUITE_P(
    Cases, KTXKindErrors,
    ::testing::Values(
        KindCase{"typeWithoutFormat", [](KtxSpec& s) { s.glType = 5121; }, GL20::GL_TEXTURE_2D,
                 "either both or none of glType, glFormat must be zero"},
        KindCase{"oneDimensional", [](KtxSpec& s) { s.pixelHeight = 0; }, GL20::GL_TEXTURE_2D,
                 "Unsupported texture format (only 2D texture are supported in Velmora for the time being)"},
        KindCase{"threeDimensional", [](KtxSpec& s) { s.pixelDepth = 4; }, GL20::GL_TEXTURE_2D,
                 "Unsupported texture format (only 2D texture are supported in Velmora for the time being)"},
        KindCase{"array", [](KtxSpec& s) { s.numberOfArrayElements = 2; }, GL20::GL_TEXTURE_2D,
                 "Unsupported texture format (only 2D texture are supported in Velmora for the time being)"},
        KindCase{"threeFaces", [](KtxSpec& s) { s.numberOfFaces = 3; }, GL20::GL_TEXTURE_2D,
                 "numberOfFaces must be either 1 or 6"},
        KindCase{"cubeOfLines",
                 [](KtxSpec& s)
                 {
                     s.numberOfFaces = 6;
                     // A height of 0 marks a one-dimensional image, which cannot serve as the face
                     // of a cube.
                     s.pixelHeight = 0;
                 },
                 GL20::GL_TEXTURE_CUBE_MAP, "cube map needs 2D faces"},
        KindCase{"cubeArray",
                 [](KtxSpec& s)
                 {
                     s.numberOfFaces = 6;
                     // Zero means no array at all, so even a single element makes this a cube
                     // array.
                     s.numberOfArrayElements = 1;
                 },
                 GL20::GL_TEXTURE_CUBE_MAP, "No API for 3D and cube arrays yet"},
        KindCase{
            "cubeAsA2DTexture", [](KtxSpec& s) { s.numberOfFaces = 6; }, GL20::GL_TEXTURE_2D,
            "You must specify either GL_TEXTURE_CUBE_MAP to bind all 6 faces of the cube or the requested "
            "face GL_TEXTURE_CUBE_MAP_POSITIVE_X and followings."},
        KindCase{"flatImageAsACubeMap", [](KtxSpec&) {}, GL20::GL_TEXTURE_CUBE_MAP,
                 "Invalid target requested : 0x8513, expecting : 0xde1"}),
    [](const ::testing::TestParamInfo<KindCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace zid
