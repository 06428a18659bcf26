/*
 * Defines a shape whose side count starts at LIMIT, 3.
 */
#pragma once
#include "base/Limits.hpp"
struct Shape
{
    int sides = LIMIT;
};
