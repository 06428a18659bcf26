/*
 * Returns 2, one more than the 1 that base gives.
 */
#include "base/Base.hpp"
int top()
{
    return base() + 1;
}
