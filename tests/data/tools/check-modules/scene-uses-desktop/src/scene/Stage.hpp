/*
 * Declares drawStage and includes two desktop backend headers from scene.
 */
#pragma once
#include "backends/desktop/DesktopGL20.hpp"
#include "backends/desktop/Platform.hpp"
void drawStage();
