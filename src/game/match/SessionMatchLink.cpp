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
#include "game/link/MatchLinkSession.hpp"
#include "game/link/NoticeQueue.hpp"
#include "game/link/SnapshotCheck.hpp"
#include "game/link/SteadyClock.hpp"
#include "game/match/OnlineMatch.hpp"
#include "utils/Errors.hpp"
#include "utils/JsonValue.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>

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
    std::atomic<bool> quiet{false};
};

using GameState = SessionMatchLink::GameState;

GameState::GameState(std::function<void()> noticeSound_, link::LinkLog* log_, std::function<int64_t()> clock_)
    : noticeSound(std::move(noticeSound_)), log(log_), clock(std::move(clock_))
{
    if (!clock)
    {
        clock = []
        {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    }
}

void GameState::refuse(std::u16string_view kind, std::u16string_view fault)
{
    pendingEvents.clear();
    const int64_t now = clock();
    if (log == nullptr || (lastRefusalLine && now - *lastRefusalLine < REFUSAL_LOG_GAP))
    {
        return;
    }
    lastRefusalLine = now;
    std::u16string line(u"Dropped a ");
    line += kind;
    line += u": ";
    line += fault;
    log->log(u"Error Main UDP", line);
}

int32_t GameState::scene() const
{
    return Skyloftball::scene;
}

int64_t GameState::currentMatchId() const
{
    return Skyloftball::currentMatchId;
}

std::optional<int32_t> GameState::announcedLevel() const
{
    const int32_t level = Skyloftball::announcedLevel;
    return level == Skyloftball::NO_LEVEL ? std::nullopt : std::optional<int32_t>(level);
}

std::string GameState::lumcodeDigest() const
{
    const auto code = Skyloftball::lumcode.load();
    return CodeDigest::compute(code == nullptr ? std::u16string_view() : std::u16string_view(*code));
}

std::u16string GameState::name() const
{
    const auto user = Skyloftball::name.load();
    return user == nullptr ? std::u16string() : *user;
}

void GameState::heardLobby()
{
    lobbyDatagrams.fetch_add(1, std::memory_order_relaxed);
}

void GameState::setOtherPlayerConnected(bool connected)
{
    Skyloftball::otherPlayerConnected = connected;
}

void GameState::setTimeTillMatchStart(int32_t frames)
{
    Skyloftball::timeTillMatchStart = frames;
}

void GameState::offerProfilePic2(std::u16string_view pic)
{
    const auto held = Skyloftball::profilePic2.load();
    if (held == nullptr || held->empty())
    {
        Skyloftball::profilePic2.store(std::u16string(pic));
    }
}

void GameState::setDeletedMatch(bool deleted)
{
    Skyloftball::deletedMatch.byDatagram = deleted;
}

void GameState::storeSnapshot(std::shared_ptr<const zid::JsonValue> snapshot)
{
    if (snapshot == nullptr)
    {
        refuse(u"snapshot", u"none");
        return;
    }
    link::SnapshotCheck::Snapshot read;
    const std::u16string_view fault =
        link::SnapshotCheck::readSnapshot(*snapshot, Skyloftball::onlineMatchTeamSize, read);
    if (!fault.empty())
    {
        refuse(u"snapshot", fault);
        return;
    }
    // The dispatcher handed this snapshot's events over just before it (in the match scene):
    // they are the last ones held, in order. Any before them belong to a datagram it gave up.
    const auto count = static_cast<size_t>(read.events->size);
    if (pendingEvents.size() >= count)
    {
        const auto first = pendingEvents.end() - static_cast<ptrdiff_t>(count);
        const zid::JsonValue* event = read.events->child;
        bool same = true;
        for (auto it = first; it != pendingEvents.end() && same; ++it, event = event->next)
        {
            same = event->stringView() == *it;
        }
        if (same)
        {
            for (auto it = first; it != pendingEvents.end(); ++it)
            {
                Skyloftball::matchEvents.push(std::move(*it));
            }
        }
    }
    pendingEvents.clear();
    OnlineMatch::checkedSnapshot.store(OnlineMatch::CheckedSnapshot{snapshot, read});
    Skyloftball::latestSnapshot.store(std::move(snapshot));
}

void GameState::storeResult(std::shared_ptr<const zid::JsonValue> result)
{
    link::SnapshotCheck::Result read;
    const std::u16string_view fault =
        result == nullptr ? std::u16string_view(u"none") : link::SnapshotCheck::readResult(*result, read);
    if (!fault.empty())
    {
        refuse(u"result", fault);
        return;
    }
    Skyloftball::matchResult.store(std::move(result));
}

void GameState::pushMatchEvent(std::u16string event)
{
    pendingEvents.push_back(std::move(event));
}

void GameState::setEstablishedOnline()
{
    Skyloftball::establishedOnline = true;
}

void GameState::stopMatchNotifications()
{
    Skyloftball::otherPlayerAcceptsMatchNotifications = false;
}

void GameState::stopLevelNotifications()
{
    Skyloftball::otherPlayerAcceptsLevelNotifications = false;
}

void GameState::stopBeatenNotifications()
{
    Skyloftball::otherPlayerAcceptsBeatenNotifications.stop();
}

void GameState::removeAnswer(int64_t matchId)
{
    std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
    if (Skyloftball::matchesToRespond.containsKey(matchId))
    {
        Skyloftball::matchesToRespond.remove(matchId);
    }
    Skyloftball::answerTags.erase(matchId);
}

link::NoticeIntakeResult GameState::addNoticeUnlessPending(link::NoticeRecord record)
{
    // Tagged with the player it arrived for: signing in as another player drops it.
    record.forName = name();
    std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
    // The notice intake: the record at the tail (unless equal to a pending one or to one answered
    // a moment ago, or the list is full), then the sound (unless muted) on the main thread.
    const link::NoticeIntakeResult result =
        link::appendNotice(Skyloftball::notifications_, Skyloftball::recentNotices, std::move(record));
    if (result == link::NoticeIntakeResult::Added && !Skyloftball::muted && noticeSound)
    {
        noticeSound();
    }
    return result;
}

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

SessionMatchLink::SessionMatchLink(SettingsReader readSettings_)
    : readSettings(readSettings_ ? std::move(readSettings_) : SettingsReader(settingsFromTheEnvironment)),
      log(std::make_unique<GameLog>()), builder(std::make_unique<link::LinkDatagramBuilder>()),
      offlineSender(std::make_unique<link::DatagramSender>(nullptr, *log)), clock(link::steadyNanos)
{
    state = std::make_unique<GameState>(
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
        log->quiet = true;
        session.reset();
    }
}

void SessionMatchLink::bringUp()
{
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
        link::BringUpSettings withCa = given;
        if (given.keyStoreFolder)
        {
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
    const std::string_view digest =
        Skyloftball::codeDigest().of(code == nullptr ? std::u16string_view() : std::u16string_view(*code));
    const auto user = Skyloftball::name.load();
    const link::Sender from{digest, user == nullptr ? std::u16string_view() : std::u16string_view(*user)};
    link::WinAnnouncement win;
    win.sendNotifications = Skyloftball::sendNotifications;
    win.levelNotifications = &Skyloftball::otherPlayerAcceptsLevelNotifications;
    OnlineService& online = Skyloftball::onlineService();
    win.emailLosers = [&online](int32_t won) { online.emailLosers(won); };
    link::tellFriends(level, Skyloftball::otherPlayerAcceptsBeatenNotifications, win, from, *builder,
                      session != nullptr && !closed ? session->sender() : *offlineSender);
}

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
    OnlineMatch::checkedSnapshot.reset();
}

void SessionMatchLink::setOnlineGame()
{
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
    clock = clock_ ? clock_ : std::function<int64_t()>(link::steadyNanos);
    match->setClock(std::move(clock_));
}

void SessionMatchLink::playNoticeSound()
{
    if (closed)
    {
        return;
    }
    if (noticeSound == nullptr)
    {
        noticeSound = zid::Zid::audio->newSound(*zid::Zid::files->internal(u"pause.ogg"));
    }
    noticeSound->play();
}

} // namespace skyloftball
