#include "right/Right.hpp"

#include "left/Left.hpp"
