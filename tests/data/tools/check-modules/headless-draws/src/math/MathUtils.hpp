/*
 * Declares clamp for a single float; MatchRules.hpp includes it.
 */
#pragma once
float clamp(float value);
