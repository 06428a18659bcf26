/*
 * Declares base, the one header that Top.cpp includes.
 */
#pragma once
int base();
