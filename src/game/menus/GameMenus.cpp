/*
 * Defines the constructor and destructor where Texture and BitmapFont are complete.
 */
#include "game/menus/GameMenus.hpp"

#include "graphics/Texture.hpp"
#include "graphics/g2d/BitmapFont.hpp"

namespace skyloftball
{

GameMenus::GameMenus() = default;

GameMenus::~GameMenus() = default;

} // namespace skyloftball
