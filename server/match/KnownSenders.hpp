#pragma once

// What the store last said of who sends over each session, kept on the match server's loop so
// that the bulk of a live match's traffic skips the store: an input or forfeit of a live match
// from the identity the store accepted over a session within `identityRecheck` is read on the
// loop (halfway through that time, one such datagram also goes to the pool to renew the word).
// A session with datagrams still at the pool sends every later one there too, so that none read
// on the loop overtakes them. A lobby's input is read on the loop only while the lobbies know its
// match as started; they are told that its inputs go on once a second.
//
// Threads: the loop's only.

#include "match/DatagramHandler.hpp"
#include "match/LiveMatches.hpp"
#include "match/LobbyThread.hpp"
#include "match/StorePool.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace skyloftball::server
{

class KnownSenders
{
public:
    using Clock = std::chrono::steady_clock;

    // All borrowed; they outlive this.
    KnownSenders(const DatagramHandler& handler, const LiveMatches& live, LobbyThread& lobbies,
                 std::chrono::milliseconds identityRecheck);

    // What `text`, read over `session`, reads as when it is a live match's input or forfeit that
    // may skip the store; none: it goes to the pool. May queue a recheck for flushRechecks().
    std::optional<DatagramResult> readHere(uint64_t session, std::string_view text,
                                           Clock::time_point received);
    // A datagram of `session` went to the pool.
    void sentToPool(uint64_t session);
    bool hasRechecks() const { return !rechecks_.empty(); }
    // Hands this pass's rechecks to the pool together; a session whose recheck the full queue
    // refused may queue another.
    void flushRechecks(StorePool& pool);
    // A datagram back from the pool: what the store said of its sender. `open`: whether its
    // session still is.
    void checked(const StoreDone& done, bool open);
    // A session is gone: what was known of it goes.
    void closed(uint64_t session);
    // Forgets the started lobbies not told of for a minute.
    void tick(Clock::time_point now);
    // Forgets every session and lobby (the loop ends).
    void clear();

private:
    // Whether the lobbies know `match` as started; they are told its inputs go on once a second.
    bool startedLobby(MatchId match, Clock::time_point now);

    const DatagramHandler& handler_;
    const LiveMatches& live_;
    LobbyThread& lobbies_;
    std::chrono::milliseconds identityRecheck_;

    // Per session: the identity the store last accepted over it and when; and its datagrams still
    // with the pool, so that none read on the loop overtakes them.
    struct Known
    {
        std::string identity;
        AccountId account = 0;
        Clock::time_point checked{};
        // A datagram of it is with the pool to renew `checked`.
        bool rechecking = false;
        // The last input or forfeit read here, and what it read as.
        std::string lastText;
        DatagramResult lastPlay;
    };
    std::unordered_map<uint64_t, Known> known_;
    std::unordered_map<uint64_t, size_t> withPool_;
    // Rechecks of this pass of the loop, handed to the pool together at its end.
    std::vector<StoreJob> rechecks_;
    std::vector<uint64_t> recheckSessions_;
    // When the loop last told the lobbies that a live match's inputs go on (it stays remembered
    // as started for an hour after that).
    std::unordered_map<MatchId, Clock::time_point> touched_;
};

} // namespace skyloftball::server
