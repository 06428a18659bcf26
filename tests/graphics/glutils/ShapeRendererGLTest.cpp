// The shape renderer drawing through its own immediate-mode renderer in a real context: a golden
// image of filled and line shapes in a 64x64 framebuffer, and the draw calls that batching makes,
// counted through the counting GL layer.
//
// ZID_UPDATE_GOLDEN=1 writes the image drawn now over the committed one (look at it before keeping
// it).

#include "graphics/Color.hpp"
#include "graphics/g2d/G2dFramebufferGLSupport.hpp"
#include "graphics/glutils/ImmediateModeRenderer.hpp"
#include "graphics/glutils/ShapeRenderer.hpp"
#include "support/CountingGLFunctions.hpp"
#include "utils/Errors.hpp"

namespace zid
{
namespace
{

using testing::CountingGLFunctions;
using ShapeType = ShapeRenderer::ShapeType;

using ShapeRendererGL = testing::G2dFramebufferGLTest;

TEST_F(ShapeRendererGL, filledAndLineShapesMatchTheGoldenImage)
{
    ShapeRenderer shapes;
    shapes.begin(ShapeType::Filled);
    shapes.setColor(Color::RED);
    shapes.rect(4, 4, 20, 12);
    shapes.setColor(Color::GREEN);
    shapes.circle(46, 14, 10);
    // Origin (6, 4) is the middle of the 12 by 8 rectangle, so the stretch by 1.5 and the 30
    // degree turn happen about its centre, and each corner has its own colour.
    shapes.rect(30, 28, 6, 4, 12, 8, 1.5f, 1, 30, Color::BLUE, Color::CYAN, Color::WHITE, Color::MAGENTA);
    shapes.rectLine(4, 60, 60, 36, 3, Color::YELLOW, Color::ORANGE);
    shapes.end();
    shapes.begin(ShapeType::Line);
    shapes.setColor(Color::WHITE);
    // Half-pixel coordinates run the one-pixel lines through pixel centres, which leaves less room
    // for rasterizers to differ.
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
        // This counter has its own scope and is gone before the next one starts.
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
    // Four different shapes are queued as triangles and nothing has been drawn yet; end then sends
    // them together.
    EXPECT_EQ(counting.drawCalls(), 0);
    shapes.end();
    EXPECT_EQ(counting.drawCalls(), 1);

    counting.reset();
    // begin without a type needs autoShapeType and opens a Line batch. The switch to Filled draws
    // the outline, and end draws the filled rectangle: 2 draws.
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
    // A filled circle reserves 3 * (segments + 1) vertices, here 6003. The error is raised before
    // the queue is touched, so the rectangle's 6 vertices remain and end still draws them.
    EXPECT_THROW(shapes.circle(30, 30, 20, 2000), ArgumentError);
    EXPECT_EQ(shapes.getRenderer().getNumVertices(), 6);
    EXPECT_EQ(counting.drawCalls(), 0);
    shapes.end();
    EXPECT_EQ(counting.drawCalls(), 1);
    shapes.dispose();
}

} // namespace
} // namespace zid
