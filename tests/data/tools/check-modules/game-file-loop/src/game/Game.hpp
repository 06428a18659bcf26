/*
 * Declares game without includes of its own; Member.hpp includes it.
 */
#pragma once
int game();
