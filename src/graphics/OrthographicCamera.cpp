/*
 * Derives the projection, view and combined matrices in that order, then optionally the inverse
 * and the frustum.
 */
#include "graphics/OrthographicCamera.hpp"

namespace zid
{

OrthographicCamera::OrthographicCamera() noexcept
{
    near = 0.0f;
}

void OrthographicCamera::update()
{
    update(true);
}

void OrthographicCamera::update(bool updateFrustum)
{
    // With zoom 2 and a viewport 800 wide, left is -800 and right is 800.
    projection.setToOrtho(-(zoom * viewportWidth) / 2.0f, zoom * (viewportWidth / 2.0f),
                          -(zoom * (viewportHeight / 2.0f)), (zoom * viewportHeight) / 2.0f, near, far);
    view.setToLookAt(direction, up);
    view.translate(-position.x, -position.y, -position.z);
    combined.set(projection);
    Matrix4::mul(combined.val, view.val);
    if (updateFrustum)
    {
        invProjectionView.set(combined);
        // A singular combined matrix leaves the copy in place.
        Matrix4::inv(invProjectionView.val);
        frustum.update(invProjectionView);
    }
}

} // namespace zid
