#pragma once

// A scaling viewport that stretches the world over the whole window (Scaling::stretch).

#include "utils/viewport/ScalingViewport.hpp"

namespace zid
{

class StretchViewport : public ScalingViewport
{
public:
    // With a new orthographic camera that the viewport owns.
    StretchViewport(float worldWidth_, float worldHeight_);
    // With the caller's camera.
    StretchViewport(float worldWidth_, float worldHeight_, Camera& camera_);
    ~StretchViewport() override = default;
};

} // namespace zid
