/*
 * Sends the announcements of a won level and keeps the list of incoming notices. tellFriends is
 * meant to be called repeatedly: the flags it reads decide what each call still sends.
 * NoticeIntake guards its list with one lock, and its callers work on the oldest record first.
 */
#include "game/link/LevelAnnouncements.hpp"

#include "game/link/NoticeQueue.hpp"

#include <algorithm>

namespace skyloftball::link
{

void tellFriends(int32_t level, BeatenFlag& beaten, const WinAnnouncement& win, const Sender& from,
                 LinkDatagramBuilder& builder, DatagramSender& sender)
{
    // The claim comes first, so the flag turns true even when no mail callback is set or
    // notifications are off.
    if (beaten.claimWin() && win.emailLosers)
    {
        win.emailLosers(level);
    }
    if (!win.sendNotifications)
    {
        return;
    }
    if (beaten.get() == BeatenFlag::State::True)
    {
        sender.sendUdpPacket(builder.beatenAnnouncement(from, level));
    }
    if (win.levelNotifications != nullptr && win.levelNotifications->load())
    {
        sender.sendUdpPacket(builder.newLevelAnnouncement(from));
    }
}

bool NoticeIntake::addUnlessPending(NoticeRecord record)
{
    std::lock_guard<std::mutex> hold(lock);
    return notify(std::move(record));
}

bool NoticeIntake::notify(NoticeRecord record)
{
    // A full list drops the newcomer without its sound.
    if (appendNotice(pending, recent, std::move(record)) != NoticeIntakeResult::Added)
    {
        return false;
    }
    // Both callbacks run with the lock held by addUnlessPending; calling back into this object
    // from them would deadlock.
    if (!muted_() && postSound_)
    {
        postSound_();
    }
    return true;
}

std::optional<NoticeRecord> NoticeIntake::head()
{
    std::lock_guard<std::mutex> hold(lock);
    if (pending.empty())
    {
        return std::nullopt;
    }
    return pending.front();
}

void NoticeIntake::removeHead()
{
    std::lock_guard<std::mutex> hold(lock);
    if (!pending.empty())
    {
        removeNotice(pending, recent, pending.front().serial);
    }
}

size_t NoticeIntake::size()
{
    std::lock_guard<std::mutex> hold(lock);
    return pending.size();
}

} // namespace skyloftball::link
