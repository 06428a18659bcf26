/*
 * Declares openStore at the top of the server folder, without includes.
 */
#pragma once
void openStore();
