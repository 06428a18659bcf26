/*
 * Applies what the receive thread learns from datagrams to the record it shares with the main
 * thread. Snapshots and results are checked before they are stored, and a refused one leaves the
 * stored value as it was and may log a line. Single values go through atomics or slots, which need
 * no further lock, while notices, answers and their tags change together under noticeLock.
 */
#include "game/link/LinkShared.hpp"

#include "game/base/Datagrams.hpp"
#include "game/link/SteadyClock.hpp"
#include "utils/JsonValue.hpp"

namespace skyloftball::link
{

std::shared_ptr<const CheckedSnapshot> CheckedSnapshot::check(std::shared_ptr<const zid::JsonValue> json,
                                                              int32_t teamSize, std::u16string_view* fault)
{
    if (json == nullptr)
    {
        if (fault != nullptr)
        {
            *fault = u"none";
        }
        return nullptr;
    }
    auto checked = std::make_shared<CheckedSnapshot>();
    // An empty fault means the document passed; values may be partly filled otherwise, which is
    // why the object is discarded on a fault.
    const std::u16string_view found = SnapshotCheck::readSnapshot(*json, teamSize, checked->values);
    if (fault != nullptr)
    {
        *fault = found;
    }
    if (!found.empty())
    {
        return nullptr;
    }
    // The views in values point into this document, so the snapshot must share its ownership.
    // Moving the pointer does not move the document, and the views stay valid.
    checked->json = std::move(json);
    return checked;
}

using Receiver = LinkShared::Receiver;

Receiver::Receiver(LinkShared& shared_, std::function<void()> noticeSound_, LinkLog* log_,
                   std::function<int64_t()> clock_)
    : shared(shared_), noticeSound(std::move(noticeSound_)), log(log_),
      clock(clock_ ? std::move(clock_) : std::function<int64_t()>(steadyNanos))
{
}

void Receiver::refuse(std::u16string_view kind, std::u16string_view fault)
{
    const int64_t now = clock();
    // Refusals inside the gap are dropped without being counted, and they do not extend it. With
    // lines due one second apart, refusals at 0, 0.4 and 1.0 seconds log the first and the last.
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

int32_t Receiver::scene() const
{
    return shared.scene;
}

int64_t Receiver::currentMatchId() const
{
    return shared.currentMatchId;
}

std::optional<int32_t> Receiver::announcedLevel() const
{
    // Read once into a local, so the value compared and the value returned are the same even if
    // the main thread changes the level in between.
    const int32_t level = shared.announcedLevel;
    return level == NO_LEVEL ? std::nullopt : std::optional<int32_t>(level);
}

std::string Receiver::lumcodeDigest() const
{
    const auto code = shared.lumcode.load();
    // With no code stored yet, this is the digest of the empty text, not an empty string.
    return CodeDigest::compute(code == nullptr ? std::u16string_view() : std::u16string_view(*code));
}

std::u16string Receiver::name() const
{
    const auto user = shared.name.load();
    return user == nullptr ? std::u16string() : *user;
}

void Receiver::heardLobby()
{
    // Relaxed order is enough for a plain count: it publishes no other data to its reader.
    shared.lobbyDatagrams.fetch_add(1, std::memory_order_relaxed);
}

void Receiver::setOtherPlayerConnected(bool connected)
{
    shared.otherPlayerConnected = connected;
}

void Receiver::setTimeTillMatchStart(int32_t frames)
{
    shared.timeTillMatchStart = frames;
}

void Receiver::offerProfilePic2(std::u16string_view pic)
{
    const auto held = shared.profilePic2.load();
    // An empty picture counts as none held, so a later datagram can still supply one; a picture
    // that is not empty is kept.
    if (held == nullptr || held->empty())
    {
        shared.profilePic2.store(std::u16string(pic));
    }
}

void Receiver::setDeletedMatch(bool deleted)
{
    // Writes the datagram's flag directly. Assigning false to deletedMatch as a whole would also
    // erase the web service's verdict.
    shared.deletedMatch.byDatagram = deleted;
}

void Receiver::storeSnapshot(std::shared_ptr<const zid::JsonValue> snapshot)
{
    store(std::move(snapshot), false);
}

void Receiver::storeMatchSnapshot(std::shared_ptr<const zid::JsonValue> snapshot)
{
    store(std::move(snapshot), true);
}

void Receiver::store(std::shared_ptr<const zid::JsonValue> snapshot, bool withEvents)
{
    std::u16string_view fault;
    std::shared_ptr<const CheckedSnapshot> checked =
        CheckedSnapshot::check(std::move(snapshot), shared.onlineMatchTeamSize, &fault);
    // Returning here also keeps the events of a refused snapshot out of the queue.
    if (checked == nullptr)
    {
        refuse(u"snapshot", fault);
        return;
    }
    // The check found every event a text: they are queued from the checked document, before the
    // snapshot, so that the frame which applies it finds them.
    for (const zid::JsonValue* event = withEvents ? checked->values.events->child : nullptr; event != nullptr;
         event = event->next)
    {
        shared.matchEvents.push(std::u16string(event->stringView()));
    }
    // A snapshot not yet read is replaced by the newer one, but its events stay queued, so none is
    // lost with it.
    shared.latestSnapshot.store(std::move(checked));
}

void Receiver::storeResult(std::shared_ptr<const zid::JsonValue> result)
{
    // Filled only for the sake of the check; what gets stored is the document itself.
    SnapshotCheck::Result read;
    const std::u16string_view fault =
        result == nullptr ? std::u16string_view(u"none") : SnapshotCheck::readResult(*result, read);
    if (!fault.empty())
    {
        refuse(u"result", fault);
        return;
    }
    shared.matchResult.store(std::move(result));
}

void Receiver::pushMatchEvent(std::u16string event)
{
    shared.matchEvents.push(std::move(event));
}

void Receiver::setEstablishedOnline()
{
    shared.establishedOnline = true;
}

void Receiver::stopMatchNotifications()
{
    shared.otherPlayerAcceptsMatchNotifications = false;
}

void Receiver::stopLevelNotifications()
{
    shared.otherPlayerAcceptsLevelNotifications = false;
}

void Receiver::stopBeatenNotifications()
{
    // Has an effect only on a claimed win: an unset flag stays unset, so a later claim still
    // succeeds.
    shared.otherPlayerAcceptsBeatenNotifications.stop();
}

void Receiver::removeAnswer(int64_t matchId)
{
    // The answer and its tag go under one hold of the lock, so the main thread never sees one
    // without the other. An unknown match changes nothing.
    std::lock_guard<std::mutex> hold(shared.noticeLock);
    if (shared.matchesToRespond.containsKey(matchId))
    {
        shared.matchesToRespond.remove(matchId);
    }
    shared.answerTags.erase(matchId);
}

NoticeIntakeResult Receiver::addNoticeUnlessPending(NoticeRecord record)
{
    // Tagged with the player it arrived for: signing in as another player drops it.
    record.forName = name();
    std::lock_guard<std::mutex> hold(shared.noticeLock);
    // The notice intake: the record at the tail (unless equal to a pending one or to one answered
    // a moment ago, or the list is full), then the sound (unless muted) on the main thread.
    const NoticeIntakeResult result =
        appendNotice(shared.notifications_, shared.recentNotices, std::move(record));
    // A duplicate or a notice refused by a full list makes no sound. The callback runs with
    // noticeLock held, so it must not take that lock itself.
    if (result == NoticeIntakeResult::Added && !shared.muted && noticeSound)
    {
        noticeSound();
    }
    return result;
}

} // namespace skyloftball::link
