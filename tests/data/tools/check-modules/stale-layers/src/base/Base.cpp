/*
 * Returns 1, the value that top builds on.
 */
#include "base/Base.hpp"
int base()
{
    return 1;
}
