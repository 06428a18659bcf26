// The frame: presence and pending answers, the overlays, the main-menu gate, widget visibility,
// the game steps, the scene table and the notice gate; and the release of the GL and OpenAL
// objects the frame draws and plays with (here rather than beside the life cycle, since it reaches
// the members' views, which stand on the main class).

#include "Application.hpp"
#include "Zid.hpp"
#include "audio/Music.hpp"
#include "game/Skyloftball.hpp"
#include "game/StateTrace.hpp"
#include "game/TeamMember.hpp"
#include "game/base/CodeFile.hpp"
#include "game/base/ReplyListener.hpp"
#include "game/link/LinkDatagrams.hpp"
#include "graphics/Camera.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/BitmapFontCache.hpp"
#include "graphics/g2d/GlyphLayout.hpp"
#include "graphics/g2d/SpriteBatch.hpp"
#include "graphics/glutils/ShapeRenderer.hpp"
#include "scene/Actor.hpp"
#include "scene/Group.hpp"
#include "scene/Stage.hpp"
#include "scene/utils/Disableable.hpp"
#include "utils/Text.hpp"

#include <algorithm>

namespace skyloftball
{

namespace
{

// One builder is constructed on the first call and lives until the program ends, so the sends of
// every frame share it.
DatagramBuilder& datagrams()
{
    static DatagramBuilder builder;
    return builder;
}

void warn(std::u16string_view message)
{
    zid::Zid::app->log(u"Warning", message);
}

// Only the presence of the key counts; a key with an empty value still selects its builder.
bool has(const Skyloftball::Notice& notice, std::u16string_view key)
{
    return notice.values.find(key) != notice.values.end();
}

// Which notice builder the first notice selects; none when no rule applies.
using NoticeBuilder = void (OnlineScreens::*)();

// The first matching test wins, so the order of the tests is the rule. A notice holding both
// "match_id" and "default_winner" gets the match notice, while one holding "default_winner"
// without "match_id" falls through to the tournament notice further down. Moving the plain
// "default_winner" test up would swallow the match case.
NoticeBuilder builderFor(const Skyloftball::Notice& notice)
{
    if (has(notice, u"blocked_match"))
    {
        return &OnlineScreens::addBlockedMatchNotice;
    }
    if (has(notice, u"match_id"))
    {
        if (has(notice, u"default_winner"))
        {
            return &OnlineScreens::addMatchDefaultWinnerNotice;
        }
        if (has(notice, u"warn_player"))
        {
            return &OnlineScreens::addMatchWarning;
        }
        return &OnlineScreens::addMatchNotification;
    }
    if (has(notice, u"coming"))
    {
        return &OnlineScreens::addMatchConfirmation;
    }
    if (has(notice, u"new_hspl"))
    {
        return &OnlineScreens::addNewLevelNotice;
    }
    if (has(notice, u"check_beaten"))
    {
        return &OnlineScreens::addBeatenNotice;
    }
    if (has(notice, u"default_winner"))
    {
        return &OnlineScreens::addTourneyDefaultWinnerNotice;
    }
    if (has(notice, u"tourney_match_bracket_advance"))
    {
        return &OnlineScreens::addTourneyAdvanceNotice;
    }
    if (has(notice, u"winner"))
    {
        return &OnlineScreens::addTourneyWinnerNotice;
    }
    if (has(notice, u"opponent"))
    {
        return &OnlineScreens::addTourneyOpponentNotice;
    }
    return nullptr;
}

// True for negative numbers, for everything above 44, and for 2 and 38: 44 gives false, 45 gives
// true. dispatch() asks this before its switch, so a new ordinary scene numbered above 44 would be
// played as a timed level unless this range changes too.
bool isTimedLevel(int32_t n)
{
    return n < 0 || n > 44 || n == 2 || n == 38;
}

} // namespace

CodeDigest& Skyloftball::codeDigest()
{
    static CodeDigest digest;
    return digest;
}

// The overlay box with its text; false when a colour is missing (the warning is logged).
bool Skyloftball::overlay(std::u16string_view words)
{
    if (!Skyloftball::col)
    {
        warn(Skyloftball::COLOR_WARNING);
        return false;
    }
    // The renderer is created by the first overlay that needs it and kept for the later ones.
    if (overlayShape == nullptr)
    {
        overlayShape = std::make_unique<zid::ShapeRenderer>();
    }
    zid::ShapeRenderer& shape = *overlayShape;
    shape.setProjectionMatrix(Skyloftball::screen2->getCamera().combined);
    shape.begin(zid::ShapeRenderer::ShapeType::Filled);
    shape.setColor(*Skyloftball::col);
    shape.rect(170, 180, 300, 150);
    shape.end();
    // By now the box is already drawn, so a missing second colour leaves an empty box on screen,
    // whereas a missing first colour draws nothing at all. Both return false.
    if (!Skyloftball::col2)
    {
        warn(Skyloftball::COLOR_WARNING);
        return false;
    }
    Skyloftball::text2->setColor(*Skyloftball::col2);
    Skyloftball::outputText(*Skyloftball::text2, words, 178, 285, 1.63f);
    return true;
}

// Lays the text out through the cache, shrinks it if it is wider than maxWidth, then draws it. A
// maxWidth of zero or less turns the fitting off. The scale is set on the font's own data and not
// put back, so whoever uses that font next must set its own, as this method does on entry.
void Skyloftball::outputText(zid::BitmapFontCache& cache, std::u16string_view text_, float x, float y,
                             float scale, float maxWidth)
{
    zid::BitmapFont::BitmapFontData& data = cache.getFont().getData();
    data.setScale(scale);
    // A caller that draws several texts in a row may hold the canvas begun across them.
    const bool own = !canvas->isDrawing();
    if (own)
    {
        canvas->begin();
    }
    const zid::GlyphLayout* layout = &cache.setText(text_, x, y);
    // Rounded glyph positions keep the width from shrinking exactly with the scale: a second
    // narrowing catches what the first leaves over.
    for (int i = 0; i < 3 && maxWidth > 0 && layout->width > maxWidth; ++i)
    {
        // With maxWidth 200 and a width of 250 at scale 1, the first pass gives 0.8. If the text
        // then still measures 201, the second gives 0.8 * 200 / 201 * 0.99, about 0.788. The text
        // must be set again after each change, since the glyphs in the cache were placed at the
        // old scale.
        data.setScale(data.scaleX * maxWidth / layout->width * (i == 0 ? 1.0f : 0.99f));
        layout = &cache.setText(text_, x, y);
    }
    // The observer is told after the fitting, so it gets the width and height that are really
    // drawn.
    if (textObserver != nullptr)
    {
        textObserver->drawn(cache, text_, x, y, layout->width, layout->height);
    }
    cache.draw(*canvas);
    // Only a canvas begun here is ended here; ending a caller's canvas would break the texts it
    // still has to draw.
    if (own)
    {
        canvas->end();
    }
}

void Skyloftball::save()
{
    overlay(u"SAVING...");
}

void Skyloftball::load()
{
    if (overlay(u"LOADING..."))
    {
        zid::Zid::app->log(u"Load", u"Game is loading.");
    }
}

// Clears the whole screen, unlike load(), which puts a box over what is there. A missing text
// colour falls back to white instead of stopping the drawing.
void Skyloftball::load2()
{
    clearScreen(extraCol);
    text2->setColor(extraCol2.value_or(zid::Color::WHITE));
    outputText(*text2, u"LOADING...", 178, 285, 1.63f);
}

// Runs one frame in a fixed order: collect input, send what is pending, settle menu and widgets,
// run the game steps, let dispatch() build and draw the scene, and last draw what must lie on top
// or wait for the scene.
void Skyloftball::render()
{
    // What the last scene change retired goes now, outside any input dispatch.
    sceneOwner.destroyRetired();
    // The input of this frame reached the stages before it: a scene change made there (Escape
    // closing a picture chooser) came after the presses the latch collects now, so they belong to
    // the scene left.
    const bool changedBeforeFrame = sceneChanges != sceneChangesFramed;
    gameStep.beginFrame(zid::Zid::input);
    if (changedBeforeFrame)
    {
        gameStep.getKeys().dropCollected();
    }

    if (titleMusic != nullptr && titleMusic->isPlaying() && scene != 1)
    {
        titleMusic->stop();
    }
    sendPending();
    services.online->resendHeldWrites();
    // Both boxes fill the same rectangle, so the saving box stays away while the "not saved"
    // message is counting down.
    if (notSavedFrames == 0 && !savingData.empty())
    {
        save();
    }
    // Scenes 0 and 1 are left out because gate() shows its own full loading screen there until the
    // main menu is set up.
    if (!loadingData.empty() && scene != 0 && scene != 1)
    {
        load();
    }
    gate();
    showEnabledWidgets();
    gameStep.runSteps(zid::Zid::input);
    // The trace must read sceneChanged before dispatch(), which clears it in most scenes; placed
    // after it, the trace would miss those scene builds.
    if (StateTrace* trace = StateTrace::active())
    {
        trace->frame(gameStep.stepsThisFrame(), scene, sceneChanged, pause_, matchModel);
    }
    dispatch();
    if (notSavedFrames > 0)
    {
        // A write that was refused or lost: the box tells the player for a few seconds. It is
        // drawn over the scene, since every screen clears to the field colour first and would
        // wipe it.
        --notSavedFrames;
        overlay(NOT_SAVED);
    }
    noticeGate();
    // Taken at the end, so changes made while this frame was drawn do not count as made before the
    // next one. If the count is 5 here and an input handler raises it to 6 between frames, the
    // next render() sees the difference and drops the collected presses.
    sceneChangesFramed = sceneChanges;
}

// Called every frame, so a presence datagram is repeated until establishedOnline is set, and each
// answer until its id leaves the map.
void Skyloftball::sendPending()
{
    // The digest of the code goes into every datagram sent here, so without a code there is
    // nothing to send.
    const auto code = lumcode.load();
    if (code == nullptr)
    {
        return;
    }
    const auto user = name.load();
    const bool presence = signedIn() && !establishedOnline;
    // Held from the size check to the last send: the receive thread removes entries under this
    // lock, and a removal in the middle would shift the keys being walked by index.
    std::lock_guard<std::mutex> hold(noticeLock);
    if (!presence && matchesToRespond.size == 0)
    {
        return;
    }
    const std::string_view digest = Skyloftball::codeDigest().of(*code);
    if (presence)
    {
        services.link->sendUdpPacket(datagrams().presence(digest, user.get()));
    }
    // Answers wait for the match server's acknowledgement, which the receive thread takes out
    // of the map under the same lock.
    const auto& keys = matchesToRespond.orderedKeys();
    for (int32_t i = 0; i < keys.size; ++i)
    {
        const int64_t id = keys.get(i);
        services.link->sendUdpPacket(
            datagrams().answer(digest, user.get(), id, matchesToRespond.get(id) == Coming::Yes));
    }
}

// Sets up the main menu once scene 1 has enough loaded objects and shows the loading screen in
// scenes 0 and 1 until then. Entering any other scene clears the flag, so the next return to scene
// 1 sets the menu up again.
void Skyloftball::gate()
{
    const int32_t now = scene;
    if (now == 1 && static_cast<int32_t>(loadedObjects.size()) >= REQUIRED_LOAD_OBJECTS && !mainMenuSetup_)
    {
        services.menus->mainMenuSetup();
    }
    else if (!mainMenuSetup_ && (now == 0 || now == 1))
    {
        load2();
    }
    else if (now != 0 && now != 1 && mainMenuSetup_)
    {
        mainMenuSetup_ = false;
    }
}

// Ties visibility to the disabled state on every frame, so a setVisible() call made elsewhere on
// such a widget is overwritten here. Only direct children of the root are visited, not actors
// nested in groups. Scenes 13 and 14, the fetch and board scenes of the "time" mode, are left
// alone.
void Skyloftball::showEnabledWidgets()
{
    if (screen == nullptr || scene == 13 || scene == 14)
    {
        return;
    }
    auto& children = screen->getRoot().getChildren();
    for (int32_t i = 0; i < children.size; ++i)
    {
        zid::Actor* actor = children.items[static_cast<size_t>(i)];
        if (const auto* disableable = dynamic_cast<const zid::Disableable*>(actor))
        {
            actor->setVisible(!disableable->isDisabled());
        }
    }
}

// Draws a four-word title, each word in its own colour at its own x, with white for a colour that
// is not set, and then runs the actors.
void Skyloftball::chooserFrame(const std::u16string_view (&words)[4], const float (&xs)[4])
{
    clearScreen(screenCol);
    const std::optional<zid::Color>* colours[4] = {&col, &col2, &col3, &col4};
    for (size_t i = 0; i < 4; ++i)
    {
        text->setColor(colours[i]->value_or(zid::Color::WHITE));
        outputText(*text, words[i], xs[i], 450, 1);
    }
    activateActors();
}

// Picks the scene's work in three stages: timed levels, then the board table, then the switch. A
// number caught by an earlier stage never reaches a later one.
void Skyloftball::dispatch()
{
    static constexpr float PAIR_XS[4] = {136, 205, 324, 398};
    static constexpr float YOUR_XS[4] = {106, 175, 269, 393};
    static constexpr float CODE_XS[4] = {106, 205, 239, 378};
    static constexpr std::u16string_view PLAYER_ONE[4] = {u"Set", u"Player", u"One", u"Picture"};
    static constexpr std::u16string_view PLAYER_TWO[4] = {u"Set", u"Player", u"Two", u"Picture"};
    static constexpr std::u16string_view YOUR[4] = {u"Set", u"Your", u"Player", u"Picture"};
    static constexpr std::u16string_view OPEN[4] = {u"Open", u"a", u"LUMCode", u"File"};
    static constexpr std::u16string_view SAVE[4] = {u"Save", u"a", u"LUMCode", u"File"};

    // Scene and flag are copied first, because the calls below may change them while this frame
    // still has to finish the scene it began. Most branches clear the flag before they build, so
    // that a flag raised again during the build survives to the next frame.
    const int32_t now = scene;
    const bool first = sceneChanged;
    OnlineService& web = *services.online;
    Menus& menu = *services.menus;
    MatchLink& link = *services.link;
    OnlineScreens& boards = *services.onlineScreens;
    Matches& match = *services.matches;

    if (isTimedLevel(now))
    {
        timedLevel();
        sceneChanged = false;
        return;
    }
    // Fetch scenes and their boards: scene → mode.
    static constexpr struct
    {
        int32_t fetch;
        std::u16string_view mode;
    } BOARDS[] = {{13, u"time"},        {16, u"level"},       {20, u"online"},         {24, u"matches"},
                  {26, u"yourmatches"}, {30, u"tournaments"}, {40, u"yourtournaments"}};
    for (const auto& board : BOARDS)
    {
        // Each mode owns two scenes in a row: with fetch 16, scene 16 asks for the "level" board
        // on its first frame only, and scene 17 draws it. A new row therefore takes up the number
        // after its own as well.
        if (now == board.fetch)
        {
            sceneChanged = false;
            if (first)
            {
                boards.setLeaderboard(board.mode);
            }
            return;
        }
        if (now == board.fetch + 1)
        {
            sceneChanged = false;
            boards.leaderboard(board.mode);
            return;
        }
    }
    switch (now)
    {
    case 0:
        sceneZero();
        break;
    case 1:
        if (first)
        {
            sceneChanged = false;
            if (lumcode.holds(UNSET))
            {
                menu.mainMenuSetup();
            }
            else
            {
                web.set(true);
            }
        }
        if (mainMenuSetup_)
        {
            menu.mainMenu();
        }
        break;
    case 3:
    case 22:
    case 33:
        sceneChanged = false;
        // The last arm of the chain serves scene 33, so a case label added to this group without
        // its own arm would silently get 34.
        menu.twoPlayerConfig(now == 3 ? 6 : now == 22 ? 23 : 34);
        break;
    case 4:
    case 28:
    case 29:
    case 32:
    case 37:
    case 39:
        sceneChanged = false;
        // Here too the final value, 40, belongs to scene 39 and would be handed to any label added
        // without its own arm.
        menu.colorOnlyConfig(now == 4    ? 12
                             : now == 28 ? 24
                             : now == 29 ? 26
                             : now == 32 ? 30
                             : now == 37 ? 38
                                         : 40);
        break;
    case 5:
    case 11:
        if (first)
        {
            sceneChanged = false;
            match.setSinglePlayerGame(now == 11);
        }
        match.onePlayerGame();
        break;
    case 6:
    case 7:
    case 8:
        if (first)
        {
            sceneChanged = false;
            if (now == 7)
            {
                menu.setUpPlayer2FileChooser();
            }
            else
            {
                // Scene 6 passes 7, the picture screen of player two, and scene 8 passes 5, the
                // single-player game.
                menu.setUpPlayer1FileChooser(now == 6 ? 7 : 5);
            }
        }
        chooserFrame(now == 6 ? PLAYER_ONE : now == 7 ? PLAYER_TWO : YOUR, now == 8 ? YOUR_XS : PAIR_XS);
        break;
    case 9:
    case 10:
        if (first)
        {
            sceneChanged = false;
            if (now == 9)
            {
                web.setUpLUMCodeFileChooser();
            }
            else
            {
                web.setUpSaveLUMCodeFileChooser();
            }
        }
        chooserFrame(now == 9 ? OPEN : SAVE, CODE_XS);
        break;
    case 12:
        sceneChanged = false;
        menu.levelSelect();
        break;
    case 15:
        if (first)
        {
            sceneChanged = false;
            if (online)
            {
                link.setOnlineGame();
            }
            else
            {
                match.setGame();
            }
        }
        // An online match sends this player's input, then takes over the latest snapshot, and only
        // then draws, so the picture shows the newest state. Input stops once a result is set,
        // while snapshots are still applied.
        if (online)
        {
            if (!matchResult.isSet())
            {
                link.sendMatchInput();
            }
            link.applySnapshot();
        }
        match.twoPlayerGame();
        break;
    case 18:
        sceneChanged = false;
        menu.multiplayerMenu();
        break;
    case 19:
        sceneChanged = false;
        menu.onlineMultiplayerMenu();
        break;
    case 23:
        if (first)
        {
            sceneChanged = false;
            link.setLobby();
        }
        link.lobby();
        break;
    case 34:
    case 35:
        boards.confirmTournament(now == 34);
        break;
    case 36:
        menu.congratulate();
        break;
    case 42:
        if (first)
        {
            sceneChanged = false;
            if (opponent)
            {
                addButton(u"Attend Match", -60, -180, col4, col2, 1, sceneChanger(37));
            }
            // Goes to 41, the board scene itself, rather than to 40, which would request the board
            // again.
            addButton(u"Back", 10, -230, frisbeeCol, col, 1, sceneChanger(41));
        }
        boards.tournamentOverview();
        break;
    case 43:
        if (first)
        {
            sceneChanged = false;
            web.getData(u"notifications", boards.notificationSettingsLoader());
        }
        break;
    case 44:
        sceneChanged = false;
        boards.notifications();
        break;
    default:
        break;
    }
}

void Skyloftball::sceneZero()
{
    // The file sign-in is already waiting for its reply. Without this return, every frame spent in
    // scene 0 would send another request.
    if (std::find(loadingData.begin(), loadingData.end(), FileSignInReplyListener::LABEL) !=
        loadingData.end())
    {
        return;
    }
    const std::u16string unset(UNSET);
    // Each failure below signs in with the unset code, so the player always gets past this scene;
    // a bad file name or an unreadable file also leaves an error text.
    if (!internetConnection || !lumcodefile)
    {
        signIn(unset);
        return;
    }
    if (lumcodefile->find(u".lumcode") == std::u16string::npos)
    {
        lumcodeError = std::u16string(WRONG_NAME_ERROR);
        signIn(unset);
        return;
    }
    CodeFile::FirstLine first = CodeFile::readFirstLine(zid::toUtf8(*lumcodefile));
    if (first.outcome != CodeFile::Outcome::Line)
    {
        lumcodeError = std::u16string(UNREADABLE_ERROR);
        signIn(unset);
        return;
    }
    // The copy is needed because the line is moved into the listener within the same call that
    // passes the code, and C++ does not fix the order in which arguments are evaluated.
    std::u16string code = first.line;
    services.online->getUser(
        code, std::make_unique<FileSignInReplyListener>(std::u16string(FileSignInReplyListener::LABEL),
                                                        std::move(first.line)));
}

void Skyloftball::timedLevel()
{
    static constexpr float YOUR_XS[4] = {106, 175, 269, 393};
    static constexpr std::u16string_view YOUR[4] = {u"Set", u"Your", u"Player", u"Picture"};
    const int32_t now = scene;
    const bool first = sceneChanged;
    sceneChanged = false;
    // Until the picture chooser is done, the level's scene shows the chooser instead. The setup
    // further down needs a fresh sceneChanged together with pastFileChooser, since the chooser's
    // first frame has already used up the earlier flag.
    if (!pastFileChooser)
    {
        if (first)
        {
            services.menus->setUpPlayer1FileChooser(now);
        }
        chooserFrame(YOUR, YOUR_XS);
        return;
    }
    if (first)
    {
        services.matches->setTimedSinglePlayerGame(now);
        // The scene number doubles as the timer's start value: scene 60000 starts it at 60000.
        timerMilliSecs = now;
    }
    services.matches->onePlayerGame();
}

void Skyloftball::noticeGate()
{
    services.onlineScreens->showPendingNotice();
}

// Builds the chosen datagram once for the current match and sends the same text the given number
// of times. The local code and user must outlive the sender, which holds only views of their text;
// a missing name is sent as an empty one.
void MatchLink::sendAsPlayer(link::LinkDatagramBuilder& datagrams, MatchDatagram kind, int32_t copies)
{
    const auto code = Skyloftball::lumcode.load();
    const auto user = Skyloftball::name.load();
    if (code == nullptr)
    {
        return;
    }
    const link::Sender from{Skyloftball::codeDigest().of(*code),
                            user == nullptr ? std::u16string_view() : std::u16string_view(*user)};
    const std::string_view text = (datagrams.*kind)(from, Skyloftball::currentMatchId);
    for (int32_t i = 0; i < copies; ++i)
    {
        sendUdpPacket(text);
    }
}

// UDP does not guarantee delivery, so the forfeit goes out in several copies.
void MatchLink::sendForfeit()
{
    link::LinkDatagramBuilder datagrams;
    sendAsPlayer(datagrams, &link::LinkDatagramBuilder::forfeit, FORFEIT_DATAGRAMS);
}

void OnlineScreens::showPendingNotice()
{
    const int32_t now = Skyloftball::scene;
    // A notice waits while another one is showing, while objects are still loading, in the picture
    // and file chooser scenes 6 to 10, and in timed scenes from 60 up that still show their
    // chooser.
    if (Skyloftball::firstNotificationShowing ||
        static_cast<int32_t>(Skyloftball::loadedObjects.size()) < Skyloftball::REQUIRED_LOAD_OBJECTS ||
        (now >= 6 && now <= 10) || (now >= 60 && !Skyloftball::pastFileChooser))
    {
        return;
    }
    NoticeBuilder builder = nullptr;
    {
        // The inner block releases the lock before the builder is called. std::mutex is not
        // recursive, so calling the builder with it held would block this thread on itself.
        std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
        if (Skyloftball::notifications_.empty())
        {
            return;
        }
        builder = builderFor(Skyloftball::notifications_.front());
    }
    // The builder reads the notice under the lock itself.
    if (builder != nullptr)
    {
        (this->*builder)();
    }
}

void Skyloftball::releaseResources()
{
    // The members' views and the pictures, sounds and program they share are GL and OpenAL
    // objects too: a later game in another context must not find them.
    if (instance != nullptr)
    {
        instance->services.matches->disposeMembers();
        instance->services.onlineScreens->releaseResources();
    }
    TeamMember::releaseShared();
    dropResources(true);
}

} // namespace skyloftball
