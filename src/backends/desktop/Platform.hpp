#pragma once

// The few things the desktop backend and the launcher ask of the operating system: its name, the
// environment, the process settings that the native loader reads (temporary directory, user
// name), a monotonic clock, short sleeps, yielding the processor, naming a thread and ending the
// process at once.
//
// Rules that differ per system (the Windows temporary directory, the frame limiter's
// timer-resolution thread) take a Platform instead of asking the system directly, so that a test
// can hand them another system's name, environment and settings and run those rules on any host.
// Platform::system() is the running system; no system header reaches this one.
//
// Threads: the system platform may be used from any thread (its settings go through the locked
// SystemProperties store). A test double decides its own rules.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zid
{

class Platform
{
public:
    virtual ~Platform() = default;

    // The operating system's name as the system reports it ("Linux", "Windows 10", "Mac OS X").
    virtual std::string osName() const = 0;

    // The value of an environment variable, or nothing when it is unset.
    virtual std::optional<std::string> environment(std::string_view name) const = 0;

    // A process setting by its SystemProperties key (TEMP_DIR, USER_NAME), or nothing when unset.
    virtual std::optional<std::string> setting(std::string_view key) const = 0;
    // Sets a process setting, or removes it for nothing; returns the value it had.
    virtual std::optional<std::string> setSetting(std::string_view key, std::optional<std::string> value) = 0;

    // Nanoseconds on a monotonic clock with an arbitrary origin; never goes backwards.
    virtual int64_t nanoTime() = 0;
    // Sleeps about `millis` milliseconds (nothing for 0 or less). Returns false when the sleep was
    // cut short by an interruption (a signal), true otherwise.
    virtual bool sleepMillis(int64_t millis) = 0;
    // Lets other ready threads run.
    virtual void yieldThread() = 0;
    // Names the calling thread for debuggers and process listings; names longer than the system
    // allows are cut. Failures are ignored.
    virtual void nameCurrentThread(std::string_view name) = 0;

    // Whether osName() names Windows, or macOS ("Mac" in any letter case), as the rules that differ
    // per system tell them apart.
    bool isWindows() const;
    bool isMac() const;

    // The running system. Lives for the whole process.
    static Platform& system();

    // Ends the process at once with `status` (-1 appears as 255 on Linux): flushes standard output
    // and standard error (both the C++ streams and C stdio) and then calls std::_Exit, so no static
    // destructor runs and no thread that may be blocked is waited for.
    [[noreturn]] static void exitNow(int status) noexcept;
};

} // namespace zid
