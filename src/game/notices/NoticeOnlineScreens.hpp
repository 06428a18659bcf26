#pragma once

// The online screens with the notice screens in place of the offline ones: the notice dialogs and
// the notification settings go to NoticeScreens, the rest stays offline. Owned by the game
// in its onlineScreens slot; main thread only.

#include "game/OfflineServices.hpp"
#include "game/notices/NoticeScreens.hpp"

namespace skyloftball
{

class NoticeOnlineScreens : public OfflineOnlineScreens
{
public:
    void showPendingNotice() override { notices.showPendingNotice(); }
    void releaseResources() override { notices.release(); }
    std::unique_ptr<ReplyListener> notificationSettingsLoader() override
    {
        return notices.notificationSettingsLoader();
    }
    void notifications() override { notices.notifications(); }
    void addBlockedMatchNotice() override { notices.addBlockedMatchNotice(); }
    void addMatchDefaultWinnerNotice() override { notices.addMatchDefaultWinnerNotice(); }
    void addMatchWarning() override { notices.addMatchWarning(); }
    void addMatchNotification() override { notices.addMatchNotification(); }
    void addMatchConfirmation() override { notices.addMatchConfirmation(); }
    void addNewLevelNotice() override { notices.addNewLevelNotice(); }
    void addBeatenNotice() override { notices.addBeatenNotice(); }
    void addTourneyDefaultWinnerNotice() override { notices.addTourneyDefaultWinnerNotice(); }
    void addTourneyAdvanceNotice() override { notices.addTourneyAdvanceNotice(); }
    void addTourneyWinnerNotice() override { notices.addTourneyWinnerNotice(); }
    void addTourneyOpponentNotice() override { notices.addTourneyOpponentNotice(); }

    NoticeScreens notices;
};

} // namespace skyloftball
