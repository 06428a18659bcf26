#pragma once

// The main menu (scene 1) in its offline state: the attract match of two computer teams in the
// menu's colours, with "NO" "CONNECTION" over it and nothing to press. The build draws the
// colours and match settings of a first signed-out visit, resets the match state and has the
// match screen set up the attract match; the frame clears to the field colour and plays one
// frame of the attract match. No title music plays offline. The other menus are still the
// offline ones (OfflineMenus).
//
// Ownership: the menu owns nothing; the attract members and their views belong to the match
// screen, which disposes them when the next set-up replaces them. Main thread only.

#include "game/OfflineServices.hpp"

namespace skyloftball
{

class MainMenu : public OfflineMenus
{
public:
    // Colours (first signed-out build only), the match reset, the attract match; sets
    // Skyloftball::mainMenuSetup_ at its end.
    void mainMenuSetup() override;
    // The clear and one frame of the attract match.
    void mainMenu() override;

    // How many palette colours a first build draws, all different.
    static constexpr int PALETTE_DRAWS = 6;
    // Palette indices 0 to 17 (17 is navy).
    static constexpr int PALETTE_SIZE = 18;
};

} // namespace skyloftball
