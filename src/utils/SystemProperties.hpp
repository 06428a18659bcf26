#pragma once

// The platform values that the engine reads at the moment of use: operating system and processor
// names, the runtime's name, the temporary directory, the user's name and home directory and the
// library search path. The store starts from the real platform (see platformDefaults) and callers
// may change a value and restore it afterwards (the launcher points the temporary directory and the
// user's name elsewhere around the native load on Windows; tests point them at scratch folders).
// Values are UTF-8, as file names are.
//
// Threads: one process-wide store behind a lock; every call may come from any thread.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zid
{

class SystemProperties
{
public:
    SystemProperties() = delete;

    // Keys of the values the engine reads.
    static constexpr std::string_view OS_NAME = "os.name";
    static constexpr std::string_view OS_ARCH = "os.arch";
    static constexpr std::string_view RUNTIME_NAME = "runtime.name";
    static constexpr std::string_view TEMP_DIR = "temp.dir";
    static constexpr std::string_view USER_NAME = "user.name";
    static constexpr std::string_view USER_HOME = "user.home";
    static constexpr std::string_view LIBRARY_PATH = "library.path";

    // The value of `key`, or nothing when it is not set.
    static std::optional<std::string> get(std::string_view key);
    // The value of `key`, or `fallback` when it is not set.
    static std::string get(std::string_view key, std::string_view fallback);
    // Sets `key` to `value`, or removes it for nothing; returns the value it had, for restoring.
    static std::optional<std::string> set(std::string_view key, std::optional<std::string> value);

    // What the store starts with, read from the running platform: os.name and os.arch from uname
    // (system name, machine), temp.dir from TMPDIR (else "/tmp"), user.name from the password
    // entry of the effective user (else USER), user.home from HOME (else the password entry's
    // home), library.path from LD_LIBRARY_PATH. runtime.name is not set on the desktop; a value
    // that the platform does not give is not set either.
    static std::map<std::string, std::string, std::less<>> platformDefaults();

    // Sets a value for the lifetime of this object and then restores what was there before
    // (including "not set"). Not copyable or movable.
    class Override
    {
    public:
        Override(std::string_view name, std::optional<std::string> value);
        ~Override();
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;

    private:
        std::string key;
        std::optional<std::string> previous;
    };
};

} // namespace zid
