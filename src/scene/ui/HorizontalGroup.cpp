/*
 * Exposes the row settings of a group whose measuring and layout come from LineGroup. The wrap
 * direction is stored here, the rest is forwarded to the base, and each setter returns the group
 * for chaining.
 */
#include "scene/ui/HorizontalGroup.hpp"

#include "utils/Align.hpp"

namespace zid
{

HorizontalGroup::HorizontalGroup() : LineGroup(Align::left)
{
}

int32_t HorizontalGroup::getRows()
{
    return lineCount();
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
    // The four side setters pass the wanted side first and its opposite second; a swapped pair
    // would compile just as well.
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
