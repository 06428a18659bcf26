#pragma once

// The notice screens: the head of the pending notices shown as a modal dialog over any screen,
// its buttons and the match entry behind "Enter Match", and the notification settings (scenes 43
// and 44).
//
// Ownership: every dialog's widgets, styles, drawables and listeners pass to the game's scene
// owner, so a scene change takes them with the old screen while the record stays queued. The
// 1 x 1 background texture of each frisbee colour and the button font of each scale belong to
// this object and are shared by every dialog: rebuilding a dialog makes no GL object. `release`
// frees them with the context current. Main thread only, but for the reply listeners.

#include "game/Services.hpp"
#include "game/base/ReplyListener.hpp"
#include "game/link/LinkDatagrams.hpp"
#include "game/notices/NoticeTexts.hpp"
#include "graphics/Color.hpp"
#include "scene/utils/ChangeListener.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zid
{
class BitmapFont;
class Dialog;
class Texture;
class TextureRegion;
class TextButton;
} // namespace zid

namespace skyloftball
{

class NoticeScreens
{
public:
    // Pending answers waiting for the match server's acknowledgement: at most this many, each
    // dropped (one log line) once unacknowledged for ANSWER_LIFETIME_MILLIS.
    static constexpr size_t MAX_PENDING_ANSWERS = 32;
    static constexpr int64_t ANSWER_LIFETIME_MILLIS = 60000;
    static constexpr std::u16string_view LOG_TAG = u"Notices";
    static constexpr std::u16string_view MATCH_INFO_LABEL = u"matchinfo from Enter Match button";
    static constexpr std::u16string_view SETTINGS_LABEL = u"notifications in setNotifications";
    static constexpr std::u16string_view CONFIRM_LOSS = u"Confirm Curent Loss";
    // The dialog's common form: bottom-left corner and size on the 640 x 480 button stage.
    static constexpr float DIALOG_X = 130;
    static constexpr float DIALOG_Y = 300;

    NoticeScreens();
    ~NoticeScreens();
    NoticeScreens(const NoticeScreens&) = delete;
    NoticeScreens& operator=(const NoticeScreens&) = delete;

    // The end of every frame: drops answers too long unacknowledged, then shows the head record
    // when no dialog is shown, a profile is loaded and the scene is neither a chooser (6..10) nor
    // a timed level before its picture was chosen.
    void showPendingNotice();

    // The eleven dialogs; each reads the head record, builds its dialog and sets
    // Skyloftball::firstNotificationShowing. Nothing when the list is empty.
    void addBlockedMatchNotice() { build(notices::NoticeKind::BlockedMatch); }
    void addMatchDefaultWinnerNotice() { build(notices::NoticeKind::MatchDefaultWinner); }
    void addMatchWarning() { build(notices::NoticeKind::MatchWarning); }
    void addMatchNotification() { build(notices::NoticeKind::MatchRequest); }
    void addMatchConfirmation() { build(notices::NoticeKind::MatchConfirmation); }
    void addNewLevelNotice() { build(notices::NoticeKind::NewLevel); }
    void addBeatenNotice() { build(notices::NoticeKind::Beaten); }
    void addTourneyDefaultWinnerNotice() { build(notices::NoticeKind::TourneyDefaultWinner); }
    void addTourneyAdvanceNotice() { build(notices::NoticeKind::TourneyAdvance); }
    void addTourneyWinnerNotice() { build(notices::NoticeKind::TourneyWinner); }
    void addTourneyOpponentNotice() { build(notices::NoticeKind::TourneyOpponent); }

    // The three notice buttons, children of `dialog` at places relative to its bottom-left
    // corner; each plays the click sound before `listener` runs.
    zid::TextButton* addOkayButton(zid::Dialog& dialog, float x, float y,
                                   const std::optional<zid::Color>& color,
                                   const std::optional<zid::Color>& hover,
                                   std::unique_ptr<zid::ChangeListener> listener);
    zid::TextButton* addEnterMatchButton(zid::Dialog& dialog, float x, const std::optional<zid::Color>& color,
                                         const std::optional<zid::Color>& hover,
                                         std::unique_ptr<zid::ChangeListener> listener);
    zid::TextButton* addBusyButton(zid::Dialog& dialog, const std::optional<zid::Color>& color,
                                   const std::optional<zid::Color>& hover,
                                   std::unique_ptr<zid::ChangeListener> listener);

    // Scene 43's reply listener and scene 44's frame.
    std::unique_ptr<ReplyListener> notificationSettingsLoader();
    void notifications();

    // Queues "coming" false for `matchId` given by `forName` (an id already queued keeps its
    // place); false, with a log line, when MAX_PENDING_ANSWERS are queued already. Takes the lock.
    static bool queueAnswer(int64_t matchId, const std::u16string& forName, int64_t nowMillis);
    // Drops every answer queued before nowMillis - ANSWER_LIFETIME_MILLIS. Takes the lock.
    static void expireAnswers(int64_t nowMillis);
    // Steady milliseconds; tests replace it.
    static inline std::function<int64_t()> clock;

    // The dialog on the stage, or none: a scene change takes it away with the old screen.
    static zid::Dialog* shownDialog() noexcept;
    // GL objects held for every dialog: background textures and button fonts.
    size_t sharedResourceCount() const noexcept { return backgrounds.size() + fonts.size(); }
    // Frees the shared textures and fonts (the context current).
    void release();

    // What "Enter Match" does, apart from the press rule. Main thread.
    void enterMatch(const link::NoticeRecord& record, std::u16string_view matchType, uint64_t build);
    // Removes the record with `serial` wherever it stands, remembering it for a moment (see
    // Skyloftball::recentNotices); nothing when it is gone. Takes the lock.
    static void removeRecord(uint64_t serial);
    // Takes the dialog of build `build` off the stage, when it is still the one shown.
    static void closeDialog(uint64_t build);
    static uint64_t shownBuild() noexcept { return shownBuild_; }

private:
    struct Background
    {
        std::unique_ptr<zid::Texture> texture;
        std::unique_ptr<zid::TextureRegion> region;
    };

    void build(notices::NoticeKind kind);
    zid::TextButton* addNoticeButton(zid::Dialog& dialog, std::u16string_view text, float scale, float x,
                                     float y, const std::optional<zid::Color>& color,
                                     const std::optional<zid::Color>& hover,
                                     std::unique_ptr<zid::ChangeListener> listener);
    zid::BitmapFont& buttonFont(float scale);
    zid::TextureRegion& background(const zid::Color& color);
    // Sends one datagram of the match link for the current match.
    void sendLinkDatagram(MatchLink::MatchDatagram kind);

    std::map<int32_t, Background> backgrounds;
    std::map<float, std::unique_ptr<zid::BitmapFont>> fonts;
    link::LinkDatagramBuilder datagrams;

    static inline zid::Dialog* shown = nullptr;
    static inline uint64_t shownBuild_ = 0;
    static inline uint64_t builds = 0;
};

} // namespace skyloftball
