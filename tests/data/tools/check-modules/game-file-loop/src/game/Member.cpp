/*
 * Supplies the constant 1 that game and screen both return.
 */
#include "game/Member.hpp"
int member()
{
    return 1;
}
