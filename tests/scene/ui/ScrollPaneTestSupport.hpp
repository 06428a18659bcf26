#pragma once

// A drawable of fixed minimum size and insets that notes every draw with the batch colour's
// alpha at that moment, for the scroll pane and range widget tests.

#include "graphics/g2d/Batch.hpp"
#include "math/Rectangle.hpp"
#include "scene/utils/BaseDrawable.hpp"

#include <vector>

namespace zid::uitest
{

class NotingDrawable : public BaseDrawable
{
public:
    struct Draw
    {
        Rectangle area;
        float alpha;
    };

    NotingDrawable(float minWidth_, float minHeight_)
    {
        setMinWidth(minWidth_);
        setMinHeight(minHeight_);
    }

    void draw(Batch& batch, float x, float y, float width, float height) override
    {
        Rectangle area;
        area.set(x, y, width, height);
        draws.push_back({area, batch.getColor().a});
    }

    std::vector<Draw> draws;
};

} // namespace zid::uitest
