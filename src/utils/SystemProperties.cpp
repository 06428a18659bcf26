/*
 * Keeps process-wide platform values in one map behind a mutex. The first access builds the map
 * from the running system (uname, environment variables, the password entry); after that, reads
 * and writes work on the map alone and don't look at the environment again. Lookups hand out
 * copies, so no caller holds a reference into the map once the lock is released. A write returns
 * the value it displaced, and the scoped override keeps that to put it back when it is destroyed.
 */
#include "utils/SystemProperties.hpp"

#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zid
{
namespace
{

struct Store
{
    std::mutex lock;
    std::map<std::string, std::string, std::less<>> values = SystemProperties::platformDefaults();
};

Store& store()
{
    // Built on the first call, and the language makes concurrent first calls wait for that one
    // construction. platformDefaults runs inside it, so it must not call get or set, which would
    // enter this initialisation again.
    static Store instance;
    return instance;
}

std::optional<std::string> environment(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr)
    {
        return std::nullopt;
    }
    return std::string(value);
}

// The password entry's name and home of the effective user, when there is one.
std::optional<std::pair<std::string, std::string>> passwordEntry()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no limit, hence the fixed size as a fallback.
    std::vector<char> scratch(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry is reported as success with a null result, so both the return code
    // and the pointer are tested.
    if (getpwuid_r(geteuid(), &entry, scratch.data(), scratch.size(), &found) != 0 || found == nullptr)
    {
        return std::nullopt;
    }
    // The entry's fields point into the scratch buffer, which ends with this function, so they are
    // copied into strings.
    return std::make_pair(std::string(found->pw_name != nullptr ? found->pw_name : ""),
                          std::string(found->pw_dir != nullptr ? found->pw_dir : ""));
}

} // namespace

std::map<std::string, std::string, std::less<>> SystemProperties::platformDefaults()
{
    std::map<std::string, std::string, std::less<>> values;
    utsname names{};
    if (uname(&names) == 0)
    {
        values.emplace(OS_NAME, names.sysname);
        values.emplace(OS_ARCH, names.machine);
    }
    const std::optional<std::string> tmpdir = environment("TMPDIR");
    // An empty TMPDIR counts as unset, so temp.dir is present in every initial map.
    values.emplace(TEMP_DIR, tmpdir && !tmpdir->empty() ? *tmpdir : std::string("/tmp"));

    const auto entry = passwordEntry();
    if (entry && !entry->first.empty())
    {
        values.emplace(USER_NAME, entry->first);
    }
    else if (const auto user = environment("USER"))
    {
        values.emplace(USER_NAME, *user);
    }
    if (const auto home = environment("HOME"); home && !home->empty())
    {
        values.emplace(USER_HOME, *home);
    }
    else if (entry && !entry->second.empty())
    {
        values.emplace(USER_HOME, entry->second);
    }
    if (const auto path = environment("LD_LIBRARY_PATH"))
    {
        values.emplace(LIBRARY_PATH, *path);
    }
    return values;
}

std::optional<std::string> SystemProperties::get(std::string_view key)
{
    Store& s = store();
    const std::lock_guard<std::mutex> guard(s.lock);
    const auto it = s.values.find(key);
    if (it == s.values.end())
    {
        return std::nullopt;
    }
    return it->second;
}

std::string SystemProperties::get(std::string_view key, std::string_view fallback)
{
    // Takes no lock itself: get(key) locks, and the mutex is not recursive.
    std::optional<std::string> value = get(key);
    return value ? std::move(*value) : std::string(fallback);
}

std::optional<std::string> SystemProperties::set(std::string_view key, std::optional<std::string> value)
{
    Store& s = store();
    const std::lock_guard<std::mutex> guard(s.lock);
    std::optional<std::string> previous;
    const auto it = s.values.find(key);
    if (it != s.values.end())
    {
        // The old text is moved out first; the entry is then either overwritten or erased under
        // the same lock, so no other thread sees the emptied string.
        previous = std::move(it->second);
        if (value)
        {
            it->second = std::move(*value);
        }
        else
        {
            s.values.erase(it);
        }
    }
    else if (value)
    {
        s.values.emplace(std::string(key), std::move(*value));
    }
    return previous;
}

SystemProperties::Override::Override(std::string_view name, std::optional<std::string> value)
    : key(name), previous(SystemProperties::set(name, std::move(value)))
{
}

SystemProperties::Override::~Override()
{
    // An empty previous value makes set erase the key, which restores "not set". Overrides of the
    // same key must end in reverse order of creation, or an older value is put back too late.
    SystemProperties::set(key, std::move(previous));
}

} // namespace zid
