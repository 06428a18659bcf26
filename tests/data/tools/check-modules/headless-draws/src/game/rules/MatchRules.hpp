/*
 * Declares stepMatch and includes a drawing header besides the maths one.
 */
#pragma once
#include "gl/GL20.hpp"
#include "math/MathUtils.hpp"
void stepMatch();
