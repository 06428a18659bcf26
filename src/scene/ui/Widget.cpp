#include "scene/ui/Widget.hpp"

#include "scene/Group.hpp"

namespace zid
{

void Widget::draw(Batch&, float)
{
    validate();
}

void Widget::layout()
{
}

void Widget::invalidate()
{
    needsLayout_ = true;
}

void Widget::invalidateHierarchy()
{
    if (!layoutEnabled)
    {
        return;
    }
    invalidate();
    if (auto* parentLayout = detail::layoutOf(getParent()))
    {
        parentLayout->invalidateHierarchy();
    }
}

void Widget::validate()
{
    if (!layoutEnabled)
    {
        return;
    }
    if (fillParent)
    {
        detail::sizeToParent(*this);
    }
    if (!needsLayout_)
    {
        return;
    }
    // Cleared first: a layout that marks the node again leaves it marked for the next validate.
    needsLayout_ = false;
    layout();
}

void Widget::pack()
{
    setSize(getPrefWidth(), getPrefHeight());
    validate();
}

void Widget::setFillParent(bool fillParent_)
{
    fillParent = fillParent_;
}

void Widget::setLayoutEnabled(bool enabled)
{
    layoutEnabled = enabled;
    if (enabled)
    {
        invalidateHierarchy();
    }
}

bool Widget::needsLayout() const
{
    return needsLayout_;
}

float Widget::getMinWidth()
{
    return getPrefWidth();
}

float Widget::getMinHeight()
{
    return getPrefHeight();
}

float Widget::getPrefWidth()
{
    return 0.0f;
}

float Widget::getPrefHeight()
{
    return 0.0f;
}

float Widget::getMaxWidth()
{
    return 0.0f;
}

float Widget::getMaxHeight()
{
    return 0.0f;
}

void Widget::sizeChanged()
{
    invalidate();
}

} // namespace zid
