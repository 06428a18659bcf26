/*
 * Checks how StartupHelper prepares the loading of the native libraries. On Windows it points the
 * temporary directory and the user name at values of its own, calls the given load function once
 * and then puts the settings back; on other systems it does neither. The tests hand it a
 * FakePlatform and a load function that records what the settings are while it runs, since the
 * change is gone again after a successful call. The last test uses the overload without arguments,
 * which works on the real process.
 */
#include "game/launcher/StartupHelper.hpp"

#include "Version.hpp"
#include "backends/desktop/FakePlatform.hpp"
#include "utils/Errors.hpp"
#include "utils/SystemProperties.hpp"
#include "utils/Text.hpp"
#include "utils/ZidNativesLoader.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

using zid::SystemProperties;
using zid::test::FakePlatform;

// "_ZID" and the engine's version with its dots as underscores.
std::string versionSuffix()
{
    // A version of the form 1.2.3 would give "_ZID1_2_3".
    std::string version = zid::toUtf8(zid::Version::VERSION);
    std::replace(version.begin(), version.end(), '.', '_');
    return "_ZID" + version;
}

// The constructor must throw; ADD_FAILURE is reached only when it does not.
TEST(StartupHelper, cannotBeInstantiated)
{
    try
    {
        StartupHelper helper;
        ADD_FAILURE() << "constructed";
    }
    catch (const zid::UnsupportedOperationError& e)
    {
        EXPECT_STREQ(e.what(), "StartupHelper cannot be instantiated");
    }
}

// A user name and the hash expected in its place, written as a signed 32-bit decimal number.
struct NameCase
{
    const char* name;
    const char* userName; // UTF-8
    const char* hash;
};

class StartupHelperUserName : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(StartupHelperUserName, isUserHashZidAndVersion)
{
    const NameCase& c = GetParam();
    EXPECT_EQ(StartupHelper::nativesUserName(c.userName), std::string("User_") + c.hash + versionSuffix());
}

// The hash starts at 0 and, for each unit, multiplies by 31 and adds the unit. For "abc" that is
// 97, then 97 * 31 + 98 = 3105, then 3105 * 31 + 99 = 96354. The emoji's two units give 55357 * 31
// + 56832 = 1772899. Longer names wrap around in 32 bits, which is where the negative values come
// from, down to the smallest one, whose minus sign must be kept.
INSTANTIATE_TEST_SUITE_P(Table, StartupHelperUserName,
                         ::testing::Values(NameCase{"abc", "abc", "96354"}, NameCase{"empty", "", "0"},
                                           NameCase{"negativeHash", "tester", "-877169473"},
                                           NameCase{"fallbackName", "Zarnic_User", "-231303475"},
                                           NameCase{"smallestHash", "polygenelubricants", "-2147483648"},
                                           // Hashed over 16-bit code units, not UTF-8 bytes: ü is one unit,
                                           // the emoji a surrogate pair.
                                           NameCase{"latinLetter", "J\xc3\xbcrgen", "-1940184432"},
                                           NameCase{"surrogatePair", "\xf0\x9f\x98\x80", "1772899"},
                                           // The name itself does not appear, so its dots change nothing.
                                           NameCase{"dottedName", "a.b", "94741"}),
                         [](const ::testing::TestParamInfo<NameCase>& param)
                         { return std::string(param.param.name); });

// The first fields describe the system before the call; the others give the two settings as the
// load function sees them and as they stand afterwards. userHashedDuringLoad holds only the hash,
// and the test adds the "User_" prefix and the version suffix.
struct WindowsCase
{
    const char* name;
    const char* os;
    const char* programData; // null: unset
    const char* tempDir;     // null: unset
    const char* userName;    // null: unset
    const char* tempDuringLoad;
    const char* userHashedDuringLoad;
    const char* tempAfter;
    const char* userAfter;
};

class StartupHelperWindows : public ::testing::TestWithParam<WindowsCase>
{
};

// A null value removes the setting, which differs from setting it to an empty string.
void setOrErase(FakePlatform& platform, std::string_view key, const char* value)
{
    platform.setSetting(key, value == nullptr ? std::nullopt : std::optional<std::string>(value));
}

// The load function copies both settings while it runs, the only moment at which the replaced
// values can be seen when loading succeeds. Afterwards the settings are compared with the restored
// values.
TEST_P(StartupHelperWindows, extractsUnderItsOwnFolderAndNameThenRestores)
{
    const WindowsCase& c = GetParam();
    FakePlatform platform;
    platform.os = c.os;
    // A null leaves the variable out of the environment altogether, so the fallback directory is
    // used.
    if (c.programData != nullptr)
    {
        platform.env.emplace("ProgramData", c.programData);
    }
    setOrErase(platform, SystemProperties::TEMP_DIR, c.tempDir);
    setOrErase(platform, SystemProperties::USER_NAME, c.userName);

    int loads = 0;
    std::optional<std::string> tempDuringLoad;
    std::optional<std::string> userDuringLoad;
    const bool restart = StartupHelper::startNewProcessIfRequired(
        platform,
        [&]
        {
            ++loads;
            tempDuringLoad = platform.setting(SystemProperties::TEMP_DIR);
            userDuringLoad = platform.setting(SystemProperties::USER_NAME);
        });

    // False tells the caller that no new process was started and that it should carry on in this
    // one.
    EXPECT_FALSE(restart);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(tempDuringLoad, std::optional<std::string>(c.tempDuringLoad));
    EXPECT_EQ(userDuringLoad,
              std::optional<std::string>(std::string("User_") + c.userHashedDuringLoad + versionSuffix()));
    EXPECT_EQ(platform.setting(SystemProperties::TEMP_DIR), std::optional<std::string>(c.tempAfter));
    EXPECT_EQ(platform.setting(SystemProperties::USER_NAME), std::optional<std::string>(c.userAfter));
}

// In the programDataSet case the directory becomes "C:\ProgramData" plus "/Zarnic-temp" during the
// load and is "C:\Temp" again afterwards. Without ProgramData the base is "C:\Temp\", whose own
// backslash stays in front of the added slash.
INSTANTIATE_TEST_SUITE_P(
    Table, StartupHelperWindows,
    ::testing::Values(
        // A backslash and a slash side by side.
        WindowsCase{"programDataUnset", "Windows 10", nullptr, "C:\\Users\\abc\\AppData\\Local\\Temp\\",
                    "abc", "C:\\Temp\\/Zarnic-temp", "96354", "C:\\Users\\abc\\AppData\\Local\\Temp\\",
                    "abc"},
        WindowsCase{"programDataSet", "Windows 11", "C:\\ProgramData", "C:\\Temp", "tester",
                    "C:\\ProgramData/Zarnic-temp", "-877169473", "C:\\Temp", "tester"},
        WindowsCase{"upperCaseSystemName", "WINDOWS SERVER 2022", "D:\\Data", "T", "abc",
                    "D:\\Data/Zarnic-temp", "96354", "T", "abc"},
        // Unset settings are remembered as the chosen directory and "Zarnic_User", and hold those
        // afterwards.
        WindowsCase{"settingsUnset", "Windows 10", "C:\\ProgramData", nullptr, nullptr,
                    "C:\\ProgramData/Zarnic-temp", "-231303475", "C:\\ProgramData", "Zarnic_User"},
        WindowsCase{"everythingUnset", "Windows 10", nullptr, nullptr, nullptr, "C:\\Temp\\/Zarnic-temp",
                    "-231303475", "C:\\Temp\\", "Zarnic_User"}),
    [](const ::testing::TestParamInfo<WindowsCase>& param) { return std::string(param.param.name); });

// An exception from the load function reaches the caller unchanged and skips the step that
// restores the settings, so they keep the values set for the load. The environment is empty here,
// which gives the fallback directory, and 96354 is the hash of "abc".
TEST(StartupHelper, failedLoadPassesTheErrorAndLeavesTheChangedSettings)
{
    FakePlatform platform;
    platform.os = "Windows 10";
    platform.settings = {{std::string(SystemProperties::TEMP_DIR), "C:\\Tmp"},
                         {std::string(SystemProperties::USER_NAME), "abc"}};
    try
    {
        StartupHelper::startNewProcessIfRequired(
            platform, [] { throw zid::ZidRuntimeException("Couldn't load shared library"); });
        ADD_FAILURE() << "the load error was swallowed";
    }
    catch (const zid::ZidRuntimeException& e)
    {
        EXPECT_STREQ(e.what(), "Couldn't load shared library");
    }
    EXPECT_EQ(platform.setting(SystemProperties::TEMP_DIR),
              std::optional<std::string>("C:\\Temp\\/Zarnic-temp"));
    EXPECT_EQ(platform.setting(SystemProperties::USER_NAME),
              std::optional<std::string>("User_96354" + versionSuffix()));
}

// "Darwin" is in the list because it contains "win": a search for those three letters alone would
// take it for Windows. The empty name stands for a system that is not known at all.
TEST(StartupHelper, otherSystemsChangeAndLoadNothing)
{
    for (const char* os : {"Linux", "Mac OS X", "mac", "FreeBSD", "Darwin", ""})
    {
        FakePlatform platform;
        platform.os = os;
        // ProgramData is present so that the system's name alone keeps the Windows rule from
        // applying.
        platform.env.emplace("ProgramData", "C:\\ProgramData");
        platform.settings = {{std::string(SystemProperties::TEMP_DIR), "/tmp"}};
        int changes = 0;
        // Counting the calls also catches a setting that is changed and then restored, which
        // comparing the final values would miss. The starting settings are assigned directly,
        // before the hook is in place, so they are not counted.
        platform.onSetSetting = [&](std::string_view, const std::optional<std::string>&) { ++changes; };
        int loads = 0;
        EXPECT_FALSE(StartupHelper::startNewProcessIfRequired(platform, [&] { ++loads; })) << os;
        EXPECT_EQ(loads, 0) << os;
        EXPECT_EQ(changes, 0) << os;
        EXPECT_EQ(platform.setting(SystemProperties::TEMP_DIR), std::optional<std::string>("/tmp")) << os;
        EXPECT_EQ(platform.setting(SystemProperties::USER_NAME), std::nullopt) << os;
    }
}

// A name with both words: the macOS rule is looked at first.
TEST(StartupHelper, macRuleComesBeforeTheWindowsRule)
{
    FakePlatform platform;
    platform.os = "Windows on a Mac";
    int loads = 0;
    EXPECT_FALSE(StartupHelper::startNewProcessIfRequired(platform, [&] { ++loads; }));
    EXPECT_EQ(loads, 0);
    // The fake starts without settings here, so even a restored value would leave an entry behind
    // and be noticed.
    EXPECT_TRUE(platform.settings.empty());
}

#if defined(__linux__)
// Here the settings belong to the test process itself, so they are read before the call and
// compared afterwards instead of being given fixed values. The last check also needs that no
// earlier test in the same process has loaded the natives.
TEST(StartupHelper, onThisLinuxHostLeavesTheProcessSettingsAndLoadsNothing)
{
    const std::optional<std::string> tempDir = SystemProperties::get(SystemProperties::TEMP_DIR);
    const std::optional<std::string> userName = SystemProperties::get(SystemProperties::USER_NAME);
    EXPECT_FALSE(StartupHelper::startNewProcessIfRequired());
    EXPECT_EQ(SystemProperties::get(SystemProperties::TEMP_DIR), tempDir);
    EXPECT_EQ(SystemProperties::get(SystemProperties::USER_NAME), userName);
    EXPECT_FALSE(zid::ZidNativesLoader::isNativesLoaded());
}
#endif

} // namespace
} // namespace skyloftball
