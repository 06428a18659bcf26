/*
 * Compares the process-wide property table with what the operating system reports, then exercises
 * reading, writing, scoped overriding and use from several threads. The first test reads the live
 * table against the current environment, so it depends on nothing having changed those entries
 * beforehand. For that reason the tests that write use keys of their own and remove them, or
 * change entries through overrides that put them back at scope end.
 */
#include "utils/SystemProperties.hpp"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

TEST(SystemProperties, startsFromThePlatform)
{
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(SystemProperties::get(SystemProperties::OS_NAME), std::string(names.sysname));
    EXPECT_EQ(SystemProperties::get(SystemProperties::OS_ARCH), std::string(names.machine));
    EXPECT_FALSE(SystemProperties::get(SystemProperties::RUNTIME_NAME).has_value());

    const char* tmpdir = std::getenv("TMPDIR");
    // An empty TMPDIR counts the same as an unset one: both give "/tmp".
    EXPECT_EQ(SystemProperties::get(SystemProperties::TEMP_DIR),
              std::string(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp"));

    // getpwuid gives null when the effective user has no account entry, and there is then no name
    // to compare.
    if (const passwd* entry = getpwuid(geteuid()))
    {
        EXPECT_EQ(SystemProperties::get(SystemProperties::USER_NAME), std::string(entry->pw_name));
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    {
        EXPECT_EQ(SystemProperties::get(SystemProperties::USER_HOME), std::string(home));
    }
    const char* libraryPath = std::getenv("LD_LIBRARY_PATH");
    // Only presence is compared, so a variable that is set but empty must still give a property,
    // unlike TMPDIR above.
    EXPECT_EQ(SystemProperties::get(SystemProperties::LIBRARY_PATH).has_value(), libraryPath != nullptr);
}

TEST(SystemProperties, defaultsFollowTheEnvironment)
{
    const char* saved = std::getenv("TMPDIR");
    // Copied before the first setenv, which may invalidate the pointer from getenv. Afterwards the
    // pointer serves only to tell unset from empty.
    const std::string restore = saved != nullptr ? saved : "";
    setenv("TMPDIR", "/somewhere/else", 1);
    EXPECT_EQ(SystemProperties::platformDefaults().at(std::string(SystemProperties::TEMP_DIR)),
              "/somewhere/else");
    setenv("TMPDIR", "", 1);
    EXPECT_EQ(SystemProperties::platformDefaults().at(std::string(SystemProperties::TEMP_DIR)), "/tmp");
    if (saved != nullptr)
    {
        setenv("TMPDIR", restore.c_str(), 1);
    }
    else
    {
        unsetenv("TMPDIR");
    }
}

TEST(SystemProperties, setReturnsThePreviousValueForRestoring)
{
    const std::string key = "test.set.key";
    EXPECT_FALSE(SystemProperties::set(key, "one").has_value());
    EXPECT_EQ(SystemProperties::get(key), "one");
    EXPECT_EQ(SystemProperties::set(key, "two"), "one");
    EXPECT_EQ(SystemProperties::get(key, "fallback"), "two");
    // Passing nullopt removes the key, and the removed value still comes back.
    EXPECT_EQ(SystemProperties::set(key, std::nullopt), "two");
    EXPECT_FALSE(SystemProperties::get(key).has_value());
    EXPECT_EQ(SystemProperties::get(key, "fallback"), "fallback");
    EXPECT_FALSE(SystemProperties::set(key, std::nullopt).has_value());
}

TEST(SystemProperties, overrideRestoresWhatWasThere)
{
    const auto before = SystemProperties::get(SystemProperties::TEMP_DIR);
    {
        SystemProperties::Override temp(SystemProperties::TEMP_DIR, "/elsewhere");
        SystemProperties::Override unset(SystemProperties::USER_NAME, std::nullopt);
        SystemProperties::Override added("test.override.new", "x");
        EXPECT_EQ(SystemProperties::get(SystemProperties::TEMP_DIR), "/elsewhere");
        EXPECT_FALSE(SystemProperties::get(SystemProperties::USER_NAME).has_value());
        {
            // Saves "/elsewhere", the value in force here, so its end must bring that back and not
            // the platform's value.
            SystemProperties::Override nested(SystemProperties::TEMP_DIR, "/inner");
            EXPECT_EQ(SystemProperties::get(SystemProperties::TEMP_DIR), "/inner");
        }
        EXPECT_EQ(SystemProperties::get(SystemProperties::TEMP_DIR), "/elsewhere");
    }
    EXPECT_EQ(SystemProperties::get(SystemProperties::TEMP_DIR), before);
    // The platform may supply no user name, and at() throws on a missing key, so count() is asked
    // first.
    EXPECT_EQ(SystemProperties::get(SystemProperties::USER_NAME),
              SystemProperties::platformDefaults().count(std::string(SystemProperties::USER_NAME)) != 0
                  ? std::optional<std::string>(
                        SystemProperties::platformDefaults().at(std::string(SystemProperties::USER_NAME)))
                  : std::nullopt);
    EXPECT_FALSE(SystemProperties::get("test.override.new").has_value());
}

TEST(SystemProperties, concurrentReadersAndWritersSeeWholeValues)
{
    const std::string key = "test.concurrent";
    // Too long for the usual in-place string storage, so an unguarded write could expose a mixed
    // or freed buffer to a reader.
    const std::string a(64, 'a');
    const std::string b(64, 'b');
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 500; ++i)
                {
                    // At the same i, neighbouring threads write opposite values: for i = 0, thread
                    // 0 writes a and thread 1 writes b.
                    SystemProperties::set(key, (i + t) % 2 == 0 ? a : b);
                    const std::string seen = SystemProperties::get(key, a);
                    ASSERT_TRUE(seen == a || seen == b);
                }
            });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    SystemProperties::set(key, std::nullopt);
}

} // namespace
} // namespace zid
