#pragma once

// The game's production offline services: what the shipped game runs on for every slot of
// Services that the launcher leaves empty (the game's own tests build it so too), and the bases of
// the real match link (SessionMatchLink) and main menu (MainMenu). With them the game runs
// offline: the match link finds no site to reach and starts nothing, every web request fails at
// once without sending anything, and every screen that cannot be reached offline raises a
// StateError naming itself.
// Main thread only.

#include "game/Services.hpp"

namespace skyloftball
{

class OfflineOnlineService : public OnlineService
{
public:
    void getUser(const std::u16string& code, std::unique_ptr<ReplyListener> listener) override;
    void getData(std::u16string_view column, std::unique_ptr<ReplyListener> listener) override;
    void set(bool flag) override;
    void ensureMatchLeft() override;
    void setUpLUMCodeFileChooser() override;
    void setUpSaveLUMCodeFileChooser() override;
};

class OfflineMenus : public Menus
{
public:
    // Marks the menu built; mainMenu clears the screen to the field colour.
    void mainMenuSetup() override;
    void mainMenu() override;
    void twoPlayerConfig(int32_t next) override;
    void colorOnlyConfig(int32_t next) override;
    void levelSelect() override;
    void multiplayerMenu() override;
    void onlineMultiplayerMenu() override;
    void congratulate() override;
    void setUpPlayer1FileChooser(int32_t next) override;
    void setUpPlayer2FileChooser() override;
};

class OfflineMatchLink : public MatchLink
{
public:
    // Probes the site setting: empty, so it logs "Could not connect to website: " and the reason
    // under "Error" and leaves the game offline.
    void bringUp() override;
    void sendUdpPacket(std::string_view text) override;
    void setOnlineGame() override;
    void sendMatchInput() override;
    void applySnapshot() override;
    void setLobby() override;
    void lobby() override;
    // Offline there is nobody to tell: nothing.
    void tellFriends(int32_t level) override;
    void close() override;
};

class OfflineOnlineScreens : public OnlineScreens
{
public:
    void setLeaderboard(std::u16string_view mode) override;
    void leaderboard(std::u16string_view mode) override;
    void confirmTournament(bool created) override;
    void tournamentOverview() override;
    std::unique_ptr<ReplyListener> notificationSettingsLoader() override;
    void notifications() override;
    void addBlockedMatchNotice() override;
    void addMatchDefaultWinnerNotice() override;
    void addMatchWarning() override;
    void addMatchNotification() override;
    void addMatchConfirmation() override;
    void addNewLevelNotice() override;
    void addBeatenNotice() override;
    void addTourneyDefaultWinnerNotice() override;
    void addTourneyAdvanceNotice() override;
    void addTourneyWinnerNotice() override;
    void addTourneyOpponentNotice() override;
};

class OfflineMatches : public Matches
{
public:
    void setGame() override;
    void twoPlayerGame() override;
    void setAttractGame() override;
    void setSinglePlayerGame(bool next) override;
    void onePlayerGame() override;
    void disposeMembers() override {}
    bool lastSetUpWasLevel() const override { return false; }
};

} // namespace skyloftball
