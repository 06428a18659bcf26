// Textures in a real GL context: uploads read back with glGetTexImage, sampling state read back
// with glGetTexParameteriv, GL calls counted, mip levels on the GPU and on the CPU, and the
// managed list.

#include "TextureTestSupport.hpp"
#include "graphics/GL20.hpp"
#include "graphics/Texture.hpp"
#include "graphics/glutils/FileTextureData.hpp"
#include "graphics/glutils/PixmapTextureData.hpp"
#include "support/CountingGLFunctions.hpp"
#include "support/GLContextFixture.hpp"
#include "support/RecordingGLFunctions.hpp"
#include "utils/Text.hpp"

#include <memory>
#include <string>

namespace zid
{
namespace
{

using testing::Bytes;

// GL 1.1 queries outside the engine's ES-shaped interface, for reading textures back.
using GetTexImageFn = void (*)(unsigned, int, unsigned, unsigned, void*);
using GetTexLevelParameterivFn = void (*)(unsigned, int, unsigned, int*);
// Level queries that the engine's interface does not carry; levelParameter passes them to
// glGetTexLevelParameteriv as the parameter name.
constexpr int32_t GL_TEXTURE_WIDTH = 0x1000;
constexpr int32_t GL_TEXTURE_HEIGHT = 0x1001;

// Fixture for tests that compare what the engine sent with what GL holds. The helpers readLevel
// and texParameter bind the texture they are given and leave it bound, so a test that checks the
// binding with boundTexture must do so before it calls them.
class TextureGL : public testing::GLContextTest
{
protected:
    // The base class goes first because glfwGetProcAddress needs a current context. The maximum
    // anisotropy is static state of GLTexture and would otherwise carry over from an earlier test.
    void SetUp() override
    {
        GLContextTest::SetUp();
        getTexImage = reinterpret_cast<GetTexImageFn>(glfwGetProcAddress("glGetTexImage"));
        getTexLevelParameteriv =
            reinterpret_cast<GetTexLevelParameterivFn>(glfwGetProcAddress("glGetTexLevelParameteriv"));
        ASSERT_NE(getTexImage, nullptr);
        ASSERT_NE(getTexLevelParameteriv, nullptr);
        GLTexture::forgetMaxAnisotropicFilterLevel();
    }

    // Puts back the state that outlasts a test: no 2-D texture bound, GL's default unpack
    // alignment of 4, and no remembered anisotropy maximum, which one test sets from a made-up
    // driver answer. The base class goes last because the GL calls still need the context.
    void TearDown() override
    {
        gl->glBindTexture(GL20::GL_TEXTURE_2D, 0);
        gl->glPixelStorei(GL20::GL_UNPACK_ALIGNMENT, 4);
        GLTexture::forgetMaxAnisotropicFilterLevel();
        GLContextTest::TearDown();
    }

    // The texture's level as RGBA bytes, rows from the first uploaded row.
    Bytes readLevel(Texture& texture, int level)
    {
        // glGetTexImage and the level queries work on the bound texture, not on a name passed to
        // them.
        texture.bind();
        const int w = levelParameter(level, GL_TEXTURE_WIDTH);
        const int h = levelParameter(level, GL_TEXTURE_HEIGHT);
        // Four bytes per texel whatever format the texture has, because the read below asks for
        // RGBA bytes. A 3 x 2 level gives 24 bytes. For a texture without alpha, GL fills the
        // fourth byte with 255.
        Bytes out(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        gl->glPixelStorei(GL20::GL_PACK_ALIGNMENT, 1);
        getTexImage(GL20::GL_TEXTURE_2D, level, GL20::GL_RGBA, GL20::GL_UNSIGNED_BYTE, out.data());
        return out;
    }

    // A level's width or height of the bound 2-D texture; 0 for a level that does not exist.
    int levelParameter(int level, int32_t name)
    {
        // Starts at -1 so that a query that wrote nothing can't be taken for the 0 of a level that
        // does not exist.
        int value = -1;
        getTexLevelParameteriv(GL20::GL_TEXTURE_2D, level, static_cast<unsigned>(name), &value);
        return value;
    }

    // Asks GL itself rather than the Texture object, so a value the object remembers but did not
    // send shows up as a difference. The parameters asked for here have a single value, found at
    // index 0.
    int32_t texParameter(Texture& texture, int32_t name)
    {
        texture.bind();
        const std::shared_ptr<IntBuffer> value = BufferUtils::newIntBuffer(4);
        gl->glGetTexParameteriv(GL20::GL_TEXTURE_2D, name, *value);
        return value->get(0);
    }

    // Name of the 2-D texture bound on the active unit, 0 for none. Reading it changes no binding.
    int32_t boundTexture()
    {
        const std::shared_ptr<IntBuffer> value = BufferUtils::newIntBuffer(16);
        gl->glGetIntegerv(GL20::GL_TEXTURE_BINDING_2D, *value);
        return value->get(0);
    }

    // Drops every fourth byte, so {1, 2, 3, 255, 4, 5, 6, 255} becomes {1, 2, 3, 4, 5, 6}. The
    // length must be a multiple of 4, since each step reads three bytes without checking the end.
    static Bytes rgbaToRgb(const Bytes& rgba)
    {
        Bytes rgb;
        for (size_t i = 0; i < rgba.size(); i += 4)
        {
            rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
        }
        return rgb;
    }

    // Null until SetUp has resolved them; SetUp stops the test if either stays null.
    GetTexImageFn getTexImage = nullptr;
    GetTexLevelParameterivFn getTexLevelParameteriv = nullptr;
    // Googletest builds a new fixture object for each test, so files of the same name in different
    // tests do not meet. The directory is deleted with the fixture, after TearDown.
    testing::TempDir dir;
};

TEST_F(TextureGL, pixmapUploadsTheSamePixelsWithDefaultSamplingAndNothingBound)
{
    // 3 x 2 so that rows of 9 RGB bytes would be misread under an unpack alignment of 4.
    struct Case
    {
        Pixmap::Format format;
        int channels;
    };
    for (const Case c : {Case{Pixmap::Format::RGBA8888, 4}, Case{Pixmap::Format::RGB888, 3}})
    {
        SCOPED_TRACE(toUtf8(toString(c.format)));
        Pixmap pixmap(3, 2, c.format);
        // 24 bytes for RGBA and 18 for RGB. The pattern differs from byte to byte, so swapped
        // channels or shifted rows would not compare equal.
        const Bytes pixels = testing::patternBytes(static_cast<size_t>(3 * 2 * c.channels), 7);
        testing::setPixels(pixmap, pixels);
        Texture texture(pixmap);
        // Has to come before readLevel and texParameter, which bind the texture themselves.
        EXPECT_EQ(boundTexture(), 0);
        EXPECT_NE(texture.getTextureObjectHandle(), 0);
        EXPECT_FALSE(texture.isManaged());
        const Bytes back = readLevel(texture, 0);
        // The RGBA case compares alpha too. In the RGB case the alpha bytes were added by the
        // readback and are dropped first.
        EXPECT_EQ(c.channels == 4 ? back : rgbaToRgb(back), pixels);
        EXPECT_EQ(texParameter(texture, GL20::GL_TEXTURE_MIN_FILTER), GL20::GL_NEAREST);
        EXPECT_EQ(texParameter(texture, GL20::GL_TEXTURE_MAG_FILTER), GL20::GL_NEAREST);
        EXPECT_EQ(texParameter(texture, GL20::GL_TEXTURE_WRAP_S), GL20::GL_CLAMP_TO_EDGE);
        EXPECT_EQ(texParameter(texture, GL20::GL_TEXTURE_WRAP_T), GL20::GL_CLAMP_TO_EDGE);
        // The caller's pixmap is left alone.
        EXPECT_FALSE(pixmap.isDisposed());
        texture.dispose();
    }
}

// A 5 x 3 RGB image has rows of 15 bytes, which are not a multiple of 4, so this path depends on
// the unpack alignment as well. PNG is lossless, which allows an exact comparison of the pixels.
TEST_F(TextureGL, decodedImageFileUploadsTheSamePixelsAndIsManaged)
{
    const Bytes rgb = testing::patternBytes(5 * 3 * 3, 11);
    dir.write("photo.png", testing::encodePng(5, 3, 3, rgb));
    const DesktopFileHandle file = dir.file("photo.png");
    Texture texture(file);
    EXPECT_EQ(texture.getWidth(), 5);
    EXPECT_EQ(texture.getHeight(), 3);
    EXPECT_TRUE(texture.isManaged());
    EXPECT_EQ(texture.toString(), file.path());
    EXPECT_EQ(rgbaToRgb(readLevel(texture, 0)), rgb);
    // The decoded pixmap went with the upload; the data would decode the file again.
    EXPECT_FALSE(texture.getTextureData().isPrepared());
    // The list is kept per application, under the application's address. The key is asserted first
    // so that the lookup after it has an entry to find.
    ASSERT_TRUE(Texture::managedTextures.containsKey(&app));
    EXPECT_TRUE(Texture::managedTextures.get(&app).contains(&texture, true));
    texture.dispose();
}

TEST_F(TextureGL, rgbImageRequestedAsRgbaIsConvertedWithOpaqueAlpha)
{
    const Bytes rgb = testing::patternBytes(4 * 4 * 3, 3);
    dir.write("page.png", testing::encodePng(4, 4, 3, rgb));
    Texture texture(dir.file("page.png"), Pixmap::Format::RGBA8888, false);
    EXPECT_EQ(texture.getTextureData().getFormat(), Pixmap::Format::RGBA8888);
    texture.bind();
    int format = 0;
    // The internal format is what proves the conversion happened before the upload. The pixels
    // can't show it, because reading an RGB texture back as RGBA also gives an alpha of 255.
    getTexLevelParameteriv(GL20::GL_TEXTURE_2D, 0, 0x1003 /* GL_TEXTURE_INTERNAL_FORMAT */, &format);
    EXPECT_EQ(format, GL20::GL_RGBA);
    const Bytes back = readLevel(texture, 0);
    EXPECT_EQ(rgbaToRgb(back), rgb);
    // Starts at the first alpha byte and steps by one texel, so i / 4 is the index of the pixel:
    // byte 7 belongs to pixel 1.
    for (size_t i = 3; i < back.size(); i += 4)
    {
        ASSERT_EQ(back[i], 255) << "alpha of pixel " << i / 4;
    }
    texture.dispose();
}

// The conversion to RGBA8888 needs a second set of pixels, so the source pixmap's fate is a
// separate question, answered by the last constructor argument. Both answers must give the same
// texture.
TEST_F(TextureGL, pixmapInAnotherFormatIsConvertedAndDisposedOnlyWhenTheDataSaysSo)
{
    for (const bool disposeAfterUpload : {false, true})
    {
        SCOPED_TRACE(disposeAfterUpload ? "disposed by the upload" : "kept by the caller");
        Pixmap rgb(3, 1, Pixmap::Format::RGB888);
        const Bytes pixels = testing::patternBytes(3 * 3, 5);
        testing::setPixels(rgb, pixels);
        Texture texture(
            std::make_unique<PixmapTextureData>(rgb, Pixmap::Format::RGBA8888, false, disposeAfterUpload));
        // Can be checked straight away because the constructor has already done the upload.
        EXPECT_EQ(rgb.isDisposed(), disposeAfterUpload);
        const Bytes back = readLevel(texture, 0);
        EXPECT_EQ(rgbaToRgb(back), pixels);
        EXPECT_EQ(back[3], 255);
        texture.dispose();
    }
}

TEST_F(TextureGL, textureKeepsItsSizeWhenTheCallerDisposesThePixmap)
{
    // A plain pointer, because the texture has to outlive the block that holds the pixmap. The
    // size is then read when neither the pixels nor the Pixmap object exist any more.
    Texture* texture = nullptr;
    {
        Pixmap pixmap(6, 2, Pixmap::Format::RGBA8888);
        texture = new Texture(pixmap);
        pixmap.dispose();
    }
    EXPECT_EQ(texture->getWidth(), 6);
    EXPECT_EQ(texture->getHeight(), 2);
    // A 2-D texture reports a depth of 0, not 1.
    EXPECT_EQ(texture->getDepth(), 0);
    texture->dispose();
    delete texture;
}

// One row of the parameterised sampling test. The name becomes part of the test's name, so it must
// be unique and hold only letters, digits and underscores.
struct SamplingCase
{
    const char* name;
    TextureFilter min;
    TextureFilter mag;
    TextureWrap u;
    TextureWrap v;
};

// Adds the parameter to the GL fixture. TEST_P needs this type, while the TEST_F tests stay on
// TextureGL and run once.
class TextureSamplingGL : public TextureGL, public ::testing::WithParamInterface<SamplingCase>
{
};

TEST_P(TextureSamplingGL, settersSendTheGLValuesAndLeaveTheTextureBound)
{
    const SamplingCase& c = GetParam();
    Pixmap pixmap(2, 2, Pixmap::Format::RGBA8888);
    // Mip-map filters need complete levels to sample, not to be stored; the state is what counts.
    Texture texture(pixmap);
    // Unbinding before each setter makes the binding check mean something: the texture can only be
    // bound again by the setter itself.
    gl->glBindTexture(GL20::GL_TEXTURE_2D, 0);
    texture.setFilter(c.min, c.mag);
    EXPECT_EQ(boundTexture(), texture.getTextureObjectHandle());
    gl->glBindTexture(GL20::GL_TEXTURE_2D, 0);
    texture.setWrap(c.u, c.v);
    EXPECT_EQ(boundTexture(), texture.getTextureObjectHandle());
    // The getters give the values the object remembers; the texParameter lines below give what GL
    // received. Both have to agree with the case.
    EXPECT_EQ(texture.getMinFilter(), c.min);
    EXPECT_EQ(texture.getMagFilter(), c.mag);
    EXPECT_EQ(texParameter(texture, GL20::GL_TEXTURE_MIN_FILTER), glEnum(c.min));
    EXPECT_EQ(texParameter(texture, GL20::GL_TEXTURE_MAG_FILTER), glEnum(c.mag));
    EXPECT_EQ(texParameter(texture, GL20::GL_TEXTURE_WRAP_S), glEnum(c.u));
    EXPECT_EQ(texParameter(texture, GL20::GL_TEXTURE_WRAP_T), glEnum(c.v));
    texture.dispose();
}

// Four of the five rows use different filters for min and mag and different wraps for u and v, so
// an exchanged pair of arguments would fail. The mip-map filters appear only as min, since GL
// accepts just nearest and linear for magnification. The function at the end takes each test's
// name from its row.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextureSamplingGL,
    ::testing::Values(SamplingCase{"linear_repeat", TextureFilter::Linear, TextureFilter::Linear,
                                   TextureWrap::Repeat, TextureWrap::Repeat},
                      SamplingCase{"mipmap_mirrored_clamp", TextureFilter::MipMap, TextureFilter::Nearest,
                                   TextureWrap::MirroredRepeat, TextureWrap::ClampToEdge},
                      SamplingCase{"nearest_nearest_mixed", TextureFilter::MipMapNearestNearest,
                                   TextureFilter::Linear, TextureWrap::ClampToEdge,
                                   TextureWrap::MirroredRepeat},
                      SamplingCase{"linear_nearest", TextureFilter::MipMapLinearNearest,
                                   TextureFilter::Nearest, TextureWrap::Repeat, TextureWrap::ClampToEdge},
                      SamplingCase{"nearest_linear", TextureFilter::MipMapNearestLinear,
                                   TextureFilter::Linear, TextureWrap::Repeat, TextureWrap::MirroredRepeat}),
    [](const ::testing::TestParamInfo<SamplingCase>& param) { return std::string(param.param.name); });

TEST_F(TextureGL, unsafeSettersCallGLOnlyForChangedOrForcedValues)
{
    Pixmap pixmap(2, 2, Pixmap::Format::RGBA8888);
    Texture texture(pixmap);
    texture.bind();
    // Created after the constructor and the bind, so that only the setters' calls are counted.
    testing::CountingGLFunctions counting;
    texture.unsafeSetFilter(TextureFilter::Nearest, TextureFilter::Nearest);
    texture.unsafeSetWrap(TextureWrap::ClampToEdge, TextureWrap::ClampToEdge);
    // Forcing has no effect on a filter that is not given: with both empty there is nothing to
    // send.
    texture.unsafeSetFilter(std::nullopt, std::nullopt, true);
    EXPECT_EQ(counting.total(), 0) << "unchanged values make no GL call";

    // Only min is given and it differs from the stored Nearest, which makes one call; the empty
    // mag keeps its value.
    texture.unsafeSetFilter(TextureFilter::Linear, std::nullopt);
    EXPECT_EQ(counting.count(GLFunctionId::glTexParameteri), 1);
    EXPECT_EQ(texture.getMinFilter(), TextureFilter::Linear);
    EXPECT_EQ(texture.getMagFilter(), TextureFilter::Nearest);

    counting.reset();
    // U already is ClampToEdge, so only V is sent.
    texture.unsafeSetWrap(TextureWrap::ClampToEdge, TextureWrap::Repeat);
    EXPECT_EQ(counting.count(GLFunctionId::glTexParameteri), 1);
    counting.reset();
    // The same values again, but forced: both axes are sent although neither changed. The total of
    // 2 below leaves no room for a bind, and it has to be read before texParameter adds calls of
    // its own.
    texture.unsafeSetWrap(TextureWrap::ClampToEdge, TextureWrap::Repeat, true);
    EXPECT_EQ(counting.count(GLFunctionId::glTexParameteri), 2);
    EXPECT_EQ(counting.total(), 2) << "the unsafe setters never bind";
    EXPECT_EQ(texParameter(texture, GL20::GL_TEXTURE_MIN_FILTER), GL20::GL_LINEAR);
    EXPECT_EQ(texParameter(texture, GL20::GL_TEXTURE_WRAP_T), GL20::GL_REPEAT);
    texture.dispose();
}

TEST_F(TextureGL, withoutTheAnisotropyExtensionNoAnisotropyIsEverSent)
{
    // Must exist before the texture, because loading already consults the extensions. It stays the
    // current query until the end of the test.
    testing::InjectedCapabilities none({});
    Pixmap pixmap(2, 2, Pixmap::Format::RGBA8888);
    testing::CountingGLFunctions counting;
    Texture texture(pixmap);
    // The maximum is not asked for either: without the extension its enum would be invalid to GL.
    EXPECT_EQ(counting.count({GLFunctionId::glTexParameterf, GLFunctionId::glGetFloatv}), 0);
    texture.bind();
    // The request for 8 is answered with 1, the level in effect, rather than with the value asked
    // for.
    EXPECT_EQ(texture.unsafeSetAnisotropicFilter(8.0f), 1.0f);
    EXPECT_EQ(counting.count(GLFunctionId::glTexParameterf), 0);
    EXPECT_EQ(texture.getAnisotropicFilterLevel(), 1.0f);
    texture.dispose();
}

TEST_F(TextureGL, withTheAnisotropyExtensionEveryLoadSendsOneAndRaisingIsClampedToTheMaximum)
{
    testing::InjectedCapabilities anisotropic({u"GL_EXT_texture_filter_anisotropic"});
    Pixmap pixmap(2, 2, Pixmap::Format::RGBA8888);
    // Texture and recorded calls are declared outside the block because both are examined after
    // the recorder is gone.
    std::unique_ptr<Texture> texture;
    std::vector<testing::RecordedCall> sent;
    {
        // The driver answers a maximum of 16; every call is recorded, none reaches the driver.
        testing::RecordingGLFunctions recording;
        // This return value ends up as the texture's name.
        recording.returnValue = 5;
        recording.outputs[GLFunctionId::glGetFloatv] = {16.0};
        texture = std::make_unique<Texture>(pixmap);
        texture->bind();
        // The load has stored 1.0, and 1.05 differs from it by only 0.05, so nothing is sent and
        // the stored level comes back. The request for 100 is then cut to the maximum of 16 and
        // sent.
        EXPECT_EQ(texture->unsafeSetAnisotropicFilter(1.05f), 1.0f) << "within 0.1 of the stored level";
        EXPECT_EQ(texture->unsafeSetAnisotropicFilter(100.0f), 16.0f);
        sent = recording.callsOf(GLFunctionId::glTexParameterf);
        EXPECT_EQ(recording.callsOf(GLFunctionId::glGetFloatv).size(), 1u) << "the maximum is asked once";
    }
    // One call from the load, with 1.0, and one from the raise to 16. The request for 1.05 would
    // have been a third.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].ints, (std::vector<int64_t>{GL20::GL_TEXTURE_2D, GL20::GL_TEXTURE_MAX_ANISOTROPY_EXT}));
    EXPECT_EQ(sent[0].floats, (std::vector<double>{1.0}));
    EXPECT_EQ(sent[1].floats, (std::vector<double>{16.0}));
    EXPECT_EQ(texture->getAnisotropicFilterLevel(), 16.0f);
    EXPECT_EQ(GLTexture::getMaxAnisotropicFilterLevel(), 16.0f);
    // The texture name 5 was never made by the driver: forget it without a GL call.
    testing::RecordingGLFunctions recording;
    texture->dispose();
}

TEST_F(TextureGL, hardwareMipMapsFillEveryLevel)
{
    Pixmap pixmap(8, 8, Pixmap::Format::RGBA8888);
    // The expected bytes come from cutting off the fraction: 0.25 * 255 = 63.75 gives 63, and 0.5
    // * 255 = 127.5 gives 127. One colour throughout means that averaging leaves it unchanged down
    // to the single texel of level 3.
    pixmap.setColor(0.25f, 0.5f, 1.0f, 1.0f);
    pixmap.fill();
    testing::CountingGLFunctions counting;
    Texture texture(pixmap, std::nullopt, true);
    EXPECT_EQ(counting.count(GLFunctionId::glGenerateMipmap), 1);
    // Only level 0 is uploaded; glGenerateMipmap makes the 4, 2 and 1 texel levels from it.
    EXPECT_EQ(counting.count(GLFunctionId::glTexImage2D), 1);
    texture.bind();
    for (int level = 0; level <= 3; ++level)
    {
        EXPECT_EQ(levelParameter(level, GL_TEXTURE_WIDTH), 8 >> level) << level;
    }
    EXPECT_EQ(readLevel(texture, 3), (Bytes{63, 127, 255, 255}));
    texture.dispose();
}

TEST_F(TextureGL, cpuMipMapsHalveUntilEitherSideReachesZero)
{
    testing::InjectedCapabilities noFramebufferObjects({});
    // With no GL 3.0 interface and no extensions reported, the levels are computed on the CPU.
    // This has to be in place before the constructor, which generates them, and is put back once
    // the texture is built.
    Zid::gl30 = nullptr;
    // Left half red, right half blue.
    Pixmap pixmap(16, 4, Pixmap::Format::RGBA8888);
    pixmap.setColor(1, 0, 0, 1);
    pixmap.fill();
    pixmap.setColor(0, 0, 1, 1);
    pixmap.fillRectangle(8, 0, 8, 4);
    testing::CountingGLFunctions counting;
    Texture texture(pixmap, std::nullopt, true);
    EXPECT_EQ(counting.count(GLFunctionId::glGenerateMipmap), 0);
    // 16x4, 8x2, 4x1 and no 2x0.
    EXPECT_EQ(counting.count(GLFunctionId::glTexImage2D), 3);
    Zid::gl30 = gl.get();
    texture.bind();
    const int sizes[][2] = {{16, 4}, {8, 2}, {4, 1}};
    for (int level = 0; level < 3; ++level)
    {
        EXPECT_EQ(levelParameter(level, GL_TEXTURE_WIDTH), sizes[level][0]) << level;
        EXPECT_EQ(levelParameter(level, GL_TEXTURE_HEIGHT), sizes[level][1]) << level;
    }
    EXPECT_EQ(levelParameter(3, GL_TEXTURE_WIDTH), 0);
    // Level 2 is 4 x 1 texels, hence 16 bytes. Only the outer texels are compared, as each lies
    // well inside one colour: the first stands for columns 0 to 3 of the image, the last for
    // columns 12 to 15.
    const Bytes level2 = readLevel(texture, 2);
    ASSERT_EQ(level2.size(), 16u);
    EXPECT_EQ(Bytes(level2.begin(), level2.begin() + 4), (Bytes{255, 0, 0, 255}));
    EXPECT_EQ(Bytes(level2.end() - 4, level2.end()), (Bytes{0, 0, 255, 255}));
    EXPECT_FALSE(pixmap.isDisposed()) << "the caller's pixmap is never disposed by the generator";
    texture.dispose();
}

// Here both sides reach 1 together, so the chain is 8, 4, 2, 1 and ends at a single texel, unlike
// the 16 x 4 image, which ends at 4 x 1.
TEST_F(TextureGL, cpuMipMapsOfASquareImageReachOneTexel)
{
    testing::InjectedCapabilities noFramebufferObjects({});
    Zid::gl30 = nullptr;
    Pixmap pixmap(8, 8, Pixmap::Format::RGB888);
    pixmap.setColor(0.2f, 0.4f, 0.6f, 1.0f);
    pixmap.fill();
    Texture texture(pixmap, std::nullopt, true);
    Zid::gl30 = gl.get();
    texture.bind();
    for (int level = 0; level <= 3; ++level)
    {
        EXPECT_EQ(levelParameter(level, GL_TEXTURE_WIDTH), 8 >> level) << level;
    }
    EXPECT_EQ(levelParameter(4, GL_TEXTURE_WIDTH), 0);
    // 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153. The 255 is filled in by the readback, as the
    // image has no alpha.
    EXPECT_EQ(readLevel(texture, 3), (Bytes{51, 102, 153, 255}));
    texture.dispose();
}

TEST_F(TextureGL, disposeIsIdempotentAndLeavesTheManagedList)
{
    dir.write("a.png", testing::encodePng(1, 1, 4, Bytes{1, 2, 3, 4}));
    Texture first(dir.file("a.png"));
    Texture second(dir.file("a.png"));
    // Two textures of one file are two entries. The exact count also requires that the tests
    // before this one left the list empty.
    ASSERT_EQ(Texture::managedTextures.get(&app).size, 2);
    first.dispose();
    EXPECT_EQ(first.getTextureObjectHandle(), 0);
    const Array<Texture*> left = Texture::managedTextures.get(&app);
    ASSERT_EQ(left.size, 1);
    EXPECT_EQ(left.get(0), &second);
    // Counting starts after the first dispose, so the total of 0 speaks for the repeated one
    // alone.
    testing::CountingGLFunctions counting;
    first.dispose();
    EXPECT_EQ(counting.total(), 0);
    second.dispose();
    EXPECT_EQ(Texture::managedTextures.get(&app).size, 0);
}

TEST_F(TextureGL, destroyingAnUndisposedTextureLeavesTheManagedList)
{
    dir.write("a.png", testing::encodePng(1, 1, 4, Bytes{1, 2, 3, 4}));
    // The name is kept outside the block because the test deletes the GL texture itself after the
    // object is gone.
    int32_t name = 0;
    {
        Texture texture(dir.file("a.png"));
        name = texture.getTextureObjectHandle();
        EXPECT_EQ(Texture::managedTextures.get(&app).size, 1);
    }
    // An entry left behind would be a pointer to a destroyed texture.
    EXPECT_EQ(Texture::managedTextures.get(&app).size, 0);
    gl->glDeleteTexture(name);
}

// A texture from a file is managed and one from a pixmap is not, so the pixmap data must be turned
// down. The width of 2 afterwards, instead of the pixmap's 3, shows that the refusal comes before
// the old data is replaced.
TEST_F(TextureGL, loadRefusesDataOfAnotherManagedStatusAndKeepsItsOwn)
{
    dir.write("a.png", testing::encodePng(2, 1, 4, Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    Texture texture(dir.file("a.png"));
    Pixmap pixmap(3, 3, Pixmap::Format::RGBA8888);
    try
    {
        texture.load(std::make_unique<PixmapTextureData>(pixmap, std::nullopt, false, false));
        FAIL() << "expected the managed-status error";
    }
    catch (const ZidRuntimeException& e)
    {
        EXPECT_STREQ(e.what(), "New data must have the same managed status as the old data");
    }
    EXPECT_EQ(texture.getWidth(), 2);
    // Managed data of the same kind replaces the image.
    dir.write("b.png", testing::encodePng(1, 1, 4, Bytes{9, 8, 7, 6}));
    texture.load(TextureData::Factory::loadFromFile(dir.file("b.png"), std::nullopt, false));
    EXPECT_EQ(texture.getWidth(), 1);
    EXPECT_EQ(readLevel(texture, 0), (Bytes{9, 8, 7, 6}));
    texture.dispose();
}

TEST_F(TextureGL, fileErrorsReachTheCallerBeforeAnyGLObjectIsMade)
{
    dir.write("broken.png", Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    const DesktopFileHandle file = dir.file("broken.png");
    // Counting begins before the constructor, so the total of 0 at the end covers the whole failed
    // attempt: the file is decoded before a texture name is asked for.
    testing::CountingGLFunctions counting;
    try
    {
        Texture texture(file);
        FAIL() << "expected the decoding error";
    }
    catch (const ZidRuntimeException& e)
    {
        EXPECT_EQ(std::string(e.what()), "Couldn't load file: " + toUtf8(file.path()));
    }
    EXPECT_EQ(counting.total(), 0);
}

TEST_F(TextureGL, pixmapTextureTextIsItsIdentity)
{
    Pixmap pixmap(1, 1, Pixmap::Format::RGBA8888);
    Texture texture(pixmap);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // text begins with the prefix. The rest differs from object to object and is not compared.
    EXPECT_EQ(toUtf8(texture.toString()).rfind("Texture@", 0), 0u);
    texture.dispose();
}

} // namespace
} // namespace zid
