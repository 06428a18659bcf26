/*
 * Declares top and brings base and Shape to its includers.
 */
#pragma once
#include "base/Base.hpp"
#include "top/Shape.hpp"
int32_t top();
