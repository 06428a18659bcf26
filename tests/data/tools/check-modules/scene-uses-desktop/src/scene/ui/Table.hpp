/*
 * Declares layoutTable and reaches the desktop headers through scene/Stage.hpp.
 */
#pragma once
#include "scene/Stage.hpp"
void layoutTable();
