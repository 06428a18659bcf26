/*
 * Fits a world of fixed size into the window by an exchangeable scaling rule. An update asks the
 * rule for the scaled size, rounds it to whole pixels, centres it and stores the rectangle, then
 * the base class applies it to GL and the camera. The rule is held by pointer, so it must outlive
 * the viewport, and a newly set one takes effect at the next update.
 */
#include "utils/viewport/ScalingViewport.hpp"

#include "graphics/OrthographicCamera.hpp"
#include "utils/Numbers.hpp"
#include "utils/Scaling.hpp"

#include <cmath>

namespace zid
{

namespace
{

// The nearest integer, halves going up (2.5 gives 3, −2.5 gives −2); saturating.
int32_t roundHalfUp(float value)
{
    // Added in double because a float sum can round by itself: the largest float below 0.5 would
    // reach 1.0 and give 1.
    return toInt(std::floor(static_cast<double>(value) + 0.5));
}

} // namespace

ScalingViewport::ScalingViewport(const Scaling& scaling_, float worldWidth_, float worldHeight_)
    : scaling(&scaling_)
{
    setWorldSize(worldWidth_, worldHeight_);
    setOwnedCamera(std::make_unique<OrthographicCamera>());
}

ScalingViewport::ScalingViewport(const Scaling& scaling_, float worldWidth_, float worldHeight_,
                                 Camera& camera_)
    : scaling(&scaling_)
{
    setWorldSize(worldWidth_, worldHeight_);
    setCamera(camera_);
}

void ScalingViewport::update(int32_t screenWidth_, int32_t screenHeight_, bool centerCamera)
{
    const Vector2& scaled =
        scaling->apply(getWorldWidth(), getWorldHeight(), static_cast<float>(screenWidth_),
                       static_cast<float>(screenHeight_));
    const int32_t viewportWidth = roundHalfUp(scaled.x);
    const int32_t viewportHeight = roundHalfUp(scaled.y);
    // Integer halves toward zero, computed wide so that no size overflows.
    const auto left = static_cast<int32_t>((static_cast<int64_t>(screenWidth_) - viewportWidth) / 2);
    // A scaled height above the window's gives a negative edge: 600 − 801 = −201, and −201 / 2 =
    // −100.
    const auto bottom = static_cast<int32_t>((static_cast<int64_t>(screenHeight_) - viewportHeight) / 2);
    setScreenBounds(left, bottom, viewportWidth, viewportHeight);
    apply(centerCamera);
}

const Scaling& ScalingViewport::getScaling() const
{
    return *scaling;
}

void ScalingViewport::setScaling(const Scaling& scaling_)
{
    scaling = &scaling_;
}

} // namespace zid
