#pragma once

// Something that can skip drawing what lies outside an area of its own coordinates.

namespace zid
{

class Rectangle;

class Cullable
{
public:
    virtual ~Cullable() = default;

    // The area outside which nothing needs drawing, or none to draw everything. The caller keeps
    // the rectangle alive while it is set.
    virtual void setCullingArea(Rectangle* cullingArea) = 0;
};

} // namespace zid
