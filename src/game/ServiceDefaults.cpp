// The services a game receives for the slots its launcher leaves empty: the offline ones, with the
// main menu and the match screen in their own slots. Kept apart from the offline services because
// the menu and the screen derive from them: this is the one place above both.

#include "game/MainMenu.hpp"
#include "game/MatchScreen.hpp"
#include "game/OfflineServices.hpp"
#include "game/Services.hpp"

#include <memory>
#include <utility>

namespace skyloftball
{

Services Services::withOfflineServices(Services given)
{
    if (given.online == nullptr)
    {
        given.online = std::make_unique<OfflineOnlineService>();
    }
    if (given.menus == nullptr)
    {
        given.menus = std::make_unique<MainMenu>();
    }
    if (given.link == nullptr)
    {
        given.link = std::make_unique<OfflineMatchLink>();
    }
    if (given.onlineScreens == nullptr)
    {
        given.onlineScreens = std::make_unique<OfflineOnlineScreens>();
    }
    if (given.matches == nullptr)
    {
        given.matches = std::make_unique<MatchScreen>();
    }
    return given;
}

} // namespace skyloftball
