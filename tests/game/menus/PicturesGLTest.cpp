// The pictures in the real game under Xvfb: the picture choosers over a real temporary folder of
// PNG, JPEG and corrupt files, the trophy screen, and the online set-up's two pictures from a
// temporary picture store. The game runs frame by frame with the test's step clock; clicks and
// keys go through the stages' real entry points.

#include "GameGLSupport.hpp"
#include "game/FakeServices.hpp"
#include "game/MatchScreen.hpp"
#include "game/PictureBytes.hpp"
#include "game/match/ProfilePictures.hpp"
#include "game/menus/GameMenus.hpp"
#include "game/menus/PictureChoosers.hpp"
#include "game/menus/Trophy.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "kit/FileChooser.hpp"
#include "math/Vector2.hpp"
#include "scene/ui/ImageButton.hpp"
#include "scene/ui/Label.hpp"
#include "scene/ui/List.hpp"
#include "scene/utils/TiledDrawable.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

namespace skyloftball
{
namespace
{

namespace fs = std::filesystem;
using rules::DrawEntry;
using rules::DrawKind;
using rules::LabelKind;
using rules::PictureRole;

// Checks that a player's picture travels correctly from a file or the picture store, through a
// chooser or a stored identifier, into the static textures img and img2 and on to the match's draw
// entries. PicturesGL builds a game around a temporary folder and offers helpers that enter a
// scene, wait for its chooser's listing and pick a file by name; TrophyGL and MatchPicturesGL
// reuse that set-up. Much of the state under test is static in Skyloftball, so the set-up assigns
// it and the tear-down resets part of it. A test enters a scene before it asks for the chooser,
// and runs a frame after a pick or cancel so that the next scene is set up.
struct FilterCase
{
    // Becomes the last part of the generated test's name, so it must be unique in the list and
    // hold only letters, digits and underscores.
    const char* name;
    const char16_t* file;
    // Passed to the filter beside the name, because no real file stands behind these cases.
    bool directory;
    bool listed;
};

class PictureFilter : public ::testing::TestWithParam<FilterCase>
{
};

// The expected results show a plain, case-sensitive comparison of the name's ending, with no dot
// required: "mypng" passes and "me.PNG" does not. A directory passes whatever its name, as with
// "me.gif", so that the user can open it.
TEST_P(PictureFilter, listsJpgPngJpegWithCaseAndDirectories)
{
    EXPECT_EQ(PictureFileFilter().accept(GetParam().file, GetParam().directory), GetParam().listed);
}

INSTANTIATE_TEST_SUITE_P(Names, PictureFilter,
                         ::testing::Values(FilterCase{"png", u"holiday.png", false, true},
                                           FilterCase{"jpeg", u"me.jpeg", false, true},
                                           FilterCase{"jpg", u"me.jpg", false, true},
                                           FilterCase{"noDot", u"mypng", false, true},
                                           FilterCase{"upperPng", u"me.PNG", false, false},
                                           FilterCase{"upperJpg", u"me.JPG", false, false},
                                           FilterCase{"gif", u"me.gif", false, false},
                                           FilterCase{"directory", u"albums", true, true},
                                           FilterCase{"directoryAnyName", u"me.gif", true, true}),
                         [](const ::testing::TestParamInfo<FilterCase>& param)
                         { return std::string(param.param.name); });

class PicturesGL : public testing::RunningGameGLTest
{
protected:
    // The base set-up comes first because the game created below needs its GL context and
    // application. The folder is filled before any chooser can list it.
    void SetUp() override
    {
        RunningGameGLTest::SetUp();
        // The process number and the test's name keep tests that run at the same time out of each
        // other's folders.
        root = fs::temp_directory_path() / ("skyloftball-pictures-gl-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended early may have left a folder of the same name, and its files would turn
        // up in the listing.
        fs::remove_all(root);
        // Creates root along with albums. This has to precede the writes, since an ofstream does
        // not create missing folders.
        fs::create_directories(root / "albums");
        // The well-formed pictures differ in width (8, 6, 5, 3 and 2), so a test can tell from a
        // texture's size which file was loaded.
        write("holiday.png", test::png(8, 4));
        write("me.jpeg", test::jpeg(6, 6));
        write("me.jpg", test::jpeg(5, 5));
        write("mypng", test::png(3, 7));
        write("me.PNG", test::png(2, 2));
        write("me.gif", "GIF89a");
        write("corrupt.png", "not a picture at all");
        // The store lies under root, so removing root in the tear-down also removes the stored
        // pictures.
        ProfilePictures::configure(root / "store", "");

        Services services = fakes.make();
        auto gameMenus = std::make_unique<GameMenus>();
        // The plain pointer is taken before ownership moves into the services and then into the
        // game. The object itself stays where it is, so the pointer holds as long as its owner
        // does.
        menus = gameMenus.get();
        services.menus = std::move(gameMenus);
        services.matches = std::make_unique<MatchScreen>();
        game = std::make_unique<Skyloftball>(CommandLine::Options{}, std::move(services));
        game->create();
        game->resize(640, 480);
        // Four distinct colours, so that a pixel shows which one was drawn; the trophy tests
        // expect the first, red, as 255, 0, 0.
        Skyloftball::col = zid::Color::RED;
        Skyloftball::col2 = zid::Color::BLUE;
        Skyloftball::col3 = zid::Color::YELLOW;
        Skyloftball::col4 = zid::Color::CYAN;
        Skyloftball::screenCol = zid::Color::DARK_GRAY;
        Skyloftball::frisbeeCol = zid::Color::ORANGE;
        Skyloftball::teamSize = 2;
        Skyloftball::scoreLimit = 5;
        Skyloftball::singlePlayerLevel = 1;
        // A fixed seed gives every run the same random sequence.
        Skyloftball::seedRandom(5);
    }

    void TearDown() override
    {
        // Done before the base tear-down, while the menus that the plain pointer refers to and the
        // GL context are still there.
        menus->trophyScreen().release();
        // These values are static and would otherwise carry over into the next test in the same
        // process.
        Skyloftball::profilePic.reset();
        Skyloftball::profilePic2.reset();
        Skyloftball::matchHost = false;
        ProfilePictures::resetConfiguration();
        RunningGameGLTest::TearDown();
        // Comes last, once the store's configuration has been reset and the base has shut down.
        fs::remove_all(root);
    }

    void write(const std::string& name, const std::string& bytes)
    {
        // Binary mode keeps the picture bytes unchanged. The temporary stream closes at the end of
        // the statement, so the file is complete when the function returns.
        std::ofstream(root / name, std::ios::binary) << bytes;
    }

    // Hides the base's frame to add a GL error check after each one, which ties an error to the
    // scene that caused it. A failed ASSERT leaves only this function; the calling test goes on.
    void frame()
    {
        RunningGameGLTest::frame();
        ASSERT_EQ(zid::Zid::gl->glGetError(), 0u) << "scene " << Skyloftball::scene;
    }

    // Changing the scene is not enough by itself: the frame that follows runs the new scene's
    // set-up, which puts up its chooser or buttons.
    void enter(int32_t scene)
    {
        Skyloftball::changeScene(scene);
        frame();
    }

    // Looks only at the direct actors of screen2 and returns the first chooser, or null if there
    // is none. Tests also use the null to prove that no chooser is shown. The stage keeps
    // ownership, so fetch the pointer again after a scene change.
    static zid::FileChooser* shownChooser()
    {
        const auto& actors = Skyloftball::screen2->getActors();
        for (int32_t i = 0; i < actors.size; ++i)
        {
            if (auto* chooser = dynamic_cast<zid::FileChooser*>(actors.get(i)))
            {
                return chooser;
            }
        }
        return nullptr;
    }

    // The chooser of the scene shown, listing the test's folder.
    zid::FileChooser& listed()
    {
        zid::FileChooser* chooser = shownChooser();
        EXPECT_NE(chooser, nullptr);
        if (chooser == nullptr)
        {
            // ASSERT macros need a void function, so an exception ends the test here instead of
            // letting a null chooser be dereferenced.
            throw std::runtime_error("no chooser");
        }
        chooser->setDirectory(root);
        // The listing does not finish within setDirectory, so the application loop runs until it
        // is done. Names read earlier could be incomplete.
        EXPECT_TRUE(app.loopUntil([&] { return !chooser->isListing(); }));
        return *chooser;
    }

    // Copies the names into a set, so tests check what is listed without depending on the
    // chooser's order.
    static std::set<std::u16string> shownNames(const zid::FileChooser& chooser)
    {
        std::set<std::u16string> names;
        for (int32_t i = 0; i < chooser.getShownCount(); ++i)
        {
            names.insert(chooser.getShownEntry(i).name);
        }
        return names;
    }

    // Selects the row by index and approves, as a user would with the list and the button. The
    // names must already be listed, so pass it the result of listed(). It returns straight after
    // approving, because the approval may end the chooser's use.
    static void pick(zid::FileChooser& chooser, std::u16string_view name)
    {
        for (int32_t i = 0; i < chooser.getShownCount(); ++i)
        {
            if (chooser.getShownEntry(i).name == name)
            {
                chooser.getFileList().setSelectedIndex(i);
                chooser.approve();
                return;
            }
        }
        // Reached only when no row matched. The failure is recorded but the test continues, with
        // nothing picked.
        ADD_FAILURE() << zid::toUtf8(name) << " is not listed";
    }

    // The player's draw entry of the last step.
    static const DrawEntry* memberEntry(rules::MemberId member)
    {
        for (const DrawEntry& e : Skyloftball::matchModel.drawList())
        {
            // Both fields must match, so an entry of another kind with the same owner is passed
            // over.
            if (e.kind == DrawKind::Member && e.owner == member)
            {
                return &e;
            }
        }
        return nullptr;
    }

    // A click at the middle of `actor` on the game stage.
    static void clickOnGameStage(zid::Actor& actor)
    {
        zid::Vector2 middle(actor.getWidth() / 2, actor.getHeight() / 2);
        actor.localToStageCoordinates(middle);
        const auto x = static_cast<int32_t>(middle.x);
        // Stage coordinates count y upwards from the bottom and touch events count it downwards
        // from the top, so y is flipped with the window height given to resize: a stage y of 390
        // becomes 480 - 390 = 90.
        const auto y = static_cast<int32_t>(480 - middle.y);
        Skyloftball::screen2->touchDown(x, y, 0, 0);
        Skyloftball::screen2->touchUp(x, y, 0, 0);
    }

    // Counts over everything logged since the test's application was set up, so a test that
    // expects an exact number must allow for its earlier steps.
    size_t errorLines() const
    {
        return static_cast<size_t>(std::count_if(app.lines.begin(), app.lines.end(),
                                                 [](const auto& line) { return line.tag == u"Error"; }));
    }

    fs::path root;
    testing::FakeServices fakes;
    // Borrowed; the services handed to the game own it.
    GameMenus* menus = nullptr;
};

// Goes from one chooser scene straight to the next, so it also shows that entering a scene puts up
// that scene's own chooser with the right title.
TEST_F(PicturesGL, choosersHaveTheirSettingsAndListByTheFilter)
{
    struct SceneCase
    {
        int32_t scene;
        std::u16string_view title;
    };
    for (const SceneCase& c :
         {SceneCase{6, PictureChoosers::PLAYER1_TITLE}, SceneCase{7, PictureChoosers::PLAYER2_TITLE},
          SceneCase{8, PictureChoosers::PLAYER1_TITLE}})
    {
        // Adds the scene number to failure messages, since the three cases share the same checks.
        SCOPED_TRACE(c.scene);
        enter(c.scene);
        zid::FileChooser& chooser = listed();
        EXPECT_EQ(chooser.getTitleLabel().getText().view(), c.title);
        EXPECT_EQ(chooser.getMode(), zid::FileChooser::Mode::OPEN);
        EXPECT_EQ(chooser.getSelectionMode(), zid::FileChooser::SelectionMode::FILES);
        EXPECT_FALSE(chooser.isMultiSelectionEnabled());
        EXPECT_FLOAT_EQ(chooser.getWidth(), 560);
        EXPECT_FLOAT_EQ(chooser.getHeight(), 340);
        // The chooser is centred in the 640 by 480 window: (640 - 560) / 2 = 40 and (480 - 340) /
        // 2 = 70.
        EXPECT_FLOAT_EQ(chooser.getX(), 40);
        EXPECT_FLOAT_EQ(chooser.getY(), 70);
        EXPECT_EQ(Skyloftball::screen->getActors().size, 0) << "the chooser takes the input";
        const std::set<std::u16string> names = shownNames(chooser);
        // The corrupt file is expected too, because the filter judges by name and not by content.
        for (const char16_t* name : {u"holiday.png", u"me.jpeg", u"me.jpg", u"mypng", u"corrupt.png"})
        {
            EXPECT_EQ(names.count(name), 1u) << zid::toUtf8(name);
        }
        EXPECT_EQ(names.count(u"me.PNG"), 0u);
        EXPECT_EQ(names.count(u"me.gif"), 0u);
        // Compares only the beginning, so the check does not depend on anything the chooser may
        // add after a directory's name.
        EXPECT_TRUE(std::any_of(names.begin(), names.end(),
                                [](const std::u16string& n) { return n.starts_with(u"albums"); }));
    }
}

// Follows the two-player path: scene 6 asks for the first picture, scene 7 for the second, and
// scene 15 is the match. With no picture, each draw entry falls back to the member's number.
TEST_F(PicturesGL, cancellingBothChoosersStartsTheMatchWithNumberedMembers)
{
    enter(6);
    listed().cancel();
    frame();
    EXPECT_EQ(Skyloftball::scene, 7);
    EXPECT_EQ(Skyloftball::img.get(), nullptr);
    listed().cancel();
    frame();
    frame();
    EXPECT_EQ(Skyloftball::scene, 15);
    EXPECT_EQ(Skyloftball::img2.get(), nullptr);
    const rules::MatchModel& model = Skyloftball::matchModel;
    const DrawEntry* one = memberEntry(model.player);
    const DrawEntry* two = memberEntry(model.player2);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(one->label, LabelKind::One);
    EXPECT_EQ(one->picture, PictureRole::None);
    EXPECT_EQ(two->label, LabelKind::Two);
}

TEST_F(PicturesGL, escapeAndTheCloseButtonCancel)
{
    // Each with a picture held from before: the cancel releases it.
    Skyloftball::img.reset(std::make_unique<zid::Texture>(u"Button.bmp"));
    // The number is noted now because the cancel destroys the texture object; GL can still be
    // asked about the number afterwards.
    const int32_t handle = Skyloftball::img->getTextureObjectHandle();
    enter(8);
    zid::FileChooser& chooser = listed();
    EXPECT_TRUE(Skyloftball::screen2->keyDown(zid::Input::Keys::ESCAPE));
    frame();
    EXPECT_EQ(Skyloftball::scene, 5);
    EXPECT_EQ(Skyloftball::img.get(), nullptr);
    EXPECT_FALSE(zid::Zid::gl->glIsTexture(handle)) << "the replaced picture is released";
    (void)chooser;

    enter(6);
    // The second way out, a click on the close button, has to lead on just as Escape does.
    zid::FileChooser& again = listed();
    clickOnGameStage(again.getCloseButton());
    frame();
    EXPECT_EQ(Skyloftball::scene, 7);
    EXPECT_EQ(Skyloftball::img.get(), nullptr);
}

// The Escape that cancels the level's chooser reaches the stage before the frame; the frame then
// finds it just pressed. It must not pause the level that the cancel starts, also when the frame
// of the press has no game step due (a display faster than the game's 60 steps a second).
TEST_F(PicturesGL, theEscapeThatCancelsAChooserDoesNotPauseTheLevel)
{
    enter(8);
    listed();
    // The window's order: the key event to the stage, then the frame, here with no step due.
    input.justPressed = {zid::Input::Keys::ESCAPE};
    EXPECT_TRUE(Skyloftball::screen2->keyDown(zid::Input::Keys::ESCAPE));
    // The stage's key handler changes the scene at once, before any frame has run, which is why
    // the following frame could mistake the same key press for a pause.
    EXPECT_EQ(Skyloftball::scene, 5);
    // Renders directly instead of through frame(), which would move the test's step clock on. This
    // produces the frame with no game step due.
    app.runPosted();
    game->render();
    input.justPressed.clear();
    Skyloftball::screen2->keyUp(zid::Input::Keys::ESCAPE);
    // Now game steps do run. A press remembered from the stepless frame would take effect here and
    // pause the level.
    for (int i = 0; i < 5; ++i)
    {
        frame();
    }
    EXPECT_EQ(Skyloftball::scene, 5);
    EXPECT_FALSE(Skyloftball::pause_);
    // An Escape pressed in the level pauses it.
    input.justPressed = {zid::Input::Keys::ESCAPE};
    frame();
    input.justPressed.clear();
    frame();
    EXPECT_TRUE(Skyloftball::pause_);
}

// Follows a pick from file to texture to draw entry. The sizes identify the files: width 8 is
// holiday.png, height 7 is mypng and width 6 is me.jpeg.
TEST_F(PicturesGL, aPickedPictureIsDrawnAndReplacesTheOneBefore)
{
    enter(6);
    pick(listed(), u"holiday.png");
    frame();
    EXPECT_EQ(Skyloftball::scene, 7);
    ASSERT_NE(Skyloftball::img.get(), nullptr);
    EXPECT_EQ(Skyloftball::img->getWidth(), 8);
    const int32_t first = Skyloftball::img->getTextureObjectHandle();
    pick(listed(), u"mypng");
    frame();
    frame();
    EXPECT_EQ(Skyloftball::scene, 15);
    ASSERT_NE(Skyloftball::img2.get(), nullptr);
    EXPECT_EQ(Skyloftball::img2->getHeight(), 7);
    const DrawEntry* one = memberEntry(Skyloftball::matchModel.player);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->picture, PictureRole::Img);
    // A picture takes the place of the number, the reverse of the cancelled case.
    EXPECT_EQ(one->label, LabelKind::None);

    // A second two-player match: the new pick releases the first picture.
    Skyloftball::changeScene(6);
    frame();
    pick(listed(), u"me.jpeg");
    frame();
    ASSERT_NE(Skyloftball::img.get(), nullptr);
    EXPECT_EQ(Skyloftball::img->getWidth(), 6);
    EXPECT_FALSE(zid::Zid::gl->glIsTexture(first));
}

// Loads a good picture first, so that the failed load has an earlier one to release. A bad file
// counts as no picture and does not hold up the move to scene 7.
TEST_F(PicturesGL, aCorruptImageLogsOneErrorAndGoesOnWithoutAPicture)
{
    enter(6);
    pick(listed(), u"me.jpeg");
    frame();
    ASSERT_NE(Skyloftball::img.get(), nullptr);
    Skyloftball::changeScene(6);
    frame();
    pick(listed(), u"corrupt.png");
    frame();
    EXPECT_EQ(Skyloftball::scene, 7);
    EXPECT_EQ(Skyloftball::img.get(), nullptr) << "no picture, the earlier one released";
    EXPECT_EQ(errorLines(), 1u);
}

TEST_F(PicturesGL, aTimedLevelIsPlayedAfterItsPickWithNoSecondChooser)
{
    enter(2);
    pick(listed(), u"holiday.png");
    // Set by the pick itself, before the next frame. Scene 2 both asks for the picture and plays
    // the level, so this flag is what lets it go on without asking again.
    EXPECT_TRUE(Skyloftball::pastFileChooser);
    frame();
    EXPECT_EQ(Skyloftball::scene, 2);
    EXPECT_EQ(shownChooser(), nullptr);
    ASSERT_NE(Skyloftball::img.get(), nullptr);
    EXPECT_TRUE(Skyloftball::matches().lastSetUpWasLevel()) << "the level runs";
    frame();
    // Checked again a frame later, in case the chooser only came back once the level was running.
    EXPECT_EQ(shownChooser(), nullptr);
    // Carried to a later timed level while nothing cleared it.
    enter(45);
    EXPECT_EQ(shownChooser(), nullptr);
}

class TrophyGL : public PicturesGL
{
protected:
    // Returns the button only if it is the sole actor on the stage, so a non-null result also
    // proves that nothing else was added. Entering the scene again calls for a fresh lookup.
    const zid::ImageButton* okay() const
    {
        const auto& actors = Skyloftball::screen->getActors();
        return actors.size == 1 ? dynamic_cast<const zid::ImageButton*>(actors.get(0)) : nullptr;
    }
};

// The position is tied to game steps and not to frames: it starts at -68 and gains 1 a step, so it
// reaches 260 after 328 steps and stays there.
TEST_F(TrophyGL, theTrophySlidesInOnePixelAStepAndStopsAt260)
{
    const Skyloftball::Trophy fresh;
    EXPECT_FLOAT_EQ(fresh.getX(), -68);
    EXPECT_FLOAT_EQ(fresh.getY(), 80);

    // With the unknown identifier there is no stored picture to show, which keeps the trophy tests
    // independent of the store.
    Skyloftball::profilePic = std::u16string(PictureStore::UNKNOWN);
    enter(36);
    Skyloftball::Trophy* trophy = menus->trophyScreen().trophy();
    ASSERT_NE(trophy, nullptr);
    // Game steps since the trophy was made (the set-up frame's own step, if any, moved it once).
    int steps = Skyloftball::gameStep.stepsThisFrame();
    EXPECT_FLOAT_EQ(trophy->getX(), -68.0f + static_cast<float>(steps));
    while (steps < 327)
    {
        frame();
        steps += Skyloftball::gameStep.stepsThisFrame();
        if (steps == 100)
        {
            // A frame that runs no game step moves nothing.
            app.runPosted();
            game->render();
            // After 100 steps x is -68 + 100 = 32, and it must still be 32 after a rendered frame
            // without a step.
            EXPECT_EQ(Skyloftball::gameStep.stepsThisFrame(), 0);
            EXPECT_FLOAT_EQ(trophy->getX(), 32);
        }
    }
    // -68 + 327 = 259, one pixel short of the stop, so the next frame shows the last move and the
    // two after it show the halt.
    EXPECT_FLOAT_EQ(trophy->getX(), 259);
    frame();
    EXPECT_FLOAT_EQ(trophy->getX(), 260) << "after 328 steps";
    frame();
    frame();
    EXPECT_FLOAT_EQ(trophy->getX(), 260);
    EXPECT_FLOAT_EQ(trophy->getY(), 80);

    enter(36);
    // A new trophy starts at -68 and the set-up frame may already have moved it one step, to -67.
    // The old one would still be at 260.
    EXPECT_LE(menus->trophyScreen().trophy()->getX(), -67) << "a new entry starts a new trophy";
}

TEST_F(TrophyGL, theCheerPlaysOncePerEntryUnlessMuted)
{
    Skyloftball::profilePic = std::u16string(PictureStore::UNKNOWN);
    enter(36);
    // Several frames in the same entry, to show that the cheer belongs to entering the scene and
    // not to each frame.
    for (int i = 0; i < 10; ++i)
    {
        frame();
    }
    EXPECT_EQ(audio.plays, 1);
    enter(36);
    EXPECT_EQ(audio.plays, 2);
    EXPECT_EQ(audio.soundsMade, 1) << "the cheer is loaded once";

    Skyloftball::muted = true;
    // Another entry, which would have raised the count to 3 with the sound on.
    enter(36);
    frame();
    EXPECT_EQ(audio.plays, 2);
}

TEST_F(TrophyGL, okayIsAWhiteBoxTintedOnHoverAndLeadsToTheMainMenu)
{
    Skyloftball::profilePic = std::u16string(PictureStore::UNKNOWN);
    enter(36);
    const zid::ImageButton* button = okay();
    ASSERT_NE(button, nullptr);
    EXPECT_FLOAT_EQ(button->getX(), 220);
    EXPECT_FLOAT_EQ(button->getY(), 170);
    EXPECT_FLOAT_EQ(button->getWidth(), 190);
    EXPECT_FLOAT_EQ(button->getHeight(), 55);
    frame();
    // A corner of the box, away from the label.
    EXPECT_EQ(pixel(224, 174), (std::array<int, 4>{255, 255, 255, 255}));
    // The pointer goes to stage point (300, 190), inside the box; the event's y counts from the
    // top, hence the subtraction.
    Skyloftball::screen->mouseMoved(300, 480 - 190);
    // The stage takes the pointer's entry in its act, after that frame's drawing.
    frame();
    frame();
    EXPECT_EQ(pixel(224, 174), (std::array<int, 4>{255, 0, 0, 255})) << "tinted with the first colour";

    // Reaches the texture through the button's style. It relies on imageUp being a TiledDrawable,
    // as the cast would otherwise give null.
    const auto textureOf = [](const zid::ImageButton& b)
    { return dynamic_cast<const zid::TiledDrawable*>(b.getStyle()->imageUp)->getRegion()->getTexture(); };
    const zid::Texture* first = textureOf(*button);
    enter(36);
    frame();
    ASSERT_NE(okay(), nullptr);
    // The same texture address after a second entry means that it was shared and not loaded again;
    // the next check confirms that GL still holds it.
    EXPECT_EQ(textureOf(*okay()), first) << "Button.bmp loaded once";
    EXPECT_TRUE(zid::Zid::gl->glIsTexture(first->getTextureObjectHandle()));

    // The cheer has already played on both entries, so the click is measured as a difference.
    const int playsBefore = audio.plays;
    // The helper needs a non-const actor while okay() returns a const one. The scene changes
    // within the click, with no frame needed.
    click(*const_cast<zid::ImageButton*>(okay()));
    EXPECT_EQ(Skyloftball::scene, 1);
    EXPECT_EQ(audio.plays, playsBefore + 1) << "the click sound";
}

// Runs the trophy scene with a valid, an absent and a damaged stored picture, and with no known
// user. Only the valid one may give the winner's disc a picture.
TEST_F(TrophyGL, theWinnersDiscShowsTheStoredPictureOrStaysPlain)
{
    struct DiscCase
    {
        const char* name;
        std::u16string profilePic;
        std::string stored; // empty: nothing stored
        bool picture;
    };
    const DiscCase cases[] = {
        {"unknownUser", std::u16string(PictureStore::UNKNOWN), "", false},
        {"stored", u"ann.png", test::png(9, 9), true},
        {"notStored", u"bob.png", "", false},
        {"spoiltInTheStore", u"cy.png", "spoilt", false},
    };
    PictureStore& store = *ProfilePictures::pictureStore();
    for (const DiscCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (!c.stored.empty())
        {
            fs::create_directories(store.folder());
            // Writes the file directly at the store's own path, so the damaged bytes get there
            // without passing through the store.
            std::ofstream(store.pathOf(c.profilePic), std::ios::binary) << c.stored;
        }
        // A file of that name in the working directory is never read.
        write(zid::toUtf8(c.profilePic), test::png(4, 4));
        const fs::path before = fs::current_path();
        // Root now holds a readable 4 by 4 picture under the same name. If the code looked in the
        // working directory, "bob.png" would wrongly gain a picture.
        fs::current_path(root);
        Skyloftball::profilePic = c.profilePic;
        enter(36);
        // The working directory belongs to the whole process, so it is restored before the checks,
        // where a failed ASSERT would leave the test early.
        fs::current_path(before);
        EXPECT_EQ(Skyloftball::img.get() != nullptr, c.picture);
        const DrawEntry* disc = memberEntry(Skyloftball::matchModel.player);
        ASSERT_NE(disc, nullptr);
        EXPECT_FLOAT_EQ(disc->radius, 50);
        EXPECT_FLOAT_EQ(disc->x, 320);
        EXPECT_FLOAT_EQ(disc->y, 80);
        EXPECT_EQ(disc->label, LabelKind::None);
        EXPECT_EQ(disc->picture, c.picture ? PictureRole::Img : PictureRole::None);
        if (c.stored == "spoilt")
        {
            EXPECT_FALSE(fs::exists(store.pathOf(c.profilePic))) << "removed from the store";
        }
        frame();
        // The disc's middle: the first colour when plain.
        if (!c.picture)
        {
            // The disc is centred at (320, 80) with radius 50, so this point, 20 pixels to the
            // right, is well inside it.
            EXPECT_EQ(pixel(340, 80), (std::array<int, 4>{255, 0, 0, 255}));
        }
    }
}

class MatchPicturesGL : public PicturesGL
{
};

// Plays the same pairing from both ends. The player's own picture goes to img when hosting and to
// img2 as a guest, so both sides see the same picture on the same team.
TEST_F(MatchPicturesGL, theHostsPictureIsImgOnBothSides)
{
    PictureStore& store = *ProfilePictures::pictureStore();
    // The span refers to a temporary that lives until the end of this statement, so it is valid
    // only during the call.
    store.put(u"host.png", test::span(test::png(3, 3)));
    store.put(u"guest.png", test::span(test::png(7, 2)));
    struct SideCase
    {
        const char* name;
        bool host;
        std::u16string own;
        std::u16string other;
    };
    for (const SideCase& c : {SideCase{"host", true, u"host.png", u"guest.png"},
                              SideCase{"guest", false, u"guest.png", u"host.png"}})
    {
        SCOPED_TRACE(c.name);
        Skyloftball::matchHost = c.host;
        Skyloftball::profilePic = c.own;
        Skyloftball::profilePic2.store(c.other);
        ProfilePictures::loadMatchPictures();
        ASSERT_NE(Skyloftball::img.get(), nullptr);
        ASSERT_NE(Skyloftball::img2.get(), nullptr);
        // The widths tell the pictures apart: 3 is the host's and 7 the guest's, whichever side is
        // loading.
        EXPECT_EQ(Skyloftball::img->getWidth(), 3) << "team 1 is the host";
        EXPECT_EQ(Skyloftball::img2->getWidth(), 7);
        EXPECT_EQ(*Skyloftball::profilePic, c.own);
    }
    EXPECT_EQ(errorLines(), 0u) << "stored pictures cost no request";
}

// Both pictures fail here for different reasons. Neither failure may leave an older texture in
// place, since the member would then be drawn with the wrong picture.
TEST_F(MatchPicturesGL, aMissingOrSpoiltPictureLeavesTheMemberItsNumber)
{
    PictureStore& store = *ProfilePictures::pictureStore();
    store.put(u"host.png", test::span(test::png(3, 3)));
    // Overwrites the file behind the store's back: the entry still exists under its name but no
    // longer decodes.
    std::ofstream(store.pathOf(u"host.png"), std::ios::binary | std::ios::trunc) << "spoilt";
    Skyloftball::matchHost = true;
    Skyloftball::img.reset(std::make_unique<zid::Texture>(u"Button.bmp"));
    const int32_t earlier = Skyloftball::img->getTextureObjectHandle();
    Skyloftball::profilePic = u"host.png";
    Skyloftball::profilePic2.store(u"");
    ProfilePictures::loadMatchPictures();
    EXPECT_EQ(Skyloftball::img.get(), nullptr);
    EXPECT_EQ(Skyloftball::img2.get(), nullptr);
    EXPECT_FALSE(zid::Zid::gl->glIsTexture(earlier)) << "the replaced picture is released";
    EXPECT_FALSE(store.contains(u"host.png")) << "the spoilt file is removed";
    // Loading the pictures also replaces the other player's unusable identifier with the unknown
    // one.
    const auto other = Skyloftball::profilePic2.load();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(*other, PictureStore::UNKNOWN);
    // One line for the spoilt stored file, one for the missing identifier.
    EXPECT_EQ(errorLines(), 2u);
}

} // namespace
} // namespace skyloftball
