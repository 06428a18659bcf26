#pragma once

// The store of the web service and the match server: accounts, their profile values and flags,
// level times, matches, tournaments, friends, blocks, pictures, match requests and the notices
// held for the match server's push.
//
// Every request runs in one transaction: Store::read or Store::write hands the callback a
// Transaction, commits when the callback returns and rolls back when anything throws, so a
// request that fails leaves nothing half-written. A failure of the store itself (read-only, full,
// down, a broken connection) surfaces as StoreError and nothing else (but for StoreWouldWait from
// Store::tryRead); the router answers it with 503. Refusals that the rules of an operation decide
// (a seat taken, a value out of range) are not errors: they come back as an Outcome.
//
// Races between requests are settled inside the store by conditional updates ("seat the guest
// where the seat is still free"), so two workers never both win.
//
// A Store may be used from any number of threads at once; each running transaction holds one
// connection of its own (a connection per worker). A Transaction belongs to the thread that
// runs the callback and must not outlive it. Never begin a transaction inside another on one
// thread: a write inside a write would wait for its own batch (the group writer), and the memory
// store without memory-backed storage has a single connection that it would wait for.

#include "utils/Errors.hpp"

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace skyloftball::server
{

using AccountId = int64_t;
// Matches and tournaments share one id sequence that starts at 2^32 + 1, so an id names at most
// one of them and every id needs more than 32 bits.
using MatchId = int64_t;
inline constexpr MatchId FIRST_MATCH_ID = (int64_t{1} << 32) + 1;

// The store could not do its work: a read-only or full database, a server that is down, a
// schema newer than this program. The transaction that met it has been rolled back.
class StoreError : public zid::Error
{
public:
    using Error::Error;
    const char* typeName() const noexcept override { return "StoreError"; }
};

// A read begun with Store::tryRead would have had to wait (for the disk, or for a lock another
// connection holds): nothing was read or written, and the same read may run with Store::read on a
// thread that may wait. Deliberately not a StoreError, which answers 503.
class StoreWouldWait : public zid::Error
{
public:
    using Error::Error;
    const char* typeName() const noexcept override { return "StoreWouldWait"; }
};

struct Account
{
    AccountId id = 0;
    std::string name;
    bool locked = false;
};

// How an operation ended. The router maps each to its answer per operation (see the comments
// of the operations).
enum class Outcome
{
    Done,      // changed as asked
    Unchanged, // allowed, nothing to change (seated already, entered already, a better time kept)
    Refused,   // not allowed by the rules (not a member, seat taken, full, a value out of range)
    NotFound,  // no such match, tournament or pending request
    Ended,     // the match has ended
};

const char* toString(Outcome outcome);

struct IdResult
{
    Outcome outcome = Outcome::Refused;
    int64_t id = 0; // set when outcome is Done
};

struct NameResult
{
    Outcome outcome = Outcome::NotFound;
    std::string name; // set when outcome is Done
};

struct MatchInfo
{
    std::string host;
    int teamSize = 0;
    int scoreLimit = 0;
    bool player1Starts = false;
};

struct MatchInfoResult
{
    Outcome outcome = Outcome::NotFound; // Done, Ended or NotFound
    MatchInfo info;
};

// What the match server reads of a live match once a second: whether it is gone, and which
// players gave up their own seat on the web after it began (another side's report does not count).
struct LiveMatchFlags
{
    bool found = false; // false for no such match
    bool deleted = false;
    // The match server has begun its play.
    bool started = false;
    bool ended = false;
    bool hostLeft = false;
    bool guestLeft = false;
};

struct NextMatch
{
    std::string opponent;
    MatchId id = 0;
    std::string host;
    int teamSize = 0;
    int scoreLimit = 0;
    bool player1Starts = false;
};

// A tournament as its rules see it (see Tournaments).
struct TournamentInfo
{
    MatchId id = 0;
    int brackets = 0;
    int capacity = 0; // 2^brackets places
    int entrants = 0;
    bool started = false; // every place taken and round 1 paired
    bool ended = false;   // with a winner or in no contest
    std::optional<AccountId> winner;
};

// One taken place of a tournament: place 1 is the creator's.
struct TournamentPlace
{
    int place = 0;
    AccountId account = 0;
    // The entrant's "player1_starts"; nullopt for the creator, who sends none.
    std::optional<bool> player1Starts;
};

// One slot of the single-elimination tree: round r (1 to brackets) slot k (from 1) is fed by the
// winners of round r - 1's slots 2k - 1 and 2k (round 1 by places 2k - 1 and 2k). A slot exists
// once both feeders are decided: with a match to play, or decided at once without one (a
// default win, or empty when neither feeder has a winner).
struct BracketSlot
{
    int round = 0;
    int slot = 0;
    MatchId match = 0; // 0: decided without a match
    bool decided = false;
    std::optional<AccountId> winner;
};

// A match of a tournament's tree.
struct TournamentMatch
{
    MatchId id = 0;
    MatchId tournament = 0;
    int round = 0;
    int slot = 0;
    AccountId host = 0;
    AccountId guest = 0;
    bool ended = false;   // its result is stored
    bool decided = false; // its slot is decided (the tree has taken the result)
    int64_t pairedAt = 0;
};

// A new match of the tree with each player's "match order": the number of this tournament's
// matches the player has been paired in, this one included.
struct PairedMatch
{
    MatchId id = 0;
    int hostOrder = 0;
    int guestOrder = 0;
};

// Board rows: each row is its fields as text, in the order the client reads them; the router
// joins fields with "," and rows with ";". Names never hold either (account names refuse them).
using Rows = std::vector<std::vector<std::string>>;

// At most this many rows in any board.
inline constexpr size_t BOARD_ROWS = 100;
// At most this many open (not ended, not deleted) independent matches hosted by one account.
inline constexpr int OPEN_MATCHES_PER_ACCOUNT = 20;
// The name shown in a time row for a player blocked by, or blocking, the caller.
inline constexpr std::string_view BLOCKED_PLAYER = "Blocked Player";
// The picture a new account has.
inline constexpr std::string_view DEFAULT_PICTURE = "UnknownUser.png";

// An independent match with a guest that has not been played, as the notice sweep reads it.
struct SeatedMatch
{
    MatchId id = 0;
    AccountId host = 0;
    AccountId guest = 0;
    // When the sweep first found the guest seated (seconds since the epoch).
    int64_t seatedAt = 0;
};

// A notice the match server holds for one recipient until it has been pushed (see the notice
// operations of Transaction).
struct NewNotice
{
    AccountId recipient = 0;
    // A notice is held at most once per recipient and this key, delivered or not.
    std::string onceKey;
    // The datagram: one compact JSON object.
    std::string text;
    // The answer that ends its push (pushed until answered); empty for a notice with no answer
    // (pushed a few times, then finished).
    std::string answerKey;
    // It carries "match_id", so it may be pushed while the recipient plays.
    bool forMatch = false;
    // Seconds since the epoch.
    int64_t created = 0;
};

struct HeldNotice
{
    int64_t id = 0;
    std::string text;
    std::string answerKey;
    bool forMatch = false;
    // A copy has gone out to the recipient (see Transaction::markNoticesSent).
    bool sent = false;
};

// At most this many notices are held per recipient; a new one drops the oldest.
inline constexpr size_t HELD_NOTICES = 200;
// A notice is kept this long (seconds), delivered or not.
inline constexpr int64_t NOTICE_LIFETIME = 30 * 24 * 3600;

// The sort of the online board: "wld" (won − lost) or "tourneyswon".
enum class OnlineOrder
{
    WonMinusLost,
    TournamentsWon,
};

// The sort of the open matches and tournaments: "teamsize" or "scorelimit" first.
enum class MatchOrder
{
    TeamSize,
    ScoreLimit,
};

// The fifteen notification kinds in the order the settings screen lists them.
inline constexpr std::array<std::string_view, 15> NOTIFICATION_KINDS = {"email_match",
                                                                        "inapp_match",
                                                                        "email_tourney",
                                                                        "inapp_tourney",
                                                                        "email_beatenlevel",
                                                                        "inapp_beatenlevel",
                                                                        "email_newhspl",
                                                                        "inapp_newhspl",
                                                                        "email_tourneywin",
                                                                        "inapp_tourneywin",
                                                                        "email_defaultwinmatch",
                                                                        "inapp_defaultwinmatch",
                                                                        "email_defaultwintourney",
                                                                        "inapp_defaultwintourney",
                                                                        "send_notifications"};

// Profile columns by what the router may do with them.
bool isReadableColumn(std::string_view column); // value() answers it
bool isNumberColumn(std::string_view column);   // setNumber() takes it
bool isColourColumn(std::string_view column);   // setColour() takes it
bool isNotificationKind(std::string_view kind); // flipNotification() takes it

// One request's view of the store. Obtained only through Store::read / Store::write; every
// method may throw StoreError. A writing method called in a read transaction throws
// zid::StateError: it is a fault of the caller, not of the store.
class Transaction
{
public:
    virtual ~Transaction() = default;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // --- accounts ---------------------------------------------------------------------------
    // A new account with the defaults of a new player; nullopt when the name is taken. `key` is
    // the account key (accountKey() of the code's digest), never the code or the digest.
    virtual std::optional<AccountId> addAccount(std::string_view name, std::string_view key) = 0;
    virtual std::optional<Account> accountByKey(std::string_view key) = 0;
    virtual std::optional<Account> accountByName(std::string_view name) = 0;
    // False when there is no such account.
    virtual bool setLocked(AccountId account, bool locked) = 0;
    // Both ways; Unchanged when they were friends already, Refused for an account and itself.
    virtual Outcome addFriend(AccountId a, AccountId b) = 0;
    // `a` blocks `b`; Unchanged when it did already, Refused for an account and itself.
    virtual Outcome blockPlayer(AccountId a, AccountId b) = 0;

    // --- pictures ---------------------------------------------------------------------------
    // Stores the bytes under `pictureId` (the file name: random hex + ".png"/".jpg") and makes
    // it the account's picture.
    virtual void setPicture(AccountId account, std::string_view pictureId, std::string_view bytes) = 0;
    // The bytes of a stored picture; nullopt when there is none of that id.
    virtual std::optional<std::string> pictureBytes(std::string_view pictureId) = 0;

    // --- profile values and flags -----------------------------------------------------------
    // The value of a readable column as the client reads it: decimal numbers, "true"/"false"
    // for send_notifications, the picture id, colours as stored. Nullopt for a colour never set
    // (the router answers "none") or an unknown column.
    virtual std::optional<std::string> value(AccountId account, std::string_view column) = 0;
    // Done, or Refused when the value is outside its range (team sizes and brackets 2–7, score
    // limits 1–15, levelshifter 1–10) or would put a minimum above its maximum.
    virtual Outcome setNumber(AccountId account, std::string_view column, int64_t value) = 0;
    // Done, or Refused unless `value` is 8 lower-case hex digits and the column a colour.
    virtual Outcome setColour(AccountId account, std::string_view column, std::string_view value) = 0;
    // The fifteen flags in NOTIFICATION_KINDS order.
    virtual std::array<bool, 15> notifications(AccountId account) = 0;
    // Flips one flag; Refused for an unknown kind.
    virtual Outcome flipNotification(AccountId account, std::string_view kind) = 0;

    // --- single-player progress -------------------------------------------------------------
    // Done when stored (first or better time), Unchanged when the stored time is as good or
    // better, Refused when the level is outside 1 to hspl + 1 or frames < 1.
    virtual Outcome recordLevelTime(AccountId account, int64_t level, int64_t frames) = 0;
    // The account's best time on the level, nullopt when none.
    virtual std::optional<int64_t> levelTime(AccountId account, int64_t level) = 0;
    // Raises hspl to the highest level with a stored time (never lowers it); returns the new hspl.
    virtual int64_t raiseHspl(AccountId account) = 0;
    // The highest hspl of any account, 0 when there are none.
    virtual int64_t highestLevelReached() = 0;

    // --- boards (at most BOARD_ROWS rows) ----------------------------------------------------
    // rank,name,frames. Ranked by frames; the caller's row first when it has one, then the others
    // by rank. Friends form: the caller and its friends only. A name blocked either way reads
    // BLOCKED_PLAYER. Rank = 1 + the rows strictly better, counted within the listed set.
    virtual Rows timeBoard(AccountId caller, int64_t level, bool friendsOnly) = 0;
    // rank,name,hspl, by hspl descending; own row first as above.
    virtual Rows levelBoard(AccountId caller, bool friendsOnly) = 0;
    // rank,name,won,lost,tourneyswon; own row first as above.
    virtual Rows onlineBoard(AccountId caller, bool friendsOnly, OnlineOrder order) = 0;
    // teamsize,scorelimit,host,id,p1starts: others' open (no guest, not started, not ended)
    // independent matches within the caller's filters; friends form: hosted by a friend.
    virtual Rows openMatches(AccountId caller, bool friendsOnly, MatchOrder order) = 0;
    // teamsize,scorelimit,opponent or "open",id,p1starts,0,host,"Host"/"Guest": the caller's
    // live (not ended) matches, tournament matches when `tournaments`, else independent ones.
    // Left out: a started match whose seat the caller gave up or whose other player the caller
    // reported gone, which has ended for the caller.
    virtual Rows yourMatches(AccountId caller, bool tournaments) = 0;
    // teamsize,scorelimit,brackets,id,creator: open (not started, not full) tournaments within
    // the caller's filters with the caller's brackets; friends form: one a friend entered, the
    // last field that friend.
    virtual Rows openTournaments(AccountId caller, bool friendsOnly, MatchOrder order) = 0;
    // id,teamsize,scorelimit,brackets: the tournaments the caller entered that have no winner.
    virtual Rows yourTournaments(AccountId caller) = 0;

    // --- matches ----------------------------------------------------------------------------
    // Hosted by the caller. Refused when the caller hosts OPEN_MATCHES_PER_ACCOUNT open ones
    // already, or a value is out of range (team size 2–7, score limit 1–15).
    virtual IdResult newMatch(AccountId caller, int teamSize, int scoreLimit, bool player1Starts) = 0;
    // side 1: the host attends its match (Unchanged), Refused for anyone else. side 2: the caller
    // takes the free seat of another's open match (Done), Unchanged when seated there already or
    // the match has ended; Refused for the own match or a seat taken. NotFound for no such (or a
    // deleted) match.
    virtual Outcome takeSeat(AccountId caller, MatchId match, int side) = 0;
    // side = the side that left. Own side of an independent match before the start: a guest frees
    // its seat, a host ends the match with no result (Done). After the start of an independent
    // match the drop is recorded and settles the match as recordMatchResult does (Done, or Ended
    // when a decision came first): the own side given up is that player's loss; the other side's
    // report ends the match with no winner once both sides reported each other gone, else it is
    // only recorded (Unchanged). Any drop in a tournament's match (its pairing stays) or an ended
    // match: recorded only (Unchanged). Refused when the caller is not on the match; NotFound for
    // no (or a deleted) match.
    virtual Outcome dropPlayer(AccountId caller, MatchId match, int side) = 0;
    // The host's own independent match before its start: Done. Refused otherwise; NotFound for
    // no such (or an already deleted) match.
    virtual Outcome deleteMatch(AccountId caller, MatchId match) = 0;
    // The other member's name (Done); Ended for an ended match; NotFound for a deleted or
    // unknown match, no guest yet, or a caller who is not a member.
    virtual NameResult otherMember(AccountId caller, MatchId match) = 0;
    // For a member or an open match: Done; Ended for a member's ended match; NotFound otherwise
    // (also for a deleted match).
    virtual MatchInfoResult matchInfo(AccountId caller, MatchId match) = 0;
    // The winner's name of the tournament `id`, or of the tournament the match `id` belongs to;
    // empty when there is no such tournament or no winner yet.
    virtual std::string tournamentWinner(int64_t id) = 0;

    // --- tournaments ------------------------------------------------------------------------
    // Created by the caller, who takes place 1; Refused for a value out of range. A tournament of
    // b brackets has 2^b places.
    virtual IdResult newTournament(AccountId caller, int teamSize, int scoreLimit, int brackets) = 0;
    // The caller takes the next free place, keeping `player1Starts` with it: Done; Unchanged when
    // entered already (the flag kept is the first one); Refused when full or started; NotFound.
    // The pairing that follows the last place is Tournaments::join's.
    virtual Outcome joinTournament(AccountId caller, MatchId tournament, bool player1Starts) = 0;
    // The caller's next unplayed (not ended) match of a tournament that has not ended, lowest id
    // first.
    virtual std::optional<NextMatch> nextOpponent(AccountId caller, MatchId tournament) = 0;
    // Records that `account` came to the lobby of `match` at `now` (seconds since the epoch):
    // Done the first time, Unchanged after; Refused for one who is not a member; NotFound for no
    // such (or a deleted) match.
    virtual Outcome noteLobbyVisit(MatchId match, AccountId account, int64_t now) = 0;

    // --- the tournament rules' steps (Tournaments drives them) --------------------------------
    virtual std::optional<TournamentInfo> tournamentInfo(MatchId tournament) = 0;
    // Orders the rules' writes to one tournament: PostgreSQL locks its row until the transaction
    // ends (SQLite's write transactions hold the whole database already).
    virtual void lockTournament(MatchId tournament) = 0;
    // The taken places, by place.
    virtual std::vector<TournamentPlace> tournamentPlaces(MatchId tournament) = 0;
    virtual std::optional<BracketSlot> bracketSlot(MatchId tournament, int round, int slot) = 0;
    // A new match in the undecided slot (round, slot), paired at `now`; the tournament counts as
    // started.
    virtual PairedMatch pairTournamentMatch(MatchId tournament, int round, int slot, AccountId host,
                                            AccountId guest, bool player1Starts, int64_t now) = 0;
    // A slot decided without a match, won by `winner` by default or left empty.
    virtual void settleBracketSlot(MatchId tournament, int round, int slot,
                                   std::optional<AccountId> winner) = 0;
    // The match of a tournament's tree, nullopt for any other match.
    virtual std::optional<TournamentMatch> tournamentMatch(MatchId match) = 0;
    // Ends the match with `winner` (nullopt: no contest) and decides its slot. A played result
    // (`counted`) gives the winner one more won and the loser one more lost.
    virtual void decideTournamentMatch(MatchId match, std::optional<AccountId> winner, bool counted) = 0;
    // Unended matches of a tree paired at or before `pairedBy`, by tournament and id.
    virtual std::vector<MatchId> unplayedTournamentMatches(int64_t pairedBy) = 0;
    // Members of the match who came to its lobby, by id.
    virtual std::vector<AccountId> lobbyVisitors(MatchId match) = 0;
    // Ends the tournament in no contest.
    virtual void endTournamentWithoutWinner(MatchId tournament) = 0;

    // --- match requests ---------------------------------------------------------------------
    // Declines the caller's pending request for the match: Done, or NotFound when there is none.
    virtual Outcome declineMatchRequest(AccountId caller, MatchId match) = 0;

    // --- for the match half, the pairing code and tests --------------------------------------
    // Play begins: the match counts as started, and the players' earlier reports of each other
    // (from the lobby) are forgotten.
    virtual void startMatch(MatchId match) = 0;
    // The match ends with a winner: one more won for the winner, one more lost for the loser.
    virtual void endMatchWithWinner(MatchId match, AccountId winner) = 0;
    // The seed of a match's play: the stored one, or `candidate`, stored now, when it has none.
    // Throws zid::StateError for no such match.
    virtual int64_t matchSeed(MatchId match, int64_t candidate) = 0;
    // The first decision of a match with a guest, stored once: it ends (and counts as started)
    // with one more won for `winner` and one more lost for the other player, or, without a
    // winner, as no contest (nobody's counts change). Done when stored; Ended when a decision
    // came first (nothing changes); Refused for a winner not on the match; NotFound for no such,
    // a deleted or a guestless match.
    virtual Outcome recordMatchResult(MatchId match, std::optional<AccountId> winner) = 0;
    // Whether the match ended without a winner (no contest).
    virtual bool noContest(MatchId match) = 0;
    virtual LiveMatchFlags liveMatchFlags(MatchId match) = 0;
    // The tournament is won and ends: its winner is set and counts one more tournament won.
    virtual void setTournamentWinner(MatchId tournament, AccountId winner) = 0;
    virtual void addMatchRequest(MatchId match, AccountId from, AccountId to) = 0;
    // A match of a tournament outside its tree, which the rules never decide (older tests).
    virtual MatchId addTournamentMatch(MatchId tournament, AccountId host, AccountId guest,
                                       bool player1Starts) = 0;

    // --- the match server's notices -----------------------------------------------------------
    // The account's friends that are not locked and not blocked either way, by id.
    virtual std::vector<AccountId> friendsOf(AccountId account) = 0;
    // Holds a notice for its recipient: its id, or nullopt when one of that recipient and once
    // key is (or was, within NOTICE_LIFETIME) held already. Beyond HELD_NOTICES held ones the
    // oldest is dropped; notices older than NOTICE_LIFETIME are forgotten.
    virtual std::optional<int64_t> addNotice(const NewNotice& notice) = 0;
    // The recipient's held notices younger than NOTICE_LIFETIME at `now`, oldest first.
    virtual std::vector<HeldNotice> heldNotices(AccountId recipient, int64_t now) = 0;
    // Records that copies of these notices of the recipient go out; called before the first copy
    // is sent, so that the recipient's answer to it finds the mark.
    virtual void markNoticesSent(AccountId recipient, const std::vector<int64_t>& ids) = 0;
    // Ends the recipient's held notices that `answerKey` answers and that were marked sent (a
    // newer one of the same key, not seen yet, stays held); returns their ids.
    virtual std::vector<int64_t> answerNotices(AccountId recipient, std::string_view answerKey) = 0;
    // Ends one held notice (pushed as often as it is pushed); false when it was not held.
    virtual bool finishNotice(AccountId recipient, int64_t id) = 0;

    // --- the notice rules -----------------------------------------------------------------------
    // The account's name; nullopt for no such account.
    virtual std::optional<std::string> accountName(AccountId account) = 0;
    // Whether `a` blocks `b` (one way only).
    virtual bool blocks(AccountId a, AccountId b) = 0;
    // The match's number among the account's matches of its kind, from 1 in creation order:
    // independent matches, or the matches of the same tournament. 0 when the account is not on it.
    virtual int matchOrder(AccountId account, MatchId match) = 0;
    // Who asked `to` to come to `match`, while that request is pending (not declined); with
    // `declinedToo`, also once it has been declined.
    virtual std::optional<AccountId> matchRequester(MatchId match, AccountId to, bool declinedToo) = 0;
    // Stamps with `now` the independent matches whose guest is newly seated (a freed seat loses
    // its stamp), then lists those with a guest not started, ended or deleted, by id.
    virtual std::vector<SeatedMatch> seatedMatches(int64_t now) = 0;

protected:
    Transaction() = default;
};

class GroupWriter;

// A write that the store runs while no thread waits for it (Store::queueWrite): run() on one of
// the store's threads, in a transaction, then finish() once, when its batch is kept and synced
// (`error` null) or failed (what run() threw, or the StoreError of its commit or sync). The object
// is borrowed from queueWrite() until finish() is called, and finish() may destroy it.
class QueuedWrite
{
public:
    virtual ~QueuedWrite() = default;
    QueuedWrite(const QueuedWrite&) = delete;
    QueuedWrite& operator=(const QueuedWrite&) = delete;

    virtual void run(Transaction& tx) = 0;
    // Called without any lock of the store held; must not throw or call the store.
    virtual void finish(std::exception_ptr error) noexcept = 0;

protected:
    QueuedWrite() = default;

private:
    // The group writer's bookkeeping, kept in the write so that queueing one allocates nothing.
    friend class GroupWriter;
    std::exception_ptr error_;
    uint64_t batch_ = 0;
    bool kept_ = false;
};

// A store of any kind. Thread-safe; see the top of this file.
class Store
{
public:
    virtual ~Store() = default;
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Runs `fn(Transaction&)` in one transaction that only reads, and returns its result.
    template <class F> auto read(F&& fn) { return run(begin(false), std::forward<F>(fn)); }
    // As read(), on a connection that never waits: throws StoreWouldWait, with nothing read, when
    // the read would have waited for the disk or a lock, or when no such connection is free. Only
    // when triesReads(); otherwise every call throws StoreWouldWait.
    template <class F> auto tryRead(F&& fn) { return run(beginWithoutWaiting(), std::forward<F>(fn)); }
    // Runs `fn(Transaction&)` in one transaction that may write; committed when fn returns. A store
    // may run `fn` on another thread than the caller's (the SQLite store runs every write on a
    // thread of its group writer), always while the caller waits; what `fn` throws comes back here.
    template <class F> auto write(F&& fn)
    {
        using Result = decltype(fn(std::declval<Transaction&>()));
        if constexpr (std::is_void_v<Result>)
        {
            auto body = [&fn](Transaction& tx) { fn(tx); };
            runWrite(WriteWork(body));
        }
        else
        {
            std::optional<Result> result;
            auto body = [&fn, &result](Transaction& tx) { result.emplace(fn(tx)); };
            runWrite(WriteWork(body));
            return std::move(*result);
        }
    }

    // The schema version this program writes.
    static int currentSchemaVersion();

    // True when a read transaction of this store never waits for a disk, a network or a lock held
    // across one (the memory store): its callers may then read on threads that must not wait.
    virtual bool readsNeverWait() const noexcept { return false; }

    // True when tryRead() can read without waiting (SQLite on a local file): callers on threads that
    // must not wait may try a read there and hand it on to one that may only when it throws
    // StoreWouldWait.
    virtual bool triesReads() const noexcept { return false; }

    // True when queueWrite() takes writes: they then run on the store's own writer thread, and
    // their callers need not wait (nor hold a thread) for the commit and its sync.
    virtual bool queuesWrites() const noexcept { return false; }
    // Runs `write` as write() would run its callback, in the order writes come, and returns at
    // once; see QueuedWrite. Only when queuesWrites(); otherwise throws zid::StateError.
    virtual void queueWrite(QueuedWrite& write);

protected:
    Store() = default;

    // A transaction begun on a connection of this store; rolled back on destruction unless
    // committed.
    class Handle
    {
    public:
        virtual ~Handle() = default;
        virtual Transaction& transaction() = 0;
        virtual void commit() = 0;
    };
    virtual std::unique_ptr<Handle> begin(bool write) = 0;
    // A read transaction on a connection that never waits; throws StoreWouldWait.
    virtual std::unique_ptr<Handle> beginWithoutWaiting()
    {
        throw StoreWouldWait("This store does not read without waiting");
    }

    // The body of one write, borrowed from write() for the length of the call (no allocation).
    class WriteWork
    {
    public:
        template <class F>
        explicit WriteWork(F& body)
            : target(&body), call([](void* f, Transaction& tx) { (*static_cast<F*>(f))(tx); })
        {
        }
        void operator()(Transaction& tx) const { call(target, tx); }

    private:
        void* target;
        void (*call)(void*, Transaction&);
    };
    // Runs one write in a transaction of its own and commits it; rethrows what `work` throws.
    virtual void runWrite(WriteWork work)
    {
        std::unique_ptr<Handle> handle = begin(true);
        work(handle->transaction());
        handle->commit();
    }

private:
    template <class F> auto run(std::unique_ptr<Handle> handle, F&& fn)
    {
        if constexpr (std::is_void_v<decltype(fn(handle->transaction()))>)
        {
            fn(handle->transaction());
            handle->commit();
        }
        else
        {
            auto result = fn(handle->transaction());
            handle->commit();
            return result;
        }
    }
};

enum class StoreKind
{
    Memory,
    Sqlite,
    Postgresql,
};

struct StoreOptions
{
    StoreKind kind = StoreKind::Sqlite;
    // Sqlite: the data folder; the database is <dataFolder>/store.sqlite3.
    std::filesystem::path dataFolder;
    // Postgresql: a libpq connection string ("host=/run/pg dbname=skyloftball").
    std::string conninfo;
    // Postgresql: at most this many connections open at once (0: one per running transaction). A
    // transaction beyond them waits for one to come free, rather than the server refusing a
    // connection beyond its max_connections, which every front-end of a deployment counts against.
    size_t connections = 0;
    // Sqlite: open read-only (mode=ro); writes then fail with StoreError.
    bool readOnly = false;
    // Sqlite: when > 0, the database may not grow beyond this many pages (tests of a full disk).
    int64_t maxPageCount = 0;
};

// Opens (and creates or migrates) a store. Throws StoreError when it cannot be opened or its
// schema is newer than currentSchemaVersion().
std::unique_ptr<Store> openStore(const StoreOptions& options);

} // namespace skyloftball::server
