#pragma once

// A leaf for the table tests whose minimum, preferred and maximum sizes are given apart, in one
// constructor call.

#include "scene/ui/Widget.hpp"

namespace zid::testing
{

class SizedWidget : public Widget
{
public:
    SizedWidget() = default;
    SizedWidget(float minWidth_, float minHeight_, float prefWidth_, float prefHeight_,
                float maxWidth_ = 0.0f, float maxHeight_ = 0.0f)
        : minW(minWidth_), minH(minHeight_), prefW(prefWidth_), prefH(prefHeight_), maxW(maxWidth_),
          maxH(maxHeight_)
    {
    }

    float getMinWidth() override { return minW; }
    float getMinHeight() override { return minH; }
    float getPrefWidth() override { return prefW; }
    float getPrefHeight() override { return prefH; }
    float getMaxWidth() override { return maxW; }
    float getMaxHeight() override { return maxH; }

    float minW = 0.0f;
    float minH = 0.0f;
    float prefW = 0.0f;
    float prefH = 0.0f;
    float maxW = 0.0f;
    float maxH = 0.0f;
};

} // namespace zid::testing
