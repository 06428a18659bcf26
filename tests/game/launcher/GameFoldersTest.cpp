/*
 * Checks which data folder GameFolders chooses, with a FakePlatform that supplies the system's
 * name and environment from a table. Under Linux and Mac OS X an absolute XDG_DATA_HOME wins;
 * otherwise the folder goes into .local/share under an absolute HOME. Under Windows, whose name is
 * matched in any letter case, APPDATA decides and the other two variables do not help. When no
 * usable variable is left, the result is empty rather than a guessed path.
 */
#include "game/launcher/GameFolders.hpp"

#include "backends/desktop/FakePlatform.hpp"

#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

// One system with its environment; a folder of nullopt means that no data folder can be named.
struct FolderCase
{
    const char* what;
    const char* os;
    std::map<std::string, std::string, std::less<>> env;
    std::optional<std::string> folder;
};

class GameDataFolder : public ::testing::TestWithParam<FolderCase>
{
};

TEST_P(GameDataFolder, followsTheSystemsRule)
{
    const FolderCase& c = GetParam();
    zid::test::FakePlatform platform;
    platform.os = c.os;
    platform.env = c.env;
    EXPECT_EQ(GameFolders::dataFolderFor(platform), c.folder) << c.what;
}

// A base that already ends in a separator gets no second one: "/d" and "/d/" both give
// "/d/skyloftball".
INSTANTIATE_TEST_SUITE_P(
    Systems, GameDataFolder,
    ::testing::Values(
        FolderCase{"xdg", "Linux", {{"XDG_DATA_HOME", "/d"}, {"HOME", "/h"}}, "/d/skyloftball"},
        FolderCase{"xdg with a slash", "Linux", {{"XDG_DATA_HOME", "/d/"}}, "/d/skyloftball"},
        FolderCase{"xdg relative falls back to home",
                   "Linux",
                   {{"XDG_DATA_HOME", "d"}, {"HOME", "/h"}},
                   "/h/.local/share/skyloftball"},
        FolderCase{"xdg empty falls back to home",
                   "Linux",
                   {{"XDG_DATA_HOME", ""}, {"HOME", "/h"}},
                   "/h/.local/share/skyloftball"},
        FolderCase{"home only", "Linux", {{"HOME", "/home/ann"}}, "/home/ann/.local/share/skyloftball"},
        FolderCase{"home relative", "Linux", {{"HOME", "ann"}}, std::nullopt},
        FolderCase{"nothing set", "Linux", {}, std::nullopt},
        FolderCase{"mac takes the same rule",
                   "Mac OS X",
                   {{"HOME", "/Users/ann"}},
                   "/Users/ann/.local/share/skyloftball"},
        FolderCase{"windows",
                   "Windows 10",
                   {{"APPDATA", "C:\\Users\\ann\\AppData\\Roaming"}, {"HOME", "/h"}},
                   "C:\\Users\\ann\\AppData\\Roaming\\skyloftball"},
        FolderCase{"windows with a separator",
                   "Windows 11",
                   {{"APPDATA", "D:\\Roaming\\"}},
                   "D:\\Roaming\\skyloftball"},
        FolderCase{"windows ignores xdg", "windows 7", {{"XDG_DATA_HOME", "/d"}}, std::nullopt},
        FolderCase{"windows empty", "WINDOWS", {{"APPDATA", ""}}, std::nullopt}),
    [](const ::testing::TestParamInfo<FolderCase>& param)
    {
        std::string name = param.param.what;
        for (char& ch : name)
        {
            // GoogleTest accepts only letters, digits and underscores in test names, so "home
            // only" becomes "home_only". Descriptions must still differ after this replacement,
            // because duplicate names are rejected.
            ch = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ? ch : '_';
        }
        return name;
    });

} // namespace
} // namespace skyloftball
