#pragma once
#include "right/Right.hpp"
