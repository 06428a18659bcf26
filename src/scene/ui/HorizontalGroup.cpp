#include "scene/ui/HorizontalGroup.hpp"

#include "utils/Align.hpp"

#include <algorithm>
#include <cmath>

namespace zid
{

HorizontalGroup::HorizontalGroup() : LineGroup(Align::left)
{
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
        if ((lineAlign_ & Align::top) != 0)
        {
            py += rowHeight - h;
        }
        else if ((lineAlign_ & Align::bottom) == 0)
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
            if ((lineAlign_ & Align::right) != 0)
            {
                px += maxWidth - measuredRowWidth;
            }
            else if ((lineAlign_ & Align::left) == 0)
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
        if ((lineAlign_ & Align::top) != 0)
        {
            py += rowHeight - h;
        }
        else if ((lineAlign_ & Align::bottom) == 0)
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

HorizontalGroup& HorizontalGroup::rowAlign(int32_t rowAlign)
{
    return setLineAlign(rowAlign);
}

HorizontalGroup& HorizontalGroup::rowCenter()
{
    return setLineAlign(Align::center);
}

HorizontalGroup& HorizontalGroup::rowTop()
{
    return setLineSide(Align::top, Align::bottom);
}

HorizontalGroup& HorizontalGroup::rowLeft()
{
    return setLineSide(Align::left, Align::right);
}

HorizontalGroup& HorizontalGroup::rowBottom()
{
    return setLineSide(Align::bottom, Align::top);
}

HorizontalGroup& HorizontalGroup::rowRight()
{
    return setLineSide(Align::right, Align::left);
}

} // namespace zid
