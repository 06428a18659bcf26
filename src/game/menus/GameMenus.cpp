#include "game/menus/GameMenus.hpp"

namespace skyloftball
{

GameMenus::GameMenus() = default;

GameMenus::~GameMenus() = default;

} // namespace skyloftball
