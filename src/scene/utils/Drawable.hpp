#pragma once

// Something that draws itself into a rectangle and tells the layout how much room it needs: four
// insets (the room its border takes on each side) and a minimum size. Sizes are floats in the
// batch's coordinate units; (x, y) is the bottom-left corner, y up.
//
// Widget styles hold drawables without owning them; whoever made a drawable (a skin, the game)
// keeps it alive. Main thread only.

namespace zid
{

class Batch;

class Drawable
{
public:
    virtual ~Drawable() = default;

    // Draws into the rectangle with the batch's colour as tint; the batch is begun.
    virtual void draw(Batch& batch, float x, float y, float width, float height) = 0;

    virtual float getLeftWidth() const = 0;
    virtual void setLeftWidth(float leftWidth) = 0;
    virtual float getRightWidth() const = 0;
    virtual void setRightWidth(float rightWidth) = 0;
    virtual float getTopHeight() const = 0;
    virtual void setTopHeight(float topHeight) = 0;
    virtual float getBottomHeight() const = 0;
    virtual void setBottomHeight(float bottomHeight) = 0;
    virtual float getMinWidth() const = 0;
    virtual void setMinWidth(float minWidth) = 0;
    virtual float getMinHeight() const = 0;
    virtual void setMinHeight(float minHeight) = 0;
};

} // namespace zid
