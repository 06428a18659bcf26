#pragma once

// A leaf of the layout: an actor with the layout protocol. It lays itself out when drawn; it
// draws nothing itself (the labels, images and fields built on it do). Owns nothing beyond what
// an actor owns. Main thread only.

#include "scene/Actor.hpp"
#include "scene/ui/Layout.hpp"

namespace zid
{

class Widget : public Actor, public Layout
{
public:
    Widget() = default;

    // Validates, draws nothing.
    void draw(Batch& batch, float parentAlpha) override;

    void layout() override;
    void invalidate() override;
    // Does nothing at all while layout is disabled, so the ancestors are not marked through this
    // node either.
    void invalidateHierarchy() override;
    void validate() override;
    void pack() override;
    void setFillParent(bool fillParent_) override;
    // Enabling also marks the node and its layout ancestors.
    void setLayoutEnabled(bool enabled) override;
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
    void sizeChanged() override;

private:
    bool needsLayout_ = true;
    bool fillParent = false;
    bool layoutEnabled = true;
};

} // namespace zid
