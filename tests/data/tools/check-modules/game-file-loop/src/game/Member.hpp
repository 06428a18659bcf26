/*
 * Declares member and includes Game.hpp, closing the loop with Game.cpp.
 */
#pragma once
#include "game/Game.hpp"
#include "game/base/Text.hpp"
int member();
