#pragma once

// The game state that the match link's receive thread shares with the main thread, in one record:
// each field says which thread writes it and which reads it. Nothing else in the game is touched by
// the receive thread, and outside this folder these fields are reached only through their atomic,
// slot, queue and lock operations.
//
// The game holds one record for the whole run (Skyloftball::linkShared) and names its fields as its
// own (`Skyloftball::currentMatchId` is a reference to `linkShared.currentMatchId`). The receive
// thread works on it through a LinkShared::Receiver, the record's side of LinkSharedState.
//
// Also here: the slot and queue types the record is made of (any thread; each locks internally
// for the shortest time, and reading a slot copies a reference, never the value).

#include "game/link/LevelAnnouncements.hpp"
#include "game/link/LinkState.hpp"
#include "game/link/NoticeQueue.hpp"
#include "game/link/SnapshotCheck.hpp"
#include "utils/OrderedMap.hpp"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zid
{
class JsonValue;
}

namespace skyloftball
{

// One whole value that a thread replaces and another reads.
template <typename T> class AtomicSlot
{
public:
    AtomicSlot() = default;
    explicit AtomicSlot(T initial) : value(std::make_shared<const T>(std::move(initial))) {}

    // The value held, or none.
    std::shared_ptr<const T> load() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return value;
    }
    void store(T next)
    {
        auto made = std::make_shared<const T>(std::move(next));
        std::lock_guard<std::mutex> hold(lock);
        value = std::move(made);
    }
    void store(std::shared_ptr<const T> next)
    {
        std::lock_guard<std::mutex> hold(lock);
        value = std::move(next);
    }
    void reset()
    {
        std::lock_guard<std::mutex> hold(lock);
        value.reset();
    }
    // Replaces the value by `next` only while the slot still holds the very object `expected`
    // (identity, not content); true when it did. A value stored by another thread since
    // `expected` was read stays.
    bool compareExchange(const std::shared_ptr<const T>& expected, std::shared_ptr<const T> next)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (value != expected)
        {
            return false;
        }
        value = std::move(next);
        return true;
    }
    bool isSet() const { return load() != nullptr; }
    // Whether the slot holds a value equal to `other`.
    template <typename U> bool holds(const U& other) const
    {
        const auto current = load();
        return current != nullptr && *current == other;
    }

private:
    mutable std::mutex lock;
    std::shared_ptr<const T> value;
};

// A queue that one thread appends to and another takes from.
template <typename T> class LockedQueue
{
public:
    void push(T item)
    {
        std::lock_guard<std::mutex> hold(lock);
        items.push_back(std::move(item));
    }
    // The oldest item, taken out, or none.
    std::optional<T> tryPop()
    {
        std::lock_guard<std::mutex> hold(lock);
        if (items.empty())
        {
            return std::nullopt;
        }
        std::optional<T> item(std::move(items.front()));
        items.pop_front();
        return item;
    }
    bool empty() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return items.empty();
    }
    void clear()
    {
        std::lock_guard<std::mutex> hold(lock);
        items.clear();
    }

private:
    mutable std::mutex lock;
    std::deque<T> items;
};

namespace link
{

// Whether the match of the lobby was deleted, as two flags: what the server's lobby datagrams say
// (the receive thread rewrites it with every lobby datagram of the match) and the web service's
// verdict (a name reply or a match-info answer of 404), which no datagram erases. The match counts
// as deleted while either is set. Assigning false clears both (a new match is entered); assigning
// true is the web's verdict.
class DeletedMatchFlags
{
public:
    DeletedMatchFlags& operator=(bool deleted) noexcept
    {
        if (deleted)
        {
            byWeb = true;
        }
        else
        {
            byDatagram = false;
            byWeb = false;
        }
        return *this;
    }
    operator bool() const noexcept { return byDatagram || byWeb; }

    // The receive thread: a lobby datagram of the current match.
    std::atomic<bool> byDatagram{false};
    // Main thread: the web service answered that the match is gone.
    std::atomic<bool> byWeb{false};
};

// A snapshot as the receive thread checked it: the document and its values, read once, whose
// views point into the document (which this keeps alive).
struct CheckedSnapshot
{
    std::shared_ptr<const zid::JsonValue> json;
    SnapshotCheck::Snapshot values;

    // `json` checked as a snapshot of a match of `teamSize` a side; none when it fails the check
    // (`fault`, when given, then names the first fault) or is none.
    static std::shared_ptr<const CheckedSnapshot>
    check(std::shared_ptr<const zid::JsonValue> json, int32_t teamSize, std::u16string_view* fault = nullptr);
};

// The answer to a match request (the engine's maps keep no bool values).
enum class Coming : uint8_t
{
    No,
    Yes,
};

// For each pending answer, the player it was given for and when it was queued (steady
// milliseconds); the answer leaves with its tag.
struct AnswerTag
{
    std::u16string forName;
    int64_t sinceMillis = 0;
};

class LinkShared
{
public:
    // The level whose win is being announced, when none is.
    static constexpr int32_t NO_LEVEL = std::numeric_limits<int32_t>::min();

    // --- Written by the main thread, read by the receive thread.
    // The scene shown (the lobby's and the match's datagrams count only there).
    std::atomic<int32_t> scene{0};
    // The match the lobby or the match screen is in (0: none).
    std::atomic<int64_t> currentMatchId{0};
    // The online match's team size: its snapshots are checked against it.
    std::atomic<int32_t> onlineMatchTeamSize{0};
    // The sign-in code and the player's name, for the answers' sender (none until create, then
    // the empty text).
    AtomicSlot<std::u16string> lumcode;
    AtomicSlot<std::u16string> name;
    // No notice sound while set.
    std::atomic<bool> muted{false};
    // The level being announced (the stop answers must name it), or NO_LEVEL.
    std::atomic<int32_t> announcedLevel{NO_LEVEL};

    // --- Written by the receive thread from the lobby's datagrams of the current match; the main
    // thread resets them when it enters a lobby and reads them every lobby frame.
    std::atomic<bool> otherPlayerConnected{false};
    std::atomic<int32_t> timeTillMatchStart{220};
    // The other player's picture: taken from a datagram only while none is held.
    AtomicSlot<std::u16string> profilePic2;
    DeletedMatchFlags deletedMatch;
    // The lobby datagrams of the current match taken so far (the lobby's silence watch).
    std::atomic<uint64_t> lobbyDatagrams{0};

    // --- Written by the receive thread from the match's datagrams; the online match reads and
    // clears them on the main thread.
    // The newest snapshot that passed the check, with its values.
    AtomicSlot<CheckedSnapshot> latestSnapshot;
    AtomicSlot<zid::JsonValue> matchResult;
    // The events of the snapshots stored, in order.
    LockedQueue<std::u16string> matchEvents;

    // --- Written by the receive thread from the answers; the main thread reads and resets them.
    std::atomic<bool> establishedOnline{false};
    std::atomic<bool> otherPlayerAcceptsMatchNotifications{false};
    std::atomic<bool> otherPlayerAcceptsLevelNotifications{false};
    // Unset, true or false: unset to true only by the main thread's claim of a win, true to false
    // only by the server's "stop_beaten".
    BeatenFlag otherPlayerAcceptsBeatenNotifications;

    // --- Both threads, under noticeLock together: the pending notices, the records the notice
    // buttons removed a moment ago (the server's copies sent before it saw the answer count as
    // still pending), the answers to match requests and their tags. The receive thread appends
    // notices and removes answers the server confirmed; the main thread shows, answers and removes.
    std::mutex noticeLock;
    std::vector<NoticeRecord> notifications_;
    RecentNotices recentNotices;
    zid::OrderedMap<int64_t, Coming> matchesToRespond;
    std::map<int64_t, AnswerTag> answerTags;

    // The record's side of the link's interface: what the receive thread does to it. One receiver
    // per receive thread. A snapshot is checked once, and a match snapshot's events are queued from
    // the checked document only when it passes (a lobby snapshot's events are not queued).
    class Receiver : public LinkSharedState
    {
    public:
        // The least time between two refusal lines.
        static constexpr int64_t REFUSAL_LOG_GAP = 1'000'000'000;

        // `noticeSound` is called (under the notice lock) for every notice taken in while not
        // muted; it must only post. A refused snapshot or result is logged to `log` (when given),
        // at most one line per REFUSAL_LOG_GAP of `clock` (monotonic nanoseconds; the steady
        // clock when none). `shared` outlives the receiver.
        explicit Receiver(LinkShared& shared, std::function<void()> noticeSound = {}, LinkLog* log = nullptr,
                          std::function<int64_t()> clock = {});

        int32_t scene() const override;
        int64_t currentMatchId() const override;
        std::optional<int32_t> announcedLevel() const override;
        std::string lumcodeDigest() const override;
        std::u16string name() const override;
        void heardLobby() override;
        void setOtherPlayerConnected(bool connected) override;
        void setTimeTillMatchStart(int32_t frames) override;
        void offerProfilePic2(std::u16string_view pic) override;
        void setDeletedMatch(bool deleted) override;
        void storeSnapshot(std::shared_ptr<const zid::JsonValue> snapshot) override;
        void storeMatchSnapshot(std::shared_ptr<const zid::JsonValue> snapshot) override;
        void storeResult(std::shared_ptr<const zid::JsonValue> result) override;
        void pushMatchEvent(std::u16string event) override;
        void setEstablishedOnline() override;
        void stopMatchNotifications() override;
        void stopLevelNotifications() override;
        void stopBeatenNotifications() override;
        void removeAnswer(int64_t matchId) override;
        NoticeIntakeResult addNoticeUnlessPending(NoticeRecord record) override;

    private:
        // Checks `snapshot` once; stores it (after its events, `withEvents`) or refuses it.
        void store(std::shared_ptr<const zid::JsonValue> snapshot, bool withEvents);
        void refuse(std::u16string_view kind, std::u16string_view fault);

        LinkShared& shared;
        std::function<void()> noticeSound;
        LinkLog* log;
        std::function<int64_t()> clock;
        std::optional<int64_t> lastRefusalLine;
    };
};

} // namespace link

} // namespace skyloftball
