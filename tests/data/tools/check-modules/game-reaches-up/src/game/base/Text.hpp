/*
 * Declares text and ends the chain from Link through Game and Lobby.
 */
#pragma once
int text();
