/*
 * Runs the loop that keeps a match link in place: run() receives over `current` without holding
 * the lock, and when the receive returns it detaches and closes that link, waits in awaitReason()
 * for a cause to open another, and lets reconnect() retry until one opens. The receive calls back
 * into heard() and nextWait(), which feed the silence watch and send its keep-alives. Other
 * threads talk to the loop through flags guarded by `lock`, with `wake` ending its waits. close()
 * belongs after run() has returned.
 */
#include "game/link/SessionRelay.hpp"

#include "game/link/SteadyClock.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace skyloftball::link
{

bool isPresence(std::string_view datagram)
{
    // A plain text search, not a JSON parse, so the spacing counts: `"online":true` without the
    // space is no presence.
    return datagram.find("\"lumcode\"") != std::string_view::npos &&
           datagram.find("\"online\": true") != std::string_view::npos;
}

SessionRelay::SessionRelay(std::unique_ptr<DtlsLink> first, Connect connect, LinkLog& log, Clock clock_)
    : current(std::move(first)), connect_(std::move(connect)), log_(log),
      clock(clock_ ? std::move(clock_) : Clock(steadyNanos))
{
    // The watch starts with its times at 0, so without this a clock already past 10 s would report
    // the first link lost at once.
    watch.start(clock());
}

bool SessionRelay::send(std::string_view bytes)
{
    std::lock_guard<std::mutex> hold(lock);
    if (isPresence(bytes))
    {
        // Stored before the link is looked at, so a presence sent during an outage still signs in
        // the next session, although the caller gets false.
        presence.assign(bytes);
    }
    if (current == nullptr)
    {
        wanted = true;
        wake.notify_all();
        return false;
    }
    const bool sent = current->send(bytes);
    // Stays true once set: a later failed or ordinary send does not undo the sign-in.
    presenceOnLink = presenceOnLink || (sent && isPresence(bytes));
    return sent;
}

void SessionRelay::run(const Receive& receive)
{
    for (;;)
    {
        DtlsLink* link = nullptr;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (stopping || current == nullptr)
            {
                return;
            }
            // The raw pointer stays valid during the unlocked receive because run() alone replaces
            // `current` once it is constructed.
            link = current.get();
        }
        receive(*link, *this);
        bool signedIn = false;
        bool gone = false;
        {
            std::unique_lock<std::mutex> hold(lock);
            if (stopping)
            {
                return;
            }
            // The server closed or lost the session: the old link goes, a new one comes when due.
            std::unique_ptr<DtlsLink> closed = std::move(current);
            signedIn = presenceOnLink;
            presenceOnLink = false;
            // Cleared in the same locked step that empties `current`: a request left from an
            // earlier outage cannot reopen this session, and a send arriving just after is not
            // wiped out.
            wanted = false;
            gone = lost;
            lost = false;
            hold.unlock();
            closed->close();
        }
        log_.log(u"Main UDP Thread",
                 gone ? u"No answer from the server on this session" : u"The server closed the session");
        if (!awaitReason(signedIn))
        {
            return;
        }
        std::unique_ptr<DtlsLink> fresh = reconnect();
        if (fresh == nullptr)
        {
            return;
        }
        std::lock_guard<std::mutex> hold(lock);
        current = std::move(fresh);
        watch.start(clock());
        // Tested after the new link is stored, so that a stop() during the connect leaves it where
        // close() finds it.
        if (stopping)
        {
            return;
        }
        if (!presence.empty())
        {
            // Sent under the lock that installed the link, so no other send goes ahead of the
            // sign-in.
            presenceOnLink = current->send(presence);
        }
    }
}

void SessionRelay::heard()
{
    std::lock_guard<std::mutex> hold(lock);
    watch.heard(clock());
}

std::optional<int32_t> SessionRelay::nextWait()
{
    std::lock_guard<std::mutex> hold(lock);
    const int64_t now = clock();
    switch (watch.step(now))
    {
    case SessionWatch::Step::Lost:
        lost = true;
        return std::nullopt;
    case SessionWatch::Step::SendKeepAlive:
        if (current != nullptr)
        {
            current->send(KEEP_ALIVE);
        }
        break;
    case SessionWatch::Step::Wait:
        break;
    }
    // Rounded up, so that the receive does not wake just before the step is due.
    const int64_t millis = (watch.untilNext(now) + 999'999) / 1'000'000;
    // 1'200'001 ns left gives 2 ms, 3 s is cut to 250 ms and nothing left still gives 1 ms.
    return static_cast<int32_t>(std::clamp<int64_t>(millis, 1, WATCH_TICK_MILLIS));
}

void SessionRelay::checkNow()
{
    std::lock_guard<std::mutex> hold(lock);
    if (current != nullptr)
    {
        if (watch.probe(clock()))
        {
            current->send(KEEP_ALIVE);
        }
        return;
    }
    hurry = true;
    wanted = true;
    wake.notify_all();
}

bool SessionRelay::hasSession()
{
    std::lock_guard<std::mutex> hold(lock);
    return current != nullptr;
}

bool SessionRelay::awaitReason(bool signedIn)
{
    std::unique_lock<std::mutex> hold(lock);
    wake.wait(hold, [&] { return stopping || signedIn || wanted; });
    // The attempt that follows is the hurried one; a flag left set would also skip the wait after
    // its failure.
    hurry = false;
    return !stopping;
}

std::unique_ptr<DtlsLink> SessionRelay::reconnect()
{
    std::chrono::seconds wait{1};
    std::string lastFailure;
    for (;;)
    {
        try
        {
            // Runs without the lock, so sends can fail quickly and stop() or checkNow() can raise
            // their flags meanwhile.
            return connect_();
        }
        catch (const LinkConnectError& error)
        {
            // The same line again and again (a server down for long) is told once.
            if (!error.line.empty() && lastFailure != error.what())
            {
                lastFailure = error.what();
                log_.log(u"Error", error.line);
            }
        }
        catch (const std::exception& error)
        {
            if (lastFailure != error.what())
            {
                lastFailure = error.what();
                log_.trace(std::current_exception());
            }
        }
        std::unique_lock<std::mutex> hold(lock);
        if (!wake.wait_for(hold, wait, [&] { return stopping || hurry; }))
        {
            // Waits run 1, 2, 4, 5, 5 s; one cut short by checkNow() does not lengthen the next.
            wait = std::min<std::chrono::seconds>(wait * 2, LONGEST_WAIT);
        }
        hurry = false;
        if (stopping)
        {
            return nullptr;
        }
    }
}

void SessionRelay::stop()
{
    std::lock_guard<std::mutex> hold(lock);
    stopping = true;
    if (current != nullptr)
    {
        current->wake();
    }
    wake.notify_all();
}

void SessionRelay::close()
{
    std::lock_guard<std::mutex> hold(lock);
    if (current != nullptr)
    {
        current->close();
    }
}

int32_t SessionRelay::localPort()
{
    std::lock_guard<std::mutex> hold(lock);
    return current != nullptr ? current->localPort() : 0;
}

} // namespace skyloftball::link
