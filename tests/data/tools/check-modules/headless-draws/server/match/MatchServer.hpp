/*
 * Declares playMatch in the server's match folder, without includes.
 */
#pragma once
void playMatch();
