/*
 * Holds the limit of 3 that Shape takes as its default.
 */
#pragma once
inline constexpr int LIMIT = 3;
