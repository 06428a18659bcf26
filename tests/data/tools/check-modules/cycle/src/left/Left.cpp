#include "left/Left.hpp"
