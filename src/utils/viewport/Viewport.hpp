#pragma once

// Maps a world of fixed size onto a rectangle of the window: sets the GL viewport to that
// rectangle, sizes and centres the camera, and converts points between window and world
// coordinates. The screen rectangle is in logical window pixels with y measured from the bottom;
// window points given to unproject() have y from the top.
//
// The camera is owned when the viewport created it, otherwise it is the caller's and must outlive
// the viewport. Main thread only (apply() drives GL).

#include "math/Vector3.hpp"

#include <cstdint>
#include <memory>

namespace zid
{

class Camera;
class Matrix4;
class Rectangle;
class Vector2;

class Viewport
{
public:
    Viewport() = default;
    virtual ~Viewport();
    Viewport(const Viewport&) = delete;
    Viewport& operator=(const Viewport&) = delete;

    // apply(false).
    virtual void apply();
    // Sets the GL viewport to the screen rectangle and updates the camera for the world size,
    // first putting it at the world's centre when asked.
    virtual void apply(bool centerCamera);
    // update(screenWidth, screenHeight, false).
    virtual void update(int32_t screenWidth_, int32_t screenHeight_);
    // Recomputes the screen rectangle for a window of that size and applies it. Here the
    // rectangle becomes the whole window.
    virtual void update(int32_t screenWidth_, int32_t screenHeight_, bool centerCamera);
    // Window point (x from the left, y from the top) to world coordinates, in place.
    virtual Vector2& unproject(Vector2& screenCoords) const;
    // World point to window coordinates with y from the bottom, in place.
    virtual Vector2& project(Vector2& worldCoords) const;
    // The window rectangle covered by `area`, a rectangle in the coordinates of whatever is drawn
    // with `batchTransform`.
    virtual void calculateScissors(const Matrix4& batchTransform, const Rectangle& area,
                                   Rectangle& scissor) const;

    virtual Camera& getCamera() const;
    // Uses a camera the caller owns.
    virtual void setCamera(Camera& camera_);
    virtual float getWorldWidth() const;
    virtual void setWorldWidth(float worldWidth_);
    virtual float getWorldHeight() const;
    virtual void setWorldHeight(float worldHeight_);
    virtual void setWorldSize(float worldWidth_, float worldHeight_);
    virtual int32_t getScreenX() const;
    virtual void setScreenX(int32_t screenX_);
    virtual int32_t getScreenY() const;
    virtual void setScreenY(int32_t screenY_);
    virtual int32_t getScreenWidth() const;
    virtual void setScreenWidth(int32_t screenWidth_);
    virtual int32_t getScreenHeight() const;
    virtual void setScreenHeight(int32_t screenHeight_);
    virtual void setScreenPosition(int32_t screenX_, int32_t screenY_);
    virtual void setScreenSize(int32_t screenWidth_, int32_t screenHeight_);
    virtual void setScreenBounds(int32_t screenX_, int32_t screenY_, int32_t screenWidth_,
                                 int32_t screenHeight_);

protected:
    // Takes ownership of a camera the viewport created.
    void setOwnedCamera(std::unique_ptr<Camera> camera_);

    Camera* camera = nullptr;
    float worldWidth = 0.0f;
    float worldHeight = 0.0f;
    int32_t screenX = 0;
    int32_t screenY = 0;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    mutable Vector3 tmp;

private:
    std::unique_ptr<Camera> ownedCamera;
};

} // namespace zid
