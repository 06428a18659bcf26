#include "scene/ui/HorizontalGroup.hpp"

#include "graphics/glutils/ShapeRenderer.hpp"
#include "scene/Stage.hpp"
#include "scene/Touchable.hpp"
#include "utils/Align.hpp"

#include <algorithm>
#include <cmath>

namespace zid
{

namespace
{

// A child's measured size: its preferred size with the layout protocol, else its current size.
float measuredWidth(Actor* child, Layout* node)
{
    return node != nullptr ? node->getPrefWidth() : child->getWidth();
}

float measuredHeight(Actor* child, Layout* node)
{
    return node != nullptr ? node->getPrefHeight() : child->getHeight();
}

// Within the node's minimum and its maximum when that is above 0.
float clampHeight(float h, Layout* node)
{
    h = std::max(h, node->getMinHeight());
    const float maxHeight = node->getMaxHeight();
    return maxHeight > 0.0f && h > maxHeight ? maxHeight : h;
}

} // namespace

HorizontalGroup::HorizontalGroup() : align_(Align::left)
{
    setTouchable(Touchable::childrenOnly);
}

void HorizontalGroup::invalidate()
{
    WidgetGroup::invalidate();
    sizeInvalid = true;
}

void HorizontalGroup::computeSize()
{
    sizeInvalid = false;
    const int32_t n = children.size;
    prefHeight = 0.0f;
    if (wrap_)
    {
        prefWidth = 0.0f;
        rowSizes.clear();
        rowSizesMeasured = true;
        const float limit = getWidth() - padLeft_ - padRight_;
        float rowWidth = 0.0f;
        float rowHeight = 0.0f;
        float py = 0.0f; // height of the rows closed so far, with their spaces
        for (int32_t k = 0; k < n; ++k)
        {
            Actor* child = children.items[reverse_ ? n - 1 - k : k];
            auto* node = detail::layoutOf(child);
            float w = measuredWidth(child, node);
            const float h = measuredHeight(child, node);
            if (node != nullptr && w > limit)
            {
                w = std::max(limit, node->getMinWidth());
            }
            float step = w + (rowWidth > 0.0f ? space_ : 0.0f);
            // A row takes at least one child, however wide.
            if (rowWidth + step > limit && rowWidth > 0.0f)
            {
                rowSizes.add(rowWidth);
                rowSizes.add(rowHeight);
                prefWidth = std::max(prefWidth, rowWidth + padLeft_ + padRight_);
                if (py > 0.0f)
                {
                    py += wrapSpace_;
                }
                py += rowHeight;
                rowWidth = 0.0f;
                rowHeight = 0.0f;
                step = w;
            }
            rowWidth += step;
            rowHeight = std::max(rowHeight, h);
        }
        rowSizes.add(rowWidth);
        rowSizes.add(rowHeight);
        prefWidth = std::max(prefWidth, rowWidth + padLeft_ + padRight_);
        prefHeight = py + rowHeight + (py > 0.0f ? wrapSpace_ : 0.0f);
    }
    else
    {
        prefWidth = padLeft_ + padRight_ + (n > 0 ? space_ * static_cast<float>(n - 1) : 0.0f);
        for (int32_t i = 0; i < n; ++i)
        {
            Actor* child = children.items[i];
            auto* node = detail::layoutOf(child);
            prefWidth += measuredWidth(child, node);
            prefHeight = std::max(prefHeight, measuredHeight(child, node));
        }
    }
    prefHeight += padTop_ + padBottom_;
    if (round)
    {
        prefWidth = std::ceil(prefWidth);
        prefHeight = std::ceil(prefHeight);
    }
}

void HorizontalGroup::layout()
{
    if (sizeInvalid)
    {
        computeSize();
    }
    if (wrap_)
    {
        layoutWrapped();
        return;
    }
    const float groupWidth = getWidth();
    const float groupHeight = getHeight();
    const float rowHeight = (expand_ ? groupHeight : prefHeight) - padTop_ - padBottom_;
    float px = padLeft_;
    if ((align_ & Align::right) != 0)
    {
        px += groupWidth - prefWidth;
    }
    else if ((align_ & Align::left) == 0)
    {
        px += (groupWidth - prefWidth) / 2.0f;
    }
    // Here bottom wins over top.
    float rowY;
    if ((align_ & Align::bottom) != 0)
    {
        rowY = padBottom_;
    }
    else if ((align_ & Align::top) != 0)
    {
        rowY = groupHeight - padTop_ - rowHeight;
    }
    else
    {
        rowY = padBottom_ + (groupHeight - padBottom_ - padTop_ - rowHeight) / 2.0f;
    }

    const int32_t n = children.size;
    for (int32_t k = 0; k < n; ++k)
    {
        Actor* child = children.items[reverse_ ? n - 1 - k : k];
        auto* node = detail::layoutOf(child);
        const float w = measuredWidth(child, node);
        float h = measuredHeight(child, node);
        if (fill_ > 0.0f)
        {
            h = rowHeight * fill_;
        }
        if (node != nullptr)
        {
            h = clampHeight(h, node);
        }
        float py = rowY;
        if ((rowAlign_ & Align::top) != 0)
        {
            py += rowHeight - h;
        }
        else if ((rowAlign_ & Align::bottom) == 0)
        {
            py += (rowHeight - h) / 2.0f;
        }
        if (round)
        {
            child->setBounds(std::floor(px), std::floor(py), std::ceil(w), std::ceil(h));
        }
        else
        {
            child->setBounds(px, py, w, h);
        }
        px += w + space_;
        if (node != nullptr)
        {
            node->validate();
        }
    }
}

void HorizontalGroup::layoutWrapped()
{
    const float ph = getPrefHeight();
    if (ph != lastPrefHeight)
    {
        // The parent may give the group its new height; this pass goes on meanwhile.
        lastPrefHeight = ph;
        invalidateHierarchy();
    }
    const float groupWidth = getWidth();
    const float groupHeight = getHeight();
    const float maxWidth = prefWidth - padLeft_ - padRight_;
    float offset = 0.0f;
    if ((align_ & Align::top) != 0)
    {
        offset = groupHeight - ph;
    }
    else if ((align_ & Align::bottom) == 0)
    {
        offset = (groupHeight - ph) / 2.0f;
    }
    const float blockBottom = padBottom_ + offset;
    const float blockTop = ph - padTop_ + offset;
    float xStart = padLeft_;
    if ((align_ & Align::right) != 0)
    {
        xStart += groupWidth - prefWidth;
    }
    else if ((align_ & Align::left) == 0)
    {
        xStart += (groupWidth - prefWidth) / 2.0f;
    }
    const float rightEdge = groupWidth - padRight_;
    const float limit = groupWidth - padLeft_ - padRight_;
    const int32_t rows = rowSizes.size / 2;

    float px = 0.0f;
    float rowY = 0.0f;
    float rowHeight = 0.0f;
    int32_t row = 0;
    const int32_t n = children.size;
    for (int32_t k = 0; k < n; ++k)
    {
        Actor* child = children.items[reverse_ ? n - 1 - k : k];
        auto* node = detail::layoutOf(child);
        float w = measuredWidth(child, node);
        float h = measuredHeight(child, node);
        if (node != nullptr && w > limit)
        {
            w = std::max(limit, node->getMinWidth());
        }
        if (k == 0 || px + w > rightEdge)
        {
            // Rows past the measured ones (the width changed since) reuse the last.
            const int32_t r = std::min(row, rows - 1);
            const float measuredRowWidth = r >= 0 ? rowSizes.items[r * 2] : 0.0f;
            const float measuredRowHeight = r >= 0 ? rowSizes.items[r * 2 + 1] : 0.0f;
            px = xStart;
            if ((rowAlign_ & Align::right) != 0)
            {
                px += maxWidth - measuredRowWidth;
            }
            else if ((rowAlign_ & Align::left) == 0)
            {
                px += (maxWidth - measuredRowWidth) / 2.0f;
            }
            if (!wrapReverse_)
            {
                rowY = (k == 0 ? blockTop : rowY - wrapSpace_) - measuredRowHeight;
            }
            else
            {
                rowY = k == 0 ? blockBottom : rowY + rowHeight + wrapSpace_;
            }
            rowHeight = measuredRowHeight;
            ++row;
        }
        if (fill_ > 0.0f)
        {
            h = rowHeight * fill_;
            if (node != nullptr)
            {
                h = clampHeight(h, node);
            }
        }
        float py = rowY;
        if ((rowAlign_ & Align::top) != 0)
        {
            py += rowHeight - h;
        }
        else if ((rowAlign_ & Align::bottom) == 0)
        {
            py += (rowHeight - h) / 2.0f;
        }
        if (round)
        {
            child->setBounds(std::floor(px), std::floor(py), std::ceil(w), std::ceil(h));
        }
        else
        {
            child->setBounds(px, py, w, h);
        }
        px += w + space_;
        if (node != nullptr)
        {
            node->validate();
        }
    }
}

float HorizontalGroup::getPrefWidth()
{
    if (wrap_)
    {
        return 0.0f;
    }
    if (sizeInvalid)
    {
        computeSize();
    }
    return prefWidth;
}

float HorizontalGroup::getPrefHeight()
{
    if (sizeInvalid)
    {
        computeSize();
    }
    return prefHeight;
}

int32_t HorizontalGroup::getRows()
{
    if (!wrap_)
    {
        return 1;
    }
    return rowSizesMeasured ? rowSizes.size / 2 : 0;
}

void HorizontalGroup::drawDebugBounds(ShapeRenderer& shapes)
{
    WidgetGroup::drawDebugBounds(shapes);
    if (!getDebug())
    {
        return;
    }
    shapes.set(ShapeRenderer::ShapeType::Line);
    if (Stage* s = getStage())
    {
        shapes.setColor(s->getDebugColor());
    }
    shapes.rect(getX() + padLeft_, getY() + padBottom_, getOriginX(), getOriginY(),
                getWidth() - padLeft_ - padRight_, getHeight() - padBottom_ - padTop_, getScaleX(),
                getScaleY(), getRotation());
}

void HorizontalGroup::setRound(bool round_)
{
    round = round_;
}

HorizontalGroup& HorizontalGroup::reverse()
{
    reverse_ = true;
    return *this;
}

HorizontalGroup& HorizontalGroup::reverse(bool reverse)
{
    reverse_ = reverse;
    return *this;
}

bool HorizontalGroup::getReverse() const
{
    return reverse_;
}

HorizontalGroup& HorizontalGroup::wrapReverse()
{
    wrapReverse_ = true;
    return *this;
}

HorizontalGroup& HorizontalGroup::wrapReverse(bool wrapReverse)
{
    wrapReverse_ = wrapReverse;
    return *this;
}

bool HorizontalGroup::getWrapReverse() const
{
    return wrapReverse_;
}

HorizontalGroup& HorizontalGroup::space(float space)
{
    space_ = space;
    return *this;
}

float HorizontalGroup::getSpace() const
{
    return space_;
}

HorizontalGroup& HorizontalGroup::wrapSpace(float wrapSpace)
{
    wrapSpace_ = wrapSpace;
    return *this;
}

float HorizontalGroup::getWrapSpace() const
{
    return wrapSpace_;
}

HorizontalGroup& HorizontalGroup::pad(float pad_)
{
    return pad(pad_, pad_, pad_, pad_);
}

HorizontalGroup& HorizontalGroup::pad(float top_, float left_, float bottom_, float right_)
{
    padTop_ = top_;
    padLeft_ = left_;
    padBottom_ = bottom_;
    padRight_ = right_;
    return *this;
}

HorizontalGroup& HorizontalGroup::padTop(float padTop)
{
    padTop_ = padTop;
    return *this;
}

HorizontalGroup& HorizontalGroup::padLeft(float padLeft)
{
    padLeft_ = padLeft;
    return *this;
}

HorizontalGroup& HorizontalGroup::padBottom(float padBottom)
{
    padBottom_ = padBottom;
    return *this;
}

HorizontalGroup& HorizontalGroup::padRight(float padRight)
{
    padRight_ = padRight;
    return *this;
}

float HorizontalGroup::getPadTop() const
{
    return padTop_;
}

float HorizontalGroup::getPadLeft() const
{
    return padLeft_;
}

float HorizontalGroup::getPadBottom() const
{
    return padBottom_;
}

float HorizontalGroup::getPadRight() const
{
    return padRight_;
}

HorizontalGroup& HorizontalGroup::align(int32_t align)
{
    align_ = align;
    return *this;
}

int32_t HorizontalGroup::getAlign() const
{
    return align_;
}

HorizontalGroup& HorizontalGroup::center()
{
    align_ = Align::center;
    return *this;
}

HorizontalGroup& HorizontalGroup::top()
{
    align_ = (align_ | Align::top) & ~Align::bottom;
    return *this;
}

HorizontalGroup& HorizontalGroup::left()
{
    align_ = (align_ | Align::left) & ~Align::right;
    return *this;
}

HorizontalGroup& HorizontalGroup::bottom()
{
    align_ = (align_ | Align::bottom) & ~Align::top;
    return *this;
}

HorizontalGroup& HorizontalGroup::right()
{
    align_ = (align_ | Align::right) & ~Align::left;
    return *this;
}

HorizontalGroup& HorizontalGroup::fill()
{
    fill_ = 1.0f;
    return *this;
}

HorizontalGroup& HorizontalGroup::fill(float fill)
{
    fill_ = fill;
    return *this;
}

float HorizontalGroup::getFill() const
{
    return fill_;
}

HorizontalGroup& HorizontalGroup::expand()
{
    expand_ = true;
    return *this;
}

HorizontalGroup& HorizontalGroup::expand(bool expand)
{
    expand_ = expand;
    return *this;
}

bool HorizontalGroup::getExpand() const
{
    return expand_;
}

HorizontalGroup& HorizontalGroup::grow()
{
    expand_ = true;
    fill_ = 1.0f;
    return *this;
}

HorizontalGroup& HorizontalGroup::wrap()
{
    wrap_ = true;
    return *this;
}

HorizontalGroup& HorizontalGroup::wrap(bool wrap)
{
    wrap_ = wrap;
    return *this;
}

bool HorizontalGroup::getWrap() const
{
    return wrap_;
}

HorizontalGroup& HorizontalGroup::rowAlign(int32_t rowAlign)
{
    rowAlign_ = rowAlign;
    return *this;
}

HorizontalGroup& HorizontalGroup::rowCenter()
{
    rowAlign_ = Align::center;
    return *this;
}

HorizontalGroup& HorizontalGroup::rowTop()
{
    rowAlign_ = (rowAlign_ | Align::top) & ~Align::bottom;
    return *this;
}

HorizontalGroup& HorizontalGroup::rowLeft()
{
    rowAlign_ = (rowAlign_ | Align::left) & ~Align::right;
    return *this;
}

HorizontalGroup& HorizontalGroup::rowBottom()
{
    rowAlign_ = (rowAlign_ | Align::bottom) & ~Align::top;
    return *this;
}

HorizontalGroup& HorizontalGroup::rowRight()
{
    rowAlign_ = (rowAlign_ | Align::right) & ~Align::left;
    return *this;
}

} // namespace zid
