#pragma once

// A viewport whose screen rectangle is the world size fitted into the window by a Scaling rule and
// centred in it. The world size never changes on update. Main thread only.

#include "utils/viewport/Viewport.hpp"

namespace zid
{

class Scaling;

class ScalingViewport : public Viewport
{
public:
    // With a new orthographic camera that the viewport owns; the screen rectangle stays empty until
    // the first update.
    ScalingViewport(const Scaling& scaling_, float worldWidth_, float worldHeight_);
    // With the caller's camera.
    ScalingViewport(const Scaling& scaling_, float worldWidth_, float worldHeight_, Camera& camera_);
    ~ScalingViewport() override = default;

    using Viewport::update;
    // The rectangle of the scaled world, rounded (halves up) and centred in the window (integer
    // halves toward zero), then applied.
    void update(int32_t screenWidth_, int32_t screenHeight_, bool centerCamera) override;

    virtual const Scaling& getScaling() const;
    virtual void setScaling(const Scaling& scaling_);

protected:
    const Scaling* scaling;
};

} // namespace zid
