// The main menu's online states: the code field, the logo, the buttons of the signed-out and the
// signed-in menu with their actions, the No Save and Mute toggles and the title music.

#include "Application.hpp"
#include "Audio.hpp"
#include "Files.hpp"
#include "Net.hpp"
#include "Zid.hpp"
#include "audio/Music.hpp"
#include "backends/desktop/Platform.hpp"
#include "files/FileHandle.hpp"
#include "game/ScreenListeners.hpp"
#include "game/Skyloftball.hpp"
#include "game/menus/GameMenus.hpp"
#include "game/online/GameSettings.hpp"
#include "game/online/OnlineClient.hpp"
#include "game/online/SignIn.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/ImageButton.hpp"
#include "scene/ui/TextButton.hpp"
#include "scene/ui/TextField.hpp"
#include "scene/utils/TiledDrawable.hpp"

#include <functional>
#include <string>
#include <utility>

namespace skyloftball
{

void (*GameMenus::quitProcess)(int status) = [](int status) { zid::Platform::exitNow(status); };

namespace
{

// The first build of the toggles and their listeners take their captions from these same
// constants, so a rebuilt button reads like a pressed one.
constexpr std::u16string_view NO_SAVE_ON = u"No Save: On";
constexpr std::u16string_view NO_SAVE_OFF = u"No Save: Off";
constexpr std::u16string_view MUTE_ON = u"Mute: On";
constexpr std::u16string_view MUTE_OFF = u"Mute: Off";
constexpr std::u16string_view ENTER_CODE = u"Enter Code";
// Last valid counter: three runs of nine pieces, numbered 0 to 26. titlePiece() checks against it
// and mainMenu() wraps on it, so the two must agree.
constexpr int32_t LAST_PIECE = 26;

// The menu stays either way; where no browser starts, one line gives the address so that the
// player can open it by hand.
void openPage(const std::u16string& address)
{
    // The tests run left to right: openURI is tried only with a net backend and a non-empty
    // address, and the line is logged only after it has returned false.
    if (zid::Zid::net != nullptr && !address.empty() && !zid::Zid::net->openURI(address) &&
        zid::Zid::app != nullptr)
    {
        zid::Zid::app->log(u"Warning", u"No web browser could be started; the page is " + address);
    }
}

// The writes still on their way get a moment to reach the service and the match link closes its
// session (close_notify: the server frees it now, not a day later); then the process ends with
// status 0 at once, without the rest of the application's shutdown.
void quit()
{
    Skyloftball::onlineService().flushPendingWrites(2000);
    Skyloftball::matchLink().close();
    GameMenus::quitProcess(0);
}

// The flag flips even when no button is kept; the caption is then chosen from the new value.
class SaveToggle : public zid::ChangeListener
{
public:
    void changed(ChangeEvent&, zid::Actor*) override
    {
        Skyloftball::noSave = !Skyloftball::noSave;
        if (Skyloftball::noSaveButton != nullptr)
        {
            Skyloftball::noSaveButton->setText(Skyloftball::noSave ? NO_SAVE_ON : NO_SAVE_OFF);
        }
    }
};

// The click sound runs first (it was added first), so it hears the state before the flip.
class VolumeToggle : public zid::ChangeListener
{
public:
    void changed(ChangeEvent&, zid::Actor*) override
    {
        const bool nowMuted = !Skyloftball::muted;
        Skyloftball::muted = nowMuted;
        // Only muting acts on the music here. After unmuting, mainMenu() finds nothing playing and
        // starts the piece secs now points to, so a stopped piece is not resumed: with piece 4 cut
        // off, piece 5 follows.
        if (nowMuted && Skyloftball::titleMusic != nullptr && Skyloftball::titleMusic->isPlaying())
        {
            Skyloftball::titleMusic->stop();
        }
        if (Skyloftball::muteButton != nullptr)
        {
            Skyloftball::muteButton->setText(nowMuted ? MUTE_ON : MUTE_OFF);
        }
    }
};

void addSignedInButtons()
{
    using S = Skyloftball;
    S::addButton(u"Single Player", -40, 40, S::frisbeeCol, S::col, 0.8f,
                 action(
                     []
                     {
                         // Read at the press, not at the build: with hspl at 3 the game starts on
                         // level 4. It is set before the scene change so that scene 4 already
                         // finds it.
                         S::singlePlayerLevel = S::hspl + 1;
                         S::changeScene(4);
                     }));
    S::addButton(u"Two Player", -40, 0, S::col4, S::col2, 0.8f, S::sceneChanger(18));
}

} // namespace

std::u16string_view GameMenus::titlePiece(int32_t counter) noexcept
{
    // The empty view tells mainMenu() to load nothing; the check also keeps the array indexes
    // below in bounds.
    if (counter < 0 || counter > LAST_PIECE)
    {
        return {};
    }
    // Each run of nine: title, end, title, end, end, title, end, end, end.
    static constexpr bool TITLE[9] = {true, false, true, false, false, true, false, false, false};
    static constexpr std::u16string_view TITLES[3] = {u"Title Music Slow.ogg", u"Title Music Medium.ogg",
                                                      u"Title Music Fast.ogg"};
    static constexpr std::u16string_view ENDS[3] = {u"End Part Slow.ogg", u"End Part Medium.ogg",
                                                    u"End Part Fast.ogg"};
    // The quotient picks the speed and the remainder the place in the run. Counter 14 gives run 1,
    // place 5: "Title Music Medium.ogg". Counter 26 gives run 2, place 8: "End Part Fast.ogg".
    const int32_t run = counter / 9;
    return TITLE[counter % 9] ? TITLES[run] : ENDS[run];
}

std::u16string GameMenus::gamePage()
{
    // The pointer form of dynamic_cast gives null for another kind of service, which leads to the
    // fallback below.
    if (const auto* client = dynamic_cast<const OnlineClient*>(&Skyloftball::onlineService()))
    {
        return client->gamePage();
    }
    return Skyloftball::tolvaneSite + std::u16string(GameSettings::GAME_PAGE_PATH);
}

std::u16string GameMenus::makerSite()
{
    if (const auto* client = dynamic_cast<const OnlineClient*>(&Skyloftball::onlineService()))
    {
        return client->makerSite();
    }
    return Skyloftball::tolvaneSite;
}

void GameMenus::addTextField(std::unique_ptr<zid::TextField> field)
{
    // Ownership moves to the scene owner here and `field` is empty afterwards, so the lines below
    // work through the returned pointer.
    zid::TextField* kept = Skyloftball::sceneOwner.keep(std::move(field));
    kept->setPosition(Skyloftball::calculateCoord(-20, true), Skyloftball::calculateCoord(-250, false));
    Skyloftball::LUMCodeTextField = kept;
    Skyloftball::screen->addActor(kept);
}

std::unique_ptr<zid::ChangeListener> GameMenus::volumeControl()
{
    return std::make_unique<VolumeToggle>();
}

std::unique_ptr<zid::ChangeListener> GameMenus::saveControl()
{
    return std::make_unique<SaveToggle>();
}

void GameMenus::addBottomButtons()
{
    using S = Skyloftball;
    // The captions come from the current flags, so the toggles keep showing the right state when
    // the menu is rebuilt.
    S::noSaveButton =
        S::addButton(S::noSave ? NO_SAVE_ON : NO_SAVE_OFF, -250, -280, S::col, S::col3, 0.6f, saveControl());
    S::muteButton =
        S::addButton(S::muted ? MUTE_ON : MUTE_OFF, 270, -280, S::col2, S::col4, 0.6f, volumeControl());
}

void GameMenus::buildCodeField()
{
    SceneOwner& owner = Skyloftball::sceneOwner;
    // One test stands for all three resources, since they are loaded together. The font is scaled
    // in the same step and not again at later builds.
    if (fieldTexture == nullptr)
    {
        fieldTexture = std::make_unique<zid::Texture>(u"Button2.png");
        cursorTexture = std::make_unique<zid::Texture>(u"cursor.png");
        fieldFont = std::make_unique<zid::BitmapFont>(*zid::Zid::files->internal(Skyloftball::BUTTON_FONT));
        fieldFont->getData().setScale(0.8f);
    }
    // Regions, drawables and style are made anew for each build and go to the scene owner. They
    // point to the textures and font of this object, which must therefore outlive them.
    auto* background = owner.keep(std::make_unique<zid::TextureRegion>(fieldTexture.get(), 80, 20, 290, 155));
    auto* cursor = owner.keep(std::make_unique<zid::TextureRegion>(cursorTexture.get(), 80, 20, 20, 50));
    auto* style = owner.keep(std::make_unique<zid::TextFieldStyle>());
    style->background = owner.keep(std::make_unique<zid::TiledDrawable>(background));
    style->cursor = owner.keep(std::make_unique<zid::TiledDrawable>(cursor));
    style->font = fieldFont.get();
    if (Skyloftball::col4)
    {
        // The style gets its own copy of the colour, so assigning a new value to col4 later does
        // not reach this field.
        style->fontColor = owner.keep(std::make_unique<zid::Color>(*Skyloftball::col4));
    }
    auto field = std::make_unique<zid::TextField>(std::u16string_view(), style);
    field->setPasswordMode(true);
    field->setSize(field->getPrefWidth(), field->getPrefHeight());
    // When signed in, the finished field is not handed over: it is freed on return and
    // LUMCodeTextField stays null.
    if (!Skyloftball::signedIn())
    {
        addTextField(std::move(field));
    }
}

void GameMenus::buildLogoButton()
{
    SceneOwner& owner = Skyloftball::sceneOwner;
    if (logoTexture == nullptr)
    {
        logoTexture = std::make_unique<zid::Texture>(u"MyLogo.png");
    }
    auto* region = owner.keep(std::make_unique<zid::TextureRegion>(logoTexture.get(), 0, 0, 180, 130));
    auto* style = owner.keep(std::make_unique<zid::ImageButtonStyle>());
    style->imageUp = owner.keep(std::make_unique<zid::TiledDrawable>(region));
    auto button = std::make_unique<zid::ImageButton>(style);
    button->setSize(button->getPrefWidth(), button->getPrefHeight());
    // The address is worked out at the press, so it follows the service in use at that time.
    Skyloftball::addButton(std::move(button), 30, 50, action([] { openPage(makerSite()); }));
}

void GameMenus::mainMenuSetup()
{
    using S = Skyloftball;
    MainMenu::mainMenuSetup();
    // These may still point to widgets of an earlier build. They are cleared before the offline
    // return, so the toggles' null checks hold there too.
    S::LUMCodeTextField = nullptr;
    S::noSaveButton = nullptr;
    S::muteButton = nullptr;
    if (!S::internetConnection)
    {
        return;
    }
    const bool signedIn = S::signedIn();
    if (signedIn)
    {
        addSignedInButtons();
    }
    S::addButton(u"How To Play", -40, -40, S::col, S::col3, 0.8f, action([] { openPage(gamePage()); }));
    buildLogoButton();
    if (!signedIn)
    {
        // The view points into lumcodeError, so the string may be cleared only after this call.
        S::addButton(S::lumcodeError.empty() ? ENTER_CODE : std::u16string_view(S::lumcodeError), 145, -200,
                     S::col4, S::col, 0.6f, std::make_unique<EnterCodeListener>());
        // The notice shows on this build only.
        S::lumcodeError.clear();
    }
    buildCodeField();
    if (signedIn)
    {
        // Holds the loaded name while the text is put together. With no name the caption is
        // "Welcome,", an empty line and " (Sign Out)".
        const auto user = S::name.load();
        std::u16string welcome = u"Welcome,\n";
        welcome += user != nullptr ? *user : std::u16string();
        welcome += u"\n (Sign Out)";
        // The welcome text is itself the sign-out button: pressing it signs in with the UNSET
        // name.
        S::addButton(welcome, -210, -40, S::col4, S::col3, 0.7f,
                     action([] { S::signIn(std::u16string(S::UNSET)); }));
    }
    S::addButton(u"Open LUMcode File", -40, -80, S::frisbeeCol, S::col2, 0.8f, S::sceneChanger(9));
    if (signedIn)
    {
        S::addButton(u"Save LUMCode File", -40, -120, S::col3, S::frisbeeCol, 0.8f, S::sceneChanger(10));
        S::addButton(u"Notifications", -40, -160, S::col, S::col4, 0.8f,
                     action(
                         []
                         {
                             // Both positions go back to 0 before the change, so scene 43 does not
                             // start from those of an earlier visit.
                             S::notificationInd = 0;
                             S::notificationPage = 0;
                             S::changeScene(43);
                         }));
        S::addButton(u"Quit", -40, -200, S::col2, S::col3, 0.8f, action(quit));
    }
    else
    {
        // Signed out, the two rows above Quit are absent, so it moves up from -200 to -120.
        S::addButton(u"Quit", -40, -120, S::col2, S::col3, 0.8f, action(quit));
    }
    addBottomButtons();
}

void GameMenus::mainMenu()
{
    using S = Skyloftball;
    S::clearScreen(S::screenCol);
    // True when nothing has been started yet or the last piece has stopped. While a piece plays,
    // the block is skipped and secs stays put.
    if (S::internetConnection && !S::muted && (S::titleMusic == nullptr || !S::titleMusic->isPlaying()))
    {
        const std::u16string_view piece = titlePiece(S::secs);
        if (!piece.empty())
        {
            // One piece at a time: the one replaced is released first.
            if (S::titleMusic != nullptr)
            {
                S::titleMusic->dispose();
                S::titleMusic.reset();
            }
            S::titleMusic = zid::Zid::audio->newMusic(*zid::Zid::files->internal(piece));
        }
        // With secs out of range no piece was loaded, and a piece still held from before is played
        // again.
        if (S::titleMusic != nullptr)
        {
            // Looping would keep isPlaying() true and the next piece would never be reached.
            S::titleMusic->setLooping(false);
            S::titleMusic->play();
        }
        // secs serves here as the piece counter: 25 goes to 26, and 26 goes back to 0. A value
        // above the range also returns to 0.
        S::secs = S::secs + 1 > LAST_PIECE ? 0 : S::secs + 1;
    }
    // Runs on each frame, whether or not there is a connection or sound.
    S::matches().twoPlayerGame();
}

} // namespace skyloftball
