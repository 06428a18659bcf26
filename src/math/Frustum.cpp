/*
 * Turns an inverse projection-view matrix into a view volume's world-space corners, then spans
 * each plane through three of them.
 */
#include "math/Frustum.hpp"

#include "math/Matrix4.hpp"

namespace zid
{

Frustum::Frustum() noexcept
    : planes{Plane(Vector3(), 0.0f), Plane(Vector3(), 0.0f), Plane(Vector3(), 0.0f),
             Plane(Vector3(), 0.0f), Plane(Vector3(), 0.0f), Plane(Vector3(), 0.0f)}
{
}

void Frustum::update(const Matrix4& inverseProjectionView) noexcept
{
    // The projection overwrites this buffer, so every update must start from a fresh copy of the
    // clip-space corners.
    planePointsArray = clipSpacePlanePointsArray;
    Matrix4::prj(inverseProjectionView.val, planePointsArray.data(), 0, 8, 3);
    for (size_t i = 0; i < 8; ++i)
    {
        planePoints[i].set(planePointsArray[i * 3], planePointsArray[i * 3 + 1], planePointsArray[i * 3 + 2]);
    }
    const auto& p = planePoints;
    // The order of the three corners decides which way a plane's normal points.
    planes[0].set(p[1], p[0], p[2]);
    planes[1].set(p[4], p[5], p[7]);
    planes[2].set(p[0], p[4], p[3]);
    planes[3].set(p[5], p[1], p[6]);
    planes[4].set(p[2], p[3], p[6]);
    planes[5].set(p[4], p[0], p[1]);
}

} // namespace zid
