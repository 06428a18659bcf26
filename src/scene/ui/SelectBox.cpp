/*
 * Holds the parts of the select box that do not depend on the item type, and instantiates the box
 * for text items. When the drop-down hides, it searches the stage's tree for the remembered scroll
 * focus. The style checks run before setStyle stores the pointer, so a throw leaves the old style
 * in place.
 */
#include "scene/ui/SelectBox.hpp"

#include "scene/Group.hpp"

namespace zid::detail
{

namespace
{

// Depth-first search below `group`; the group itself is not compared, so the caller tests the
// root.
bool groupHolds(Group& group, const Actor* actor)
{
    SnapshotArray<Actor*>& children = group.getChildren();
    for (int32_t i = 0; i < children.size; ++i)
    {
        Actor* child = children.items[i];
        if (child == actor)
        {
            return true;
        }
        // The cast reads `child`, which the tree holds, and not `actor`, which may be dangling.
        if (Group* childGroup = dynamic_cast<Group*>(child);
            childGroup != nullptr && groupHolds(*childGroup, actor))
        {
            return true;
        }
    }
    return false;
}

} // namespace

bool stageHoldsActor(Stage& stage, const Actor* actor)
{
    Group& root = stage.getRoot();
    return &root == actor || groupHolds(root, actor);
}

void checkSelectBoxStyle(const SelectBoxStyle* style)
{
    if (style == nullptr)
    {
        throw ArgumentError("style cannot be null.");
    }
    if (style->font == nullptr)
    {
        throw ArgumentError("Missing SelectBoxStyle font.");
    }
    if (style->scrollStyle == nullptr)
    {
        throw ArgumentError("Missing SelectBoxStyle scrollStyle.");
    }
    if (style->listStyle == nullptr)
    {
        throw ArgumentError("Missing SelectBoxStyle listStyle.");
    }
    // The drop-down's list would refuse these later, after the box had taken the style.
    if (style->listStyle->font == nullptr)
    {
        throw ArgumentError("Missing ListStyle font.");
    }
    // layout() reads this drawable's side widths without a null test.
    if (style->listStyle->selection == nullptr)
    {
        throw ArgumentError("Missing ListStyle selection.");
    }
}

} // namespace zid::detail

namespace zid
{

// The select box the widget kit uses: items as texts.
template class SelectBox<std::u16string>;

} // namespace zid
