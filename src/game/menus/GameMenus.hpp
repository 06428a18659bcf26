#pragma once

// The game's menus: the main menu in all its states, the multiplayer menus, the colour and match
// configuration screens, the level select, the picture choosers and the trophy screen. The
// offline state of the main menu is MainMenu's; the screens that need the online service client
// are built here. Main thread only.

#include "game/MainMenu.hpp"
#include "game/menus/ConfigScreens.hpp"
#include "game/menus/Trophy.hpp"

#include <cstdint>
#include <memory>
#include <string_view>

namespace zid
{
class BitmapFont;
class ChangeListener;
class TextField;
class Texture;
} // namespace zid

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

    // MainMenu's build (colours, the match reset, the attract match), then the code field and the
    // logo button, and while online the buttons of the signed state and the two toggles. A
    // notice in lumcodeError shows on this build's Enter Code button and is emptied.
    void mainMenuSetup() override;
    // The clear, the title music (online and not muted: the next piece once the last has ended)
    // and the attract match with the menu's texts.
    void mainMenu() override;
    // Scenes 18 and 19: a column of scene buttons under a two-word title.
    void multiplayerMenu() override;
    void onlineMultiplayerMenu() override;

    // Places the code field with its lower-left corner at (240, 40), keeps it in
    // Skyloftball::LUMCodeTextField and adds it to the button stage; the scene owner takes it.
    static void addTextField(std::unique_ptr<zid::TextField> field);
    // The No Save and Mute toggles in the bottom corners, kept in noSaveButton and muteButton.
    static void addBottomButtons();
    // The toggles' listeners: each flips its flag and shows the new state on its button.
    static std::unique_ptr<zid::ChangeListener> volumeControl();
    static std::unique_ptr<zid::ChangeListener> saveControl();
    // The title-music piece that `counter` picks, or empty outside 0 to 26.
    static std::u16string_view titlePiece(int32_t counter) noexcept;
    // The pages "How To Play" and the logo open: the online client's settings, or those of the
    // site when the service is not the online client.
    static std::u16string gamePage();
    static std::u16string makerSite();
    // Quit ends the process through this (zid::Platform::exitNow); tests put a recorder in.
    static void (*quitProcess)(int status);

    // --- The colour and match configuration screens and the level select.
    void colorOnlyConfig(int32_t next) override;
    void twoPlayerConfig(int32_t next) override;
    void levelSelect() override;
    // Their swatch textures.
    ConfigScreens configScreens;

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
    // The code field's and the logo's pictures and the field's font: loaded at the first build and
    // kept for the later ones.
    std::unique_ptr<zid::Texture> fieldTexture;
    std::unique_ptr<zid::Texture> cursorTexture;
    std::unique_ptr<zid::Texture> logoTexture;
    std::unique_ptr<zid::BitmapFont> fieldFont;
    void buildCodeField();
    void buildLogoButton();

    TrophyScreen trophy;
};

} // namespace skyloftball
