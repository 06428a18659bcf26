#include "scene/ui/VerticalGroup.hpp"

#include "utils/Align.hpp"

#include <algorithm>
#include <cmath>

namespace zid
{

VerticalGroup::VerticalGroup() : LineGroup(Align::top)
{
}

void VerticalGroup::invalidate()
{
    WidgetGroup::invalidate();
    sizeInvalid = true;
}

void VerticalGroup::computeSize()
{
    sizeInvalid = false;
    const int32_t n = children.size;
    prefWidth = 0.0f;
    if (wrap_)
    {
        prefHeight = 0.0f;
        columnSizes.clear();
        columnSizesMeasured = true;
        const float limit = getHeight() - padTop_ - padBottom_;
        float columnHeight = 0.0f;
        float columnWidth = 0.0f;
        float px = 0.0f; // width of the columns closed so far, with their spaces
        for (int32_t k = 0; k < n; ++k)
        {
            Actor* child = children.items[reverse_ ? n - 1 - k : k];
            auto* node = detail::layoutOf(child);
            const float w = measuredWidth(child, node);
            float h = measuredHeight(child, node);
            if (node != nullptr && h > limit)
            {
                h = std::max(limit, node->getMinHeight());
            }
            float step = h + (columnHeight > 0.0f ? space_ : 0.0f);
            // A column takes at least one child, however tall.
            if (columnHeight + step > limit && columnHeight > 0.0f)
            {
                columnSizes.add(columnHeight);
                columnSizes.add(columnWidth);
                prefHeight = std::max(prefHeight, columnHeight + padTop_ + padBottom_);
                if (px > 0.0f)
                {
                    px += wrapSpace_;
                }
                px += columnWidth;
                columnHeight = 0.0f;
                columnWidth = 0.0f;
                step = h;
            }
            columnHeight += step;
            columnWidth = std::max(columnWidth, w);
        }
        columnSizes.add(columnHeight);
        columnSizes.add(columnWidth);
        prefHeight = std::max(prefHeight, columnHeight + padTop_ + padBottom_);
        prefWidth = px + columnWidth + (px > 0.0f ? wrapSpace_ : 0.0f);
    }
    else
    {
        prefHeight = padTop_ + padBottom_ + (n > 0 ? space_ * static_cast<float>(n - 1) : 0.0f);
        for (int32_t i = 0; i < n; ++i)
        {
            Actor* child = children.items[i];
            auto* node = detail::layoutOf(child);
            prefWidth = std::max(prefWidth, measuredWidth(child, node));
            prefHeight += measuredHeight(child, node);
        }
    }
    prefWidth += padLeft_ + padRight_;
    if (round)
    {
        prefWidth = std::ceil(prefWidth);
        prefHeight = std::ceil(prefHeight);
    }
}

void VerticalGroup::layout()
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
    const float columnWidth = (expand_ ? groupWidth : prefWidth) - padLeft_ - padRight_;
    // The first child's top edge lands at py - space.
    float py = prefHeight - padTop_ + space_;
    if ((align_ & Align::top) != 0)
    {
        py += groupHeight - prefHeight;
    }
    else if ((align_ & Align::bottom) == 0)
    {
        py += (groupHeight - prefHeight) / 2.0f;
    }
    // Here left wins over right.
    float startX;
    if ((align_ & Align::left) != 0)
    {
        startX = padLeft_;
    }
    else if ((align_ & Align::right) != 0)
    {
        startX = groupWidth - padRight_ - columnWidth;
    }
    else
    {
        startX = padLeft_ + (groupWidth - padLeft_ - padRight_ - columnWidth) / 2.0f;
    }

    const int32_t n = children.size;
    for (int32_t k = 0; k < n; ++k)
    {
        Actor* child = children.items[reverse_ ? n - 1 - k : k];
        auto* node = detail::layoutOf(child);
        float w = measuredWidth(child, node);
        const float h = measuredHeight(child, node);
        if (fill_ > 0.0f)
        {
            w = columnWidth * fill_;
        }
        if (node != nullptr)
        {
            w = clampWidth(w, node);
        }
        float px = startX;
        if ((lineAlign_ & Align::right) != 0)
        {
            px += columnWidth - w;
        }
        else if ((lineAlign_ & Align::left) == 0)
        {
            px += (columnWidth - w) / 2.0f;
        }
        py -= h + space_;
        if (round)
        {
            child->setBounds(std::floor(px), std::floor(py), std::ceil(w), std::ceil(h));
        }
        else
        {
            child->setBounds(px, py, w, h);
        }
        if (node != nullptr)
        {
            node->validate();
        }
    }
}

void VerticalGroup::layoutWrapped()
{
    const float pw = getPrefWidth();
    if (pw != lastPrefWidth)
    {
        // The parent may give the group its new width; this pass goes on meanwhile.
        lastPrefWidth = pw;
        invalidateHierarchy();
    }
    const float groupWidth = getWidth();
    const float groupHeight = getHeight();
    const float maxHeight = prefHeight - padTop_ - padBottom_;
    float px = padLeft_;
    if ((align_ & Align::right) != 0)
    {
        px += groupWidth - pw;
    }
    else if ((align_ & Align::left) == 0)
    {
        px += (groupWidth - pw) / 2.0f;
    }
    float yStart = prefHeight - padTop_ + space_;
    if ((align_ & Align::top) != 0)
    {
        yStart += groupHeight - prefHeight;
    }
    else if ((align_ & Align::bottom) == 0)
    {
        yStart += (groupHeight - prefHeight) / 2.0f;
    }
    const float limit = groupHeight - padTop_ - padBottom_;
    const int32_t columns = columnSizes.size / 2;

    float py = 0.0f;
    float columnWidth = 0.0f;
    int32_t column = 0;
    const int32_t n = children.size;
    for (int32_t k = 0; k < n; ++k)
    {
        Actor* child = children.items[reverse_ ? n - 1 - k : k];
        auto* node = detail::layoutOf(child);
        float w = measuredWidth(child, node);
        float h = measuredHeight(child, node);
        if (node != nullptr && h > limit)
        {
            h = std::max(limit, node->getMinHeight());
        }
        if (k == 0 || py - h - space_ < padBottom_)
        {
            // Columns past the measured ones (the height changed since) reuse the last.
            const int32_t c = std::min(column, columns - 1);
            const float measuredColumnHeight = c >= 0 ? columnSizes.items[c * 2] : 0.0f;
            // Here bottom wins over top.
            py = yStart;
            if ((lineAlign_ & Align::bottom) != 0)
            {
                py -= maxHeight - measuredColumnHeight;
            }
            else if ((lineAlign_ & Align::top) == 0)
            {
                py -= (maxHeight - measuredColumnHeight) / 2.0f;
            }
            if (k > 0)
            {
                px += wrapSpace_ + columnWidth;
            }
            columnWidth = c >= 0 ? columnSizes.items[c * 2 + 1] : 0.0f;
            ++column;
        }
        if (fill_ > 0.0f)
        {
            w = columnWidth * fill_;
            if (node != nullptr)
            {
                w = clampWidth(w, node);
            }
        }
        float childX = px;
        if ((lineAlign_ & Align::right) != 0)
        {
            childX += columnWidth - w;
        }
        else if ((lineAlign_ & Align::left) == 0)
        {
            childX += (columnWidth - w) / 2.0f;
        }
        py -= h + space_;
        if (round)
        {
            child->setBounds(std::floor(childX), std::floor(py), std::ceil(w), std::ceil(h));
        }
        else
        {
            child->setBounds(childX, py, w, h);
        }
        if (node != nullptr)
        {
            node->validate();
        }
    }
}

float VerticalGroup::getPrefWidth()
{
    if (sizeInvalid)
    {
        computeSize();
    }
    return prefWidth;
}

float VerticalGroup::getPrefHeight()
{
    if (wrap_)
    {
        return 0.0f;
    }
    if (sizeInvalid)
    {
        computeSize();
    }
    return prefHeight;
}

int32_t VerticalGroup::getColumns()
{
    if (!wrap_)
    {
        return 1;
    }
    return columnSizesMeasured ? columnSizes.size / 2 : 0;
}

VerticalGroup& VerticalGroup::columnAlign(int32_t columnAlign)
{
    return setLineAlign(columnAlign);
}

VerticalGroup& VerticalGroup::columnCenter()
{
    return setLineAlign(Align::center);
}

VerticalGroup& VerticalGroup::columnTop()
{
    return setLineSide(Align::top, Align::bottom);
}

VerticalGroup& VerticalGroup::columnLeft()
{
    return setLineSide(Align::left, Align::right);
}

VerticalGroup& VerticalGroup::columnBottom()
{
    return setLineSide(Align::bottom, Align::top);
}

VerticalGroup& VerticalGroup::columnRight()
{
    return setLineSide(Align::right, Align::left);
}

} // namespace zid
