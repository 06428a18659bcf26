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
#include "utils/FloatArray.hpp"

#include <cstdint>

namespace zid
{

class VerticalGroup : public LineGroup<VerticalGroup>
{
public:
    // Top-aligned, rounding, children-only for touches.
    VerticalGroup();

    // Also drops the measured sizes.
    void invalidate() override;
    void layout() override;
    float getPrefWidth() override;
    // 0 while wrapping.
    float getPrefHeight() override;
    // 1 without wrapping; else the columns of the last measuring (0 before the first).
    virtual int32_t getColumns();

    VerticalGroup& columnAlign(int32_t columnAlign);
    VerticalGroup& columnCenter();
    VerticalGroup& columnTop();
    VerticalGroup& columnLeft();
    VerticalGroup& columnBottom();
    VerticalGroup& columnRight();

private:
    void computeSize();
    void layoutWrapped();

    float prefWidth = 0.0f;
    float prefHeight = 0.0f;
    float lastPrefWidth = 0.0f;
    bool sizeInvalid = true;
    // Height and width of each column, in column order; made by the first wrapped measuring.
    FloatArray columnSizes;
    bool columnSizesMeasured = false;
};

} // namespace zid
