/*
 * Declares choose; both menus and online include this header.
 */
#pragma once
int choose();
