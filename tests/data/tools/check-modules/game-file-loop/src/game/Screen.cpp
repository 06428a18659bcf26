/*
 * Returns member's value; its declaration arrives through Screen.hpp.
 */
#include "game/Screen.hpp"
int screen()
{
    return member();
}
