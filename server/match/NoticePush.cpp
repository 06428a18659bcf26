/*
 * Keeps, per recipient account, the notices still to go over its current session, and repeats each
 * until it is answered, withdrawn or out of copies, or the session ends. Presences and offers fill
 * a recipient's pushes and list the account in fresh_; sendFresh() serves the listed accounts,
 * tick() serves all recipients, and both send through pushTo(). A notice with an answer that is
 * not yet marked sent takes a detour: pushTo() collects it in marking_, submitMarks() queues the
 * batch, and marked() releases it for the next pass. The maps have no lock, so all calls must come
 * from one thread.
 */
#include "match/NoticePush.hpp"

#include <algorithm>

namespace skyloftball::server
{

NoticePush::NoticePush(const MatchServerOptions& options, SharedCounters& counters, Links links)
    : options_(options), counters_(counters), links_(std::move(links))
{
}

void NoticePush::arrived(uint64_t session, DatagramResult& result, Clock::time_point received)
{
    const auto now = Clock::now();
    switch (result.kind)
    {
    case DatagramKind::Presence:
    {
        AccountId& over = presenceOver_[session];
        if (over != 0 && over != result.sender)
        {
            // Signed in as another player over the same link.
            auto old = recipients_.find(over);
            // The earlier account may have moved to another session since; its pushes there must
            // stay.
            if (old != recipients_.end() && old->second.session == session)
            {
                recipients_.erase(old);
            }
        }
        over = result.sender;
        Recipient& r = recipients_[result.sender];
        // Tested before the two fields below are overwritten. Each presence renews lastPresence,
        // so one repeated every frame keeps copies, spent and ended, while a pause of a second or
        // another session starts them afresh.
        if (r.session != session || now - r.lastPresence >= NEXT_PRESENCE)
        {
            r.pushes.clear();
            r.spent.clear();
            r.ended.clear();
        }
        r.session = session;
        r.lastPresence = now;
        for (HeldNotice& n : result.held)
        {
            offer(r, std::move(n), now);
        }
        if (!r.pushes.empty())
        {
            fresh_.push_back(result.sender);
        }
        break;
    }
    case DatagramKind::MatchPlay:
        lastPlay_[result.sender] = now;
        break;
    case DatagramKind::Answer:
    {
        auto r = result.endedKey.empty() ? recipients_.end() : recipients_.find(result.sender);
        if (r == recipients_.end())
        {
            break;
        }
        int64_t newest = 0;
        // An unsent push needs its own copies == 0 test: its firstSent is still the clock's epoch,
        // which would pass for earlier than `received`.
        std::erase_if(r->second.pushes,
                      [&](const Push& p)
                      {
                          // An answer names the announcer and the level only; a newer notice of the
                          // two that had not gone out when the answer came (held back while the
                          // recipient plays) is not what it answers.
                          if (p.notice.answerKey != result.endedKey || p.copies == 0 ||
                              p.firstSent > received)
                          {
                              return false;
                          }
                          newest = std::max(newest, p.notice.id);
                          return true;
                      });
        if (newest != 0)
        {
            int64_t& known = r->second.ended[result.endedKey];
            known = std::max(known, newest);
        }
        break;
    }
    default:
        break;
    }
}

void NoticePush::marked(const Marks& marks)
{
    for (const auto& [account, id] : marks)
    {
        auto r = recipients_.find(account);
        if (r == recipients_.end())
        {
            continue;
        }
        for (Push& p : r->second.pushes)
        {
            // A push restarted by a new presence while its mark was queued has marking false
            // again; this outcome then passes it by, and pushTo() asks anew.
            if (p.marking && p.notice.id == id)
            {
                p.marking = false;
                p.marked = true;
                fresh_.push_back(account);
            }
        }
    }
}

// One job marks what every recipient's pushes of this pass are about to send.
void NoticePush::submitMarks()
{
    if (marking_.empty())
    {
        return;
    }
    // The links get a copy of the batch, so marking_ can still be walked below to undo the marking
    // flags when the queue is full.
    if (!links_.mark(marking_))
    {
        // Asked again on the next tick.
        counters_.add([](MatchCounters& c) { ++c.queueFull; });
        for (const auto& [account, id] : marking_)
        {
            if (auto r = recipients_.find(account); r != recipients_.end())
            {
                for (Push& p : r->second.pushes)
                {
                    if (p.notice.id == id)
                    {
                        p.marking = false;
                    }
                }
            }
        }
    }
    marking_.clear();
}

void NoticePush::offer(AccountId recipient, HeldNotice notice, Clock::time_point now)
{
    auto r = recipients_.find(recipient);
    if (r != recipients_.end() && r->second.session != 0)
    {
        offer(r->second, std::move(notice), now);
        fresh_.push_back(recipient);
    }
}

void NoticePush::offer(Recipient& r, HeldNotice notice, Clock::time_point now)
{
    if (notice.text.size() > MatchServer::MAX_TEXT || r.spent.contains(notice.id))
    {
        return;
    }
    // If an answer ended notice 12 of this key, 9 and 12 are turned away here and 13 goes on.
    // Plain notices never match, as arrived() records no empty key.
    if (auto e = r.ended.find(notice.answerKey); e != r.ended.end() && notice.id <= e->second)
    {
        return;
    }
    // A repeated presence brings the same held notices again; keeping the existing push preserves
    // its count of copies and its next time.
    for (const Push& p : r.pushes)
    {
        if (p.notice.id == notice.id)
        {
            return;
        }
    }
    // Read before the notice is moved from. A plain notice needs no mark and counts as marked from
    // the start.
    const bool marked = notice.sent || notice.answerKey.empty();
    r.pushes.push_back(Push{std::move(notice), 0, now, marked, false});
}

void NoticePush::withdraw(AccountId recipient, int64_t id)
{
    if (auto r = recipients_.find(recipient); r != recipients_.end())
    {
        std::erase_if(r->second.pushes, [id](const Push& p) { return p.notice.id == id; });
    }
}

void NoticePush::sendFresh(Clock::time_point now)
{
    uint64_t sent = 0;
    // An account may be listed more than once: the later visit finds each sent push's next time
    // moved past `now`, and each unmarked one already marking.
    for (AccountId account : fresh_)
    {
        if (auto r = recipients_.find(account); r != recipients_.end())
        {
            sent += pushTo(account, r->second, now);
        }
    }
    fresh_.clear();
    // Runs after the loop so that the marks of all recipients visited go to the store as one job.
    submitMarks();
    countPushed(sent);
}

void NoticePush::tick(Clock::time_point now)
{
    uint64_t sent = 0;
    for (auto& [account, r] : recipients_)
    {
        sent += pushTo(account, r, now);
    }
    submitMarks();
    // Uses the same limit as pushTo(), so an entry dropped here had already stopped holding
    // notices back.
    std::erase_if(lastPlay_, [&](const auto& entry) { return now - entry.second >= options_.playWindow; });
    countPushed(sent);
}

void NoticePush::countPushed(uint64_t sent)
{
    if (sent != 0)
    {
        counters_.add([&](MatchCounters& c) { c.noticesPushed += sent; });
    }
}

// The copies due to one recipient; gives how many went.
uint64_t NoticePush::pushTo(AccountId account, Recipient& r, Clock::time_point now)
{
    if (r.pushes.empty() || !links_.isOpen(r.session))
    {
        return 0;
    }
    uint64_t sent = 0;
    auto played = lastPlay_.find(account);
    const bool playing = played != lastPlay_.end() && now - played->second < options_.playWindow;
    // The index moves on only when the push stays; after an erase the next push has slid into
    // place i.
    for (size_t i = 0; i < r.pushes.size();)
    {
        Push& p = r.pushes[i];
        const bool due = !(playing && !p.notice.forMatch) && now >= p.next;
        if (!due || !p.marked)
        {
            // Only a notice about to go is marked: one held back stays unseen.
            if (due && !p.marking)
            {
                p.marking = true;
                marking_.emplace_back(account, p.notice.id);
            }
            ++i;
            continue;
        }
        // A failed send leaves copies and next untouched, so it does not use up one of the
        // notice's copies.
        if (!links_.send(r.session, p.notice.text))
        {
            break; // the session is failing; its reader closes it
        }
        ++sent;
        if (p.copies++ == 0)
        {
            p.firstSent = now;
        }
        const bool answerable = !p.notice.answerKey.empty();
        // Counted from this send, not from the planned time, so late ticks never bunch copies up.
        // With the default options a plain notice goes at about 0, 150 and 300 ms, and an
        // answerable one spreads its 20 copies over at least 9.5 s.
        p.next = now + (answerable ? options_.answerableRepeat : options_.plainGap);
        if (answerable && p.copies >= options_.answerableCopies)
        {
            // Remembered so that a repeated presence does not start it again. The id must be read
            // before the erase, which invalidates `p`.
            r.spent.insert(p.notice.id);
            r.pushes.erase(r.pushes.begin() + static_cast<ptrdiff_t>(i));
        }
        else if (!answerable && p.copies >= options_.plainCopies)
        {
            // The push ends here whether or not the finish could be queued.
            if (!links_.finish(account, p.notice.id))
            {
                counters_.add([](MatchCounters& c) { ++c.queueFull; });
            }
            r.pushes.erase(r.pushes.begin() + static_cast<ptrdiff_t>(i));
        }
        else
        {
            ++i;
        }
    }
    return sent;
}

uint64_t NoticePush::sessionOf(AccountId account) const
{
    auto r = recipients_.find(account);
    return r == recipients_.end() ? 0 : r->second.session;
}

void NoticePush::sessionClosed(uint64_t session)
{
    auto over = presenceOver_.find(session);
    if (over == presenceOver_.end())
    {
        return;
    }
    auto r = recipients_.find(over->second);
    // If the account's presence has since come over another session, say 6 after 5, closing 5
    // removes only the entry of 5 and the pushes on 6 go on.
    if (r != recipients_.end() && r->second.session == session)
    {
        recipients_.erase(r);
    }
    presenceOver_.erase(over);
}

void NoticePush::clear()
{
    recipients_.clear();
    presenceOver_.clear();
    fresh_.clear();
    marking_.clear();
}

} // namespace skyloftball::server
