/*
 * Declares step, which input/Input.hpp pulls in from outside game.
 */
#pragma once
int step();
