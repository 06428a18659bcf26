#pragma once

// A group that lays its children side by side in a row, left to right, each at its preferred
// width, with a space between neighbours and padding around the whole; the row and each child
// in it are placed by Align bits. With wrapping the children break into rows no wider than the
// inner width (a child wider than that gets a row of its own), stacked downward, or upward with
// wrapReverse. The preferred size is measured once after an invalidation and kept; a wrapping
// group reports a preferred width of 0 and a preferred height that follows its width.
//
// Setters store and return the group without marking its layout. Owns no child. Measuring and
// layout walk the children by index and allocate nothing once the row list has grown. Main
// thread only.

#include "scene/ui/LineGroup.hpp"

#include <cstdint>

namespace zid
{

class HorizontalGroup : public LineGroup<HorizontalGroup>
{
public:
    // Left-aligned, rounding, children-only for touches.
    HorizontalGroup();

    // 1 without wrapping; else the rows of the last measuring (0 before the first).
    virtual int32_t getRows();

    HorizontalGroup& wrapReverse();
    HorizontalGroup& wrapReverse(bool wrapReverse);
    bool getWrapReverse() const;
    HorizontalGroup& rowAlign(int32_t rowAlign);
    HorizontalGroup& rowCenter();
    HorizontalGroup& rowTop();
    HorizontalGroup& rowLeft();
    HorizontalGroup& rowBottom();
    HorizontalGroup& rowRight();
};

} // namespace zid
