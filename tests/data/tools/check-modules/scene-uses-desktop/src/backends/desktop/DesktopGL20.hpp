/*
 * Declares glViewport in the desktop backend; scene/Stage.hpp includes it.
 */
#pragma once
void glViewport(int x, int y, int width, int height);
