// The debug outlines of the horizontal and vertical groups drawn by a real stage into a 96 x 64
// framebuffer (Mesa under Xvfb): the group's own rectangle and, inside it, the padded area.

#include "graphics/GL20.hpp"
#include "graphics/g2d/G2dGLSupport.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/HorizontalGroup.hpp"
#include "scene/ui/VerticalGroup.hpp"
#include "utils/viewport/StretchViewport.hpp"

#include <array>
#include <memory>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

template <typename G> class GroupOutlinesGL : public testing::SizedG2dGLTest<96, 64>
{
protected:
    void TearDown() override
    {
        Stage::debug = debugBefore;
        testing::SizedG2dGLTest<96, 64>::TearDown();
    }

    bool debugBefore = Stage::debug;
};

using Groups = ::testing::Types<HorizontalGroup, VerticalGroup>;
TYPED_TEST_SUITE(GroupOutlinesGL, Groups);

TYPED_TEST(GroupOutlinesGL, outlineTheBoundsAndThePaddedArea)
{
    StretchViewport viewport(96, 64);
    Stage stage(&viewport);
    TypeParam group;
    // Lines through the pixel centres: the bounds on columns 16 and 79, rows 8 and 55; the padded
    // area on columns 24 and 71, rows 14 and 49.
    group.padLeft(8).padRight(8).padBottom(6).padTop(6);
    group.setBounds(16.5f, 8.5f, 63, 47);
    stage.addActor(&group);
    group.setDebug(true);
    this->gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    this->gl->glClear(GL20::GL_COLOR_BUFFER_BIT);
    stage.draw();
    const auto green = [&](int32_t x, int32_t y) { return this->pixelAt(x, y)[1] >= 200; };
    for (int32_t x : {16, 24, 71, 79})
    {
        EXPECT_TRUE(green(x, 30)) << "column " << x;
    }
    for (int32_t y : {8, 14, 49, 55})
    {
        EXPECT_TRUE(green(48, y)) << "row " << y;
    }
    for (int32_t x : {10, 20, 48, 75, 85})
    {
        EXPECT_FALSE(green(x, 30)) << "column " << x;
    }
    stage.dispose();
}

} // namespace
} // namespace zid
