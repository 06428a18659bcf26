/*
 * Declares menu and includes kit directly as well as through online.
 */
#pragma once
#include "kit/Chooser.hpp"
#include "online/Client.hpp"
int menu();
