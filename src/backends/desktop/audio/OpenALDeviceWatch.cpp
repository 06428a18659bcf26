#include "backends/desktop/audio/OpenALDeviceWatch.hpp"

namespace zid
{

OpenALDeviceWatch::OpenALDeviceWatch(Operations operations_) : operations(std::move(operations_))
{
}

OpenALDeviceWatch::~OpenALDeviceWatch()
{
    stop();
}

std::chrono::milliseconds OpenALDeviceWatch::poll()
{
    if (!operations.isConnected())
    {
        // An OpenAL that cannot hold its sources on disconnect stops them: say so once per
        // disconnection.
        if (!loggedDisconnect)
        {
            loggedDisconnect = true;
            operations.log(u"Audio device disconnected");
        }
        reopenOrLog(u"Audio device disconnected; it cannot be reopened, so audio stays on the lost device");
        return PERIOD;
    }
    loggedDisconnect = false;
    std::vector<std::string> devices = operations.availableDevices();
    // The first list differs from the empty one the watch starts with. With the reopen extension
    // that reopens once on the default output; without it there is nothing to report yet.
    if (devices != lastAvailableDevices && (operations.reopen || polled))
    {
        reopenOrLog(
            u"Audio devices changed; the device cannot be reopened, so audio stays on the same device");
    }
    polled = true;
    lastAvailableDevices = std::move(devices);
    return PERIOD;
}

void OpenALDeviceWatch::reopenOrLog(std::u16string_view reason)
{
    if (operations.reopen)
    {
        // The result is not looked at: a failed reopen is retried at the next poll.
        operations.reopen();
        return;
    }
    // Without the reopen extension, closing and opening the device would lose the context and
    // every loaded buffer: the device is left as it is and the change is logged once.
    if (!loggedNoReopen)
    {
        loggedNoReopen = true;
        operations.log(reason);
    }
}

void OpenALDeviceWatch::start()
{
    std::lock_guard<std::mutex> guard(lock);
    if (thread.joinable())
    {
        return;
    }
    stopRequested = false;
    thread = std::thread([this] { run(); });
}

void OpenALDeviceWatch::stop()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!thread.joinable())
        {
            return;
        }
        stopRequested = true;
    }
    wakeUp.notify_all();
    thread.join();
}

void OpenALDeviceWatch::run()
{
    std::unique_lock<std::mutex> guard(lock);
    while (!stopRequested)
    {
        guard.unlock();
        std::chrono::milliseconds wait{PERIOD};
        try
        {
            wait = poll();
        }
        catch (...)
        {
            // A failing query must not end the process from this thread; the next pass retries.
        }
        guard.lock();
        wakeUp.wait_for(guard, wait, [this] { return stopRequested; });
    }
}

} // namespace zid
