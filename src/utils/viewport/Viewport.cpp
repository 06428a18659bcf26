/*
 * Ties a world size, a screen rectangle and a camera together. The size and position setters only
 * store values; GL and the camera see them when apply() runs, which update() does after storing
 * the new rectangle. Point conversion and scissors read the same rectangle and camera. A camera
 * has to be set before any of these calls, since the pointer starts as null.
 */
#include "utils/viewport/Viewport.hpp"

#include "graphics/Camera.hpp"
#include "graphics/glutils/HdpiUtils.hpp"
#include "math/Vector2.hpp"
#include "scene/utils/ScissorStack.hpp"

namespace zid
{

// Defined here because destroying the owned camera needs the complete Camera type, which the
// header only forward-declares.
Viewport::~Viewport() = default;

void Viewport::apply()
{
    apply(false);
}

void Viewport::apply(bool centerCamera)
{
    HdpiUtils::glViewport(screenX, screenY, screenWidth, screenHeight);
    camera->viewportWidth = worldWidth;
    camera->viewportHeight = worldHeight;
    if (centerCamera)
    {
        // The centre is half the world size: a world of 800 by 480 puts the camera at (400, 240).
        camera->position.set(worldWidth / 2, worldHeight / 2, 0);
    }
    // Has to follow the writes above, so that the camera is updated from the new size and
    // position.
    camera->update();
}

void Viewport::update(int32_t screenWidth_, int32_t screenHeight_)
{
    // A virtual call, so a derived class that overrides the three-argument form gets its own
    // rectangle here too.
    update(screenWidth_, screenHeight_, false);
}

void Viewport::update(int32_t screenWidth_, int32_t screenHeight_, bool centerCamera)
{
    setScreenBounds(0, 0, screenWidth_, screenHeight_);
    apply(centerCamera);
}

Vector2& Viewport::unproject(Vector2& screenCoords) const
{
    // The scratch vector is a mutable member shared with project(), so a const conversion still
    // writes to the viewport.
    tmp.set(screenCoords.x, screenCoords.y, 1);
    camera->unproject(tmp, static_cast<float>(screenX), static_cast<float>(screenY),
                      static_cast<float>(screenWidth), static_cast<float>(screenHeight));
    return screenCoords.set(tmp.x, tmp.y);
}

Vector2& Viewport::project(Vector2& worldCoords) const
{
    tmp.set(worldCoords.x, worldCoords.y, 1);
    camera->project(tmp, static_cast<float>(screenX), static_cast<float>(screenY),
                    static_cast<float>(screenWidth), static_cast<float>(screenHeight));
    return worldCoords.set(tmp.x, tmp.y);
}

void Viewport::calculateScissors(const Matrix4& batchTransform, const Rectangle& area,
                                 Rectangle& scissor) const
{
    ScissorStack::calculateScissors(*camera, static_cast<float>(screenX), static_cast<float>(screenY),
                                    static_cast<float>(screenWidth), static_cast<float>(screenHeight),
                                    batchTransform, area, scissor);
}

Camera& Viewport::getCamera() const
{
    return *camera;
}

void Viewport::setCamera(Camera& camera_)
{
    // The argument must not be the camera the viewport owns, because the reset below destroys that
    // one.
    camera = &camera_;
    ownedCamera.reset();
}

void Viewport::setOwnedCamera(std::unique_ptr<Camera> camera_)
{
    ownedCamera = std::move(camera_);
    // Read from the member, since the moved-from parameter is empty by now. The assignment above
    // has already destroyed any camera owned before.
    camera = ownedCamera.get();
}

float Viewport::getWorldWidth() const
{
    return worldWidth;
}

void Viewport::setWorldWidth(float worldWidth_)
{
    worldWidth = worldWidth_;
}

float Viewport::getWorldHeight() const
{
    return worldHeight;
}

void Viewport::setWorldHeight(float worldHeight_)
{
    worldHeight = worldHeight_;
}

void Viewport::setWorldSize(float worldWidth_, float worldHeight_)
{
    worldWidth = worldWidth_;
    worldHeight = worldHeight_;
}

int32_t Viewport::getScreenX() const
{
    return screenX;
}

void Viewport::setScreenX(int32_t screenX_)
{
    screenX = screenX_;
}

int32_t Viewport::getScreenY() const
{
    return screenY;
}

void Viewport::setScreenY(int32_t screenY_)
{
    screenY = screenY_;
}

int32_t Viewport::getScreenWidth() const
{
    return screenWidth;
}

void Viewport::setScreenWidth(int32_t screenWidth_)
{
    screenWidth = screenWidth_;
}

int32_t Viewport::getScreenHeight() const
{
    return screenHeight;
}

void Viewport::setScreenHeight(int32_t screenHeight_)
{
    screenHeight = screenHeight_;
}

void Viewport::setScreenPosition(int32_t screenX_, int32_t screenY_)
{
    screenX = screenX_;
    screenY = screenY_;
}

void Viewport::setScreenSize(int32_t screenWidth_, int32_t screenHeight_)
{
    screenWidth = screenWidth_;
    screenHeight = screenHeight_;
}

void Viewport::setScreenBounds(int32_t screenX_, int32_t screenY_, int32_t screenWidth_,
                               int32_t screenHeight_)
{
    screenX = screenX_;
    screenY = screenY_;
    screenWidth = screenWidth_;
    screenHeight = screenHeight_;
}

} // namespace zid
