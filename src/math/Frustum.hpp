#pragma once

// The six planes and eight corners of a camera's view volume in world space. The frustum owns its
// planes, corners and working buffer and reuses them on every update, which allocates nothing.
// Main thread only.

#include "math/Plane.hpp"
#include "math/Vector3.hpp"

#include <array>

namespace zid
{

class Matrix4;

class Frustum
{
public:
    // The corners of the clip-space cube: near face (z = -1) counter-clockwise from (-1, -1), then
    // the far face (z = 1) in the same order.
    static constexpr std::array<Vector3, 8> clipSpacePlanePoints{
        Vector3(-1, -1, -1), Vector3(1, -1, -1), Vector3(1, 1, -1), Vector3(-1, 1, -1),
        Vector3(-1, -1, 1),  Vector3(1, -1, 1),  Vector3(1, 1, 1),  Vector3(-1, 1, 1)};
    // The same 24 values as x, y, z triples, corner 0 first.
    static constexpr std::array<float, 24> clipSpacePlanePointsArray{
        -1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1};

    // Near, far, left, right, top, bottom; each starts with a zero normal and d 0.
    std::array<Plane, 6> planes;
    // The corners in world space, in the order of clipSpacePlanePoints.
    std::array<Vector3, 8> planePoints{};
    // The corners as x, y, z triples (the working buffer of update).
    std::array<float, 24> planePointsArray{};

    Frustum() noexcept;

    // Projects the clip-space corners through the inverse projection-view matrix (with the division
    // by w) and rebuilds the six planes from them.
    void update(const Matrix4& inverseProjectionView) noexcept;
};

} // namespace zid
