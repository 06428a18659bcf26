#pragma once

// What the row group and the column group share: the settings of their line of children (space
// between neighbours and between wrapped lines, padding, alignment of the line and of each child,
// fill, expand, reverse, wrap, rounding), the fluent setters, which store a value and return the
// group itself without marking its layout, the outline of the padded area in debug drawing, and
// the measuring and layout walk itself, written once over a main axis (the line: x left to right
// for a row, y top to bottom for a column) and a cross axis (where wrapped lines stack).
// Self is the group deriving from it: HorizontalGroup or VerticalGroup, the two instantiated in
// LineGroup.cpp. Owns no child. Main thread only.

#include "scene/ui/WidgetGroup.hpp"
#include "utils/FloatArray.hpp"

#include <cstdint>

namespace zid
{

template <typename Self> class LineGroup : public WidgetGroup
{
public:
    // Also drops the measured sizes.
    void invalidate() override;
    void layout() override;
    // The main axis's preferred size is 0 while wrapping (a row's width, a column's height); the
    // cross axis's follows the group's size along the main axis.
    float getPrefWidth() override;
    float getPrefHeight() override;

    virtual void setRound(bool round_);
    Self& reverse();
    Self& reverse(bool reverse);
    bool getReverse() const;
    Self& space(float space);
    float getSpace() const;
    Self& wrapSpace(float wrapSpace);
    float getWrapSpace() const;
    Self& pad(float pad_);
    Self& pad(float top_, float left_, float bottom_, float right_);
    Self& padTop(float padTop);
    Self& padLeft(float padLeft);
    Self& padBottom(float padBottom);
    Self& padRight(float padRight);
    float getPadTop() const;
    float getPadLeft() const;
    float getPadBottom() const;
    float getPadRight() const;
    Self& align(int32_t align);
    int32_t getAlign() const;
    // The centre bit alone.
    Self& center();
    // Sets one side bit and clears the opposite one.
    Self& top();
    Self& left();
    Self& bottom();
    Self& right();
    Self& fill();
    Self& fill(float fill);
    float getFill() const;
    Self& expand();
    Self& expand(bool expand);
    bool getExpand() const;
    // expand and fill 1.
    Self& grow();
    Self& wrap();
    Self& wrap(bool wrap);
    bool getWrap() const;

protected:
    // Rounding, children-only for touches, with the children aligned by `align`.
    explicit LineGroup(int32_t align);

    // The actor's outline, then the padded inner area when the debug flag is set.
    void drawDebugBounds(ShapeRenderer& shapes) override;

    // The alignment of the wrapped lines (the rows of a row group, the columns of a column group).
    Self& setLineAlign(int32_t lineAlign);
    // Sets one side bit of the line alignment and clears the opposite one.
    Self& setLineSide(int32_t side, int32_t opposite);

    // A child's measured size: its preferred size with the layout protocol, else its current size.
    static float measuredWidth(Actor* child, Layout* node);
    static float measuredHeight(Actor* child, Layout* node);
    // Within the node's minimum and its maximum when that is above 0.
    static float clampWidth(float w, Layout* node);
    static float clampHeight(float h, Layout* node);

    // 1 without wrapping; else the lines of the last measuring (0 before the first).
    int32_t lineCount() const;

    int32_t align_;
    int32_t lineAlign_ = 0;
    bool reverse_ = false;
    // Wrapped lines stack toward the other end of the cross axis: up for a row (only a row offers it).
    bool wrapReverse_ = false;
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

private:
    struct Axis;
    // The row's axes are x then y; the column's y then x.
    Axis mainAxis() const;
    Axis crossAxis() const;
    void computeSize();
    // `size` (one of the measured sizes below), measuring first when invalid; 0 along the main
    // axis while wrapping.
    float preferred(const float& size, bool alongMain);
    void layoutLine();
    void layoutWrapped();
    // Places the child at the cursor along the main axis and steps the cursor past it and the
    // space: a row places before stepping, a column (whose cursor runs down) steps before placing.
    // Rounds when asked, then lays out the child's own children.
    void placeChild(Actor* child, Layout* node, bool row, float& cursor, float crossPos, float size,
                    float across);
    Self& self();

    float prefWidth = 0.0f;
    float prefHeight = 0.0f;
    float lastPrefCross = 0.0f;
    bool sizeInvalid = true;
    // Main then cross size of each wrapped line, in line order; made by the first wrapped measuring.
    FloatArray lineSizes;
    bool lineSizesMeasured = false;
};

class HorizontalGroup;
class VerticalGroup;
extern template class LineGroup<HorizontalGroup>;
extern template class LineGroup<VerticalGroup>;

} // namespace zid
