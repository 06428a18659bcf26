/*
 * Declares lobby and includes Text.hpp from the neighbouring base folder.
 */
#pragma once
#include "game/base/Text.hpp"
int lobby();
