#pragma once

// A leaf of the layout: an actor with the layout protocol. It lays itself out when drawn; it
// draws nothing itself (the labels, images and fields built on it do). Owns nothing beyond what
// an actor owns. Main thread only.

#include "scene/Actor.hpp"
#include "scene/ui/LayoutNode.hpp"

namespace zid
{

class Widget : public LayoutNode<Actor>
{
public:
    Widget() = default;

    // Validates, draws nothing.
    void draw(Batch& batch, float parentAlpha) override;

    // Does nothing at all while layout is disabled, so the ancestors are not marked through this
    // node either.
    void invalidateHierarchy() override;
    void validate() override;
    void pack() override;
    // Enabling also marks the node and its layout ancestors.
    void setLayoutEnabled(bool enabled) override;
};

} // namespace zid
