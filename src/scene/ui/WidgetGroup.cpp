#include "scene/ui/WidgetGroup.hpp"

namespace zid
{

namespace
{

// Extra layout passes a root-most group may take when its layout marks it again.
constexpr int EXTRA_PASSES = 5;

} // namespace

void WidgetGroup::draw(Batch& batch, float parentAlpha)
{
    validate();
    Group::draw(batch, parentAlpha);
}

Actor* WidgetGroup::hit(float x_, float y_, bool touchable_)
{
    validate();
    return Group::hit(x_, y_, touchable_);
}

void WidgetGroup::invalidateHierarchy()
{
    invalidate();
    if (auto* parentLayout = detail::layoutOf(getParent()))
    {
        parentLayout->invalidateHierarchy();
    }
}

void WidgetGroup::validate()
{
    if (!startValidate())
    {
        return;
    }
    layout();
    if (!needsLayout_)
    {
        return;
    }
    // Under a layout group the parent was marked too and runs this group again in its own pass.
    if (dynamic_cast<WidgetGroup*>(getParent()) != nullptr)
    {
        return;
    }
    for (int pass = 0; pass < EXTRA_PASSES && needsLayout_; ++pass)
    {
        needsLayout_ = false;
        layout();
    }
}

void WidgetGroup::pack()
{
    setSize(getPrefWidth(), getPrefHeight());
    validate();
    setSize(getPrefWidth(), getPrefHeight());
    validate();
}

void WidgetGroup::setLayoutEnabled(bool enabled)
{
    layoutEnabled = enabled;
    setLayoutEnabledBelow(*this, enabled);
}

void WidgetGroup::setLayoutEnabledBelow(Group& parent, bool enabled)
{
    // By index over the live list: enabling a child marks, which changes no membership.
    SnapshotArray<Actor*>& list = parent.getChildren();
    for (int32_t i = 0; i < list.size; ++i)
    {
        Actor* child = list.items[i];
        if (auto* childLayout = detail::layoutOf(child))
        {
            childLayout->setLayoutEnabled(enabled);
        }
        else if (auto* group = dynamic_cast<Group*>(child))
        {
            setLayoutEnabledBelow(*group, enabled);
        }
    }
}

void WidgetGroup::childrenChanged()
{
    invalidateHierarchy();
}

} // namespace zid
