// Sign-in through the screens against the real web service on loopback: the typed code and the
// open and save choosers of the sign-in code file, in a real context under Xvfb over real
// temporary folders. The test runs the posted tasks between frames.

#include "SignInSupport.hpp"
#include "backends/desktop/DesktopFiles.hpp"
#include "files/FileHandle.hpp"
#include "graphics/g2d/G2dGLSupport.hpp"
#include "kit/FileChooser.hpp"
#include "kit/Kit.hpp"
#include "math/Vector2.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/Cell.hpp"
#include "scene/ui/Dialog.hpp"
#include "scene/ui/List.hpp"
#include "scene/ui/SelectBox.hpp"
#include "scene/ui/Table.hpp"
#include "scene/ui/TextButton.hpp"
#include "scene/ui/TextField.hpp"
#include "support/FakeInput.hpp"
#include "utils/Text.hpp"
#include "utils/viewport/StretchViewport.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

namespace fs = std::filesystem;
using server::ScriptedFault;

// The viewport has the same size as the rendered surface, so one stage unit is one pixel and
// touches need just a flip of y.
constexpr int32_t WIDTH = 640;
constexpr int32_t HEIGHT = 480;

// Parameterized tests have names such as "firstLineOfThePickedFileIsTheCode/lf". The slash would
// add a folder level to the path built from the name, so it becomes a dash. Valid only while a
// test is running.
std::string testName()
{
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
}

// Binary, so line breaks come back byte for byte. A file that can't be opened reads as empty text.
std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces what the file held. The stream is a temporary that closes at the end of the statement,
// so the bytes are written out before the next step reads them.
void writeBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Fixture that joins a GL context, the sign-in world and a folder of its own on disk. The game
// reaches the stages and services through global pointers, which SetUp aims at this object's
// members and TearDown clears again. Tests drive time themselves: nothing posted runs until
// frame() or a loop on the application is called.
class SignInGL : public zid::testing::SizedG2dGLTest<WIDTH, HEIGHT>, protected test::SignInWorld
{
protected:
    void SetUp() override
    {
        SizedG2dGLTest::SetUp();
        // Process id and test name keep test processes running at once out of each other's
        // folders.
        root = fs::temp_directory_path() /
               ("skyloftball-signin-" + std::to_string(::getpid()) + "-" + testName());
        // A run that was killed may have left a folder under the same process id and name.
        fs::remove_all(root);
        fs::create_directories(root);
        // The global services are set before the kit loads and the world starts, and are taken
        // down in the opposite order.
        zid::Zid::app = &app;
        zid::Zid::files = &files;
        zid::Zid::input = &input;
        zid::Kit::load();
        startWorld();
        buttons = std::make_unique<zid::Stage>(&viewport);
        stage = std::make_unique<zid::Stage>(&viewport);
        // Two stages share the viewport: screen gets the buttons, screen2 the game stage on which
        // the choosers appear. Only the second is acted and drawn by frame().
        Skyloftball::screen = buttons.get();
        Skyloftball::screen2 = stage.get();
    }

    // Runs after a failed ASSERT too, so it can't rely on the test having left its scene or closed
    // its chooser.
    void TearDown() override
    {
        // The network stops first, before the scene, the stages and the world that a late reply
        // could still concern.
        stopNet(app);
        // TypedSignIn aims this at a field local to the test body, which no longer exists here.
        Skyloftball::LUMCodeTextField = nullptr;
        Skyloftball::changeScene(1);
        // Objects of the scene just left are destroyed while the stages still exist.
        Skyloftball::sceneOwner.destroyRetired();
        // Cleared before the stages are freed, so the globals never point at a deleted stage.
        Skyloftball::screen = nullptr;
        Skyloftball::screen2 = nullptr;
        stage->dispose();
        buttons->dispose();
        stage.reset();
        buttons.reset();
        stopWorld();
        zid::Kit::dispose();
        app.closeLastWindow();
        // These point at members of this fixture, and the next test builds a new fixture object.
        zid::Zid::input = nullptr;
        zid::Zid::files = nullptr;
        zid::Zid::app = nullptr;
        ::chmod(root.c_str(), 0700);
        fs::remove_all(root);
        SizedG2dGLTest::TearDown();
    }

    // Runs the posted tasks and the stage until both pending lists are empty; false after `millis`.
    bool settle(int millis = 5000)
    {
        // A steady clock, so a change of the system time can't shorten or stretch the wait.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
        while (std::chrono::steady_clock::now() < until)
        {
            // The frame comes before the check, because the posted tasks it runs are what can
            // empty the lists.
            frame();
            if (Skyloftball::loadingData.empty() && Skyloftball::savingData.empty())
            {
                return true;
            }
            // Leaves the network some time between frames instead of spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // One frame: the posted tasks, the objects of a scene left, the game stage.
    void frame(float delta = 0.016f)
    {
        // Posted tasks go first since they may change the scene. What that scene retired is then
        // destroyed before the stage acts and draws, so the result of a reply shows within the
        // same frame.
        app.runPosted();
        Skyloftball::sceneOwner.destroyRetired();
        stage->act(delta);
        stage->draw();
    }

    // The chooser on the game stage, or null.
    static zid::FileChooser* shownChooser()
    {
        const auto& actors = Skyloftball::screen2->getActors();
        for (int32_t i = 0; i < actors.size; ++i)
        {
            // The stage holds actors of other types too, so the cast does the search. With more
            // than one chooser, the first in actor order wins.
            if (auto* chooser = dynamic_cast<zid::FileChooser*>(actors.get(i)))
            {
                return chooser;
            }
        }
        return nullptr;
    }

    // Enters scene 9 or 10 as the dispatcher does, shows `folder` and waits for its listing.
    zid::FileChooser& openChooser(int32_t scene, const fs::path& folder)
    {
        // The frame after the change clears the objects of the scene left before the new chooser
        // is built.
        Skyloftball::changeScene(scene);
        frame();
        if (scene == 9)
        {
            client->setUpLUMCodeFileChooser();
        }
        else
        {
            client->setUpSaveLUMCodeFileChooser();
        }
        zid::FileChooser* chooser = shownChooser();
        EXPECT_NE(chooser, nullptr);
        chooser->setDirectory(folder);
        // The listing is not ready when setDirectory returns. Picking or counting entries before
        // it ends would see an incomplete folder.
        EXPECT_TRUE(app.loopUntil([&] { return !chooser->isListing(); }));
        // The fade-in's end.
        for (int i = 0; i < 30; ++i)
        {
            // 30 frames of 0.05 s make 1.5 s of stage time, passed without really waiting.
            frame(0.05f);
        }
        return *chooser;
    }

    // Picks the listed entry `name` with OK.
    static void pick(zid::FileChooser& chooser, std::u16string_view name)
    {
        for (int32_t i = 0; i < chooser.getShownCount(); ++i)
        {
            if (chooser.getShownEntry(i).name == name)
            {
                // The index among the shown entries is used as the index in the file list, so both
                // must keep the same order. approve() then stands for pressing OK.
                chooser.getFileList().setSelectedIndex(i);
                chooser.approve();
                return;
            }
        }
        // Marks the test as failed but returns normally, so the caller goes on without a pick.
        ADD_FAILURE() << zid::toUtf8(name) << " is not listed";
    }

    // Clicks the first button of the chooser's question (its yes) through the stage's touch entry
    // points, once the dialog has faded in.
    void answerYes(zid::FileChooser& chooser)
    {
        // Fails when no question is open. ASSERT leaves just this method, not the calling test.
        zid::Dialog* question = chooser.getShownDialog();
        ASSERT_NE(question, nullptr);
        for (int i = 0; i < 30; ++i)
        {
            frame(0.05f);
        }
        // Cells may hold actors other than text buttons, and those are skipped. The first text
        // button counts as the yes, so a change in button order would make this helper answer no.
        for (zid::Cell* cell : question->getButtonTable().getCells())
        {
            auto* button = dynamic_cast<zid::TextButton*>(cell->getActor());
            if (button != nullptr)
            {
                zid::Vector2 at(button->getWidth() / 2, button->getHeight() / 2);
                button->localToStageCoordinates(at);
                const auto x = static_cast<int32_t>(at.x);
                // Stage y grows upward and touch y downward: a button centre at stage y 100 is
                // touched at 480 - 100 = 380.
                const auto y = static_cast<int32_t>(static_cast<float>(HEIGHT) - at.y);
                // Press and release fall on the same point with the same pointer and button, which
                // makes it a click.
                stage->touchDown(x, y, 0, 0);
                stage->touchUp(x, y, 0, 0);
                return;
            }
        }
        FAIL() << "the question has no button";
    }

    // Keeps the order shown, so callers can check sorting as well as filtering.
    std::vector<std::string> shownNames(const zid::FileChooser& chooser) const
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < chooser.getShownCount(); ++i)
        {
            names.push_back(zid::toUtf8(chooser.getShownEntry(i).name));
        }
        return names;
    }

    // Writes the frame to $SKYLOFTBALL_SCREENSHOT_DIR/<name>.png when that folder is given.
    void screenshot(const std::string& name)
    {
        const char* folder = std::getenv("SKYLOFTBALL_SCREENSHOT_DIR");
        if (folder == nullptr)
        {
            return;
        }
        // The stage alone does not fill the picture, so the surface is cleared to a dark blue
        // before drawing again.
        zid::Zid::gl->glClearColor(0.0f, 0.0f, 0.5f, 1.0f);
        zid::Zid::gl->glClear(zid::GL20::GL_COLOR_BUFFER_BIT);
        stage->draw();
        const std::vector<uint8_t> image = readImage();
        const std::string path = std::string(folder) + "/" + name + ".png";
        // Four bytes per pixel make a row of 640 * 4 = 2560 bytes. The writer returns 0 on
        // failure, for example when the folder doesn't exist.
        EXPECT_NE(stbi_write_png(path.c_str(), WIDTH, HEIGHT, 4, image.data(), WIDTH * 4), 0) << path;
    }

    zid::testing::FakeApplication app;
    zid::DesktopFiles files;
    zid::testing::FakeInput input;
    // Both stages hold a pointer to this viewport, so it is declared before them and outlives
    // them.
    zid::StretchViewport viewport{static_cast<float>(WIDTH), static_cast<float>(HEIGHT)};
    std::unique_ptr<zid::Stage> buttons;
    std::unique_ptr<zid::Stage> stage;
    // The test's own folder. Anything a test creates belongs below it, since TearDown removes it
    // whole.
    fs::path root;
};

// --- The chooser settings.

struct ChooserCase
{
    const char* name;
    int32_t scene;
    std::u16string_view title;
    zid::FileChooser::Mode mode;
    zid::FileChooser::SelectionMode selection;
    // Empty when the chooser must offer no file type box at all.
    std::vector<zid::FileChooser::FileTypeRule> rules;
    // What the listing shows of the folder's entries (directories first).
    std::vector<std::string> shown;
};

class ChooserSettings : public SignInGL, public ::testing::WithParamInterface<ChooserCase>
{
};

TEST_P(ChooserSettings, builtOnTheGameStageFromTheTable)
{
    const ChooserCase& c = GetParam();
    // The four names tell the filters apart: "xlumcode" has the ending without a dot, "x.LUMCODE"
    // has it in the wrong case, and "notes.txt" must never show.
    for (const char* file : {"alice.lumcode", "xlumcode", "x.LUMCODE", "notes.txt"})
    {
        writeBytes(root / file, "x\n");
    }
    fs::create_directories(root / "saves");
    zid::FileChooser& chooser = openChooser(c.scene, root);
    EXPECT_EQ(chooser.getStage(), Skyloftball::screen2);
    EXPECT_EQ(chooser.getTitleLabel().getText().toString(), c.title);
    EXPECT_EQ(chooser.getMode(), c.mode);
    EXPECT_EQ(chooser.getSelectionMode(), c.selection);
    EXPECT_FALSE(chooser.isMultiSelectionEnabled());
    // 560 by 340 centred in 640 by 480 leaves 40 units at each side and 70 above and below.
    EXPECT_EQ(chooser.getWidth(), 560.0f);
    EXPECT_EQ(chooser.getHeight(), 340.0f);
    // Centred on the game stage by the kit.
    EXPECT_FLOAT_EQ(chooser.getX() + chooser.getWidth() / 2, WIDTH / 2.0f);
    EXPECT_FLOAT_EQ(chooser.getY() + chooser.getHeight() / 2, HEIGHT / 2.0f);
    if (c.rules.empty())
    {
        EXPECT_EQ(chooser.getFileTypeBox(), nullptr);
    }
    else
    {
        ASSERT_NE(chooser.getFileTypeBox(), nullptr);
        const auto& items = chooser.getFileTypeBox()->getItems();
        // Exactly one entry, so the box offers no choice that would show other files.
        ASSERT_EQ(items.size, 1);
        EXPECT_EQ(items.get(0), c.rules[0].description);
    }
    EXPECT_EQ(shownNames(chooser), c.shown);
    screenshot(std::string("chooser_") + c.name);
}

INSTANTIATE_TEST_SUITE_P(Scenes, ChooserSettings,
                         ::testing::Values(
                             // The open filter needs no dot, and compares with case.
                             ChooserCase{"open",
                                         9,
                                         u"Pick a lumcode file to read your lumcode",
                                         zid::FileChooser::Mode::OPEN,
                                         zid::FileChooser::SelectionMode::FILES,
                                         {},
                                         {"saves", "alice.lumcode", "xlumcode"}},
                             // The save chooser's rule adds the dot.
                             ChooserCase{"save",
                                         10,
                                         u"Choose where to save your lumcode file",
                                         zid::FileChooser::Mode::SAVE,
                                         zid::FileChooser::SelectionMode::FILES_AND_DIRECTORIES,
                                         {{u"LUMCode Files (*.lumcode)", u"lumcode"}},
                                         {"saves", "alice.lumcode"}}),
                         [](const ::testing::TestParamInfo<ChooserCase>& p)
                         { return std::string(p.param.name); });

TEST_F(SignInGL, cancellingEitherChooserShowsTheMenuAndTouchesNothing)
{
    writeBytes(root / "kept.lumcode", "old\n");
    // Both choosers run in one test, so the second also starts from a scene entered after a
    // cancel.
    for (const int32_t scene : {9, 10})
    {
        Skyloftball::lumcode.store(code16());
        zid::FileChooser& chooser = openChooser(scene, root);
        chooser.cancel();
        frame();
        EXPECT_EQ(Skyloftball::scene, 1) << scene;
        EXPECT_EQ(shownChooser(), nullptr);
        EXPECT_EQ(*Skyloftball::lumcode.load(), code16());
        // No request reached the service, so cancelling starts no check.
        EXPECT_TRUE(front->recordings().empty());
    }
    EXPECT_EQ(readAll(root / "kept.lumcode"), "old\n");
}

// --- Signing in through the open chooser.

struct FileCase
{
    const char* name;
    // The file's bytes around the account's code: before + code + after; `noCode` leaves it out.
    std::string before;
    std::string after;
    bool noCode;
    // Signed in as the account, else signed out with `notice`; `sent` when the check went out.
    bool signedIn;
    std::u16string_view notice;
    bool sent;
};

class FileSignIn : public SignInGL, public ::testing::WithParamInterface<FileCase>
{
};

TEST_P(FileSignIn, firstLineOfThePickedFileIsTheCode)
{
    const FileCase& c = GetParam();
    // With before " " and after " \n" the file holds blank, code, blank and a line feed.
    writeBytes(root / "mine.lumcode", c.before + (c.noCode ? "" : code()) + c.after);
    zid::FileChooser& chooser = openChooser(9, root);
    pick(chooser, u"mine.lumcode");
    // The chooser closed itself; the scene stays until the reply.
    EXPECT_EQ(shownChooser(), nullptr);
    // The check is answered over the network, so the outcome can't be read until the pending lists
    // are empty.
    ASSERT_TRUE(settle());
    EXPECT_EQ(Skyloftball::scene, 1);
    const auto held = Skyloftball::lumcode.load();
    if (c.signedIn)
    {
        EXPECT_EQ(*held, code16());
        EXPECT_EQ(*Skyloftball::name.load(), u"ann");
        EXPECT_EQ(Skyloftball::lumcodeError, u"");
    }
    else
    {
        // A refused sign-in leaves the unset marker in place of a code, and the notice says why.
        EXPECT_EQ(*held, Skyloftball::UNSET);
        EXPECT_EQ(Skyloftball::lumcodeError, c.notice);
    }
    // An unreadable file must fail before anything is sent, hence no recording at all.
    ASSERT_EQ(front->recordings().size(), c.sent ? 1u : 0u);
    if (c.sent && !c.signedIn)
    {
        // Blanks stay part of the code: the digest is of the whole line.
        EXPECT_EQ(lastDigest(),
                  digestOf(zid::fromUtf8(c.before + code() + c.after.substr(0, c.after.find('\n')))));
    }
    // Neither the code nor its digest may appear in the log, whether the sign-in worked or not.
    EXPECT_FALSE(logsHold(app, code()));
    EXPECT_FALSE(logsHold(app, ann.digest));
}

// The bytes E2 80 A8 are U+2028, the Unicode line separator, which ends the line as LF and CR do.
// In the 5 KiB case 5120 letters stand before the code, so the first line is too long to be read
// as one. The empty file has no first line to send.
INSTANTIATE_TEST_SUITE_P(
    Files, FileSignIn,
    ::testing::Values(FileCase{"lf", "", "\nsecond", false, true, u"", true},
                      FileCase{"cr", "", "\rsecond", false, true, u"", true},
                      FileCase{"crLf", "", "\r\n", false, true, u"", true},
                      FileCase{"lineSeparator", "", "\xE2\x80\xA8second", false, true, u"", true},
                      FileCase{"noLineBreak", "", "", false, true, u"", true},
                      FileCase{"blanksKept", " ", " \n", false, false,
                               FileSignInReplyListener::REJECTED_NOTICE, true},
                      FileCase{"firstLineOf5KiB", std::string(5 * 1024, 'k'), "\n", false, false,
                               Skyloftball::UNREADABLE_ERROR, false},
                      FileCase{"empty", "", "", true, false, Skyloftball::UNREADABLE_ERROR, false}),
    [](const ::testing::TestParamInfo<FileCase>& p) { return std::string(p.param.name); });

TEST_F(SignInGL, aCheckThatFailsLeadsBackToTheMenuAsBefore)
{
    // Already signed in, so the test can tell a failed check, which keeps this code, from a
    // rejected one, which would clear it.
    Skyloftball::lumcode.store(code16());
    writeBytes(root / "mine.lumcode", "other\n");
    zid::FileChooser& chooser = openChooser(9, root);
    // No service to answer: the check fails without a reply.
    front->stop();
    pick(chooser, u"mine.lumcode");
    // Allows two full time-outs and 2 s more, since the check ends by failing and not by a reply.
    ASSERT_TRUE(settle(2 * TIME_OUT_MILLIS + 2000));
    EXPECT_EQ(Skyloftball::scene, 1);
    EXPECT_EQ(*Skyloftball::lumcode.load(), code16());
    // No notice either: nobody has judged the code. The failure shows only as one log line.
    EXPECT_EQ(Skyloftball::lumcodeError, u"");
    ASSERT_EQ(app.lines.size(), 1u);
    EXPECT_TRUE(app.lines[0].message.starts_with(u"Failed: ")) << zid::toUtf8(app.lines[0].message);
}

// --- The typed code.

struct TypedCase
{
    const char* name;
    bool typedAccountCode;
    std::u16string_view notice;
};

class TypedSignIn : public SignInGL, public ::testing::WithParamInterface<TypedCase>
{
};

TEST_P(TypedSignIn, checksTheFieldAsItWasAtThePress)
{
    const TypedCase& c = GetParam();
    zid::TextField field(c.typedAccountCode ? code16() : std::u16string(), zid::Kit::getSkin());
    // The listener finds the field through this global, so it must be set before the press.
    Skyloftball::LUMCodeTextField = &field;
    EnterCodeListener listener;
    zid::ChangeListener::ChangeEvent event;
    listener.changed(event, nullptr);
    // The entry is there as soon as the press returns, before any frame. settle() depends on that:
    // with an empty list it would return before the reply.
    EXPECT_EQ(Skyloftball::loadingData, std::vector<std::u16string>{u"username from enterCodeListener"});
    // Typing after the press changes nothing of the check on its way.
    field.setText(u"typed later");
    ASSERT_TRUE(settle());
    // An empty field is sent too: the digest of the empty text.
    EXPECT_EQ(lastDigest(), c.typedAccountCode ? ann.digest : digestOf(u""));
    EXPECT_EQ(Skyloftball::scene, 1);
    EXPECT_EQ(field.getText(), u"typed later");
    // An empty field is rejected like any wrong code and leaves the player signed out.
    EXPECT_EQ(*Skyloftball::lumcode.load(),
              c.typedAccountCode ? code16() : std::u16string(Skyloftball::UNSET));
    EXPECT_EQ(Skyloftball::lumcodeError, c.notice);
    EXPECT_FALSE(logsHold(app, code()));
    EXPECT_FALSE(logsHold(app, ann.digest));
}

INSTANTIATE_TEST_SUITE_P(Fields, TypedSignIn,
                         ::testing::Values(TypedCase{"accountCode", true, u""},
                                           TypedCase{"emptyField", false,
                                                     FileSignInReplyListener::REJECTED_NOTICE}),
                         [](const ::testing::TestParamInfo<TypedCase>& p)
                         { return std::string(p.param.name); });

// --- Saving the code file.

TEST_F(SignInGL, savingOverAnExistingFileWritesTheCodeAndOneLineFeedPrivately)
{
    Skyloftball::lumcode.store(code16());
    const fs::path target = root / "mine.lumcode";
    // Longer than the new content, so a save that wrote over the start without truncating would
    // leave old text behind.
    writeBytes(target, "an older and much longer code\nwith a second line\n");
    ::chmod(target.c_str(), 0644);
    zid::FileChooser& chooser = openChooser(10, root);
    screenshot("chooser_save_listing");
    chooser.getNameField()->setText(u"mine.lumcode");
    chooser.approve();
    // The overwrite question first.
    ASSERT_NE(chooser.getShownDialog(), nullptr);
    EXPECT_TRUE(fs::exists(target));
    // Until the question is answered the old file must be intact.
    EXPECT_EQ(readAll(target), "an older and much longer code\nwith a second line\n");
    screenshot("chooser_save_overwrite");
    answerYes(chooser);
    frame();
    EXPECT_EQ(Skyloftball::scene, 1);
    EXPECT_EQ(readAll(target), code() + "\n");
    struct stat info
    {
    };
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type. The old file was 0644, so the
    // save must narrow the rights to 0600 and not take over those of the file it replaces.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // No temporary file stays beside it.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root))
    {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"mine.lumcode"});
    // Zero means no "not saved" message is due.
    EXPECT_EQ(Skyloftball::notSavedFrames, 0);
    EXPECT_FALSE(logsHold(app, code()));
}

// A target the save must fail on. The two steps are plain function pointers, so the lambdas in the
// table can't capture and get the root as an argument.
struct UnwritableCase
{
    const char* name;
    // Makes the folder to show below `root` and returns it with the name to type.
    std::pair<fs::path, std::u16string> (*prepare)(const fs::path& root);
    // Spoils the folder once it is listed, or nothing.
    void (*spoil)(const fs::path& root);
    // True where the failure rests on folder permissions, which don't stop the superuser.
    bool needsPlainUser;
    bool signedIn = true;
    std::u16string_view linePrefix = u"Couldn't save ";
};

class UnwritableSave : public SignInGL, public ::testing::WithParamInterface<UnwritableCase>
{
};

TEST_P(UnwritableSave, nothingWrittenNotSavedAndTheMenu)
{
    const UnwritableCase& c = GetParam();
    if (c.needsPlainUser && ::geteuid() == 0)
    {
        GTEST_SKIP() << "the superuser writes in any folder";
    }
    Skyloftball::lumcode.store(c.signedIn ? code16() : std::u16string(Skyloftball::UNSET));
    const auto [shown, chosen] = c.prepare(root);
    zid::FileChooser& chooser = openChooser(10, shown);
    if (c.spoil != nullptr)
    {
        c.spoil(root);
    }
    // Listed after the spoiling, so the comparison below covers just what the save itself did.
    std::vector<std::string> before;
    for (const auto& entry : fs::recursive_directory_iterator(root))
    {
        before.push_back(entry.path().string());
    }
    chooser.getNameField()->setText(chosen);
    chooser.approve();
    // The overwrite question comes up only for some of the targets. Answering yes makes sure the
    // save is really tried.
    if (chooser.getShownDialog() != nullptr)
    {
        answerYes(chooser);
    }
    frame();
    EXPECT_EQ(Skyloftball::scene, 1);
    // The message has its full time left one frame after the failed save.
    EXPECT_EQ(Skyloftball::notSavedFrames, Skyloftball::NOT_SAVED_FRAMES);
    ::chmod((root / "locked").c_str(), 0700);
    std::vector<std::string> after;
    for (const auto& entry : fs::recursive_directory_iterator(root))
    {
        after.push_back(entry.path().string());
    }
    // Compares paths alone: a new, missing or temporary file shows here, changed content does not.
    EXPECT_EQ(after, before);
    // Exists only in the signed-out case, where the earlier file must keep its content.
    if (fs::exists(root / "mine.lumcode"))
    {
        EXPECT_EQ(readAll(root / "mine.lumcode"), "earlier\n");
    }
    // Exactly one line in the log, with a prefix that tells a failed write from having no code to
    // save.
    ASSERT_EQ(app.lines.size(), 1u);
    EXPECT_EQ(app.lines[0].tag, u"lumcode file");
    EXPECT_TRUE(app.lines[0].message.starts_with(c.linePrefix)) << zid::toUtf8(app.lines[0].message);
    EXPECT_FALSE(logsHold(app, code()));
}

INSTANTIATE_TEST_SUITE_P(
    Targets, UnwritableSave,
    ::testing::Values(UnwritableCase{"directory",
                                     [](const fs::path& r)
                                     {
                                         // A folder already has the chosen name, so no file can
                                         // take its place.
                                         fs::create_directories(r / "folder.lumcode");
                                         return std::make_pair(r, std::u16string(u"folder.lumcode"));
                                     },
                                     nullptr, false},
                      UnwritableCase{"readOnlyFolder",
                                     [](const fs::path& r)
                                     {
                                         // Mode 0500 lets the owner list and enter the folder but
                                         // create nothing in it, so the chooser can show it and
                                         // the save still fails.
                                         fs::create_directories(r / "locked");
                                         ::chmod((r / "locked").c_str(), 0500);
                                         return std::make_pair(r / "locked", std::u16string(u"mine.lumcode"));
                                     },
                                     nullptr, true},
                      // The folder shown is removed before OK.
                      UnwritableCase{"vanishedFolder",
                                     [](const fs::path& r)
                                     {
                                         // Must exist at first, because the chooser lists it
                                         // before the spoiling step removes it.
                                         fs::create_directories(r / "gone");
                                         return std::make_pair(r / "gone", std::u16string(u"mine.lumcode"));
                                     },
                                     [](const fs::path& r) { fs::remove_all(r / "gone"); }, false},
                      // Signed out: an earlier code file chosen is not replaced by "unset".
                      UnwritableCase{"signedOut",
                                     [](const fs::path& r)
                                     {
                                         writeBytes(r / "mine.lumcode", "earlier\n");
                                         return std::make_pair(r, std::u16string(u"mine.lumcode"));
                                     },
                                     nullptr, false, false, u"No sign-in code to save in "}),
    [](const ::testing::TestParamInfo<UnwritableCase>& p) { return std::string(p.param.name); });

} // namespace
} // namespace skyloftball
