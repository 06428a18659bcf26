#pragma once

// A drawable that can also be drawn scaled by (scaleX, scaleY) and rotated by `rotation` degrees
// counter-clockwise about the point (x + originX, y + originY), as the batch's transformed region
// draw defines it. Widgets use it for rotated or scaled images.
//
// Drawable is a virtual base, so a class may derive from BaseDrawable (which stores the sizes)
// and from this interface at once.

#include "scene/utils/Drawable.hpp"

namespace zid
{

class TransformDrawable : public virtual Drawable
{
public:
    using Drawable::draw;
    virtual void draw(Batch& batch, float x, float y, float originX, float originY, float width, float height,
                      float scaleX, float scaleY, float rotation) = 0;
};

} // namespace zid
