#pragma once

// What the row group and the column group share: the settings of their line of children (space
// between neighbours and between wrapped lines, padding, alignment of the line and of each child,
// fill, expand, reverse, wrap, rounding), the fluent setters, which store a value and return the
// group itself without marking its layout, and the outline of the padded area in debug drawing.
// Self is the group deriving from it: HorizontalGroup or VerticalGroup, the two instantiated in
// LineGroup.cpp. Owns no child. Main thread only.

#include "scene/ui/WidgetGroup.hpp"

#include <cstdint>

namespace zid
{

template <typename Self> class LineGroup : public WidgetGroup
{
public:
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

    int32_t align_;
    int32_t lineAlign_ = 0;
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

private:
    Self& self();
};

class HorizontalGroup;
class VerticalGroup;
extern template class LineGroup<HorizontalGroup>;
extern template class LineGroup<VerticalGroup>;

} // namespace zid
