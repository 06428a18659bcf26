/*
 * Declares link and includes Game.hpp from the folder above it.
 */
#pragma once
#include "game/Game.hpp"
int link();
