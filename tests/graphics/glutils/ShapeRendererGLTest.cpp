// The shape renderer drawing through its own immediate-mode renderer in a real context: a golden
// image of filled and line shapes in a 64x64 framebuffer, and the draw calls that batching makes,
// counted through the counting GL layer.
//
// ZID_UPDATE_GOLDEN=1 writes the image drawn now over the committed one (look at it before keeping
// it).

#include "Graphics.hpp"
#include "graphics/Color.hpp"
#include "graphics/GL20.hpp"
#include "graphics/glutils/ImmediateModeRenderer.hpp"
#include "graphics/glutils/ShapeRenderer.hpp"
#include "support/CountingGLFunctions.hpp"
#include "support/GLContextFixture.hpp"
#include "utils/Exceptions.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wall"
#pragma clang diagnostic ignored "-Wextra"
#pragma clang diagnostic ignored "-Wpedantic"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#endif
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace zid
{
namespace
{

using testing::CountingGLFunctions;
using ShapeType = ShapeRenderer::ShapeType;
namespace fs = std::filesystem;

constexpr int32_t SIDE = 64;
// Largest difference allowed per channel between the drawn and the committed image.
constexpr int TOLERANCE = 2;

class SquareGraphics final : public Graphics
{
public:
    int32_t getHeight() const override { return SIDE; }
    int32_t getWidth() const override { return SIDE; }
    int32_t getBackBufferWidth() const override { return SIDE; }
    int32_t getBackBufferHeight() const override { return SIDE; }
};

// The context fixture with a 64x64 framebuffer bound in place of the 8x8 one, and a graphics
// service of that size so that a new shape renderer's projection maps it pixel for pixel.
class ShapeRendererGL : public testing::GLContextTest
{
protected:
    void SetUp() override
    {
        GLContextTest::SetUp();
        Zid::graphics = &graphics;
        bigFramebuffer = gl->glGenFramebuffer();
        bigRenderbuffer = gl->glGenRenderbuffer();
        gl->glBindRenderbuffer(GL20::GL_RENDERBUFFER, bigRenderbuffer);
        gl->glRenderbufferStorage(GL20::GL_RENDERBUFFER, GL30::GL_RGBA8, SIDE, SIDE);
        gl->glBindFramebuffer(GL20::GL_FRAMEBUFFER, bigFramebuffer);
        gl->glFramebufferRenderbuffer(GL20::GL_FRAMEBUFFER, GL20::GL_COLOR_ATTACHMENT0, GL20::GL_RENDERBUFFER,
                                      bigRenderbuffer);
        ASSERT_EQ(gl->glCheckFramebufferStatus(GL20::GL_FRAMEBUFFER), GL20::GL_FRAMEBUFFER_COMPLETE);
        gl->glViewport(0, 0, SIDE, SIDE);
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL20::GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override
    {
        gl->glBindFramebuffer(GL20::GL_FRAMEBUFFER, 0);
        gl->glDeleteFramebuffer(bigFramebuffer);
        gl->glDeleteRenderbuffer(bigRenderbuffer);
        Zid::graphics = nullptr;
        GLContextTest::TearDown();
    }

    // RGBA rows from the top row down, as an image file stores them.
    std::vector<uint8_t> readImage()
    {
        const std::shared_ptr<ByteBuffer> pixels = BufferUtils::newByteBuffer(SIDE * SIDE * 4);
        gl->glReadPixels(0, 0, SIDE, SIDE, GL20::GL_RGBA, GL20::GL_UNSIGNED_BYTE, pixels.get());
        std::vector<uint8_t> image(static_cast<size_t>(SIDE * SIDE * 4));
        for (int32_t y = 0; y < SIDE; ++y)
        {
            for (int32_t i = 0; i < SIDE * 4; ++i)
            {
                image[static_cast<size_t>((SIDE - 1 - y) * SIDE * 4 + i)] =
                    static_cast<uint8_t>(pixels->get(y * SIDE * 4 + i));
            }
        }
        return image;
    }

    void expectGolden(const std::string& name)
    {
        const std::vector<uint8_t> actual = readImage();
        const fs::path path = fs::path(ZID_TEST_DATA_DIR) / "golden" / (name + ".png");
        const char* update = std::getenv("ZID_UPDATE_GOLDEN");
        if (update != nullptr && std::string(update) == "1")
        {
            fs::create_directories(path.parent_path());
            ASSERT_NE(stbi_write_png(path.string().c_str(), SIDE, SIDE, 4, actual.data(), SIDE * 4), 0);
            GTEST_SKIP() << "wrote " << path;
        }
        int width = 0;
        int height = 0;
        int channels = 0;
        stbi_uc* expected = stbi_load(path.string().c_str(), &width, &height, &channels, 4);
        ASSERT_NE(expected, nullptr) << "missing golden image " << path;
        ASSERT_EQ(width, SIDE);
        ASSERT_EQ(height, SIDE);
        int differing = 0;
        for (size_t i = 0; i < actual.size(); ++i)
        {
            if (std::abs(static_cast<int>(actual[i]) - static_cast<int>(expected[i])) > TOLERANCE)
            {
                if (differing < 5)
                {
                    const size_t px = i / 4;
                    ADD_FAILURE() << "pixel (" << px % SIDE << ", " << px / SIDE << ") channel " << i % 4
                                  << ": " << int(actual[i]) << " instead of " << int(expected[i]);
                }
                ++differing;
            }
        }
        stbi_image_free(expected);
        EXPECT_EQ(differing, 0) << "channels beyond the tolerance in " << name;
    }

    SquareGraphics graphics;
    int32_t bigFramebuffer = 0;
    int32_t bigRenderbuffer = 0;
};

TEST_F(ShapeRendererGL, filledAndLineShapesMatchTheGoldenImage)
{
    ShapeRenderer shapes;
    shapes.begin(ShapeType::Filled);
    shapes.setColor(Color::RED);
    shapes.rect(4, 4, 20, 12);
    shapes.setColor(Color::GREEN);
    shapes.circle(46, 14, 10);
    shapes.rect(30, 28, 6, 4, 12, 8, 1.5f, 1, 30, Color::BLUE, Color::CYAN, Color::WHITE, Color::MAGENTA);
    shapes.rectLine(4, 60, 60, 36, 3, Color::YELLOW, Color::ORANGE);
    shapes.end();
    shapes.begin(ShapeType::Line);
    shapes.setColor(Color::WHITE);
    shapes.rect(3.5f, 20.5f, 22, 12);
    shapes.setColor(Color::SKY);
    shapes.circle(14, 48, 9);
    shapes.line(2, 62, 62, 62, Color::RED, Color::BLUE);
    shapes.rect(50, 40, 4, 4, 8, 8, 1, 1, 45);
    shapes.end();
    expectGolden("shape_renderer");
    shapes.dispose();
}

TEST_F(ShapeRendererGL, oneTypeOfPrimitivesIsOneDrawAndEmptyBatchesMakeNoGLCall)
{
    ShapeRenderer shapes;
    shapes.setAutoShapeType(true);
    {
        CountingGLFunctions counting;
        shapes.begin(ShapeType::Filled);
        shapes.end();
        shapes.flush();
        EXPECT_EQ(counting.total(), 0);
    }
    CountingGLFunctions counting;
    shapes.begin(ShapeType::Filled);
    shapes.rect(0, 0, 10, 10);
    shapes.circle(20, 20, 5);
    shapes.rectLine(0, 0, 30, 30, 2, Color::WHITE, Color::RED);
    shapes.line(0, 0, 5, 5, Color::WHITE, Color::WHITE);
    EXPECT_EQ(counting.drawCalls(), 0);
    shapes.end();
    EXPECT_EQ(counting.drawCalls(), 1);

    counting.reset();
    shapes.begin();
    shapes.rect(0, 0, 10, 10);
    shapes.set(ShapeType::Filled);
    shapes.rect(0, 0, 10, 10);
    shapes.end();
    EXPECT_EQ(counting.drawCalls(), 2) << "a type change draws the queue";
    shapes.dispose();
}

TEST_F(ShapeRendererGL, fullBudgetDrawsTwiceAndAPrimitiveLargerThanTheBudgetDrawsNothing)
{
    ShapeRenderer shapes;
    CountingGLFunctions counting;
    shapes.begin(ShapeType::Line);
    for (int i = 0; i < 2501; ++i)
    {
        shapes.line(0, 0, 10, 10, Color::WHITE, Color::WHITE);
    }
    EXPECT_EQ(counting.drawCalls(), 1);
    EXPECT_EQ(shapes.getRenderer().getNumVertices(), 2);
    shapes.end();
    EXPECT_EQ(counting.drawCalls(), 2);

    counting.reset();
    shapes.begin(ShapeType::Filled);
    shapes.rect(0, 0, 1, 1);
    EXPECT_THROW(shapes.circle(30, 30, 20, 2000), IllegalArgumentException);
    EXPECT_EQ(shapes.getRenderer().getNumVertices(), 6);
    EXPECT_EQ(counting.drawCalls(), 0);
    shapes.end();
    EXPECT_EQ(counting.drawCalls(), 1);
    shapes.dispose();
}

} // namespace
} // namespace zid
