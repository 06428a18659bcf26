/*
 * begin() reads the target's aligned point and update() places that point on the straight line to
 * the end position, overriding moves made by others in between.
 */
#include "scene/actions/MoveToAction.hpp"

#include "scene/Actor.hpp"

namespace zid
{

void MoveToAction::reset()
{
    TemporalAction::reset();
    alignment = 12;
}

void MoveToAction::setPosition(float x, float y)
{
    endX = x;
    endY = y;
}

void MoveToAction::setPosition(float x, float y, int32_t alignment_)
{
    endX = x;
    endY = y;
    alignment = alignment_;
}

void MoveToAction::begin()
{
    if (target != nullptr)
    {
        startX = target->getX(alignment);
        startY = target->getY(alignment);
    }
}

void MoveToAction::update(float percent)
{
    if (target == nullptr)
    {
        return;
    }
    float x;
    float y;
    if (percent == 0.0f)
    {
        x = startX;
        y = startY;
    }
    else if (percent == 1.0f)
    {
        x = endX;
        y = endY;
    }
    else
    {
        x = startX + (endX - startX) * percent;
        y = startY + (endY - startY) * percent;
    }
    // The start was read with this same alignment; changing it during the run would blend the
    // coordinates of two different points.
    target->setPosition(x, y, alignment);
}

} // namespace zid
