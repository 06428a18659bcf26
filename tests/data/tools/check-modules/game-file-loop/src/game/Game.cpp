/*
 * Returns member's value, 1, while Member.hpp includes Game.hpp in turn.
 */
#include "game/Game.hpp"

#include "game/Member.hpp"
int game()
{
    return member();
}
