/*
 * Stands in for the online client, menus, match link, online screens and matches when nothing real
 * is plugged in. Calls fall into three groups: web requests go through failAtOnce, so the caller's
 * listener gets its failure within the same call; notifications with no one to receive them return
 * silently; screens and match steps that need a real implementation go through unreachable, which
 * throws. The main menu's two methods and bringUp do a little real work on the shared Skyloftball
 * state. Derived classes such as MainMenu and MatchScreen override the parts they can provide.
 */
#include "game/OfflineServices.hpp"

#include "Application.hpp"
#include "Zid.hpp"
#include "game/Skyloftball.hpp"
#include "game/base/ReplyListener.hpp"
#include "utils/Errors.hpp"

namespace skyloftball
{

namespace
{

// Builds the text from the name passed in, so u"lobby" gives "The screen lobby cannot be reached
// offline." The names are typed by hand at each call and must follow a renamed method. Being
// noreturn lets callers with a result, such as notificationSettingsLoader, end without a return
// statement.
[[noreturn]] void unreachable(std::u16string_view screen)
{
    std::u16string message(u"The screen ");
    message += screen;
    message += u" cannot be reached offline.";
    throw zid::StateError(message);
}

// A request that cannot be sent: its label is recorded as for a real request, then the failure
// step of its listener runs at once (it posts the label's removal).
void failAtOnce(std::unique_ptr<ReplyListener> listener)
{
    // Without a listener there is no label to record and nobody to tell, so the request vanishes.
    if (listener == nullptr)
    {
        return;
    }
    Skyloftball::loadingData.push_back(listener->getLabel());
    // The listener is owned by this call and destroyed with it, so work it posts from here must
    // not point back to it.
    listener->failed();
}

} // namespace

void OfflineOnlineService::getUser(const std::u16string&, std::unique_ptr<ReplyListener> listener)
{
    failAtOnce(std::move(listener));
}

void OfflineOnlineService::getData(std::u16string_view, std::unique_ptr<ReplyListener> listener)
{
    failAtOnce(std::move(listener));
}

void OfflineOnlineService::set(bool)
{
}

void OfflineOnlineService::ensureMatchLeft()
{
}

void OfflineOnlineService::setUpLUMCodeFileChooser()
{
    unreachable(u"setUpLUMCodeFileChooser");
}

void OfflineOnlineService::setUpSaveLUMCodeFileChooser()
{
    unreachable(u"setUpSaveLUMCodeFileChooser");
}

void OfflineMenus::mainMenuSetup()
{
    // Only the flag is set: no colours are drawn and no match is built, unlike MainMenu, which
    // replaces this without calling it.
    Skyloftball::mainMenuSetup_ = true;
}

void OfflineMenus::mainMenu()
{
    Skyloftball::clearScreen(Skyloftball::screenCol);
}

void OfflineMenus::twoPlayerConfig(int32_t)
{
    unreachable(u"twoPlayerConfig");
}

void OfflineMenus::colorOnlyConfig(int32_t)
{
    unreachable(u"colorOnlyConfig");
}

void OfflineMenus::levelSelect()
{
    unreachable(u"levelSelect");
}

void OfflineMenus::multiplayerMenu()
{
    unreachable(u"multiplayerMenu");
}

void OfflineMenus::onlineMultiplayerMenu()
{
    unreachable(u"onlineMultiplayerMenu");
}

void OfflineMenus::congratulate()
{
    unreachable(u"congratulate");
}

void OfflineMenus::setUpPlayer1FileChooser(int32_t)
{
    unreachable(u"setUpPlayer1FileChooser");
}

void OfflineMenus::setUpPlayer2FileChooser()
{
    unreachable(u"setUpPlayer2FileChooser");
}

void OfflineMatchLink::bringUp()
{
    // Cleared before the site is looked at, so both branches leave the game offline; an empty or a
    // filled setting changes only the logged reason.
    Skyloftball::internetConnection = false;
    if (Skyloftball::tolvaneSite.empty())
    {
        zid::Zid::app->error(u"Error", u"Could not connect to website: no web-service address is set");
        return;
    }
    zid::Zid::app->error(u"Error", u"Could not connect to website: the online service is not available");
}

void OfflineMatchLink::sendUdpPacket(std::string_view)
{
}

void OfflineMatchLink::setOnlineGame()
{
    unreachable(u"setOnlineGame");
}

void OfflineMatchLink::sendMatchInput()
{
    unreachable(u"sendMatchInput");
}

void OfflineMatchLink::applySnapshot()
{
    unreachable(u"applySnapshot");
}

void OfflineMatchLink::setLobby()
{
    unreachable(u"setLobby");
}

void OfflineMatchLink::lobby()
{
    unreachable(u"lobby");
}

// Must stay harmless: MatchScreen::levelStep calls it while handling a level's events, and a throw
// there would skip releasing the views of removed members.
void OfflineMatchLink::tellFriends(int32_t)
{
}

void OfflineMatchLink::close()
{
}

void OfflineOnlineScreens::setLeaderboard(std::u16string_view)
{
    unreachable(u"setLeaderboard");
}

void OfflineOnlineScreens::leaderboard(std::u16string_view)
{
    unreachable(u"leaderboard");
}

void OfflineOnlineScreens::confirmTournament(bool)
{
    unreachable(u"confirmTournament");
}

void OfflineOnlineScreens::tournamentOverview()
{
    unreachable(u"tournamentOverview");
}

std::unique_ptr<ReplyListener> OfflineOnlineScreens::notificationSettingsLoader()
{
    unreachable(u"notificationSettingsLoader");
}

void OfflineOnlineScreens::notifications()
{
    unreachable(u"notifications");
}

void OfflineOnlineScreens::addBlockedMatchNotice()
{
    unreachable(u"addBlockedMatchNotice");
}

void OfflineOnlineScreens::addMatchDefaultWinnerNotice()
{
    unreachable(u"addMatchDefaultWinnerNotice");
}

void OfflineOnlineScreens::addMatchWarning()
{
    unreachable(u"addMatchWarning");
}

void OfflineOnlineScreens::addMatchNotification()
{
    unreachable(u"addMatchNotification");
}

void OfflineOnlineScreens::addMatchConfirmation()
{
    unreachable(u"addMatchConfirmation");
}

void OfflineOnlineScreens::addNewLevelNotice()
{
    unreachable(u"addNewLevelNotice");
}

void OfflineOnlineScreens::addBeatenNotice()
{
    unreachable(u"addBeatenNotice");
}

void OfflineOnlineScreens::addTourneyDefaultWinnerNotice()
{
    unreachable(u"addTourneyDefaultWinnerNotice");
}

void OfflineOnlineScreens::addTourneyAdvanceNotice()
{
    unreachable(u"addTourneyAdvanceNotice");
}

void OfflineOnlineScreens::addTourneyWinnerNotice()
{
    unreachable(u"addTourneyWinnerNotice");
}

void OfflineOnlineScreens::addTourneyOpponentNotice()
{
    unreachable(u"addTourneyOpponentNotice");
}

void OfflineMatches::setGame()
{
    unreachable(u"setGame");
}

void OfflineMatches::twoPlayerGame()
{
    unreachable(u"twoPlayerGame");
}

// MainMenu's set-up calls this before it marks the menu built, so that menu needs a class that
// overrides it, as MatchScreen does.
void OfflineMatches::setAttractGame()
{
    unreachable(u"setAttractGame");
}

void OfflineMatches::setSinglePlayerGame(bool)
{
    unreachable(u"setSinglePlayerGame");
}

void OfflineMatches::onePlayerGame()
{
    unreachable(u"onePlayerGame");
}

} // namespace skyloftball
