/*
 * Declares codeFile and draws in no other header.
 */
#pragma once
void codeFile();
