/*
 * Arranges children one after another along a main axis, x for HorizontalGroup and y for the other
 * group, either in a single line or in lines broken at the group's own extent. computeSize
 * measures the children into cached preferred sizes and, when wrapping, a list of line sizes;
 * layout measures first if these are stale, then hands each child to placeChild. Both steps must
 * walk the children in the same order and shrink them by the same limit, or the line sizes would
 * not fit the lines placed. The setters store a value without marking anything stale, so cached
 * sizes follow it only after invalidate.
 */
#include "scene/ui/LineGroup.hpp"

#include "graphics/glutils/ShapeRenderer.hpp"
#include "scene/Stage.hpp"
#include "scene/Touchable.hpp"
#include "scene/ui/HorizontalGroup.hpp"
#include "scene/ui/VerticalGroup.hpp"
#include "utils/Align.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace zid
{

namespace
{

// Sets one side and clears its opposite, leaving the bits of the other axis alone: top and left
// with side right and opposite left becomes top and right.
int32_t withSide(int32_t align, int32_t side, int32_t opposite)
{
    return (align | side) & ~opposite;
}

} // namespace

// One axis of the group as the walk sees it: x (left to right) or y (bottom to top). `low` and
// `high` are the pads at its low end (left, bottom) and high end (right, top), with the Align bits
// of those ends; `first` and `second` are the same two pads in the order sums take them (left then
// right, top then bottom), so that both groups add and subtract in one order.
template <typename Self> struct LineGroup<Self>::Axis
{
    bool x;
    float first;
    float second;
    float low;
    float high;
    int32_t lowBit;
    int32_t highBit;

    // Of a width and a height, the one along this axis.
    float of(float w, float h) const { return x ? w : h; }
    float extent(const Actor& actor) const { return x ? actor.getWidth() : actor.getHeight(); }
    float minimum(Layout* node) const { return x ? node->getMinWidth() : node->getMinHeight(); }
    float clamp(float size, Layout* node) const
    {
        return x ? clampWidth(size, node) : clampHeight(size, node);
    }
    // How far a block moves from where it starts when `room` is left over: all of it toward the
    // high end, half of it unless aligned to the low end.
    float shift(int32_t align, float room) const
    {
        // The high end is tested first, so it wins when both bits are set. With 40 left over the
        // results are 40, 20 when centred and 0; a negative room moves the block the other way, so
        // centred content overflows equally at both ends.
        if ((align & highBit) != 0)
        {
            return room;
        }
        return (align & lowBit) == 0 ? room / 2.0f : 0.0f;
    }
};

// The pads are copied into the result, so an Axis is good for one pass and must be built again
// after a pad changes.
template <typename Self> typename LineGroup<Self>::Axis LineGroup<Self>::mainAxis() const
{
    if constexpr (std::is_same_v<Self, HorizontalGroup>)
    {
        return {true, padLeft_, padRight_, padLeft_, padRight_, Align::left, Align::right};
    }
    else
    {
        return {false, padTop_, padBottom_, padBottom_, padTop_, Align::bottom, Align::top};
    }
}

template <typename Self> typename LineGroup<Self>::Axis LineGroup<Self>::crossAxis() const
{
    if constexpr (std::is_same_v<Self, HorizontalGroup>)
    {
        return {false, padTop_, padBottom_, padBottom_, padTop_, Align::bottom, Align::top};
    }
    else
    {
        return {true, padLeft_, padRight_, padLeft_, padRight_, Align::left, Align::right};
    }
}

template <typename Self> LineGroup<Self>::LineGroup(int32_t align) : align_(align)
{
    setTouchable(Touchable::childrenOnly);
}

// Line breaks depend on the group's extent and the sums on its children, so the cached measurement
// goes stale together with the arrangement.
template <typename Self> void LineGroup<Self>::invalidate()
{
    WidgetGroup::invalidate();
    sizeInvalid = true;
}

template <typename Self> void LineGroup<Self>::computeSize()
{
    const Axis main = mainAxis();
    const Axis cross = crossAxis();
    // References to the cached fields themselves: the sums below build up directly in prefWidth
    // and prefHeight.
    float& prefMain = main.x ? prefWidth : prefHeight;
    float& prefCross = main.x ? prefHeight : prefWidth;
    // Cleared before the children are measured, so an invalidate that arrives meanwhile is not
    // lost.
    sizeInvalid = false;
    const int32_t n = children.size;
    prefCross = 0.0f;
    if (wrap_)
    {
        prefMain = 0.0f;
        lineSizes.clear();
        lineSizesMeasured = true;
        // Lines break at the size the group has now, not at a preferred one: 200 wide with pads of
        // 10 leaves 180. A group that has no size yet gets a line for nearly every child.
        const float limit = main.extent(*this) - main.first - main.second;
        float lineMain = 0.0f;
        float lineCross = 0.0f;
        float closed = 0.0f; // cross size of the lines closed so far, with their spaces
        for (int32_t k = 0; k < n; ++k)
        {
            Actor* child = children.items[reverse_ ? n - 1 - k : k];
            auto* node = detail::layoutOf(child);
            const float w = measuredWidth(child, node);
            const float h = measuredHeight(child, node);
            float size = main.of(w, h);
            // A layout child longer than a whole line shrinks to the line, but not below its
            // minimum. With a limit of 180, a preferred 250 becomes 180, or 200 if that is its
            // minimum. A plain actor keeps its size.
            if (node != nullptr && size > limit)
            {
                size = std::max(limit, main.minimum(node));
            }
            // The space is counted only after something with a length. With limit 100 and space
            // 10, children of 40, 40 and 30 reach 40, then 90; the third would reach 130, so the
            // line closes at 90 and the next starts at 30.
            float step = size + (lineMain > 0.0f ? space_ : 0.0f);
            // A line takes at least one child, however long.
            if (lineMain + step > limit && lineMain > 0.0f)
            {
                // Each line is stored as a pair, main size then cross size, without pads;
                // layoutWrapped reads them back by that order.
                lineSizes.add(lineMain);
                lineSizes.add(lineCross);
                prefMain = std::max(prefMain, lineMain + main.first + main.second);
                // Lines with cross sizes 20, 30 and 25 and a wrap space of 5 make closed 20, then
                // 55, and the last line brings the total to 85.
                if (closed > 0.0f)
                {
                    closed += wrapSpace_;
                }
                closed += lineCross;
                lineMain = 0.0f;
                lineCross = 0.0f;
                step = size;
            }
            lineMain += step;
            lineCross = std::max(lineCross, cross.of(w, h));
        }
        // The last line is still open when the loop ends. An empty group also records its pair
        // here, of zeros, so at least one line exists after a wrapped measurement.
        lineSizes.add(lineMain);
        lineSizes.add(lineCross);
        prefMain = std::max(prefMain, lineMain + main.first + main.second);
        prefCross = closed + lineCross + (closed > 0.0f ? wrapSpace_ : 0.0f);
    }
    else
    {
        // There is one gap fewer than children, and the test keeps an empty group from subtracting
        // a space. Three children of 40 with space 10 and pads of 5 come to 150.
        prefMain = main.first + main.second + (n > 0 ? space_ * static_cast<float>(n - 1) : 0.0f);
        for (int32_t i = 0; i < n; ++i)
        {
            Actor* child = children.items[i];
            auto* node = detail::layoutOf(child);
            const float w = measuredWidth(child, node);
            const float h = measuredHeight(child, node);
            prefMain += main.of(w, h);
            prefCross = std::max(prefCross, cross.of(w, h));
        }
    }
    prefCross += cross.first + cross.second;
    // Rounds up so that the group never asks for less than its content needs. The stored line
    // sizes stay unrounded.
    if (round)
    {
        prefWidth = std::ceil(prefWidth);
        prefHeight = std::ceil(prefHeight);
    }
}

template <typename Self> void LineGroup<Self>::layout()
{
    if (sizeInvalid)
    {
        computeSize();
    }
    if (wrap_)
    {
        layoutWrapped();
    }
    else
    {
        layoutLine();
    }
}

// The main axis's cursor runs from the line's start: a row's from the left edge rightward, a
// column's from the top edge down (see placeChild).
template <typename Self> void LineGroup<Self>::layoutLine()
{
    const Axis main = mainAxis();
    const Axis cross = crossAxis();
    const float prefMain = main.x ? prefWidth : prefHeight;
    const float prefCross = main.x ? prefHeight : prefWidth;
    const float groupMain = main.extent(*this);
    const float groupCross = cross.extent(*this);
    // The cross size children are filled and aligned against: all the group has inside its pads
    // when expanding, else just what the children asked for.
    const float lineCross = (expand_ ? groupCross : prefCross) - cross.first - cross.second;
    // A column starts one space above its first child's top, because placeChild takes off size and
    // space before placing. With a preferred height of 150, a top pad of 5 and space 10 the cursor
    // is 155, and a child of 40 lands at 105 to 145.
    float cursor = main.x ? main.low : prefMain - main.high + space_;
    cursor += main.shift(align_, groupMain - prefMain);
    // Across the line the low end wins over the high one.
    float linePos;
    if ((align_ & cross.lowBit) != 0)
    {
        linePos = cross.low;
    }
    else if ((align_ & cross.highBit) != 0)
    {
        linePos = groupCross - cross.high - lineCross;
    }
    else
    {
        // Centred between the pads, not in the whole group: an extent of 100 with pads 10 and 20
        // and a line of 40 gives 10 + 30 / 2 = 25.
        linePos = cross.low + (groupCross - cross.low - cross.high - lineCross) / 2.0f;
    }

    const int32_t n = children.size;
    for (int32_t k = 0; k < n; ++k)
    {
        Actor* child = children.items[reverse_ ? n - 1 - k : k];
        auto* node = detail::layoutOf(child);
        const float w = measuredWidth(child, node);
        const float h = measuredHeight(child, node);
        const float size = main.of(w, h);
        float across = cross.of(w, h);
        if (fill_ > 0.0f)
        {
            across = lineCross * fill_;
        }
        // The limits of a layout child hold here whether or not fill changed its size, and they
        // win over fill.
        if (node != nullptr)
        {
            across = cross.clamp(across, node);
        }
        const float crossPos = linePos + cross.shift(lineAlign_, lineCross - across);
        placeChild(child, node, main.x, cursor, crossPos, size, across);
    }
}

template <typename Self> void LineGroup<Self>::layoutWrapped()
{
    const Axis main = mainAxis();
    const Axis cross = crossAxis();
    const float pc = main.x ? getPrefHeight() : getPrefWidth();
    // The cross size depends on where lines break, so a new main size can change it after the
    // parent has already read it. Comparing with the last value stops the request once the size
    // settles; without that, each pass would mark the hierarchy again.
    if (pc != lastPrefCross)
    {
        // The parent may give the group its new cross size; this pass goes on meanwhile.
        lastPrefCross = pc;
        invalidateHierarchy();
    }
    // Read from the fields because the getter along the main axis answers 0 while wrapping.
    const float prefMain = main.x ? prefWidth : prefHeight;
    const float groupMain = main.extent(*this);
    const float groupCross = cross.extent(*this);
    const float maxMain = prefMain - main.first - main.second;
    // Moves the block of lines as a whole. In a row group 200 high with a preferred height of 150,
    // top alignment gives 50, so with a top pad of 5 blockHigh is 195.
    const float offset = cross.shift(align_, groupCross - pc);
    const float blockLow = cross.low + offset;
    const float blockHigh = pc - cross.high + offset;
    const float mainStart =
        (main.x ? main.low : prefMain - main.high + space_) + main.shift(align_, groupMain - prefMain);
    const float limit = groupMain - main.first - main.second;
    const int32_t lines = lineSizes.size / 2;
    // A row's lines stack downward, a column's rightward; wrapReverse turns a row's upward.
    const bool towardHigh = main.x == wrapReverse_;

    float cursor = 0.0f;
    float linePos = 0.0f;
    float lineCross = 0.0f;
    int32_t line = 0;
    const int32_t n = children.size;
    for (int32_t k = 0; k < n; ++k)
    {
        Actor* child = children.items[reverse_ ? n - 1 - k : k];
        auto* node = detail::layoutOf(child);
        const float w = measuredWidth(child, node);
        const float h = measuredHeight(child, node);
        float size = main.of(w, h);
        float across = cross.of(w, h);
        if (node != nullptr && size > limit)
        {
            size = std::max(limit, main.minimum(node));
        }
        // Tests whether the child's far edge would cross the pad. A column's test includes the
        // space because its cursor stands one space above the next child's top.
        const bool past = main.x ? cursor + size > groupMain - main.high : cursor - size - space_ < main.low;
        if (k == 0 || past)
        {
            // Lines past the measured ones (the size changed since) reuse the last.
            const int32_t r = std::min(line, lines - 1);
            // If wrapping was switched on without a new measurement there may be no pairs at all;
            // r is then -1 and both sizes count as 0.
            const float measuredMain = r >= 0 ? lineSizes.items[r * 2] : 0.0f;
            const float measuredCross = r >= 0 ? lineSizes.items[r * 2 + 1] : 0.0f;
            // Along the line, its far end (a row's right, a column's bottom) wins over its start.
            float lineShift = 0.0f;
            // Shifts a short line within the longest one: for lines of 90 and 30, the short one
            // moves 60 toward the far end, 30 when centred, or not at all. A column subtracts the
            // shift since its cursor runs down.
            if ((lineAlign_ & (main.x ? main.highBit : main.lowBit)) != 0)
            {
                lineShift = maxMain - measuredMain;
            }
            else if ((lineAlign_ & (main.x ? main.lowBit : main.highBit)) == 0)
            {
                lineShift = (maxMain - measuredMain) / 2.0f;
            }
            cursor = main.x ? mainStart + lineShift : mainStart - lineShift;
            // Upward or rightward, a line starts after the previous one, so lineCross must still
            // hold the previous line's size here. Downward, the new line's own size is taken off:
            // from 195, lines of 20 and 30 with wrap space 5 start at 175 and 140.
            if (towardHigh)
            {
                linePos = k == 0 ? blockLow : linePos + lineCross + wrapSpace_;
            }
            else
            {
                linePos = (k == 0 ? blockHigh : linePos - wrapSpace_) - measuredCross;
            }
            lineCross = measuredCross;
            ++line;
        }
        // Fill is relative to this line's cross size, not the group's, and only a filled child is
        // clamped here.
        if (fill_ > 0.0f)
        {
            across = lineCross * fill_;
            if (node != nullptr)
            {
                across = cross.clamp(across, node);
            }
        }
        const float crossPos = linePos + cross.shift(lineAlign_, lineCross - across);
        placeChild(child, node, main.x, cursor, crossPos, size, across);
    }
}

// Advances the shared cursor by size and space. A row places the child first and then moves on; a
// column moves first, since a child's y is its bottom edge.
template <typename Self>
void LineGroup<Self>::placeChild(Actor* child, Layout* node, bool row, float& cursor, float crossPos,
                                 float size, float across)
{
    float mainPos = cursor;
    if (row)
    {
        cursor += size + space_;
    }
    else
    {
        cursor -= size + space_;
        mainPos = cursor;
    }
    const float px = row ? mainPos : crossPos;
    const float py = row ? crossPos : mainPos;
    const float pw = row ? size : across;
    const float ph = row ? across : size;
    // Only the bounds are rounded, position down and size up; the cursor keeps its fraction, so
    // rounding errors do not add up along the line.
    if (round)
    {
        child->setBounds(std::floor(px), std::floor(py), std::ceil(pw), std::ceil(ph));
    }
    else
    {
        child->setBounds(px, py, pw, ph);
    }
    // Comes after setBounds, so that the child arranges its content for its final size.
    if (node != nullptr)
    {
        node->validate();
    }
}

// `size` must stay a reference to the cached field: computeSize rewrites that field, and a copy
// would return the value from before. Along the main axis a wrapping group answers 0, leaving its
// container to decide the extent.
template <typename Self> float LineGroup<Self>::preferred(const float& size, bool alongMain)
{
    if (wrap_ && alongMain)
    {
        return 0.0f;
    }
    if (sizeInvalid)
    {
        computeSize();
    }
    return size;
}

template <typename Self> float LineGroup<Self>::getPrefWidth()
{
    return preferred(prefWidth, std::is_same_v<Self, HorizontalGroup>);
}

template <typename Self> float LineGroup<Self>::getPrefHeight()
{
    return preferred(prefHeight, std::is_same_v<Self, VerticalGroup>);
}

// Does not measure: a wrapping group reports the lines of its last wrapped measurement, even a
// stale one, and 0 before the first.
template <typename Self> int32_t LineGroup<Self>::lineCount() const
{
    if (!wrap_)
    {
        return 1;
    }
    return lineSizesMeasured ? lineSizes.size / 2 : 0;
}

// Valid because Self derives from LineGroup<Self>; it lets chained setters keep the concrete group
// type.
template <typename Self> Self& LineGroup<Self>::self()
{
    return static_cast<Self&>(*this);
}

template <typename Self> void LineGroup<Self>::drawDebugBounds(ShapeRenderer& shapes)
{
    WidgetGroup::drawDebugBounds(shapes);
    if (!getDebug())
    {
        return;
    }
    shapes.set(ShapeRenderer::ShapeType::Line);
    // Without a stage the renderer's current colour is kept. The rectangle is the area inside the
    // pads.
    if (Stage* s = getStage())
    {
        shapes.setColor(s->getDebugColor());
    }
    shapes.rect(getX() + padLeft_, getY() + padBottom_, getOriginX(), getOriginY(),
                getWidth() - padLeft_ - padRight_, getHeight() - padBottom_ - padTop_, getScaleX(),
                getScaleY(), getRotation());
}

template <typename Self> void LineGroup<Self>::setRound(bool round_)
{
    round = round_;
}

template <typename Self> Self& LineGroup<Self>::reverse()
{
    return reverse(true);
}

// Changes the order in which children are visited, not the end a line starts from: the last child
// takes the first place.
template <typename Self> Self& LineGroup<Self>::reverse(bool reverse)
{
    reverse_ = reverse;
    return self();
}

template <typename Self> bool LineGroup<Self>::getReverse() const
{
    return reverse_;
}

template <typename Self> Self& LineGroup<Self>::space(float space)
{
    space_ = space;
    return self();
}

template <typename Self> float LineGroup<Self>::getSpace() const
{
    return space_;
}

template <typename Self> Self& LineGroup<Self>::wrapSpace(float wrapSpace)
{
    wrapSpace_ = wrapSpace;
    return self();
}

template <typename Self> float LineGroup<Self>::getWrapSpace() const
{
    return wrapSpace_;
}

template <typename Self> Self& LineGroup<Self>::pad(float pad_)
{
    return pad(pad_, pad_, pad_, pad_);
}

// The order is top, left, bottom, right.
template <typename Self> Self& LineGroup<Self>::pad(float top_, float left_, float bottom_, float right_)
{
    padTop_ = top_;
    padLeft_ = left_;
    padBottom_ = bottom_;
    padRight_ = right_;
    return self();
}

template <typename Self> Self& LineGroup<Self>::padTop(float padTop)
{
    padTop_ = padTop;
    return self();
}

template <typename Self> Self& LineGroup<Self>::padLeft(float padLeft)
{
    padLeft_ = padLeft;
    return self();
}

template <typename Self> Self& LineGroup<Self>::padBottom(float padBottom)
{
    padBottom_ = padBottom;
    return self();
}

template <typename Self> Self& LineGroup<Self>::padRight(float padRight)
{
    padRight_ = padRight;
    return self();
}

template <typename Self> float LineGroup<Self>::getPadTop() const
{
    return padTop_;
}

template <typename Self> float LineGroup<Self>::getPadLeft() const
{
    return padLeft_;
}

template <typename Self> float LineGroup<Self>::getPadBottom() const
{
    return padBottom_;
}

template <typename Self> float LineGroup<Self>::getPadRight() const
{
    return padRight_;
}

template <typename Self> Self& LineGroup<Self>::align(int32_t align)
{
    align_ = align;
    return self();
}

template <typename Self> int32_t LineGroup<Self>::getAlign() const
{
    return align_;
}

// Replaces the whole alignment, while the four side setters below change one axis. Centring needs
// no bit of its own in the walk: an axis with neither side set is centred.
template <typename Self> Self& LineGroup<Self>::center()
{
    return align(Align::center);
}

template <typename Self> Self& LineGroup<Self>::top()
{
    return align(withSide(align_, Align::top, Align::bottom));
}

template <typename Self> Self& LineGroup<Self>::left()
{
    return align(withSide(align_, Align::left, Align::right));
}

template <typename Self> Self& LineGroup<Self>::bottom()
{
    return align(withSide(align_, Align::bottom, Align::top));
}

template <typename Self> Self& LineGroup<Self>::right()
{
    return align(withSide(align_, Align::right, Align::left));
}

template <typename Self> Self& LineGroup<Self>::fill()
{
    return fill(1.0f);
}

// A fraction of the line's cross size: 0.5 in a line of 60 gives 30. At 0 or below, children keep
// their preferred cross size.
template <typename Self> Self& LineGroup<Self>::fill(float fill)
{
    fill_ = fill;
    return self();
}

template <typename Self> float LineGroup<Self>::getFill() const
{
    return fill_;
}

template <typename Self> Self& LineGroup<Self>::expand()
{
    return expand(true);
}

// Read by layoutLine only; wrapped lines keep their measured cross sizes.
template <typename Self> Self& LineGroup<Self>::expand(bool expand)
{
    expand_ = expand;
    return self();
}

template <typename Self> bool LineGroup<Self>::getExpand() const
{
    return expand_;
}

template <typename Self> Self& LineGroup<Self>::grow()
{
    expand_ = true;
    fill_ = 1.0f;
    return self();
}

template <typename Self> Self& LineGroup<Self>::wrap()
{
    return wrap(true);
}

// Takes effect at once in the preferred size along the main axis, which becomes 0, while the
// cached sizes and lines wait for invalidate.
template <typename Self> Self& LineGroup<Self>::wrap(bool wrap)
{
    wrap_ = wrap;
    return self();
}

template <typename Self> bool LineGroup<Self>::getWrap() const
{
    return wrap_;
}

// Serves both axes: the bits along the line shift short wrapped lines, and those across it place
// each child within its line.
template <typename Self> Self& LineGroup<Self>::setLineAlign(int32_t lineAlign)
{
    lineAlign_ = lineAlign;
    return self();
}

template <typename Self> Self& LineGroup<Self>::setLineSide(int32_t side, int32_t opposite)
{
    return setLineAlign(withSide(lineAlign_, side, opposite));
}

// A plain actor is measured by its current size, which an earlier pass may have set through
// placeChild.
template <typename Self> float LineGroup<Self>::measuredWidth(Actor* child, Layout* node)
{
    return node != nullptr ? node->getPrefWidth() : child->getWidth();
}

template <typename Self> float LineGroup<Self>::measuredHeight(Actor* child, Layout* node)
{
    return node != nullptr ? node->getPrefHeight() : child->getHeight();
}

template <typename Self> float LineGroup<Self>::clampWidth(float w, Layout* node)
{
    // The minimum is applied before the maximum, so the maximum wins if they conflict: 50 with
    // minimum 80 and maximum 60 ends at 60.
    w = std::max(w, node->getMinWidth());
    const float maxWidth = node->getMaxWidth();
    return maxWidth > 0.0f && w > maxWidth ? maxWidth : w;
}

template <typename Self> float LineGroup<Self>::clampHeight(float h, Layout* node)
{
    h = std::max(h, node->getMinHeight());
    const float maxHeight = node->getMaxHeight();
    return maxHeight > 0.0f && h > maxHeight ? maxHeight : h;
}

// The member definitions live in this source file, so a further Self needs its own line here; the
// axis functions would treat it as a column.
template class LineGroup<HorizontalGroup>;
template class LineGroup<VerticalGroup>;

} // namespace zid
