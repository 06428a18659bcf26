/*
 * Gives the line layout of LineGroup its column names; the setters forward to it and return the
 * group for chaining.
 */
#include "scene/ui/VerticalGroup.hpp"

#include "utils/Align.hpp"

namespace zid
{

VerticalGroup::VerticalGroup() : LineGroup(Align::top)
{
}

int32_t VerticalGroup::getColumns()
{
    return lineCount();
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
    // The wanted side goes first and its opposite second, here and in the other side setters;
    // columnCenter goes through setLineAlign instead.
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
