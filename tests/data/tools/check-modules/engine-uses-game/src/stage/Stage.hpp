/*
 * Declares act and reaches game only indirectly, through input/Input.hpp.
 */
#pragma once
#include "input/Input.hpp"
int act();
