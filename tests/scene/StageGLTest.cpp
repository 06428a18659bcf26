// The stage, its viewport and the scissor stack against a real GL context (Mesa under Xvfb): the
// GL viewport and scissor state read back with glGetIntegerv, and the debug overlay drawn into an
// 8 x 8 framebuffer.

#include "Zid.hpp"
#include "scene/Actor.hpp"
#include "scene/Group.hpp"
#include "scene/Stage.hpp"
#include "support/FakeGraphics.hpp"
#include "support/GLContextFixture.hpp"
#include "utils/BufferUtils.hpp"
#include "utils/Buffers.hpp"
#include "utils/Scaling.hpp"
#include "utils/viewport/ScalingViewport.hpp"
#include "utils/viewport/StretchViewport.hpp"

#include <array>
#include <memory>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

class StageGL : public testing::GLContextTest
{
protected:
    void SetUp() override
    {
        GLContextTest::SetUp();
        Zid::graphics = &graphics;
    }
    void TearDown() override
    {
        Zid::graphics = nullptr;
        GLContextTest::TearDown();
    }

    std::array<int32_t, 4> intState4(int32_t pname)
    {
        auto value = BufferUtils::newIntBuffer(4);
        gl->glGetIntegerv(pname, *value);
        return {value->get(0), value->get(1), value->get(2), value->get(3)};
    }

    testing::FakeGraphics graphics{WIDTH, HEIGHT};
};

TEST_F(StageGL, viewportsSetTheGLViewportToTheirScreenRectangle)
{
    StretchViewport stretch(640, 480);
    Stage stage(&stretch);
    EXPECT_EQ(intState4(GL20::GL_VIEWPORT), (std::array<int32_t, 4>{0, 0, 8, 8}));

    // A 16 x 8 world fitted into the 8 x 8 window: 8 x 4, centred vertically.
    ScalingViewport fit(Scaling::fit, 16, 8);
    fit.update(8, 8, true);
    EXPECT_EQ(intState4(GL20::GL_VIEWPORT), (std::array<int32_t, 4>{0, 2, 8, 4}));
    stage.dispose();
}

TEST_F(StageGL, clippingActorsDriveTheScissorTestAndBox)
{
    StretchViewport viewport(8, 8);
    Stage stage(&viewport);
    Group outer;
    Actor inner;
    outer.setBounds(1, 1, 6, 5);
    inner.setBounds(4, 3, 10, 10);
    stage.addActor(&outer);
    outer.addActor(&inner);
    EXPECT_FALSE(gl->glIsEnabled(GL20::GL_SCISSOR_TEST));

    ASSERT_TRUE(outer.clipBegin());
    EXPECT_TRUE(gl->glIsEnabled(GL20::GL_SCISSOR_TEST));
    EXPECT_EQ(intState4(GL20::GL_SCISSOR_BOX), (std::array<int32_t, 4>{1, 1, 6, 5}));
    // The inner clip is given in the batch's coordinates (identity here) and cut by the outer one.
    ASSERT_TRUE(inner.clipBegin());
    EXPECT_EQ(intState4(GL20::GL_SCISSOR_BOX), (std::array<int32_t, 4>{4, 3, 3, 3}));
    inner.clipEnd();
    EXPECT_EQ(intState4(GL20::GL_SCISSOR_BOX), (std::array<int32_t, 4>{1, 1, 6, 5}));
    outer.clipEnd();
    EXPECT_FALSE(gl->glIsEnabled(GL20::GL_SCISSOR_TEST));
    stage.dispose();
}

TEST_F(StageGL, theDebugOverlayOutlinesFlaggedActorsAndLeavesBlendingOff)
{
    const bool debugBefore = Stage::debug;
    StretchViewport viewport(8, 8);
    Stage stage(&viewport);
    Actor flagged;
    // Lines through the pixel centres of columns and rows 1 and 6.
    flagged.setBounds(1.5f, 1.5f, 5, 5);
    stage.addActor(&flagged);
    flagged.setDebug(true);
    stage.draw();
    EXPECT_FALSE(gl->glIsEnabled(GL20::GL_BLEND));
    const std::array<int, 4> edge = pixel(1, 4);
    const std::array<int, 4> inside = pixel(4, 4);
    // Debug green; how much of its 0.85 alpha shows depends on the blend function in force, which
    // the overlay leaves alone (GL's default keeps the source).
    EXPECT_EQ(edge[0], 0);
    EXPECT_GE(edge[1], 200);
    EXPECT_EQ(edge[2], 0);
    EXPECT_EQ(inside[1], 0);
    stage.dispose();
    Stage::debug = debugBefore;
}

} // namespace
} // namespace zid
