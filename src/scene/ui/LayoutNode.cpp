/*
 * Supplies the share of lazy layout that leaf widgets and groups have in common: a size change
 * sets the stale mark through the virtual invalidate, and startValidate consumes it for the
 * validate of a derived class.
 */
#include "scene/ui/LayoutNode.hpp"

namespace zid
{

template <typename Node> void LayoutNode<Node>::layout()
{
}

template <typename Node> void LayoutNode<Node>::invalidate()
{
    needsLayout_ = true;
}

template <typename Node> void LayoutNode<Node>::setFillParent(bool fillParent_)
{
    fillParent = fillParent_;
}

template <typename Node> bool LayoutNode<Node>::needsLayout() const
{
    return needsLayout_;
}

template <typename Node> float LayoutNode<Node>::getMinWidth()
{
    return getPrefWidth();
}

template <typename Node> float LayoutNode<Node>::getMinHeight()
{
    return getPrefHeight();
}

template <typename Node> float LayoutNode<Node>::getPrefWidth()
{
    return 0.0f;
}

template <typename Node> float LayoutNode<Node>::getPrefHeight()
{
    return 0.0f;
}

template <typename Node> float LayoutNode<Node>::getMaxWidth()
{
    return 0.0f;
}

template <typename Node> float LayoutNode<Node>::getMaxHeight()
{
    return 0.0f;
}

template <typename Node> void LayoutNode<Node>::sizeChanged()
{
    invalidate();
}

template <typename Node> bool LayoutNode<Node>::startValidate()
{
    // Returns before the mark is touched, so a node that is stale now is still stale when layout
    // is enabled again.
    if (!layoutEnabled)
    {
        return false;
    }
    // Sizing comes before the mark is tested, because a size change sets the mark for this same
    // pass.
    if (fillParent)
    {
        detail::sizeToParent(*this);
    }
    if (!needsLayout_)
    {
        return false;
    }
    needsLayout_ = false;
    return true;
}

template class LayoutNode<Actor>;
template class LayoutNode<Group>;

} // namespace zid
