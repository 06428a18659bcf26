// The sprite batch without a driver: every GL entry goes to a sink that only counts the draw calls,
// so the batch's own work can be checked on its own. A steady frame (begin, draws, texture
// switches, flushes, matrix and shader changes, end) allocates nothing, and the rotated region
// draw writes the corners given by the table sine and cosine.
//
// The process makes no real GL context, so the replaced operator new of the allocation counter
// sees only the engine's allocations (a driver would free its own memory through it).

#include "graphics/g2d/SpriteBatch.hpp"

#include "Application.hpp"
#include "Zid.hpp"
#include "backends/desktop/DesktopGL30.hpp"
#include "backends/desktop/GLFunctions.hpp"
#include "graphics/Color.hpp"
#include "graphics/Pixmap.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/Batch.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "graphics/glutils/GLCapabilities.hpp"
#include "graphics/glutils/ShaderProgram.hpp"
#include "math/MathUtils.hpp"
#include "math/Matrix4.hpp"
#include "utils/AllocationCounter.hpp"
#include "utils/NativeOps.hpp"

#include <bit>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

int32_t sinkDrawCalls = 0;

// Every entry point does nothing and returns zero, except that new objects get a live name,
// shaders and programs report a successful compile and link, and indexed draws are counted.
template <GLFunctionId Id, typename F> struct Sink;
template <GLFunctionId Id, typename R, typename... A> struct Sink<Id, R (*)(A...)>
{
    static R call(A... args)
    {
        if constexpr (Id == GLFunctionId::glGetShaderiv || Id == GLFunctionId::glGetProgramiv)
        {
            const auto pack = std::make_tuple(args...);
            const auto pname = std::get<1>(pack);
            gltypes::GLint* out = std::get<2>(pack);
            *out = (pname == 0x8B81 || pname == 0x8B82) ? 1 : 0; // compile and link status
        }
        else if constexpr (Id == GLFunctionId::glGenBuffers || Id == GLFunctionId::glGenTextures ||
                           Id == GLFunctionId::glGenVertexArrays)
        {
            const auto pack = std::make_tuple(args...);
            for (gltypes::GLsizei i = 0; i < std::get<0>(pack); ++i)
            {
                std::get<1>(pack)[i] = 1;
            }
        }
        else if constexpr (Id == GLFunctionId::glDrawElements)
        {
            ++sinkDrawCalls;
        }
        if constexpr (Id == GLFunctionId::glCreateProgram || Id == GLFunctionId::glCreateShader)
        {
            ((void)args, ...);
            return 1;
        }
        else
        {
            ((void)args, ...);
            if constexpr (!std::is_void_v<R>)
            {
                return R{};
            }
        }
    }
};

class NoExtensions final : public GLCapabilities
{
public:
    bool supportsExtension(std::u16string_view) override { return false; }
    GLVersion getGLVersion() override
    {
        return GLVersion(Application::ApplicationType::Desktop, std::u16string(u"3.0"), std::nullopt,
                         std::nullopt);
    }
};

// Installs the sink for one test and gives back the previous table afterwards. `withGL30` decides
// whether the batch sees the GL 3.0 entries (and so takes vertex array objects).
class SinkGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NativeOps::bindStatic();
        saved = GLFunctions::table();
        GLFunctions& t = GLFunctions::table();
#define ZID_SINK_ENTRY(ret, name, params) t.name = &Sink<GLFunctionId::name, GLFunctions::name##_t>::call;
        ZID_GL_FUNCTIONS(ZID_SINK_ENTRY)
#undef ZID_SINK_ENTRY
        GLCapabilities::inject(&capabilities);
        GLTexture::forgetMaxAnisotropicFilterLevel();
        Zid::gl = &gl;
        Zid::gl20 = &gl;
        Zid::gl30 = nullptr;
        sinkDrawCalls = 0;
    }

    void TearDown() override
    {
        for (const std::unique_ptr<SpriteBatch>& batch : batches)
        {
            batch->dispose();
        }
        batches.clear();
        for (Texture& texture : textures)
        {
            texture.dispose();
        }
        textures.clear();
        Zid::gl = nullptr;
        Zid::gl20 = nullptr;
        Zid::gl30 = nullptr;
        GLCapabilities::inject(nullptr);
        GLTexture::forgetMaxAnisotropicFilterLevel();
        GLFunctions::table() = saved;
    }

    SpriteBatch& makeBatch(bool withGL30, int32_t size = SpriteBatch::DEFAULT_SIZE)
    {
        Zid::gl30 = nullptr;
        if (withGL30)
        {
            Zid::gl30 = &gl;
        }
        batches.push_back(std::make_unique<SpriteBatch>(size));
        return *batches.back();
    }

    Texture& makeTexture(int32_t width, int32_t height)
    {
        Pixmap pixmap(width, height, Pixmap::Format::RGBA8888);
        textures.emplace_back(pixmap);
        pixmap.dispose();
        return textures.back();
    }

    GLFunctions saved;
    NoExtensions capabilities;
    DesktopGL30 gl;
    std::vector<std::unique_ptr<SpriteBatch>> batches;
    // Stable addresses: the batch and the regions keep pointers to the textures.
    std::list<Texture> textures;
};

class SpriteBatchSteadyFrame : public SinkGLTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(SpriteBatchSteadyFrame, allocatesNothingAfterTheFirstFrame)
{
    SpriteBatch& batch = makeBatch(GetParam());
    Texture& a = makeTexture(64, 64);
    Texture& b = makeTexture(16, 16);
    const TextureRegion regionA(&a, 16, 16, 32, 32);
    const TextureRegion regionB(&b);
    // A custom shader; its uniform locations are looked up by name the first time it is used.
    ShaderProgram custom(u"void main() {}", u"void main() {}");
    ASSERT_TRUE(custom.isCompiled());
    const std::vector<float> spriteVertices(25000, 0.5f);
    Matrix4 projection;
    projection.setToOrtho2D(0.0f, 0.0f, 640.0f, 480.0f);

    // Every kind of flush once: a full array, texture switches, a vertex-array draw that spans
    // chunks, an explicit flush, a projection change and two shader changes while drawing.
    const auto frame = [&]
    {
        batch.setColor(0.9f, 0.5f, 0.25f, 0.8f);
        batch.begin();
        for (int32_t i = 0; i < 1500; ++i)
        {
            batch.draw(regionA, static_cast<float>(i % 40) * 16.0f, static_cast<float>(i / 40) * 19.0f, 16.0f,
                       16.0f, 32.0f, 32.0f, 1.25f, 0.75f, static_cast<float>(i) * 7.3f);
        }
        batch.draw(regionB, 1.0f, 2.0f, 8.0f, 8.0f);
        batch.draw(a, 0.0f, 0.0f, 4.0f, 4.0f);
        batch.draw(a, spriteVertices, 0, static_cast<int32_t>(spriteVertices.size()));
        batch.flush();
        batch.setProjectionMatrix(projection);
        batch.draw(b, 0.0f, 0.0f, 4.0f, 4.0f, 0.0f, 0.0f, 1.0f, 1.0f);
        batch.setShader(&custom);
        batch.draw(b, 0.0f, 0.0f, 4.0f, 4.0f);
        batch.setShader(nullptr);
        batch.setPackedColor(Color::WHITE_FLOAT_BITS);
        batch.draw(regionA, 5.0f, 5.0f, 10.0f, 10.0f);
        batch.end();
    };

    frame(); // looks up the shaders' locations once
    sinkDrawCalls = 0;
    long allocations = 0;
    {
        alloccount::CountAllocations counting;
        frame();
        allocations = counting.count();
    }
    EXPECT_EQ(allocations, 0);
    // 1000 and 500 region sprites, the B quad, the A quad with the first 19,980 floats, the last
    // 5,020 at the explicit flush, the B quad before and the one after the custom shader is set,
    // the A quad at end.
    EXPECT_EQ(batch.renderCalls, 8);
    EXPECT_EQ(sinkDrawCalls, 8);
    custom.dispose();
}

INSTANTIATE_TEST_SUITE_P(SpriteBatch, SpriteBatchSteadyFrame, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? std::string("vertexArrayObject")
                                                : std::string("bufferObject");
                         });

// Corners of the scaled and rotated region draw: offsets from the origin, scaled, rotated by the
// table cosine and sine, the fourth corner completed as a parallelogram, then moved to the
// world origin.
struct RotatedCase
{
    const char* name;
    float x, y, originX, originY, width, height, scaleX, scaleY, rotation;
};

class SpriteBatchRotatedDraw : public SinkGLTest, public ::testing::WithParamInterface<RotatedCase>
{
};

TEST_P(SpriteBatchRotatedDraw, cornersFollowTheTableSineAndCosine)
{
    const RotatedCase& c = GetParam();
    SpriteBatch& batch = makeBatch(false);
    Texture& texture = makeTexture(64, 32);
    const TextureRegion region(&texture, 8, 4, 16, 8);
    batch.setColor(0.25f, 0.5f, 0.75f, 1.0f);
    batch.begin();
    batch.draw(region, c.x, c.y, c.originX, c.originY, c.width, c.height, c.scaleX, c.scaleY, c.rotation);
    const std::vector<float> v(batch.getQueuedVertices().begin(), batch.getQueuedVertices().end());
    batch.end();
    ASSERT_EQ(v.size(), 20u);

    const float fx = -c.originX * c.scaleX;
    const float fy = -c.originY * c.scaleY;
    const float fx2 = (c.width - c.originX) * c.scaleX;
    const float fy2 = (c.height - c.originY) * c.scaleY;
    float x1 = fx, y1 = fy, x2 = fx, y2 = fy2, x3 = fx2, y3 = fy2, x4 = fx2, y4 = fy;
    if (c.rotation != 0.0f)
    {
        const float cs = MathUtils::cosDeg(c.rotation);
        const float sn = MathUtils::sinDeg(c.rotation);
        x1 = cs * fx - sn * fy;
        y1 = sn * fx + cs * fy;
        x2 = cs * fx - sn * fy2;
        y2 = sn * fx + cs * fy2;
        x3 = cs * fx2 - sn * fy2;
        y3 = sn * fx2 + cs * fy2;
        x4 = x1 + (x3 - x2);
        y4 = y3 - (y2 - y1);
    }
    const float ox = c.x + c.originX;
    const float oy = c.y + c.originY;
    const float packed = Color(0.25f, 0.5f, 0.75f, 1.0f).toFloatBits();
    const float expected[20] = {x1 + ox, y1 + oy, packed, region.getU(),  region.getV2(),
                                x2 + ox, y2 + oy, packed, region.getU(),  region.getV(),
                                x3 + ox, y3 + oy, packed, region.getU2(), region.getV(),
                                x4 + ox, y4 + oy, packed, region.getU2(), region.getV2()};
    for (size_t i = 0; i < 20; ++i)
    {
        EXPECT_EQ(v[i], expected[i]) << "float " << i;
    }
}

TEST_F(SinkGLTest, quarterTurnSwapsTheAxesExactly)
{
    // The table holds exactly 1 and 0 at a quarter turn, so 90 degrees maps (fx, fy) to (-fy, fx).
    SpriteBatch& batch = makeBatch(false);
    const TextureRegion region(&makeTexture(8, 8));
    batch.begin();
    batch.draw(region, 10.0f, 20.0f, 0.0f, 0.0f, 4.0f, 2.0f, 1.0f, 1.0f, 90.0f);
    const std::vector<float> v(batch.getQueuedVertices().begin(), batch.getQueuedVertices().end());
    batch.end();
    const float corners[8] = {10.0f, 20.0f, 8.0f, 20.0f, 8.0f, 24.0f, 10.0f, 24.0f};
    const int32_t at[8] = {Batch::X1, Batch::Y1, Batch::X2, Batch::Y2,
                           Batch::X3, Batch::Y3, Batch::X4, Batch::Y4};
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(v[static_cast<size_t>(at[i])], corners[i]) << "value " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    SpriteBatch, SpriteBatchRotatedDraw,
    ::testing::Values(
        RotatedCase{"unrotatedUnscaled", 3.5f, -2.0f, 1.0f, 2.0f, 7.0f, 9.0f, 1.0f, 1.0f, 0.0f},
        RotatedCase{"scaledOnly", 3.5f, -2.0f, 1.0f, 2.0f, 7.0f, 9.0f, 1.5f, 0.5f, 0.0f},
        RotatedCase{"rotatedOnly", 100.0f, 50.0f, 16.0f, 16.0f, 32.0f, 32.0f, 1.0f, 1.0f, 33.0f},
        RotatedCase{"rotatedAndScaled", 3.0f, 4.0f, 1.0f, 2.0f, 10.0f, 6.0f, 1.25f, 0.75f, 217.3f},
        RotatedCase{"negativeAngleBeyondATurn", -7.0f, 9.0f, 5.0f, 3.0f, 10.0f, 6.0f, 2.0f, 2.0f, -450.5f},
        RotatedCase{"originOutsideTheQuad", 0.0f, 0.0f, -20.0f, 40.0f, 8.0f, 8.0f, 1.0f, -1.0f, 12.0f}),
    [](const ::testing::TestParamInfo<RotatedCase>& param) { return std::string(param.param.name); });

// setPackedColor reads the channels from tables; Color::abgr8888ToColor (through the packed
// colour's widening of alpha 254) stays the reference, bit for bit, for every byte of every channel
// and for random patterns, NaN patterns included. A reference taken from getColor() before the call
// sees the new channels.
TEST_F(SinkGLTest, packedColorUnpacksAsTheColorReaderDoes)
{
    SpriteBatch& batch = makeBatch(false);
    std::vector<uint32_t> patterns;
    for (uint32_t n = 0; n < 256; ++n)
    {
        for (const uint32_t shift : {0u, 8u, 16u, 24u})
        {
            patterns.push_back(0x5A3C7E00u ^ (n << shift));
        }
    }
    std::mt19937 random(7u);
    for (int i = 0; i < 200000; ++i)
    {
        patterns.push_back(static_cast<uint32_t>(random()));
    }
    patterns.push_back(0x7FC00000u);
    patterns.push_back(0xFFFFFFFFu);
    const Color& held = batch.getColor();
    int mismatches = 0;
    for (const uint32_t pattern : patterns)
    {
        const auto packed = std::bit_cast<float>(pattern);
        batch.setPackedColor(packed);
        Color expected;
        Color::abgr8888ToColor(expected, packed);
        const float got[4] = {held.r, held.g, held.b, held.a};
        const float want[4] = {expected.r, expected.g, expected.b, expected.a};
        for (size_t k = 0; k < 4; ++k)
        {
            if (std::bit_cast<uint32_t>(got[k]) != std::bit_cast<uint32_t>(want[k]) && ++mismatches <= 10)
            {
                ADD_FAILURE() << "pattern 0x" << std::hex << pattern << std::dec << " channel " << k << ": "
                              << got[k] << " != " << want[k];
            }
        }
        if (std::bit_cast<uint32_t>(batch.getPackedColor()) != pattern && ++mismatches <= 10)
        {
            ADD_FAILURE() << "packed colour changed for 0x" << std::hex << pattern;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
} // namespace zid
