// The kit's file chooser on a 640 x 480 stage in a real context (Mesa under Xvfb), over real
// directories in a temporary folder, with a temporary home for the real preferences files, the
// real posted-task loop and the chooser's real listing and watching threads. Input goes through
// the stage's touchDown, touchUp, keyDown and keyTyped.

#include "Input.hpp"
#include "Zid.hpp"
#include "backends/desktop/DesktopFiles.hpp"
#include "backends/desktop/DesktopPreferences.hpp"
#include "files/FileHandle.hpp"
#include "graphics/g2d/G2dGLSupport.hpp"
#include "kit/FileChooser.hpp"
#include "kit/Kit.hpp"
#include "math/Interpolation.hpp"
#include "math/Vector2.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/Dialog.hpp"
#include "scene/ui/ImageButton.hpp"
#include "scene/ui/List.hpp"
#include "scene/ui/TextButton.hpp"
#include "scene/ui/VerticalGroup.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeInput.hpp"
#include "utils/AllocationCounter.hpp"
#include "utils/Json.hpp"
#include "utils/Text.hpp"
#include "utils/viewport/StretchViewport.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

namespace fs = std::filesystem;

// The running test's name as one path segment (a parameterised name holds "/").
std::string testName()
{
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
}

// The viewport has the same size as the stage, so one stage unit is one pixel and toScreen only
// has to turn y over.
constexpr int32_t WIDTH = 640;
constexpr int32_t HEIGHT = 480;

// The chooser's path field and its stored folder records hold paths as UTF-16 text, so expected
// values go through here.
std::u16string text(const fs::path& path)
{
    return fromUtf8(path.string());
}

// The save tests write "old" as the content, to see later that the chooser left the file alone.
void touch(const fs::path& path, const std::string& content = "x")
{
    std::ofstream(path) << content;
}

// The listers' threads still running, by their own count (the system's thread list may show a
// joined thread a moment longer).
size_t chooserThreads()
{
    return static_cast<size_t>(DirectoryLister::threadsRunning());
}

// The shared posted-task loop, with real preferences stores under a temporary home.
class ChooserApplication : public testing::FakeApplication
{
public:
    // Creates a store the first time its name is asked for and returns the same one after that.
    // The map owns it, so a pointer from here is good only until renewPreferences.
    Preferences* getPreferences(std::u16string_view name) override
    {
        // For a new name the lookup inserts a null pointer, and the reference lets the branch
        // below fill that slot in place.
        std::unique_ptr<DesktopPreferences>& store = stores[std::u16string(name)];
        if (store == nullptr)
        {
            store = std::make_unique<DesktopPreferences>(
                files.absolute(text(home / ".prefs") + u"/" + std::u16string(name)));
        }
        return store.get();
    }
    // Forgets every store, as a new run of the program would start.
    void renewPreferences() { stores.clear(); }

    // Must be set before the first getPreferences, since a store's file path is built from it when
    // the store is created.
    fs::path home;
    DesktopFiles files;
    std::map<std::u16string, std::unique_ptr<DesktopPreferences>> stores;
};

class RecordingListener : public FileChooser::Listener
{
public:
    // Records the path before running the hook, so a hook that clears the stage cannot lose the
    // result the test is going to check.
    void selected(const FileHandle& file) override
    {
        selectedFiles.push_back(file.file());
        if (then)
        {
            then();
        }
    }
    void canceled() override
    {
        ++cancels;
        if (then)
        {
            then();
        }
    }

    std::vector<fs::path> selectedFiles;
    int cancels = 0;
    // Runs inside the chooser's call to the listener, for both outcomes; an empty function means
    // that nothing more happens.
    std::function<void()> then;
};

// The sign-in code file's filter: a directory, or a name ending with "lumcode", with case.
class CodeFileFilter : public FileChooser::FileFilter
{
public:
    bool accept(std::u16string_view name, bool directory) const override
    {
        // No dot is asked for, so "xlumcode" passes just as "x.lumcode" does, while "x.LUMCODE"
        // fails.
        return directory || name.ends_with(u"lumcode");
    }
};

// The player pictures' filter.
class PictureFilter : public FileChooser::FileFilter
{
public:
    bool accept(std::u16string_view name, bool directory) const override
    {
        // Compares the ending with case and without a dot: "mypng" is admitted, "me.PNG" and
        // "me.gif" are not.
        return directory || name.ends_with(u"jpg") || name.ends_with(u"png") || name.ends_with(u"jpeg");
    }
};

// Runs a chooser on a real stage, with the Zid globals pointing at this fixture's own application,
// files and input. The fixture owns the chooser and the stage only gets a raw pointer, so the
// chooser must leave the stage before it is destroyed. Tests use make, then show, and then click
// or type.
class FileChooserGL : public testing::SizedG2dGLTest<WIDTH, HEIGHT>
{
protected:
    void SetUp() override
    {
        SizedG2dGLTest::SetUp();
        root = fs::temp_directory_path() / ("zid-chooser-" + std::to_string(::getpid()) + "-" + testName());
        fs::remove_all(root);
        home = root / "home";
        work = root / "work";
        fs::create_directories(home);
        fs::create_directories(work);
        // Copied into a string before setenv, which may invalidate the pointer that getenv
        // returned. An empty optional records that HOME was not set at all.
        savedHome =
            std::getenv("HOME") != nullptr ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
        ::setenv("HOME", home.c_str(), 1);
        // Set before anything asks for preferences, so no store is ever opened under the real
        // home.
        app.home = home;
        Zid::files = &files;
        Zid::app = &app;
        Zid::input = &input;
        Kit::load();
        // The tests write stored records before any chooser has registered them.
        registerFolderRecords();
        stage = std::make_unique<Stage>(&viewport);
    }
    void TearDown() override
    {
        // Undoes SetUp from the inside out: the actors leave the stage, then the chooser, the
        // stage and the kit go, all while the Zid globals and the GL context are still there.
        stage->getRoot().clearChildren();
        chooser.reset();
        stage->dispose();
        stage.reset();
        Kit::dispose();
        // The scroll panes' gesture detectors start the engine timer's thread on this test's
        // application: end it with the application, as the desktop main loop does.
        app.closeLastWindow();
        // Cleared only after the application has closed, so what ends with it can still reach the
        // globals.
        Zid::input = nullptr;
        Zid::app = nullptr;
        Zid::files = nullptr;
        if (savedHome)
        {
            ::setenv("HOME", savedHome->c_str(), 1);
        }
        fs::remove_all(root);
        SizedG2dGLTest::TearDown();
    }

    // The game's way: a chooser 140 smaller both ways, then 200 wider and 120 lower.
    FileChooser& make(FileChooser::Mode mode, const fs::path& shown)
    {
        chooser = std::make_unique<FileChooser>(u"Pick a file", mode);
        // From the default 500 x 600 this gives 360 x 460, and the next call makes it 560 x 340,
        // which fits the 640 x 480 stage.
        chooser->sizeBy(-140.0f);
        chooser->sizeBy(200.0f, -120.0f);
        chooser->setListener(&listener);
        // Sets the folder explicitly, so a last directory stored by an earlier chooser of the same
        // test has no say.
        chooser->setDirectory(shown);
        return *chooser;
    }
    // Adds the chooser to the stage, waits for its listing and lays it out.
    void show()
    {
        stage->addActor(chooser.get());
        waitForListing();
    }
    void waitForListing()
    {
        // The loop runs posted tasks, and the finished listing reaches the chooser as one of them.
        // A failed assertion here leaves only this helper, not the test that called it.
        ASSERT_TRUE(app.loopUntil([&] { return !chooser->isListing(); }));
        // The new rows have no positions until a frame has laid them out, and clickEntry reads
        // those positions.
        frame();
    }
    void frame(float delta = 0.016f)
    {
        // Posted tasks come first, so that a listing handed over now is already acted on and drawn
        // in this frame.
        app.runPosted();
        stage->act(delta);
        stage->draw();
    }
    // Lets the dialogs' fades end.
    void settle()
    {
        // Thirty frames of 0.05 are 1.5 seconds of stage time, passed without waiting for the wall
        // clock.
        for (int i = 0; i < 30; ++i)
        {
            frame(0.05f);
        }
    }

    // A point as the stage's touch methods take it: whole pixels, with y counted down from the top
    // edge.
    struct Screen
    {
        int32_t x;
        int32_t y;
    };
    Screen toScreen(const Actor& actor, float localX, float localY)
    {
        Vector2 point(localX, localY);
        actor.localToStageCoordinates(point);
        // Stage y counts up from the bottom, so a point at stage y 70 becomes 480 - 70 = 410 on
        // the screen.
        return Screen{static_cast<int32_t>(std::lround(point.x)),
                      static_cast<int32_t>(std::lround(static_cast<float>(HEIGHT) - point.y))};
    }
    void clickAt(Screen at)
    {
        // Press and release come at one point with no frame between them, so the pair counts as a
        // click and not as a drag.
        stage->touchDown(at.x, at.y, 0, 0);
        stage->touchUp(at.x, at.y, 0, 0);
    }
    void click(const Actor& actor)
    {
        clickAt(toScreen(actor, actor.getWidth() / 2.0f, actor.getHeight() / 2.0f));
        // The frame lets whatever the click started, such as a dialog or a removal, take effect
        // before the test looks.
        frame();
    }
    // Clicks the list's row of the entry of that name (a directory without its slash).
    void clickEntry(std::u16string_view name)
    {
        int32_t index = -1;
        for (int32_t i = 0; i < chooser->getShownCount(); ++i)
        {
            if (chooser->getShownEntry(i).name == name)
            {
                index = i;
            }
        }
        // Ends the helper and marks the test as failed, but the calling test goes on with its next
        // line.
        ASSERT_GE(index, 0) << toUtf8(name) << " is not shown";
        List<std::u16string>& list = chooser->getFileList();
        // Walks down from the top edge one unit at a time and asks the list which row is there, so
        // nothing here depends on the style's padding. The first hit is the row's upper edge.
        for (float y = list.getHeight() - 1.0f; y > 0.0f; y -= 1.0f)
        {
            if (list.getItemIndexAt(y) == index)
            {
                // From the row's upper edge, half a row down lands near its middle: with rows 20
                // high, the click is at y - 9. The click travels through the stage, so the row
                // must be in view.
                clickAt(toScreen(list, 20.0f, y - list.getItemHeight() / 2.0f + 1.0f));
                frame();
                return;
            }
        }
        FAIL() << "no row for " << toUtf8(name);
    }
    // The characters go to whichever actor has the keyboard focus, so the caller sets the focus
    // first.
    void type(std::u16string_view typed)
    {
        for (const char16_t c : typed)
        {
            stage->keyTyped(c);
        }
    }
    // Clicks the button of the shown dialog that carries `label`.
    void answer(std::u16string_view label)
    {
        Dialog* dialog = chooser->getShownDialog();
        ASSERT_NE(dialog, nullptr);
        // Lets the dialog finish fading in before its button's position is read and clicked.
        settle();
        for (Cell* cell : dialog->getButtonTable().getCells())
        {
            // A cell may hold another kind of actor or none; the cast gives null for both, and the
            // loop passes on.
            auto* button = dynamic_cast<TextButton*>(cell->getActor());
            if (button != nullptr && button->getText().toString() == label)
            {
                click(*button);
                return;
            }
        }
        FAIL() << "no button " << toUtf8(label);
    }
    // Puts a slash after directories, so one list of names checks the order and the kind of each
    // entry together.
    std::vector<std::u16string> shownNames() const
    {
        std::vector<std::u16string> names;
        for (int32_t i = 0; i < chooser->getShownCount(); ++i)
        {
            const DirectoryLister::Entry& entry = chooser->getShownEntry(i);
            names.push_back(entry.directory ? entry.name + u"/" : entry.name);
        }
        return names;
    }
    // Reads through the application's current store. After renewPreferences that is a new store,
    // so the value comes from the file and not from memory.
    std::optional<std::u16string> stored(std::u16string_view key)
    {
        return app.getPreferences(FileChooser::PREFERENCES_NAME)->getString(key, std::nullopt);
    }
    size_t chooserLogLines()
    {
        size_t count = 0;
        for (const auto& line : app.lines)
        {
            // Other parts log to the same application, so only lines with the chooser's own tag
            // are counted.
            count += line.tag == u"FileChooser" ? 1 : 0;
        }
        return count;
    }

    fs::path root;
    fs::path home;
    fs::path work;
    std::optional<std::string> savedHome;
    ChooserApplication app;
    testing::FakeInput input;
    DesktopFiles files;
    StretchViewport viewport{static_cast<float>(WIDTH), static_cast<float>(HEIGHT)};
    std::unique_ptr<Stage> stage;
    RecordingListener listener;
    std::unique_ptr<FileChooser> chooser;
};

// The game's four choosers, as it sets them up, over one directory of every kind of name.
struct SettingsCase
{
    const char* name;
    FileChooser::Mode mode;
    // When false, the picture filter is used instead; no case runs without a filter.
    bool codeFilter;
    bool lumcodeRule;
    std::vector<std::u16string> expected;
};

// GoogleTest finds this by argument-dependent lookup and names the case in its messages, instead
// of dumping the struct's bytes.
void PrintTo(const SettingsCase& settingsCase, std::ostream* out)
{
    *out << settingsCase.name;
}

class FileChooserSettings : public FileChooserGL, public ::testing::WithParamInterface<SettingsCase>
{
};

TEST_P(FileChooserSettings, listsWhatTheFilterAndTheRuleAdmit)
{
    fs::create_directories(work / "sub");
    // Endings with and without a dot, in both cases, and one kind that neither filter admits, so
    // each comparison the filters make has a name on either side of it.
    for (const char* name : {"xlumcode", "x.LUMCODE", "x.lumcode", "holiday.png", "me.jpeg", "me.jpg",
                             "mypng", "me.PNG", "me.JPG", "me.gif"})
    {
        touch(work / name);
    }
    CodeFileFilter codeFilter;
    PictureFilter pictureFilter;
    FileChooser& made = make(GetParam().mode, work);
    made.setSelectionMode(GetParam().mode == FileChooser::Mode::SAVE
                              ? FileChooser::SelectionMode::FILES_AND_DIRECTORIES
                              : FileChooser::SelectionMode::FILES);
    made.setMultiSelectionEnabled(false);
    // The two arms are pointers to different classes, so one of them has to be cast to the common
    // base for the conditional to compile.
    made.setFileFilter(GetParam().codeFilter ? static_cast<FileChooser::FileFilter*>(&codeFilter)
                                             : &pictureFilter);
    if (GetParam().lumcodeRule)
    {
        made.setFileTypeRules({{u"LUMCode Files (*.lumcode)", u"lumcode"}});
    }
    show();
    EXPECT_EQ(shownNames(), GetParam().expected);
}

// Directories come first in each list, then files by name. In the save case the filter alone would
// admit "xlumcode"; it is the rule, which wants the extension after a dot, that leaves it out.
INSTANTIATE_TEST_SUITE_P(
    Game, FileChooserSettings,
    ::testing::Values(
        SettingsCase{
            "openCodeFile", FileChooser::Mode::OPEN, true, false, {u"sub/", u"x.lumcode", u"xlumcode"}},
        SettingsCase{"saveCodeFile", FileChooser::Mode::SAVE, true, true, {u"sub/", u"x.lumcode"}},
        SettingsCase{"picture",
                     FileChooser::Mode::OPEN,
                     false,
                     false,
                     {u"sub/", u"holiday.png", u"me.jpeg", u"me.jpg", u"mypng"}}),
    [](const ::testing::TestParamInfo<SettingsCase>& param) { return std::string(param.param.name); });

// A name typed into the save chooser, the files that exist, the answer to the overwrite question
// (none when no question may come), and the one file reported, if any.
struct SaveCase
{
    const char* name;
    std::u16string typed;
    std::vector<const char*> existing;
    // The label of the button to press; null means the test expects no question and answers none.
    const char16_t* answer;
    // Relative to the work folder. Null means that nothing may be reported, because the name was
    // refused or the answer was No.
    const char* reported;
};

void PrintTo(const SaveCase& saveCase, std::ostream* out)
{
    *out << saveCase.name;
}

class FileChooserSaveNames : public FileChooserGL, public ::testing::WithParamInterface<SaveCase>
{
};

TEST_P(FileChooserSaveNames, typedNamesTakeTheRuleAndAskBeforeOverwriting)
{
    const SaveCase& c = GetParam();
    for (const char* name : c.existing)
    {
        touch(work / name, "old");
    }
    CodeFileFilter filter;
    FileChooser& made = make(FileChooser::Mode::SAVE, work);
    made.setSelectionMode(FileChooser::SelectionMode::FILES_AND_DIRECTORIES);
    made.setFileFilter(&filter);
    made.setFileTypeRules({{u"LUMCode Files (*.lumcode)", u"lumcode"}});
    show();

    // A plain search for NUL works because the string carries its length and does not end at the
    // first zero.
    if (c.typed.find(u'\0') != std::u16string::npos)
    {
        // The text field itself drops a typed NUL; a pasted one reaches the field's text.
        made.getNameField()->setText(c.typed);
    }
    else
    {
        stage->setKeyboardFocus(made.getNameField());
        type(c.typed);
        // Makes sure the field took every character, so that a later failure is about the
        // chooser's handling of the name and not about typing.
        ASSERT_EQ(made.getNameField()->getText(), c.typed);
    }
    click(made.getOkButton());

    if (c.answer != nullptr)
    {
        // Without the dialog there is nothing to answer, so the test stops here.
        ASSERT_NE(made.getShownDialog(), nullptr);
        EXPECT_NE(made.getShownDialogText().find(u"already exists"), std::u16string::npos);
        EXPECT_TRUE(listener.selectedFiles.empty()) << "reported before the answer";
        answer(c.answer);
    }
    if (c.reported == nullptr)
    {
        EXPECT_TRUE(listener.selectedFiles.empty());
        EXPECT_EQ(made.getStage(), stage.get()) << "a refused name keeps the chooser open";
    }
    else
    {
        ASSERT_EQ(listener.selectedFiles.size(), 1u);
        EXPECT_EQ(listener.selectedFiles[0], work / c.reported);
        // A reported choice also takes the chooser off the stage, while a refused name or a No
        // leaves it there.
        EXPECT_EQ(made.getStage(), nullptr);
    }
    EXPECT_EQ(listener.cancels, 0);
    for (const char* name : c.existing)
    {
        // Reads the file back after the choice: even a confirmed overwrite must leave "old" in it,
        // since writing is the listener's business.
        std::ifstream in(work / name);
        std::string content;
        in >> content;
        EXPECT_EQ(content, "old") << "the chooser itself writes nothing";
    }
}

// A missing or different extension is replaced by the rule's, and only the last one: "my.code.txt"
// becomes "my.code.lumcode". A typed name that already exists is kept as it is, so "mine.txt"
// stays and brings the question. The check also covers the corrected name, so "mine" asks when
// "mine.lumcode" is there.
INSTANTIATE_TEST_SUITE_P(
    Fixups, FileChooserSaveNames,
    ::testing::Values(SaveCase{"noExtension", u"mine", {}, nullptr, "mine.lumcode"},
                      SaveCase{"otherExtension", u"mine.txt", {}, nullptr, "mine.lumcode"},
                      SaveCase{"extensionInOtherCase", u"mine.LUMCODE", {}, nullptr, "mine.lumcode"},
                      SaveCase{"ruleExtension", u"mine.lumcode", {}, nullptr, "mine.lumcode"},
                      SaveCase{"lastExtensionOnly", u"my.code.txt", {}, nullptr, "my.code.lumcode"},
                      SaveCase{"existingOverwrittenAfterYes", u"mine.txt", {"mine.txt"}, u"Yes", "mine.txt"},
                      SaveCase{"existingKeptAfterNo", u"mine.txt", {"mine.txt"}, u"No", nullptr},
                      SaveCase{"fixedNameExistsAsksToo", u"mine", {"mine.lumcode"}, u"Yes", "mine.lumcode"}),
    [](const ::testing::TestParamInfo<SaveCase>& param) { return std::string(param.param.name); });

// Names that are no plain file name are refused, not resolved, so "../mine" cannot lead out of the
// shown folder. The NUL case passes the length 3, because the literal would otherwise end after
// "a".
INSTANTIATE_TEST_SUITE_P(Refused, FileChooserSaveNames,
                         ::testing::Values(SaveCase{"empty", u"", {}, nullptr, nullptr},
                                           SaveCase{"dot", u".", {}, nullptr, nullptr},
                                           SaveCase{"dotDot", u"..", {}, nullptr, nullptr},
                                           SaveCase{"slash", u"../mine", {}, nullptr, nullptr},
                                           SaveCase{"backslash", u"a\\b", {}, nullptr, nullptr},
                                           SaveCase{"nul", std::u16string(u"a\0b", 3), {}, nullptr, nullptr}),
                         [](const ::testing::TestParamInfo<SaveCase>& param)
                         { return std::string(param.param.name); });

TEST_F(FileChooserGL, refusedNamesSayWhy)
{
    make(FileChooser::Mode::SAVE, work);
    show();
    // The name field was never filled, so this is the empty name from the Refused cases, here
    // checked for its message.
    click(chooser->getOkButton());
    EXPECT_EQ(chooser->getShownDialogText(), u"That is not a valid file name.");
    answer(u"OK");
    // Answering closes only the dialog; the chooser stays open for another try.
    EXPECT_EQ(chooser->getShownDialog(), nullptr);
    EXPECT_EQ(chooser->getStage(), stage.get());
}

TEST_F(FileChooserGL, aPickedFileIsReportedOnceByItsAbsolutePath)
{
    touch(work / "code.lumcode");
    make(FileChooser::Mode::OPEN, work);
    show();
    clickEntry(u"code.lumcode");
    click(chooser->getOkButton());

    ASSERT_EQ(listener.selectedFiles.size(), 1u);
    EXPECT_TRUE(listener.selectedFiles[0].is_absolute());
    EXPECT_EQ(listener.selectedFiles[0], work / "code.lumcode");
    EXPECT_EQ(listener.cancels, 0);
    EXPECT_EQ(chooser->getStage(), nullptr);
    // The threads must be gone as soon as the choice is made, even though the chooser object still
    // exists.
    EXPECT_EQ(chooserThreads(), 0u);
}

TEST_F(FileChooserGL, aDoubleClickPicksAFile)
{
    touch(work / "code.lumcode");
    make(FileChooser::Mode::OPEN, work);
    show();
    clickEntry(u"code.lumcode");
    // The fake input's event time does not move between the two clicks, so they count as a double
    // click, and the file is reported without pressing OK.
    clickEntry(u"code.lumcode");
    ASSERT_EQ(listener.selectedFiles.size(), 1u);
    EXPECT_EQ(listener.selectedFiles[0], work / "code.lumcode");
}

TEST_F(FileChooserGL, withMultipleSelectionOffOnlyTheLastClickedFileIsReported)
{
    touch(work / "a.lumcode");
    touch(work / "b.lumcode");
    make(FileChooser::Mode::OPEN, work);
    chooser->setMultiSelectionEnabled(false);
    show();
    clickEntry(u"a.lumcode");
    // Far enough apart in time not to count as a double click.
    input.eventTime += 1000000000;
    // The second click must replace the first choice, so OK reports b alone.
    clickEntry(u"b.lumcode");
    click(chooser->getOkButton());
    ASSERT_EQ(listener.selectedFiles.size(), 1u);
    EXPECT_EQ(listener.selectedFiles[0], work / "b.lumcode");
}

TEST_F(FileChooserGL, thePanelAndTheHomeButtonGoToTheirFolders)
{
    fs::create_directories(work / "other");
    make(FileChooser::Mode::OPEN, work);
    show();
    // Makes the work folder a favourite, which is what puts a button for it in the folder panel.
    click(chooser->getFavoriteButton());
    chooser->setDirectory(work / "other");
    waitForListing();
    // The button tells whether the folder now shown is a favourite, so it has to change when the
    // folder does.
    EXPECT_FALSE(chooser->getFavoriteButton().isChecked());

    Actor* folderButton = nullptr;
    SnapshotArray<Actor*>& children = chooser->getFolderPanel().getChildren();
    for (int32_t i = 0; i < children.size; ++i)
    {
        // The panel may hold other actors besides the folder buttons. Only one folder has been
        // stored in this fresh home, so keeping the last match is enough.
        if (dynamic_cast<TextButton*>(children.items[i]) != nullptr)
        {
            folderButton = children.items[i];
        }
    }
    ASSERT_NE(folderButton, nullptr);
    click(*folderButton);
    waitForListing();
    EXPECT_EQ(chooser->getDirectory(), work);
    EXPECT_TRUE(chooser->getFavoriteButton().isChecked());

    click(chooser->getHomeButton());
    waitForListing();
    // This is the temporary HOME that SetUp put in the environment, not the real one.
    EXPECT_EQ(chooser->getDirectory(), home);
}

struct CancelCase
{
    const char* name;
    // Takes the base fixture because FileChooserCancels is declared only below. The test passes
    // itself, so the cases may cast the reference back down.
    void (*cancel)(FileChooserGL& test, FileChooser& chooser);
};

void PrintTo(const CancelCase& cancelCase, std::ostream* out)
{
    *out << cancelCase.name;
}

// The case functions are not members, so the using declarations make the protected click and stage
// public for them.
class FileChooserCancels : public FileChooserGL, public ::testing::WithParamInterface<CancelCase>
{
public:
    using FileChooserGL::click;
    using FileChooserGL::stage;
};

TEST_P(FileChooserCancels, cancelsOnceAndCloses)
{
    touch(work / "code.lumcode");
    make(FileChooser::Mode::OPEN, work);
    show();
    // A file is selected first, so the test also shows that cancelling does not report the
    // selection.
    clickEntry(u"code.lumcode");
    GetParam().cancel(*this, *chooser);
    frame();

    EXPECT_EQ(listener.cancels, 1);
    EXPECT_TRUE(listener.selectedFiles.empty());
    EXPECT_EQ(chooser->getStage(), nullptr);
    EXPECT_EQ(chooserThreads(), 0u);

    // Shown again, with a listener that clears the stage as the game's scene change does.
    listener.then = [&] { stage->clear(); };
    // The same object is shown a second time, so closing must leave it able to list and to cancel
    // again.
    show();
    ASSERT_EQ(chooser->getStage(), stage.get());
    GetParam().cancel(*this, *chooser);
    frame();
    // Exactly one more: the listener's clear removes the chooser while it is cancelling, and that
    // removal must not count as another cancel.
    EXPECT_EQ(listener.cancels, 2);
    EXPECT_EQ(stage->getActors().size, 0);
    EXPECT_EQ(chooserThreads(), 0u);
}

// The two buttons go through real clicks. Escape goes in as a key press, and the stage must report
// it as handled.
INSTANTIATE_TEST_SUITE_P(
    Ways, FileChooserCancels,
    ::testing::Values(
        CancelCase{"cancelButton", [](FileChooserGL& fixture, FileChooser& made)
                   { static_cast<FileChooserCancels&>(fixture).click(made.getCancelButton()); }},
        CancelCase{"closeButton", [](FileChooserGL& fixture, FileChooser& made)
                   { static_cast<FileChooserCancels&>(fixture).click(made.getCloseButton()); }},
        CancelCase{
            "escape", [](FileChooserGL& fixture, FileChooser&)
            { EXPECT_TRUE(static_cast<FileChooserCancels&>(fixture).stage->keyDown(Input::Keys::ESCAPE)); }}),
    [](const ::testing::TestParamInfo<CancelCase>& param) { return std::string(param.param.name); });

TEST_F(FileChooserGL, openModeEntersAPickedDirectory)
{
    fs::create_directories(work / "inner");
    touch(work / "inner" / "deep.lumcode");
    make(FileChooser::Mode::OPEN, work);
    show();
    clickEntry(u"inner");
    // In open mode, OK on a directory moves into it. The listener hears nothing, and a new listing
    // starts that has to be waited for.
    click(chooser->getOkButton());
    waitForListing();

    EXPECT_EQ(chooser->getDirectory(), work / "inner");
    EXPECT_EQ(chooser->getPathField().getText(), text(work / "inner"));
    EXPECT_EQ(shownNames(), std::vector<std::u16string>{u"deep.lumcode"});
    EXPECT_TRUE(listener.selectedFiles.empty());
    EXPECT_EQ(listener.cancels, 0);

    // Goes back up from "inner" to the folder it was entered from.
    click(chooser->getParentButton());
    waitForListing();
    EXPECT_EQ(chooser->getDirectory(), work);
}

TEST_F(FileChooserGL, saveModeReportsAPickedDirectoryWhenDirectoriesAreAdmitted)
{
    fs::create_directories(work / "inner");
    make(FileChooser::Mode::SAVE, work);
    chooser->setSelectionMode(FileChooser::SelectionMode::FILES_AND_DIRECTORIES);
    show();
    clickEntry(u"inner");
    // Clicking a row in save mode copies its name into the name field, just as if it had been
    // typed.
    EXPECT_EQ(chooser->getNameField()->getText(), u"inner");
    click(chooser->getOkButton());

    // The directory exists already, yet it is reported at once, with no overwrite question in
    // between.
    ASSERT_EQ(listener.selectedFiles.size(), 1u);
    EXPECT_EQ(listener.selectedFiles[0], work / "inner");
}

TEST_F(FileChooserGL, openModeRefusesAnEmptyChoiceAndAVanishedFile)
{
    touch(work / "gone.lumcode");
    make(FileChooser::Mode::OPEN, work);
    show();

    click(chooser->getOkButton());
    EXPECT_EQ(chooser->getShownDialogText(), u"Choose a file first.");
    answer(u"OK");

    clickEntry(u"gone.lumcode");
    // Deleted after it was selected, so the row is still there and only a look at the disk when OK
    // is pressed can tell.
    fs::remove(work / "gone.lumcode");
    click(chooser->getOkButton());
    EXPECT_EQ(chooser->getShownDialogText(), u"gone.lumcode no longer exists.");
    EXPECT_TRUE(listener.selectedFiles.empty());
    EXPECT_EQ(chooser->getStage(), stage.get());
    // The refusal lists the directory again.
    waitForListing();
    EXPECT_EQ(chooser->getShownCount(), 0);
}

TEST_F(FileChooserGL, aListenerMayClearTheStageItsChooserIsOn)
{
    touch(work / "code.lumcode");
    make(FileChooser::Mode::OPEN, work);
    // The hook runs inside the chooser's own click handling, so the chooser is taken off the stage
    // while its code is still running. It survives that because the fixture owns it.
    listener.then = [&] { stage->clear(); };
    show();
    clickEntry(u"code.lumcode");
    click(chooser->getOkButton());
    // Runs further frames, so that anything the stage still held of the chooser would be acted on
    // or drawn.
    settle();

    ASSERT_EQ(listener.selectedFiles.size(), 1u);
    EXPECT_EQ(chooser->getStage(), nullptr);
    EXPECT_EQ(stage->getActors().size, 0);
    EXPECT_EQ(chooserThreads(), 0u);
}

TEST_F(FileChooserGL, aListenerMayClearTheStageFromTheOverwriteQuestion)
{
    touch(work / "old.lumcode");
    make(FileChooser::Mode::SAVE, work);
    listener.then = [&] { stage->clear(); };
    show();
    clickEntry(u"old.lumcode");
    click(chooser->getOkButton());
    // Here the clear comes from the dialog's button, so the dialog and the chooser both leave the
    // stage in the middle of the same click.
    answer(u"Yes");
    settle();

    ASSERT_EQ(listener.selectedFiles.size(), 1u);
    EXPECT_EQ(listener.selectedFiles[0], work / "old.lumcode");
    EXPECT_EQ(stage->getActors().size, 0);
}

TEST_F(FileChooserGL, centresItselfOnTheStageAndFadesInAlongTheFadeCurve)
{
    make(FileChooser::Mode::OPEN, work);
    EXPECT_FLOAT_EQ(chooser->getWidth(), 560.0f);
    EXPECT_FLOAT_EQ(chooser->getHeight(), 340.0f);
    chooser->fadeIn();
    // The fade starts from transparent even before the chooser is on a stage, so no frame shows it
    // fully opaque first.
    EXPECT_FLOAT_EQ(chooser->getColor().a, 0.0f);
    stage->addActor(chooser.get());
    // Centred by being added: (640 - 560) / 2 = 40 across and (480 - 340) / 2 = 70 up.
    EXPECT_FLOAT_EQ(chooser->getX(), 40.0f);
    EXPECT_FLOAT_EQ(chooser->getY(), 70.0f);
    EXPECT_TRUE(chooser->isModal());
    EXPECT_TRUE(chooser->isMovable());
    EXPECT_TRUE(chooser->isResizable());

    // The fade lasts 0.3 seconds, so 0.075 is a quarter of it, the next step reaches half, and the
    // last 0.15 ends it at full alpha.
    stage->act(0.075f);
    EXPECT_NEAR(chooser->getColor().a, Interpolation::fade.apply(0.25f), 1e-4f);
    stage->act(0.075f);
    EXPECT_NEAR(chooser->getColor().a, Interpolation::fade.apply(0.5f), 1e-4f);
    stage->act(0.15f);
    EXPECT_FLOAT_EQ(chooser->getColor().a, 1.0f);
}

TEST_F(FileChooserGL, aNewChooserIsTheKitsDefaultSize)
{
    // Built directly, since make would change the size and the folder. With nothing stored, the
    // chooser starts in the home folder.
    chooser = std::make_unique<FileChooser>(u"Pick", FileChooser::Mode::OPEN);
    EXPECT_FLOAT_EQ(chooser->getWidth(), 500.0f);
    EXPECT_FLOAT_EQ(chooser->getHeight(), 600.0f);
    EXPECT_EQ(chooser->getDirectory(), home);
}

TEST_F(FileChooserGL, foldersSurviveANewPreferencesStoreAsMapperText)
{
    fs::create_directories(work / "inner");
    touch(work / "inner" / "a.lumcode");
    make(FileChooser::Mode::OPEN, work);
    show();
    // Marks the work folder; the recent and last folders below become "inner", where the file is
    // chosen, so the three stored records can be told apart.
    click(chooser->getFavoriteButton());
    EXPECT_TRUE(chooser->getFavoriteButton().isChecked());
    clickEntry(u"inner");
    click(chooser->getOkButton());
    waitForListing();
    clickEntry(u"a.lumcode");
    click(chooser->getOkButton());
    ASSERT_EQ(listener.selectedFiles.size(), 1u);

    // Drops the stores held in memory, so the next chooser has to read its folders back from the
    // file.
    app.renewPreferences();
    chooser.reset();
    chooser = std::make_unique<FileChooser>(u"Again", FileChooser::Mode::OPEN);
    EXPECT_EQ(chooser->getFavorites(), std::vector<std::u16string>{text(work)});
    EXPECT_EQ(chooser->getRecentDirectories(), std::vector<std::u16string>{text(work / "inner")});
    // No folder was set on this chooser, so it opens where the last file was chosen.
    EXPECT_EQ(chooser->getDirectory(), work / "inner");
    // The panel puts the favourites before the recent folders.
    EXPECT_EQ(chooser->getPanelDirectories(), (std::vector<fs::path>{work, work / "inner"}));

    Json json;
    // The stored text is compared with what the mapper writes for the same record, which fixes the
    // format as well as the content.
    EXPECT_EQ(stored(FileChooser::FAVORITES_KEY),
              json.toJson(std::make_shared<FolderList>(FolderList{{text(work)}})));
    EXPECT_EQ(stored(FileChooser::RECENT_KEY),
              json.toJson(std::make_shared<FolderList>(FolderList{{text(work / "inner")}})));
    EXPECT_EQ(stored(FileChooser::LAST_DIRECTORY_KEY),
              json.toJson(std::make_shared<LastDirectory>(LastDirectory{text(work / "inner")})));
    // Reads the file itself, not through a store, to see that the value has reached the disk as an
    // XML entry.
    std::ifstream file(home / ".prefs" / toUtf8(FileChooser::PREFERENCES_NAME));
    const std::string document((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(document.find("<entry key=\"favorites\">"), std::string::npos) << document;
}

TEST_F(FileChooserGL, droppingAFavoriteStoresTheShorterList)
{
    make(FileChooser::Mode::OPEN, work);
    show();
    click(chooser->getFavoriteButton());
    // The second click on the same button takes the favourite away again.
    click(chooser->getFavoriteButton());
    EXPECT_FALSE(chooser->getFavoriteButton().isChecked());
    EXPECT_TRUE(chooser->getFavorites().empty());
    EXPECT_TRUE(chooser->getPanelDirectories().empty());
    app.renewPreferences();
    Json json;
    // Dropping the last favourite stores an empty record. The key is not removed, and the old list
    // must not come back from the file.
    EXPECT_EQ(stored(FileChooser::FAVORITES_KEY), json.toJson(std::make_shared<FolderList>()));
}

TEST_F(FileChooserGL, recentFoldersAreNewestFirstAndAtMostTen)
{
    std::vector<std::u16string> expected;
    for (int i = 0; i < 12; ++i)
    {
        const fs::path folder = work / ("d" + std::to_string(i));
        fs::create_directories(folder);
        touch(folder / "f");
        // Each round builds a new chooser, which takes up the list the previous one stored. The
        // old one left the stage with its choice, so it can be replaced.
        make(FileChooser::Mode::OPEN, folder);
        show();
        clickEntry(u"f");
        click(chooser->getOkButton());
        // The list runs from newest to oldest, so after the loop it starts with d11 and ends with
        // d0.
        expected.insert(expected.begin(), text(folder));
    }
    // Choosing from a folder already in the list moves it to the front.
    make(FileChooser::Mode::OPEN, work / "d5");
    show();
    clickEntry(u"f");
    click(chooser->getOkButton());
    expected.erase(std::find(expected.begin(), expected.end(), text(work / "d5")));
    expected.insert(expected.begin(), text(work / "d5"));
    // With d5 moved forward, the twelve are d5, d11, d10, d9, d8, d7, d6, d4, d3, d2, d1, d0; the
    // cut to ten drops d1 and d0.
    expected.resize(10);

    chooser = std::make_unique<FileChooser>(u"Again", FileChooser::Mode::OPEN);
    EXPECT_EQ(chooser->getRecentDirectories(), expected);
}

// Stored values anyone may have edited: each reads as none with one warning, and the chooser opens.
struct CorruptCase
{
    const char* name;
    std::u16string_view key;
    // Written into the store as it stands, without the mapper, so it can be text that the mapper
    // would not produce.
    const char16_t* value;
};

void PrintTo(const CorruptCase& corruptCase, std::ostream* out)
{
    *out << corruptCase.name;
}

class FileChooserCorruptValues : public FileChooserGL, public ::testing::WithParamInterface<CorruptCase>
{
};

TEST_P(FileChooserCorruptValues, readAsNoneWithOneWarning)
{
    Preferences* store = app.getPreferences(FileChooser::PREFERENCES_NAME);
    store->putString(GetParam().key, GetParam().value);
    // Must come before renewPreferences, which throws the store away; the chooser then reads the
    // damaged value from the file.
    store->flush();
    app.renewPreferences();

    // Built without make, which sets a folder and would hide the fall-back to home.
    chooser = std::make_unique<FileChooser>(u"Pick", FileChooser::Mode::OPEN);
    EXPECT_TRUE(chooser->getFavorites().empty());
    EXPECT_TRUE(chooser->getRecentDirectories().empty());
    EXPECT_EQ(chooser->getDirectory(), home);
    // Each case damages one key. The other keys are simply absent, and an absent value must not
    // log anything.
    EXPECT_EQ(chooserLogLines(), 1u);
    // A damaged value must not stop the chooser from opening, so it is shown and has to complete a
    // listing.
    stage->addActor(chooser.get());
    waitForListing();
}

// In turn: text that breaks off, an object where the folder list should be, a field the record
// does not have, and an array in place of a record.
INSTANTIATE_TEST_SUITE_P(
    Stored, FileChooserCorruptValues,
    ::testing::Values(CorruptCase{"badText", FileChooser::FAVORITES_KEY, u"{directories:[\"/tmp\""},
                      CorruptCase{"wrongType", FileChooser::RECENT_KEY, u"{directories:{a:1}}"},
                      CorruptCase{"unknownField", FileChooser::FAVORITES_KEY, u"{folders:[\"/tmp\"]}"},
                      CorruptCase{"lastDirectoryNotARecord", FileChooser::LAST_DIRECTORY_KEY, u"[1,2,3]"}),
    [](const ::testing::TestParamInfo<CorruptCase>& param) { return std::string(param.param.name); });

TEST_F(FileChooserGL, storedFoldersThatAreNoLongerDirectoriesAreLeftOut)
{
    fs::create_directories(work / "kept");
    // A file where a directory was: the way to make a folder unreadable when running as root.
    touch(work / "replaced");
    Json json;
    Preferences* store = app.getPreferences(FileChooser::PREFERENCES_NAME);
    // One folder that does not exist, one that is now a file and one that is still good; only the
    // last may reach the panel.
    store->putString(FileChooser::FAVORITES_KEY,
                     json.toJson(std::make_shared<FolderList>(FolderList{
                         {text(work / "missing"), text(work / "replaced"), text(work / "kept")}})));
    store->putString(FileChooser::LAST_DIRECTORY_KEY,
                     json.toJson(std::make_shared<LastDirectory>(LastDirectory{text(work / "replaced")})));
    store->flush();
    app.renewPreferences();

    chooser = std::make_unique<FileChooser>(u"Pick", FileChooser::Mode::OPEN);
    EXPECT_EQ(chooser->getPanelDirectories(), std::vector<fs::path>{work / "kept"});
    // The stored last directory is now a plain file, so the chooser falls back to the home folder.
    EXPECT_EQ(chooser->getDirectory(), home);
    // A folder that has gone is ordinary, unlike damaged text, so it is left out without a
    // warning.
    EXPECT_EQ(chooserLogLines(), 0u);
}

TEST_F(FileChooserGL, aTypedPathThatIsNoFolderIsRefused)
{
    touch(work / "plain");
    make(FileChooser::Mode::OPEN, work);
    show();
    stage->setKeyboardFocus(&chooser->getPathField());
    // Sets the field's text without applying it; the folder changes only when Enter is pressed.
    chooser->getPathField().setText(text(work / "plain"));
    // Enter reaches the stage as a key press and also as a typed carriage return, so the test
    // sends both, whichever one the field answers to.
    stage->keyDown(Input::Keys::ENTER);
    stage->keyTyped(u'\r');
    frame();
    EXPECT_EQ(chooser->getShownDialogText(), text(work / "plain") + u" is not a folder.");
    // A refused path leaves the chooser in the folder it was showing.
    EXPECT_EQ(chooser->getDirectory(), work);
}

TEST_F(FileChooserGL, aFolderThatCannotBeListedSaysSoAndShowsNothing)
{
    fs::create_directories(work / "doomed");
    touch(work / "doomed" / "a.lumcode");
    // The folder is still good when it is set, so the failure can come only from the listing,
    // which is read after the swap below.
    make(FileChooser::Mode::OPEN, work / "doomed");
    // Gone, and a file in its place, before the listing thread reads it.
    fs::remove_all(work / "doomed");
    touch(work / "doomed");
    show();
    EXPECT_EQ(chooser->getShownDialogText(), text(work / "doomed") + u" cannot be read.");
    EXPECT_EQ(chooser->getShownCount(), 0);
    // A listing that fails still ends, so show returns, and the chooser stays open for another
    // folder.
    EXPECT_EQ(chooser->getStage(), stage.get());
}

TEST_F(FileChooserGL, aFileCreatedInTheShownDirectoryAppearsAfterTheWatchersRefresh)
{
    make(FileChooser::Mode::OPEN, work);
    show();
    EXPECT_EQ(chooser->getShownCount(), 0);
    // At once, before the watcher's first look: the listing's own time is the one compared with.
    touch(work / "late.lumcode");
    // Loops on posted tasks alone; nothing here asks for a refresh, so the file can appear only
    // through the watcher.
    ASSERT_TRUE(app.loopUntil([&] { return chooser->getShownCount() > 0; }));
    EXPECT_EQ(shownNames(), std::vector<std::u16string>{u"late.lumcode"});
}

struct EndCase
{
    const char* name;
    void (*end)(FileChooserGL& test);
    // Only pressing Cancel is the user's own decision and is reported. Clearing the stage or
    // destroying the chooser must be silent.
    int cancels;
};

void PrintTo(const EndCase& endCase, std::ostream* out)
{
    *out << endCase.name;
}

class FileChooserEnds : public FileChooserGL, public ::testing::WithParamInterface<EndCase>
{
public:
    using FileChooserGL::chooser;
    using FileChooserGL::click;
    using FileChooserGL::stage;
};

TEST_P(FileChooserEnds, duringALargeListingCallNothingAfterwardsAndLeaveNoThread)
{
    const fs::path big = work / "big";
    fs::create_directories(big);
    for (int i = 0; i < 10000; ++i)
    {
        std::ofstream(big / ("file" + std::to_string(i) + ".lumcode"));
    }
    make(FileChooser::Mode::OPEN, big);
    stage->addActor(chooser.get());
    frame();
    // Makes sure the listing is still under way. Had it finished already, the checks below would
    // say nothing about stopping in the middle.
    ASSERT_TRUE(chooser->isListing());
    GetParam().end(*this);
    // No wait comes before this check, so each way of ending must itself see the threads out.
    EXPECT_EQ(chooserThreads(), 0u);
    app.loopFor(std::chrono::milliseconds(100));
    // In the "destroy" case the chooser was deleted while on the stage. Acting now shows that the
    // stage no longer points at it.
    stage->act(0.016f);
    EXPECT_EQ(listener.cancels, GetParam().cancels);
    EXPECT_TRUE(listener.selectedFiles.empty());
}

// Each function gets the fixture by its base type and casts it back, to use the members that
// FileChooserEnds makes public.
INSTANTIATE_TEST_SUITE_P(
    Ways, FileChooserEnds,
    ::testing::Values(
        EndCase{"close",
                [](FileChooserGL& fixture)
                {
                    auto& e = static_cast<FileChooserEnds&>(fixture);
                    e.click(e.chooser->getCancelButton());
                },
                1},
        EndCase{"clearStage",
                [](FileChooserGL& fixture) { static_cast<FileChooserEnds&>(fixture).stage->clear(); }, 0},
        EndCase{"destroy",
                [](FileChooserGL& fixture) { static_cast<FileChooserEnds&>(fixture).chooser.reset(); }, 0}),
    [](const ::testing::TestParamInfo<EndCase>& param) { return std::string(param.param.name); });

TEST_F(FileChooserGL, aLargeDirectoryIsListedWhole)
{
    const fs::path big = work / "big";
    fs::create_directories(big);
    for (int i = 0; i < 10000; ++i)
    {
        std::ofstream(big / ("file" + std::to_string(i)));
    }
    make(FileChooser::Mode::OPEN, big);
    show();
    // No filter is set, so all the files must become rows; the chooser may not cut a long listing
    // short.
    EXPECT_EQ(chooser->getFileList().getItems().size, 10000);
}

// Both modes, the save mode with its name field focused and its type box shown, over entries whose
// names are longer than a short string keeps in place.
TEST_F(FileChooserGL, steadyFramesAllocateNothing)
{
    fs::create_directories(work / "a folder with a long name");
    for (const char* name : {"a long file name one.lumcode", "a long file name two.lumcode", "notes.txt"})
    {
        touch(work / name);
    }
    for (const FileChooser::Mode mode : {FileChooser::Mode::OPEN, FileChooser::Mode::SAVE})
    {
        // Adds the mode to the messages of failures inside this round, which would otherwise look
        // alike for both modes.
        SCOPED_TRACE(mode == FileChooser::Mode::OPEN ? "open" : "save");
        make(mode, work);
        if (mode == FileChooser::Mode::SAVE)
        {
            chooser->setFileTypeRules({{u"LUMCode Files (*.lumcode)", u"lumcode"}, {u"All Files", u""}});
            stage->setKeyboardFocus(chooser->getNameField());
        }
        show();
        clickEntry(u"a long file name two.lumcode");
        // Anything allocated once, on first use or while a fade runs, is over before the counting
        // starts.
        settle();

        long allocations = 0;
        for (int i = 0; i < 30; ++i)
        {
            // Kept outside the count, because a refresh from the watcher may allocate; only act
            // and draw have to do without.
            app.runPosted();
            // Counts from here to the end of the loop body, and its sum is taken just before it
            // goes.
            alloccount::CountAllocations counting;
            stage->act(0.016f);
            stage->draw();
            allocations += counting.count();
        }
        EXPECT_EQ(allocations, 0);
        // Taken off the stage before it is destroyed, so the next round starts with an empty one.
        stage->getRoot().clearChildren();
        chooser.reset();
    }
}

// An exclusive lock on a file, held by this process until the object goes; waits for other holders.
class FolderLock
{
public:
    // Creates the file if it is missing, then blocks until no other process holds the lock. If
    // opening or locking fails, fd ends as -1 and locked() tells the caller.
    explicit FolderLock(const std::string& path)
        : fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666))
    {
        if (fd >= 0 && ::flock(fd, LOCK_EX) != 0)
        {
            ::close(fd);
            fd = -1;
        }
    }
    // Closing the descriptor gives up the lock, and the system does the same if the process dies,
    // so an aborted run cannot block the next one.
    ~FolderLock()
    {
        if (fd >= 0)
        {
            ::close(fd);
        }
    }
    // A copy would close the same descriptor a second time and give up the lock too early.
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool locked() const noexcept { return fd >= 0; }

private:
    int fd;
};

TEST_F(FileChooserGL, goldenOpenChooserOverASmallDirectory)
{
    // A fixed folder, since its path shows in the path field. Every build tree's run of this test
    // uses it, so one run at a time holds it: another would empty it under this one's listing.
    const fs::path shown = "/tmp/zid-chooser-golden";
    // The lock file lies beside the folder and not in it, because the remove_all below would
    // delete it. The object lives to the end of the test, so the final clean-up is still under the
    // lock.
    const FolderLock held(shown.string() + ".lock");
    ASSERT_TRUE(held.locked()) << "cannot lock " << shown;
    fs::remove_all(shown);
    fs::create_directories(shown / "levels");
    fs::create_directories(shown / "saves");
    // The filter hides "notes.txt", so the image shows two folders and two files.
    for (const char* name : {"alice.lumcode", "bob.lumcode", "notes.txt"})
    {
        touch(shown / name);
    }
    CodeFileFilter filter;
    make(FileChooser::Mode::OPEN, shown);
    chooser->setFileFilter(&filter);
    chooser->fadeIn();
    show();
    settle();
    // Puts the shown folder into the panel and leaves the button checked, so the image covers
    // both.
    click(chooser->getFavoriteButton());
    // A clicked button looks pressed for a moment of wall-clock time; the image shows it at rest,
    // however long the clicks and frames took.
    ASSERT_TRUE(app.loopUntil([&] { return !chooser->getFavoriteButton().isPressed(); }));
    clickEntry(u"bob.lumcode");
    settle();
    // Checked again, because a button still pressed would change the image and look like a drawing
    // error.
    ASSERT_FALSE(chooser->getFavoriteButton().isPressed());

    // Clears to a fixed colour, since the area around the chooser is part of the image. The stage
    // is then drawn without another act, so nothing moves on after settle.
    gl->glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
    gl->glClear(GL20::GL_COLOR_BUFFER_BIT);
    stage->draw();
    expectGolden("file_chooser_open");
    fs::remove_all(shown);
}

} // namespace
} // namespace zid
