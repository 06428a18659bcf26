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

#include "scene/ui/WidgetGroup.hpp"
#include "utils/FloatArray.hpp"

#include <cstdint>

namespace zid
{

class HorizontalGroup : public WidgetGroup
{
public:
    // Left-aligned, rounding, children-only for touches.
    HorizontalGroup();

    // Also drops the measured sizes.
    void invalidate() override;
    void layout() override;
    // 0 while wrapping.
    float getPrefWidth() override;
    float getPrefHeight() override;
    // 1 without wrapping; else the rows of the last measuring (0 before the first).
    virtual int32_t getRows();

    virtual void setRound(bool round_);
    HorizontalGroup& reverse();
    HorizontalGroup& reverse(bool reverse);
    bool getReverse() const;
    HorizontalGroup& wrapReverse();
    HorizontalGroup& wrapReverse(bool wrapReverse);
    bool getWrapReverse() const;
    HorizontalGroup& space(float space);
    float getSpace() const;
    HorizontalGroup& wrapSpace(float wrapSpace);
    float getWrapSpace() const;
    HorizontalGroup& pad(float pad_);
    HorizontalGroup& pad(float top_, float left_, float bottom_, float right_);
    HorizontalGroup& padTop(float padTop);
    HorizontalGroup& padLeft(float padLeft);
    HorizontalGroup& padBottom(float padBottom);
    HorizontalGroup& padRight(float padRight);
    float getPadTop() const;
    float getPadLeft() const;
    float getPadBottom() const;
    float getPadRight() const;
    HorizontalGroup& align(int32_t align);
    int32_t getAlign() const;
    // The centre bit alone.
    HorizontalGroup& center();
    // Sets one side bit and clears the opposite one.
    HorizontalGroup& top();
    HorizontalGroup& left();
    HorizontalGroup& bottom();
    HorizontalGroup& right();
    HorizontalGroup& fill();
    HorizontalGroup& fill(float fill);
    float getFill() const;
    HorizontalGroup& expand();
    HorizontalGroup& expand(bool expand);
    bool getExpand() const;
    // expand and fill 1.
    HorizontalGroup& grow();
    HorizontalGroup& wrap();
    HorizontalGroup& wrap(bool wrap);
    bool getWrap() const;
    HorizontalGroup& rowAlign(int32_t rowAlign);
    HorizontalGroup& rowCenter();
    HorizontalGroup& rowTop();
    HorizontalGroup& rowLeft();
    HorizontalGroup& rowBottom();
    HorizontalGroup& rowRight();

protected:
    // The actor's outline, then the padded inner area when the debug flag is set.
    void drawDebugBounds(ShapeRenderer& shapes) override;

private:
    void computeSize();
    void layoutWrapped();

    float prefWidth = 0.0f;
    float prefHeight = 0.0f;
    float lastPrefHeight = 0.0f;
    bool sizeInvalid = true;
    // Width and height of each row, in row order; made by the first wrapped measuring.
    FloatArray rowSizes;
    bool rowSizesMeasured = false;
    int32_t align_;
    int32_t rowAlign_ = 0;
    bool reverse_ = false;
    bool round = true;
    bool wrap_ = false;
    bool wrapReverse_ = false;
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
