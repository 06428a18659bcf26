// Faults a player may meet at start and on the way: a match server whose port answers nothing (the
// game gives up within its handshake deadline and stays offline), and a full disk under the game's
// preferences (the code-file chooser cannot keep its folders; it says so, the code file is still
// saved and the game goes on).

#include "RunFixture.hpp"

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>

namespace skyloftball::e2e
{
namespace
{

constexpr Area NO_CONNECTION{200, 395, 300, 60};
constexpr std::pair<int, int> SIGNED_IN_QUIT{220, 90};
constexpr std::pair<int, int> SAVE_CODE_FILE{220, 170};
// The save chooser's name field, below its list.
constexpr std::pair<int, int> CHOOSER_NAME_FIELD{244, 119};
constexpr uint32_t FIELD_COLOUR = 0x000080;

// A UDP socket on a free loopback port that takes datagrams and never answers; closed with the
// test.
class SilentPort
{
public:
    SilentPort() : fd(::socket(AF_INET, SOCK_DGRAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        {
            number = ntohs(address.sin_port);
        }
    }
    ~SilentPort()
    {
        if (fd >= 0)
        {
            ::close(fd);
        }
    }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    int port() const { return number; }

private:
    int fd = -1;
    int number = -1;
};

using FaultRun = ServedRunFixture;

// The web service answers, the match server's port does not: the handshake ends at its deadline
// (three seconds here), the game logs it and shows the offline menu; the code file is not used.
TEST_F(FaultRun, aMatchPortThatAnswersNothingLeavesTheGameOfflineAtTheHandshakeDeadline)
{
    SilentPort silent;
    ASSERT_GT(silent.port(), 0);
    GameProcess game(scratch, "game");
    const auto started = std::chrono::steady_clock::now();
    GameSettings silentMatchPort = settings();
    silentMatchPort.matchPort = silent.port();
    silentMatchPort.extra = {"handshakeDeadlineMillis=3000"};
    const unsigned long window = launch(game, silentMatchPort, {codeFile.string()});
    ASSERT_NE(window, 0u);
    const std::string deadline = "[Error] Couldn't connect to 127.0.0.1:" + std::to_string(silent.port());
    ASSERT_TRUE(game.waitForLines(deadline, 1, STEP_LIMIT)) << game.output();
    // Not before the deadline: the handshake was given its time.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(3000));
    screen.restPointer(window);
    const Comparison words =
        screen.waitForPicture(window, "offline-no-connection", NO_CONNECTION, Match::Shapes, PICTURE_LIMIT);
    EXPECT_TRUE(words.matches) << words.note;
    EXPECT_EQ(game.countLines("[Load]"), 0u) << game.output();

    screen.close(window);
    expectExitZero(game, "after the close request");
}

// The preferences folder (home/.prefs) is a tiny file system that is already full, mounted for the
// game alone in a mount namespace of its own. Saving the code file through the chooser stores it
// in home as ever; the chooser's folder lists cannot be kept, which the log says; the signed-in
// menu comes back and Quit ends the program with 0.
TEST_F(FaultRun, aFullDiskForThePreferencesIsReportedAndTheGameGoesOn)
{
    if (std::system("unshare -rm true >/dev/null 2>&1") != 0)
    {
        GTEST_SKIP() << "no mount namespace for an unprivileged user here (unshare -rm)";
    }
    ASSERT_NO_FATAL_FAILURE(fixProfile(codeFile));
    GameProcess game(scratch, "game");
    const std::filesystem::path preferences = game.home() / ".prefs";
    std::filesystem::create_directories(preferences);
    const std::vector<std::string> fullPreferences{
        "unshare",
        "-rm",
        "sh",
        "-c",
        "mount -t tmpfs -o size=4k tmpfs \"$0\" || exit 125; head -c 65536 /dev/zero >\"$0/filler\" "
        "2>/dev/null; exec \"$@\"",
        preferences.string()};
    unsigned long window = 0;
    ASSERT_NO_FATAL_FAILURE(startSignedIn(game, window, fullPreferences));

    screen.clickAt(window, SAVE_CODE_FILE.first, SAVE_CODE_FILE.second);
    // The chooser has faded in when the middle of the window shows its own colour, not the field.
    const Area middle{200, 200, 240, 80};
    ASSERT_TRUE(
        waitUntil([&] { return screen.grab(window, middle).commonest() != FIELD_COLOUR; }, STEP_LIMIT));
    ASSERT_TRUE(screen.waitForFrames(window, 2, Area{}, STEP_LIMIT));
    screen.clickAt(window, CHOOSER_NAME_FIELD.first, CHOOSER_NAME_FIELD.second);
    screen.typeText("mine");
    screen.pressKey("Return");

    const std::filesystem::path saved = game.home() / "mine.lumcode";
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(saved); }, STEP_LIMIT)) << game.output();
    ASSERT_TRUE(game.waitForLines("[FileChooser] Could not store ", 1, STEP_LIMIT)) << game.output();
    // The line says why.
    EXPECT_NE(game.output().find("No space left on device"), std::string::npos) << game.output();
    const std::string code = readFile(codeFile);
    EXPECT_TRUE(waitUntil([&] { return readFile(saved) == code; }, STEP_LIMIT));

    screen.restPointer(window);
    const Comparison menu = screen.waitForPicture(window, "signed-in-menu", Area{}, Match::Colours,
                                                  PICTURE_LIMIT, UNDER_THE_MATCH);
    EXPECT_TRUE(menu.matches) << menu.note;
    screen.clickAt(window, SIGNED_IN_QUIT.first, SIGNED_IN_QUIT.second);
    expectExitZero(game, "after a click on Quit");
}

} // namespace
} // namespace skyloftball::e2e
