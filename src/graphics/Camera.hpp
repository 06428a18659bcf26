#pragma once

// The base of the engine's cameras: placement, the four matrices, the view volume and the mapping
// of single points between world coordinates and a viewport rectangle of the window.
//
// World coordinates have y up. unproject takes window coordinates with y down from the top edge;
// project returns, and the viewport rectangle is given in, window units with y up from the bottom
// edge. The camera owns its vectors, matrices, frustum and ray; callers change their contents.
// Main thread only. Between updates the matrices keep the values of the last update.

#include "math/Frustum.hpp"
#include "math/Matrix4.hpp"
#include "math/Ray.hpp"
#include "math/Vector3.hpp"

namespace zid
{

class Camera
{
public:
    Vector3 position{0.0f, 0.0f, 0.0f};
    Vector3 direction{0.0f, 0.0f, -1.0f};
    Vector3 up{0.0f, 1.0f, 0.0f};
    // View space to clip space.
    Matrix4 projection;
    // World space to view space.
    Matrix4 view;
    // projection x view.
    Matrix4 combined;
    // The inverse of combined, as of the last update that refreshed the frustum.
    Matrix4 invProjectionView;
    float near = 1.0f;
    float far = 100.0f;
    // The visible area in world units.
    float viewportWidth = 0.0f;
    float viewportHeight = 0.0f;
    Frustum frustum;
    Vector3 tmpVec;
    // Pick-ray scratch.
    Ray ray;

    Camera() noexcept;
    virtual ~Camera() = default;

    // update(true).
    virtual void update() = 0;
    // Recomputes the matrices, and when updateFrustum is true also the inverse and the frustum.
    virtual void update(bool updateFrustum) = 0;

    // World point to window coordinates in place: divided by w through combined, then x and y
    // scaled into the rectangle (y up) and z into the depth range 0 (near) to 1 (far).
    Vector3& project(Vector3& worldCoords, float viewportX, float viewportY, float viewportWidth_,
                     float viewportHeight_) const noexcept;
    // Window point (y down from the top edge) to world coordinates in place, through the inverse of
    // the last update that refreshed the frustum; a depth of 0 lands on the near plane, 1 on the far
    // plane. The window height is read from Zid::graphics.
    // Throws StateError "Zid::graphics is not set" when no graphics service is set.
    Vector3& unproject(Vector3& screenCoords, float viewportX, float viewportY, float viewportWidth_,
                       float viewportHeight_) const;

protected:
    Camera(const Camera&) = default;
    Camera& operator=(const Camera&) = default;
};

} // namespace zid
