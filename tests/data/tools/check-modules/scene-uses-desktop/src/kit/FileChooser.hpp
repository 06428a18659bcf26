/*
 * Declares chooseFile and includes a desktop backend header from kit.
 */
#pragma once
#include "backends/desktop/Platform.hpp"
void chooseFile();
