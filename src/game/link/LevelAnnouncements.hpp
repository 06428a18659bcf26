#pragma once

// The two ends of the level-win traffic: telling the match server, frame after frame, that the
// player won a level (and reached a new highest one), until the server's stop answers arrive; and
// taking a new notice into the pending list with its sound.
//
// The beaten flag has three states. The main thread moves it only from unset to true, with a
// compare-exchange, so the mail request goes out once per win however the frames and the stop
// answer interleave; the receive thread moves it only from true to false, so a stop that comes
// before the win was claimed cannot make the win skip its mail request.

#include "game/link/LinkDatagrams.hpp"
#include "game/link/LinkState.hpp"
#include "game/link/NoticeQueue.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace skyloftball::link
{

class BeatenFlag
{
public:
    enum class State : uint8_t
    {
        Unset,
        True,
        False,
    };

    // At the start of every single-player level.
    void reset() { state.store(State::Unset); }
    // Unset to true; true when this call made the change. Main thread.
    bool claimWin()
    {
        State expected = State::Unset;
        return state.compare_exchange_strong(expected, State::True);
    }
    // True to false; an unset or false flag stays as it is. Receive thread.
    bool stop()
    {
        State expected = State::True;
        return state.compare_exchange_strong(expected, State::False);
    }
    State get() const { return state.load(); }

private:
    std::atomic<State> state{State::Unset};
};

// What tellFriends reads and calls; all on the main thread.
struct WinAnnouncement
{
    // The player's "send_notifications" setting.
    bool sendNotifications = false;
    // Set once the web service confirmed the save of a new highest level; cleared by "stop_hspl".
    const std::atomic<bool>* levelNotifications = nullptr;
    // Asks the web service to mail the players whose time was beaten on `level`.
    std::function<void(int32_t level)> emailLosers;
};

// Every frame of a won level's result screen once its time is settled: the mail request once,
// then, while notifications are on, the beaten announcement while the flag is true and the
// new-level announcement while the level flag is true.
void tellFriends(int32_t level, BeatenFlag& beaten, const WinAnnouncement& win, const Sender& from,
                 LinkDatagramBuilder& builder, DatagramSender& sender);

// The pending-notice list with the lock it shares with the pending answers. `notify` is called
// by the receive thread under that lock; the sound is played by a task posted to the main thread.
class NoticeIntake
{
public:
    // `muted` is read at each notice; `postSound` queues the playing of the notice sound on the
    // main thread (which loads the sound on its first use).
    NoticeIntake(std::function<bool()> muted, std::function<void()> postSound)
        : muted_(std::move(muted)), postSound_(std::move(postSound))
    {
    }

    // Under the lock: when no equal record is pending or was removed a moment ago and the list is
    // not full, appends it (with its sound) and returns true.
    bool addUnlessPending(NoticeRecord record);
    // The head record, a copy, or none. Any thread.
    std::optional<NoticeRecord> head();
    // Removes the head record, remembering it for RECENT_NOTICE_MILLIS. Any thread.
    void removeHead();
    size_t size();

    // The lock that also guards the pending answers.
    std::mutex lock;
    // The records removed a moment ago, under `lock`; tests set its clock before any call.
    RecentNotices recent;

private:
    bool notify(NoticeRecord record);

    std::function<bool()> muted_;
    std::function<void()> postSound_;
    std::vector<NoticeRecord> pending;
};

} // namespace skyloftball::link
