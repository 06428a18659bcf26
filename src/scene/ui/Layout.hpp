#pragma once

// The layout protocol of every sized widget: a minimum, preferred and maximum size, a stale mark,
// and lazy arrangement. A change that may alter the preferred size marks the node and its layout
// ancestors (invalidateHierarchy); a change of the node's own size marks only the node. The
// arrangement is redone by validate, which drawing, group hit tests and the parent's own layout
// call. Sizes are in the parent's units; a maximum of 0 means none. Main thread only.

namespace zid
{

class Actor;

class Layout
{
public:
    virtual ~Layout() = default;

    // Arranges the content or children for the current size.
    virtual void layout() = 0;
    // Marks this node's layout stale.
    virtual void invalidate() = 0;
    // Marks this node and every layout ancestor stale, stopping at the first parent that is
    // not a layout node.
    virtual void invalidateHierarchy() = 0;
    // Fill-parent sizing, then layout() when marked.
    virtual void validate() = 0;
    // Sizes the node to its preferred size and validates it.
    virtual void pack() = 0;
    // Whether validate first sizes the node to its parent (the stage's size under its root).
    virtual void setFillParent(bool fillParent) = 0;
    // Whether layout runs at all.
    virtual void setLayoutEnabled(bool enabled) = 0;
    virtual float getMinWidth() = 0;
    virtual float getMinHeight() = 0;
    virtual float getPrefWidth() = 0;
    virtual float getPrefHeight() = 0;
    // 0 means no maximum.
    virtual float getMaxWidth() = 0;
    virtual float getMaxHeight() = 0;

protected:
    Layout() = default;
    Layout(const Layout&) = default;
    Layout& operator=(const Layout&) = default;
};

namespace detail
{

// Fill-parent sizing of a node that has a parent: the stage's world size under the stage's root,
// else the parent's current size.
void sizeToParent(Actor& node);

// The actor's layout protocol, or null when it has none (or for null): what a dynamic_cast to
// Layout gives, at the cost of a type lookup once each type is known. Layouts ask this of every
// child on every pass, where the cross-cast dominated. Main thread only.
Layout* layoutOf(Actor* actor);

} // namespace detail

} // namespace zid
