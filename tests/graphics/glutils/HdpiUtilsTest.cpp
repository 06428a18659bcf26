/*
 * Checks how logical window coordinates become back-buffer pixels, both as bare numbers and as the
 * arguments that reach GL. The recording layer captures each GL call, so a rectangle can be
 * followed through either the explicit forms, which take a GL object and sizes, or the current
 * forms, which look both up in Zid. The conversion mode and the Zid service pointers are global
 * state shared by the tests. A test that changes them puts them back before it ends, and the
 * parameterized cases count on the logical mode being in force.
 */
#include "graphics/glutils/HdpiUtils.hpp"

#include "Zid.hpp"
#include "backends/desktop/DesktopGL20.hpp"
#include "support/FakeGraphics.hpp"
#include "support/RecordingGLFunctions.hpp"
#include "utils/Errors.hpp"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using testing::RecordingGLFunctions;

struct RectangleCase
{
    // Becomes the suffix of the test name, so it may hold only letters, digits and underscores and
    // must be unique in the table.
    const char* name;
    // Logical width and height first, then back-buffer width and height.
    HdpiUtils::BackBufferSizes sizes;
    int32_t in[4];
    int32_t out[4];
};

class HdpiUtilsRectangle : public ::testing::TestWithParam<RectangleCase>
{
};

// glViewport and glScissor reach GL with the converted rectangle.
TEST_P(HdpiUtilsRectangle, viewportAndScissorReachGLConverted)
{
    const RectangleCase& c = GetParam();
    RecordingGLFunctions recording;
    DesktopGL20 gl;
    HdpiUtils::glViewport(gl, c.sizes, c.in[0], c.in[1], c.in[2], c.in[3]);
    HdpiUtils::glScissor(gl, c.sizes, c.in[0], c.in[1], c.in[2], c.in[3]);
    // The recording keeps integer arguments as 64-bit values, so the expected ones are widened to
    // compare as whole vectors.
    const std::vector<int64_t> expected{c.out[0], c.out[1], c.out[2], c.out[3]};
    // Stops the test here if a call is absent, because the lines below index calls[0] and
    // calls[1].
    ASSERT_EQ(recording.calls.size(), 2u);
    EXPECT_EQ(recording.calls[0].id, GLFunctionId::glViewport);
    EXPECT_EQ(recording.calls[0].ints, expected);
    EXPECT_EQ(recording.calls[1].id, GLFunctionId::glScissor);
    EXPECT_EQ(recording.calls[1].ints, expected);
}

// Each value is multiplied by the back-buffer size and then divided by the logical size,
// truncating: 101 * 800 / 640 = 126.25 gives 126. The product is formed in 32 bits, so INT_MAX * 2
// wraps to -2. With a logical width of 0, 5 * 1280 / 0 saturates to INT_MAX while 0 / 0 gives 0.
// Equal sizes bypass the arithmetic, which is why four zero sizes still return 1, 2, 3, 4.
const RectangleCase RECTANGLE_CASES[] = {
    {"doubleDensityViewport", {640, 480, 1280, 960}, {0, 0, 640, 480}, {0, 0, 1280, 960}},
    {"doubleDensityScissor", {640, 480, 1280, 960}, {10, 15, 101, 33}, {20, 30, 202, 66}},
    {"quarterMoreTruncates", {640, 480, 800, 600}, {3, 3, 101, 33}, {3, 3, 126, 41}},
    {"equalSizesUnchanged", {640, 480, 640, 480}, {7, 9, 101, 33}, {7, 9, 101, 33}},
    {"onlyHeightDiffers", {640, 480, 640, 960}, {7, 9, 101, 33}, {7, 18, 101, 66}},
    {"zeroSizesUnchanged", {0, 0, 0, 0}, {1, 2, 3, 4}, {1, 2, 3, 4}},
    {"negativeCoordinates", {640, 480, 1280, 960}, {-5, -3, 10, 10}, {-10, -6, 20, 20}},
    {"zeroLogicalWidthSaturates", {0, 480, 1280, 960}, {5, 1, 0, -2}, {INT_MAX, 2, 0, -4}},
    {"productWrapsAsInts", {1, 1, 2, 1}, {INT_MAX, 0, 1, 1}, {-2, 0, 2, 1}},
};

INSTANTIATE_TEST_SUITE_P(Sizes, HdpiUtilsRectangle, ::testing::ValuesIn(RECTANGLE_CASES),
                         [](const ::testing::TestParamInfo<RectangleCase>& param)
                         { return std::string(param.param.name); });

TEST(HdpiUtils, pixelsModePassesRectanglesUnchanged)
{
    RecordingGLFunctions recording;
    DesktopGL20 gl;
    HdpiUtils::mode = HdpiMode::Pixels;
    HdpiUtils::glViewport(gl, {640, 480, 1280, 960}, 1, 2, 3, 4);
    // Restored before the assertion below, which would leave the function on failure and let
    // Pixels mode leak into later tests.
    HdpiUtils::mode = HdpiMode::Logical;
    ASSERT_EQ(recording.calls.size(), 1u);
    EXPECT_EQ(recording.calls[0].ints, (std::vector<int64_t>{1, 2, 3, 4}));
}

TEST(HdpiUtils, conversionsAloneFollowTheRatios)
{
    const HdpiUtils::BackBufferSizes sizes{640, 480, 800, 600};
    EXPECT_EQ(HdpiUtils::toBackBufferX(sizes, 3), 3);
    EXPECT_EQ(HdpiUtils::toBackBufferX(sizes, 101), 126);
    EXPECT_EQ(HdpiUtils::toBackBufferY(sizes, 480), 600);
    // 0 / 0 is not a number and gives 0.
    EXPECT_EQ(HdpiUtils::toBackBufferX({0, 0, 0, 0}, 0), 0);
    // -3 * 10 / 0 is negative infinity, which saturates at the lowest int.
    EXPECT_EQ(HdpiUtils::toBackBufferY({0, 0, 0, 10}, -3), INT_MIN);
}

// A window of 640 x 480 logical units over a 1280 x 960 framebuffer.
struct DoubleDensityGraphics : testing::FakeGraphics
{
    DoubleDensityGraphics() { backBufferScale = 2; }
};

TEST(HdpiUtils, currentFormsReadTheGraphicsServiceAndCallThroughZidGL)
{
    RecordingGLFunctions recording;
    DesktopGL20 gl;
    DoubleDensityGraphics graphics;
    // Zid now points at locals of this test, so both pointers have to be cleared before the
    // function returns.
    Zid::graphics = &graphics;
    Zid::gl = &gl;
    HdpiUtils::glViewport(10, 15, 101, 33);
    HdpiUtils::glScissor(0, 0, 640, 480);
    const int32_t x = HdpiUtils::toBackBufferX(320);
    const int32_t y = HdpiUtils::toBackBufferY(240);
    // The results are already held in x, y and the recording. Clearing comes before the first
    // ASSERT, whose early return would otherwise leave dangling pointers behind.
    Zid::graphics = nullptr;
    Zid::gl = nullptr;
    ASSERT_EQ(recording.calls.size(), 2u);
    EXPECT_EQ(recording.calls[0].id, GLFunctionId::glViewport);
    EXPECT_EQ(recording.calls[0].ints, (std::vector<int64_t>{20, 30, 202, 66}));
    EXPECT_EQ(recording.calls[1].id, GLFunctionId::glScissor);
    EXPECT_EQ(recording.calls[1].ints, (std::vector<int64_t>{0, 0, 1280, 960}));
    EXPECT_EQ(x, 640);
    EXPECT_EQ(y, 480);
}

TEST(HdpiUtils, currentFormsRefuseAMissingService)
{
    RecordingGLFunctions recording;
    DesktopGL20 gl;
    DoubleDensityGraphics graphics;
    Zid::graphics = nullptr;
    Zid::gl = &gl;
    // The GL object is present here and only the graphics service is absent; the next case swaps
    // the two.
    EXPECT_THROW(HdpiUtils::glViewport(0, 0, 1, 1), StateError);
    Zid::graphics = &graphics;
    Zid::gl = nullptr;
    EXPECT_THROW(HdpiUtils::glScissor(0, 0, 1, 1), StateError);
    Zid::graphics = nullptr;
    // Both refusals must come before any call is passed on to GL.
    EXPECT_TRUE(recording.calls.empty());
}

} // namespace
} // namespace zid
