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

#include "scene/ui/WidgetGroup.hpp"
#include "utils/FloatArray.hpp"

#include <cstdint>

namespace zid
{

class VerticalGroup : public WidgetGroup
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

    virtual void setRound(bool round_);
    VerticalGroup& reverse();
    VerticalGroup& reverse(bool reverse);
    bool getReverse() const;
    VerticalGroup& space(float space);
    float getSpace() const;
    VerticalGroup& wrapSpace(float wrapSpace);
    float getWrapSpace() const;
    VerticalGroup& pad(float pad_);
    VerticalGroup& pad(float top_, float left_, float bottom_, float right_);
    VerticalGroup& padTop(float padTop);
    VerticalGroup& padLeft(float padLeft);
    VerticalGroup& padBottom(float padBottom);
    VerticalGroup& padRight(float padRight);
    float getPadTop() const;
    float getPadLeft() const;
    float getPadBottom() const;
    float getPadRight() const;
    VerticalGroup& align(int32_t align);
    int32_t getAlign() const;
    // The centre bit alone.
    VerticalGroup& center();
    // Sets one side bit and clears the opposite one.
    VerticalGroup& top();
    VerticalGroup& left();
    VerticalGroup& bottom();
    VerticalGroup& right();
    VerticalGroup& fill();
    VerticalGroup& fill(float fill);
    float getFill() const;
    VerticalGroup& expand();
    VerticalGroup& expand(bool expand);
    bool getExpand() const;
    // expand and fill 1.
    VerticalGroup& grow();
    VerticalGroup& wrap();
    VerticalGroup& wrap(bool wrap);
    bool getWrap() const;
    VerticalGroup& columnAlign(int32_t columnAlign);
    VerticalGroup& columnCenter();
    VerticalGroup& columnTop();
    VerticalGroup& columnLeft();
    VerticalGroup& columnBottom();
    VerticalGroup& columnRight();

protected:
    // The actor's outline, then the padded inner area when the debug flag is set.
    void drawDebugBounds(ShapeRenderer& shapes) override;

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
    int32_t align_;
    int32_t columnAlign_ = 0;
    bool reverse_ = false;
    bool round = true;
    bool wrap_ = false;
    bool expand_ = false;
    float space_ = 0.0f;
    float wrapSpace_ = 0.0f;
    float fill_ = 0.0f;
    float padTop_ = 0.0f;
    float padLeft_ = 0.0f;
    float padBottom_ = 0.0f;
    float padRight_ = 0.0f;
};

} // namespace zid
