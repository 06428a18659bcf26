/*
 * Shows the front record of the notice queue as a dialog, carries out what its buttons ask, and
 * draws the pages of notification settings. showPendingNotice() decides whether a dialog may
 * appear and build() makes it; its listeners carry the record's serial, or a copy of the record,
 * and a build number, with which they later remove the record and close the right dialog. Entering
 * a match goes through a web request whose reply posts a task that changes the scene. The notice
 * queue and the waiting answers are guarded by noticeLock, and firstNotificationShowing holds back
 * a second dialog.
 */
#include "game/notices/NoticeScreens.hpp"

#include "Application.hpp"
#include "Files.hpp"
#include "Zid.hpp"
#include "audio/Sound.hpp"
#include "files/FileHandle.hpp"
#include "game/ScreenHelpers.hpp"
#include "game/Skyloftball.hpp"
#include "game/link/NoticeQueue.hpp"
#include "game/match/SessionMatchLink.hpp"
#include "game/online/OnlineClient.hpp"
#include "graphics/Pixmap.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/BitmapFontCache.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/Dialog.hpp"
#include "scene/ui/Label.hpp"
#include "scene/ui/TextButton.hpp"
#include "scene/utils/TiledDrawable.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <utility>

namespace skyloftball
{

namespace
{

using notices::NoticeButtonKind;
using notices::NoticeKind;

// Milliseconds of a clock that never runs backwards. Its zero point has no meaning, so the value
// is fit only for differences, as in expireAnswers().
int64_t steadyMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Queueing and expiring both read the time here, so that their difference makes sense; a clock set
// in NoticeScreens::clock replaces the steady one for both.
int64_t nowMillis()
{
    return NoticeScreens::clock ? NoticeScreens::clock() : steadyMillis();
}

// Null when the online service in use is not an OnlineClient. Each caller tests for that and skips
// its web call.
OnlineClient* client()
{
    return dynamic_cast<OnlineClient*>(&Skyloftball::onlineService());
}

void log(std::u16string_view message)
{
    if (zid::Zid::app != nullptr)
    {
        zid::Zid::app->log(NoticeScreens::LOG_TAG, message);
    }
}

std::u16string idText(int64_t id)
{
    return zid::fromUtf8(std::to_string(id));
}

// The number may be stored as 64 or 32 bits wide; both are accepted. A missing value or one of
// another type gives 0, which enterMatch() also treats as "no match" when it looks at the current
// id.
int64_t matchIdOf(const link::NoticeRecord& record)
{
    const auto found = record.values.find(std::u16string_view(u"match_id"));
    if (found == record.values.end())
    {
        return 0;
    }
    if (const auto* wide = std::get_if<int64_t>(&found->second))
    {
        return *wide;
    }
    if (const auto* narrow = std::get_if<int32_t>(&found->second))
    {
        return *narrow;
    }
    return 0;
}

// A dialog's style with the drawable it points at: the style holds pointers only.
struct DialogParts
{
    // Only the drawable is made here. The style is filled in by build() once the object has its
    // final place, because it points at the tiled member beside it; moving the object afterwards
    // would leave that pointer behind.
    explicit DialogParts(zid::TextureRegion& region) : tiled(&region) {}
    zid::TiledDrawable tiled;
    zid::WindowStyle style;
};

class NoticeOkayListener : public zid::ChangeListener
{
public:
    NoticeOkayListener(uint64_t serial_, uint64_t build_) : serial(serial_), build(build_) {}
    void changed(ChangeEvent&, zid::Actor*) override
    {
        // The record leaves the queue before the flag is cleared, or the next showPendingNotice()
        // could show the same notice again. closeDialog() must also come before the flag, because
        // it does nothing once firstNotificationShowing is false.
        NoticeScreens::removeRecord(serial);
        NoticeScreens::closeDialog(build);
        Skyloftball::firstNotificationShowing = false;
    }

private:
    uint64_t serial;
    uint64_t build;
};

class NoticeBusyListener : public zid::ChangeListener
{
public:
    NoticeBusyListener(link::NoticeRecord record_, uint64_t build_)
        : record(std::move(record_)), build(build_)
    {
    }
    void changed(ChangeEvent&, zid::Actor*) override
    {
        // The listener works on its own copy of the record, so the match id and the name stay
        // readable after the queue has lost the original.
        NoticeScreens::removeRecord(record.serial);
        const int64_t matchId = matchIdOf(record);
        if (OnlineClient* web = client())
        {
            web->denyMatch(matchId);
        }
        NoticeScreens::closeDialog(build);
        // The refusal goes out twice over: to the web service above, and into the table of waiting
        // answers here, stamped with the time from which its lifetime counts. A full table refuses
        // it with a log line, and the dialog is closed all the same.
        NoticeScreens::queueAnswer(matchId, record.forName, nowMillis());
        Skyloftball::firstNotificationShowing = false;
    }

private:
    link::NoticeRecord record;
    uint64_t build;
};

// "Enter Match" of the warning and of the request: one press enters, but during a live online
// match the first press only asks for confirmation and the second gives that match up first.
class MatchEnterListener : public zid::ChangeListener
{
public:
    // Holds a reference to the NoticeScreens that built the dialog and a view of the match type,
    // not copies: both must outlive the listener.
    MatchEnterListener(NoticeScreens& screens_, link::NoticeRecord record_, std::u16string_view matchType_,
                       uint64_t build_)
        : screens(screens_), record(std::move(record_)), matchType(matchType_), build(build_)
    {
    }
    void changed(ChangeEvent&, zid::Actor*) override
    {
        // Scene 15 with online set is the live online match. Anywhere else nothing is lost by
        // leaving, so the first press enters.
        if (Skyloftball::scene != 15 || !Skyloftball::online)
        {
            screens.enterMatch(record, matchType, build);
            return;
        }
        if (!Skyloftball::askedConfirmation2)
        {
            // The flag is shared by all dialogs and not kept per listener; build() clears it when
            // it adds a new "Enter Match" button, so a press on an old dialog does not count for
            // the next.
            Skyloftball::askedConfirmation2 = true;
            if (Skyloftball::enterMatchButton != nullptr)
            {
                Skyloftball::enterMatchButton->setText(NoticeScreens::CONFIRM_LOSS);
            }
            return;
        }
        // Cleared before the forfeit is sent. Should the match information fail to arrive and the
        // player press again, the test at the top then goes straight to enterMatch() and no second
        // forfeit is sent.
        Skyloftball::online = false;
        // Set by the constructor of NoticeScreens and emptied by its destructor. Calling an empty
        // std::function throws, so a press needs a living NoticeScreens.
        forfeit();
        if (OnlineClient* web = client())
        {
            web->updateMembership(Skyloftball::matchHost, true);
        }
        screens.enterMatch(record, matchType, build);
    }

    // The running match's forfeit, sent as the match link sends it.
    static inline std::function<void()> forfeit;

private:
    NoticeScreens& screens;
    link::NoticeRecord record;
    std::u16string_view matchType;
    uint64_t build;
};

// Neither this class nor MatchRequestEnterListener adds behaviour: both inherit the constructor
// and the press handling. build() takes this one for a match warning and the other one for the
// remaining notices with an "Enter Match" button.
class MatchWarningEnterListener : public MatchEnterListener
{
    using MatchEnterListener::MatchEnterListener;
};

class MatchRequestEnterListener : public MatchEnterListener
{
    using MatchEnterListener::MatchEnterListener;
};

// The match information behind "Enter Match": read on the worker, applied by one posted task
// while the scene of the press is still shown (else only the label goes, and the record stays
// for another press). The task removes the record its dialog was built for, wherever it stands.
class EnterMatchReplyListener : public ReplyListener
{
public:
    // Takes plain values out of the record and turns the match type into a flag, so the reply,
    // which may come much later, depends neither on the record nor on the text behind the view.
    EnterMatchReplyListener(link::NoticeRecord record_, std::u16string_view matchType_, uint64_t build_,
                            int32_t from_)
        : ReplyListener(std::u16string(NoticeScreens::MATCH_INFO_LABEL)), serial(record_.serial),
          matchId(matchIdOf(record_)), tournament(matchType_ == u"tournament"), build(build_), from(from_)
    {
    }

    void replied(int32_t status, std::u16string_view body) override
    {
        if (status == 200)
        {
            std::optional<notices::MatchInfo> info = notices::readMatchInfo(body);
            // A reply with status 200 but an unreadable body is logged and then handed to the base
            // class as a failed request; no scene change is posted.
            if (!info)
            {
                zid::Zid::app->log(u"getData", u"Failed: Unreadable reply when getting " + getLabel());
                ReplyListener::failed();
                return;
            }
            // The task captures copies and not this, so the listener may be gone by the time it
            // runs. The game state is written inside the task and not in replied() itself.
            zid::Zid::app->postRunnable(
                [label_ = getLabel(), info = std::move(*info), serial_ = serial, id = matchId,
                 tournament_ = tournament, build_ = build, from_ = from]
                {
                    removeLabel(label_);
                    if (Skyloftball::scene != from_)
                    {
                        return;
                    }
                    // Same order as in the button listeners: the dialog is closed while the flag
                    // is still set, since closeDialog() tests it.
                    NoticeScreens::closeDialog(build_);
                    Skyloftball::firstNotificationShowing = false;
                    Skyloftball::isTourney = tournament_;
                    Skyloftball::deletedMatch = false;
                    Skyloftball::matchEnded = false;
                    NoticeScreens::removeRecord(serial_);
                    Skyloftball::currentMatchId = id;
                    // Loaded once, so that the null test and the comparison see the same name.
                    // Without a name the player counts as a guest, not as the host.
                    const auto player = Skyloftball::name.load();
                    Skyloftball::matchHost = player != nullptr && *player == info.host;
                    Skyloftball::onlineMatchTeamSize = info.teamSize;
                    Skyloftball::onlineMatchScoreLimit = info.scoreLimit;
                    Skyloftball::startingPlayer = info.startingPlayer;
                    // Asked for last, when the match id, the host flag, the team size, the score
                    // limit and the starting player are in place for the scene.
                    Skyloftball::changeScene(37);
                });
            return;
        }
        // A match gone (404) or one that can no longer be entered: the lobby of this match says
        // which, never the lobby of the match played before.
        zid::Zid::app->postRunnable(
            [label_ = getLabel(), deleted = status == 404, serial_ = serial, id = matchId, build_ = build,
             from_ = from]
            {
                removeLabel(label_);
                if (Skyloftball::scene != from_)
                {
                    return;
                }
                NoticeScreens::closeDialog(build_);
                Skyloftball::firstNotificationShowing = false;
                Skyloftball::currentMatchId = id;
                Skyloftball::matchHost = false;
                // Exactly one of the two flags ends up true: status 404 gives deletedMatch, while
                // another status such as 409 gives matchEnded.
                Skyloftball::deletedMatch = deleted;
                Skyloftball::matchEnded = !deleted;
                NoticeScreens::removeRecord(serial_);
                Skyloftball::changeScene(23);
            });
    }

private:
    uint64_t serial;
    int64_t matchId;
    bool tournament;
    uint64_t build;
    int32_t from;
};

class NotificationSettingsLoader : public ReplyListener
{
public:
    explicit NotificationSettingsLoader(int32_t from_)
        : ReplyListener(std::u16string(NoticeScreens::SETTINGS_LABEL)), from(from_)
    {
    }

    void replied(int32_t status, std::u16string_view body) override
    {
        // Stays empty for a status other than 200 and for a body that cannot be read. The task
        // then leaves the list already held as it is and still opens the page.
        std::optional<std::vector<bool>> values;
        if (status == 200)
        {
            values = notices::readNotificationSettings(body);
        }
        // Mutable, because the captured list is moved into notificationResults and not copied. The
        // list is stored even when the player has left the scene; only the scene change depends on
        // that.
        zid::Zid::app->postRunnable(
            [label_ = getLabel(), values = std::move(values), from_ = from]() mutable
            {
                removeLabel(label_);
                if (values)
                {
                    Skyloftball::notificationResults = std::move(*values);
                }
                show(from_);
            });
    }

    // A fetch that failed shows the list held (none: "Back" only), so scene 43 never strands the
    // player.
    void failed() override
    {
        zid::Zid::app->postRunnable(
            [label_ = getLabel(), from_ = from]
            {
                removeLabel(label_);
                show(from_);
            });
    }

private:
    static void show(int32_t from_)
    {
        // Opens the page only for a player who is still where the request was made, so a late
        // reply does not pull anyone out of another scene.
        if (Skyloftball::scene == from_)
        {
            Skyloftball::changeScene(44);
        }
    }

    int32_t from;
};

class NotificationPageBackListener : public zid::ChangeListener
{
public:
    void changed(ChangeEvent&, zid::Actor*) override
    {
        // Page and first index move together, seven settings a page: from page 2 with index 14
        // this goes to page 1 with index 7. On page 0 the button leaves for scene 1.
        if (Skyloftball::notificationPage > 0)
        {
            --Skyloftball::notificationPage;
            Skyloftball::notificationInd -= 7;
            Skyloftball::changeScene(44);
            return;
        }
        Skyloftball::changeScene(1);
    }
};

class NotificationPageNextListener : public zid::ChangeListener
{
public:
    void changed(ChangeEvent&, zid::Actor*) override
    {
        // No upper limit is tested here; notifications() adds the "Next" button only when the list
        // goes on past the current page.
        ++Skyloftball::notificationPage;
        Skyloftball::notificationInd += 7;
        Skyloftball::changeScene(44);
    }
};

class NotificationToggleListener : public zid::ChangeListener
{
public:
    explicit NotificationToggleListener(std::u16string_view kind_) : kind(kind_) {}
    void changed(ChangeEvent&, zid::Actor*) override
    {
        if (OnlineClient* web = client())
        {
            // The call names the setting but carries no value, and the list held in
            // notificationResults is not changed here.
            web->configureNotification(kind);
        }
    }

private:
    std::u16string_view kind;
};

class SendNotificationsToggleListener : public zid::ChangeListener
{
public:
    void changed(ChangeEvent&, zid::Actor*) override
    {
        // This setting also has a local flag, which flips even when there is no web client to
        // tell.
        Skyloftball::sendNotifications = !Skyloftball::sendNotifications;
        if (OnlineClient* web = client())
        {
            web->configureNotification(u"send_notifications");
        }
    }
};

// The fifteen settings in the web service's order, with their caption colours.
struct Setting
{
    // The colours are held as pointers, so a page reads their values when it is built and not when
    // the table is initialised.
    std::u16string_view label;
    std::u16string_view kind;
    std::optional<zid::Color>* color;
    std::optional<zid::Color>* over;
};

// notifications() pairs entry i with results[i] and gives index 14 its own listener. Moving an
// entry would put "On" or "Off" beside the wrong caption, or tie a row to the wrong listener.
const Setting SETTINGS[15] = {
    {u"Match Emails: ", u"email_match", &Skyloftball::col4, &Skyloftball::col2},
    {u"Match Notifications: ", u"inapp_match", &Skyloftball::col3, &Skyloftball::frisbeeCol},
    {u"Tournament Emails: ", u"email_tourney", &Skyloftball::col, &Skyloftball::col4},
    {u"Tournament Notifications: ", u"inapp_tourney", &Skyloftball::col2, &Skyloftball::col3},
    {u"Beaten Level Emails: ", u"email_beatenlevel", &Skyloftball::frisbeeCol, &Skyloftball::col},
    {u"Beaten Level Notifications: ", u"inapp_beatenlevel", &Skyloftball::col2, &Skyloftball::col3},
    {u"New HSPL Emails: ", u"email_newhspl", &Skyloftball::col4, &Skyloftball::frisbeeCol},
    {u"New HSPL Notifications: ", u"inapp_newhspl", &Skyloftball::col, &Skyloftball::col2},
    {u"Tournament Winner Emails: ", u"email_tourneywin", &Skyloftball::frisbeeCol, &Skyloftball::col3},
    {u"Tournament Winner Notifications: ", u"inapp_tourneywin", &Skyloftball::col4, &Skyloftball::col3},
    {u"Match Default Winner Emails: ", u"email_defaultwinmatch", &Skyloftball::col2,
     &Skyloftball::frisbeeCol},
    {u"Match Default Winner Notifications: ", u"inapp_defaultwinmatch", &Skyloftball::col,
     &Skyloftball::col3},
    {u"Tournament Default Winner Emails: ", u"email_defaultwintourney", &Skyloftball::col4,
     &Skyloftball::col},
    {u"Tournament Default Winner Notifications: ", u"inapp_defaultwintourney", &Skyloftball::col2,
     &Skyloftball::col4},
    {u"Send Notifications: ", u"send_notifications", &Skyloftball::col3, &Skyloftball::col2},
};

} // namespace

NoticeScreens::NoticeScreens()
{
    // The function is static and so shared: with two NoticeScreens alive, the end of either would
    // empty it for both. It looks up the match link at each call and so uses the one current at
    // the press.
    MatchEnterListener::forfeit = [] { Skyloftball::matchLink().sendForfeit(); };
}

NoticeScreens::~NoticeScreens()
{
    MatchEnterListener::forfeit = nullptr;
    // No GL call here (the context may be gone): release() frees the objects.
    for (auto& entry : backgrounds)
    {
        // unique_ptr::release() gives the pointer up without running the destructor, unlike
        // reset(). After a call of NoticeScreens::release() both maps are empty and the loops do
        // nothing.
        static_cast<void>(entry.second.texture.release());
    }
    for (auto& entry : fonts)
    {
        static_cast<void>(entry.second.release());
    }
}

void NoticeScreens::release()
{
    for (auto& entry : backgrounds)
    {
        // The region was made from the texture's pointer, so it goes first. Clearing the maps
        // afterwards makes a second call harmless and lets background() build its entries anew.
        // Dialogs built earlier draw with these textures and must not be shown any more.
        entry.second.region.reset();
        entry.second.texture->dispose();
        entry.second.texture.reset();
    }
    backgrounds.clear();
    for (auto& entry : fonts)
    {
        entry.second->dispose();
    }
    fonts.clear();
}

void NoticeScreens::showPendingNotice()
{
    // Comes before the early returns, so that waiting answers also run out while a dialog is open
    // or a scene holds notices back.
    expireAnswers(nowMillis());
    const int32_t now = Skyloftball::scene;
    // Notices wait while a dialog is open, until enough objects are loaded, during scenes 6 to 10,
    // and from scene 60 on until the file chooser is done with. In scene 61, for instance, a
    // notice shows only once pastFileChooser is true. The record stays in the queue meanwhile.
    if (Skyloftball::firstNotificationShowing ||
        static_cast<int32_t>(Skyloftball::loadedObjects.size()) < Skyloftball::REQUIRED_LOAD_OBJECTS ||
        (now >= 6 && now <= 10) || (now >= 60 && !Skyloftball::pastFileChooser))
    {
        return;
    }
    std::optional<NoticeKind> kind;
    {
        // Held just for this look at the queue. build() takes the same lock, and a std::mutex must
        // not be locked twice by one thread, so the block ends before the call.
        std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
        if (Skyloftball::notifications_.empty())
        {
            return;
        }
        kind = notices::kindOf(Skyloftball::notifications_.front());
    }
    if (kind)
    {
        build(*kind);
    }
}

void NoticeScreens::build(NoticeKind kind)
{
    link::NoticeRecord record;
    {
        // The queue was unlocked since showPendingNotice() looked at it, so it is tested again.
        // The copy lets the rest of the build run without the lock.
        std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
        if (Skyloftball::notifications_.empty())
        {
            return;
        }
        record = Skyloftball::notifications_.front();
    }
    const notices::NoticeLayout layout = notices::layoutOf(kind, record);
    // A fresh number for each dialog. The listeners get it so that closeDialog() can tell their
    // dialog from a newer one.
    const uint64_t build_ = ++builds;

    // The dialog gets a pointer to the style, and the style one to the drawable, so the scene
    // owner keeps all of it together with the dialog.
    auto* parts = Skyloftball::sceneOwner.keep(
        std::make_unique<DialogParts>(background(Skyloftball::frisbeeCol.value_or(zid::Color::WHITE))));
    parts->style = zid::WindowStyle(&Skyloftball::text->getFont(),
                                    Skyloftball::screenCol.value_or(zid::Color::WHITE), &parts->tiled);
    auto* dialog = Skyloftball::sceneOwner.keep(std::make_unique<zid::Dialog>(layout.message, &parts->style));
    dialog->setPosition(DIALOG_X, DIALOG_Y);
    dialog->getTitleTable().padTop(layout.topPad);
    dialog->getTitleTable().padLeft(20);
    dialog->getTitleTable().center();
    dialog->getTitleLabel().setFontScale(0.7f);
    dialog->sizeBy(250, 15);

    const bool warning = kind == NoticeKind::MatchWarning;
    for (size_t i = 0; i < layout.buttonCount; ++i)
    {
        const notices::NoticeButton& place = layout.buttons[i];
        switch (place.kind)
        {
        case NoticeButtonKind::Okay:
            addOkayButton(*dialog, place.x, place.y, Skyloftball::col, Skyloftball::col3,
                          std::make_unique<NoticeOkayListener>(record.serial, build_));
            break;
        case NoticeButtonKind::EnterMatch:
        {
            std::unique_ptr<zid::ChangeListener> listener;
            if (warning)
            {
                listener =
                    std::make_unique<MatchWarningEnterListener>(*this, record, layout.matchType, build_);
            }
            else
            {
                listener =
                    std::make_unique<MatchRequestEnterListener>(*this, record, layout.matchType, build_);
            }
            // Every build starts the two-press rule afresh.
            Skyloftball::askedConfirmation2 = false;
            // Remembered so that the first press during a live match can change the caption of
            // this button.
            Skyloftball::enterMatchButton =
                addEnterMatchButton(*dialog, place.x, warning ? Skyloftball::col2 : Skyloftball::col,
                                    warning ? Skyloftball::col4 : Skyloftball::col3, std::move(listener));
            break;
        }
        case NoticeButtonKind::Busy:
            addBusyButton(*dialog, Skyloftball::col2, Skyloftball::col4,
                          std::make_unique<NoticeBusyListener>(record, build_));
            break;
        }
    }
    Skyloftball::screen->addActor(dialog);
    // These three belong together: closeDialog() acts only if the flag is set, the number matches
    // and the pointer is not null.
    shown = dialog;
    shownBuild_ = build_;
    Skyloftball::firstNotificationShowing = true;
}

zid::TextButton* NoticeScreens::addOkayButton(zid::Dialog& dialog, float x, float y,
                                              const std::optional<zid::Color>& color,
                                              const std::optional<zid::Color>& hover,
                                              std::unique_ptr<zid::ChangeListener> listener)
{
    return addNoticeButton(dialog, u"Okay", 0.8f, x, y, color, hover, std::move(listener));
}

zid::TextButton* NoticeScreens::addEnterMatchButton(zid::Dialog& dialog, float x,
                                                    const std::optional<zid::Color>& color,
                                                    const std::optional<zid::Color>& hover,
                                                    std::unique_ptr<zid::ChangeListener> listener)
{
    return addNoticeButton(dialog, u"Enter Match", 0.7f, x, 20, color, hover, std::move(listener));
}

zid::TextButton* NoticeScreens::addBusyButton(zid::Dialog& dialog, const std::optional<zid::Color>& color,
                                              const std::optional<zid::Color>& hover,
                                              std::unique_ptr<zid::ChangeListener> listener)
{
    return addNoticeButton(dialog, u"I'm busy", 0.7f, 270, 20, color, hover, std::move(listener));
}

// The three kinds of button end here and differ in caption, font scale and place. The button is
// returned because build() needs the one for "Enter Match" later.
zid::TextButton* NoticeScreens::addNoticeButton(zid::Dialog& dialog, std::u16string_view text, float scale,
                                                float x, float y, const std::optional<zid::Color>& color,
                                                const std::optional<zid::Color>& hover,
                                                std::unique_ptr<zid::ChangeListener> listener)
{
    zid::TextButton* button = makeTextButton(text, buttonFont(scale), color, hover, std::move(listener));
    button->setPosition(x, y);
    dialog.addActor(button);
    return button;
}

zid::BitmapFont& NoticeScreens::buttonFont(float scale)
{
    return buttonFontIn(fonts, scale);
}

zid::TextureRegion& NoticeScreens::background(const zid::Color& color)
{
    // Colours that give the same 32-bit value share one entry, so a texture is made once per
    // colour and not once per dialog.
    const int32_t key = zid::Color::rgba8888(color);
    auto found = backgrounds.find(key);
    if (found == backgrounds.end())
    {
        // One pixel is enough, because the drawable repeats it over the whole dialog.
        zid::Pixmap pixmap(1, 1, zid::Pixmap::Format::RGBA8888);
        pixmap.setColor(color);
        pixmap.fill();
        Background made;
        made.texture = std::make_unique<zid::Texture>(pixmap);
        // The region is built from the raw texture pointer. Moving the entry into the map moves
        // the owning pointers and not the texture, so the region stays valid.
        made.region = std::make_unique<zid::TextureRegion>(made.texture.get());
        pixmap.dispose();
        found = backgrounds.emplace(key, std::move(made)).first;
    }
    return *found->second.region;
}

void NoticeScreens::enterMatch(const link::NoticeRecord& record, std::u16string_view matchType,
                               uint64_t build_)
{
    // Leaving the lobby of another match first, so its other player is not left waiting.
    if (Skyloftball::scene == 23 && Skyloftball::currentMatchId != 0)
    {
        sendLinkDatagram(&link::LinkDatagramBuilder::lobbyLeave);
    }
    // The dialog stays open until the reply comes, because the reply listener closes it. The scene
    // of the press goes along, so that the reply can tell whether the player is still there.
    // Without a client nothing is requested.
    if (OnlineClient* web = client())
    {
        web->getMatchInfo(matchIdOf(record), std::make_unique<EnterMatchReplyListener>(
                                                 record, matchType, build_, Skyloftball::scene));
    }
}

void NoticeScreens::sendLinkDatagram(MatchLink::MatchDatagram kind)
{
    Skyloftball::matchLink().sendAsPlayer(datagrams, kind);
}

// Takes noticeLock itself, so a caller must not hold it.
void NoticeScreens::removeRecord(uint64_t serial)
{
    // Remembered for a moment, so that the server's copies already on their way are answered and
    // not shown again.
    std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
    link::removeNotice(Skyloftball::notifications_, Skyloftball::recentNotices, serial);
}

// The flag decides and not the pointer, which can still hold the address of a dialog that is no
// longer shown.
zid::Dialog* NoticeScreens::shownDialog() noexcept
{
    return Skyloftball::firstNotificationShowing ? shown : nullptr;
}

void NoticeScreens::closeDialog(uint64_t build_)
{
    // After a scene change the old dialog is retired with its screen: only the one shown now is
    // touched.
    if (Skyloftball::firstNotificationShowing && build_ == shownBuild_ && shown != nullptr)
    {
        shown->remove();
        shown = nullptr;
    }
}

bool NoticeScreens::queueAnswer(int64_t matchId, const std::u16string& forName, int64_t now)
{
    std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
    auto& answers = Skyloftball::matchesToRespond;
    // The limit holds for new ids only: a match that already has an answer waiting can be answered
    // again when the table is full. For a new id beyond the limit the result is false and neither
    // table changes.
    if (!answers.containsKey(matchId) && static_cast<size_t>(answers.size) >= MAX_PENDING_ANSWERS)
    {
        log(u"Too many answers waiting: the answer for match " + idText(matchId) + u" is not sent");
        return false;
    }
    // An id already queued keeps its place and takes the new value.
    answers.put(matchId, Skyloftball::Coming::No);
    // Each answer put in here gets a tag with the same id, and expireAnswers() removes both
    // together. Answering again renews the time, and with it the lifetime.
    Skyloftball::answerTags[matchId] = Skyloftball::AnswerTag{forName, now};
    return true;
}

void NoticeScreens::expireAnswers(int64_t now)
{
    std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
    auto& tags = Skyloftball::answerTags;
    for (auto tag = tags.begin(); tag != tags.end();)
    {
        // An answer queued at 1000 is dropped by the first call at or after 1000 +
        // ANSWER_LIFETIME_MILLIS.
        if (now - tag->second.sinceMillis >= ANSWER_LIFETIME_MILLIS)
        {
            log(u"No acknowledgement for match " + idText(tag->first) + u": its answer is dropped");
            // The id is read from the tag, so the answer goes before the tag is erased. erase()
            // returns the next entry, which is why the loop header does not advance: stepping on
            // from an erased iterator is not allowed.
            Skyloftball::matchesToRespond.remove(tag->first);
            tag = tags.erase(tag);
        }
        else
        {
            ++tag;
        }
    }
}

std::unique_ptr<ReplyListener> NoticeScreens::notificationSettingsLoader()
{
    // Records the scene at the time of the request; the loader opens the settings page only from
    // there.
    return std::make_unique<NotificationSettingsLoader>(Skyloftball::scene);
}

void NoticeScreens::notifications()
{
    Skyloftball::clearScreen(Skyloftball::screenCol);
    if (!Skyloftball::buttonsRegulated)
    {
        const auto& results = Skyloftball::notificationResults;
        const int32_t first = Skyloftball::notificationInd;
        Skyloftball::addButton(u"Back", -50, -230, Skyloftball::col3, Skyloftball::col, 1,
                               std::make_unique<NotificationPageBackListener>());
        // With 15 results the pages start at 0, 7 and 14 and hold 7, 7 and 1 rows: 7 and 14 are
        // below 15, so the first two get a "Next" button, and 21 is not.
        if (first + 7 < static_cast<int32_t>(results.size()))
        {
            Skyloftball::addButton(u"Next", 90, -230, Skyloftball::col4, Skyloftball::col2, 1,
                                   std::make_unique<NotificationPageNextListener>());
        }
        // Starts at 0 at the lowest, so a negative first index cannot reach outside the list; a
        // short or empty list ends the loop early and leaves the other buttons usable.
        for (int32_t i = std::max(first, 0); i < first + 7 && i < static_cast<int32_t>(results.size()); ++i)
        {
            // Indices from 15 on have no setting: their rows stay empty.
            if (i >= 15)
            {
                continue;
            }
            const Setting& setting = SETTINGS[i];
            std::unique_ptr<zid::ChangeListener> listener;
            if (i == 14)
            {
                listener = std::make_unique<SendNotificationsToggleListener>();
            }
            else
            {
                listener = std::make_unique<NotificationToggleListener>(setting.kind);
            }
            // Counted from the top of the page, so each page starts at y = 74. Setting 9 on the
            // page from 7 is row 2 and stands at 74 - 80 = -6.
            const float row = static_cast<float>(i - first);
            Skyloftball::addButton(
                std::u16string(setting.label) + (results[static_cast<size_t>(i)] ? u"On" : u"Off"), -252,
                74 - 40 * row, *setting.color, *setting.over, 0.7f, std::move(listener));
        }
        Skyloftball::buttonsRegulated = true;
    }
    Skyloftball::outputText(*Skyloftball::text, u"Notifications", 206, 450, 1);
    Skyloftball::activateActors();
}

} // namespace skyloftball
