#pragma once

// A platform for tests: any system name, environment and settings, and a clock that moves only
// when it is read, slept on or yielded on, by the costs the test sets. Records what was asked of
// it. Only the thread names may be touched from other threads.

#include "backends/desktop/Platform.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zid::test
{

class FakePlatform : public Platform
{
public:
    std::string os = "Linux";
    std::map<std::string, std::string, std::less<>> env;
    std::map<std::string, std::string, std::less<>> settings;

    // The clock: `now` nanoseconds, moved by `readCost` after every read, by `sleepCost` per
    // 1-ms sleep and by `yieldCost` per yield.
    int64_t now = 0;
    int64_t readCost = 0;
    int64_t sleepCost = 1000000;
    int64_t yieldCost = 10000;
    // The number of the sleep (counted from 0 over the platform's life) that reports an
    // interruption, after half its cost; -1 for none.
    int interruptSleep = -1;

    int clockReads = 0;
    int sleeps = 0;
    int yields = 0;
    // Every value the clock returned, in order.
    std::vector<int64_t> reads;
    // Called at every setting change with the key and the new value.
    std::function<void(std::string_view, const std::optional<std::string>&)> onSetSetting;

    std::string osName() const override { return os; }

    std::optional<std::string> environment(std::string_view name) const override
    {
        const auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    }

    std::optional<std::string> setting(std::string_view key) const override
    {
        const auto it = settings.find(key);
        return it == settings.end() ? std::nullopt : std::optional<std::string>(it->second);
    }

    std::optional<std::string> setSetting(std::string_view key, std::optional<std::string> value) override
    {
        if (onSetSetting)
        {
            onSetSetting(key, value);
        }
        std::optional<std::string> previous = setting(key);
        if (value)
        {
            settings.insert_or_assign(std::string(key), std::move(*value));
        }
        else if (const auto it = settings.find(key); it != settings.end())
        {
            settings.erase(it);
        }
        return previous;
    }

    int64_t nanoTime() override
    {
        ++clockReads;
        const int64_t t = now;
        reads.push_back(t);
        now += readCost;
        return t;
    }

    bool sleepMillis(int64_t millis) override
    {
        const int number = sleeps++;
        if (number == interruptSleep)
        {
            now += millis * sleepCost / 2;
            return false;
        }
        now += millis * sleepCost;
        return true;
    }

    void yieldThread() override
    {
        ++yields;
        now += yieldCost;
    }

    void nameCurrentThread(std::string_view name) override
    {
        {
            const std::lock_guard<std::mutex> guard(namesLock);
            threadNames.emplace_back(name);
        }
        namesChanged.notify_all();
    }

    // Waits up to 10 s until `count` threads have named themselves; returns the names seen.
    std::vector<std::string> waitForThreadNames(size_t count)
    {
        std::unique_lock<std::mutex> guard(namesLock);
        namesChanged.wait_for(guard, std::chrono::seconds(10), [&] { return threadNames.size() >= count; });
        return threadNames;
    }

    std::vector<std::string> threadNamesSeen()
    {
        const std::lock_guard<std::mutex> guard(namesLock);
        return threadNames;
    }

private:
    std::mutex namesLock;
    std::condition_variable namesChanged;
    std::vector<std::string> threadNames;
};

} // namespace zid::test
