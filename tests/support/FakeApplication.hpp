#pragma once

// The application stand-in of every test: no window, no preferences and no clipboard, but the
// real posted-task loop and lifecycle bookkeeping. postRunnable appends under a lock from any
// thread; runPosted() moves the queue out under the lock and runs it on the calling (main) thread
// holding no lock, as the desktop main loop does, so a task posted while a pass runs waits for the
// next pass. Lifecycle listeners are kept; their hooks are called on a copy of the list, outside
// its lock, so a listener may remove itself (or take other locks) from its hooks.
// Log and error lines are captured in `lines`. Posted tasks that no test runs are dropped with the
// object; the listeners still registered then are paused and disposed.

#include "Application.hpp"
#include "LifecycleListener.hpp"
#include "utils/Errors.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zid::testing
{

class FakeApplication : public Application
{
public:
    struct LogLine
    {
        std::u16string tag;
        std::u16string message;
        // True for error(), false for log().
        bool error = false;
    };

    FakeApplication() = default;
    explicit FakeApplication(ApplicationType type_) : type(type_) {}
    FakeApplication(const FakeApplication&) = delete;
    FakeApplication& operator=(const FakeApplication&) = delete;
    // The listeners still registered are paused and disposed, as a desktop application does before
    // it ends: a timer thread that follows this application must not call it once it is gone.
    ~FakeApplication() override { closeLastWindow(); }

    void log(std::u16string_view tag, std::u16string_view message) override { record(tag, message, false); }
    void log(std::u16string_view tag, std::u16string_view message, const std::exception_ptr&) override
    {
        record(tag, message, false);
    }
    void error(std::u16string_view tag, std::u16string_view message) override { record(tag, message, true); }
    ApplicationType getType() const override { return type; }
    Preferences* getPreferences(std::u16string_view) override { return nullptr; }
    Clipboard* getClipboard() override { return nullptr; }

    void postRunnable(Runnable runnable) override
    {
        std::lock_guard guard(runnablesLock);
        if (refusePosts > 0)
        {
            --refusePosts;
            throw StateError("post refused");
        }
        runnables.push_back(std::move(runnable));
    }
    void addLifecycleListener(LifecycleListener* listener) override
    {
        std::lock_guard guard(listenersLock);
        listeners.push_back(listener);
    }
    void removeLifecycleListener(LifecycleListener* listener) override
    {
        std::lock_guard guard(listenersLock);
        for (auto it = listeners.begin(); it != listeners.end(); ++it)
        {
            if (*it == listener)
            {
                listeners.erase(it);
                return;
            }
        }
    }

    // One pass of the main loop over the posted tasks; returns how many ran.
    size_t runPosted()
    {
        std::vector<Runnable> batch;
        {
            std::lock_guard guard(runnablesLock);
            batch.swap(runnables);
        }
        for (Runnable& runnable : batch)
        {
            runnable();
        }
        return batch.size();
    }
    // Passes until the queue is empty, so tasks posted by tasks run too; returns how many ran.
    // Stops after 1000 passes, which only a task that always posts again reaches.
    size_t runPending()
    {
        size_t ran = 0;
        for (int pass = 0; pass < 1000; ++pass)
        {
            const size_t count = runPosted();
            if (count == 0)
            {
                break;
            }
            ran += count;
        }
        return ran;
    }
    // Main-loop passes until `done` holds; false after 10 s.
    bool loopUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                return false;
            }
            runPosted();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Main-loop passes for a while.
    void loopFor(std::chrono::milliseconds span)
    {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end)
        {
            runPosted();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    size_t pendingRunnables()
    {
        std::lock_guard guard(runnablesLock);
        return runnables.size();
    }
    // Waits, running nothing, until a task is queued; false after 10 s.
    bool waitForPosted()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pendingRunnables() == 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    size_t listenerCount()
    {
        std::lock_guard guard(listenersLock);
        return listeners.size();
    }
    void pauseAll()
    {
        forEachListener([](LifecycleListener* l) { l->pause(); });
    }
    void resumeAll()
    {
        forEachListener([](LifecycleListener* l) { l->resume(); });
    }
    // Last window closed: from the newest listener to the oldest, pause then dispose; then clear.
    // This is what shuts the engine timer's thread down before the application goes away.
    // (A listener's pause takes the timer's lock, while the timer registers its thread here under
    // that lock: calling listeners under this list's lock would invert the two.)
    void closeLastWindow()
    {
        std::vector<LifecycleListener*> copy;
        {
            std::lock_guard guard(listenersLock);
            copy.swap(listeners);
        }
        for (auto it = copy.rbegin(); it != copy.rend(); ++it)
        {
            (*it)->pause();
            (*it)->dispose();
        }
    }

    // The error lines as "tag: message", oldest first.
    std::vector<std::u16string> errorLines()
    {
        std::lock_guard guard(linesLock);
        std::vector<std::u16string> errors;
        for (const LogLine& line : lines)
        {
            if (line.error)
            {
                errors.push_back(line.tag + u": " + line.message);
            }
        }
        return errors;
    }

    ApplicationType type = ApplicationType::Desktop;
    // How many coming posts throw a StateError instead of queueing, as a shut-down loop does.
    int refusePosts = 0;
    // Written under a lock from any thread; read it once the writers are done.
    std::vector<LogLine> lines;

private:
    void record(std::u16string_view tag, std::u16string_view message, bool isError)
    {
        std::lock_guard guard(linesLock);
        lines.push_back(LogLine{std::u16string(tag), std::u16string(message), isError});
    }
    void forEachListener(const std::function<void(LifecycleListener*)>& hook)
    {
        std::vector<LifecycleListener*> copy;
        {
            std::lock_guard guard(listenersLock);
            copy = listeners;
        }
        for (LifecycleListener* l : copy)
        {
            hook(l);
        }
    }

    std::mutex runnablesLock;
    std::vector<Runnable> runnables;
    std::mutex listenersLock;
    std::vector<LifecycleListener*> listeners;
    std::mutex linesLock;
};

} // namespace zid::testing
