/*
 * Declares pollInput and includes game/Step.hpp, so input depends on game.
 */
#pragma once
#include "game/Step.hpp"
int pollInput();
