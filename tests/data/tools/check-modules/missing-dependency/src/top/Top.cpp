/*
 * Returns one more than base, so top depends on base.
 */
#include "top/Top.hpp"

#include "base/Base.hpp"
int32_t top()
{
    return base() + 1;
}
