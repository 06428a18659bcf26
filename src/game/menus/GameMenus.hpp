#pragma once

// The game's menus: the main menu in all its states, the multiplayer menus, the colour and match
// configuration screens, the level select, the picture choosers and the trophy screen. The
// offline state of the main menu is MainMenu's; the screens that need the online service client
// are built here. Main thread only.

#include "game/MainMenu.hpp"
#include "game/menus/ConfigScreens.hpp"

namespace skyloftball
{

class GameMenus : public MainMenu
{
public:
    GameMenus();
    ~GameMenus() override;
    GameMenus(const GameMenus&) = delete;
    GameMenus& operator=(const GameMenus&) = delete;

    // --- The main menu's online states and the multiplayer menus.

    // --- The colour and match configuration screens and the level select.
    void colorOnlyConfig(int32_t next) override;
    void twoPlayerConfig(int32_t next) override;
    void levelSelect() override;
    // Their swatch textures.
    ConfigScreens configScreens;

    // --- The picture choosers and the trophy screen.
};

} // namespace skyloftball
