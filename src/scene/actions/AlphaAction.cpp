/*
 * begin() captures the alpha once and update() blends from it, so alpha written elsewhere during
 * the run is overwritten.
 */
#include "scene/actions/AlphaAction.hpp"

#include "graphics/Color.hpp"
#include "scene/Actor.hpp"

namespace zid
{

void AlphaAction::reset()
{
    TemporalAction::reset();
    color = nullptr;
}

void AlphaAction::begin()
{
    // A colour found here stays through restart(); reset() or setColor() replaces it.
    if (color == nullptr && target != nullptr)
    {
        color = &target->getColor();
    }
    if (color != nullptr)
    {
        start = color->a;
    }
}

void AlphaAction::update(float percent)
{
    if (color == nullptr)
    {
        return;
    }
    if (percent == 0.0f)
    {
        color->a = start;
    }
    else if (percent == 1.0f)
    {
        color->a = end_;
    }
    else
    {
        color->a = start + (end_ - start) * percent;
    }
}

} // namespace zid
