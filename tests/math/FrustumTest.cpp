/*
 * Checks how a frustum is derived from a matrix: update sends the eight corners of the clip cube
 * through it, and six planes are then built from the resulting corners. The corners exist both as
 * vectors and as a flat float array, and the tests hold the two forms to the same order. Plane
 * normals point out of the volume.
 */
#include "math/Frustum.hpp"

#include "math/Matrix4.hpp"
#include "support/VectorMatchers.hpp"

#include <gtest/gtest.h>

namespace
{

using zid::Frustum;
using zid::Matrix4;
using zid::Vector3;

TEST(Frustum, startsWithEmptyPlanesAndCorners)
{
    const Frustum frustum;
    for (const auto& plane : frustum.planes)
    {
        EXPECT_EQ(plane.normal, Vector3(0, 0, 0));
        EXPECT_EQ(plane.d, 0.0f);
    }
    for (const auto& corner : frustum.planePoints)
    {
        EXPECT_EQ(corner, Vector3(0, 0, 0));
    }
}

TEST(Frustum, clipSpaceCornersAgreeWithTheirFlatForm)
{
    for (size_t i = 0; i < 8; ++i)
    {
        const Vector3& c = Frustum::clipSpacePlanePoints[i];
        // Corner i occupies three consecutive floats, x, y, z, from index i * 3.
        EXPECT_EQ(c.x, Frustum::clipSpacePlanePointsArray[i * 3]);
        EXPECT_EQ(c.y, Frustum::clipSpacePlanePointsArray[i * 3 + 1]);
        EXPECT_EQ(c.z, Frustum::clipSpacePlanePointsArray[i * 3 + 2]);
    }
    EXPECT_EQ(Frustum::clipSpacePlanePoints[0], Vector3(-1, -1, -1));
    EXPECT_EQ(Frustum::clipSpacePlanePoints[2], Vector3(1, 1, -1));
    EXPECT_EQ(Frustum::clipSpacePlanePoints[7], Vector3(-1, 1, 1));
}

TEST(Frustum, identityGivesTheClipCubeWithOutwardPlanes)
{
    Frustum frustum;
    frustum.update(Matrix4());
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(frustum.planePoints[i], Frustum::clipSpacePlanePoints[i]) << "corner " << i;
    }
    // Near, far, left, right, top, bottom.
    const Vector3 normals[6] = {Vector3(0, 0, -1), Vector3(0, 0, 1), Vector3(-1, 0, 0),
                                Vector3(1, 0, 0),  Vector3(0, 1, 0), Vector3(0, -1, 0)};
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_TRUE(sameValues(frustum.planes[i].normal, normals[i])) << "plane " << i;
        // A plane satisfies normal · p + d = 0, so a face one unit out along its own normal has d
        // = -1.
        EXPECT_EQ(frustum.planes[i].d, -1.0f) << "plane " << i;
    }
}

TEST(Frustum, cornersGoThroughTheMatrixWithDivision)
{
    Matrix4 m;
    m.val[Matrix4::M00] = 10;
    m.val[Matrix4::M03] = 100;
    // Makes w equal 2 for every corner, so skipping the division would double the results. Corner
    // 0 gets x = (-10 + 100) / 2 = 45 and corner 6 gets (10 + 100) / 2 = 55.
    m.val[Matrix4::M33] = 2;
    Frustum frustum;
    frustum.update(m);
    EXPECT_EQ(frustum.planePoints[0], Vector3(45, -0.5f, -0.5f));
    EXPECT_EQ(frustum.planePoints[6], Vector3(55, 0.5f, 0.5f));
    // Index 18 is 6 * 3, the x of corner 6.
    EXPECT_EQ(frustum.planePointsArray[18], 55.0f);
    // The right plane x = 55 faces +x.
    EXPECT_TRUE(sameValues(frustum.planes[3].normal, Vector3(1, 0, 0)));
    EXPECT_EQ(frustum.planes[3].d, -55.0f);

    // A second update reuses the same storage and replaces every value.
    frustum.update(Matrix4());
    EXPECT_EQ(frustum.planePoints[6], Vector3(1, 1, 1));
    EXPECT_EQ(frustum.planes[3].d, -1.0f);
}

} // namespace
