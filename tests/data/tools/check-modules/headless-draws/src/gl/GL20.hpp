/*
 * Declares glClear, which the match rules reach by including this header.
 */
#pragma once
void glClear(unsigned mask);
