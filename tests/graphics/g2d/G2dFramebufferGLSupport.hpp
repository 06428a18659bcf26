#pragma once

// Support for the drawing tests in a real context: the context fixture with a 64x64 framebuffer
// bound in place of its 8x8 one, a graphics service of that size (so a new batch or shape
// renderer's projection maps it pixel for pixel), and golden images under tests/data/golden
// compared with a small per-channel tolerance. With ZID_UPDATE_GOLDEN=1 a golden test writes the
// image it drew instead of comparing, and is skipped.

#include "Graphics.hpp"
#include "Zid.hpp"
#include "graphics/GL20.hpp"
#include "graphics/GL30.hpp"
#include "support/GLContextFixture.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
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

#include <gtest/gtest.h>

namespace zid::testing
{

class FixedSizeGraphics final : public Graphics
{
public:
    explicit FixedSizeGraphics(int32_t side_) : side(side_) {}
    int32_t getHeight() const override { return side; }
    int32_t getWidth() const override { return side; }
    int32_t getBackBufferWidth() const override { return side; }
    int32_t getBackBufferHeight() const override { return side; }

private:
    int32_t side;
};

class G2dFramebufferGLTest : public GLContextTest
{
protected:
    static constexpr int32_t SIDE = 64;
    // Largest difference allowed per channel between the drawn and the committed image.
    static constexpr int TOLERANCE = 2;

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

    // The RGBA bytes of the framebuffer pixel (x, y), y up from the bottom row.
    std::array<int, 4> pixelAt(int32_t x, int32_t y)
    {
        const std::vector<uint8_t> image = readImage();
        const auto at = static_cast<size_t>(((SIDE - 1 - y) * SIDE + x) * 4);
        return {image[at], image[at + 1], image[at + 2], image[at + 3]};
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
        namespace fs = std::filesystem;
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

    FixedSizeGraphics graphics{SIDE};
    int32_t bigFramebuffer = 0;
    int32_t bigRenderbuffer = 0;
};

} // namespace zid::testing
