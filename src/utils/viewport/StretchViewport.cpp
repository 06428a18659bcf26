/*
 * Both constructors just pass the stretch rule to the base class, which does the sizing, centring
 * and camera setup.
 */
#include "utils/viewport/StretchViewport.hpp"

#include "utils/Scaling.hpp"

namespace zid
{

StretchViewport::StretchViewport(float worldWidth_, float worldHeight_)
    : ScalingViewport(Scaling::stretch, worldWidth_, worldHeight_)
{
}

StretchViewport::StretchViewport(float worldWidth_, float worldHeight_, Camera& camera_)
    : ScalingViewport(Scaling::stretch, worldWidth_, worldHeight_, camera_)
{
}

} // namespace zid
