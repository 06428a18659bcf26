/*
 * Declares send and passes kit's header on to its includers.
 */
#pragma once
#include "kit/Chooser.hpp"
int send();
