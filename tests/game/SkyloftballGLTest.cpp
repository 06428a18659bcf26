// The game in a real GL context under Xvfb: the real stages, fonts, batch, kit skin and click
// sound, frame by frame through render, with the five subsystems replaced by recording fakes and
// the step clock driven by the test.

#include "FakeServices.hpp"
#include "game/GameGLSupport.hpp"
#include "game/MatchScreen.hpp"
#include "game/ScreenListeners.hpp"
#include "game/Skyloftball.hpp"
#include "game/rules/MatchScript.hpp"
#include "graphics/Texture.hpp"
#include "graphics/glutils/ShapeRenderer.hpp"
#include "kit/Kit.hpp"
#include "scene/Actor.hpp"
#include "scene/Group.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/ImageButton.hpp"
#include "scene/ui/TextButton.hpp"
#include "support/TestPaths.hpp"
#include "utils/viewport/Viewport.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

using testing::Calls;

// Starts out playing, so a test need not call play() first. stop() clears the flag as well as
// counting, so a caller that asks isPlaying() before stopping counts one stop however many frames
// follow, while one that stops blindly pushes `stops` higher.
class FakeMusic : public zid::Music
{
public:
    void play() override { playing = true; }
    void stop() override
    {
        playing = false;
        ++stops;
    }
    bool isPlaying() const override { return playing; }
    void setLooping(bool) override {}
    void dispose() override { ++disposals; }
    bool playing = true;
    int stops = 0;
    int disposals = 0;
};

// Put into Skyloftball::loadedObjects as a whole, this list is what makes the profile count as
// arrived. With it in place the signed-in main menu is built and notices may open; the tests that
// leave it out check the waiting state.
const std::vector<std::u16string> PROFILE_KEYS = {u"send_notifications",
                                                  u"picture",
                                                  u"hspl",
                                                  u"levelshifter",
                                                  u"teamsize",
                                                  u"brackets",
                                                  u"maxteamsize",
                                                  u"minteamsize",
                                                  u"scorelimit",
                                                  u"minscorelimit",
                                                  u"maxscorelimit",
                                                  u"onlinegameswon",
                                                  u"onlinegameslost",
                                                  u"color1",
                                                  u"color2",
                                                  u"color3",
                                                  u"color4",
                                                  u"frisbeecolor",
                                                  u"fieldcolor"};

// Base of the tests below: the game runs on recording fakes, and a test compares the calls a frame
// made with the list it expects. SetUp makes no game, so a test calls start() or builds the game
// itself before it uses any stage or frame().
class GameGL : public testing::RunningGameGLTest
{
protected:
    // The game made, created and sized as the window does it, with the link up when `linkUp`.
    void start(CommandLine::Options options = {}, bool linkUp = false)
    {
        game = std::make_unique<Skyloftball>(std::move(options), fakes.make());
        // Set before create(), so whatever the start-up asks of the link already gets this answer.
        fakes.link->comesUp = linkUp;
        game->create();
        game->resize(640, 480);
        // The calls and log lines of the start-up are dropped here, so expectations count from the
        // first frame after start(). A test that is about the start-up lines has to build the game
        // itself, as the offline services test does.
        fakes.calls.clear();
        app.lines.clear();
    }

    // Enters `n` as a button would, then runs one frame and returns its calls.
    Calls firstFrameOf(int32_t n)
    {
        // The recorder is cleared after changeScene and before the frame, so anything recorded
        // while switching is left out and the result holds just what the scene's first frame did.
        Skyloftball::changeScene(n);
        fakes.calls.clear();
        frame();
        return takeCalls();
    }

    // Swapping leaves the recorder empty, so two takes in a row never report the same call twice:
    // a second take covers only what happened since the first.
    Calls takeCalls()
    {
        Calls taken;
        taken.swap(fakes.calls);
        return taken;
    }

    // Counts exact matches of both tag and message. `&&` binds tighter than `?:`, so a line adds 1
    // only when both agree.
    size_t countLines(std::u16string_view tag, std::u16string_view message) const
    {
        size_t count = 0;
        for (const auto& line : app.lines)
        {
            count += line.tag == tag && line.message == message ? 1 : 0;
        }
        return count;
    }

    // The fakes write into the one list `calls`, which is why a test can check the order of calls
    // across different services.
    testing::FakeServices fakes;
};

// --- The scene table.

struct SceneCase
{
    // Doubles as the test name's suffix, so it has to be unique in the table and made of letters,
    // digits and underscores; that is why scene -7 is called timedNegative.
    const char* name;
    int32_t scene;
    bool online;
    // Calls of the frame that enters the scene, set-up calls included.
    Calls first;
    // Calls of the frame after that. An empty list means the scene acts once on entry and then
    // leaves the frames alone.
    Calls next;
};

// Cases print as their names, so test names stay the same from run to run.
void PrintTo(const SceneCase& c, std::ostream* out)
{
    *out << c.name;
}

// Runs one row of the scene table per test. Scene 0 has no row, because its outcome depends on a
// file and the link; SceneZero covers it.
class SceneTable : public GameGL, public ::testing::WithParamInterface<SceneCase>
{
};

// Enters the scene and checks two frames, since the second shows which calls were set-up only. For
// scene 23 the first frame gives setLobby and lobby, the second just lobby.
TEST_P(SceneTable, firstFrameThenEveryFrame)
{
    start();
    // Signed out, so scene 1 builds its menu in the first frame; with a code stored it would wait
    // for the profile first.
    Skyloftball::lumcode.store(std::u16string(Skyloftball::UNSET));
    Skyloftball::online = GetParam().online;
    EXPECT_EQ(firstFrameOf(GetParam().scene), GetParam().first);
    frame();
    EXPECT_EQ(takeCalls(), GetParam().next);
    // Running the frames must not move the game to another scene by itself.
    EXPECT_EQ(Skyloftball::scene, GetParam().scene);
}

// Scene 15 has two rows, as the online flag changes both its set-up and its frame: online, input
// is sent and the snapshot applied before the match is run. Numbers without a screen of their own,
// such as 2, 38, 45 and -7, are timed levels and open the file chooser with their own number as
// the argument.
INSTANTIATE_TEST_SUITE_P(
    Scenes, SceneTable,
    ::testing::Values(
        SceneCase{"s1", 1, false, {"mainMenuSetup", "mainMenu"}, {"mainMenu"}},
        SceneCase{"s3", 3, false, {"twoPlayerConfig(6)"}, {"twoPlayerConfig(6)"}},
        SceneCase{"s4", 4, false, {"colorOnlyConfig(12)"}, {"colorOnlyConfig(12)"}},
        SceneCase{"s5", 5, false, {"setSinglePlayerGame(false)", "onePlayerGame"}, {"onePlayerGame"}},
        SceneCase{"s6", 6, false, {"setUpPlayer1FileChooser(7)"}, {}},
        SceneCase{"s7", 7, false, {"setUpPlayer2FileChooser"}, {}},
        SceneCase{"s8", 8, false, {"setUpPlayer1FileChooser(5)"}, {}},
        SceneCase{"s9", 9, false, {"setUpLUMCodeFileChooser"}, {}},
        SceneCase{"s10", 10, false, {"setUpSaveLUMCodeFileChooser"}, {}},
        SceneCase{"s11", 11, false, {"setSinglePlayerGame(true)", "onePlayerGame"}, {"onePlayerGame"}},
        SceneCase{"s12", 12, false, {"levelSelect"}, {"levelSelect"}},
        SceneCase{"s13", 13, false, {"setLeaderboard(time)"}, {}},
        SceneCase{"s14", 14, false, {"leaderboard(time)"}, {"leaderboard(time)"}},
        SceneCase{"s15offline", 15, false, {"setGame", "twoPlayerGame"}, {"twoPlayerGame"}},
        SceneCase{"s15online",
                  15,
                  true,
                  {"setOnlineGame", "sendMatchInput", "applySnapshot", "twoPlayerGame"},
                  {"sendMatchInput", "applySnapshot", "twoPlayerGame"}},
        SceneCase{"s16", 16, false, {"setLeaderboard(level)"}, {}},
        SceneCase{"s17", 17, false, {"leaderboard(level)"}, {"leaderboard(level)"}},
        SceneCase{"s18", 18, false, {"multiplayerMenu"}, {"multiplayerMenu"}},
        SceneCase{"s19", 19, false, {"onlineMultiplayerMenu"}, {"onlineMultiplayerMenu"}},
        SceneCase{"s20", 20, false, {"setLeaderboard(online)"}, {}},
        SceneCase{"s21", 21, false, {"leaderboard(online)"}, {"leaderboard(online)"}},
        SceneCase{"s22", 22, false, {"twoPlayerConfig(23)"}, {"twoPlayerConfig(23)"}},
        SceneCase{"s23", 23, false, {"setLobby", "lobby"}, {"lobby"}},
        SceneCase{"s24", 24, false, {"setLeaderboard(matches)"}, {}},
        SceneCase{"s25", 25, false, {"leaderboard(matches)"}, {"leaderboard(matches)"}},
        SceneCase{"s26", 26, false, {"setLeaderboard(yourmatches)"}, {}},
        SceneCase{"s27", 27, false, {"leaderboard(yourmatches)"}, {"leaderboard(yourmatches)"}},
        SceneCase{"s28", 28, false, {"colorOnlyConfig(24)"}, {"colorOnlyConfig(24)"}},
        SceneCase{"s29", 29, false, {"colorOnlyConfig(26)"}, {"colorOnlyConfig(26)"}},
        SceneCase{"s30", 30, false, {"setLeaderboard(tournaments)"}, {}},
        SceneCase{"s31", 31, false, {"leaderboard(tournaments)"}, {"leaderboard(tournaments)"}},
        SceneCase{"s32", 32, false, {"colorOnlyConfig(30)"}, {"colorOnlyConfig(30)"}},
        SceneCase{"s33", 33, false, {"twoPlayerConfig(34)"}, {"twoPlayerConfig(34)"}},
        SceneCase{"s34", 34, false, {"confirmTournament(true)"}, {"confirmTournament(true)"}},
        SceneCase{"s35", 35, false, {"confirmTournament(false)"}, {"confirmTournament(false)"}},
        SceneCase{"s36", 36, false, {"congratulate"}, {"congratulate"}},
        SceneCase{"s37", 37, false, {"colorOnlyConfig(38)"}, {"colorOnlyConfig(38)"}},
        SceneCase{"s39", 39, false, {"colorOnlyConfig(40)"}, {"colorOnlyConfig(40)"}},
        SceneCase{"s40", 40, false, {"setLeaderboard(yourtournaments)"}, {}},
        SceneCase{"s41", 41, false, {"leaderboard(yourtournaments)"}, {"leaderboard(yourtournaments)"}},
        SceneCase{"s42", 42, false, {"tournamentOverview"}, {"tournamentOverview"}},
        SceneCase{"s43", 43, false, {"notificationSettingsLoader", "getData(notifications)"}, {}},
        SceneCase{"s44", 44, false, {"notifications"}, {"notifications"}},
        SceneCase{"timed2", 2, false, {"setUpPlayer1FileChooser(2)"}, {}},
        SceneCase{"timed38", 38, false, {"setUpPlayer1FileChooser(38)"}, {}},
        SceneCase{"timedNegative", -7, false, {"setUpPlayer1FileChooser(-7)"}, {}},
        SceneCase{"timed45", 45, false, {"setUpPlayer1FileChooser(45)"}, {}}),
    [](const ::testing::TestParamInfo<SceneCase>& param) { return param.param.name; });

// Follows the gate in front of the signed-in main menu through three states: waiting for the
// profile, opened by its arrival, and opened at once on a later visit.
TEST_F(GameGL, signedInMainMenuAsksForTheProfileAndWaitsForIt)
{
    start();
    Skyloftball::lumcode.store(std::u16string(u"code"));
    // Only the profile request is recorded. Neither mainMenuSetup nor mainMenu may run yet,
    // because a code is stored but no profile is loaded.
    EXPECT_EQ(firstFrameOf(1), Calls{"set(true)"});
    // The profile arrives: the gate builds the menu, which then runs every frame.
    Skyloftball::loadedObjects = PROFILE_KEYS;
    frame();
    // The request is not repeated in the frame that finds the profile loaded.
    EXPECT_EQ(takeCalls(), (Calls{"mainMenuSetup", "mainMenu"}));
    // Away and back: the flag is cleared off the menu and the gate rebuilds at once.
    firstFrameOf(12);
    EXPECT_FALSE(Skyloftball::mainMenuSetup_);
    // The profile is still loaded from before, so the menu is set up and run in its first frame,
    // with a fresh request sent in between.
    EXPECT_EQ(firstFrameOf(1), (Calls{"mainMenuSetup", "set(true)", "mainMenu"}));
}

// Fills both stages and the step hook, then checks the state changeScene leaves. No frame runs in
// between, so the flags at the end are as changeScene itself set them.
TEST_F(GameGL, changeSceneClearsBothStagesAndTheStepHook)
{
    start();
    // The stages are given pointers to these locals, so the clearing under test is also what keeps
    // the stages from pointing at actors that end with the test.
    zid::Actor onGame;
    zid::Actor onButtons;
    Skyloftball::screen2->addActor(&onGame);
    Skyloftball::screen->addActor(&onButtons);
    struct Hook : StepListener
    {
        void step(const KeyLatch&) override {}
    } hook;
    Skyloftball::setStepHook(&hook);
    Skyloftball::changeScene(12);
    EXPECT_EQ(Skyloftball::screen->getRoot().getChildren().size, 0);
    EXPECT_EQ(Skyloftball::screen2->getRoot().getChildren().size, 0);
    EXPECT_EQ(Skyloftball::gameStep.getListener(), nullptr);
    // The next frame can tell from this flag that it is the first of its scene, and the widgets'
    // visibility has yet to be settled.
    EXPECT_TRUE(Skyloftball::sceneChanged);
    EXPECT_FALSE(Skyloftball::buttonsRegulated);
}

TEST_F(GameGL, titleMusicStopsOnTheFirstFrameOffSceneOne)
{
    start();
    auto music = std::make_unique<FakeMusic>();
    // Ownership moves to Skyloftball::titleMusic below; the raw pointer is kept to read the
    // counters and is valid while that music stays in place.
    FakeMusic* raw = music.get();
    Skyloftball::titleMusic = std::move(music);
    Skyloftball::lumcode.store(std::u16string(Skyloftball::UNSET));
    firstFrameOf(1);
    frame();
    // Two frames on scene 1 have passed without a stop.
    EXPECT_EQ(raw->stops, 0);
    firstFrameOf(12);
    EXPECT_EQ(raw->stops, 1);
    frame();
    // Still one stop after a second frame off the menu: the fake no longer reports itself as
    // playing, so it is not stopped again.
    EXPECT_EQ(raw->stops, 1);
}

TEST_F(GameGL, stepHookRunsOncePerStepDueBeforeTheScene)
{
    start();
    Skyloftball::changeScene(12);
    // The hook writes into the same list as the fake services, so the result shows whether the
    // steps came before the scene's own call.
    struct Hook : StepListener
    {
        explicit Hook(Calls& calls_) : calls(calls_) {}
        void step(const KeyLatch&) override { calls.push_back("step"); }
        Calls& calls;
    } hook(fakes.calls);
    frame();
    // Installed after changeScene, which clears the hook, and after a first frame whose steps are
    // not to be counted.
    Skyloftball::setStepHook(&hook);
    takeCalls();
    // frame() alone is worth one step, as the match tests rely on. Two sixtieths of a second added
    // by hand make two more, so the next frame has three steps to run before it draws the scene
    // once.
    now += 2 * StepClock::NANOS_PER_SECOND / 60;
    frame();
    EXPECT_EQ(takeCalls(), (Calls{"step", "step", "step", "levelSelect"}));
}

// --- Presence and answers.

TEST_F(GameGL, presenceEveryFrameUntilAcknowledgedAndAnswersInInsertionOrder)
{
    start();
    Skyloftball::lumcode.store(std::u16string(u"abc"));
    // The name holds a quote, a backslash and a letter outside ASCII, so the text below shows both
    // the JSON escaping and the UTF-8 encoding: the quote and the backslash each gain a backslash,
    // and the letter goes out as its two bytes.
    Skyloftball::name.store(std::u16string(u"A \"q\" \\ \u00e9"));
    Skyloftball::changeScene(12);
    frame();
    frame();
    // The exact text expected on the link. The stored code abc does not appear in it; a
    // hexadecimal string takes its place.
    const std::string presence =
        "    {\n"
        "        \"lumcode\": \"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\",\n"
        "        \"user\": \"A \\\"q\\\" \\\\ \xC3\xA9\",\n"
        "        \"game\": \"skyloftball\",\n"
        "        \"online\": true\n"
        "    }\n";
    // Two frames, two messages: nothing has set establishedOnline, so the announcement is
    // repeated.
    EXPECT_EQ(fakes.link->sent, (std::vector<std::string>{presence, presence}));

    fakes.link->sent.clear();
    // Set here as an acknowledgement would leave it; from now on the frames send answers and no
    // announcement.
    Skyloftball::establishedOnline = true;
    // The ids go in as 30, 10, 20, which is neither rising nor falling, so only insertion order
    // can explain the order checked below.
    Skyloftball::matchesToRespond.put(30, Skyloftball::Coming::Yes);
    Skyloftball::matchesToRespond.put(10, Skyloftball::Coming::No);
    Skyloftball::matchesToRespond.put(20, Skyloftball::Coming::Yes);
    frame();
    ASSERT_EQ(fakes.link->sent.size(), 3u);
    // An answer begins with the same fields as the announcement, so the part before its "online"
    // line is reused as the common head.
    const std::string head = presence.substr(0, presence.find("        \"online\""));
    EXPECT_EQ(fakes.link->sent[0], head + "        \"match_id\": 30,\n        \"coming\": true\n    }\n");
    EXPECT_EQ(fakes.link->sent[1], head + "        \"match_id\": 10,\n        \"coming\": false\n    }\n");
    EXPECT_EQ(fakes.link->sent[2], head + "        \"match_id\": 20,\n        \"coming\": true\n    }\n");

    // Acknowledged answers leave the map and are sent no more.
    fakes.link->sent.clear();
    Skyloftball::matchesToRespond.remove(30);
    Skyloftball::matchesToRespond.remove(10);
    frame();
    // Match 20 was not removed, so the next frame sends its answer again; the other two are
    // silent.
    ASSERT_EQ(fakes.link->sent.size(), 1u);
    EXPECT_NE(fakes.link->sent[0].find("\"match_id\": 20,"), std::string::npos);

    // A new sign-in announces the player again.
    fakes.link->sent.clear();
    // Emptied first, so the announcement is the only message the next frame can send.
    Skyloftball::matchesToRespond.clear();
    Skyloftball::signIn(u"abc");
    frame();
    EXPECT_EQ(fakes.link->sent, std::vector<std::string>{presence});
}

// --- Overlays.

struct OverlayCase
{
    // One mix of missing and set colours. `warnings` is the exact number of colour warnings in one
    // frame, and `box` says whether the overlay's box reaches the screen.
    const char* name;
    bool col;
    bool col2;
    size_t warnings;
    bool box;
};

// Cases print as their names, so test names stay the same from run to run.
void PrintTo(const OverlayCase& c, std::ostream* out)
{
    *out << c.name;
}

class Overlays : public GameGL, public ::testing::WithParamInterface<OverlayCase>
{
};

// The first two colours are set only as the case asks, then something is put in loadingData to
// call up the overlay. The frame must log either the colour warning or the loading line, never
// both, and a pixel shows whether the box was drawn.
TEST_P(Overlays, drawWhatTheirColoursAllow)
{
    start();
    Skyloftball::changeScene(12);
    frame();
    if (GetParam().col)
    {
        Skyloftball::col = zid::Color::RED;
    }
    if (GetParam().col2)
    {
        Skyloftball::col2 = zid::Color::GREEN;
    }
    Skyloftball::loadingData.push_back(u"a read");
    // The log is emptied so that the counts start with the next frame, and the picture is cleared
    // so that the sampled pixel shows that frame's drawing.
    app.lines.clear();
    gl->glClear(zid::GL20::GL_COLOR_BUFFER_BIT);
    frame();
    EXPECT_EQ(countLines(u"Warning", Skyloftball::COLOR_WARNING), GetParam().warnings);
    EXPECT_EQ(countLines(u"Load", u"Game is loading."), GetParam().warnings == 0 ? 1u : 0u);
    // Inside the box, away from the text.
    EXPECT_EQ(pixel(175, 185),
              (GetParam().box ? std::array<int, 4>{255, 0, 0, 255} : std::array<int, 4>{0, 0, 0, 255}));
    // The loading line is logged again in a second frame, so with both colours set its count goes
    // from 1 to 2.
    frame();
    EXPECT_EQ(countLines(u"Load", u"Game is loading."), GetParam().warnings == 0 ? 2u : 0u);
}

// The middle case is the telling one: with only the second colour missing, the box is still drawn
// in the first colour, red, but the warning replaces the loading line.
INSTANTIATE_TEST_SUITE_P(Colours, Overlays,
                         ::testing::Values(OverlayCase{"bothMissing", false, false, 1, false},
                                           OverlayCase{"onlySecondMissing", true, false, 1, true},
                                           OverlayCase{"bothSet", true, true, 0, true}),
                         [](const ::testing::TestParamInfo<OverlayCase>& param) { return param.param.name; });

TEST_F(GameGL, loadingOverlayNotOnScenesZeroAndOneWhereTheLoadingScreenShows)
{
    start();
    Skyloftball::col = zid::Color::RED;
    Skyloftball::col2 = zid::Color::GREEN;
    Skyloftball::loadingData.push_back(u"a read");
    // A code without a profile holds the main menu back, which keeps the loading screen up for the
    // frame that is checked.
    Skyloftball::lumcode.store(std::u16string(u"code"));
    firstFrameOf(1);
    EXPECT_EQ(countLines(u"Load", u"Game is loading."), 0u);
    // The full-screen loading screen in the first random colour.
    const zid::Color background = *Skyloftball::extraCol;
    // Colour parts run from 0 to 1. Adding 0.5 before the cast rounds to the nearest whole value:
    // 0.5 * 255 is 127.5, which becomes 128 and not 127.
    const auto expected = std::array<int, 4>{static_cast<int>(background.r * 255 + 0.5f),
                                             static_cast<int>(background.g * 255 + 0.5f),
                                             static_cast<int>(background.b * 255 + 0.5f), 255};
    EXPECT_EQ(pixel(5, 5), expected);
    // The two random colours must differ.
    EXPECT_NE(Skyloftball::extraCol->toString(), Skyloftball::extraCol2->toString());
}

// --- Widget visibility.

TEST_F(GameGL, disabledWidgetsHiddenExceptOnTheTimeBoards)
{
    start();
    for (const int32_t n : {12, 13, 14})
    {
        Skyloftball::changeScene(n);
        frame();
        zid::TextButton* disabled = Skyloftball::addButton(u"Off", 0, 0, zid::Color::WHITE, {}, 1, nullptr);
        zid::TextButton* enabled = Skyloftball::addButton(u"On", 0, 60, zid::Color::WHITE, {}, 1, nullptr);
        // Both buttons are put in the state opposite to the managed one: disabled but visible, and
        // enabled but hidden. On scene 12 a frame has to flip both, so doing nothing cannot pass
        // there; on 13 and 14 both must stay as set.
        disabled->setDisabled(true);
        enabled->setVisible(false);
        frame();
        // Elsewhere visibility follows the state; on the time boards nothing is touched.
        EXPECT_EQ(disabled->isVisible(), n != 12) << n;
        EXPECT_EQ(enabled->isVisible(), n == 12) << n;
    }
}

// --- Scene 0.

struct SignInCase
{
    // One way to start with or without a code file. `calls` lists the requests the first frame
    // makes, and `sceneAfter` is 1 once the start is decided or 0 while a reply is awaited.
    const char* name;
    bool linkUp;
    // The file to name: none, or a name in the test folder with its content (none: not made;
    // "/": a directory).
    const char* file;
    const char* content;
    std::u16string error;
    Calls calls;
    int32_t sceneAfter;
};

// Cases print as their names, so test names stay the same from run to run.
void PrintTo(const SignInCase& c, std::ostream* out)
{
    *out << c.name;
}

class SceneZero : public GameGL, public ::testing::WithParamInterface<SignInCase>
{
protected:
    void SetUp() override
    {
        GameGL::SetUp();
        // For a parameterised test this name contains a slash, as in decidesTheSignIn/offline, so
        // the path is two folders deep and needs create_directories. Tear-down removes only the
        // inner folder, which leaves a case running beside it undisturbed.
        dir = std::filesystem::temp_directory_path() /
              ("scene0-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir.parent_path() / dir.filename());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(dir);
        GameGL::TearDown();
    }
    std::filesystem::path dir;
};

// Makes the file the case describes, starts the game with it and lets a single frame of scene 0
// decide.
TEST_P(SceneZero, decidesTheSignIn)
{
    CommandLine::Options options;
    const SignInCase& c = GetParam();
    if (c.file != nullptr)
    {
        const std::filesystem::path path = dir / c.file;
        // Compared as a std::string, because `==` on two char pointers would compare addresses and
        // not the text.
        if (c.content != nullptr && std::string(c.content) == "/")
        {
            std::filesystem::create_directories(path);
        }
        else if (c.content != nullptr)
        {
            // Binary mode keeps the bytes as given, which matters for the case whose first line
            // ends in a carriage return and a newline. A null content makes no file, yet the path
            // is still handed to the game, which gives the "missing" case.
            std::ofstream(path, std::ios::binary) << c.content;
        }
        options.lumcodefile = path.string();
    }
    start(options, c.linkUp);
    frame();
    EXPECT_EQ(takeCalls(), c.calls);
    EXPECT_EQ(Skyloftball::lumcodeError, c.error);
    EXPECT_EQ(Skyloftball::scene, c.sceneAfter);
    // The cases that end on the menu end signed out. With a request still pending the scene stays
    // 0 and the code is not checked.
    if (c.sceneAfter == 1)
    {
        EXPECT_TRUE(Skyloftball::lumcode.holds(Skyloftball::UNSET));
    }
}

const std::u16string WRONG_NAME(Skyloftball::WRONG_NAME_ERROR);
const std::u16string UNREADABLE(Skyloftball::UNREADABLE_ERROR);
// A first line longer than any code: the file is unreadable, not cut into a shorter code.
const std::string LONG_LINE = std::string(5 * 1024, 'k') + "\n";

// Without a link even a good file brings neither a request nor an error. "code.lumcode.txt" passes
// the name check while "code.txt" does not, and its content "abc\r\nx" yields the code abc: the
// first line only, without its carriage return. The long case keeps just a pointer into LONG_LINE,
// so that string has to live as long as the table; at namespace scope it does.
INSTANTIATE_TEST_SUITE_P(
    Files, SceneZero,
    ::testing::Values(
        SignInCase{"offline", false, "code.lumcode", "abc\n", u"", {}, 1},
        SignInCase{"noFile", true, nullptr, nullptr, u"", {}, 1},
        SignInCase{"wrongName", true, "code.txt", "abc\n", WRONG_NAME, {}, 1},
        SignInCase{"nameContainsLumcode", true, "code.lumcode.txt", "abc\r\nx", u"", {"getUser(abc)"}, 0},
        SignInCase{"missing", true, "none.lumcode", nullptr, UNREADABLE, {}, 1},
        SignInCase{"directory", true, "folder.lumcode", "/", UNREADABLE, {}, 1},
        SignInCase{"empty", true, "empty.lumcode", "", UNREADABLE, {}, 1},
        SignInCase{"firstLineOf5KiB", true, "long.lumcode", LONG_LINE.c_str(), UNREADABLE, {}, 1}),
    [](const ::testing::TestParamInfo<SignInCase>& param) { return param.param.name; });

// Walks one sign-in through waiting, failure, retry and success, with the fake online service
// holding the listener until the test answers it.
TEST_F(GameGL, oneSignInRequestAtATimeAndAgainAfterAFailure)
{
    const auto path = std::filesystem::temp_directory_path() / "scene0-retry.lumcode";
    std::ofstream(path, std::ios::binary) << "code\n";
    CommandLine::Options options;
    options.lumcodefile = path.string();
    start(options, true);
    frame();
    frame();
    frame();
    // Three frames, one request: while its label is in loadingData, scene 0 asks for nothing more.
    EXPECT_EQ(takeCalls(), Calls{"getUser(code)"});
    // The request fails: its task removes the label in the next frame, and the frame after asks again.
    fakes.online->pending.back()->failed();
    frame();
    frame();
    EXPECT_EQ(takeCalls(), Calls{"getUser(code)"});
    // The reply signs in with the code and its user name.
    fakes.online->pending.back()->replied(200, u"Ann");
    frame();
    // One frame is enough after the reply, as it runs the posted task that signs in and leaves
    // scene 0.
    EXPECT_EQ(Skyloftball::scene, 1);
    EXPECT_TRUE(Skyloftball::lumcode.holds(std::u16string(u"code")));
    EXPECT_TRUE(Skyloftball::name.holds(std::u16string(u"Ann")));
    EXPECT_TRUE(Skyloftball::loadingData.empty());
    std::filesystem::remove(path);
}

// Hands the reply straight to the listener, with no request made, to check which notice a 403
// leaves behind.
TEST_F(GameGL, rejectedCodeSignsOutWithItsNotice)
{
    start();
    struct Case
    {
        std::u16string body;
        std::u16string_view notice;
    };
    // The two bodies differ only in a trailing space. The locked notice needs the exact text, so
    // the second body falls back to the general rejection.
    for (const Case& c : {Case{u"Your account is locked", FileSignInReplyListener::LOCKED_NOTICE},
                          Case{u"Your account is locked ", FileSignInReplyListener::REJECTED_NOTICE}})
    {
        FileSignInReplyListener listener(std::u16string(FileSignInReplyListener::LABEL), u"code");
        listener.replied(403, c.body);
        // The outcome is checked after the posted tasks have run, and they run here while the
        // local listener still exists.
        app.runPosted();
        EXPECT_EQ(Skyloftball::lumcodeError, c.notice);
        EXPECT_TRUE(Skyloftball::lumcode.holds(Skyloftball::UNSET));
        EXPECT_EQ(Skyloftball::scene, 1);
    }
}

// --- Timed levels.

class TimedLevel : public GameGL, public ::testing::WithParamInterface<int32_t>
{
};

// A timed level is entered twice under the same number: the first entry opens the chooser, the
// second, with pastFileChooser set, starts the level.
TEST_P(TimedLevel, chooserFirstThenTheLevelWithTheSceneAsItsFrames)
{
    start();
    const int32_t n = GetParam();
    EXPECT_EQ(firstFrameOf(n), Calls{"setUpPlayer1FileChooser(" + std::to_string(n) + ")"});
    frame();
    // While the chooser waits for an answer, the scene's later frames make no calls.
    EXPECT_EQ(takeCalls(), Calls{});
    // The chooser is answered: it sets the flag and enters the same scene again.
    Skyloftball::pastFileChooser = true;
    EXPECT_EQ(firstFrameOf(n), (Calls{"setSinglePlayerGame(false)", "onePlayerGame"}));
    // The scene number itself becomes the timer's value, so entering scene 3000 sets
    // timerMilliSecs to 3000.
    EXPECT_EQ(Skyloftball::timerMilliSecs, n);
    frame();
    EXPECT_EQ(takeCalls(), Calls{"onePlayerGame"});
}

// 2 and 38 lie between the numbers of ordinary screens, 45 and 3000 above them; the same rule
// holds for both groups.
INSTANTIATE_TEST_SUITE_P(Scenes, TimedLevel, ::testing::Values(2, 38, 45, 3000));

// --- The notice gate.

struct NoticeCase
{
    // `keys` are the keys the notice holds, and `builder` is the dialog call they should lead to,
    // empty when no dialog may open.
    const char* name;
    std::vector<std::u16string> keys;
    Calls builder;
};

// Cases print as their names, so test names stay the same from run to run.
void PrintTo(const NoticeCase& c, std::ostream* out)
{
    *out << c.name;
}

class NoticeRules : public GameGL, public ::testing::WithParamInterface<NoticeCase>
{
};

// Gives every key the value 1, so two notices can differ only in which keys they hold. That keeps
// the cases about the presence of keys and not their values.
Skyloftball::Notice noticeWith(const std::vector<std::u16string>& keys)
{
    Skyloftball::Notice notice;
    for (const auto& key : keys)
    {
        notice.values[key] = int64_t{1};
    }
    return notice;
}

TEST_P(NoticeRules, firstNoticeSelectsItsDialog)
{
    start();
    Skyloftball::loadedObjects = PROFILE_KEYS;
    Skyloftball::changeScene(12);
    // The scene's first frame runs before any notice exists, so the frame checked below is an
    // ordinary one.
    frame();
    Skyloftball::notifications_.push_back(noticeWith(GetParam().keys));
    // A matching notice behind an unmatched one never opens first.
    Skyloftball::notifications_.push_back(noticeWith({u"blocked_match"}));
    takeCalls();
    frame();
    // The dialog is added after the scene's own call in the same frame, so it is expected at the
    // end.
    Calls expected{"levelSelect"};
    expected.insert(expected.end(), GetParam().builder.begin(), GetParam().builder.end());
    EXPECT_EQ(takeCalls(), expected);
}

// Most rows also hold a key that belongs to a later row, which pins the order of the tests as well
// as the keys. The notice with match_id, default_winner and warn_player, for instance, would also
// fit the match warning and the tournament default winner, but the match default winner comes
// first. An unknown first notice opens nothing and blocks those behind it.
INSTANTIATE_TEST_SUITE_P(
    Keys, NoticeRules,
    ::testing::Values(
        NoticeCase{"blocked", {u"blocked_match", u"match_id", u"winner"}, {"addBlockedMatchNotice"}},
        NoticeCase{"matchDefaultWinner",
                   {u"match_id", u"default_winner", u"warn_player"},
                   {"addMatchDefaultWinnerNotice"}},
        NoticeCase{"matchWarning", {u"match_id", u"warn_player", u"coming"}, {"addMatchWarning"}},
        NoticeCase{"match", {u"match_id", u"coming"}, {"addMatchNotification"}},
        NoticeCase{"coming", {u"coming", u"new_hspl"}, {"addMatchConfirmation"}},
        NoticeCase{"newLevel", {u"new_hspl", u"check_beaten"}, {"addNewLevelNotice"}},
        NoticeCase{"beaten", {u"check_beaten", u"default_winner"}, {"addBeatenNotice"}},
        NoticeCase{"tourneyDefaultWinner", {u"default_winner", u"winner"}, {"addTourneyDefaultWinnerNotice"}},
        NoticeCase{"advance", {u"tourney_match_bracket_advance", u"winner"}, {"addTourneyAdvanceNotice"}},
        NoticeCase{"winner", {u"winner", u"opponent"}, {"addTourneyWinnerNotice"}},
        NoticeCase{"opponent", {u"opponent"}, {"addTourneyOpponentNotice"}},
        NoticeCase{"unmatchedHoldsBackTheRest", {u"something_else"}, {}}),
    [](const ::testing::TestParamInfo<NoticeCase>& param) { return param.param.name; });

// `pastChooser` and `profile` set the two conditions beside the scene number that decide whether a
// notice may open.
struct GateCase
{
    const char* name;
    int32_t scene;
    bool pastChooser;
    bool profile;
    bool opens;
};

// Cases print as their names, so test names stay the same from run to run.
void PrintTo(const GateCase& c, std::ostream* out)
{
    *out << c.name;
}

class NoticeGate : public GameGL, public ::testing::WithParamInterface<GateCase>
{
};

TEST_P(NoticeGate, opensOnlyWhereItMay)
{
    start();
    if (GetParam().profile)
    {
        Skyloftball::loadedObjects = PROFILE_KEYS;
    }
    Skyloftball::pastFileChooser = GetParam().pastChooser;
    Skyloftball::changeScene(GetParam().scene);
    Skyloftball::notifications_.push_back(noticeWith({u"opponent"}));
    frame();
    const Calls calls = takeCalls();
    // Only the dialog's call is counted, because the scenes make different calls of their own in
    // the same frame.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "addTourneyOpponentNotice"), GetParam().opens ? 1 : 0);
}

// The boundary is between 59 and 60: a notice opens over the chooser of timed level 59, while 60
// waits until pastFileChooser is set. Scenes 6 and 10 stay closed to notices even with a profile,
// and without a profile scene 12 does too.
INSTANTIATE_TEST_SUITE_P(Scenes, NoticeGate,
                         ::testing::Values(GateCase{"menu", 12, false, true, true},
                                           GateCase{"signedOut", 12, false, false, false},
                                           GateCase{"chooser6", 6, false, true, false},
                                           GateCase{"chooser10", 10, false, true, false},
                                           GateCase{"timed45OverChooser", 45, false, true, true},
                                           GateCase{"timed59OverChooser", 59, false, true, true},
                                           GateCase{"timed60WaitsForChooser", 60, false, true, false},
                                           GateCase{"timed60AfterChooser", 60, true, true, true},
                                           GateCase{"timed3000AfterChooser", 3000, true, true, true}),
                         [](const ::testing::TestParamInfo<GateCase>& param) { return param.param.name; });

// The notice stays in notifications_ after it is shown, so something else has to keep it from
// opening in every frame.
TEST_F(GameGL, shownNoticeOpensAgainAfterASceneChange)
{
    start();
    Skyloftball::loadedObjects = PROFILE_KEYS;
    Skyloftball::notifications_.push_back(noticeWith({u"winner"}));
    firstFrameOf(12);
    frame();
    // The second frame on the same screen adds no second dialog.
    EXPECT_EQ(fakes.calls, Calls{"levelSelect"});
    // The dialog went with the stage: the same first notice opens on the next screen.
    EXPECT_EQ(firstFrameOf(18), (Calls{"multiplayerMenu", "addTourneyWinnerNotice"}));
}

// --- Screen-building helpers.

TEST_F(GameGL, textButtonsSitAtTheirOffsetFromTheAnchor)
{
    start();
    Skyloftball::changeScene(12);
    struct Case
    {
        float x;
        float y;
        float worldX;
        float worldY;
    };
    // Both cases give the anchor (260, 290) of the 640x480 world: x -100 leads to 160, and y -250
    // leads to 40.
    for (const Case& c : {Case{0, -250, 260, 40}, Case{-100, 0, 160, 290}})
    {
        zid::TextButton* button = Skyloftball::addButton(u"Go", c.x, c.y, zid::Color::WHITE, {}, 1, nullptr);
        EXPECT_EQ(button->getX(), c.worldX);
        EXPECT_EQ(button->getY(), c.worldY);
        // The second argument picks the axis, true for x and false for y; the result must agree
        // with where addButton placed the button.
        EXPECT_EQ(Skyloftball::calculateCoord(c.x, true), c.worldX);
        EXPECT_EQ(Skyloftball::calculateCoord(c.y, false), c.worldY);
    }
}

TEST_F(GameGL, pressedButtonWithoutHoverColourKeepsItsTextColour)
{
    start();
    Skyloftball::changeScene(12);
    zid::TextButton* plain = Skyloftball::addButton(u"Plain", 0, 0, zid::Color::RED, {}, 1, nullptr);
    zid::TextButton* hover =
        Skyloftball::addButton(u"Hover", 0, 100, zid::Color::RED, zid::Color::BLUE, 1, nullptr);
    for (zid::TextButton* button : {plain, hover})
    {
        // The middle of the button, in window coordinates. The stage counts y upwards from the
        // bottom and touches count it downwards from the top, hence 480 minus the stage's y.
        const auto x = static_cast<int32_t>(button->getX() + button->getWidth() / 2);
        const auto y = static_cast<int32_t>(480 - (button->getY() + button->getHeight() / 2));
        // Touched directly and not through click(), because the colour has to be read while the
        // button is still held down.
        Skyloftball::screen->touchDown(x, y, 0, 0);
        ASSERT_TRUE(button->isPressed());
        ASSERT_NE(button->getFontColor(), nullptr);
        EXPECT_EQ(button->getFontColor()->toString(),
                  (button == plain ? zid::Color::RED : zid::Color::BLUE).toString());
        // Released so that the next button starts from an untouched stage.
        Skyloftball::screen->touchUp(x, y, 0, 0);
    }
}

TEST_F(GameGL, clickPlaysTheSoundBeforeTheListenerAndMutedClicksStillAct)
{
    start();
    for (const bool mute : {false, true})
    {
        Skyloftball::muted = mute;
        Skyloftball::changeScene(12);
        frame();
        // The audio fake counts over the whole test, so each round compares with the count just
        // before its click.
        const int before = audio.plays;
        zid::TextButton* button =
            Skyloftball::addButton(u"Go", 0, 0, zid::Color::WHITE, {}, 1, Skyloftball::sceneChanger(18));
        click(*button);
        EXPECT_EQ(Skyloftball::scene, 18) << mute;
        EXPECT_EQ(audio.plays - before, mute ? 0 : 1);
    }
    // One sound for every click of the run.
    EXPECT_EQ(audio.soundsMade, 1);
}

// Buttons of one scale share a font and another scale gets its own. If all three scaled a single
// font, the 1.5 button would change the size of the two at scale 1.
TEST_F(GameGL, buttonScalesStayApart)
{
    start();
    Skyloftball::changeScene(12);
    zid::TextButton* small = Skyloftball::addButton(u"Same", 0, 0, zid::Color::WHITE, {}, 1, nullptr);
    zid::TextButton* large = Skyloftball::addButton(u"Same", 0, 100, zid::Color::WHITE, {}, 1.5f, nullptr);
    zid::TextButton* again = Skyloftball::addButton(u"Same", 0, 200, zid::Color::WHITE, {}, 1, nullptr);
    EXPECT_NEAR(large->getPrefWidth(), small->getPrefWidth() * 1.5f, 1.0f);
    EXPECT_EQ(again->getPrefWidth(), small->getPrefWidth());
    EXPECT_EQ(small->getStyle()->font, again->getStyle()->font);
    EXPECT_NE(small->getStyle()->font, large->getStyle()->font);
}

TEST_F(GameGL, inputGoesToTheButtonStageWhenItHoldsActors)
{
    start();
    Skyloftball::changeScene(12);
    // Emptied so that a later value can only have come from activateActors. With both stages empty
    // it must stay null.
    input.processor = nullptr;
    Skyloftball::activateActors();
    EXPECT_EQ(input.processor, nullptr);
    zid::Actor member;
    Skyloftball::screen2->addActor(&member);
    Skyloftball::activateActors();
    EXPECT_EQ(input.processor, Skyloftball::screen2);
    // The actor on screen2 is still there, so this shows that the button stage wins when both hold
    // something.
    Skyloftball::addButton(u"Go", 0, 0, zid::Color::WHITE, {}, 1, nullptr);
    Skyloftball::activateActors();
    EXPECT_EQ(input.processor, Skyloftball::screen);
    // The stage holds a pointer to the local actor, so it is taken off before that actor goes out
    // of scope.
    Skyloftball::screen2->clear();
}

TEST_F(GameGL, unpauserClearsThePause)
{
    start();
    Skyloftball::changeScene(12);
    Skyloftball::pause_ = true;
    click(*Skyloftball::addButton(u"Resume", 0, 0, zid::Color::WHITE, {}, 1, Skyloftball::unpauser()));
    EXPECT_FALSE(Skyloftball::pause_);
}

// --- Ownership.

// A listener that changes the scene and tells when it is destroyed.
class LeavingListener : public SceneChangeListener
{
public:
    explicit LeavingListener(bool& destroyed_) : SceneChangeListener(18), destroyed(destroyed_) {}
    ~LeavingListener() override { destroyed = true; }
    // Refers to a flag in the test. The destructor writes through it, so the flag has to outlive
    // the listener.
    bool& destroyed;
};

// The scene change happens inside the button's own listener. Destroying the button there would
// pull the listener away while its code is still running, so both are kept until the next frame.
TEST_F(GameGL, buttonThatChangesTheSceneIsDestroyedOnTheNextFrame)
{
    start();
    Skyloftball::changeScene(12);
    frame();
    bool destroyed = false;
    zid::TextButton* button = Skyloftball::addButton(u"Leave", 0, 0, zid::Color::WHITE, {}, 1,
                                                     std::make_unique<LeavingListener>(destroyed));
    click(*button);
    EXPECT_EQ(Skyloftball::scene, 18);
    EXPECT_FALSE(destroyed);
    frame();
    EXPECT_TRUE(destroyed);
}

// Enters the same screen a hundred times and compares with the first entry, so a font, texture or
// owned object left behind by each change would show as a growing count.
TEST_F(GameGL, hundredSceneChangesLeaveOnlyTheCurrentScreen)
{
    start();
    Skyloftball::opponent = u"Bob";
    // Counts the managed textures registered for this application.
    const auto liveTextures = [this] { return zid::Texture::managedTextures.get(&app).size; };
    firstFrameOf(42);
    const size_t held = Skyloftball::sceneOwner.heldCount();
    const int32_t textures = liveTextures();
    ASSERT_GT(textures, 0);
    EXPECT_GT(held, 0u);
    for (int i = 0; i < 100; ++i)
    {
        firstFrameOf(42);
    }
    // Rebuilding the screen loads no font: the buttons share one per scale.
    EXPECT_EQ(liveTextures(), textures);
    EXPECT_EQ(Skyloftball::sceneOwner.heldCount(), held);
    // The frame after a change has already freed what the change retired, so nothing is waiting
    // here.
    EXPECT_EQ(Skyloftball::sceneOwner.retiredCount(), 0u);
    EXPECT_EQ(Skyloftball::screen->getRoot().getChildren().size, 2);
}

// --- Life cycle.

TEST_F(GameGL, disposeInTheLobbyLeavesTheMatchFirst)
{
    start();
    firstFrameOf(23);
    takeCalls();
    game->dispose();
    // The order is the point: the match is left before any service is disposed or closed.
    EXPECT_EQ(takeCalls(), (Calls{"ensureMatchLeft", "disposeMembers", "close"}));
    EXPECT_FALSE(zid::Kit::isLoaded());
}

// One release throws while the game is being disposed. dispose() must not let the error out, and
// it logs the quit warning only when the link was up.
TEST_F(GameGL, failingReleaseWarnsOnlyOnline)
{
    for (const bool linkUp : {false, true})
    {
        start({}, linkUp);
        auto music = std::make_unique<FakeMusic>();
        struct Failing : FakeMusic
        {
            void dispose() override { throw zid::StateError(u"cannot release"); }
        };
        Skyloftball::titleMusic = std::make_unique<Failing>();
        firstFrameOf(12);
        takeCalls();
        game->dispose();
        EXPECT_EQ(takeCalls(), Calls{}) << "the releases after the failing one are skipped";
        EXPECT_EQ(countLines(u"Warning", Skyloftball::QUIT_WARNING), linkUp ? 1u : 0u);
        // The music that throws is removed first, or the releases below would meet the same error.
        // They then free what the broken dispose skipped, so the second round can start a new
        // game.
        Skyloftball::titleMusic.reset();
        Skyloftball::releaseResources();
        zid::Kit::dispose();
        game.reset();
    }
}

// Doubling the window changes the part of the screen the stages cover, while their world stays at
// the 640x480 of the first resize.
TEST_F(GameGL, largerWindowStretchesTheFirstWorld)
{
    start();
    game->resize(1280, 960);
    for (zid::Stage* stage : {Skyloftball::screen, Skyloftball::screen2})
    {
        EXPECT_EQ(stage->getViewport().getWorldWidth(), 640);
        EXPECT_EQ(stage->getViewport().getWorldHeight(), 480);
        EXPECT_EQ(stage->getViewport().getScreenWidth(), 1280);
        EXPECT_EQ(stage->getViewport().getScreenHeight(), 960);
    }
}

TEST_F(GameGL, offlineServicesKeepTheGameOfflineWithOneErrorLine)
{
    // Built without start(), which would use the fakes and empty the log; here the default
    // services and the line logged at start-up are what is checked.
    game = std::make_unique<Skyloftball>();
    game->create();
    game->resize(640, 480);
    EXPECT_FALSE(Skyloftball::internetConnection);
    ASSERT_EQ(app.errorLines().size(), 1u);
    // rfind with position 0 tests for a prefix; what follows it depends on the error.
    EXPECT_EQ(app.errorLines()[0].rfind(u"Error: Could not connect to website: ", 0), 0u);
    // Scene 0 signs out; the offline main menu is built and frames run.
    for (int i = 0; i < 5; ++i)
    {
        frame();
    }
    EXPECT_EQ(Skyloftball::scene, 1);
    EXPECT_TRUE(Skyloftball::mainMenuSetup_);
    // An unreachable screen names itself.
    Skyloftball::changeScene(12);
    try
    {
        frame();
        // Reached only when the frame did not throw.
        FAIL() << "level select is not reachable offline";
    }
    catch (const zid::StateError& error)
    {
        EXPECT_STREQ(error.what(), "The screen levelSelect cannot be reached offline.");
    }
}

// --- The local match screen.

class MatchScreenGL : public GameGL
{
protected:
    // Uses the real match screen while the other services stay fakes, then enters scene 15 and
    // runs the frame that sets the match up.
    void startMatch(int32_t teamSize, int32_t limit)
    {
        Services services = fakes.make();
        services.matches = std::make_unique<MatchScreen>();
        game = std::make_unique<Skyloftball>(CommandLine::Options{}, std::move(services));
        game->create();
        game->resize(640, 480);
        // Fixed colours, so the pixel tests know what to expect; without the first two the
        // overlays would log colour warnings.
        Skyloftball::col = zid::Color::RED;
        Skyloftball::col2 = zid::Color::BLUE;
        Skyloftball::col3 = zid::Color::YELLOW;
        Skyloftball::col4 = zid::Color::CYAN;
        Skyloftball::screenCol = zid::Color::DARK_GRAY;
        Skyloftball::frisbeeCol = zid::Color::ORANGE;
        // Both have to be set before the frame below, which deals the match from them.
        Skyloftball::teamSize = teamSize;
        Skyloftball::scoreLimit = limit;
        Skyloftball::changeScene(15);
        frame();
    }

    // `i` is the place on the button stage: in a match 0 is Resume and 1 is Main Menu. An actor
    // there that is not a button makes the cast throw, which fails the test.
    zid::Button& pauseButton(int i)
    {
        return dynamic_cast<zid::Button&>(*Skyloftball::screen->getActors().get(i));
    }

    // One frame with `key` going down in it.
    void frameWith(int32_t key)
    {
        input.justPressed = {key};
        frame();
        input.justPressed.clear();
    }

    // OpenGL keeps an error until it is asked for, so one check at the end also catches an error
    // raised in an earlier frame. Zero means no error.
    void expectNoGlError() { EXPECT_EQ(zid::Zid::gl->glGetError(), 0u); }
};

TEST_F(MatchScreenGL, buildsTheMatchWithAViewPerMemberAndItsButtons)
{
    startMatch(4, 2);
    const rules::MatchModel& model = Skyloftball::matchModel;
    // A team size of 4 gives 2 * 4 + 1 = 9 members; the same sum gives the 15 and 5 expected
    // elsewhere.
    ASSERT_EQ(model.members.size(), 9u);
    ASSERT_EQ(screen().views().size(), 9u);
    EXPECT_EQ(Skyloftball::screen2->getActors().size, 9);
    for (size_t i = 0; i < model.stageOrder.size(); ++i)
    {
        // Views and stageOrder run in parallel: view i draws the member that stageOrder names at
        // i.
        EXPECT_EQ(screen().views()[i]->member, model.stageOrder[i]);
    }
    // Resume and Main Menu first, then the two result buttons at one place.
    ASSERT_EQ(Skyloftball::screen->getActors().size, 4);
    ASSERT_NE(Skyloftball::mainMenuButton, nullptr);
    ASSERT_NE(Skyloftball::mainMenuButton2, nullptr);
    EXPECT_EQ(Skyloftball::mainMenuButton->getX(), 240);
    EXPECT_EQ(Skyloftball::mainMenuButton->getY(), 170);
    EXPECT_EQ(Skyloftball::mainMenuButton->getWidth(), 190);
    EXPECT_EQ(Skyloftball::mainMenuButton->getHeight(), 55);
    EXPECT_NE(Skyloftball::lineShape1, nullptr);
    frame();
    frame();
    // Each frame stepped the model once: the frame's entries and the members' are there.
    ASSERT_FALSE(model.drawList().empty());
    EXPECT_EQ(model.drawList().front().kind, rules::DrawKind::Clear);
    EXPECT_EQ(model.actorDrawsEnd() - model.actorDrawsBegin(), 8u);
    // While the match runs unpaused and undecided, all four buttons are disabled.
    EXPECT_TRUE(pauseButton(0).isDisabled());
    EXPECT_TRUE(pauseButton(1).isDisabled());
    EXPECT_TRUE(Skyloftball::mainMenuButton->isDisabled());
    EXPECT_TRUE(Skyloftball::mainMenuButton2->isDisabled());
    expectNoGlError();
}

// The frame's own drawing reaches the screen: the field colour and both end-zone lines.
TEST_F(MatchScreenGL, drawsTheFieldAndItsEndZoneLines)
{
    startMatch(2, 2);
    frame();
    frame();
    // Looks one pixel to either side and allows a difference of 2 per colour part, so rounding of
    // a thin line's place or colour does not fail the test. Alpha is not compared.
    auto near = [this](int x, int y, std::array<int, 4> rgb)
    {
        for (int dx = -1; dx <= 1; ++dx)
        {
            const auto p = pixel(x + dx, y);
            if (std::abs(p[0] - rgb[0]) <= 2 && std::abs(p[1] - rgb[1]) <= 2 && std::abs(p[2] - rgb[2]) <= 2)
            {
                return true;
            }
        }
        return false;
    };
    // The two lines lie at mirrored places: 103 + 537 is the window's width of 640.
    EXPECT_TRUE(near(103, 200, {255, 0, 0, 255}));
    EXPECT_TRUE(near(537, 200, {0, 0, 255, 255}));
    const auto field = pixel(320, 150);
    // Dark grey, a quarter of full intensity.
    EXPECT_NEAR(field[0], 64, 1);
    EXPECT_NEAR(field[1], 64, 1);
    EXPECT_NEAR(field[2], 64, 1);
    expectNoGlError();
}

TEST_F(MatchScreenGL, pauseKeyOpensThePauseButtonsAndResumeClosesThem)
{
    startMatch(3, 2);
    frame();
    const int playsBefore = audio.plays;
    frameWith(zid::Input::Keys::P);
    EXPECT_TRUE(Skyloftball::pause_);
    EXPECT_EQ(audio.plays, playsBefore + 1);
    // The buttons are checked a frame after the key, once the paused state has reached them.
    frame();
    EXPECT_FALSE(pauseButton(0).isDisabled());
    EXPECT_FALSE(pauseButton(1).isDisabled());
    // Escape while paused plays nothing more.
    frameWith(zid::Input::Keys::ESCAPE);
    EXPECT_EQ(audio.plays, playsBefore + 1);
    click(pauseButton(0));
    EXPECT_FALSE(Skyloftball::pause_);
    // The click only clears the pause; the frames after it disable the buttons again.
    frame();
    frame();
    EXPECT_TRUE(pauseButton(0).isDisabled());
    expectNoGlError();
}

TEST_F(MatchScreenGL, winnersResultButtonLeadsToTheMainMenu)
{
    startMatch(2, 1);
    frame();
    // The score is written straight into the model, above the limit of 1, and the following frames
    // find the match decided.
    Skyloftball::matchModel.team2Score = 2;
    frame();
    frame();
    EXPECT_FALSE(Skyloftball::matchModel.gameContinues);
    // The result buttons share one place on the screen, so only the winner's may be enabled; here
    // that is the second team's.
    EXPECT_TRUE(Skyloftball::mainMenuButton->isDisabled());
    ASSERT_FALSE(Skyloftball::mainMenuButton2->isDisabled());
    click(*Skyloftball::mainMenuButton2);
    EXPECT_EQ(Skyloftball::scene, 1);
    expectNoGlError();
}

// The first frame of the next screen runs no step of the model yet: the orders of the match's
// last step (its pause buttons hidden) stay off that screen's first two buttons, which the main
// menu's frame would otherwise hide for good.
TEST_F(MatchScreenGL, ordersOfTheLastMatchStepStayOffTheNextScreensButtons)
{
    startMatch(2, 2);
    frame();
    frame();
    ASSERT_TRUE(pauseButton(0).isDisabled());
    // Makes sure there is an old order to go wrong; without it the checks at the end would pass
    // for no reason.
    ASSERT_TRUE(Skyloftball::matchModel.buttonOrders().pauseButtons.has_value());
    Skyloftball::changeScene(1);
    // These two take places 0 and 1 on the cleared stage, where the pause buttons stood, so an old
    // order applied by place would disable them.
    Skyloftball::addButton(u"Single Player", -40, 40, Skyloftball::frisbeeCol, Skyloftball::col, 0.8f,
                           Skyloftball::sceneChanger(4));
    Skyloftball::addButton(u"Two Player", -40, 0, Skyloftball::col4, Skyloftball::col2, 0.8f,
                           Skyloftball::sceneChanger(18));
    // Called directly, so the screen's frame code runs without a new step of the model.
    screen().twoPlayerGame();
    EXPECT_FALSE(pauseButton(0).isDisabled());
    EXPECT_FALSE(pauseButton(1).isDisabled());
    expectNoGlError();
}

TEST_F(MatchScreenGL, newMatchTakesTheEarlierViewsOffTheStage)
{
    startMatch(7, 2);
    frame();
    ASSERT_EQ(screen().views().size(), 15u);
    // A set-up between frames with the stage not cleared: only the new views stand on it.
    Skyloftball::teamSize = 2;
    // Called directly and not through changeScene, which would clear the stage, so setGame itself
    // has to remove the fifteen earlier views.
    screen().setGame();
    ASSERT_EQ(screen().views().size(), 5u);
    auto& actors = Skyloftball::screen2->getActors();
    ASSERT_EQ(actors.size, 5);
    for (int i = 0; i < actors.size; ++i)
    {
        // Compares by address: the actors are the new views, in the same order.
        EXPECT_EQ(actors.get(i), screen().views()[static_cast<size_t>(i)].get());
    }
    frame();
    frame();
    expectNoGlError();
}

// The seeded match of the headless test, played through the real game: the keys of its script
// reach the rules through the desktop input, the step latch and the screen's step hook, one step
// a frame, and the match passes the same checkpoints to the same end.
TEST_F(MatchScreenGL, seededScriptGivesTheSameMatchAsHeadless)
{
    const auto script =
        rules::test::MatchScript::read(std::string(ZID_TEST_DATA_DIR) + "/game/rules/match-3-2.txt");
    startMatch(script.teamSize, script.scoreLimit);
    // Dealt again from the script's seed: the formation has the same members in the same order, so
    // the views made by the first deal still name the right members.
    rules::MatchModel& model = Skyloftball::matchModel;
    // Seeded before dealing, because the deal draws on the seed. startMatch has already run a
    // frame, and this starts the match over in the state the script expects.
    model.seed(script.seed);
    model.setGame(script.teamSize);
    ASSERT_EQ(screen().views().size(), model.members.size());

    rules::test::CheckpointLog log;
    size_t next = 0;
    int endStep = -1;
    // Runs at most 60 * 60 * 30 = 108000 steps, half an hour of play, so a match that never ends
    // cannot hang the test. After the deciding step s it goes on through step s + 119, two more
    // seconds, to show that the result stands.
    for (int step = 0; step < 60 * 60 * 30 && (endStep < 0 || step < endStep + 120); ++step)
    {
        // A key counts as just pressed for one step only; `held` carries it on until the script
        // lets it go.
        input.justPressed.clear();
        // Several keys may fall on one step. The entries have to be in step order, since one whose
        // step has already passed would hold back the rest.
        while (next < script.keys.size() && script.keys[next].step == step)
        {
            const auto& e = script.keys[next++];
            const int32_t code = rules::inputKey(e.key);
            if (e.down)
            {
                input.held.push_back(code);
                input.justPressed.push_back(code);
            }
            else
            {
                input.held.erase(std::remove(input.held.begin(), input.held.end(), code), input.held.end());
            }
        }
        frame();
        log.after(step, model);
        // Only the first step that finds the match over is noted, so the extra steps are counted
        // from there.
        if (endStep < 0 && !model.gameContinues)
        {
            endStep = step;
        }
    }
    input.justPressed.clear();
    input.held.clear();
    // Compares the whole run, checkpoint by checkpoint, so a difference halfway shows even when
    // the final score happens to agree.
    EXPECT_EQ(log.seen, script.expected);
    const auto& end = script.expected.back();
    EXPECT_EQ(model.team1Score, end.team1);
    EXPECT_EQ(model.team2Score, end.team2);
    // The winner's result button is the one enabled.
    EXPECT_EQ(Skyloftball::mainMenuButton->isDisabled(), end.winner != 1);
    EXPECT_EQ(Skyloftball::mainMenuButton2->isDisabled(), end.winner != 2);
    expectNoGlError();
}

} // namespace
} // namespace skyloftball
