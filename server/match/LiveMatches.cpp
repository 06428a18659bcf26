/*
 * Holds the running matches and advances them together, from start() until well after their
 * results went out. Each step() first lists the matches and, once a second, reads the store for
 * seats given up; then it steps the models and builds snapshots across the threads; last, the
 * caller sends, stores decisions and drops finished matches. play() feeds inputs in between steps,
 * or answers with the result once that is stored. Store errors are caught where they occur, so a
 * failure delays a match's result rather than stopping the loop.
 */
#include "match/LiveMatches.hpp"

#include <exception>
#include <random>

namespace skyloftball::server
{

LiveMatches::LiveMatches(Store& store, Send send, size_t threads)
    : store_(store), send_(std::move(send)), threads_(threads)
{
}

// The entry is added only after the transaction succeeded, so a refused or failed start leaves
// matches_ as it was.
bool LiveMatches::start(const LiveMatchSetup& setup)
{
    const MatchId match = setup.match;
    if (matches_.contains(match) || setup.teamSize < 2 || setup.teamSize > 7 || setup.host == setup.guest)
    {
        return false;
    }
    int64_t seed = 0;
    try
    {
        std::random_device device;
        // Two 32-bit draws fill the high and low halves. This is only a proposal: the match uses
        // whatever matchSeed() returns.
        const int64_t candidate = static_cast<int64_t>((static_cast<uint64_t>(device()) << 32) | device());
        const bool ok = store_.write(
            [&](Transaction& t)
            {
                LiveMatchFlags flags = t.liveMatchFlags(match);
                if (!flags.found || flags.deleted || flags.ended)
                {
                    return false;
                }
                t.startMatch(match);
                seed = t.matchSeed(match, candidate);
                return true;
            });
        if (!ok)
        {
            return false;
        }
    }
    catch (const std::exception&)
    {
        return false;
    }
    Entry e;
    e.match = std::make_unique<LiveMatch>(setup, seed);
    // Starts the keep time from now, so that a match without any input is not measured from step
    // 0.
    e.lastInput = steps_;
    matches_.emplace(match, std::move(e));
    return true;
}

void LiveMatches::play(AccountId sender, const DatagramResult& datagram)
{
    if (!datagram.input && !datagram.forfeit)
    {
        return;
    }
    auto it = matches_.find(datagram.match);
    if (it == matches_.end())
    {
        return;
    }
    Entry& e = it->second;
    const std::optional<int> side = e.match->sideOf(sender);
    if (!side)
    {
        return;
    }
    // Counted in this object's steps, not the match's own, and refreshed by late datagrams too, so
    // a player who keeps sending keeps a decided match available.
    e.lastInput = steps_;
    if (e.match->decision())
    {
        // A late input: the player has not seen the result yet.
        if (datagram.input && e.stored)
        {
            // Nothing is answered before the decision is stored, and a no contest has no text to
            // send.
            if (std::string text = e.match->resultText(); !text.empty())
            {
                send_(sender, text);
            }
        }
        return;
    }
    // A datagram flagged as both forfeit and input counts as the forfeit only.
    if (datagram.forfeit)
    {
        e.match->forfeit(*side);
    }
    else
    {
        e.match->input(*side, datagram.keys, datagram.presses);
    }
}

// Needs a decision to be present. Leaves e.stored false when the write throws, which is what makes
// step() try again.
void LiveMatches::storeDecision(Entry& e)
{
    const LiveMatchSetup& s = e.match->setup();
    const MatchDecision& d = *e.match->decision();
    LiveResult result{s.match, s.host, s.guest, std::nullopt, d, {}};
    if (d.winningTeam != 0)
    {
        result.winner = d.winningTeam == 1 ? s.host : s.guest;
    }
    try
    {
        // Ended means another decider (a restarted server, the web, the tournament's expiry) came
        // first: that one stands, and its tree has moved on already.
        store_.write(
            [&](Transaction& t)
            {
                // Starts from empty, so running this lambda again would not keep events from an
                // earlier run.
                result.tournament.clear();
                if (t.recordMatchResult(s.match, result.winner) == Outcome::Done && tournaments_ != nullptr)
                {
                    result.tournament =
                        tournaments_->matchDecided(t, s.match, result.winner, tournaments_->now());
                }
            });
    }
    catch (const std::exception&)
    {
        return; // tried again a second later
    }
    // Reached for any outcome as long as the write did not throw. When the outcome was not Done,
    // the hook still runs, with no tournament events.
    e.stored = true;
    // Makes the first copy of the result due in this same step.
    e.nextCopy = steps_;
    if (resultHook_)
    {
        resultHook_(result);
    }
}

// Relies on step() having filled order_ and each playing mark. flagged_ and flags_ run in
// parallel: flags_[i] belongs to flagged_[i].
void LiveMatches::readFlags()
{
    flagged_.clear();
    for (Entry* e : order_)
    {
        if (e->playing)
        {
            flagged_.push_back(e);
        }
    }
    if (flagged_.empty())
    {
        return;
    }
    // One transaction for every live match: a transaction's begin and end cost far more than
    // its lookups by key, and the loop waits for the whole round.
    flags_.resize(flagged_.size());
    try
    {
        store_.read(
            [&](Transaction& t)
            {
                for (size_t i = 0; i < flagged_.size(); ++i)
                {
                    flags_[i] = t.liveMatchFlags(flagged_[i]->match->setup().match);
                }
            });
    }
    catch (const std::exception&)
    {
        // Each match on its own, so that one whose flags do not read leaves the others theirs.
        for (size_t i = 0; i < flagged_.size(); ++i)
        {
            try
            {
                flags_[i] = store_.read([&](Transaction& t)
                                        { return t.liveMatchFlags(flagged_[i]->match->setup().match); });
            }
            catch (const std::exception&)
            {
                // resize() keeps old elements, so without this reset the flags of an earlier
                // round, perhaps of another match, would be read below.
                flags_[i] = LiveMatchFlags{};
            }
        }
    }
    for (size_t i = 0; i < flagged_.size(); ++i)
    {
        // Only a player's own seat counts; both given up: the host's came first as far as we know.
        if (flags_[i].hostLeft)
        {
            flagged_[i]->match->forfeit(0);
        }
        else if (flags_[i].guestLeft)
        {
            flagged_[i]->match->forfeit(1);
        }
    }
}

void LiveMatches::step()
{
    ++steps_;
    const bool storeRound = steps_ % STEPS_PER_SECOND == 0;
    order_.clear();
    for (auto& [id, e] : matches_)
    {
        // Noted before readFlags(), which may still decide the match by forfeit; that is why the
        // shared part below tests the decision again before stepping.
        e.playing = !e.match->decision();
        // Pointers to elements of an unordered_map stay valid until that element is erased, and
        // erasing waits until order_ has been cleared.
        order_.push_back(&e);
    }
    if (storeRound)
    {
        readFlags();
    }
    // The models and the snapshot texts, shared out; nothing here touches the store or a session.
    threads_.run(order_.size(),
                 [this](size_t i)
                 {
                     // Each index touches only its own entry and match, so the threads need no
                     // lock between them.
                     Entry& e = *order_[i];
                     LiveMatch& m = *e.match;
                     e.snapshot = nullptr;
                     if (e.playing)
                     {
                         if (!m.decision())
                         {
                             m.step();
                         }
                         if (m.snapshotDue())
                         {
                             e.snapshot = &m.snapshot();
                             if (sharedSend_)
                             {
                                 sharedSend_(m.setup().host, *e.snapshot);
                                 sharedSend_(m.setup().guest, *e.snapshot);
                                 // Already sent from this thread; clearing it keeps the caller's
                                 // loop from sending it a second time.
                                 e.snapshot = nullptr;
                             }
                         }
                     }
                 });
    for (Entry* entry : order_)
    {
        Entry& e = *entry;
        LiveMatch& m = *e.match;
        const LiveMatchSetup& s = m.setup();
        if (e.snapshot != nullptr)
        {
            send_(s.host, *e.snapshot);
            send_(s.guest, *e.snapshot);
            e.snapshot = nullptr;
        }
        if (m.decision())
        {
            // copiesSent is 0 for a first attempt, which may run on any step. A failure sets it to
            // -1, so further attempts wait for a store round.
            if (!e.stored && (storeRound || e.copiesSent == 0))
            {
                storeDecision(e);
                // Stored or not, a failing store is asked again only on a store round.
                if (!e.stored)
                {
                    e.copiesSent = -1;
                }
            }
            // A result stored at step 100 goes out at 100, 106 and so on up to 154, ten copies in
            // all. A -1 left from a failed attempt is first raised to 0, or there would be eleven.
            if (e.stored && e.copiesSent < RESULT_COPIES && steps_ >= e.nextCopy)
            {
                if (e.copiesSent < 0)
                {
                    e.copiesSent = 0;
                }
                const std::string text = m.resultText();
                if (!text.empty())
                {
                    send_(s.host, text);
                    send_(s.guest, text);
                }
                ++e.copiesSent;
                e.nextCopy = steps_ + RESULT_GAP;
            }
            // 18,000 steps without a datagram from either player. An unstored decision keeps its
            // match here however long the store fails.
            if (e.stored && steps_ - e.lastInput >= KEEP_DECIDED_STEPS)
            {
                finished_.push_back(s.match);
            }
        }
    }
    order_.clear();
    // Erased only now because the loop above still held pointers to the entries.
    for (MatchId id : finished_)
    {
        matches_.erase(id);
    }
    finished_.clear();
}

// Decided matches that are kept for late inputs are not counted.
size_t LiveMatches::live() const noexcept
{
    size_t n = 0;
    for (const auto& [id, e] : matches_)
    {
        if (!e.match->decision())
        {
            ++n;
        }
    }
    return n;
}

// Also finds decided matches that are still kept. The pointer is valid until a later step() drops
// the match.
const LiveMatch* LiveMatches::find(MatchId match) const
{
    auto it = matches_.find(match);
    return it == matches_.end() ? nullptr : it->second.match.get();
}

} // namespace skyloftball::server
