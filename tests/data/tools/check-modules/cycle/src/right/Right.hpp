/*
 * Includes nothing itself; Right.cpp closes the loop back to left.
 */
#pragma once
struct Right
{
};
