#pragma once

// One member of the match as the rules see it: a field player, the frisbee, a single-player item
// or the tournament disc. A plain record; the match model owns all members and names them by
// their index (MemberId), so references between members are indices that stay valid while the
// set-up keeps the members. The view owns the drawing resources (`body`), the model none.

#include "game/rules/Direction.hpp"
#include "game/rules/DrawList.hpp"

#include <cstdint>

namespace skyloftball::rules
{

struct Member
{
    Member() = default;
    Member(float x_, float y_) noexcept : x(x_), y(y_), origX(x_), origY(y_) {}

    // Position of the member's centre in field units (640 by 480, y up).
    float x = 0;
    float y = 0;
    // Start position; after a point the members walk back to start positions.
    float origX = 0;
    float origY = 0;
    // Frame counter of the rings around the holder, 0 to 60.
    int ring = 0;
    // Index 0 to 7 of the wandering direction, -1 while none is chosen; a thrown single-player
    // frisbee keeps its flight index here. (The field takes an underscore: `move` is also the
    // name of the movement operations.)
    int move_ = -1;
    int health = 0;
    bool reset = false;
    bool counted = false;
    bool frisbeeThrown = false;
    Direction thrownFrisbeeDir = Direction::Empty;
    // The stall-duel answer: Empty, a direction word, or Incorrect.
    Direction directionWhenActive = Direction::Empty;
    MemberId lastTarget = NO_MEMBER;
    // Taken out by the level's rules (off the stage and out of its row). The record stays, with
    // its last position, until the level is replaced, so members that still name it keep working.
    bool removed = false;

    bool operator==(const Member&) const = default;
};

} // namespace skyloftball::rules
