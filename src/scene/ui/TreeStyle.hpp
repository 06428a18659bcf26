#pragma once

// Tree::TreeStyle. A skin file fills tree styles before any tree exists, so the record lives in a
// header of its own instead of Tree.hpp, and Tree names it as its nested type. Registered as
// "zid.scene.ui.Tree$TreeStyle".
//
// The drawables are shared, never owned. Main thread only.

namespace zid
{

class Drawable;

class TreeStyle
{
public:
    TreeStyle() = default;
    TreeStyle(Drawable* plus_, Drawable* minus_, Drawable* selection_)
        : plus(plus_), minus(minus_), selection(selection_)
    {
    }
    TreeStyle(const TreeStyle&) = default;
    TreeStyle& operator=(const TreeStyle&) = default;
    virtual ~TreeStyle() = default;

    // The expand icon of a collapsed node.
    Drawable* plus = nullptr;
    // The expand icon of an expanded node.
    Drawable* minus = nullptr;
    Drawable* plusOver = nullptr;
    Drawable* minusOver = nullptr;
    Drawable* over = nullptr;
    Drawable* selection = nullptr;
    Drawable* background = nullptr;
};

} // namespace zid
