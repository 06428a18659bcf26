/*
 * Implements the running system with standard C++ calls, the SystemProperties store and, on
 * Unix-like hosts, nanosleep. The system checks go through the virtual osName(), so they follow
 * the name a substitute platform reports, not the build target.
 */
#include "backends/desktop/Platform.hpp"

#include "utils/SystemProperties.hpp"
#include "utils/ThreadName.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <utility>

#if defined(__unix__) || defined(__APPLE__)
#include <cerrno>
#include <time.h>
#endif

namespace zid
{
namespace
{

class SystemPlatform final : public Platform
{
public:
    std::string osName() const override { return SystemProperties::get(SystemProperties::OS_NAME, ""); }

    std::optional<std::string> environment(std::string_view name) const override
    {
        // getenv needs a terminated string, which a string_view does not promise.
        const std::string key(name);
        const char* value = std::getenv(key.c_str());
        if (value == nullptr)
        {
            return std::nullopt;
        }
        // A variable that is set but empty comes back as an empty string, not as nothing.
        return std::string(value);
    }

    std::optional<std::string> setting(std::string_view key) const override
    {
        return SystemProperties::get(key);
    }

    std::optional<std::string> setSetting(std::string_view key, std::optional<std::string> value) override
    {
        return SystemProperties::set(key, std::move(value));
    }

    int64_t nanoTime() override
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    bool sleepMillis(int64_t millis) override
    {
        if (millis <= 0)
        {
            return true;
        }
#if defined(__unix__) || defined(__APPLE__)
        // nanosleep reports a signal that cut the sleep short, which std::this_thread cannot.
        timespec request{};
        // tv_nsec must stay below one second, hence the split: 1500 ms becomes 1 s and 500000000
        // ns.
        request.tv_sec = static_cast<time_t>(millis / 1000);
        request.tv_nsec = static_cast<long>((millis % 1000) * 1000000);
        // Only EINTR counts as an interruption; other failures report true.
        return nanosleep(&request, nullptr) == 0 || errno != EINTR;
#else
        std::this_thread::sleep_for(std::chrono::milliseconds(millis));
        return true;
#endif
    }

    void yieldThread() override { std::this_thread::yield(); }

    // The zid:: prefix is required: a bare call would find this member and recurse.
    void nameCurrentThread(std::string_view name) override { zid::nameCurrentThread(name); }
};

} // namespace

namespace
{

// Lower-cases only the reported name, so `word` must already be lower case: "Mac OS X" becomes
// "mac os x" and matches "mac".
bool osNameHas(const Platform& platform, std::string_view word)
{
    std::string os = platform.osName();
    std::transform(os.begin(), os.end(), os.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return os.find(word) != std::string::npos;
}

} // namespace

bool Platform::isWindows() const
{
    return osNameHas(*this, "windows");
}

bool Platform::isMac() const
{
    return osNameHas(*this, "mac");
}

Platform& Platform::system()
{
    static SystemPlatform instance;
    return instance;
}

void Platform::exitNow(int status) noexcept
{
    // The C++ streams first (they may hold text of their own when not synchronised with stdio),
    // then every C stream.
    try
    {
        std::cout.flush();
        std::clog.flush();
        std::cerr.flush();
    }
    catch (...)
    {
        // A stream set to throw on failure must not keep the process from ending.
    }
    std::fflush(nullptr);
    // _Exit need not flush open streams, so the flushes above must come first.
    std::_Exit(status);
}

} // namespace zid
