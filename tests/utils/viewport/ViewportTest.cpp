// Scaling rules and the scaling and stretch viewports: screen rectangles, the GL viewport they
// set, the camera they centre, and the conversions between window and world points. GL calls go
// to a recording table, so no context is needed.

#include "Zid.hpp"
#include "backends/desktop/DesktopGL20.hpp"
#include "graphics/Camera.hpp"
#include "math/Vector2.hpp"
#include "support/FakeGraphics.hpp"
#include "support/RecordingGLFunctions.hpp"
#include "utils/Scaling.hpp"
#include "utils/viewport/ScalingViewport.hpp"
#include "utils/viewport/StretchViewport.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

// Checks how a source size is scaled into a target and how viewports turn that result into a
// screen rectangle. The first cases call the scaling rules directly and need no graphics state.
// The viewport cases share a fixture that installs a fake window and a GL object in the Zid
// globals, then call update and read back the rectangle, the camera and the last recorded
// glViewport call. The conversion checks depend on that update having run first.
struct ScalingCase
{
    const char* name;
    const Scaling* scaling;
    float sourceWidth, sourceHeight, targetWidth, targetHeight;
    float expectedWidth, expectedHeight;
};

class ScalingApply : public ::testing::TestWithParam<ScalingCase>
{
};

TEST_P(ScalingApply, fitsTheSourceIntoTheTarget)
{
    const ScalingCase& c = GetParam();
    const Vector2& size = c.scaling->apply(c.sourceWidth, c.sourceHeight, c.targetWidth, c.targetHeight);
    // A tolerance is needed because a quotient such as 500 / 480 has no exact float value, so 640
    // times it only comes close to 666.6667.
    EXPECT_NEAR(size.x, c.expectedWidth, 1e-3f);
    EXPECT_NEAR(size.y, c.expectedHeight, 1e-3f);
}

// For 640 x 480 into 1000 x 500 the quotients are 1.5625 across and about 1.0417 down. Fit takes
// the smaller and gives 666.67 x 500; fill takes the larger and gives 1000 x 750, taller than the
// target. The case names become part of the test names, so they must be unique and hold no spaces
// or dashes.
INSTANTIATE_TEST_SUITE_P(
    Scaling, ScalingApply,
    ::testing::Values(ScalingCase{"fitWide", &Scaling::fit, 640, 480, 1000, 500, 666.6667f, 500},
                      ScalingCase{"fitTall", &Scaling::fit, 640, 480, 500, 1000, 500, 375},
                      ScalingCase{"fitEqualRatioTakesHeight", &Scaling::fit, 2, 1, 4, 2, 4, 2},
                      ScalingCase{"fillWide", &Scaling::fill, 640, 480, 1000, 500, 1000, 750},
                      ScalingCase{"fillTall", &Scaling::fill, 640, 480, 500, 1000, 1333.3334f, 1000},
                      ScalingCase{"containNeverGrows", &Scaling::contain, 64, 48, 1000, 500, 64, 48},
                      ScalingCase{"containShrinks", &Scaling::contain, 640, 480, 320, 480, 320, 240},
                      ScalingCase{"fillX", &Scaling::fillX, 640, 480, 320, 1000, 320, 240},
                      ScalingCase{"fillY", &Scaling::fillY, 640, 480, 1000, 240, 320, 240},
                      ScalingCase{"stretch", &Scaling::stretch, 640, 480, 1000, 500, 1000, 500},
                      ScalingCase{"stretchX", &Scaling::stretchX, 640, 480, 1000, 500, 1000, 480},
                      ScalingCase{"stretchY", &Scaling::stretchY, 640, 480, 1000, 500, 640, 500},
                      ScalingCase{"none", &Scaling::none, 640, 480, 1000, 500, 640, 480}),
    [](const ::testing::TestParamInfo<ScalingCase>& param) { return std::string(param.param.name); });

TEST(Scaling, zeroSizesTakeTheHeightQuotient)
{
    // 0/0 ratios are not numbers: fit and fill both use targetHeight / sourceHeight.
    const Vector2& fit = Scaling::fit.apply(0, 10, 0, 20);
    // Read this before the next apply, which overwrites the same vector. The width quotient 0 / 0
    // would make y not a number, and the comparison would fail.
    EXPECT_EQ(fit.y, 20);
    const Vector2& fill = Scaling::fill.apply(0, 10, 0, 20);
    EXPECT_EQ(fill.y, 20);
}

TEST(Scaling, everyRuleAnswersInTheOneSharedVector)
{
    const Vector2& first = Scaling::fit.apply(1, 1, 2, 2);
    const Vector2& second = Scaling::none.apply(3, 4, 5, 6);
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(&first, &Scaling::temp);
    // The fit call left (2, 2) here; the later call replaced it with (3, 4). A caller that needs a
    // result beyond the next apply has to copy it.
    EXPECT_EQ(first, Vector2(3, 4));
}

class ViewportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Zid::graphics = &graphics;
        Zid::gl = &gl;
    }
    // The globals point at members of this fixture, so they are cleared before those members are
    // destroyed.
    void TearDown() override
    {
        Zid::graphics = nullptr;
        Zid::gl = nullptr;
    }

    // Searches from the newest call backwards, so earlier glViewport calls don't matter. With none
    // recorded the result is empty, which can't equal the four expected numbers.
    std::vector<int64_t> lastViewportCall() const
    {
        for (auto it = recording.calls.rbegin(); it != recording.calls.rend(); ++it)
        {
            if (it->id == GLFunctionId::glViewport)
            {
                return it->ints;
            }
        }
        return {};
    }

    testing::FakeGraphics graphics{1000, 500};
    testing::RecordingGLFunctions recording;
    DesktopGL20 gl;
};

struct BoundsCase
{
    const char* name;
    const Scaling* scaling;
    int32_t windowWidth, windowHeight;
    int32_t x, y, width, height;
};

// The parameter interface is added separately because ViewportTest already derives from Test;
// TestWithParam would bring in a second Test base.
class ScalingViewportBounds : public ViewportTest, public ::testing::WithParamInterface<BoundsCase>
{
};

// A 640 x 480 world: the rectangle is the scaled size, rounded, centred with integer halves.
TEST_P(ScalingViewportBounds, centresTheScaledWorldAndSetsTheGLViewport)
{
    const BoundsCase& c = GetParam();
    ScalingViewport viewport(*c.scaling, 640, 480);
    // Construction alone leaves the rectangle empty, so the values below come from update.
    EXPECT_EQ(viewport.getScreenWidth(), 0);
    viewport.update(c.windowWidth, c.windowHeight, true);
    EXPECT_EQ(viewport.getScreenX(), c.x);
    EXPECT_EQ(viewport.getScreenY(), c.y);
    EXPECT_EQ(viewport.getScreenWidth(), c.width);
    EXPECT_EQ(viewport.getScreenHeight(), c.height);
    EXPECT_EQ(lastViewportCall(), (std::vector<int64_t>{c.x, c.y, c.width, c.height}));
    EXPECT_EQ(viewport.getWorldWidth(), 640);
    EXPECT_EQ(viewport.getCamera().viewportWidth, 640);
    EXPECT_EQ(viewport.getCamera().position.x, 320);
    EXPECT_EQ(viewport.getCamera().position.y, 240);
}

// Fit rounds 666.67 to 667, and (1000 - 667) / 2 drops the half to give 166. Fill is 250 taller
// than the window, so y is -125.
INSTANTIATE_TEST_SUITE_P(
    Viewport, ScalingViewportBounds,
    ::testing::Values(BoundsCase{"fit", &Scaling::fit, 1000, 500, 166, 0, 667, 500},
                      BoundsCase{"fill", &Scaling::fill, 1000, 500, 0, -125, 1000, 750},
                      BoundsCase{"stretch", &Scaling::stretch, 1280, 720, 0, 0, 1280, 720},
                      // 61 wider than the window: starts at -30, not -31.
                      BoundsCase{"noneWider", &Scaling::none, 579, 480, -30, 0, 640, 480}),
    [](const ::testing::TestParamInfo<BoundsCase>& param) { return std::string(param.param.name); });

TEST_F(ViewportTest, aStretchViewportConvertsWindowAndWorldPoints)
{
    // The fixture starts at 1000 x 500; the fake window must match the size passed to update.
    graphics.width = 1280;
    graphics.height = 720;
    StretchViewport viewport(640, 480);
    viewport.update(1280, 720, true);
    EXPECT_EQ(viewport.getScreenWidth(), 1280);
    Vector2 centre(640, 360);
    viewport.unproject(centre);
    EXPECT_NEAR(centre.x, 320, 1e-3f);
    EXPECT_NEAR(centre.y, 240, 1e-3f);
    // Window y runs down and world y runs up, so the window's top left is the top of the world,
    // 480.
    Vector2 topLeft(0, 0);
    viewport.unproject(topLeft);
    EXPECT_NEAR(topLeft.x, 0, 1e-3f);
    EXPECT_NEAR(topLeft.y, 480, 1e-3f);
    // Project counts y from the bottom: the world origin gives 0, not 720, so it doesn't undo
    // unproject's flip.
    Vector2 origin(0, 0);
    viewport.project(origin);
    EXPECT_NEAR(origin.x, 0, 1e-3f);
    EXPECT_NEAR(origin.y, 0, 1e-3f);
}

TEST_F(ViewportTest, updateWithoutCentringLeavesTheCameraWhereItIs)
{
    StretchViewport viewport(640, 480);
    // Chosen to differ from the centre (320, 240), so an unwanted centring would show.
    viewport.getCamera().position.set(5, 6, 0);
    viewport.update(1000, 500);
    EXPECT_EQ(viewport.getCamera().position.x, 5);
    EXPECT_EQ(viewport.getCamera().position.y, 6);
    EXPECT_EQ(viewport.getScreenWidth(), 1000);
}

} // namespace
} // namespace zid
