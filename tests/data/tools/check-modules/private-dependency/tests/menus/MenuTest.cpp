#include "menus/Menu.hpp"

#include "kit/Chooser.hpp"
