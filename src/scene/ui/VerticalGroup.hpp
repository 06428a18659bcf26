#pragma once

// A group that lays its children out in a column, top to bottom, each at its preferred height,
// with a space between neighbours and padding around the whole; the column and each child in it
// are placed by Align bits. With wrapping the children break into columns no taller than the
// inner height (a child taller than that gets a column of its own), placed rightward. The
// preferred size is measured once after an invalidation and kept; a wrapping group reports a
// preferred height of 0 and a preferred width that follows its height.
//
// Setters store and return the group without marking its layout. Owns no child. Measuring and
// layout walk the children by index and allocate nothing once the column list has grown. Main
// thread only.

#include "scene/ui/LineGroup.hpp"

#include <cstdint>

namespace zid
{

class VerticalGroup : public LineGroup<VerticalGroup>
{
public:
    // Top-aligned, rounding, children-only for touches.
    VerticalGroup();

    // 1 without wrapping; else the columns of the last measuring (0 before the first).
    virtual int32_t getColumns();

    VerticalGroup& columnAlign(int32_t columnAlign);
    VerticalGroup& columnCenter();
    VerticalGroup& columnTop();
    VerticalGroup& columnLeft();
    VerticalGroup& columnBottom();
    VerticalGroup& columnRight();
};

} // namespace zid
