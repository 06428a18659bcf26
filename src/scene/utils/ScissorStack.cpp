/*
 * Keeps a static stack of clip rectangles and mirrors its top into the GL scissor state. Callers
 * typically turn an area into window coordinates with calculateScissors, push the result, draw,
 * and pop. Pushing rewrites the caller's rectangle to the clipped result, so each entry already
 * accounts for those below it.
 */
#include "scene/utils/ScissorStack.hpp"

#include "Zid.hpp"
#include "graphics/Camera.hpp"
#include "graphics/GL20.hpp"
#include "graphics/glutils/HdpiUtils.hpp"
#include "math/Matrix4.hpp"
#include "math/Rectangle.hpp"
#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"

#include <algorithm>
#include <cmath>

namespace zid
{

namespace
{

float roundHalfUp(float value)
{
    // The sum is made in double so that a float just under 0.5 is not rounded up to 1 by the
    // addition. 2.5 gives 3 and -2.5 gives -2.
    return static_cast<float>(toInt(std::floor(static_cast<double>(value) + 0.5)));
}

GL20& currentGL()
{
    if (Zid::gl == nullptr)
    {
        throw StateError("Zid::gl is not set");
    }
    return *Zid::gl;
}

void applyScissorBox(const Rectangle& rect)
{
    HdpiUtils::glScissor(toInt(rect.x), toInt(rect.y), toInt(rect.width), toInt(rect.height));
}

} // namespace

Vector3 ScissorStack::tmp;

Array<Rectangle*>& ScissorStack::scissors()
{
    static Array<Rectangle*> stack;
    return stack;
}

void ScissorStack::fix(Rectangle& rect)
{
    rect.x = roundHalfUp(rect.x);
    rect.y = roundHalfUp(rect.y);
    rect.width = roundHalfUp(rect.width);
    rect.height = roundHalfUp(rect.height);
    // The origin moves to the opposite edge, so the same area stays covered: x = 100 with width
    // -30 becomes x = 70 with width 30.
    if (rect.width < 0)
    {
        rect.width = -rect.width;
        rect.x -= rect.width;
    }
    if (rect.height < 0)
    {
        rect.height = -rect.height;
        rect.y -= rect.height;
    }
}

bool ScissorStack::pushScissors(Rectangle* scissor)
{
    // Rounding comes before the size tests, so a width of 0.4 becomes 0 and is refused, while 0.5
    // becomes 1 and can pass.
    fix(*scissor);
    Array<Rectangle*>& stack = scissors();
    if (stack.size == 0)
    {
        if (scissor->width < 1 || scissor->height < 1)
        {
            return false;
        }
        currentGL().glEnable(GL20::GL_SCISSOR_TEST);
    }
    else
    {
        const Rectangle& parent = *stack.items[stack.size - 1];
        const float minX = std::max(parent.x, scissor->x);
        // A parent spanning 10 to 110 and a scissor spanning 80 to 140 overlap from 80 to 110, a
        // width of 30.
        const float maxX = std::min(parent.x + parent.width, scissor->x + scissor->width);
        if (maxX - minX < 1)
        {
            return false;
        }
        const float minY = std::max(parent.y, scissor->y);
        const float maxY = std::min(parent.y + parent.height, scissor->y + scissor->height);
        if (maxY - minY < 1)
        {
            return false;
        }
        scissor->x = minX;
        scissor->y = minY;
        scissor->width = maxX - minX;
        scissor->height = maxY - minY;
    }
    stack.add(scissor);
    applyScissorBox(*scissor);
    return true;
}

Rectangle* ScissorStack::popScissors()
{
    Array<Rectangle*>& stack = scissors();
    // An empty stack throws here, before GL is touched.
    Rectangle* old = stack.pop();
    if (stack.size == 0)
    {
        currentGL().glDisable(GL20::GL_SCISSOR_TEST);
    }
    else
    {
        applyScissorBox(*stack.items[stack.size - 1]);
    }
    return old;
}

Rectangle* ScissorStack::peekScissors()
{
    Array<Rectangle*>& stack = scissors();
    return stack.size == 0 ? nullptr : stack.items[stack.size - 1];
}

void ScissorStack::calculateScissors(const Camera& camera, float viewportX, float viewportY,
                                     float viewportWidth, float viewportHeight, const Matrix4& batchTransform,
                                     const Rectangle& area, Rectangle& scissor)
{
    tmp.set(area.x, area.y, 0);
    tmp.mul(batchTransform);
    camera.project(tmp, viewportX, viewportY, viewportWidth, viewportHeight);
    // The first corner is saved before tmp is reused for the second.
    scissor.x = tmp.x;
    scissor.y = tmp.y;

    tmp.set(area.x + area.width, area.y + area.height, 0);
    tmp.mul(batchTransform);
    camera.project(tmp, viewportX, viewportY, viewportWidth, viewportHeight);
    // Negative when the transform mirrors the area; pushScissors turns such sizes around.
    scissor.width = tmp.x - scissor.x;
    scissor.height = tmp.y - scissor.y;
}

} // namespace zid
