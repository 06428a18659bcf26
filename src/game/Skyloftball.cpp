/*
 * Holds the game's life cycle and its scene and sign-in changes, along with the file sign-in's
 * reply handling. create() resets the class-wide state and builds fonts, caches and batch. The
 * first resize() then adds the stages, and dropResources() takes everything down, users before
 * what they use. Reply handlers post tasks to the main thread. Those tasks edit the pending lists
 * or call signIn(), which filters the shared notices under noticeLock and ends in changeScene().
 * changeScene() empties the stages but only retires the widgets, so a listener may call it from
 * inside its own click.
 */
#include "game/Skyloftball.hpp"

#include "Application.hpp"
#include "Files.hpp"
#include "Net.hpp"
#include "Zid.hpp"
#include "audio/Music.hpp"
#include "audio/Sound.hpp"
#include "files/FileHandle.hpp"
#include "game/base/ReplyListener.hpp"
#include "game/link/NoticeQueue.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/BitmapFontCache.hpp"
#include "graphics/g2d/SpriteBatch.hpp"
#include "graphics/glutils/ShapeRenderer.hpp"
#include "kit/Kit.hpp"
#include "scene/Stage.hpp"
#include "utils/Disposable.hpp"
#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"
#include "utils/Text.hpp"
#include "utils/viewport/StretchViewport.hpp"

#include <algorithm>
#include <bit>
#include <chrono>

namespace skyloftball
{

namespace
{

// What the game owns beyond the class-wide fields: the two viewports (a stage does not own its
// viewport), the fonts under the three caches and the random source.
struct Owned
{
    // The viewports stand before the stages because members are destroyed in reverse order: each
    // stage then goes before the viewport it points to.
    std::unique_ptr<zid::StretchViewport> buttonViewport;
    std::unique_ptr<zid::StretchViewport> gameViewport;
    std::unique_ptr<zid::Stage> buttonStage;
    std::unique_ptr<zid::Stage> gameStage;
    std::unique_ptr<zid::BitmapFont> stallFont;
    std::unique_ptr<zid::BitmapFont> scoreFont;
    std::unique_ptr<zid::BitmapFont> defaultFont;
};

// Built on first call, so nothing here exists before create() or resize() asks for it. The
// pointers may be null, and dropResources() empties them again, leaving nothing for the static's
// destruction at exit.
Owned& owned()
{
    static Owned instance;
    return instance;
}

// Seeded from the steady clock at the first call, so runs differ unless seedRandom() replaces the
// state. Calling seedRandom() before create() also fixes the two extra colours, since create()
// draws from this source.
zid::RandomXS128& randomSource()
{
    static zid::RandomXS128 source(
        static_cast<int64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return source;
}

// Does nothing while no application is set, so callers need no check of their own.
void logLine(std::u16string_view tag, std::u16string_view message)
{
    if (zid::Zid::app != nullptr)
    {
        zid::Zid::app->log(tag, message);
    }
}

} // namespace

// The three overloads must stay in a source that includes the full class headers: deleting through
// a type that is only declared would not run its destructor. unique_ptr never calls them with
// null.
void RendererDelete::operator()(zid::SpriteBatch* batch) const noexcept
{
    delete batch;
}

void RendererDelete::operator()(zid::BitmapFontCache* cache) const noexcept
{
    delete cache;
}

void RendererDelete::operator()(zid::ShapeRenderer* shape) const noexcept
{
    delete shape;
}

Skyloftball::Skyloftball(CommandLine::Options options, Services services_)
    : services(Services::withOfflineServices(std::move(services_)))
{
    // Without the option the class-wide value stays as it was, unlike noSave and muted, which are
    // overwritten every time.
    if (options.lumcodefile)
    {
        lumcodefile = zid::fromUtf8(*options.lumcodefile);
    }
    lumcodeError.clear();
    noSave = options.noSave;
    muted = options.muted;
    instance = this;
}

Skyloftball::~Skyloftball()
{
    // A later game object takes over `instance`. An older one destroyed after that must leave the
    // class-wide resources alone, as they now serve the newer object.
    if (instance == this)
    {
        dropResources(false);
        instance = nullptr;
    }
}

zid::Color Skyloftball::makeColor(int32_t index)
{
    // The step happens whatever `index` is, so create() advances the counter too. From 18 it goes
    // to 19, and from 19 back to 0.
    colorInd = colorInd > 18 ? 0 : colorInd + 1;
    switch (index)
    {
    case 0:
        return zid::Color::WHITE;
    case 1:
        return zid::Color::BLACK;
    case 2:
        return zid::Color::RED;
    case 3:
        return zid::Color::GREEN;
    case 4:
        return zid::Color::BLUE;
    case 5:
        return zid::Color::LIGHT_GRAY;
    case 6:
        return zid::Color::GRAY;
    case 7:
        return zid::Color::DARK_GRAY;
    case 8:
        return zid::Color::PINK;
    case 9:
        return zid::Color::ORANGE;
    case 10:
        return zid::Color::YELLOW;
    case 11:
        return zid::Color::MAGENTA;
    case 12:
        return zid::Color::CYAN;
    case 13:
        return zid::Color::OLIVE;
    case 14:
        return zid::Color::PURPLE;
    case 15:
        return zid::Color::MAROON;
    case 16:
        return zid::Color::TEAL;
    default:
        return zid::Color::NAVY;
    }
}

double Skyloftball::random()
{
    // The top 53 bits of one step, as a double in [0, 1).
    const auto bits = std::bit_cast<uint64_t>(randomSource().nextLong());
    // The shift leaves 53 bits, exactly what a double holds, so nothing rounds up to 1. A step
    // with only its top bit set gives 2^52 after the shift, and times 2^-53 that is 0.5.
    return static_cast<double>(bits >> 11) * 0x1.0p-53;
}

void Skyloftball::seedRandom(int64_t seed) noexcept
{
    randomSource().setSeed(seed);
}

void Skyloftball::create()
{
    // The factor 18 matches makeColor()'s 18 colours: a draw of 0.5 gives 9, orange, and 17 falls
    // to the default, navy. The second index is drawn again until it differs, so the two extra
    // colours are never the same.
    const auto first = zid::toInt(random() * 18);
    int32_t second = zid::toInt(random() * 18);
    while (second == first)
    {
        second = zid::toInt(random() * 18);
    }
    extraCol = makeColor(first);
    extraCol2 = makeColor(second);

    {
        // The four containers are shared with the link's receive thread, so they are emptied under
        // one hold of the lock and no half-cleared set can be seen.
        std::lock_guard<std::mutex> hold(noticeLock);
        notifications_.clear();
        recentNotices.clear();
        matchesToRespond.clear();
        answerTags.clear();
    }
    loadedObjects.clear();

    firstNotificationShowing = false;
    lumcode.store(std::u16string());
    scene = 0;
    secs = 0;

    priority = u"teamsize";
    matchType = u"Independent";
    priority2 = u"wld";

    loadingData.clear();
    savingData.clear();

    Owned& own = owned();
    own.stallFont = std::make_unique<zid::BitmapFont>(*zid::Zid::files->internal(BUTTON_FONT));
    own.scoreFont = std::make_unique<zid::BitmapFont>(*zid::Zid::files->internal(u"score.fnt"));
    own.defaultFont = std::make_unique<zid::BitmapFont>();
    // Each cache is built on a font held in Owned, so the fonts must be made first and released
    // last.
    text = std::make_unique<zid::BitmapFontCache>(*own.stallFont);
    text2 = std::make_unique<zid::BitmapFontCache>(*own.scoreFont);
    mainMenuButtonText = std::make_unique<zid::BitmapFontCache>(*own.defaultFont);

    canvas = std::make_unique<zid::SpriteBatch>();

    // A kit that is still loaded is kept; dispose() is what unloads it.
    if (!zid::Kit::isLoaded())
    {
        zid::Kit::load();
    }

    // The services start only after the lists above are cleared: a clear after start() would wipe
    // the labels of requests already on their way.
    services.online->start();
    services.link->bringUp();
}

void Skyloftball::resize(int32_t width, int32_t height)
{
    Owned& own = owned();
    // A null `screen` marks the first call, and also the first one after dropResources(), which
    // sets it back to null.
    if (screen == nullptr)
    {
        // The world is the first size for the whole run: later sizes stretch it.
        own.buttonViewport =
            std::make_unique<zid::StretchViewport>(static_cast<float>(width), static_cast<float>(height));
        own.gameViewport =
            std::make_unique<zid::StretchViewport>(static_cast<float>(width), static_cast<float>(height));
        own.buttonStage = std::make_unique<zid::Stage>(own.buttonViewport.get());
        own.gameStage = std::make_unique<zid::Stage>(own.gameViewport.get());
        screen = own.buttonStage.get();
        screen2 = own.gameStage.get();
    }
    // Runs on the first call as well. If the first size was 640x480 and the window grows to
    // 1280x960, the world stays 640x480 and is drawn at twice the size.
    own.buttonViewport->update(width, height, true);
    own.gameViewport->update(width, height, true);
}

void Skyloftball::dispose()
{
    if (scene == 23)
    {
        services.online->ensureMatchLeft();
    }
    // The program ends after this: give the writes still on their way, the leave above among
    // them, a moment to reach the service.
    services.online->flushPendingWrites(2000);
    // Then the HTTP client: transfers aborted, workers joined, so that no reply listener runs
    // while the objects it touches are released below or destroyed with the game.
    if (auto* client = dynamic_cast<zid::Disposable*>(zid::Zid::net))
    {
        client->dispose();
    }
    try
    {
        if (titleMusic != nullptr)
        {
            titleMusic->dispose();
        }
        services.matches->disposeMembers();
        if (!services.matches->lastSetUpWasLevel() && scene != 1)
        {
            if (lineShape1 != nullptr)
            {
                lineShape1->dispose();
            }
            if (lineShape2 != nullptr)
            {
                lineShape2->dispose();
            }
        }
        services.onlineScreens->releaseResources();
        zid::Kit::dispose();
        services.link->close();
    }
    catch (const std::exception&)
    {
        if (internetConnection)
        {
            logLine(u"Warning", QUIT_WARNING);
        }
    }
}

// With `dispose` each resource is disposed before its pointer is reset; without it the pointers
// are only let go. Either way the class-wide pointers end up null, so a second call finds nothing
// to release.
void Skyloftball::dropResources(bool dispose)
{
    // Actors first, while the stages they stand on still exist.
    sceneOwner.retire();
    Owned& own = owned();
    // resize() makes both stages together, so testing one covers the other.
    if (own.buttonStage != nullptr)
    {
        own.buttonStage->clear();
        own.gameStage->clear();
    }
    sceneOwner.destroyRetired();
    releaseHelperResources(dispose);
    const auto release = [dispose](auto& resource)
    {
        if (resource != nullptr && dispose)
        {
            resource->dispose();
        }
        resource.reset();
    };
    release(own.buttonStage);
    release(own.gameStage);
    screen = nullptr;
    screen2 = nullptr;
    // The stages hold plain pointers to these viewports, so the viewports go only after both
    // stages are gone. The caches below likewise go before their fonts.
    own.buttonViewport.reset();
    own.gameViewport.reset();
    text.reset();
    text2.reset();
    mainMenuButtonText.reset();
    release(own.stallFont);
    release(own.scoreFont);
    release(own.defaultFont);
    release(canvas);
    release(titleMusic);
    release(lineShape1);
    release(lineShape2);
    release(overlayShape);
    if (dispose)
    {
        img = nullptr;
        img2 = nullptr;
    }
    img.drop();
    img2.drop();
}

bool Skyloftball::signedIn()
{
    // Loaded once, so all three tests look at the same string even if another thread stores a new
    // code meanwhile.
    const auto code = lumcode.load();
    return code != nullptr && !code->empty() && *code != UNSET;
}

void Skyloftball::fillStepInput(rules::StepInput& in, const KeyLatch& keys)
{
    // What an earlier step or set-up left in the record goes: the step reads only what is set here.
    in = rules::StepInput{};
    in.held = rules::keySetOf([&keys](int32_t code) { return keys.isKeyPressed(code); });
    in.pressed = rules::keySetOf([&keys](int32_t code) { return keys.isKeyJustPressed(code); });
    // Shared with the match link's receive thread, which reads them.
    in.scene = scene.load();
    in.signedIn = signedIn();
    // The main thread's own.
    in.online = online;
    in.matchHost = matchHost;
    in.connectionLost = connectionLost;
    in.onlineMatchScoreLimit = onlineMatchScoreLimit;
    in.internetConnection = internetConnection;
    in.pause = pause_;
    in.opponentForfeited = opponentForfeited;
    in.scoreLimit = scoreLimit;
    in.hasImg = img != nullptr;
    in.hasImg2 = img2 != nullptr;
    in.onlineGamesWon = onlineGamesWon;
    in.onlineGamesLost = onlineGamesLost;
    in.hspl = hspl;
}

void Skyloftball::changeScene(int32_t n)
{
    scene = n;
    sceneChanged = true;
    buttonsRegulated = false;
    firstNotificationShowing = false;
    // The stages exist only from the first resize() on; a scene change before that has nothing to
    // clear.
    if (screen != nullptr)
    {
        screen->clear();
        screen2->clear();
    }
    // Destroyed at the start of the next frame: this may run inside a listener of a widget held.
    sceneOwner.retire();
    // The match's result buttons go with it; nothing may reach them from the next scene.
    mainMenuButton = nullptr;
    mainMenuButton2 = nullptr;
    gameStep.setListener(nullptr);
    // A key pressed in the scene left acts in no step of the next one.
    gameStep.getKeys().dropCollected();
    ++sceneChanges;
}

void Skyloftball::markLoaded(std::u16string key, std::u16string message)
{
    zid::Zid::app->postRunnable(
        [key = std::move(key), message = std::move(message)]
        {
            // The search and the append both run in the posted task, so the list needs no lock
            // even when replies arrive on several threads. signIn() empties the list, after which
            // the same key is added and logged again.
            if (std::find(loadedObjects.begin(), loadedObjects.end(), key) == loadedObjects.end())
            {
                loadedObjects.push_back(key);
                logLine(u"Load", message);
            }
        });
}

void Skyloftball::signIn(std::u16string code)
{
    lumcode.store(std::move(code));
    ++signInGeneration;
    // Signing out skips this filter, so the notices wait. The next sign-in keeps them if the name
    // is the same and drops them if it is another.
    if (signedIn())
    {
        // Notices and answers of another player never reach this one; the same player keeps them.
        const auto player = name.load();
        const std::u16string now = player == nullptr ? std::u16string() : *player;
        // Held to the end of the block, so the receive thread never sees a list filtered while
        // another still has the old player's entries. Answer tags and matchesToRespond must agree.
        std::lock_guard<std::mutex> hold(noticeLock);
        link::keepNoticesFor(notifications_, now);
        recentNotices.keepFor(now);
        for (auto tag = answerTags.begin(); tag != answerTags.end();)
        {
            if (tag->second.forName != now)
            {
                // Must come before the erase, which destroys the key `tag` refers to. erase()
                // returns the next entry, so the loop advances by itself only in the other branch.
                matchesToRespond.remove(tag->first);
                tag = answerTags.erase(tag);
            }
            else
            {
                ++tag;
            }
        }
    }
    establishedOnline = false;
    loadedObjects.clear();
    mainMenuSetup_ = false;
    changeScene(1);
}

void ReplyListener::failed()
{
    // The label is copied into the task, which therefore does not depend on this listener still
    // existing when it runs.
    zid::Zid::app->postRunnable([label_ = label] { removeLabel(label_); });
}

void ReplyListener::removeLabel(const std::u16string& label_)
{
    auto& list = Skyloftball::loadingData;
    const auto found = std::find(list.begin(), list.end(), label_);
    // Takes out one entry at most, so with the same label listed twice one reply leaves the other
    // request pending. A label already gone, for instance after create() cleared the list, is
    // ignored.
    if (found != list.end())
    {
        list.erase(found);
    }
}

void FileSignInReplyListener::replied(int32_t status, std::u16string_view body)
{
    // `body` is only a view, so its text is copied for the task, which runs after this call may
    // have returned.
    zid::Zid::app->postRunnable(
        [label_ = getLabel(), code_ = code, status, body_ = std::u16string(body)]
        {
            removeLabel(label_);
            if (status == 200)
            {
                // On success the body is the player's name. It must be stored before signIn(),
                // which compares the waiting notices with `name`; the other order would filter
                // them for the previous player.
                Skyloftball::name.store(body_);
                Skyloftball::signIn(code_);
                return;
            }
            Skyloftball::lumcodeError =
                std::u16string(body_ == LOCKED_BODY ? LOCKED_NOTICE : REJECTED_NOTICE);
            // A refusal goes through signIn() too: it stores the "unset" code, raises the
            // generation and leads to scene 1, with the error text already in place.
            Skyloftball::signIn(std::u16string(Skyloftball::UNSET));
        });
}

} // namespace skyloftball
