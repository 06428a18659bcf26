/*
 * begin() stores the four starting components and update() blends each of them towards `end_`,
 * writing straight into the borrowed colour.
 */
#include "scene/actions/ColorAction.hpp"

#include "scene/Actor.hpp"

namespace zid
{

void ColorAction::reset()
{
    TemporalAction::reset();
    color = nullptr;
}

void ColorAction::begin()
{
    if (color == nullptr && target != nullptr)
    {
        color = &target->getColor();
    }
    if (color != nullptr)
    {
        startR = color->r;
        startG = color->g;
        startB = color->b;
        startA = color->a;
    }
}

void ColorAction::update(float percent)
{
    if (color == nullptr)
    {
        return;
    }
    if (percent == 0.0f)
    {
        color->r = startR;
        color->g = startG;
        color->b = startB;
        color->a = startA;
    }
    else if (percent == 1.0f)
    {
        color->set(end_);
    }
    else
    {
        color->r = startR + (end_.r - startR) * percent;
        color->g = startG + (end_.g - startG) * percent;
        color->b = startB + (end_.b - startB) * percent;
        color->a = startA + (end_.a - startA) * percent;
    }
    // A curve may overshoot, and the components were written directly. Going from 0.5 to 1 at
    // progress 1.2 gives 1.1, which is cut back to 1.
    color->clamp();
}

} // namespace zid
