/*
 * Decides, datagram by datagram, whether a session's input or forfeit is read on the loop or must
 * go to the store pool. Pool answers enter through checked(), which records the accepted identity
 * and its time; readHere() then relies on that record until it is too old. sentToPool() and
 * checked() must pair up for ordinary datagrams, since a session with any outstanding is refused
 * here. Rechecks gather during readHere() and leave together in flushRechecks().
 */
#include "match/KnownSenders.hpp"

#include <utility>

namespace skyloftball::server
{

KnownSenders::KnownSenders(const DatagramHandler& handler, const LiveMatches& live, LobbyThread& lobbies,
                           std::chrono::milliseconds identityRecheck)
    : handler_(handler), live_(live), lobbies_(lobbies), identityRecheck_(identityRecheck)
{
}

std::optional<DatagramResult> KnownSenders::readHere(uint64_t session, std::string_view text,
                                                     Clock::time_point received)
{
    auto k = known_.find(session);
    if (k == known_.end() || withPool_.contains(session) || received - k->second.checked >= identityRecheck_)
    {
        return std::nullopt;
    }
    Known& who = k->second;
    // A game repeats its input until the keys change: a text like the last is read alike.
    std::optional<DatagramResult> play;
    // An empty lastText means no reading is kept, so an empty datagram never matches it.
    if (!who.lastText.empty() && text == who.lastText)
    {
        play = who.lastPlay;
    }
    else
    {
        play = handler_.knownPlay(text, who.identity, who.account);
        if (play && (play->input || play->forfeit))
        {
            who.lastText.assign(text);
            who.lastPlay = *play;
            who.lastPlay.identity.clear();
        }
    }
    // Tested for a repeated text too: a kept reading may name a match that is no longer live.
    if (!play || !(play->input || play->forfeit) || live_.find(play->match) == nullptr ||
        (play->lobby && (*play->lobby != LobbySignal::What::Input || !startedLobby(play->match, received))))
    {
        return std::nullopt;
    }
    // With an identityRecheck of 10 s, a datagram 5 s after `checked` queues a recheck while still
    // being read here; from 10 s on, readHere() refuses.
    if (!who.rechecking && received - who.checked >= identityRecheck_ / 2)
    {
        who.rechecking = true;
        rechecks_.push_back(StoreJob::rechecking(session, std::string(text), received));
        recheckSessions_.push_back(session);
    }
    return play;
}

void KnownSenders::sentToPool(uint64_t session)
{
    ++withPool_[session];
}

bool KnownSenders::startedLobby(MatchId match, Clock::time_point now)
{
    auto t = touched_.find(match);
    if (t != touched_.end() && now - t->second < std::chrono::seconds(1))
    {
        return true;
    }
    if (!lobbies_.touchStarted(match))
    {
        return false;
    }
    touched_[match] = now;
    return true;
}

void KnownSenders::flushRechecks(StorePool& pool)
{
    const size_t taken = pool.submitAll(rechecks_);
    // Both lists are filled in step, so index i names the same recheck in each.
    for (size_t i = taken; i < recheckSessions_.size(); ++i)
    {
        if (auto k = known_.find(recheckSessions_[i]); k != known_.end())
        {
            k->second.rechecking = false;
        }
    }
    recheckSessions_.clear();
}

void KnownSenders::checked(const StoreDone& d, bool open)
{
    // Rechecks were never counted in withPool_, so they must not lower it. The entry goes at zero
    // because readHere() tests for its presence, not its count.
    if (auto w = withPool_.find(d.session); !d.recheck && w != withPool_.end() && --w->second == 0)
    {
        withPool_.erase(w);
    }
    if (auto k = known_.find(d.session); d.recheck && k != known_.end())
    {
        k->second.rechecking = false;
    }
    // Without `open`, a late answer would bring back an entry that closed() had erased.
    if (d.result.dropped == DropReason::None && !d.result.identity.empty() && open)
    {
        Known& k = known_[d.session];
        if (k.identity != d.result.identity || k.account != d.result.sender)
        {
            // The kept reading was made for the earlier identity and account.
            k.lastText.clear();
        }
        k.identity = d.result.identity;
        k.account = d.result.sender;
        k.checked = d.received;
    }
    else if (d.result.dropped == DropReason::UnknownSender || d.result.dropped == DropReason::LockedSender ||
             d.result.dropped == DropReason::NameMismatch)
    {
        known_.erase(d.session);
    }
}

void KnownSenders::closed(uint64_t session)
{
    known_.erase(session);
    withPool_.erase(session);
}

void KnownSenders::tick(Clock::time_point now)
{
    // Entries matter for only one second, so dropping older ones costs at most another
    // touchStarted().
    std::erase_if(touched_, [&](const auto& entry) { return now - entry.second >= std::chrono::minutes(1); });
}

void KnownSenders::clear()
{
    known_.clear();
    withPool_.clear();
    touched_.clear();
}

} // namespace skyloftball::server
