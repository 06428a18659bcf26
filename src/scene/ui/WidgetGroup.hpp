#pragma once

// A group with the layout protocol, the base of the layout groups (tables, containers, stacks,
// rows and columns). It validates before drawing and before hit testing, and a change of its
// children marks its layout ancestry. Like every group it owns none of its children. Main thread
// only.

#include "scene/Group.hpp"
#include "scene/ui/LayoutNode.hpp"

namespace zid
{

class WidgetGroup : public LayoutNode<Group>
{
public:
    WidgetGroup() = default;

    // Validates, then draws the children as a group does.
    void draw(Batch& batch, float parentAlpha) override;
    // Validates, then hit-tests as a group does, even when that finds nothing.
    Actor* hit(float x_, float y_, bool touchable_) override;

    // Marks even while layout is disabled.
    void invalidateHierarchy() override;
    // A layout that marks the group again runs once more, up to five extra passes, when the
    // group is root-most (its parent is no WidgetGroup); under a WidgetGroup the mark stays for
    // the parent's next pass.
    void validate() override;
    // Two rounds of sizing to the preferred size and validating: the second reads the preferred
    // size after the first layout.
    void pack() override;
    // Stores the flag and passes it to every layout node below, through plain groups; marks
    // nothing itself.
    void setLayoutEnabled(bool enabled) override;

protected:
    void childrenChanged() override;

private:
    static void setLayoutEnabledBelow(Group& parent, bool enabled);
};

} // namespace zid
