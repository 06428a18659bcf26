#pragma once

// The match server's notice push: each recipient's held notices, sent over the session its
// newest presence came over once that presence has come in.
//
// Limits (from MatchServerOptions):
// - a notice with an answer is sent every `answerableRepeat` until the recipient answers it, at
//   most `answerableCopies` times per session; then it stays held until the recipient's next
//   presence (one more than NEXT_PRESENCE after the previous);
// - others go `plainCopies` times, `plainGap` apart, and are then finished in the store;
// - a notice without "match_id" waits while the recipient plays (its lobby or input datagrams
//   within `playWindow`);
// - a notice over MatchServer::MAX_TEXT is never sent.
// An offline recipient's notices wait in the store for its next presence. A notice with an answer
// is marked sent in the store before its first copy goes out, and an answer ends only the notices
// so marked: a newer one of the same announcer and level, not seen yet, stays held.
//
// The store work (marks, finishes) is handed to the links and must only queue; its outcome comes
// back through marked().
//
// Threads: the match server's loop thread calls every method.

#include "match/SharedCounters.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace skyloftball::server
{

class NoticePush
{
public:
    using Clock = std::chrono::steady_clock;
    // Notices (recipient, id).
    using Marks = std::vector<std::pair<AccountId, int64_t>>;

    // A presence this long after the recipient's previous one starts its pushes afresh; the
    // client repeats its presence every frame until the answer comes, which is one presence.
    static constexpr auto NEXT_PRESENCE = std::chrono::seconds(1);

    struct Links
    {
        // Sends one copy over a session; false when the session is failing.
        std::function<bool(uint64_t session, std::string_view text)> send;
        std::function<bool(uint64_t session)> isOpen;
        // Queues marking these notices sent, in one transaction; false when the queue is full.
        std::function<bool(Marks marks)> mark;
        // Queues finishing one notice; false when the queue is full.
        std::function<bool(AccountId recipient, int64_t id)> finish;
    };

    // `options` and `counters` are borrowed and must outlive this.
    NoticePush(const MatchServerOptions& options, SharedCounters& counters, Links links);

    // What a sender's own datagram over `session` means for the pushes: its presence brings its
    // held notices, its play holds back those without "match_id", its answer ends the pushes it
    // answers (those that went out before `received`).
    void arrived(uint64_t session, DatagramResult& result, Clock::time_point received);
    // A notice for `recipient`: pushed when it is online, else left to its next presence.
    void offer(AccountId recipient, HeldNotice notice, Clock::time_point now);
    // A notice withdrawn by its announcer: its pushes end.
    void withdraw(AccountId recipient, int64_t id);
    // The store has these notices marked sent (or failed to: then they go all the same, and an
    // answer leaves them held, to come again at a later presence).
    void marked(const Marks& marks);
    // Sends what was offered or marked since the last call, at once.
    void sendFresh(Clock::time_point now);
    // Every recipient's copies that are due.
    void tick(Clock::time_point now);

    // The session `account`'s newest presence came over; 0 when it is offline.
    uint64_t sessionOf(AccountId account) const;
    void sessionClosed(uint64_t session);
    void clear();

private:
    // One held notice being pushed over a session.
    struct Push
    {
        HeldNotice notice;
        unsigned copies = 0;
        Clock::time_point next{};
        // A notice with an answer goes out only once the store has it marked sent, so that the
        // answer to this copy ends it there and the answer to an older one of its key does not.
        bool marked = false;
        bool marking = false;
        Clock::time_point firstSent{};
    };

    // A recipient's push state: the session its newest presence came over and what goes there.
    struct Recipient
    {
        uint64_t session = 0;
        Clock::time_point lastPresence{};
        std::vector<Push> pushes;
        // Notices with an answer that used up their copies in this session.
        std::unordered_set<int64_t> spent;
        // The answers it sent in this session, each with the newest notice it ended: a presence
        // read by the pool before an answer was kept may come back after it, and must not start
        // that push again (a newer notice of the same answer still goes).
        std::unordered_map<std::string, int64_t> ended;
    };

    void offer(Recipient& r, HeldNotice notice, Clock::time_point now);
    uint64_t pushTo(AccountId account, Recipient& r, Clock::time_point now);
    void submitMarks();
    void countPushed(uint64_t sent);

    const MatchServerOptions& options_;
    SharedCounters& counters_;
    Links links_;
    std::unordered_map<AccountId, Recipient> recipients_;
    // The account whose presence came over each session.
    std::unordered_map<uint64_t, AccountId> presenceOver_;
    // When each account last sent a lobby or input datagram.
    std::unordered_map<AccountId, Clock::time_point> lastPlay_;
    // Recipients offered notices (or whose marks came) since the last sendFresh().
    std::vector<AccountId> fresh_;
    // Notices a push of this pass found due but not yet marked sent.
    Marks marking_;
};

} // namespace skyloftball::server
