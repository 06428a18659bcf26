#pragma once

// Support for the drawing tests in a real context: the context fixture with a 64x64 framebuffer,
// a graphics service of that size (so a new batch or shape renderer's projection maps it pixel for
// pixel), and golden images under tests/data/golden compared with a small per-channel tolerance.
// With ZID_UPDATE_GOLDEN=1 a golden test writes the image it drew instead of comparing, and is
// skipped.

#include "Zid.hpp"
#include "support/FakeGraphics.hpp"
#include "support/GLContextFixture.hpp"

#include <array>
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

#include <gtest/gtest.h>

namespace zid::testing
{

class G2dFramebufferGLTest : public GLFramebufferTest<64, 64>
{
protected:
    static constexpr int32_t SIDE = 64;
    // Largest difference allowed per channel between the drawn and the committed image.
    static constexpr int TOLERANCE = 2;

    void SetUp() override
    {
        GLFramebufferTest::SetUp();
        Zid::graphics = &graphics;
    }

    void TearDown() override
    {
        Zid::graphics = nullptr;
        GLFramebufferTest::TearDown();
    }

    // The RGBA bytes of the framebuffer pixel (x, y), y up from the bottom row.
    std::array<int, 4> pixelAt(int32_t x, int32_t y) { return pixel(x, y); }

    // RGBA rows from the top row down, as an image file stores them.
    std::vector<uint8_t> readImage() { return readFramebuffer().topDown(); }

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

    FakeGraphics graphics{SIDE, SIDE};
};

} // namespace zid::testing
