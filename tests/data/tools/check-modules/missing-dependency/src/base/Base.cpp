/*
 * Returns LIMIT, taken from base/Limits.hpp, as the base value.
 */
#include "base/Base.hpp"

#include "base/Limits.hpp"
int32_t base()
{
    return LIMIT;
}
