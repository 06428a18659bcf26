#pragma once

// The game: the desktop application's listener and the home of the game's whole state. One game
// runs per process, so the state is class-wide: every screen, rule and reply task reaches it
// directly through these fields. The match on the field (teams, humans, holder, thrower, scorer,
// scores, the match flags and the stall duel's fields) lives with the match model, not here.
//
// Sections: constants; what the receive thread shares; flow and screens; drawing and sound;
// widgets kept for later changes; match state; single-player levels; menus and profile; the
// online match; online pending lists; the frame's own helpers.
//
// Threads: the fields the match link's receive thread reads or writes are stored in the link's
// record (link::LinkShared, which states who writes each) and are only named here, as
// references. Everything else is main-thread only unless its comment says otherwise; reply
// handlers touch no field on their own thread, they post (markLoaded is such a post).
//
// Ownership: the game owns the viewports, the stages, the fonts and their caches, the batch, the
// overlay renderer, the five subsystem objects and, through `sceneOwner`, everything the current
// scene's screens put on the stages.

#include "ApplicationAdapter.hpp"
#include "audio/Music.hpp"
#include "game/PictureTexture.hpp"
#include "game/SceneOwner.hpp"
#include "game/Services.hpp"
#include "game/base/CommandLine.hpp"
#include "game/base/Datagrams.hpp"
#include "game/base/GameStep.hpp"
#include "game/link/LevelAnnouncements.hpp"
#include "game/link/LinkDatagrams.hpp"
#include "game/link/LinkShared.hpp"
#include "game/link/LinkState.hpp"
#include "game/link/NoticeQueue.hpp"
#include "game/rules/MatchModel.hpp"
#include "graphics/Color.hpp"
#include "math/RandomXS128.hpp"
#include "scene/utils/ChangeListener.hpp"
#include "utils/JsonValue.hpp"
#include "utils/OrderedMap.hpp"

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zid
{
class Actor;
class BitmapFont;
class BitmapFontCache;
class ImageButton;
class ShapeRenderer;
class Sound;
class SpriteBatch;
class Stage;
class StretchViewport;
class TextButton;
class TextField;
class Texture;
} // namespace zid

namespace skyloftball
{

// Deletes one of the game's renderers. The game holds them through types this header only
// declares, so the sources that include it do not compile the GL headers; the deletion is defined
// where the types are complete (Skyloftball.cpp). Converts from std::default_delete, so a
// std::make_unique result is assigned as it is.
struct RendererDelete
{
    RendererDelete() noexcept = default;
    template <class T> RendererDelete(std::default_delete<T>) noexcept {}
    void operator()(zid::SpriteBatch* batch) const noexcept;
    void operator()(zid::BitmapFontCache* cache) const noexcept;
    void operator()(zid::ShapeRenderer* shape) const noexcept;
};
template <class T> using Renderer = std::unique_ptr<T, RendererDelete>;

// The lobby's deleted-match flags, kept with the receive thread's record.
using DeletedMatchFlags = link::DeletedMatchFlags;

class Skyloftball : public zid::ApplicationAdapter
{
public:
    // A value of a notice: text, 64-bit or 32-bit integer, or flag.
    using NoticeValue = link::NoticeValue;
    // One notice as the match link took it in: its keys in `values`.
    using Notice = link::NoticeRecord;
    using Coming = link::Coming;
    using AnswerTag = link::AnswerTag;

    // --- Constants.
    static constexpr int32_t outOfBoundWidthHigh = 640;
    static constexpr int32_t outOfBoundWidthLow = -18;
    static constexpr int32_t outOfBoundHeightHigh = 480;
    static constexpr int32_t outOfBoundHeightLow = -16;
    static constexpr int32_t mainPort = 11442;
    static constexpr int32_t REQUIRED_LOAD_OBJECTS = 19;
    // Settings: the web service's root (set from the settings file by the online client's start;
    // empty offline) and the match server's host (set by the match link's bring-up).
    static inline std::u16string tolvaneSite;
    static inline std::u16string mainUdpServer;
    // Texts of the frame.
    static constexpr std::u16string_view UNSET = u"unset";
    static constexpr std::u16string_view COLOR_WARNING = u"Attempted to use a color that isn't set yet.";
    static constexpr std::u16string_view WRONG_NAME_ERROR = u"Incorrect File\n (try again)";
    static constexpr std::u16string_view UNREADABLE_ERROR = u"       Incorrect File\n(try again)";
    static constexpr std::u16string_view QUIT_WARNING = u"Please try to quit from the main menu.";
    static constexpr int32_t NO_LEVEL = link::LinkShared::NO_LEVEL;

    // --- What the match link's receive thread shares: stored only in the link's record, which
    // says who writes each field; the names here are references into it.
    static inline link::LinkShared linkShared;
    static inline auto& scene = linkShared.scene;
    static inline auto& currentMatchId = linkShared.currentMatchId;
    static inline auto& onlineMatchTeamSize = linkShared.onlineMatchTeamSize;
    static inline auto& lumcode = linkShared.lumcode;
    static inline auto& name = linkShared.name;
    static inline auto& muted = linkShared.muted;
    static inline auto& announcedLevel = linkShared.announcedLevel;
    static inline auto& otherPlayerConnected = linkShared.otherPlayerConnected;
    static inline auto& timeTillMatchStart = linkShared.timeTillMatchStart;
    static inline auto& profilePic2 = linkShared.profilePic2;
    static inline auto& deletedMatch = linkShared.deletedMatch;
    static inline auto& latestSnapshot = linkShared.latestSnapshot;
    static inline auto& matchResult = linkShared.matchResult;
    static inline auto& matchEvents = linkShared.matchEvents;
    static inline auto& establishedOnline = linkShared.establishedOnline;
    static inline auto& otherPlayerAcceptsMatchNotifications =
        linkShared.otherPlayerAcceptsMatchNotifications;
    static inline auto& otherPlayerAcceptsLevelNotifications =
        linkShared.otherPlayerAcceptsLevelNotifications;
    static inline auto& otherPlayerAcceptsBeatenNotifications =
        linkShared.otherPlayerAcceptsBeatenNotifications;
    static inline auto& noticeLock = linkShared.noticeLock;
    static inline auto& notifications_ = linkShared.notifications_;
    static inline auto& recentNotices = linkShared.recentNotices;
    static inline auto& matchesToRespond = linkShared.matchesToRespond;
    static inline auto& answerTags = linkShared.answerTags;

    // Every field below is the main thread's alone, plain: what another thread touches is in
    // linkShared above.

    // --- Flow and screens: written by changeScene, the frame and the screens' listeners.
    static inline bool sceneChanged = false;
    static inline bool buttonsRegulated = false;
    static inline bool mainMenuSetup_ = false;
    static inline bool firstNotificationShowing = false;
    static inline bool pastFileChooser = false;
    // Set by the match link's bring-up at create; read by the main menu, the frame, dispose and
    // the match step.
    static inline bool internetConnection = false;

    // --- Drawing and sound (main thread).
    static inline Renderer<zid::SpriteBatch> canvas;
    static inline Renderer<zid::BitmapFontCache> text;
    static inline Renderer<zid::BitmapFontCache> text2;
    static inline Renderer<zid::BitmapFontCache> mainMenuButtonText;
    static inline zid::Stage* screen = nullptr;
    static inline zid::Stage* screen2 = nullptr;
    static inline std::unique_ptr<zid::Music> titleMusic;
    static inline Renderer<zid::ShapeRenderer> lineShape1;
    static inline Renderer<zid::ShapeRenderer> lineShape2;
    // The player-1 and player-2 pictures, owned: every assignment (the choosers, the trophy
    // screen, the online set-up and lobby, the main menu's reset) releases the replaced texture.
    static inline PictureTexture img;
    static inline PictureTexture img2;
    static inline std::optional<zid::Color> extraCol;
    static inline std::optional<zid::Color> extraCol2;

    // --- Widgets kept for later changes: not owned (the scene owner holds them); each is
    // replaced whenever its screen is built.
    static inline zid::TextButton* noSaveButton = nullptr;
    static inline zid::TextButton* muteButton = nullptr;
    static inline zid::TextField* LUMCodeTextField = nullptr;
    static inline zid::ImageButton* mainMenuButton = nullptr;
    static inline zid::ImageButton* mainMenuButton2 = nullptr;
    static inline zid::ImageButton* retryButton = nullptr;
    static inline zid::ImageButton* nextLevelButton = nullptr;
    static inline zid::TextButton* deleteMatchButton = nullptr;
    static inline zid::TextButton* exitButton = nullptr;
    static inline zid::TextButton* forfeitButton = nullptr;
    static inline zid::TextButton* enterMatchButton = nullptr;

    // --- Match state: the set-ups of the match screens and the online match write it, the match
    // screen's step and the online match's frame advance it. The match on the field lives with
    // the match model; these are the frame's.
    // The view of one model member on the game stage (game/TeamMember.hpp).
    class TeamMember;
    // The trophy of the tournament winner's screen (game/menus/Trophy.hpp).
    class Trophy;
    // The match rules' model: teams, humans, holder, scores, the duel, and the last step's draw
    // list and sound events.
    static inline rules::MatchModel matchModel;
    // Paused: the model's lasting flag, which its steps on its own record write; the pause
    // buttons and the set-ups clear it.
    static inline bool& pause_ = matchModel.paused;
    static inline int32_t secs = 0;
    static inline int32_t millisecs = 0;
    static inline float line1 = 0;
    static inline float line2 = 0;
    // What a match step reads besides the model (fillStepInput). The score limit: the config
    // screens, the main menu's build and the profile load. The highest level reached (hspl): the
    // profile load and the level-time reply. The online win counts: the profile load. The other
    // player's forfeit: cleared by every match and level set-up, raised by the online match's
    // result.
    static inline int32_t scoreLimit = 0;
    static inline int32_t hspl = 0;
    static inline int32_t onlineGamesWon = 0;
    static inline int32_t onlineGamesLost = 0;
    static inline bool opponentForfeited = false;

    // --- Single-player levels: the level screen's set-up and step.
    static inline int32_t singlePlayerLevel = 0;
    static inline int32_t playerHealth = 0;
    static inline bool playerDefeated = false;
    static inline bool playerWins = false;
    static inline int32_t timerMilliSecs = 0;
    static inline bool updatedTime = false;
    static inline bool updatedLevel = false;

    // --- Menus and profile: the settings screens, the profile's load tasks and the sign-in.
    static inline int32_t teamSize = 0;
    static inline int32_t brackets = 0;
    static inline int32_t levelShifter = 0;
    static inline std::optional<zid::Color> col;
    static inline std::optional<zid::Color> col2;
    static inline std::optional<zid::Color> col3;
    static inline std::optional<zid::Color> col4;
    static inline std::optional<zid::Color> screenCol;
    static inline std::optional<zid::Color> frisbeeCol;
    static inline int32_t colorInd = 0;
    static inline bool noSave = false;
    static inline bool sendNotifications = false;
    static inline std::optional<std::u16string> profilePic;
    static inline int32_t maxTeamSize = 0;
    static inline int32_t minTeamSize = 0;
    static inline int32_t maxScoreLimit = 0;
    static inline int32_t minScoreLimit = 0;
    static inline std::optional<std::u16string> lumcodefile;
    static inline std::u16string lumcodeError;
    // Raised by every signIn: tasks of replies to requests of an earlier sign-in only unlist their
    // label, so no other account's (or an older load's) values are stored.
    static inline uint64_t signInGeneration = 0;
    // The boards' and lists' screens: the page and entry shown, the board's filters (the table
    // shown is the board screen's own).
    static inline int32_t leaderboardPage = 0;
    static inline int32_t leaderboardInd = 0;
    static inline int32_t leaderboardLevel = 0;
    static inline int32_t highestLevel = 0;
    static inline bool justFriends = false;
    static inline std::u16string priority;
    static inline std::u16string priority2;
    static inline std::u16string matchType;
    static inline bool confirmJoin = false;
    static inline int64_t tourneyId = 0;
    static inline std::vector<bool> notificationResults;
    static inline int32_t notificationPage = 0;
    static inline int32_t notificationInd = 0;

    // --- The online match: the lobby, the online client's match replies and the online match's
    // frame. The socket, the secured connection and the certificates and key belong to the match
    // link.
    // Whether this player hosts the match: set by whoever enters one (the match settings, the
    // boards, the notices, the next-opponent reply); read by the lobby, the online match, the
    // pictures, the members' views, the membership and seat writes and the match step.
    static inline bool matchHost = false;
    // Playing online: set by the lobby as its match starts, cleared by every way out of it; read by
    // the match step, the lobby's demonstration and the notice screens.
    static inline bool online = false;
    static inline bool isTourney = false;
    // Written with the match by whoever enters it; read by the match step.
    static inline int32_t onlineMatchScoreLimit = 0;
    static inline int32_t startingPlayer = 0;
    static inline std::optional<std::u16string> opponent;
    // The match has ended already: cleared by whoever enters a match, raised by the lobby and the
    // notices; read by the lobby.
    static inline bool matchEnded = false;
    // The newest snapshot applied and the one before it (the frame moves from one to the other),
    // with the steady nanoseconds at which the frame took each.
    static inline std::shared_ptr<const link::CheckedSnapshot> previousSnapshot;
    static inline std::shared_ptr<const link::CheckedSnapshot> appliedSnapshot;
    static inline int64_t previousSnapshotTime = 0;
    static inline int64_t appliedSnapshotTime = 0;
    static inline int32_t keyPressNumber = 0;
    // The ten newest presses, oldest first; each goes out as [number, "letter"].
    static inline std::vector<link::KeyPress> recentKeyPresses;
    // The own member whose position is predicted from the keys held, or none.
    static inline rules::MemberId predictedPlayer = rules::NO_MEMBER;
    static inline float predictedX = 0;
    static inline float predictedY = 0;
    static inline bool askedConfirmation = false;
    static inline bool askedConfirmation2 = false;
    // The server fell silent: raised by the online match, cleared by the match and level set-ups
    // and the main menu; read by the online match and the match step.
    static inline bool connectionLost = false;

    // --- Online pending lists: the labels of the requests in flight (the online client adds,
    // its reply tasks remove) and the profile items loaded (markLoaded's tasks). Empty before
    // create as well.
    static inline std::vector<std::u16string> loadingData;
    static inline std::vector<std::u16string> savingData;
    // Frames left of the "NOT SAVED" box after a write was refused or lost (the online client sets
    // it).
    static inline int32_t notSavedFrames = 0;
    static constexpr int32_t NOT_SAVED_FRAMES = 180;
    static constexpr std::u16string_view NOT_SAVED = u"NOT SAVED";
    static inline std::vector<std::u16string> loadedObjects;

    // --- The game step, its hook and the scene's objects.
    static inline GameStep gameStep;
    static inline SceneOwner sceneOwner;
    // Scene changes made so far, and the count when the last frame ended: a frame that starts
    // with them apart follows a change made while the input was delivered.
    static inline uint64_t sceneChanges = 0;
    static inline uint64_t sceneChangesFramed = 0;

    // `options` from the command line; empty service slots get the offline services.
    explicit Skyloftball(CommandLine::Options options = {}, Services services = {});
    ~Skyloftball() override;

    void create() override;
    void resize(int32_t width, int32_t height) override;
    void render() override;
    void dispose() override;

    // The palette colour of `index` (navy for any index outside 0..16); advances colorInd first
    // (past 18 it wraps to 0).
    static zid::Color makeColor(int32_t index);
    // Uniform in [0, 1); seedable for tests.
    static double random();
    static void seedRandom(int64_t seed) noexcept;

    // Main thread: switches to scene `n` (clears both stages once they exist, retires what the
    // scene owner holds and removes the step hook).
    static void changeScene(int32_t n);
    // Any thread: posts the arrival of profile item `key`; the task adds it and logs `message`
    // under "Load" only the first time.
    static void markLoaded(std::u16string key, std::u16string message);
    // Main thread: one text with `cache` on `canvas`, the font scaled to `scale`, its top-left
    // corner at (x, y). With `maxWidth` above 0 a text wider than that is drawn at the smaller
    // scale that fits (a label over an image button stays inside the button). Begins and ends
    // `canvas` around the text unless the caller holds it begun (several texts in one run).
    static void outputText(zid::BitmapFontCache& cache, std::u16string_view text_, float x, float y,
                           float scale, float maxWidth = 0);
    // Told of every text outputText draws, with its laid-out size (tests that check where the
    // screens' texts fall). Not owned; none by default.
    class TextObserver
    {
    public:
        virtual ~TextObserver() = default;
        virtual void drawn(const zid::BitmapFontCache& cache, std::u16string_view text_, float x, float y,
                           float width, float height) = 0;
    };
    static inline TextObserver* textObserver = nullptr;
    // Signs in with `code`, or out with "unset"; always leads to scene 1.
    static void signIn(std::u16string code);
    // Whether lumcode is a code (neither "unset" nor empty).
    static bool signedIn();
    // Fills `in` for a match step from the game: the latch's keys and every value of the game that
    // the rules test, each read once, so the whole step sees one state; whatever `in` held before
    // goes. The match screen's step reads the game through this alone. Main thread only.
    static void fillStepInput(rules::StepInput& in, const KeyLatch& keys);

    // The overlays.
    static void save();
    static void load();
    static void load2();

    // The step hook (not owned); changeScene removes it.
    static void setStepHook(StepListener* hook) noexcept { gameStep.setListener(hook); }

    // --- Screen-building helpers.
    static constexpr float ANCHOR_X = 260;
    static constexpr float ANCHOR_Y = 290;
    static constexpr std::u16string_view BUTTON_FONT = u"StallFont.fnt";
    static constexpr std::u16string_view CLICK_SOUND = u"Selected.ogg";
    // A text button at (x + 260, y + 290) with a style of its own; the click sound then
    // `listener`, both kept by the scene owner. A missing hover colour keeps the text colour.
    static zid::TextButton* addButton(std::u16string_view text_, float x, float y,
                                      const std::optional<zid::Color>& color,
                                      const std::optional<zid::Color>& overColor, float scale,
                                      std::unique_ptr<zid::ChangeListener> listener);
    // An image button the caller built, at (x, y); the button and the listener pass to the scene
    // owner.
    static void addButton(std::unique_ptr<zid::ImageButton> button, float x, float y,
                          std::unique_ptr<zid::ChangeListener> listener);
    static float calculateCoord(float value, bool across) noexcept
    {
        return value + (across ? ANCHOR_X : ANCHOR_Y);
    }
    static std::unique_ptr<zid::ChangeListener> sceneChanger(int32_t n);
    static std::unique_ptr<zid::ChangeListener> unpauser();
    static void activateActors();
    // The click sound, loaded on first use.
    static zid::Sound& clickSound();
    // Clears the colour buffer to `color` (black when none).
    static void clearScreen(const std::optional<zid::Color>& color);
    // The main thread's digest of the code (computed once per code): the presence datagrams and
    // the level-win announcements share it.
    static CodeDigest& codeDigest();

    // The subsystems (owned by the game object).
    // Whether a game object exists (the parts tested on their own run without one).
    static bool hasInstance() noexcept { return instance != nullptr; }
    static OnlineService& onlineService() { return *instance->services.online; }
    static Menus& menus() { return *instance->services.menus; }
    static MatchLink& matchLink() { return *instance->services.link; }
    static OnlineScreens& onlineScreens() { return *instance->services.onlineScreens; }
    static Matches& matches() { return *instance->services.matches; }

    // Releases what create and resize made (stages, fonts, batch, overlay renderer, viewports,
    // click sound, the scene's objects). Not part of the life cycle, where the program ends after
    // dispose; tests and a clean shutdown call it with the context still current.
    static void releaseResources();

private:
    // The helpers' click sound and button fonts; disposed first when `dispose`.
    static void releaseHelperResources(bool dispose);
    // Lets go of every resource without disposing (no GL or OpenAL call): the game object's end,
    // where the window and its context may already be gone. Nothing may outlive the game in
    // class-wide storage, whose destruction order at exit is not ours to choose.
    static void dropResources(bool dispose);
    static bool overlay(std::u16string_view words);
    void sendPending();
    void gate();
    void showEnabledWidgets();
    void dispatch();
    void sceneZero();
    void timedLevel();
    void chooserFrame(const std::u16string_view (&words)[4], const float (&xs)[4]);
    void noticeGate();

    Services services;
    static inline Skyloftball* instance = nullptr;
    // The overlays' one shape renderer, made on first use.
    static inline Renderer<zid::ShapeRenderer> overlayShape;
};

} // namespace skyloftball
