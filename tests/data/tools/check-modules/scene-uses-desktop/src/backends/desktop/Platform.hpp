/*
 * Declares isWindows; both kit and scene include this desktop header.
 */
#pragma once
bool isWindows();
