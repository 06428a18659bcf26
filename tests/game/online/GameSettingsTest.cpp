/*
 * Exercises how settings are read from a properties file and environment variables, and how many
 * notes are left when something cannot be used. Tests write files into a temporary folder, fill a
 * map that replaces the process environment, call read() and compare the returned settings. The
 * folder, the map and the notes are shared between the reads of one test, so a second read sees
 * the earlier file and variables unless the test changes them. The permission test calls
 * trustedCaFile directly and needs neither the map nor the notes.
 */
#include "game/online/GameSettings.hpp"

#include "utils/Errors.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

namespace fs = std::filesystem;

class GameSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and test name keep concurrent runs apart. A parameterised test's name
        // contains a slash, as in keepsTheDefaultWithOneNote/portZero, so the path can gain a
        // level; create_directories makes such missing parents too.
        folder =
            fs::temp_directory_path() / ("settings-test-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder / "skyloftball");
    }
    void TearDown() override { fs::remove_all(folder); }

    // Replaces any earlier content, which lets a test change the settings between reads. The
    // parent folder must already exist, as ofstream creates none. The temporary stream closes at
    // the end of the statement, so the text is written out before the next read().
    void write(const fs::path& file, const std::string& text)
    {
        std::ofstream(file, std::ios::binary) << text;
    }
    GameSettings read()
    {
        return GameSettings::read(
            [this](std::string_view name) -> std::optional<std::string>
            {
                // The map compares std::string keys, so the string_view is copied for the lookup.
                // A missing variable gives nullopt while one set to "" gives an empty string, a
                // difference the tolvaneSite override relies on.
                const auto found = env.find(std::string(name));
                return found == env.end() ? std::nullopt : std::optional<std::string>(found->second);
            },
            notes);
    }

    fs::path folder;
    std::map<std::string, std::string> env;
    // Passed to each read; a test that counts notes after several reads clears it first, so that
    // the count belongs to one read.
    std::vector<std::u16string> notes;
};

// The configuration folder exists but holds no file, which must count as normal: defaults apply
// and no note is left.
TEST_F(GameSettingsTest, defaultsPointAtTheLocalServerWithoutAFile)
{
    env["XDG_CONFIG_HOME"] = folder.string();
    const GameSettings s = read();
    EXPECT_EQ(s.tolvaneSite, u"https://127.0.0.1:11443");
    EXPECT_EQ(s.webTimeOutMillis, 10000);
    EXPECT_FALSE(s.keyStoreFolder);
    EXPECT_EQ(s.mainUdpServer, "127.0.0.1");
    EXPECT_EQ(s.mainPort, 11442);
    EXPECT_EQ(s.keyStorePassword, "vorplank");
    EXPECT_EQ(s.handshakeDeadlineMillis, 10000);
    EXPECT_TRUE(notes.empty());
}

TEST_F(GameSettingsTest, matchLinkKeysFromTheFileAndTheEnvironment)
{
    write(
        folder / "skyloftball" / "settings.properties",
        "mainUdpServer=match.invalid\nmainPort=2000\nkeyStorePassword=s3cret\nhandshakeDeadlineMillis=750\n");
    env["XDG_CONFIG_HOME"] = folder.string();
    GameSettings s = read();
    EXPECT_EQ(s.mainUdpServer, "match.invalid");
    EXPECT_EQ(s.mainPort, 2000);
    EXPECT_EQ(s.keyStorePassword, "s3cret");
    EXPECT_EQ(s.handshakeDeadlineMillis, 750);

    // A variable is the key in capitals after SKYLOFTBALL_, and it wins over the file, which still
    // says 2000 and s3cret.
    env["SKYLOFTBALL_MAINPORT"] = "3000";
    env["SKYLOFTBALL_KEYSTOREPASSWORD"] = "other";
    s = read();
    EXPECT_EQ(s.mainPort, 3000);
    EXPECT_EQ(s.keyStorePassword, "other");
}

struct BadValueCase
{
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    const char* line;
};

class GameSettingsBadValue : public GameSettingsTest, public ::testing::WithParamInterface<BadValueCase>
{
};

// A bad value keeps the default, with one note.
TEST_P(GameSettingsBadValue, keepsTheDefaultWithOneNote)
{
    write(folder / "skyloftball" / "settings.properties", std::string(GetParam().line) + "\n");
    env["XDG_CONFIG_HOME"] = folder.string();
    const GameSettings s = read();
    EXPECT_EQ(s.mainUdpServer, "127.0.0.1");
    EXPECT_EQ(s.mainPort, 11442);
    EXPECT_EQ(s.handshakeDeadlineMillis, 10000);
    EXPECT_EQ(notes.size(), 1u);
}

// 65536 is one above the highest port, 65535. For "11442x", reading just the leading digits would
// give the default 11442 as well, so only the note count shows that the value was refused.
INSTANTIATE_TEST_SUITE_P(Keys, GameSettingsBadValue,
                         ::testing::Values(BadValueCase{"portZero", "mainPort=0"},
                                           BadValueCase{"portTooHigh", "mainPort=65536"},
                                           BadValueCase{"portText", "mainPort=11442x"},
                                           BadValueCase{"emptyServer", "mainUdpServer="},
                                           BadValueCase{"deadlineNegative", "handshakeDeadlineMillis=-1"},
                                           BadValueCase{"deadlineEmpty", "handshakeDeadlineMillis="}),
                         [](const ::testing::TestParamInfo<BadValueCase>& param)
                         { return std::string(param.param.name); });

TEST_F(GameSettingsTest, fileInTheConfigurationFolderThenTheEnvironment)
{
    // Also covers a comment line, spaces around the equals sign and the slash at the end of the
    // site, which is dropped.
    write(folder / "skyloftball" / "settings.properties",
          "# local\ntolvaneSite = https://example.invalid:8443/\nwebTimeOutMillis=2500\nkeyStoreFolder=/k\n");
    env["XDG_CONFIG_HOME"] = folder.string();
    GameSettings s = read();
    EXPECT_EQ(s.tolvaneSite, u"https://example.invalid:8443");
    EXPECT_EQ(s.webTimeOutMillis, 2500);
    EXPECT_EQ(s.keyStoreFolder, "/k");

    // An empty variable still overrides the file here, so the site becomes empty instead of
    // returning to the file's value.
    env["SKYLOFTBALL_TOLVANESITE"] = "";
    env["SKYLOFTBALL_WEBTIMEOUTMILLIS"] = "700";
    s = read();
    EXPECT_EQ(s.tolvaneSite, u"");
    EXPECT_EQ(s.webTimeOutMillis, 700);
}

struct KeyStoreFolderCase
{
    const char* name;
    const char* value;
    // The folder read, under the test's folder (none: `value` as it stands).
    const char* expected;
};

class GameSettingsKeyStoreFolder : public GameSettingsTest,
                                   public ::testing::WithParamInterface<KeyStoreFolderCase>
{
};

// A folder of player files names its own stores as "."; it may be kept anywhere.
TEST_P(GameSettingsKeyStoreFolder, relativeFolderOfTheFileIsBesideIt)
{
    // Only "files" is created. The store folders named by the cases need not exist for the path to
    // be worked out.
    fs::create_directories(folder / "files");
    write(folder / "files" / "settings.properties", "keyStoreFolder=" + std::string(GetParam().value) + "\n");
    env["SKYLOFTBALL_SETTINGS"] = (folder / "files" / "settings.properties").string();
    const GameSettings s = read();
    // For "../stores/", the path starts at folder/files, goes up one level and loses its last
    // slash, giving folder/stores. The absolute case has no expected folder and must come back
    // unchanged.
    const std::string expected = GetParam().expected == nullptr ? std::string(GetParam().value)
                                                                : (folder / GetParam().expected).string();
    EXPECT_EQ(s.keyStoreFolder, expected);
    EXPECT_TRUE(notes.empty());
}

INSTANTIATE_TEST_SUITE_P(Values, GameSettingsKeyStoreFolder,
                         ::testing::Values(KeyStoreFolderCase{"dot", ".", "files"},
                                           KeyStoreFolderCase{"dotSlash", "./", "files"},
                                           KeyStoreFolderCase{"below", "stores", "files/stores"},
                                           KeyStoreFolderCase{"above", "../stores/", "stores"},
                                           KeyStoreFolderCase{"absolute", "/srv/stores", nullptr}),
                         [](const ::testing::TestParamInfo<KeyStoreFolderCase>& param)
                         { return std::string(param.param.name); });

TEST_F(GameSettingsTest, namedFileWinsOverTheFolders)
{
    write(folder / "named.properties", "tolvaneSite=https://named.invalid\n");
    write(folder / "skyloftball" / "settings.properties", "tolvaneSite=https://folder.invalid\n");
    // Both files are reachable, so the address returned shows which one was chosen.
    env["XDG_CONFIG_HOME"] = folder.string();
    env["SKYLOFTBALL_SETTINGS"] = (folder / "named.properties").string();
    EXPECT_EQ(read().tolvaneSite, u"https://named.invalid");
}

TEST_F(GameSettingsTest, homeIsTheFallbackFolder)
{
    fs::create_directories(folder / ".config" / "skyloftball");
    write(folder / ".config" / "skyloftball" / "settings.properties", "webTimeOutMillis=42\n");
    // XDG_CONFIG_HOME stays unset, so the file is looked for in .config under HOME.
    env["HOME"] = folder.string();
    EXPECT_EQ(read().webTimeOutMillis, 42);
}

TEST_F(GameSettingsTest, badValuesKeepTheirDefaultsWithANote)
{
    // The last value exceeds a 32-bit integer's maximum of 2147483647, and "12ms" starts with a
    // valid number; both must be refused whole.
    for (const char* bad : {"0", "-5", "12ms", "", "99999999999"})
    {
        notes.clear();
        write(folder / "skyloftball" / "settings.properties", std::string("webTimeOutMillis=") + bad + "\n");
        env["XDG_CONFIG_HOME"] = folder.string();
        EXPECT_EQ(read().webTimeOutMillis, 10000) << bad;
        EXPECT_EQ(notes.size(), 1u) << bad;
    }
}

TEST_F(GameSettingsTest, brokenOrHugeFileDoesNotStopTheGame)
{
    env["XDG_CONFIG_HOME"] = folder.string();
    write(folder / "skyloftball" / "settings.properties", "webTimeOutMillis=99\nbroken=\\u12");
    EXPECT_EQ(read().webTimeOutMillis, 99);
    EXPECT_EQ(notes.size(), 1u);

    notes.clear();
    // The first line adds 20 bytes to MAX_FILE_BYTES, so the file is over the limit and even its
    // valid timeout is ignored.
    write(folder / "skyloftball" / "settings.properties",
          "webTimeOutMillis=99\n" + std::string(GameSettings::MAX_FILE_BYTES, '#'));
    EXPECT_EQ(read().webTimeOutMillis, 10000);
    EXPECT_EQ(notes.size(), 1u);
}

TEST_F(GameSettingsTest, trustedCaNeedsAFolderOnlyTheUserCanChange)
{
    const fs::path pki = folder / "pki";
    fs::create_directories(pki);
    // Only a header line is written, so the accepted case depends on the file's presence and
    // modes, not on a complete certificate.
    write(pki / "ca.pem", "-----BEGIN CERTIFICATE-----\n");
    ::chmod(pki.c_str(), 0700);
    ::chmod((pki / "ca.pem").c_str(), 0600);
    EXPECT_EQ(trustedCaFile(pki.string()), (pki / "ca.pem").string());

    ::chmod((pki / "ca.pem").c_str(), 0666);
    // Each refusal has a single cause, as the good modes are restored in between. A folder of mode
    // 0777 is refused even with the file at 0600, because others could then swap the file.
    EXPECT_THROW(trustedCaFile(pki.string()), zid::IoError);
    ::chmod((pki / "ca.pem").c_str(), 0600);
    ::chmod(pki.c_str(), 0777);
    EXPECT_THROW(trustedCaFile(pki.string()), zid::IoError);
    ::chmod(pki.c_str(), 0700);
    fs::remove(pki / "ca.pem");
    EXPECT_THROW(trustedCaFile(pki.string()), zid::IoError);
    EXPECT_THROW(trustedCaFile((folder / "absent").string()), zid::IoError);
}

// The pages the main menu opens follow the site unless set; only web addresses are taken.
TEST_F(GameSettingsTest, menuPagesFollowTheSiteUnlessSetToWebAddresses)
{
    struct Case
    {
        std::string file;
        std::u16string gamePage;
        std::u16string makerSite;
        size_t notes;
    };
    // In the first case the site loses its last slash before /skyloftball is added, which avoids a
    // double slash. In the third, file: and plain "calc" are both refused, giving two notes and
    // the addresses derived from the site.
    const Case cases[] = {
        {"tolvaneSite=https://site.invalid/\n", u"https://site.invalid/skyloftball", u"https://site.invalid",
         0},
        {"gamePage=https://game.invalid/how\nmakerSite=http://maker.invalid\n", u"https://game.invalid/how",
         u"http://maker.invalid", 0},
        {"tolvaneSite=https://site.invalid\ngamePage=file:///etc/passwd\nmakerSite=calc\n",
         u"https://site.invalid/skyloftball", u"https://site.invalid", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        notes.clear();
        write(folder / "skyloftball" / "settings.properties", c.file);
        env["XDG_CONFIG_HOME"] = folder.string();
        const GameSettings s = read();
        EXPECT_EQ(s.gamePageAddress(), c.gamePage);
        EXPECT_EQ(s.makerSiteAddress(), c.makerSite);
        EXPECT_EQ(notes.size(), c.notes);
    }
    // The last case's file is still in place with its refused makerSite, and the variable takes
    // precedence over it.
    env["SKYLOFTBALL_MAKERSITE"] = "https://env.invalid";
    EXPECT_EQ(read().makerSiteAddress(), u"https://env.invalid");
}

} // namespace
} // namespace skyloftball
