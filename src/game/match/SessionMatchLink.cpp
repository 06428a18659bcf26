/*
 * Joins the game's shared state to the secured datagram link and passes the online match's calls
 * on to OnlineMatch. The constructor builds the log, the receiver and an offline sender; bringUp
 * then tries to make the session, and a null session means offline from there on. Outgoing
 * datagrams go through the session's sender, or are dropped without one. close shuts the session
 * down but keeps the object, so `closed` and not the pointer tells later calls that the link is
 * over. The notice sound crosses from the receiver's callback to the main thread as a posted task.
 */
#include "game/match/SessionMatchLink.hpp"

#include "Application.hpp"
#include "Audio.hpp"
#include "Files.hpp"
#include "Zid.hpp"
#include "audio/Sound.hpp"
#include "backends/desktop/Platform.hpp"
#include "files/FileHandle.hpp"
#include "game/Skyloftball.hpp"
#include "game/TeamMember.hpp"
#include "game/base/Datagrams.hpp"
#include "game/link/LevelAnnouncements.hpp"
#include "game/link/LinkShared.hpp"
#include "game/link/MatchLinkSession.hpp"
#include "game/link/SteadyClock.hpp"
#include "game/match/OnlineMatch.hpp"
#include "utils/Errors.hpp"
#include "utils/JsonValue.hpp"
#include "utils/Text.hpp"

#include <atomic>
#include <iostream>

namespace skyloftball
{

// The link's lines through the application's log: "Error" tags as error lines, the rest as log
// lines; a failure's trace on the error stream. Quiet once the game is ending without a close.
class SessionMatchLink::GameLog : public link::LinkLog
{
public:
    void log(std::u16string_view tag, std::u16string_view message) override
    {
        zid::Application* app = zid::Zid::app;
        if (quiet || app == nullptr)
        {
            return;
        }
        // A test of the prefix: "Error Main UDP" goes out as an error line, "Main UDP Thread" as a
        // log line.
        if (tag.starts_with(u"Error"))
        {
            app->error(tag, message);
        }
        else
        {
            app->log(tag, message);
        }
    }
    void trace(const std::exception_ptr& failure) override
    {
        if (!quiet)
        {
            zid::printTrace(failure, std::cerr);
        }
    }
    // Atomic, because the receive thread can be logging while the destructor sets it.
    std::atomic<bool> quiet{false};
};

namespace
{

GameSettings settingsFromTheEnvironment()
{
    // The online client has logged the notes of the same file already.
    std::vector<std::u16string> notes;
    return GameSettings::read([](std::string_view name) { return zid::Platform::system().environment(name); },
                              notes);
}

} // namespace

// An empty reader is replaced by the default one, so bringUp can call it without a test. The
// offline sender takes a reference to the log, which relies on `log` being declared before it in
// the class.
SessionMatchLink::SessionMatchLink(SettingsReader readSettings_)
    : readSettings(readSettings_ ? std::move(readSettings_) : SettingsReader(settingsFromTheEnvironment)),
      log(std::make_unique<GameLog>()), builder(std::make_unique<link::LinkDatagramBuilder>()),
      offlineSender(std::make_unique<link::DatagramSender>(nullptr, *log)), clock(link::steadyNanos)
{
    // The callback looks for the application at each call, and just posts: the sound itself is
    // loaded and played on the main thread. The posted task holds `this`, so the link must outlive
    // the tasks waiting.
    state = std::make_unique<link::LinkShared::Receiver>(
        Skyloftball::linkShared,
        [this]
        {
            if (zid::Zid::app != nullptr)
            {
                zid::Zid::app->postRunnable([this] { playNoticeSound(); });
            }
        },
        log.get());
    match = std::make_unique<OnlineMatch>([this](std::string_view text) { sendUdpPacket(text); });
}

SessionMatchLink::~SessionMatchLink()
{
    if (session != nullptr)
    {
        // Must come before the reset, whose shutdown could otherwise log through an application
        // that is gone.
        log->quiet = true;
        session.reset();
    }
}

void SessionMatchLink::bringUp()
{
    // Cleared first, so every failure below leaves the game marked offline.
    Skyloftball::internetConnection = false;
    const GameSettings read = readSettings();
    link::BringUpSettings settings;
    settings.link.mainUdpServer = read.mainUdpServer;
    settings.link.mainPort = read.mainPort;
    settings.link.handshakeDeadlineMillis = read.handshakeDeadlineMillis;
    settings.keyStoreFolder = read.keyStoreFolder;
    settings.keyStorePassword = read.keyStorePassword;
    // The site as the online client published it: empty when its own CA check failed.
    settings.tolvaneSite = zid::toUtf8(Skyloftball::tolvaneSite);
    Skyloftball::mainUdpServer = zid::fromUtf8(read.mainUdpServer);

    const auto probe = [](const link::BringUpSettings& given, std::string& error)
    {
        if (given.tolvaneSite.empty())
        {
            error = "no web-service address is set";
            return false;
        }
        // A copy, since the CA file is meant for the probe alone; the settings that bringUp works
        // with stay as they were.
        link::BringUpSettings withCa = given;
        if (given.keyStoreFolder)
        {
            // A CA folder that fails its check becomes a failed probe with its text as the error,
            // and does not throw through the bring-up.
            try
            {
                withCa.webCaFile = trustedCaFile(*given.keyStoreFolder);
            }
            catch (const std::exception& e)
            {
                error = e.what();
                return false;
            }
        }
        return link::probeWebSite(withCa, error);
    };
    session = link::MatchLinkSession::bringUp(settings, *state, *log, probe);
    if (session != nullptr)
    {
        Skyloftball::internetConnection = true;
    }
}

void SessionMatchLink::sendUdpPacket(std::string_view text)
{
    if (session != nullptr)
    {
        session->sender().sendUdpPacket(text);
    }
}

void SessionMatchLink::tellFriends(int32_t level)
{
    Skyloftball::announcedLevel = level;
    const auto code = Skyloftball::lumcode.load();
    // The sender's details are passed on as views, so `code` and `user` are held in locals until
    // the call at the end returns.
    const std::string_view digest =
        Skyloftball::codeDigest().of(code == nullptr ? std::u16string_view() : std::u16string_view(*code));
    const auto user = Skyloftball::name.load();
    const link::Sender from{digest, user == nullptr ? std::u16string_view() : std::u16string_view(*user)};
    link::WinAnnouncement win;
    win.sendNotifications = Skyloftball::sendNotifications;
    // Given by address, so the shared flag itself is reached and not a copy of it.
    win.levelNotifications = &Skyloftball::otherPlayerAcceptsLevelNotifications;
    OnlineService& online = Skyloftball::onlineService();
    win.emailLosers = [&online](int32_t won) { online.emailLosers(won); };
    // The test of `closed` is needed beside the null test, as the session object is still there
    // after close.
    link::tellFriends(level, Skyloftball::otherPlayerAcceptsBeatenNotifications, win, from, *builder,
                      session != nullptr && !closed ? session->sender() : *offlineSender);
}

// Marks the link closed before anything is released, so a notice task that runs later does not
// load the sound again. The session is shut down before the sound goes, which stops the receive
// thread first.
void SessionMatchLink::close()
{
    // The session object stays until the game goes: a worker's late send finds it closed.
    closed = true;
    releaseLobbyViews();
    if (session != nullptr)
    {
        session->shutdown();
    }
    if (noticeSound != nullptr)
    {
        noticeSound->dispose();
        noticeSound.reset();
    }
    // No snapshot outlives the link: a document freed at exit would return its blocks to a
    // thread's cache that is gone by then.
    Skyloftball::latestSnapshot.reset();
}

void SessionMatchLink::setOnlineGame()
{
    if (session != nullptr)
    {
        session->checkSession();
    }
    match->setOnlineGame();
}

void SessionMatchLink::sendMatchInput()
{
    match->sendMatchInput();
}

void SessionMatchLink::applySnapshot()
{
    match->applySnapshot();
}

void SessionMatchLink::sendForfeit()
{
    match->sendForfeit();
}

void SessionMatchLink::setSnapshotClock(std::function<int64_t()> clock_)
{
    // Copied here and moved on the next line, in that order: moving first would leave this clock
    // empty. An empty function gives the steady clock here and is passed on empty to the match.
    clock = clock_ ? clock_ : std::function<int64_t()>(link::steadyNanos);
    match->setClock(std::move(clock_));
}

void SessionMatchLink::playNoticeSound()
{
    // The task may have been posted before close and run after it; without this test it would load
    // a sound that nobody releases.
    if (closed)
    {
        return;
    }
    // Loaded at the first notice and kept for later ones until close.
    if (noticeSound == nullptr)
    {
        noticeSound = zid::Zid::audio->newSound(*zid::Zid::files->internal(u"pause.ogg"));
    }
    noticeSound->play();
}

} // namespace skyloftball
