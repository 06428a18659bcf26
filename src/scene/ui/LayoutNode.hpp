#pragma once

// The layout protocol's state and defaults on an actor: the stale mark, the fill-parent and
// layout-enabled flags, no arrangement of its own, a minimum and preferred size of 0 and no
// maximum, and a size change that marks the node. Node is the actor it extends: Actor for the
// leaf widgets, Group for the layout groups (the two instantiated in LayoutNode.cpp); each of them
// says how it marks its ancestors, validates and packs. Owns nothing beyond what Node owns. Main
// thread only.

#include "scene/Actor.hpp"
#include "scene/Group.hpp"
#include "scene/ui/Layout.hpp"

namespace zid
{

template <typename Node> class LayoutNode : public Node, public Layout
{
public:
    void layout() override;
    void invalidate() override;
    void setFillParent(bool fillParent_) override;
    virtual bool needsLayout() const;

    // The preferred size.
    float getMinWidth() override;
    float getMinHeight() override;
    // 0.
    float getPrefWidth() override;
    float getPrefHeight() override;
    float getMaxWidth() override;
    float getMaxHeight() override;

protected:
    LayoutNode() = default;

    void sizeChanged() override;

    // The start of validate: false while layout is disabled; else the fill-parent sizing, then
    // whether the node is marked. The mark is cleared before the caller lays out, so that a
    // layout that marks the node again leaves it marked.
    bool startValidate();

    bool needsLayout_ = true;
    bool fillParent = false;
    bool layoutEnabled = true;
};

extern template class LayoutNode<Actor>;
extern template class LayoutNode<Group>;

} // namespace zid
