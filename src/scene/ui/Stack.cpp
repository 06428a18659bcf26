/*
 * Sizes and places children that all share one rectangle. computeSize() folds the children's sizes
 * into six cached fields; the getters and layout() refill them while sizeInvalid is set, and
 * invalidate() is what sets it. A change in a child that does not lead to invalidate() therefore
 * leaves the cached numbers as they were. layout() reads the stack's own size, hands it to each
 * child and then lets the children with a layout of their own arrange themselves.
 */
#include "scene/ui/Stack.hpp"

#include "scene/Touchable.hpp"

#include <algorithm>

namespace zid
{

namespace
{

// The smallest positive maximum so far; 0 until one is seen.
float lowerMaximum(float current, float candidate)
{
    // Zero or less means the child sets no limit, so it cannot pull the result down: maxima of 0,
    // 300 and 200 give 0, then 300, then 200.
    if (candidate <= 0.0f)
    {
        return current;
    }
    return current == 0.0f ? candidate : std::min(current, candidate);
}

} // namespace

Stack::Stack()
{
    setTransform(false);
    setWidth(150.0f);
    setHeight(150.0f);
    setTouchable(Touchable::childrenOnly);
}

Stack::Stack(std::initializer_list<Actor*> actors) : Stack()
{
    for (Actor* actor : actors)
    {
        addActor(actor);
    }
}

void Stack::invalidate()
{
    WidgetGroup::invalidate();
    sizeInvalid = true;
}

void Stack::add(Actor* actor)
{
    addActor(actor);
}

void Stack::computeSize()
{
    sizeInvalid = false;
    prefWidth = 0.0f;
    prefHeight = 0.0f;
    minWidth = 0.0f;
    minHeight = 0.0f;
    maxWidth = 0.0f;
    maxHeight = 0.0f;
    const int32_t n = children.size;
    for (int32_t i = 0; i < n; ++i)
    {
        Actor* child = children.items[i];
        float childMaxWidth = 0.0f;
        float childMaxHeight = 0.0f;
        if (auto* node = detail::layoutOf(child))
        {
            prefWidth = std::max(prefWidth, node->getPrefWidth());
            prefHeight = std::max(prefHeight, node->getPrefHeight());
            minWidth = std::max(minWidth, node->getMinWidth());
            minHeight = std::max(minHeight, node->getMinHeight());
            childMaxWidth = node->getMaxWidth();
            childMaxHeight = node->getMaxHeight();
        }
        else
        {
            // A plain actor has only its current size, which serves as both minimum and preferred;
            // its maximum stays 0, so it limits nothing.
            prefWidth = std::max(prefWidth, child->getWidth());
            prefHeight = std::max(prefHeight, child->getHeight());
            minWidth = std::max(minWidth, child->getWidth());
            minHeight = std::max(minHeight, child->getHeight());
        }
        maxWidth = lowerMaximum(maxWidth, childMaxWidth);
        maxHeight = lowerMaximum(maxHeight, childMaxHeight);
    }
}

void Stack::layout()
{
    if (sizeInvalid)
    {
        computeSize();
    }
    const float w = getWidth();
    const float h = getHeight();
    const int32_t n = children.size;
    for (int32_t i = 0; i < n; ++i)
    {
        Actor* child = children.items[i];
        // Bounds come before validate(), which arranges the child at the size it then has. Maxima
        // are not applied here: a child limited to 100 still gets 300 in a stack 300 wide.
        child->setBounds(0.0f, 0.0f, w, h);
        if (auto* node = detail::layoutOf(child))
        {
            node->validate();
        }
    }
}

float Stack::getPrefWidth()
{
    if (sizeInvalid)
    {
        computeSize();
    }
    return prefWidth;
}

float Stack::getPrefHeight()
{
    if (sizeInvalid)
    {
        computeSize();
    }
    return prefHeight;
}

float Stack::getMinWidth()
{
    if (sizeInvalid)
    {
        computeSize();
    }
    return minWidth;
}

float Stack::getMinHeight()
{
    if (sizeInvalid)
    {
        computeSize();
    }
    return minHeight;
}

float Stack::getMaxWidth()
{
    if (sizeInvalid)
    {
        computeSize();
    }
    return maxWidth;
}

float Stack::getMaxHeight()
{
    if (sizeInvalid)
    {
        computeSize();
    }
    return maxHeight;
}

} // namespace zid
