#pragma once

// Support for the drawing tests in a real context: the context fixture with a W x H framebuffer
// (64x64 under the plain name), a graphics service of that size (so a new batch or shape renderer's
// projection maps it pixel for pixel), and golden images compared with a small per-channel
// tolerance. A program that compares goldens names their folder, ZID_GOLDEN_DIR
// (tests/data/<its folder>/golden, see zid_test_goldens). With ZID_UPDATE_GOLDEN=1 a golden test
// writes the image it drew there instead of comparing, and is skipped.

#include "Zid.hpp"
#include "support/FakeGraphics.hpp"
#include "support/GLContextFixture.hpp"
#include "support/TestPaths.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid::testing
{

template <int32_t W, int32_t H> class SizedG2dFramebufferGLTest : public GLFramebufferTest<W, H>
{
protected:
    // The width; the square users call it the side.
    static constexpr int32_t SIDE = W;
    // Largest difference allowed per channel between the drawn and the committed image.
    static constexpr int TOLERANCE = 2;

    void SetUp() override
    {
        GLFramebufferTest<W, H>::SetUp();
        Zid::graphics = &graphics;
    }

    void TearDown() override
    {
        Zid::graphics = nullptr;
        GLFramebufferTest<W, H>::TearDown();
    }

    // The RGBA bytes of the framebuffer pixel (x, y), y up from the bottom row.
    std::array<int, 4> pixelAt(int32_t x, int32_t y) { return this->pixel(x, y); }

    // RGBA rows from the top row down, as an image file stores them.
    std::vector<uint8_t> readImage() { return this->readFramebuffer().topDown(); }

#ifdef ZID_GOLDEN_DIR
    void expectGolden(const std::string& name)
    {
        namespace fs = std::filesystem;
        const std::vector<uint8_t> actual = readImage();
        const fs::path path = fs::path(ZID_GOLDEN_DIR) / (name + ".png");
        const char* update = std::getenv("ZID_UPDATE_GOLDEN");
        if (update != nullptr && std::string(update) == "1")
        {
            fs::create_directories(path.parent_path());
            ASSERT_NE(stbi_write_png(path.string().c_str(), W, H, 4, actual.data(), W * 4), 0);
            GTEST_SKIP() << "wrote " << path;
        }
        int width = 0;
        int height = 0;
        int channels = 0;
        stbi_uc* expected = stbi_load(path.string().c_str(), &width, &height, &channels, 4);
        ASSERT_NE(expected, nullptr) << "missing golden image " << path;
        ASSERT_EQ(width, W);
        ASSERT_EQ(height, H);
        int differing = 0;
        for (size_t i = 0; i < actual.size(); ++i)
        {
            if (std::abs(static_cast<int>(actual[i]) - static_cast<int>(expected[i])) > TOLERANCE)
            {
                if (differing < 5)
                {
                    const size_t px = i / 4;
                    ADD_FAILURE() << "pixel (" << px % W << ", " << px / W << ") channel " << i % 4 << ": "
                                  << int(actual[i]) << " instead of " << int(expected[i]);
                }
                ++differing;
            }
        }
        stbi_image_free(expected);
        EXPECT_EQ(differing, 0) << "channels beyond the tolerance in " << name;
    }
#endif

    FakeGraphics graphics{W, H};
};

// A class rather than an alias, so that its users can name it in their own SetUp and TearDown.
class G2dFramebufferGLTest : public SizedG2dFramebufferGLTest<64, 64>
{
};

} // namespace zid::testing
