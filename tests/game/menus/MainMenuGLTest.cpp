// The main menu's online states and the multiplayer menus through the real game in a real context
// under Xvfb, with the real online client talking to the real web service on loopback (behind the
// scripted front). The match link is not part of these cases: the test marks the game online
// itself, as the link's bring-up does. Clicks go through the button stage's touch entry points.

#include "Audio.hpp"
#include "audio/Music.hpp"
#include "files/FileHandle.hpp"
#include "game/GameGLSupport.hpp"
#include "game/OfflineServices.hpp"
#include "game/menus/GameMenus.hpp"
#include "game/online/OnlineClient.hpp"
#include "game/online/OnlineServerSupport.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/ImageButton.hpp"
#include "scene/ui/TextButton.hpp"
#include "scene/ui/TextField.hpp"
#include "utils/AllocationCounter.hpp"
#include "utils/Text.hpp"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

// The HTTP client of the service support, and the pages the game asks the system browser to open.
class BrowsingNet : public zid::Net
{
public:
    explicit BrowsingNet(zid::Net& http_) : http(http_) {}
    void sendHttpRequest(HttpRequest& request, HttpResponseListener& listener) override
    {
        http.sendHttpRequest(request, listener);
    }
    bool openURI(std::u16string_view uri) override
    {
        opened.emplace_back(uri);
        return browserStarts;
    }
    zid::Net& http;
    std::vector<std::u16string> opened;
    bool browserStarts = true;
};

// The real music, its releases and loop settings counted.
class CountedMusic : public zid::Music
{
public:
    CountedMusic(std::unique_ptr<zid::Music> real_, int& disposed_, int& looping_)
        : real(std::move(real_)), disposed(disposed_), looping(looping_)
    {
    }
    void play() override { real->play(); }
    void stop() override { real->stop(); }
    bool isPlaying() const override { return real->isPlaying(); }
    void setLooping(bool loop) override
    {
        looping += loop ? 1 : 0;
        real->setLooping(loop);
    }
    void dispose() override
    {
        ++disposed;
        real->dispose();
    }

private:
    std::unique_ptr<zid::Music> real;
    int& disposed;
    int& looping;
};

// Counts as CountingAudio does and keeps the name of every music file loaded.
class MusicNamesAudio : public testing::CountingAudio
{
public:
    using CountingAudio::CountingAudio;
    std::unique_ptr<zid::Music> newMusic(const zid::FileHandle& file) override
    {
        pieces.push_back(file.name());
        return std::make_unique<CountedMusic>(CountingAudio::newMusic(file), disposed, looping);
    }
    std::vector<std::u16string> pieces;
    int disposed = 0;
    int looping = 0;
};

// The offline link, counting its closes.
class CountingLink : public OfflineMatchLink
{
public:
    void close() override { ++closes; }
    static inline int closes = 0;
};

// What Quit handed to the process end, whether the write in flight had been answered then and
// whether the match link had been closed.
struct QuitRecord
{
    std::optional<int> status;
    bool writesOpen = false;
    bool linkClosed = false;
};
QuitRecord quitRecord;

void recordQuit(int status)
{
    quitRecord.status = status;
    // A look without waiting: any write not yet answered.
    quitRecord.writesOpen = !Skyloftball::onlineService().flushPendingWrites(0);
    quitRecord.linkClosed = CountingLink::closes > 0;
}

using Colour = std::optional<zid::Color>;

// One text button as a table row expects it.
struct ButtonRow
{
    std::u16string text;
    float x;
    float y;
    const Colour* color;
    const Colour* over;
};

class MainMenuGL : public testing::RunningGameGLTest, protected test::ScriptedService
{
protected:
    void SetUp() override
    {
        RunningGameGLTest::SetUp();
        zid::Zid::audio = &musicAudio;
        startService();
        browsing = std::make_unique<BrowsingNet>(*net);
        zid::Zid::net = browsing.get();
        ann = service.addPlayer("ann");
        // create() reads the settings: none from a file, the site from the environment.
        ::setenv("SKYLOFTBALL_SETTINGS", "/nonexistent/settings.properties", 1);
        ::setenv("SKYLOFTBALL_TOLVANESITE", zid::toUtf8(settings().tolvaneSite).c_str(), 1);
        ::unsetenv("SKYLOFTBALL_GAMEPAGE");
        ::unsetenv("SKYLOFTBALL_MAKERSITE");
        quitRecord = {};
        previousQuit = GameMenus::quitProcess;
        GameMenus::quitProcess = recordQuit;
    }

    void TearDown() override
    {
        net->client.dispose();
        app.runPending();
        RunningGameGLTest::TearDown();
        front->stop();
        zid::Zid::net = nullptr;
        GameMenus::quitProcess = previousQuit;
        ::unsetenv("SKYLOFTBALL_SETTINGS");
        ::unsetenv("SKYLOFTBALL_TOLVANESITE");
        Skyloftball::noSave = false;
        Skyloftball::hspl = 0;
        Skyloftball::secs = 0;
        Skyloftball::notSavedFrames = 0;
    }

    // The game with the real online client and the menus, online, at its signed-out menu.
    void start(CommandLine::Options options = {})
    {
        Skyloftball::seedRandom(7);
        Services services;
        services.online = std::make_unique<OnlineClient>(*browsing, settings());
        services.menus = std::make_unique<GameMenus>();
        services.link = std::make_unique<CountingLink>();
        CountingLink::closes = 0;
        game = std::make_unique<Skyloftball>(options, std::move(services));
        game->create();
        game->resize(640, 480);
        Skyloftball::internetConnection = true;
        ASSERT_TRUE(frameUntil([] { return Skyloftball::scene == 1 && Skyloftball::mainMenuSetup_; }));
        ASSERT_FALSE(Skyloftball::signedIn());
    }

    // Signs in as ann with the code typed into the field and waits for the signed-in menu and for
    // every request of the sign-in to be answered: the profile's reads and the colour writes of a
    // profile that holds none (ann's), which go out with the last reads. An answered request was
    // recorded by the front, so a count taken afterwards holds none of the sign-in's requests late.
    void signIn()
    {
        ASSERT_NE(Skyloftball::LUMCodeTextField, nullptr);
        Skyloftball::LUMCodeTextField->setText(zid::fromUtf8(ann.code));
        ASSERT_NE(button(u"Enter Code"), nullptr);
        click(*button(u"Enter Code"));
        ASSERT_TRUE(frameUntil(
            []
            {
                return Skyloftball::signedIn() && Skyloftball::mainMenuSetup_ &&
                       Skyloftball::loadingData.empty() && Skyloftball::savingData.empty();
            },
            10000));
    }

    // Frames (with the posted tasks) until `done`; false after `millis`.
    bool frameUntil(const std::function<bool()>& done, int millis = 5000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
        while (std::chrono::steady_clock::now() < until)
        {
            frame();
            if (done())
            {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // The text buttons on the button stage in their order.
    static std::vector<zid::TextButton*> textButtons()
    {
        std::vector<zid::TextButton*> found;
        const auto& actors = Skyloftball::screen->getActors();
        for (int32_t i = 0; i < actors.size; ++i)
        {
            if (auto* button = dynamic_cast<zid::TextButton*>(actors.get(i)))
            {
                found.push_back(button);
            }
        }
        return found;
    }

    static zid::TextButton* button(std::u16string_view text)
    {
        for (zid::TextButton* b : textButtons())
        {
            if (b->getText().view() == text)
            {
                return b;
            }
        }
        return nullptr;
    }

    template <typename T> static std::vector<T*> actorsOf()
    {
        std::vector<T*> found;
        const auto& actors = Skyloftball::screen->getActors();
        for (int32_t i = 0; i < actors.size; ++i)
        {
            if (auto* a = dynamic_cast<T*>(actors.get(i)))
            {
                found.push_back(a);
            }
        }
        return found;
    }

    // Every row's button in the table's order, at its corner, in its colours.
    static void expectButtons(const std::vector<ButtonRow>& rows)
    {
        const std::vector<zid::TextButton*> shown = textButtons();
        ASSERT_EQ(shown.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
        {
            SCOPED_TRACE(zid::toUtf8(rows[i].text));
            const zid::TextButton& b = *shown[i];
            EXPECT_EQ(b.getText().view(), rows[i].text);
            EXPECT_FLOAT_EQ(b.getX(), rows[i].x);
            EXPECT_FLOAT_EQ(b.getY(), rows[i].y);
            const auto* style = b.getStyle();
            ASSERT_NE(style->fontColor, nullptr);
            ASSERT_TRUE(rows[i].color->has_value());
            EXPECT_EQ(*style->fontColor, **rows[i].color);
            ASSERT_NE(style->overFontColor, nullptr);
            EXPECT_EQ(*style->overFontColor, **rows[i].over);
        }
    }

    // Clicks the button showing `text` and runs the posted tasks; the scene it led to.
    int32_t clickText(std::u16string_view text)
    {
        zid::TextButton* b = button(text);
        EXPECT_NE(b, nullptr) << zid::toUtf8(text);
        if (b == nullptr)
        {
            return -1;
        }
        click(*b);
        return Skyloftball::scene;
    }

    // GL textures alive in the context.
    int liveTextures()
    {
        int live = 0;
        for (int32_t name = 1; name < 4096; ++name)
        {
            live += gl->glIsTexture(name) ? 1 : 0;
        }
        return live;
    }

    // Back to the main menu through the multiplayer menu, as its Back button leads, and the
    // menu's rebuild.
    void backToMenu()
    {
        Skyloftball::changeScene(18);
        frame();
        Skyloftball::changeScene(1);
        ASSERT_TRUE(frameUntil([] { return Skyloftball::mainMenuSetup_; }));
    }

    MusicNamesAudio musicAudio{realAudio.get()};
    std::unique_ptr<BrowsingNet> browsing;
    server::test::Player ann;
    void (*previousQuit)(int) = nullptr;
};

using S = Skyloftball;

// --- The buttons of each state.

TEST_F(MainMenuGL, signedOutMenuHasItsButtonsTheFieldAndTheLogo)
{
    start();
    expectButtons({
        {u"How To Play", 220, 250, &S::col, &S::col3},
        {u"Enter Code", 405, 90, &S::col4, &S::col},
        {u"Open LUMcode File", 220, 210, &S::frisbeeCol, &S::col2},
        // Where the signed-in menu has "Save LUMCode File".
        {u"Quit", 220, 170, &S::col2, &S::col3},
        {u"No Save: Off", 10, 10, &S::col, &S::col3},
        {u"Mute: Off", 530, 10, &S::col2, &S::col4},
    });
    // The code field: empty, a password field, at (240, 40), not focused.
    const auto fields = actorsOf<zid::TextField>();
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0], S::LUMCodeTextField);
    EXPECT_TRUE(fields[0]->getText().empty());
    EXPECT_TRUE(fields[0]->isPasswordMode());
    EXPECT_FLOAT_EQ(fields[0]->getX(), 240);
    EXPECT_FLOAT_EQ(fields[0]->getY(), 40);
    ASSERT_NE(fields[0]->getStyle().fontColor, nullptr);
    EXPECT_EQ(*fields[0]->getStyle().fontColor, *S::col4);
    EXPECT_NE(S::screen->getKeyboardFocus(), fields[0]);
    // The logo: 180 by 130 at (30, 50).
    const auto logos = actorsOf<zid::ImageButton>();
    ASSERT_EQ(logos.size(), 1u);
    EXPECT_FLOAT_EQ(logos[0]->getX(), 30);
    EXPECT_FLOAT_EQ(logos[0]->getY(), 50);
    EXPECT_FLOAT_EQ(logos[0]->getWidth(), 180);
    EXPECT_FLOAT_EQ(logos[0]->getHeight(), 130);
}

TEST_F(MainMenuGL, signedInMenuHasItsButtonsAndWelcomesThePlayer)
{
    start();
    signIn();
    expectButtons({
        {u"Single Player", 220, 330, &S::frisbeeCol, &S::col},
        {u"Two Player", 220, 290, &S::col4, &S::col2},
        {u"How To Play", 220, 250, &S::col, &S::col3},
        {u"Welcome,\nann\n (Sign Out)", 50, 250, &S::col4, &S::col3},
        {u"Open LUMcode File", 220, 210, &S::frisbeeCol, &S::col2},
        {u"Save LUMCode File", 220, 170, &S::col3, &S::frisbeeCol},
        {u"Notifications", 220, 130, &S::col, &S::col4},
        {u"Quit", 220, 90, &S::col2, &S::col3},
        {u"No Save: Off", 10, 10, &S::col, &S::col3},
        {u"Mute: Off", 530, 10, &S::col2, &S::col4},
    });
    EXPECT_TRUE(actorsOf<zid::TextField>().empty());
    EXPECT_EQ(actorsOf<zid::ImageButton>().size(), 1u);
}

TEST_F(MainMenuGL, offlineTheMenuHasNothingToPress)
{
    start();
    S::internetConnection = false;
    backToMenu();
    const int made = musicAudio.musicMade;
    EXPECT_TRUE(S::screen->getActors().size == 0);
    for (int i = 0; i < 20; ++i)
    {
        frame();
    }
    EXPECT_EQ(musicAudio.musicMade, made);
}

// The scene buttons of both states, each from a fresh menu.
TEST_F(MainMenuGL, sceneButtonsLeadToTheirScenes)
{
    start();
    signIn();
    struct Row
    {
        std::u16string_view text;
        int32_t scene;
    };
    for (const Row& row :
         {Row{u"Two Player", 18}, Row{u"Open LUMcode File", 9}, Row{u"Save LUMCode File", 10}})
    {
        SCOPED_TRACE(zid::toUtf8(row.text));
        EXPECT_EQ(clickText(row.text), row.scene);
        backToMenu();
    }
    S::notificationInd = 3;
    S::notificationPage = 2;
    EXPECT_EQ(clickText(u"Notifications"), 43);
    EXPECT_EQ(S::notificationInd, 0);
    EXPECT_EQ(S::notificationPage, 0);
}

TEST_F(MainMenuGL, singlePlayerStartsAfterTheHighestLevelPassed)
{
    start();
    signIn();
    S::hspl = 7;
    EXPECT_EQ(clickText(u"Single Player"), 4);
    EXPECT_EQ(S::singlePlayerLevel, 8);
}

TEST_F(MainMenuGL, howToPlayAndTheLogoOpenTheirPagesAndTheMenuStays)
{
    start();
    const std::u16string site = settings().tolvaneSite;
    EXPECT_EQ(clickText(u"How To Play"), 1);
    const auto logos = actorsOf<zid::ImageButton>();
    ASSERT_EQ(logos.size(), 1u);
    click(*logos[0]);
    EXPECT_EQ(S::scene, 1);
    EXPECT_EQ(browsing->opened, (std::vector<std::u16string>{site + u"/skyloftball", site}));
    // Both come from the settings when they name pages.
    ::setenv("SKYLOFTBALL_GAMEPAGE", "https://game.example/how", 1);
    ::setenv("SKYLOFTBALL_MAKERSITE", "https://maker.example", 1);
    S::onlineService().start();
    ::unsetenv("SKYLOFTBALL_GAMEPAGE");
    ::unsetenv("SKYLOFTBALL_MAKERSITE");
    browsing->opened.clear();
    clickText(u"How To Play");
    click(*logos[0]);
    EXPECT_EQ(browsing->opened,
              (std::vector<std::u16string>{u"https://game.example/how", u"https://maker.example"}));
}

// Where no browser starts, one line tells the player the address; where one starts, nothing.
TEST_F(MainMenuGL, aPageNoBrowserOpensIsLoggedWithItsAddress)
{
    start();
    const std::u16string site = settings().tolvaneSite;
    const auto warnings = [this]
    {
        std::vector<std::u16string> found;
        for (const auto& line : app.lines)
        {
            if (line.tag == u"Warning")
            {
                found.push_back(line.message);
            }
        }
        return found;
    };
    clickText(u"How To Play");
    EXPECT_TRUE(warnings().empty());
    browsing->browserStarts = false;
    clickText(u"How To Play");
    const auto logos = actorsOf<zid::ImageButton>();
    ASSERT_EQ(logos.size(), 1u);
    click(*logos[0]);
    const std::vector<std::u16string> lines = warnings();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with(u" " + site + u"/skyloftball")) << zid::toUtf8(lines[0]);
    EXPECT_TRUE(lines[1].ends_with(u" " + site)) << zid::toUtf8(lines[1]);
    EXPECT_EQ(S::scene, 1);
}

// Typed characters show as the password character, which the field's font draws as a glyph of its
// own: without one the box for missing characters would show.
TEST_F(MainMenuGL, theCodeFieldShowsABulletPerCharacterTyped)
{
    start();
    zid::TextField& field = *S::LUMCodeTextField;
    click(field);
    ASSERT_EQ(S::screen->getKeyboardFocus(), &field);
    for (const char16_t c : std::u16string_view(u"abc"))
    {
        S::screen->keyTyped(c);
    }
    EXPECT_EQ(field.getText(), u"abc");
    EXPECT_EQ(field.getDisplayText(), std::u16string(3, zid::TextField::BULLET));
    const zid::BitmapFont::BitmapFontData& data = field.getStyle().font->getData();
    const zid::BitmapFont::Glyph* bullet = data.getGlyph(zid::TextField::BULLET);
    ASSERT_NE(bullet, nullptr);
    EXPECT_NE(bullet, data.missingGlyph.get());
    EXPECT_GT(bullet->width, 0);
    // Three dots on the panel, without the blinking cursor; the picture leaves out the panel's
    // rounded corners, where the attract match shows through, and the foot of "Quit" above.
    S::screen->setKeyboardFocus(nullptr);
    frame();
    expectGoldenRegion("code_field_bullets", 240, 60, 150, 105);
}

TEST_F(MainMenuGL, signOutLeadsToTheSignedOutMenu)
{
    start();
    signIn();
    EXPECT_EQ(clickText(u"Welcome,\nann\n (Sign Out)"), 1);
    ASSERT_TRUE(frameUntil([] { return S::mainMenuSetup_; }));
    EXPECT_FALSE(S::signedIn());
    EXPECT_NE(button(u"Enter Code"), nullptr);
}

// --- Enter Code.

TEST_F(MainMenuGL, aRejectedCodeShowsItsNoticeOnce)
{
    start();
    S::LUMCodeTextField->setText(u"not-a-code");
    clickText(u"Enter Code");
    ASSERT_TRUE(frameUntil([] { return S::mainMenuSetup_ && button(u"Enter Code") == nullptr; }));
    // The notice stands where Enter Code stood, and keeps its action; the field is new and empty.
    const auto buttons = textButtons();
    ASSERT_GE(buttons.size(), 2u);
    zid::TextButton* notice = buttons[1];
    EXPECT_FLOAT_EQ(notice->getX(), 405);
    EXPECT_FLOAT_EQ(notice->getY(), 90);
    EXPECT_FALSE(notice->getText().view().empty());
    EXPECT_TRUE(S::lumcodeError.empty());
    EXPECT_TRUE(S::LUMCodeTextField->getText().empty());
    // Leaving and coming back shows Enter Code again.
    ASSERT_EQ(clickText(u"Open LUMcode File"), 9);
    backToMenu();
    EXPECT_NE(button(u"Enter Code"), nullptr);
    // The notice's button still sends the code: another rejection, another notice.
    S::LUMCodeTextField->setText(u"still-not-a-code");
    clickText(u"Enter Code");
    ASSERT_TRUE(frameUntil([] { return S::mainMenuSetup_ && button(u"Enter Code") == nullptr; }));
}

// --- The toggles.

TEST_F(MainMenuGL, startedMutedAndWithoutSavingTheTogglesSaySoAndFlip)
{
    CommandLine::Options options;
    options.muted = true;
    options.noSave = true;
    start(options);
    ASSERT_NE(button(u"Mute: On"), nullptr);
    ASSERT_NE(button(u"No Save: On"), nullptr);
    for (int i = 0; i < 10; ++i)
    {
        frame();
    }
    EXPECT_EQ(musicAudio.musicMade, 0);

    // Turning Mute off is silent (the click hears the muted game); the next frame plays music.
    const int plays = musicAudio.plays;
    click(*button(u"Mute: On"));
    EXPECT_FALSE(S::muted);
    EXPECT_EQ(button(u"Mute: On"), nullptr);
    ASSERT_NE(button(u"Mute: Off"), nullptr);
    EXPECT_EQ(musicAudio.plays, plays);
    frame();
    ASSERT_EQ(musicAudio.pieces.size(), 1u);
    ASSERT_NE(S::titleMusic, nullptr);
    EXPECT_TRUE(S::titleMusic->isPlaying());
    // Turning it on clicks and stops the piece.
    click(*button(u"Mute: Off"));
    EXPECT_TRUE(S::muted);
    EXPECT_EQ(musicAudio.plays, plays + 1);
    EXPECT_FALSE(S::titleMusic->isPlaying());
    ASSERT_NE(button(u"Mute: On"), nullptr);
    for (int i = 0; i < 5; ++i)
    {
        frame();
    }
    EXPECT_EQ(musicAudio.pieces.size(), 1u);

    // No Save: the click sends nothing; later writes are sent again.
    const size_t before = front->recordings().size();
    click(*button(u"No Save: On"));
    EXPECT_FALSE(S::noSave);
    ASSERT_NE(button(u"No Save: Off"), nullptr);
    EXPECT_TRUE(S::savingData.empty());
    EXPECT_EQ(front->recordings().size(), before);
    dynamic_cast<OnlineClient&>(S::onlineService()).updateData(u"teamsize", 4);
    EXPECT_FALSE(S::savingData.empty());
    EXPECT_TRUE(front->waitForRecordings(before + 1, 5000));
    click(*button(u"No Save: Off"));
    EXPECT_TRUE(S::noSave);
    ASSERT_TRUE(frameUntil([] { return S::savingData.empty(); }));
    dynamic_cast<OnlineClient&>(S::onlineService()).updateData(u"teamsize", 5);
    EXPECT_TRUE(S::savingData.empty());
}

// --- The title music.

TEST_F(MainMenuGL, titleMusicPlaysOnePieceAtATimeInItsOrder)
{
    start();
    const std::vector<std::u16string> expected = {u"Title Music Slow.ogg", u"End Part Slow.ogg",
                                                  u"Title Music Slow.ogg", u"End Part Slow.ogg"};
    // A piece plays on: the frames while it plays load nothing.
    frame();
    ASSERT_EQ(musicAudio.pieces.size(), 1u);
    for (int i = 0; i < 10; ++i)
    {
        frame();
    }
    ASSERT_EQ(musicAudio.pieces.size(), 1u);
    // Each end (here a stop) lets the next frame load the next piece.
    while (musicAudio.pieces.size() < 28)
    {
        ASSERT_NE(S::titleMusic, nullptr);
        S::titleMusic->stop();
        frame();
    }
    EXPECT_EQ(std::vector<std::u16string>(musicAudio.pieces.begin(), musicAudio.pieces.begin() + 4),
              expected);
    EXPECT_EQ(musicAudio.pieces[9], u"Title Music Medium.ogg");
    EXPECT_EQ(musicAudio.pieces[26], u"End Part Fast.ogg");
    EXPECT_EQ(musicAudio.pieces[27], u"Title Music Slow.ogg");
    // Every piece replaced was released; none loops.
    EXPECT_EQ(musicAudio.disposed, 27);
    EXPECT_EQ(musicAudio.looping, 0);
    // Leaving stops the piece; coming back starts over.
    S::changeScene(18);
    frame();
    EXPECT_FALSE(S::titleMusic->isPlaying());
    backToMenu();
    frame();
    EXPECT_EQ(musicAudio.pieces.back(), u"Title Music Slow.ogg");
}

// --- Quit.

TEST_F(MainMenuGL, quitWaitsForTheWriteInFlightThenEndsWithZero)
{
    start();
    signIn();
    const size_t before = front->recordings().size();
    dynamic_cast<OnlineClient&>(S::onlineService()).updateData(u"teamsize", 6);
    ASSERT_FALSE(S::savingData.empty());
    clickText(u"Quit");
    ASSERT_TRUE(quitRecord.status.has_value());
    EXPECT_EQ(*quitRecord.status, 0);
    EXPECT_EQ(front->recordings().size(), before + 1);
    EXPECT_FALSE(quitRecord.writesOpen);
    // The match session is closed before the end, so that the server frees it at once.
    EXPECT_TRUE(quitRecord.linkClosed);
}

TEST_F(MainMenuGL, quitSignedOutEndsWithZero)
{
    start();
    clickText(u"Quit");
    ASSERT_TRUE(quitRecord.status.has_value());
    EXPECT_EQ(*quitRecord.status, 0);
    EXPECT_TRUE(quitRecord.linkClosed);
}

// --- Rebuilds.

TEST_F(MainMenuGL, rebuildsLoadNoFontOrTexture)
{
    start();
    signIn();
    backToMenu();
    const int textures = liveTextures();
    for (int i = 0; i < 200; ++i)
    {
        backToMenu();
    }
    EXPECT_EQ(liveTextures(), textures);
}

TEST_F(MainMenuGL, steadyMenuFramesAllocateNothing)
{
    start();
    signIn();
    for (int32_t scene : {1, 18, 19})
    {
        SCOPED_TRACE(scene);
        if (scene != 1)
        {
            S::changeScene(scene);
        }
        for (int i = 0; i < 30; ++i)
        {
            frame();
        }
        long allocations = 0;
        for (int i = 0; i < 30; ++i)
        {
            now += StepClock::NANOS_PER_SECOND / 60 + 1;
            app.runPosted();
            alloccount::CountAllocations counting;
            game->render();
            allocations += counting.count();
        }
        EXPECT_EQ(allocations, 0);
    }
}

// --- Scenes 18 and 19.

TEST_F(MainMenuGL, multiplayerMenusHaveTheirButtonsAndBackLeadsUp)
{
    start();
    signIn();
    ASSERT_EQ(clickText(u"Two Player"), 18);
    frame();
    expectButtons({
        {u"Offline Multiplayer", 160, 290, &S::frisbeeCol, &S::col3},
        {u"Online Multiplayer", 160, 240, &S::col4, &S::col2},
        {u"Online Leaderboard", 160, 190, &S::col, &S::frisbeeCol},
        {u"Back", 260, 40, &S::col3, &S::col},
    });
    // Built once per visit.
    const auto first = textButtons();
    frame();
    EXPECT_EQ(textButtons(), first);
    struct Row
    {
        std::u16string_view text;
        int32_t scene;
    };
    for (const Row& row : {Row{u"Offline Multiplayer", 3}, Row{u"Online Leaderboard", 20}})
    {
        SCOPED_TRACE(zid::toUtf8(row.text));
        EXPECT_EQ(clickText(row.text), row.scene);
        S::changeScene(18);
        frame();
    }
    ASSERT_EQ(clickText(u"Online Multiplayer"), 19);
    frame();
    expectButtons({
        {u"Create Match", 190, 360, &S::frisbeeCol, &S::col3},
        {u"Add Tournament", 190, 310, &S::col, &S::col4},
        {u"Join Match", 190, 260, &S::col4, &S::col2},
        {u"Join Tournament", 190, 210, &S::col2, &S::frisbeeCol},
        {u"Your Matches", 190, 160, &S::col, &S::col4},
        {u"Your Tournaments", 190, 110, &S::frisbeeCol, &S::col2},
        {u"Back", 260, 40, &S::col3, &S::col},
    });
    for (const Row& row :
         {Row{u"Create Match", 22}, Row{u"Add Tournament", 33}, Row{u"Join Match", 28},
          Row{u"Join Tournament", 32}, Row{u"Your Matches", 29}, Row{u"Your Tournaments", 39}})
    {
        SCOPED_TRACE(zid::toUtf8(row.text));
        EXPECT_EQ(clickText(row.text), row.scene);
        S::changeScene(19);
        frame();
    }
    ASSERT_EQ(clickText(u"Back"), 18);
    frame();
    ASSERT_EQ(clickText(u"Back"), 1);
    ASSERT_TRUE(frameUntil([] { return S::mainMenuSetup_; }));
    EXPECT_NE(button(u"Two Player"), nullptr);
}

TEST_F(MainMenuGL, multiplayerMenuTakesTheColoursInForceWhenEntered)
{
    start();
    signIn();
    S::col3 = zid::Color::TEAL;
    S::frisbeeCol = zid::Color::MAROON;
    S::changeScene(18);
    frame();
    const zid::TextButton* offline = button(u"Offline Multiplayer");
    ASSERT_NE(offline, nullptr);
    EXPECT_EQ(*offline->getStyle()->fontColor, zid::Color::MAROON);
    EXPECT_EQ(*offline->getStyle()->overFontColor, zid::Color::TEAL);
}

} // namespace
} // namespace skyloftball
