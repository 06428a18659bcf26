/*
 * Adds 1 to base's result; Shape.hpp is named relative to this folder.
 */
#include "top/Top.hpp"

#include "Shape.hpp"
int32_t top()
{
    return base() + 1;
}
