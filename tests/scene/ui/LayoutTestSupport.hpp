#pragma once

// Small layout nodes of fixed sizes for the layout tests: a widget whose sizes are plain fields,
// and groups that count their layouts.

#include "scene/ui/Widget.hpp"
#include "scene/ui/WidgetGroup.hpp"

#include <cstdint>

namespace zid::uitest
{

// A leaf with the sizes a test gives it; the minimum follows the preferred size unless set.
class SizedWidget : public Widget
{
public:
    SizedWidget() = default;
    SizedWidget(float prefWidth_, float prefHeight_) : prefWidth(prefWidth_), prefHeight(prefHeight_) {}

    float getPrefWidth() override { return prefWidth; }
    float getPrefHeight() override { return prefHeight; }
    float getMinWidth() override { return minWidth >= 0.0f ? minWidth : prefWidth; }
    float getMinHeight() override { return minHeight >= 0.0f ? minHeight : prefHeight; }
    float getMaxWidth() override { return maxWidth; }
    float getMaxHeight() override { return maxHeight; }
    void layout() override { ++layouts; }

    float prefWidth = 0.0f;
    float prefHeight = 0.0f;
    float minWidth = -1.0f;
    float minHeight = -1.0f;
    float maxWidth = 0.0f;
    float maxHeight = 0.0f;
    int32_t layouts = 0;
};

// A group that counts its layouts and marks itself again during the first `remarks` of them.
class CountingGroup : public WidgetGroup
{
public:
    void layout() override
    {
        ++layouts;
        if (remarks > 0)
        {
            --remarks;
            invalidate();
        }
    }

    int32_t layouts = 0;
    int32_t remarks = 0;
};

} // namespace zid::uitest
