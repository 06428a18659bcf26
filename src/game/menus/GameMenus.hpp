#pragma once

// The game's menus: the main menu in all its states, the multiplayer menus, the colour and match
// configuration screens, the level select, the picture choosers and the trophy screen. The
// offline state of the main menu is MainMenu's; the screens that need the online service client
// are built here. Main thread only.

#include "game/MainMenu.hpp"

namespace skyloftball
{

class GameMenus : public MainMenu
{
public:
    GameMenus();
    ~GameMenus() override;
    GameMenus(const GameMenus&) = delete;
    GameMenus& operator=(const GameMenus&) = delete;
};

} // namespace skyloftball
