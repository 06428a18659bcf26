/*
 * Maps points between world and viewport with the matrices left by the last update; unproject
 * undoes project's steps in reverse, after turning y over.
 */
#include "graphics/Camera.hpp"

#include "Graphics.hpp"
#include "Zid.hpp"
#include "utils/Errors.hpp"

namespace zid
{

Camera::Camera() noexcept : ray(Vector3(), Vector3())
{
}

Vector3& Camera::project(Vector3& v, float vx, float vy, float vw, float vh) const noexcept
{
    v.prj(combined);
    v.x = vw * (v.x + 1.0f) / 2.0f + vx;
    v.y = vh * (v.y + 1.0f) / 2.0f + vy;
    v.z = (v.z + 1.0f) / 2.0f;
    return v;
}

Vector3& Camera::unproject(Vector3& v, float vx, float vy, float vw, float vh) const
{
    if (Zid::graphics == nullptr)
    {
        throw StateError("Zid::graphics is not set");
    }
    const auto windowHeight = static_cast<float>(Zid::graphics->getHeight());
    const float x = v.x - vx;
    // In a window 600 high with vy 0, y 0 (top) becomes 600, which scales to +1 when vh is 600.
    const float y = windowHeight - v.y - vy;
    v.x = 2.0f * x / vw - 1.0f;
    v.y = 2.0f * y / vh - 1.0f;
    v.z = 2.0f * v.z - 1.0f;
    v.prj(invProjectionView);
    return v;
}

} // namespace zid
