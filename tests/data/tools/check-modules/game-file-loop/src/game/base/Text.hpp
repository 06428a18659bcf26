/*
 * Declares text and includes nothing; Member.hpp includes it from above.
 */
#pragma once
int text();
