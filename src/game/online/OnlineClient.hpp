#pragma once

// The online service client: builds every web-service request on the main thread, lists its label,
// hands it to the engine's HTTP client and keeps the request record and its listener in a table of
// requests in flight until the reply has been handled.
//
// Lifetimes: the HTTP client reads the record and calls the listener until it has reported the
// outcome, and afterwards still uses the record's address as a key for a moment. So an entry is
// only marked done by its listener (last thing on the worker) and freed on the main thread at a
// later sweep once RETIRE_AFTER has passed. At exit the HTTP client must be disposed first
// (transfers aborted, workers joined; Skyloftball::dispose does it after the last writes); then
// the client's destructor frees what is left.
//
// Every request is https only (another site fails at once with one "Error" line), follows no
// redirect and carries the time-out of the settings. Main thread only, but for the listeners.

#include "Net.hpp"
#include "game/base/OnlineService.hpp"
#include "game/base/ReplyListener.hpp"
#include "game/online/WebProtocol.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skyloftball
{

// What the client needs from the settings.
struct OnlineSettings
{
    // The web service's scheme and host, without a trailing slash; empty: offline.
    std::u16string tolvaneSite;
    int32_t webTimeOutMillis = 10000;
};

class OnlineClient;
class MatchWriteReply;

// The listener of one request in flight: posts one main-thread task with every effect of the reply.
class InFlightListener : public zid::Net::HttpResponseListener
{
public:
    ~InFlightListener() override = default;
    bool isDone() const noexcept { return done.load(std::memory_order_acquire); }
    // Main thread: the request was never handed over (a site that is not https); posts the
    // failure's effects without a log line of its own.
    virtual void notSent() = 0;

protected:
    // Marks the entry free to sweep; the listener touches nothing of its own afterwards.
    void markDone() noexcept { done.store(true, std::memory_order_release); }

private:
    std::atomic<bool> done{false};
};

// The reply of a write: on 200 unlists its label and applies `onSaved` in one task; a refusal or a
// failure logs its line under `tag`, unlists the label, marks the save as lost (NOT SAVED) and
// then applies `onLost` when given. A write about one match (a seat given up or a player dropped)
// names it at the end of those lines: "... (dropplayer1 of match 12)".
class WriteReply : public InFlightListener
{
public:
    // `refusalTag` names refusals, `failureTag` failures; `onSaved` runs after the unlisting;
    // `subject`, when not empty, ends the refusal and failure lines in brackets.
    WriteReply(std::u16string label_, std::u16string refusalTag_, std::u16string failureTag_,
               std::function<void()> onSaved_, std::function<void()> onLost_ = {},
               std::u16string subject_ = {})
        : label(std::move(label_)), refusalTag(std::move(refusalTag_)), failureTag(std::move(failureTag_)),
          onSaved(std::move(onSaved_)), onLost(std::move(onLost_)), subject(std::move(subject_))
    {
    }

    void handleHttpResponse(zid::Net::HttpResponse& response) override;
    void failed(std::exception_ptr error) override;
    void cancelled() override;
    void notSent() override;

private:
    // Main thread: unlists the label and shows NOT SAVED.
    static void lose(const std::u16string& label, const std::function<void()>& onLost);
    // `line` with the subject in brackets after it, when there is one.
    std::u16string withSubject(std::u16string line) const;
    std::u16string label;
    std::u16string refusalTag;
    std::u16string failureTag;
    std::function<void()> onSaved;
    std::function<void()> onLost;
    std::u16string subject;
};

class OnlineClient : public OnlineService
{
public:
    // How long a finished entry is kept before it is freed.
    static constexpr std::chrono::milliseconds RETIRE_AFTER{1000};

    // Tells the HTTP client which CA file to trust.
    using TrustCa = std::function<void(const std::string& caFile)>;

    // `net` is not owned and must outlive the client's requests (see above).
    OnlineClient(zid::Net& net_, OnlineSettings settings_);
    // The game's client: the application's network service (Zid::net) and the settings read by
    // start(); `trustCa_` hands the deployment's CA to the HTTP client.
    explicit OnlineClient(TrustCa trustCa_);
    ~OnlineClient() override;
    OnlineClient(const OnlineClient&) = delete;
    OnlineClient& operator=(const OnlineClient&) = delete;

    // Reads the settings file, publishes the site as Skyloftball::tolvaneSite and trusts the CA
    // of the keyStoreFolder setting (checked first; a folder that fails the check leaves the game
    // offline with one "Error" line).
    void start() override;
    void getUser(const std::u16string& code, std::unique_ptr<ReplyListener> listener) override;
    void getData(std::u16string_view column, std::unique_ptr<ReplyListener> listener) override;
    void set(bool flag) override;
    void ensureMatchLeft() override;
    bool flushPendingWrites(int32_t limitMillis) override;
    // The open chooser of scene 9: a picked file's first line is checked as the code (an
    // unreadable or empty file signs out with UNREADABLE_ERROR); cancelling shows scene 1.
    void setUpLUMCodeFileChooser() override;
    // The save chooser of scene 10: writes the code in effect and a line feed to the file named
    // (through CodeFileSave), then shows scene 1; a file that cannot be written shows NOT SAVED.
    void setUpSaveLUMCodeFileChooser() override;
    // The won level's time: asks for the stored best time of `level` ("leveltime"); the reply
    // uploads `frames` when it is better or none reads, else sets updatedTime (LevelTimeReplyListener).
    void reportLevelTime(int32_t level, int32_t frames) override;
    // Asks for the highest level passed ("hspl"); the reply raises it when the level played
    // exceeds it (HighestLevelReplyListener).
    void reportHighestLevel(int32_t level) override;

    // Writes of the player's settings. Each does nothing while Skyloftball::noSave is set. The
    // scene change of the forms with a scene happens only while the calling scene is still shown.
    void updateData(std::u16string_view column, std::u16string_view value);
    void updateData(std::u16string_view column, std::u16string_view value, int32_t nextScene);
    void updateData(std::u16string_view column, int32_t value);
    void updateData(std::u16string_view column, int32_t value, int32_t nextScene);
    void updateHSPL();
    // The six colours as plain text writes (RRGGBBAA); a colour not set yet is not written.
    void updateColors();
    // The player's place in the current match: joining as player 1 or 2, or leaving. Named apart
    // from updateData because a literal column and value would pick a (bool, bool) overload.
    // Sent even while noSave is set; a current match id of 0 is not sent ("Warning" line).
    void updateMembership(bool player1, bool playerLeft);
    // Flips the notification setting `kind`; the reply shows the settings again (scene 43).
    void configureNotification(std::u16string_view kind);
    // Tells the service to mail the players whose times the won `level` beat.
    void emailLosers(int32_t level) override;
    // The two record items through the profile's own readers, for the current sign-in, once for
    // the end of match `matchId`.
    void readOnlineRecord(int64_t matchId) override;
    // The same once the writes about `matchId` queued now are settled (at once when none is).
    void readOnlineRecordAfterWrites(int64_t matchId);

    // --- Match writes (MatchWrites.cpp). The writes about one match (its seats taken, given up or
    // reported, its deletion) reach the service in the order they were made. A seat drop goes
    // into its match's queue and out at once; a later write about a match with a queue waits
    // behind it. A refused drop is lost as any write is (NOT SAVED); one the service did not
    // answer (no reply, or a status of 500 and above) stays at the head of its queue and goes out
    // again, quietly, HELD_RETRY_FIRST after the failure, the wait doubling up to HELD_RETRY_MOST,
    // until it is stored, so that a forfeit made while the service is down is still the
    // player's loss. Its NOT SAVED shows at the first failure and goes once it is stored.

    static constexpr std::chrono::milliseconds HELD_RETRY_FIRST{1000};
    static constexpr std::chrono::milliseconds HELD_RETRY_MOST{8000};
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Once a frame: sends the held drops again once their time has come.
    void resendHeldWrites() override;
    // Match writes queued (held or waiting behind one), in flight ones included.
    size_t queuedMatchWrites() const noexcept { return matchWrites.size(); }
    // The clock of the held drops' waits; steady_clock::now unless replaced.
    void setClock(Clock clock_)
    {
        clock = clock_ ? std::move(clock_) : Clock(std::chrono::steady_clock::now);
    }

    // Match and tournament writes (sent whatever noSave says). addMatch sets currentMatchId to 0
    // until its reply brings the new id, so nothing names an older match meanwhile. The 200
    // replies of addTournament and joinTournament show their confirmation (34 from 33, 35 from
    // 31) while the player still waits on that screen; a join refused or lost while the board
    // still asks its question shows the board's rows again.
    void addMatch(bool player1Starts);
    void addTournament();
    void joinTournament(bool player1Starts);
    // Deletes the current match; its 200 reply ends the online match, tells the match server and
    // shows the main menu. A match id of 0 is not sent ("Warning" line).
    void deleteMatch();

    // --- Reads (OnlineReads.cpp). Sent whatever noSave says; each lists its label in loadingData.
    // A reply changes the scene only while the scene it was asked from is still shown.

    // Asks for the stored best time of `level` (or a board of times) in `column`.
    void getLevelTime(std::u16string_view column, std::u16string_view level,
                      std::unique_ptr<ReplyListener> listener);
    // The highest level anyone reached; the reply sets highestLevel and shows the time board (14),
    // also when it fails, so the time board's fetch scene never strands the player.
    void getHighestLevel();
    // The online board; the reply hands its table to the board screen (absent on a refusal or an
    // unreadable table) and shows scene 21.
    void getMatchStats(std::u16string_view column);
    void getMatchesOrTournaments(std::u16string_view column, std::unique_ptr<ReplyListener> listener);
    // The player's own matches of matchType; the reply hands its table to the board screen and
    // shows 27.
    void getYourMatches();
    // The next match of tournament tourneyId; the reply fills the online match's fields (or makes
    // opponent absent on a refusal) and shows the overview (42).
    void getNextOpponent();
    // The other member's name in the current match (column "opponent" or "host"). A current match
    // id of 0 is not sent ("Warning" line).
    void getMatch(std::u16string_view column, std::unique_ptr<ReplyListener> listener);
    void getMatchInfo(int64_t matchId, std::unique_ptr<ReplyListener> listener);
    // The winner of the current tournament match: the trophy (36) for this player, else scene 1.
    void seeWinner();
    // Declines match request `matchId`; only its label's removal follows ("denyMatch" on failure).
    void denyMatch(int64_t matchId);

    // --- The profile load (ProfileLoad.cpp); set() above starts it on scene 1.

    // Restarts of one sign-in's load after refusals, and the least time between two.
    static constexpr int32_t MAX_PROFILE_RESTARTS = 2;
    static constexpr std::chrono::milliseconds PROFILE_RESTART_GAP{1000};
    static constexpr std::u16string_view PROFILE_UNAVAILABLE = u"Profile\nUnavailable";
    static constexpr std::u16string_view ACCOUNT_LOCKED = u"Locked\nAccount";

    // Where the match-deleted datagram goes: the match link's sendUdpPacket unless replaced.
    void setDatagramSender(std::function<void(std::string_view)> sender) { sendDatagram = std::move(sender); }

    // Main thread: frees the finished entries old enough; returns how many are still kept.
    size_t sweep();
    // Entries kept (in flight or finished and not yet freed).
    size_t inFlightCount() const noexcept { return inFlight.size(); }

    const OnlineSettings& getSettings() const noexcept { return settings; }
    // The pages the main menu opens in the system browser: the settings read by start(), else the
    // site's "/skyloftball" page and the site itself.
    std::u16string gamePage() const;
    std::u16string makerSite() const;

private:
    friend class ProfileItemReader;

    // Main thread, from a profile item's refused reply of sign-in `generation`: restarts the load
    // (at most MAX_PROFILE_RESTARTS times a sign-in, PROFILE_RESTART_GAP apart), then signs out
    // with PROFILE_UNAVAILABLE; a locked account signs out at once with ACCOUNT_LOCKED.
    void profileRefused(uint64_t generation, bool locked);
    void restartProfileWhenDue(uint64_t generation);
    // The reads of items 1 to 14, or 15 to 19, for sign-in `generation`.
    void requestProfileItems(size_t first, size_t last, uint64_t generation);
    // Lists `label`, sends a read to `path`; failures log under `failureTag`.
    void sendReadTo(std::u16string_view path, std::u16string_view body,
                    std::unique_ptr<ReplyListener> listener, std::u16string_view failureTag);

    struct ProfileRestarts
    {
        // The sign-in the last restart made, and how many restarts led to it.
        uint64_t restartedInto = 0;
        int32_t count = 0;
        // The sign-in whose restart is waiting for its time (one per sign-in).
        uint64_t pendingFor = 0;
        bool pending = false;
        std::chrono::steady_clock::time_point last{};
        // The sign-in whose items 1 to 14 were sent.
        uint64_t loadSentFor = 0;
        bool loadSent = false;
    };

    struct Entry
    {
        bool write = false;
        std::unique_ptr<zid::Net::HttpRequest> request;
        std::unique_ptr<InFlightListener> listener;
        std::chrono::steady_clock::time_point doneSeen{};
        bool doneNoted = false;
    };

    // Lists `label` in `pending` (unless `listed` is false), sends and keeps the pair. A site that
    // is not https fails here.
    void send(std::u16string_view path, std::u16string_view body, std::vector<std::u16string>& pending,
              std::u16string_view label, std::unique_ptr<InFlightListener> listener, bool listed = true);
    void sendRead(std::u16string_view body, std::unique_ptr<ReplyListener> listener);
    void sendWrite(std::u16string_view body, std::u16string_view label, std::u16string_view refusalTag,
                   std::u16string_view failureTag, std::function<void()> onSaved,
                   std::function<void()> onLost = {}, std::u16string_view subject = {});
    // A write that gives up a seat of match `matchId` or drops its other player (`column`); the
    // player's own seat (`own`) re-reads the record once it is stored.
    void sendSeatDrop(int64_t matchId, std::u16string_view column, bool own);

    // How a match write's reply ended, on the main thread.
    enum class MatchWriteEnd
    {
        Saved,
        Refused,
        Failed
    };
    friend class MatchWriteReply;
    struct MatchWrite
    {
        uint64_t serial = 0;
        int64_t matchId = 0;
        std::u16string text;
        std::u16string label;
        std::u16string subject;
        // The refusal and failure lines' tag.
        std::u16string tag = u"updateData";
        std::function<void()> onSaved;
        // A seat drop: kept through failures.
        bool held = false;
        bool inFlight = false;
        // Failed once at least: its later tries are neither listed nor logged.
        bool failed = false;
    };
    // Queues a write about its match: sent at once when it is the match's first, else after the
    // ones before it. A write that is not held and finds no queue goes out as any write does.
    void queueMatchWrite(MatchWrite write);
    void sendMatchWrite(MatchWrite& write);
    void matchWriteEnded(uint64_t serial, MatchWriteEnd end);
    bool hasQueue(int64_t matchId) const;
    // Sends the held drops at the heads of their queues that wait for another try.
    void sendHeldHeads();
    // The current match id, or 0 after a "Warning" line naming `what`.
    static int64_t matchIdFor(std::u16string_view what);
    // The scene change of a reply, done only while `from` is still the scene shown.
    static std::function<void()> sceneChangeFrom(int32_t from, int32_t to);
    // The code whose hash goes in every body.
    static std::u16string currentCode();

    zid::Net* net = nullptr;
    TrustCa trustCa;
    std::function<void(std::string_view)> sendDatagram;
    OnlineSettings settings;
    std::optional<std::u16string> gamePageSetting;
    std::optional<std::u16string> makerSiteSetting;
    RequestBody body;
    std::vector<Entry> inFlight;
    ProfileRestarts restarts;
    // In the order made; a match's head is its first entry.
    std::vector<MatchWrite> matchWrites;
    uint64_t matchWriteSerial = 0;
    // Failures of held drops since the last one stored, and when they go out next.
    int32_t heldFailures = 0;
    std::chrono::steady_clock::time_point heldRetryAt{};
    Clock clock = std::chrono::steady_clock::now;
    // Matches whose record read waits for their queue to empty.
    std::vector<int64_t> recordAfterWrites;
    // The match the record was last read for.
    int64_t recordReadFor = 0;
};

// The reply to a won level's request for its best stored time: uploads the time taken (in frames)
// when it is better or when no stored time reads (a refusal reads as an empty body), else marks
// the time dealt with (updatedTime). The level is the one played when the request is made, so a
// reply that arrives after the player moved on still saves the time under the level won.
class LevelTimeReplyListener : public ReplyListener
{
public:
    LevelTimeReplyListener(OnlineClient& client_, std::u16string label_, int32_t timeTaken_);
    void replied(int32_t status, std::u16string_view body) override;

private:
    OnlineClient& client;
    int32_t timeTaken;
    int32_t level;
};

// The reply to a won level's request for "hspl": a higher level than stored is written
// (updateHSPL) and kept in hspl; a refusal or an unreadable number changes nothing.
class HighestLevelReplyListener : public ReplyListener
{
public:
    HighestLevelReplyListener(OnlineClient& client_, std::u16string label_)
        : ReplyListener(std::move(label_)), client(client_)
    {
    }
    void replied(int32_t status, std::u16string_view body) override;

private:
    OnlineClient& client;
};

} // namespace skyloftball
