// The multiplayer menu (scene 18) and the online menu (scene 19): columns of scene buttons under a
// two-word title, built once per visit.

#include "game/Skyloftball.hpp"
#include "game/menus/GameMenus.hpp"
#include "graphics/g2d/BitmapFontCache.hpp"

#include <optional>
#include <string_view>

namespace skyloftball
{

namespace
{

// One button of a menu column; the colours are read at the build, so a screen entered after a
// change of colours shows the new ones.
struct MenuButton
{
    std::u16string_view text;
    float x;
    float y;
    const std::optional<zid::Color>* color;
    const std::optional<zid::Color>* over;
    int32_t target;
};

struct MenuTitle
{
    std::u16string_view first;
    float firstX;
    std::u16string_view second;
    float secondX;
};

template <size_t N> void menuFrame(const MenuButton (&buttons)[N], const MenuTitle& title)
{
    using S = Skyloftball;
    S::clearScreen(S::screenCol);
    if (!S::buttonsRegulated)
    {
        for (const MenuButton& button : buttons)
        {
            S::addButton(button.text, button.x, button.y, *button.color, *button.over, 1,
                         S::sceneChanger(button.target));
        }
        S::buttonsRegulated = true;
    }
    S::text->setColor(S::col.value_or(zid::Color::WHITE));
    S::outputText(*S::text, title.first, title.firstX, 450, 1);
    S::text->setColor(S::col2.value_or(zid::Color::WHITE));
    S::outputText(*S::text, title.second, title.secondX, 450, 1);
    S::activateActors();
}

} // namespace

void GameMenus::multiplayerMenu()
{
    using S = Skyloftball;
    static const MenuButton buttons[] = {
        {u"Offline Multiplayer", -100, 0, &S::frisbeeCol, &S::col3, 3},
        {u"Online Multiplayer", -100, -50, &S::col4, &S::col2, 19},
        {u"Online Leaderboard", -100, -100, &S::col, &S::frisbeeCol, 20},
        {u"Back", 0, -250, &S::col3, &S::col, 1},
    };
    menuFrame(buttons, MenuTitle{u"Multiplayer", 146, u"Menu", 360});
}

void GameMenus::onlineMultiplayerMenu()
{
    using S = Skyloftball;
    static const MenuButton buttons[] = {
        {u"Create Match", -70, 70, &S::frisbeeCol, &S::col3, 22},
        {u"Add Tournament", -70, 20, &S::col, &S::col4, 33},
        {u"Join Match", -70, -30, &S::col4, &S::col2, 28},
        {u"Join Tournament", -70, -80, &S::col2, &S::frisbeeCol, 32},
        {u"Your Matches", -70, -130, &S::col, &S::col4, 29},
        {u"Your Tournaments", -70, -180, &S::frisbeeCol, &S::col2, 39},
        {u"Back", 0, -250, &S::col3, &S::col, 18},
    };
    menuFrame(buttons, MenuTitle{u"Online", 186, u"Options", 320});
}

} // namespace skyloftball
