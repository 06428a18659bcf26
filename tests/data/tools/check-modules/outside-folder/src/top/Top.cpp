/*
 * Returns 1 and includes no header but its own.
 */
#include "top/Top.hpp"
int32_t top()
{
    return 1;
}
