#include "game/MainMenu.hpp"

#include "game/Skyloftball.hpp"

#include <array>

namespace skyloftball
{

namespace
{

// A random integer in 0 .. count - 1: a draw in [0, 1) times count, cut.
int32_t randomBelow(int32_t count)
{
    return static_cast<int32_t>(Skyloftball::random() * count);
}

// Six different palette indices, each drawn again while it is taken, for team 1, team 2, the
// third and fourth colours, the frisbee and the field, in that order.
void drawColours()
{
    std::array<int32_t, MainMenu::PALETTE_DRAWS> picked{};
    for (size_t i = 0; i < picked.size(); ++i)
    {
        bool taken = true;
        while (taken)
        {
            picked[i] = randomBelow(MainMenu::PALETTE_SIZE);
            taken = false;
            for (size_t j = 0; j < i; ++j)
            {
                taken = taken || picked[j] == picked[i];
            }
        }
    }
    Skyloftball::teamSize = 2 + randomBelow(6);
    Skyloftball::scoreLimit = 1 + randomBelow(15);
    Skyloftball::col = Skyloftball::makeColor(picked[0]);
    Skyloftball::col2 = Skyloftball::makeColor(picked[1]);
    Skyloftball::col3 = Skyloftball::makeColor(picked[2]);
    Skyloftball::col4 = Skyloftball::makeColor(picked[3]);
    Skyloftball::frisbeeCol = Skyloftball::makeColor(picked[4]);
    Skyloftball::screenCol = Skyloftball::makeColor(picked[5]);
}

} // namespace

void MainMenu::mainMenuSetup()
{
    // Offline the player is signed out too; later signed-out builds keep the values held.
    if (Skyloftball::lumcode.holds(Skyloftball::UNSET) && !Skyloftball::col.has_value())
    {
        drawColours();
    }

    Skyloftball::pastFileChooser = false;
    Skyloftball::opponentForfeited = false;
    Skyloftball::connectionLost = false;
    Skyloftball::online = false;
    Skyloftball::pause_ = false;
    // Releases the pictures of the match or level before.
    Skyloftball::img = nullptr;
    Skyloftball::img2 = nullptr;
    Skyloftball::secs = 0;
    Skyloftball::currentMatchId = 0;
    // The match model's own state (stall, direction, holder, scores, the member counts) is reset
    // by the attract set-up, which also replaces and disposes the earlier members.
    Skyloftball::matches().setAttractGame();

    Skyloftball::mainMenuSetup_ = true;
}

void MainMenu::mainMenu()
{
    Skyloftball::clearScreen(Skyloftball::screenCol);
    Skyloftball::matches().twoPlayerGame();
}

} // namespace skyloftball
