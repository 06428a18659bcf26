#pragma once

// The game's subsystems as the small interfaces through which the frame, the life cycle and the
// screens call them: the online service client (its interface in OnlineService.hpp, below the
// client and this class), the menus, the match link, the online screens and
// the match and level screens. Each method is one operation of that subsystem, named as the
// subsystem names it; all run on the main thread. The launcher gives the real ones (OnlineClient,
// GameMenus, SessionMatchLink, GameOnlineScreens; MatchScreen for the matches); a slot left
// empty gets the offline form of OfflineServices.hpp, and tests use recording fakes.
//
// The game (Skyloftball) owns the five objects for the whole run.

#include "game/base/OnlineService.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace skyloftball
{

namespace link
{
class LinkDatagramBuilder;
struct Sender;
} // namespace link

// The menus and configuration screens. `mainMenuSetup` builds the main menu and sets
// Skyloftball::mainMenuSetup_ at its end.
class Menus
{
public:
    virtual ~Menus() = default;
    virtual void mainMenuSetup() = 0;
    virtual void mainMenu() = 0;
    virtual void twoPlayerConfig(int32_t next) = 0;
    virtual void colorOnlyConfig(int32_t next) = 0;
    virtual void levelSelect() = 0;
    virtual void multiplayerMenu() = 0;
    virtual void onlineMultiplayerMenu() = 0;
    virtual void congratulate() = 0;
    virtual void setUpPlayer1FileChooser(int32_t next) = 0;
    virtual void setUpPlayer2FileChooser() = 0;
};

// The secured datagram link to the match server, the online match and the lobby.
class MatchLink
{
public:
    virtual ~MatchLink() = default;
    // The online half of create. Success sets Skyloftball::internetConnection; a failed step logs
    // one line under "Error" and leaves the game offline.
    virtual void bringUp() = 0;
    // Sends one datagram (UTF-8 bytes); a failure is logged and the caller goes on.
    virtual void sendUdpPacket(std::string_view text) = 0;
    virtual void setOnlineGame() = 0;
    virtual void sendMatchInput() = 0;
    virtual void applySnapshot() = 0;
    // Gives the current match up: five forfeit datagrams (the pause menu's second press, a notice
    // that enters another match). By default each is built here and sent through sendUdpPacket;
    // nothing while no code is held.
    virtual void sendForfeit();
    static constexpr int32_t FORFEIT_DATAGRAMS = 5;
    // A datagram about one match, as the builder writes it.
    using MatchDatagram = std::string_view (link::LinkDatagramBuilder::*)(const link::Sender&, int64_t);
    // Sends `copies` of the datagram `kind` about Skyloftball::currentMatchId from the signed-in
    // player, built with `datagrams`, through sendUdpPacket; nothing while no code is held.
    void sendAsPlayer(link::LinkDatagramBuilder& datagrams, MatchDatagram kind, int32_t copies = 1);
    virtual void setLobby() = 0;
    virtual void lobby() = 0;
    // Every frame of a won level's result screen once its time is settled: the mail request to
    // the web service once per win, then the announcements to the match server until its stop
    // answers arrive (Skyloftball::announcedLevel names `level` for them).
    virtual void tellFriends(int32_t level) = 0;
    // The last release of dispose: closes the secured connection and the socket ("Stopped" under
    // "Main UDP Thread" when the connection existed), or only the socket. May throw.
    virtual void close() = 0;
};

// Boards, lists, tournaments, notices and the notification settings.
class OnlineScreens
{
public:
    virtual ~OnlineScreens() = default;
    virtual void setLeaderboard(std::u16string_view mode) = 0;
    virtual void leaderboard(std::u16string_view mode) = 0;
    virtual void confirmTournament(bool created) = 0;
    virtual void tournamentOverview() = 0;
    // The end of every frame: shows the head of the pending notices when the frame allows it.
    // By default the builders below are chosen by the head record's keys.
    virtual void showPendingNotice();
    // Exit (the context current): frees the GL objects the screens share across scenes.
    virtual void releaseResources() {}
    // The reply listener of the notification settings (label "notifications in setNotifications").
    virtual std::unique_ptr<ReplyListener> notificationSettingsLoader() = 0;
    virtual void notifications() = 0;
    virtual void addBlockedMatchNotice() = 0;
    virtual void addMatchDefaultWinnerNotice() = 0;
    virtual void addMatchWarning() = 0;
    virtual void addMatchNotification() = 0;
    virtual void addMatchConfirmation() = 0;
    virtual void addNewLevelNotice() = 0;
    virtual void addBeatenNotice() = 0;
    virtual void addTourneyDefaultWinnerNotice() = 0;
    virtual void addTourneyAdvanceNotice() = 0;
    virtual void addTourneyWinnerNotice() = 0;
    virtual void addTourneyOpponentNotice() = 0;
};

// The local two-player match and the single-player levels, with the members they own.
class Matches
{
public:
    virtual ~Matches() = default;
    virtual void setGame() = 0;
    virtual void twoPlayerGame() = 0;
    // The attract match behind the main menu, replacing (and disposing) the earlier members.
    virtual void setAttractGame() = 0;
    // `next` first moves on to the next level.
    virtual void setSinglePlayerGame(bool next) = 0;
    // The level as with next clear, against `timeLimit` frames (a timed scene). A name of its
    // own, since a literal would pick the flag's overload. The frame sets timerMilliSecs after it.
    virtual void setTimedSinglePlayerGame(int32_t /*timeLimit*/) { setSinglePlayerGame(false); }
    virtual void onePlayerGame() = 0;
    // The team releases of dispose: every member of team 1, then of team 2. May throw.
    virtual void disposeMembers() = 0;
    // Whether the last set-up was a level (its rain rows exist).
    virtual bool lastSetUpWasLevel() const = 0;
};

// The five together, as the game receives them.
struct Services
{
    std::unique_ptr<OnlineService> online;
    std::unique_ptr<Menus> menus;
    std::unique_ptr<MatchLink> link;
    std::unique_ptr<OnlineScreens> onlineScreens;
    std::unique_ptr<Matches> matches;

    // The production offline services (OfflineServices.hpp) for every slot left empty.
    static Services withOfflineServices(Services given = {});
};

} // namespace skyloftball
