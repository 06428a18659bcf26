#include "game/link/SessionRelay.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace skyloftball::link
{

bool isPresence(std::string_view datagram)
{
    return datagram.find("\"lumcode\"") != std::string_view::npos &&
           datagram.find("\"online\": true") != std::string_view::npos;
}

SessionRelay::SessionRelay(std::unique_ptr<DtlsLink> first, Connect connect, LinkLog& log)
    : current(std::move(first)), connect_(std::move(connect)), log_(log)
{
}

bool SessionRelay::send(std::string_view bytes)
{
    std::lock_guard<std::mutex> hold(lock);
    if (isPresence(bytes))
    {
        presence.assign(bytes);
    }
    if (current == nullptr)
    {
        wanted = true;
        wake.notify_all();
        return false;
    }
    const bool sent = current->send(bytes);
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
            link = current.get();
        }
        receive(*link);
        bool signedIn = false;
        {
            std::unique_lock<std::mutex> hold(lock);
            if (stopping)
            {
                return;
            }
            // The server closed the session: the old link goes, a new one comes when due.
            std::unique_ptr<DtlsLink> closed = std::move(current);
            signedIn = presenceOnLink;
            presenceOnLink = false;
            wanted = false;
            hold.unlock();
            closed->close();
        }
        log_.log(u"Main UDP Thread", u"The server closed the session");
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
        if (stopping)
        {
            return;
        }
        if (!presence.empty())
        {
            presenceOnLink = current->send(presence);
        }
    }
}

bool SessionRelay::awaitReason(bool signedIn)
{
    std::unique_lock<std::mutex> hold(lock);
    wake.wait(hold, [&] { return stopping || signedIn || wanted; });
    return !stopping;
}

std::unique_ptr<DtlsLink> SessionRelay::reconnect()
{
    std::chrono::seconds wait{1};
    for (;;)
    {
        try
        {
            return connect_();
        }
        catch (const LinkConnectError& error)
        {
            if (!error.line.empty())
            {
                log_.log(u"Error", error.line);
            }
        }
        catch (const std::exception&)
        {
            log_.trace(std::current_exception());
        }
        std::unique_lock<std::mutex> hold(lock);
        if (wake.wait_for(hold, wait, [&] { return stopping; }))
        {
            return nullptr;
        }
        wait = std::min<std::chrono::seconds>(wait * 2, LONGEST_WAIT);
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
