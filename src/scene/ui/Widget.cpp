/*
 * Lays out a leaf on demand: marks climb through its layout ancestors, and validate runs layout
 * when startValidate allows it.
 */
#include "scene/ui/Widget.hpp"

#include "scene/Group.hpp"

namespace zid
{

void Widget::draw(Batch&, float)
{
    validate();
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
    if (startValidate())
    {
        layout();
    }
}

void Widget::pack()
{
    // Sized before validating, so that layout works with the preferred size.
    setSize(getPrefWidth(), getPrefHeight());
    validate();
}

void Widget::setLayoutEnabled(bool enabled)
{
    layoutEnabled = enabled;
    if (enabled)
    {
        invalidateHierarchy();
    }
}

} // namespace zid
