#pragma once

// The game's menus: the main menu in all its states, the multiplayer menus, the colour and match
// configuration screens, the level select, the picture choosers and the trophy screen. The
// offline state of the main menu is MainMenu's; the screens that need the online service client
// are built here. Main thread only.

#include "game/MainMenu.hpp"
#include "game/menus/Trophy.hpp"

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

    // --- The picture choosers and the trophy screen.

    // The player-1 chooser (PictureChoosers.hpp); its answer leads to scene `next`.
    void setUpPlayer1FileChooser(int32_t next) override;
    // The player-2 chooser; its answer leads to scene 15.
    void setUpPlayer2FileChooser() override;
    // Scene 36, every frame.
    void congratulate() override;
    // What the trophy screen keeps between entries; tests and a clean shutdown release it.
    TrophyScreen& trophyScreen() noexcept { return trophy; }

private:
    TrophyScreen trophy;
};

} // namespace skyloftball
