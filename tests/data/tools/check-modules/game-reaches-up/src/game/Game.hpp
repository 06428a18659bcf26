/*
 * Declares game and includes Lobby.hpp from the match folder below.
 */
#pragma once
#include "game/match/Lobby.hpp"
int game();
