// The colour and match configuration screens and the level select in the real game under a real
// context, against the real web service on loopback (its router behind the scripted front, which
// records every request). Clicks go through the button stage's touch entry points; the posted
// replies run between frames as the window's loop runs them.

#include "files/FileHandle.hpp"
#include "game/FakeServices.hpp"
#include "game/GameGLSupport.hpp"
#include "game/menus/GameMenus.hpp"
#include "game/online/OnlineServerSupport.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "scene/ui/ImageButton.hpp"
#include "scene/ui/TextButton.hpp"
#include "scene/utils/TiledDrawable.hpp"
#include "utils/Text.hpp"

#include <chrono>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace skyloftball
{
namespace
{

using zid::Color;

// The real client, with the test's site instead of the settings file's.
class LoopbackClient : public OnlineClient
{
public:
    using OnlineClient::OnlineClient;
    // Overrides the base start, so the site comes from the settings handed to the constructor, and
    // it has to be set before the first request is sent.
    void start() override { Skyloftball::tolvaneSite = getSettings().tolvaneSite; }
};

// The multiplayer and online menus the screens lead back to are not built here: they only
// clear.
class ConfigMenus : public GameMenus
{
public:
    void multiplayerMenu() override { Skyloftball::clearScreen(Skyloftball::screenCol); }
    void onlineMultiplayerMenu() override { Skyloftball::clearScreen(Skyloftball::screenCol); }
};

// The desktop files, counting the fonts read.
class CountingFiles : public zid::DesktopFiles
{
public:
    // Counts each request for a path ending in .fnt and then hands over to the desktop files. The
    // count goes up when the handle is asked for, whether or not it is read afterwards, so a
    // rebuild that loads a font again shows as a higher number.
    std::unique_ptr<zid::FileHandle> internal(std::u16string_view path) override
    {
        fontsRead += path.ends_with(u".fnt") ? 1 : 0;
        return DesktopFiles::internal(path);
    }
    int fontsRead = 0;
};

// The fixture the screen tests share: a running game under GL, signed in against the scripted
// service. The game's state is static, so a test can write a setting directly, call changeScene
// and draw a frame to get a screen built from it. It then reads back the stage's buttons, the
// drawn pixels and the recorded requests.
class ConfigGL : public testing::RunningGameGLTest, protected test::ScriptedService
{
protected:
    void SetUp() override
    {
        RunningGameGLTest::SetUp();
        // Put in place before start() creates the game, so that fonts asked for through these
        // files during create() are counted as well.
        zid::Zid::files = &countingFiles;
        startService();
        // The player is registered with the service itself; her code signs the game in, and her
        // digest and id are what the new-match test compares against.
        ann = service.addPlayer("ann");
    }

    void TearDown() override
    {
        // The client is disposed of first so that it adds no more work, and the replies already
        // posted are then run while the game and the base fixture still stand. The front stops
        // last, after everything that may talk to it.
        net->client.dispose();
        app.runPosted();
        // These two are static and outlive the game object; left set, they would carry over into
        // the next test in the same process.
        Skyloftball::noSave = false;
        Skyloftball::colorInd = 0;
        RunningGameGLTest::TearDown();
        front->stop();
    }

    // The game signed in as ann with known settings, on `scene`, built.
    void start(int32_t scene)
    {
        // The client and the configuration screens are real, while the online screens and the
        // match link are fakes that write what is called on them into screenCalls and linkCalls.
        Services services;
        services.online = std::make_unique<LoopbackClient>(*net, settings());
        services.menus = std::make_unique<ConfigMenus>();
        services.onlineScreens = std::make_unique<testing::FakeOnlineScreens>(screenCalls);
        services.link = std::make_unique<testing::FakeMatchLink>(linkCalls);
        game = std::make_unique<Skyloftball>(CommandLine::Options{}, std::move(services));
        game->create();
        game->resize(640, 480);
        // Signing in is just storing the code, with no request to the service, so a test that
        // expects zero writes can count from here.
        Skyloftball::lumcode.store(zid::fromUtf8(ann.code));
        // Six different colours, none of them green, so that a swatch that turns green or takes
        // another's colour can be told from its starting state.
        Skyloftball::col = Color::RED;
        Skyloftball::col2 = Color::BLUE;
        Skyloftball::col3 = Color::YELLOW;
        Skyloftball::col4 = Color::CYAN;
        Skyloftball::screenCol = Color::BLACK;
        Skyloftball::frisbeeCol = Color::WHITE;
        Skyloftball::teamSize = 4;
        Skyloftball::scoreLimit = 7;
        Skyloftball::brackets = 3;
        // With 7 here the level select goes up to 8, so the level 8 set below is the highest one
        // it accepts.
        Skyloftball::hspl = 7;
        Skyloftball::levelShifter = 5;
        Skyloftball::singlePlayerLevel = 8;
        Skyloftball::colorInd = 0;
        // Comes after the settings, because the screen is built from the values they hold at that
        // time; the frame then does the build.
        Skyloftball::changeScene(scene);
        frame();
    }

    // The cast is unchecked and holds because start() installs a ConfigMenus, which derives from
    // GameMenus; call it only after start().
    GameMenus& menus() { return static_cast<GameMenus&>(Skyloftball::menus()); }

    // Frames (with the posted replies) until nothing is pending; false after `millis`.
    bool settle(int millis = 5000)
    {
        // A steady clock, so that a change of the system time cannot shorten or stretch the wait.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
        while (std::chrono::steady_clock::now() < until)
        {
            // The frame comes before the check because replies are taken in by frames: a reply
            // already posted clears its entry here and the check sees it at once.
            frame();
            if (Skyloftball::loadingData.empty() && Skyloftball::savingData.empty())
            {
                // The last reply may have asked for a new scene or a rebuild; one more frame
                // builds it, so callers can look at buttons and pixels straight away.
                frame();
                return true;
            }
            // Gives the service and client threads time to work instead of drawing frames without
            // pause.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // The text buttons on the button stage with `text`, in the order of adding.
    static std::vector<zid::TextButton*> textButtons(std::u16string_view text)
    {
        // The text has to match as a whole. The pointers belong to the current build of the
        // screen, so look the buttons up again after a rebuild instead of keeping them.
        std::vector<zid::TextButton*> found;
        auto& actors = Skyloftball::screen->getActors();
        for (int32_t i = 0; i < actors.size; ++i)
        {
            auto* button = dynamic_cast<zid::TextButton*>(actors.get(i));
            if (button != nullptr && button->getText().toString() == text)
            {
                found.push_back(button);
            }
        }
        return found;
    }
    // Counts from zero among the buttons with the same text, in the order of adding. On the
    // tournament screen "-" number 0 is the team size's, 1 the score limit's and 2 the brackets'.
    static zid::TextButton& textButton(std::u16string_view text, size_t nth = 0)
    {
        const auto found = textButtons(text);
        if (found.size() <= nth)
        {
            // Throwing makes a missing button fail the test with the button's text, where a null
            // reference would bring down the whole run.
            throw std::runtime_error("no button " + zid::toUtf8(text));
        }
        return *found[nth];
    }
    // The swatches in the order of adding.
    static std::vector<zid::ImageButton*> swatches()
    {
        // The tests rely on this order: 0 to 3 are col, col2, col3 and col4, 4 is the field colour
        // and 5 the frisbee colour.
        std::vector<zid::ImageButton*> found;
        auto& actors = Skyloftball::screen->getActors();
        for (int32_t i = 0; i < actors.size; ++i)
        {
            if (auto* button = dynamic_cast<zid::ImageButton*>(actors.get(i)))
            {
                found.push_back(button);
            }
        }
        return found;
    }

    // GL texture objects alive in the context.
    int liveTextures()
    {
        // GL has no call that lists textures, so the names 1 to 8191 are probed one by one. A name
        // counts once it has been bound, and names above the range are missed, so use the result
        // for comparing two moments and not as an exact total.
        int live = 0;
        for (int32_t name = 1; name < 8192; ++name)
        {
            live += gl->glIsTexture(name) ? 1 : 0;
        }
        return live;
    }

    // The requests recorded to /updateinfo with `column`.
    std::vector<std::string> writesOf(const std::string& column) const
    {
        std::vector<std::string> bodies;
        for (const auto& request : front->recordings())
        {
            // Compares the text as the client writes it, with one space after the colon. The
            // closing quote is part of the search, so one column's name cannot match a longer one
            // that begins with it.
            if (request.path() == "/updateinfo" &&
                request.body.find("\"column\": \"" + column + "\"") != std::string::npos)
            {
                bodies.push_back(request.body);
            }
        }
        return bodies;
    }
    // Counts the recorded requests whatever their path, so zero means that nothing at all was
    // sent, and an exact number also rules out stray requests.
    size_t writes() const { return front->recordings().size(); }

    static std::string hex(const Color& c) { return zid::toUtf8(c.toString()); }

    CountingFiles countingFiles;
    server::test::Player ann;
    // Filled by the fake online screens with one text per call, such as confirmTournament(true).
    // Empty means that none of them was shown.
    testing::Calls screenCalls;
    testing::Calls linkCalls;
};

// --- The colour screen.

struct ColourCase
{
    const char* name;
    int32_t scene;
    int32_t back;
    int32_t next;
    // True where Next has to leave online false. The test sets online to true beforehand, so a
    // Next that does not touch it is told apart from one that clears it.
    bool clearsOnline;
};

class ColourScreen : public ConfigGL, public ::testing::WithParamInterface<ColourCase>
{
};

TEST_P(ColourScreen, placesItsButtonsAndLeadsBackAndOn)
{
    const ColourCase& c = GetParam();
    start(c.scene);
    const struct
    {
        std::u16string_view text;
        float x;
        float y;
    } corners[] = {{u"Back", 190, 40}, {u"Next", 330, 40}, {u"randomize", 260, 360}};
    for (const auto& corner : corners)
    {
        zid::TextButton& button = textButton(corner.text);
        EXPECT_FLOAT_EQ(button.getX(), corner.x) << zid::toUtf8(corner.text);
        EXPECT_FLOAT_EQ(button.getY(), corner.y) << zid::toUtf8(corner.text);
    }
    // Three rows of two, 50 apart, listed in the order of adding; the check therefore pins the
    // order that the swatch indices in the other tests depend on.
    const float places[6][2] = {{180, 300}, {520, 300}, {180, 250}, {520, 250}, {180, 200}, {520, 200}};
    const auto shown = swatches();
    // Stops here on a wrong count, since a seventh swatch would make the loop read past the end of
    // places.
    ASSERT_EQ(shown.size(), 6u);
    for (size_t i = 0; i < shown.size(); ++i)
    {
        EXPECT_FLOAT_EQ(shown[i]->getX(), places[i][0]) << i;
        EXPECT_FLOAT_EQ(shown[i]->getY(), places[i][1]) << i;
        EXPECT_FLOAT_EQ(shown[i]->getWidth(), 60) << i;
        EXPECT_FLOAT_EQ(shown[i]->getHeight(), 30) << i;
    }

    click(textButton(u"Back"));
    EXPECT_EQ(Skyloftball::scene, c.back);

    // Back has left the screen, so it is built again before Next is tried.
    Skyloftball::changeScene(c.scene);
    frame();
    Skyloftball::online = true;
    click(textButton(u"Next"));
    EXPECT_EQ(Skyloftball::scene, c.next);
    EXPECT_EQ(Skyloftball::online, !c.clearsOnline);
}

INSTANTIATE_TEST_SUITE_P(Scenes, ColourScreen,
                         ::testing::Values(ColourCase{"singlePlayer", 4, 1, 12, false},
                                           ColourCase{"joinMatch", 28, 19, 24, true},
                                           ColourCase{"yourMatches", 29, 19, 26, false},
                                           ColourCase{"joinTournament", 32, 19, 30, true},
                                           ColourCase{"yourTournaments", 39, 19, 40, false}),
                         [](const ::testing::TestParamInfo<ColourCase>& p)
                         { return std::string(p.param.name); });

// The join is the only thing Next does there: a join the service never answers leaves the screen
// up (the client gives up after its time-out), and the next one's acknowledgement shows the lobby.
TEST_F(ConfigGL, attendingAMatchStaysUpUntilTheJoinIsAcknowledged)
{
    start(37);
    click(textButton(u"Back"));
    EXPECT_EQ(Skyloftball::scene, 19);

    // A match of ann's own to join as its host.
    dynamic_cast<OnlineClient&>(Skyloftball::onlineService()).addMatch(true);
    ASSERT_TRUE(settle());
    // A non-zero id shows that the service's reply has arrived; the join below is for this match.
    ASSERT_NE(Skyloftball::currentMatchId.load(), 0);
    Skyloftball::matchHost = true;
    Skyloftball::changeScene(37);
    frame();

    // The fault applies to one request, so the second Next further down gets a real answer.
    front->addScript(server::Script{"/updateinfo", "player1", 1, server::ScriptedFault::Hang, 200, ""});
    click(textButton(u"Next"));
    EXPECT_EQ(Skyloftball::scene, 37);
    // Nothing answers the held request, so this returns true because the client's time-out empties
    // savingData, which has to happen within settle's five seconds.
    ASSERT_TRUE(settle());
    EXPECT_EQ(Skyloftball::scene, 37);
    EXPECT_EQ(writesOf("player1").size(), 1u);
    // Released only after the client has given up; earlier, the late answer could count as the
    // acknowledgement.
    front->releaseHangs();

    click(textButton(u"Next"));
    EXPECT_EQ(Skyloftball::scene, 37);
    ASSERT_TRUE(settle());
    EXPECT_EQ(Skyloftball::scene, 23);
    EXPECT_EQ(writesOf("player1").size(), 2u);
}

// A click takes the colour at the current index and then moves the index on: at 16 it gives TEAL
// and leaves 17. The next three clicks each give NAVY, and the index has then come round to 0.
TEST_F(ConfigGL, swatchClicksStepThroughThePaletteFromTheIndexBeforeTheCall)
{
    start(4);
    Skyloftball::noSave = true;
    Skyloftball::colorInd = 16;
    click(*swatches()[0]);
    EXPECT_EQ(*Skyloftball::col, Color::TEAL);
    EXPECT_EQ(Skyloftball::colorInd, 17);
    const std::optional<Color>* fields[] = {&Skyloftball::col2, &Skyloftball::col3, &Skyloftball::frisbeeCol};
    // Pairs with fields above: swatch 1 sets col2, swatch 2 sets col3 and swatch 5 sets
    // frisbeeCol.
    const size_t order[] = {1, 2, 5};
    for (size_t i = 0; i < 3; ++i)
    {
        click(*swatches()[order[i]]);
        EXPECT_EQ(**fields[i], Color::NAVY) << i;
    }
    EXPECT_EQ(Skyloftball::colorInd, 0);
    EXPECT_EQ(writes(), 0u);
}

struct SwatchCase
{
    const char* name;
    int32_t scene;
    // The position in swatches(), which decides the field and the column that a click is expected
    // to change.
    size_t index;
    const char* column;
    std::optional<Color>* field;
    // The swatch's lower left corner; the match screens place their right-hand swatches at another
    // x than the colour screens do.
    float x;
    float y;
};

class SwatchSave : public ConfigGL, public ::testing::WithParamInterface<SwatchCase>
{
};

// Green's text under the swatch's column with the scene; the acknowledgement rebuilds the
// swatch in its new colour; with saving off nothing is sent and the picture keeps its colour.
TEST_P(SwatchSave, savesTheColourSetAndTheAckRebuilds)
{
    const SwatchCase& c = GetParam();
    start(c.scene);
    // Half of the swatch's 60 by 30, so the pixel read is its centre, well inside any frame.
    const int32_t px = static_cast<int32_t>(c.x) + 30;
    const int32_t py = static_cast<int32_t>(c.y) + 15;
    const auto oldPixel = pixel(px, py);
    // Index 3 gives GREEN and leaves 4, and 4 gives BLUE on the second click below.
    Skyloftball::colorInd = 3;
    click(*swatches()[c.index]);
    EXPECT_EQ(**c.field, Color::GREEN);
    EXPECT_EQ(Skyloftball::colorInd, 4);
    // Waits for the request to reach the service before settling, so that the check of the body
    // below has something recorded to look at.
    ASSERT_TRUE(front->waitForRecordings(1, 3000));
    ASSERT_TRUE(settle());
    const auto saved = writesOf(c.column);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_NE(saved[0].find("\"value\": \"00ff00ff\""), std::string::npos) << saved[0];
    EXPECT_EQ(Skyloftball::scene, c.scene);
    frame();
    EXPECT_EQ(pixel(px, py), (std::array<int, 4>{0, 255, 0, 255}));

    // From here the field still changes but no acknowledgement will come, and it is the
    // acknowledgement that rebuilds the swatch.
    Skyloftball::noSave = true;
    const auto greenPixel = pixel(px, py);
    click(*swatches()[c.index]);
    EXPECT_EQ(**c.field, Color::BLUE);
    frame();
    frame();
    EXPECT_EQ(writesOf(c.column).size(), 1u);
    // Still true after the click, so no rebuild is waiting that could change the picture in a
    // later frame.
    EXPECT_TRUE(Skyloftball::buttonsRegulated);
    EXPECT_EQ(pixel(px, py), greenPixel);
    // Shows that the swatch was not green to begin with; otherwise the pixel checks would pass
    // without any rebuild.
    EXPECT_NE(oldPixel, greenPixel);
}

INSTANTIATE_TEST_SUITE_P(
    Swatches, SwatchSave,
    ::testing::Values(SwatchCase{"colourYour", 4, 0, "color1", &Skyloftball::col, 180, 300},
                      SwatchCase{"colourFrisbee", 28, 5, "frisbeecolor", &Skyloftball::frisbeeCol, 520, 200},
                      SwatchCase{"matchTeam2", 3, 1, "color2", &Skyloftball::col2, 515, 300},
                      SwatchCase{"matchFourth", 22, 3, "color4", &Skyloftball::col4, 511, 250}),
    [](const ::testing::TestParamInfo<SwatchCase>& p) { return std::string(p.param.name); });

// Reads single pixels of the field swatch, whose border has the frisbee colour and whose inside
// has the field colour. Both colours are set after start(), so the scene is entered again to draw
// them.
TEST_F(ConfigGL, fieldSwatchIsAFrameInTheFrisbeeColourOverTheField)
{
    start(4);
    Skyloftball::screenCol = Color::RED;
    Skyloftball::frisbeeCol = Color::BLUE;
    Skyloftball::changeScene(4);
    frame();
    const std::array<int, 4> red{255, 0, 0, 255};
    const std::array<int, 4> blue{0, 0, 255, 255};
    // The field swatch's corner (180, 200), 60 by 30.
    EXPECT_EQ(pixel(180, 200), blue);
    // The opposite corner, the last pixel inside: 180 + 60 - 1 and 200 + 30 - 1.
    EXPECT_EQ(pixel(239, 229), blue);
    EXPECT_EQ(pixel(210, 200), blue);
    EXPECT_EQ(pixel(180, 215), blue);
    EXPECT_EQ(pixel(210, 215), red);
    // Two pixels in from both edges is already the field colour, so the border is at most two
    // pixels thick.
    EXPECT_EQ(pixel(182, 202), red);
    // The frisbee swatch beside it is filled.
    EXPECT_EQ(pixel(550, 215), blue);

    // The border has to follow the frisbee colour at the next build while the inside keeps the
    // field colour.
    Skyloftball::frisbeeCol = Color::YELLOW;
    Skyloftball::changeScene(4);
    frame();
    EXPECT_EQ(pixel(180, 200), (std::array<int, 4>{255, 255, 0, 255}));
    EXPECT_EQ(pixel(210, 215), red);
}

struct RandomizeCase
{
    const char* name;
    int32_t scene;
    // The columns of the screen's own settings, each expected to be written once; null fills the
    // unused places and is skipped.
    const char* settingsColumns[3];
};

class Randomize : public ConfigGL, public ::testing::WithParamInterface<RandomizeCase>
{
};

TEST_P(Randomize, savesTheNewSettingsAndColoursAndRebuildsAtOnce)
{
    const RandomizeCase& c = GetParam();
    start(c.scene);
    click(textButton(u"randomize"));
    // False marks a rebuild that is due. The next frame carries it out and sets it true again,
    // without waiting for the service's replies.
    EXPECT_FALSE(Skyloftball::buttonsRegulated);
    frame();
    EXPECT_TRUE(Skyloftball::buttonsRegulated);
    // Six and not twelve: the rebuild has replaced the old swatches instead of adding to them.
    EXPECT_EQ(swatches().size(), 6u);
    ASSERT_TRUE(settle());
    size_t settingsWrites = 0;
    for (const char* column : c.settingsColumns)
    {
        if (column != nullptr)
        {
            EXPECT_EQ(writesOf(column).size(), 1u) << column;
            ++settingsWrites;
        }
    }
    for (const char* column : {"color1", "color2", "color3", "color4", "fieldcolor", "frisbeecolor"})
    {
        EXPECT_EQ(writesOf(column).size(), 1u) << column;
    }
    // The exact total rules out further requests: 1 + 6 = 7 on the colour screen, 2 + 6 = 8 on the
    // match screen and 3 + 6 = 9 on the tournament screen.
    EXPECT_EQ(writes(), settingsWrites + 6);
    const Color colours[] = {*Skyloftball::col,  *Skyloftball::col2,      *Skyloftball::col3,
                             *Skyloftball::col4, *Skyloftball::screenCol, *Skyloftball::frisbeeCol};
    // Compares each pair once; the four player colours, the field and the frisbee all have to stay
    // distinguishable after a random draw.
    for (size_t i = 0; i < 6; ++i)
    {
        for (size_t j = i + 1; j < 6; ++j)
        {
            EXPECT_NE(colours[i], colours[j]) << i << " " << j;
        }
    }

    Skyloftball::noSave = true;
    const size_t sent = writes();
    click(textButton(u"randomize"));
    frame();
    frame();
    EXPECT_EQ(writes(), sent);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, Randomize,
    ::testing::Values(RandomizeCase{"colour", 4, {"levelshifter", nullptr, nullptr}},
                      RandomizeCase{"match", 3, {"teamsize", "scorelimit", nullptr}},
                      RandomizeCase{"tournament", 33, {"teamsize", "scorelimit", "brackets"}}),
    [](const ::testing::TestParamInfo<RandomizeCase>& p) { return std::string(p.param.name); });

// --- The match screen.

struct StepperCase
{
    const char* name;
    int32_t* field;
    int32_t from;
    const char16_t* text;
    // Which of the buttons with this text to press: 0 for the team size, 1 for the score limit, 2
    // for the brackets.
    size_t nth;
    int32_t to;
    const char* column;
};

class Stepper : public ConfigGL, public ::testing::WithParamInterface<StepperCase>
{
};

TEST_P(Stepper, wrapsAtItsEndsAndSavesWithTheScene)
{
    const StepperCase& c = GetParam();
    // All cases run on the tournament screen, as it is the one with all three steppers.
    start(33);
    *c.field = c.from;
    // The value was written behind the screen's back, so the screen is built again to start from
    // it.
    Skyloftball::changeScene(33);
    frame();
    click(textButton(c.text, c.nth));
    EXPECT_EQ(*c.field, c.to);
    ASSERT_TRUE(settle());
    const auto saved = writesOf(c.column);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_NE(saved[0].find("\"value\": " + std::to_string(c.to)), std::string::npos) << saved[0];
    EXPECT_EQ(Skyloftball::scene, 33);
    EXPECT_TRUE(Skyloftball::buttonsRegulated);
}

// The cases fix the ranges: team size and brackets run from 2 to 7, the score limit from 1 to 15.
// A step past one end lands on the other, so 2 minus one gives 7 and 15 plus one gives 1.
INSTANTIATE_TEST_SUITE_P(
    Wraps, Stepper,
    ::testing::Values(StepperCase{"teamDownAt2", &Skyloftball::teamSize, 2, u"-", 0, 7, "teamsize"},
                      StepperCase{"teamUpAt7", &Skyloftball::teamSize, 7, u"+", 0, 2, "teamsize"},
                      StepperCase{"teamUpAt3", &Skyloftball::teamSize, 3, u"+", 0, 4, "teamsize"},
                      StepperCase{"scoreDownAt1", &Skyloftball::scoreLimit, 1, u"-", 1, 15, "scorelimit"},
                      StepperCase{"scoreUpAt15", &Skyloftball::scoreLimit, 15, u"+", 1, 1, "scorelimit"},
                      StepperCase{"scoreDownAt15", &Skyloftball::scoreLimit, 15, u"-", 1, 14, "scorelimit"},
                      StepperCase{"bracketsDownAt2", &Skyloftball::brackets, 2, u"-", 2, 7, "brackets"},
                      StepperCase{"bracketsUpAt7", &Skyloftball::brackets, 7, u"+", 2, 2, "brackets"}),
    [](const ::testing::TestParamInfo<StepperCase>& p) { return std::string(p.param.name); });

// Four clicks with no frame between them, so the wrap has to happen in the click itself and not at
// a later rebuild: 4 goes to 3, 2, 7 and 6, and is never seen as 1.
TEST_F(ConfigGL, quickTeamSizeClicksStayWithinTheirRange)
{
    start(3);
    Skyloftball::noSave = true;
    Skyloftball::teamSize = 4;
    std::vector<int32_t> seen;
    for (int i = 0; i < 4; ++i)
    {
        click(textButton(u"-", 0));
        seen.push_back(Skyloftball::teamSize);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{3, 2, 7, 6}));
}

TEST_F(ConfigGL, plusButtonsMoveWithTheDigitsOfTheirValue)
{
    start(3);
    EXPECT_FLOAT_EQ(textButton(u"-", 0).getX(), 160);
    EXPECT_FLOAT_EQ(textButton(u"-", 1).getX(), 440);
    for (int32_t limit = 1; limit <= 15; ++limit)
    {
        Skyloftball::scoreLimit = limit;
        // Runs through 2 to 7, so limit 5 gives 7 and limit 6 gives 2. The team size always has
        // one digit, which is why its "+" has to stay at 205.
        Skyloftball::teamSize = 2 + limit % 6;
        Skyloftball::changeScene(3);
        frame();
        // A second digit moves the button 20 to the right, from 487 to 507, to make room for the
        // wider number.
        EXPECT_FLOAT_EQ(textButton(u"+", 1).getX(), limit >= 10 ? 507 : 487) << limit;
        EXPECT_FLOAT_EQ(textButton(u"+", 1).getY(), 140) << limit;
        EXPECT_FLOAT_EQ(textButton(u"+", 0).getX(), 205) << limit;
    }
}

TEST_F(ConfigGL, bracketsAppearOnlyOnTheTournamentScreen)
{
    for (const int32_t scene : {3, 22, 33})
    {
        // The game is created in the first round only; later rounds change the scene of the same
        // game, so brackets left over from another screen would show up too.
        if (game == nullptr)
        {
            start(scene);
        }
        Skyloftball::changeScene(scene);
        frame();
        const size_t steppers = scene == 33 ? 3 : 2;
        EXPECT_EQ(textButtons(u"-").size(), steppers) << scene;
        EXPECT_EQ(textButtons(u"+").size(), steppers) << scene;
        if (scene == 33)
        {
            EXPECT_FLOAT_EQ(textButton(u"-", 2).getX(), 150);
            EXPECT_FLOAT_EQ(textButton(u"+", 2).getX(), 197);
            EXPECT_FLOAT_EQ(textButton(u"+", 2).getY(), 90);
        }
    }
}

struct MatchBackCase
{
    const char* name;
    int32_t scene;
    int32_t back;
};

class MatchBack : public ConfigGL, public ::testing::WithParamInterface<MatchBackCase>
{
};

TEST_P(MatchBack, leadsToItsMenu)
{
    start(GetParam().scene);
    click(textButton(u"Back"));
    EXPECT_EQ(Skyloftball::scene, GetParam().back);
}

INSTANTIATE_TEST_SUITE_P(Scenes, MatchBack,
                         ::testing::Values(MatchBackCase{"offline", 3, 18}, MatchBackCase{"match", 22, 19},
                                           MatchBackCase{"tournament", 33, 19}),
                         [](const ::testing::TestParamInfo<MatchBackCase>& p)
                         { return std::string(p.param.name); });

TEST_F(ConfigGL, nextOfflineGoesToThePictureChooserAsAnOfflineMatch)
{
    start(3);
    // Set so that the check below shows Next clearing it, and not a value that was false all
    // along.
    Skyloftball::online = true;
    click(textButton(u"Next"));
    EXPECT_EQ(Skyloftball::scene, 6);
    EXPECT_FALSE(Skyloftball::online);
    EXPECT_EQ(writes(), 0u);
}

// The confirmation follows the service's acceptance only: while the request is unanswered, and
// after a refusal, the screen stays up; no confirmation is shown before the reply.
TEST_F(ConfigGL, nextOnATournamentWaitsForItsAcceptance)
{
    start(33);
    // Two ways to go without acceptance: no reply until the client's time-out, and a reply with
    // status 500.
    const struct
    {
        server::ScriptedFault fault;
        int status;
    } unanswered[] = {{server::ScriptedFault::Hang, 200}, {server::ScriptedFault::Answer, 500}};
    size_t sent = 0;
    for (const auto& outcome : unanswered)
    {
        front->addScript(
            server::Script{"/updateinfo", "newtournament", 1, outcome.fault, outcome.status, ""});
        click(textButton(u"Next"));
        EXPECT_EQ(Skyloftball::scene, 33);
        // The request is still pending right after the click, so the unchanged scene just checked
        // is that of a screen waiting for its reply.
        EXPECT_FALSE(Skyloftball::savingData.empty());
        ASSERT_TRUE(settle());
        front->releaseHangs();
        EXPECT_EQ(Skyloftball::scene, 33);
        // One more request per round: Next can be pressed again after a failure, and a failed
        // request is not repeated on its own.
        EXPECT_EQ(writesOf("newtournament").size(), ++sent);
        EXPECT_TRUE(screenCalls.empty());
    }

    click(textButton(u"Next"));
    EXPECT_EQ(Skyloftball::scene, 33);
    ASSERT_TRUE(settle());
    EXPECT_EQ(Skyloftball::scene, 34);
    EXPECT_EQ(writesOf("newtournament").size(), sent + 1);
    ASSERT_FALSE(screenCalls.empty());
    // The first call recorded, which shows that no confirmation was made before the accepted
    // request.
    EXPECT_EQ(screenCalls.front(), "confirmTournament(true)");
}

// From the online menu to a new match: a team size step acknowledged, then Next. The new-match
// request goes out byte for byte as the service reads it; the lobby shows at once and the
// match's id arrives with the reply.
TEST_F(ConfigGL, newMatchFromTheOnlineMenuSendsOneRequestAndShowsTheLobby)
{
    start(19);
    Skyloftball::changeScene(22);
    frame();
    // Makes the random draws repeatable. The expected body below still reads startingPlayer
    // instead of relying on what this seed gives.
    Skyloftball::seedRandom(5);
    click(textButton(u"+", 0));
    EXPECT_EQ(Skyloftball::teamSize, 5);
    ASSERT_TRUE(settle());
    EXPECT_EQ(Skyloftball::scene, 22);
    EXPECT_EQ(writesOf("teamsize").size(), 1u);

    click(textButton(u"Next"));
    // Checked before any frame has run, so the lobby appears from the click itself and not from
    // the service's reply.
    EXPECT_EQ(Skyloftball::scene, 23);
    EXPECT_TRUE(Skyloftball::matchHost);
    // The new match takes over the stepped team size, 4 + 1, and the score limit 7 that start()
    // set.
    EXPECT_EQ(Skyloftball::onlineMatchTeamSize, 5);
    EXPECT_EQ(Skyloftball::onlineMatchScoreLimit, 7);
    // The first recording is the team size's write and the second the new match.
    ASSERT_TRUE(front->waitForRecordings(2, 3000));
    ASSERT_TRUE(settle());
    const auto sent = writesOf("newmatch");
    ASSERT_EQ(sent.size(), 1u);
    const std::string starts = Skyloftball::startingPlayer == 1 ? "true" : "false";
    // The whole body is compared, so spacing, line breaks and the order of the members count. The
    // player is identified by the digest and not by the code stored at sign-in.
    EXPECT_EQ(sent[0],
              "    {\n        \"lumcode\": \"" + ann.digest +
                  "\",\n        \"game\": \"skyloftball\",\n        \"column\": \"newmatch\",\n"
                  "        \"teamsize\": 5,\n        \"scorelimit\": 7,\n        \"player1_starts\": " +
                  starts + "\n    }\n");
    // Reads the service's own store to show that exactly one match was created and that the id the
    // game received belongs to it; the id is at index 3 of the row.
    const server::Rows hosted =
        service.store().read([this](server::Transaction& t) { return t.yourMatches(ann.id, false); });
    ASSERT_EQ(hosted.size(), 1u);
    ASSERT_GE(hosted[0].size(), 4u);
    EXPECT_EQ(std::to_string(Skyloftball::currentMatchId.load()), hosted[0][3]);
}

// --- The level select.

struct LevelCase
{
    const char* name;
    // The highest level on offer is this plus one, so 7 offers levels up to 8 and 0 offers level 1
    // alone.
    int32_t hspl;
    int32_t level;
    // How far one press moves the level.
    int32_t shift;
    // Clicks on the level "-" (negative) or "+" (positive), each followed by the rebuild.
    std::vector<int> presses;
    int32_t shown;
    bool minus;
    bool plus;
    // Left at 0 and not checked in the cases that show no "+".
    float plusX;
};

class LevelSelect : public ConfigGL, public ::testing::WithParamInterface<LevelCase>
{
};

TEST_P(LevelSelect, clampsAtTheRebuildAndShowsTheSteppersThatCanMove)
{
    const LevelCase& c = GetParam();
    start(4);
    Skyloftball::hspl = c.hspl;
    Skyloftball::singlePlayerLevel = c.level;
    Skyloftball::levelShifter = c.shift;
    Skyloftball::changeScene(12);
    frame();
    // Index 0 is the level's button only while that button is shown; without it the shift's would
    // be first. A case may therefore press a direction only where the level can still move that
    // way.
    for (const int press : c.presses)
    {
        // The level buttons are the first "-" and "+" added.
        click(textButton(press < 0 ? u"-" : u"+", 0));
        frame();
    }
    EXPECT_EQ(Skyloftball::singlePlayerLevel, c.shown);
    // The level's steppers stand at y 360, the shift's at 320.
    const auto at = [](std::u16string_view text, float y)
    {
        zid::TextButton* found = nullptr;
        for (zid::TextButton* b : textButtons(text))
        {
            found = b->getY() == y ? b : found;
        }
        return found;
    };
    EXPECT_EQ(at(u"-", 360) != nullptr, c.minus);
    ASSERT_EQ(at(u"+", 360) != nullptr, c.plus);
    if (c.plus)
    {
        EXPECT_FLOAT_EQ(at(u"+", 360)->getX(), c.plusX);
    }
    if (c.minus)
    {
        EXPECT_FLOAT_EQ(at(u"-", 360)->getX(), 300);
    }
}

// With a highest level of 8 and a shift of 5, 8 goes down to 3 and then to 1, as 3 - 5 falls below
// the first level; 6 goes up to 8, as 11 is past the highest. A stepper is missing at the end it
// cannot pass. Each further digit moves "+" by 20: 350, 370, 390.
INSTANTIATE_TEST_SUITE_P(
    Levels, LevelSelect,
    ::testing::Values(LevelCase{"nothingPassed", 0, 1, 5, {}, 1, false, false, 0},
                      LevelCase{"downTwiceToOne", 7, 8, 5, {-1, -1}, 1, false, true, 350},
                      LevelCase{"downOnceToThree", 7, 8, 5, {-1}, 3, true, true, 350},
                      LevelCase{"upPastTheHighest", 7, 6, 5, {1}, 8, true, false, 0},
                      LevelCase{"twoDigits", 200, 10, 5, {}, 10, true, true, 370},
                      LevelCase{"threeDigits", 200, 100, 5, {}, 100, true, true, 390},
                      LevelCase{"oneDigit", 200, 9, 5, {}, 9, true, true, 350}),
    [](const ::testing::TestParamInfo<LevelCase>& p) { return std::string(p.param.name); });

TEST_F(ConfigGL, levelSelectPlacesItsButtons)
{
    start(12);
    const struct
    {
        std::u16string_view text;
        float x;
        float y;
        int32_t target;
    } buttons[] = {{u"See Time Leaderboard", 190, 240, 13},
                   {u"See Level Leaderboard", 190, 190, 16},
                   {u"Back", 190, 40, 4},
                   {u"Next", 330, 40, 8}};
    for (const auto& b : buttons)
    {
        Skyloftball::singlePlayerLevel = 6;
        // The click at the end of each round leaves the screen, so each round builds it again.
        Skyloftball::changeScene(12);
        frame();
        zid::TextButton& button = textButton(b.text);
        EXPECT_FLOAT_EQ(button.getX(), b.x) << zid::toUtf8(b.text);
        EXPECT_FLOAT_EQ(button.getY(), b.y) << zid::toUtf8(b.text);
        // Any value but 1 would do; it shows that opening the time leaderboard sets the level back
        // to 1.
        Skyloftball::leaderboardLevel = 5;
        click(button);
        EXPECT_EQ(Skyloftball::scene, b.target) << zid::toUtf8(b.text);
        if (b.target == 13)
        {
            EXPECT_EQ(Skyloftball::leaderboardLevel, 1);
        }
    }
}

struct ShiftCase
{
    const char* name;
    int32_t shift;
    bool minus;
    bool plus;
};

class LevelShift : public ConfigGL, public ::testing::WithParamInterface<ShiftCase>
{
};

TEST_P(LevelShift, showsTheSteppersWithinItsBounds)
{
    const ShiftCase& c = GetParam();
    start(4);
    Skyloftball::levelShifter = c.shift;
    Skyloftball::changeScene(12);
    frame();
    // Returns all the matches in the shift's row, so a button added twice fails the count as well
    // as a missing one.
    const auto shiftButtons = [](std::u16string_view text)
    {
        std::vector<zid::TextButton*> found;
        for (zid::TextButton* b : textButtons(text))
        {
            if (b->getY() == 320)
            {
                found.push_back(b);
            }
        }
        return found;
    };
    ASSERT_EQ(shiftButtons(u"-").size(), c.minus ? 1u : 0u);
    ASSERT_EQ(shiftButtons(u"+").size(), c.plus ? 1u : 0u);
    if (c.minus)
    {
        EXPECT_FLOAT_EQ(shiftButtons(u"-")[0]->getX(), 400);
    }
    if (c.plus)
    {
        EXPECT_FLOAT_EQ(shiftButtons(u"+")[0]->getX(), 450);
    }
}

// The shift runs from 1 to 10: at either end the button leading out of the range is missing, and
// in between both are shown.
INSTANTIATE_TEST_SUITE_P(Shifts, LevelShift,
                         ::testing::Values(ShiftCase{"atTen", 10, true, false},
                                           ShiftCase{"atOne", 1, false, true},
                                           ShiftCase{"atNine", 9, true, true}),
                         [](const ::testing::TestParamInfo<ShiftCase>& p)
                         { return std::string(p.param.name); });

TEST_F(ConfigGL, shiftPressesAreHeldToTheirBoundsAndSaved)
{
    start(4);
    Skyloftball::levelShifter = 3;
    Skyloftball::changeScene(12);
    frame();
    Skyloftball::noSave = true;
    zid::TextButton* down = nullptr;
    for (zid::TextButton* b : textButtons(u"-"))
    {
        down = b->getY() == 320 ? b : down;
    }
    ASSERT_NE(down, nullptr);
    // Starting from 3 the presses give 2 and 1, and the last two leave it at 1. With saving off
    // nothing is sent either.
    for (int i = 0; i < 4; ++i)
    {
        click(*down);
        frame();
    }
    EXPECT_EQ(Skyloftball::levelShifter, 1);
    EXPECT_EQ(writes(), 0u);

    Skyloftball::noSave = false;
    Skyloftball::levelShifter = 9;
    Skyloftball::changeScene(12);
    frame();
    zid::TextButton* up = nullptr;
    for (zid::TextButton* b : textButtons(u"+"))
    {
        up = b->getY() == 320 ? b : up;
    }
    ASSERT_NE(up, nullptr);
    // Two presses without a frame between them: the first takes 9 to 10 and the second is held at
    // 10. Together they may lead to one write only, with the value 10.
    click(*up);
    click(*up);
    EXPECT_EQ(Skyloftball::levelShifter, 10);
    ASSERT_TRUE(settle());
    const auto saved = writesOf("levelshifter");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_NE(saved[0].find("\"value\": 10"), std::string::npos) << saved[0];
    EXPECT_EQ(Skyloftball::scene, 12);
}

// --- What a build holds.

class RebuildLeaks : public ConfigGL, public ::testing::WithParamInterface<int32_t>
{
};

// Looks for resources that pile up over many rebuilds. The first acknowledged click comes before
// the baseline, so whatever is loaded once by then is already counted.
TEST_P(RebuildLeaks, acknowledgedSwatchClicksKeepTexturesAndFontsLevel)
{
    start(GetParam());
    click(*swatches()[0]);
    ASSERT_TRUE(settle());
    const int texturesAfterFirst = liveTextures();
    const int fontsAfterFirst = countingFiles.fontsRead;
    EXPECT_EQ(menus().configScreens.liveSwatches(), 6);
    // Another 199 clicks, going round all six swatches. The swatches are fetched anew each time
    // because the acknowledgement has replaced them; a single texture lost per rebuild would raise
    // the count by 199.
    for (int i = 1; i < 200; ++i)
    {
        click(*swatches()[static_cast<size_t>(i % 6)]);
        ASSERT_TRUE(settle()) << i;
    }
    EXPECT_EQ(liveTextures(), texturesAfterFirst);
    EXPECT_EQ(countingFiles.fontsRead, fontsAfterFirst);

    // Leaving the screen releases its six.
    click(textButton(u"Back"));
    frame();
    EXPECT_EQ(menus().configScreens.liveSwatches(), 0);
    // One texture per swatch is given back, and the screen behind Back adds none of its own.
    EXPECT_EQ(liveTextures(), texturesAfterFirst - 6);
}

INSTANTIATE_TEST_SUITE_P(Screens, RebuildLeaks, ::testing::Values(3, 4));

// The sign is not a digit, so -10 has 2, and zero has 1. The powers of ten are where a count by
// logarithm could be off by one, and the smallest int32 has no positive counterpart in its type,
// so an implementation that negates it first would overflow.
TEST(ConfigScreensDigits, countsInIntegers)
{
    const struct
    {
        int32_t value;
        int32_t digits;
    } cases[] = {{0, 1},
                 {1, 1},
                 {9, 1},
                 {10, 2},
                 {99, 2},
                 {100, 3},
                 {999999999, 9},
                 {1000000000, 10},
                 {-5, 1},
                 {-10, 2},
                 {std::numeric_limits<int32_t>::min(), 10}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(ConfigScreens::digits(c.value), c.digits) << c.value;
    }
}

} // namespace
} // namespace skyloftball
