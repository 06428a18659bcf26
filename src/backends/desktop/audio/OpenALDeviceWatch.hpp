#pragma once

// The device watch of the OpenAL audio: a thread that polls, once a second, whether the output
// device is still connected and whether the list of output devices changed, and then reopens the
// device on the system's current default output, so that playback follows the default device
// while the device handle, context, sources and buffers stay the same.
//
// The device-level queries come in as operations, so the polling rules run on fake devices in
// tests. Without a reopen operation (an OpenAL without the reopen extension) nothing is reopened:
// closing and opening the device instead would lose the context and every loaded sound, so the
// watch only logs the first change it sees and keeps polling.
//
// Threads: the operations run on the watch's own thread; start and stop belong to the owner's
// thread. stop() cuts a running wait short and returns once the thread has ended.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zid
{

class OpenALDeviceWatch
{
public:
    // Time between two polls, also while the device stays disconnected.
    static constexpr std::chrono::milliseconds PERIOD{1000};

    struct Operations
    {
        // Whether the device is connected.
        std::function<bool()> isConnected;
        // The names of the output devices, in the system's order.
        std::function<std::vector<std::string>()> availableDevices;
        // Reopens the device on the default output; empty when that cannot be done.
        std::function<void()> reopen;
        // Writes one informational line.
        std::function<void(std::u16string_view)> log;
    };

    explicit OpenALDeviceWatch(Operations operations);
    OpenALDeviceWatch(const OpenALDeviceWatch&) = delete;
    OpenALDeviceWatch& operator=(const OpenALDeviceWatch&) = delete;
    // Stops the thread when it still runs.
    ~OpenALDeviceWatch();

    // One pass of the watch: returns how long to wait before the next one (always PERIOD: a device
    // that stays away is retried at that pace, never in a tight loop).
    std::chrono::milliseconds poll();

    // Starts the thread polling until stop().
    void start();
    // Asks the thread to end, cuts its wait short and joins it. Does nothing when it is not running.
    void stop();

    // The device names seen at the last poll.
    const std::vector<std::string>& getLastAvailableDevices() const noexcept { return lastAvailableDevices; }

private:
    void run();
    void reopenOrLog(std::u16string_view reason);

    Operations operations;
    std::vector<std::string> lastAvailableDevices;
    // Whether a device list has been read once.
    bool polled = false;
    // Whether the missing reopen has been logged already.
    bool loggedNoReopen = false;
    // Whether the current disconnection has been logged already.
    bool loggedDisconnect = false;

    std::mutex lock;
    std::condition_variable wakeUp;
    bool stopRequested = false;
    std::thread thread;
};

} // namespace zid
