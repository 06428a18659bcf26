/*
 * Declares screen and passes Member.hpp on to its includers.
 */
#pragma once
#include "game/Member.hpp"
int screen();
