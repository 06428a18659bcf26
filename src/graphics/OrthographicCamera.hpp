#pragma once

// The orthographic camera of every stage: the visible area is centred on the position and is zoom
// times the viewport size. Main thread only; update allocates nothing.

#include "graphics/Camera.hpp"

namespace zid
{

class OrthographicCamera : public Camera
{
public:
    // The factor by which the visible area exceeds the viewport size (2 shows twice as much).
    float zoom = 1.0f;

    // Base defaults, then near = 0 (far stays 100).
    OrthographicCamera() noexcept;
    OrthographicCamera(const OrthographicCamera&) = default;
    OrthographicCamera& operator=(const OrthographicCamera&) = default;

    void update() override;
    // A viewport size or zoom of 0 divides by zero and leaves non-finite matrices until the next
    // valid update; a singular combined matrix leaves invProjectionView equal to combined.
    void update(bool updateFrustum) override;

private:
    Vector3 tmp;
};

} // namespace zid
