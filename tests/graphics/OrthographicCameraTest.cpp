/*
 * Pushes known points through an orthographic camera's matrices and compares the results with
 * clip, window and world coordinates worked out by hand. The fixture fills in viewport and
 * position and then calls update(), because projection and inverse are derived from those fields
 * only at that moment. unproject also reads the window height from the global Zid::graphics, so
 * the fixture points it at a fake and clears it again. Tests that change a field have to call
 * update() again before they look at a matrix.
 */
#include "graphics/OrthographicCamera.hpp"

#include "Zid.hpp"
#include "support/FakeGraphics.hpp"
#include "support/VectorMatchers.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace
{

using zid::Matrix4;
using zid::OrthographicCamera;
using zid::Vector3;

// A 640 x 480 camera centred on the world, the way a viewport sets it up, with a 480-unit window.
class OrthographicCameraTest : public testing::Test
{
protected:
    void SetUp() override
    {
        camera.viewportWidth = 640;
        camera.viewportHeight = 480;
        camera.position.set(320, 240, 0);
        // Has to come after the field writes above, since a camera that was never updated still
        // holds identity matrices.
        camera.update();
        zid::Zid::graphics = &graphics;
    }
    // The fake is a member of the fixture and dies with it, so the global must not keep pointing
    // at it. The test without graphics also relies on finding null here.
    void TearDown() override { zid::Zid::graphics = nullptr; }

    zid::testing::FakeGraphics graphics{640, 480};
    OrthographicCamera camera;
};

void expectNear(const Vector3& actual, const Vector3& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(OrthographicCamera, defaults)
{
    const OrthographicCamera camera;
    EXPECT_EQ(camera.zoom, 1.0f);
    EXPECT_EQ(camera.near, 0.0f);
    EXPECT_EQ(camera.far, 100.0f);
    EXPECT_EQ(camera.position, Vector3(0, 0, 0));
    EXPECT_EQ(camera.direction, Vector3(0, 0, -1));
    EXPECT_EQ(camera.up, Vector3(0, 1, 0));
    EXPECT_EQ(camera.viewportWidth, 0.0f);
    EXPECT_EQ(camera.viewportHeight, 0.0f);
    for (const Matrix4* m : {&camera.projection, &camera.view, &camera.combined, &camera.invProjectionView})
    {
        EXPECT_EQ(m->toString(), Matrix4().toString());
    }
}

TEST(OrthographicCamera, neverUpdatedProjectsThroughIdentity)
{
    const OrthographicCamera camera;
    Vector3 v(0, 0, 0);
    EXPECT_EQ(&camera.project(v, 0, 0, 640, 480), &v);
    // Identity leaves the origin in the middle of clip space, so x = 640 * (0 + 1) / 2 = 320, y =
    // 240 and depth = (0 + 1) / 2 = 0.5.
    EXPECT_EQ(v, Vector3(320, 240, 0.5f));
}

TEST_F(OrthographicCameraTest, combinedMapsTheViewToClipSpace)
{
    // The position is the centre of the view, so x spans 320 - 320 to 320 + 320. The camera looks
    // along -z, which puts z = 0 on the near plane (-1) and z = -100 on the far plane (1).
    EXPECT_TRUE(sameValues(Vector3(0, 0, 0).prj(camera.combined), Vector3(-1, -1, -1)));
    EXPECT_TRUE(sameValues(Vector3(640, 480, 0).prj(camera.combined), Vector3(1, 1, -1)));
    EXPECT_TRUE(sameValues(Vector3(320, 240, -100).prj(camera.combined), Vector3(0, 0, 1)));
}

TEST_F(OrthographicCameraTest, projectGivesWindowCoordinatesWithYUp)
{
    Vector3 centre(320, 240, 0);
    camera.project(centre, 0, 0, 640, 480);
    EXPECT_TRUE(sameValues(centre, Vector3(320, 240, 0)));

    Vector3 corner(640, 480, -100);
    camera.project(corner, 0, 0, 640, 480);
    EXPECT_TRUE(sameValues(corner, Vector3(640, 480, 1)));

    // A letterboxed viewport.
    Vector3 position(320, 240, 0);
    // The viewport offset is added after scaling: 80 + 480 / 2 = 320.
    camera.project(position, 80, 0, 480, 480);
    EXPECT_EQ(position.x, 320.0f);
    EXPECT_EQ(position.y, 240.0f);
}

TEST_F(OrthographicCameraTest, unprojectReadsWindowCoordinatesWithYDown)
{
    Vector3 centre(320, 240, 0);
    // The inverse is computed in float, so results agree to float rounding.
    EXPECT_EQ(&camera.unproject(centre, 0, 0, 640, 480), &centre);
    expectNear(centre, Vector3(320, 240, 0), 1e-3f);

    Vector3 topLeft(0, 0, 0);
    camera.unproject(topLeft, 0, 0, 640, 480);
    expectNear(topLeft, Vector3(0, 480, 0), 1e-3f);

    Vector3 far(320, 240, 1);
    camera.unproject(far, 0, 0, 640, 480);
    EXPECT_NEAR(far.z, -100.0f, 1e-3f);
}

TEST_F(OrthographicCameraTest, unprojectUsesTheGraphicsHeight)
{
    // A window twice as tall with the view drawn in its lower half.
    graphics.height = 960;
    // y is flipped with the graphics height, not the viewport height: 960 - 480 = 480, which is
    // the top of the 480-unit view. With 960 the flip gives 0, its bottom.
    Vector3 v(0, 480, 0);
    camera.unproject(v, 0, 0, 640, 480);
    expectNear(v, Vector3(0, 480, 0), 1e-3f);
    Vector3 bottom(0, 960, 0);
    camera.unproject(bottom, 0, 0, 640, 480);
    expectNear(bottom, Vector3(0, 0, 0), 1e-3f);
}

TEST_F(OrthographicCameraTest, projectAndUnprojectAreInverse)
{
    for (const Vector3& world : {Vector3(10, 20, -5), Vector3(600, 30, -50), Vector3(-40, 500, -99)})
    {
        Vector3 v = world;
        camera.project(v, 80, 40, 480, 360);
        // project counts y from the bottom and unproject from the top, so the round trip needs
        // this flip. World y 20 projects to 40 + 360 * 20 / 480 = 55 and goes back in as 425.
        v.y = 480 - v.y; // window coordinates from the top edge
        camera.unproject(v, 80, 40, 480, 360);
        expectNear(v, world, 1e-3f);
    }
}

TEST_F(OrthographicCameraTest, zoomWidensTheVisibleArea)
{
    camera.zoom = 2;
    camera.update();
    // Zoom 2 doubles the half extents around the unchanged centre: 320 - 640 = -320 and 240 - 480
    // = -240.
    expectNear(Vector3(-320, -240, 0).prj(camera.combined), Vector3(-1, -1, -1), 1e-6f);
    expectNear(Vector3(960, 720, 0).prj(camera.combined), Vector3(1, 1, -1), 1e-6f);
}

TEST_F(OrthographicCameraTest, updateWithoutFrustumKeepsTheOldInverse)
{
    const std::u16string inverseBefore = camera.invProjectionView.toString();
    const float nearDBefore = camera.frustum.planes[0].d;
    camera.position.set(0, 0, 0);
    // Passing false refreshes combined but skips the inverse and the frustum, so unproject would
    // still work with the old position.
    camera.update(false);
    EXPECT_TRUE(sameValues(Vector3(0, 0, 0).prj(camera.combined), Vector3(0, 0, -1)));
    EXPECT_EQ(camera.invProjectionView.toString(), inverseBefore);
    EXPECT_EQ(camera.frustum.planes[0].d, nearDBefore);
    camera.update(true);
    EXPECT_NE(camera.invProjectionView.toString(), inverseBefore);
}

TEST_F(OrthographicCameraTest, frustumPlanesFaceTheInside)
{
    const Vector3 inside(320, 240, -50);
    for (const auto& plane : camera.frustum.planes)
    {
        EXPECT_GT(plane.normal.dot(inside) + plane.d, 0.0f) << zid::toUtf8(plane.toString());
    }
    const Vector3 outside(700, 240, -50);
    // Plane 3 bounds the right side: x = 700 lies beyond 640, so its signed distance turns
    // negative.
    EXPECT_LT(camera.frustum.planes[3].normal.dot(outside) + camera.frustum.planes[3].d, 0.0f);
    expectNear(camera.frustum.planePoints[0], Vector3(0, 0, 0), 1e-4f);
    expectNear(camera.frustum.planePoints[6], Vector3(640, 480, -100), 1e-3f);
}

TEST_F(OrthographicCameraTest, singularCombinedLeavesACopyAsInverse)
{
    camera.direction.set(0, 1, 0); // parallel to up
    camera.update();
    // With direction parallel to up their cross product is zero, so the view has no sideways axis
    // and the determinant is exactly 0. The update must survive that without raising.
    EXPECT_EQ(Matrix4::det(camera.combined.val), 0.0f);
    EXPECT_EQ(camera.invProjectionView.toString(), camera.combined.toString());
}

TEST(OrthographicCamera, zeroViewportGivesNonFiniteMatrices)
{
    OrthographicCamera camera;
    camera.update();
    // Both extents are 0, so the scale divides by a zero width. update() lets the result through
    // instead of raising.
    EXPECT_FALSE(std::isfinite(camera.projection.val[Matrix4::M00]));
    EXPECT_FALSE(std::isfinite(camera.combined.val[Matrix4::M00]));
}

TEST(OrthographicCamera, unprojectWithoutGraphicsRaises)
{
    ASSERT_EQ(zid::Zid::graphics, nullptr);
    OrthographicCamera camera;
    Vector3 v(1, 2, 3);
    try
    {
        camera.unproject(v, 0, 0, 640, 480);
        FAIL() << "no error";
    }
    catch (const zid::StateError& e)
    {
        EXPECT_STREQ(e.what(), "Zid::graphics is not set");
    }
    // The error has to come before anything is written to the vector.
    EXPECT_EQ(v, Vector3(1, 2, 3));
}

} // namespace
