/*
 * Runs the game server's store operations as SQL statements over a pool of connections. A
 * transaction starts in begin or beginWithoutWaiting: each takes a connection and moves it into a
 * handle, which opens the database transaction and lends out an operations object that borrows the
 * same connection. When the handle dies it rolls back unless the commit went through, then returns
 * the connection to where it came from or drops it. Connections at rest sit in atomic per-thread
 * slots or in a list under the mutex, and the count of open ones is held against the limit.
 * Operations that change rows first check that the transaction was opened for writing, and
 * conditional updates or row locks decide races between requests.
 */
#include "store/SqlStore.hpp"

#include "utils/Errors.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <unistd.h>

namespace skyloftball::server
{

// ---- the pool -------------------------------------------------------------------------------

SqlStore::SqlStore(Connect connect, std::unique_ptr<SqlConnection> first, size_t limit,
                   std::unique_ptr<GroupWriter> writer, bool readsNeverWait)
    : connect_(std::move(connect)), limit_(limit), writer_(std::move(writer)), readsNeverWait_(readsNeverWait)
{
    // A connection handed in already open counts towards the limit from the start; without one the
    // count stays 0 and the first take opens a connection.
    if (first)
    {
        idle_.push_back(std::move(first));
        open_ = 1;
    }
}

// Handles keep a reference to the store, so they must all be gone before it is. The slots hold raw
// pointers that no destructor would free, so both arrays are emptied by hand; the idle list owns
// its connections and frees them itself.
SqlStore::~SqlStore()
{
    for (Slot& slot : slots_)
    {
        delete slot.connection.exchange(nullptr, std::memory_order_acquire);
    }
    for (Slot& slot : quickSlots_)
    {
        delete slot.connection.exchange(nullptr, std::memory_order_acquire);
    }
    if (removeFolder_.empty())
    {
        return;
    }
    // The writer goes first and the idle connections next, so that the connections freed here are
    // closed before the folder is deleted. The overload with an error code keeps a failed removal
    // from being thrown out of a destructor.
    writer_.reset();
    idle_.clear();
    std::error_code ignored;
    std::filesystem::remove_all(removeFolder_, ignored);
    // The descriptor is held until the folder has been removed; a negative value means there is
    // none to close.
    if (heldDescriptor_ >= 0)
    {
        ::close(heldDescriptor_);
    }
}

namespace
{

// This thread's slot in every store, given out in the order threads first use a store.
size_t slotOfThisThread(size_t slots) noexcept
{
    // One counter serves the whole process, and each thread draws its number once, on its first
    // call. More threads than slots share them: with 4 slots, threads 1 and 5 both get slot 1.
    // That is why a slot is only touched through atomic exchanges, even by the thread it belongs
    // to.
    static std::atomic<size_t> next{0};
    thread_local const size_t ordinal = next.fetch_add(1, std::memory_order_relaxed);
    return ordinal % slots;
}

} // namespace

// Looks for a connection from the cheapest place to the dearest: the thread's own slot, the idle
// list, any other thread's slot, and last a new connection. The slots are used only without a
// limit. With one, each connection passes through the idle list, where waiting threads can see it.
std::unique_ptr<SqlConnection> SqlStore::take()
{
    if (limit_ == 0)
    {
        // With a limit, a connection left in a slot would keep a waiting transaction waiting.
        if (auto connection = takeFromSlot(slots_[slotOfThisThread(SLOTS)]))
        {
            return connection;
        }
    }
    std::unique_lock lock(mutex_);
    // Without a limit the condition holds at once and nothing sleeps. With a limit of 2 and both
    // connections out, the thread sleeps until giveBack adds an idle one or forget lowers the
    // count to 1.
    available_.wait(lock, [this] { return !idle_.empty() || limit_ == 0 || open_ < limit_; });
    if (!idle_.empty())
    {
        // The most recently returned connection is reused first, since giveBack appends at the
        // same end.
        auto connection = std::move(idle_.back());
        idle_.pop_back();
        return connection;
    }
    if (limit_ == 0)
    {
        // The sweep over the slots needs no mutex, so others can go on using the idle list
        // meanwhile. A connection that reaches that list during the sweep is not looked for again;
        // the cost is one more connection, which matters little where there is no limit.
        lock.unlock();
        if (auto connection = takeFromAnySlot(slots_))
        {
            return connection;
        }
        lock.lock();
    }
    // The place is claimed before connecting, because connect_ runs with the mutex released. If
    // the count rose only afterwards, several threads could each see room for one more and
    // together pass the limit.
    ++open_;
    lock.unlock();
    try
    {
        return connect_();
    }
    catch (...)
    {
        // Gives the claimed place back and wakes a waiter, which may now try to connect itself.
        // Without this each failed attempt would use up one place of the limit for good.
        forget();
        throw;
    }
}

// The plain load is a cheap look that spares a write to shared memory when the slot is empty. The
// exchange alone decides who gets the connection: if another thread empties the slot in between,
// it yields null and so does this method. Its acquire order pairs with the release in putInSlot,
// so the taker sees everything the last user did to the connection.
std::unique_ptr<SqlConnection> SqlStore::takeFromSlot(Slot& slot)
{
    if (slot.connection.load(std::memory_order_relaxed) == nullptr)
    {
        return nullptr;
    }
    return std::unique_ptr<SqlConnection>(slot.connection.exchange(nullptr, std::memory_order_acquire));
}

// A single pass, not a snapshot: a connection put into a slot already passed is missed. An empty
// result therefore means that none was found, not that none was free at any moment.
std::unique_ptr<SqlConnection> SqlStore::takeFromAnySlot(std::array<Slot, SLOTS>& slots)
{
    for (Slot& slot : slots)
    {
        if (auto connection = takeFromSlot(slot))
        {
            return connection;
        }
    }
    return nullptr;
}

// Takes the pointer by reference so that the caller still owns the connection when the slot is
// full and can try elsewhere. The exchange succeeds only on an empty slot, so a connection already
// resting there is not overwritten and lost.
bool SqlStore::putInSlot(Slot& slot, std::unique_ptr<SqlConnection>& connection)
{
    SqlConnection* expected = nullptr;
    if (slot.connection.load(std::memory_order_relaxed) == nullptr &&
        slot.connection.compare_exchange_strong(expected, connection.get(), std::memory_order_release,
                                                std::memory_order_relaxed))
    {
        // From the exchange on, the slot owns the connection and another thread may already have
        // taken it. Letting go here without touching the object keeps the unique_ptr from deleting
        // it under that thread.
        connection.release();
        return true;
    }
    return false;
}

// With a limit the slot is skipped, because threads waiting in take are woken only for the idle
// list or a free place. The same list is the fallback when two threads share a slot and it is
// already full.
void SqlStore::giveBack(std::unique_ptr<SqlConnection> connection)
{
    if (limit_ == 0 && putInSlot(slots_[slotOfThisThread(SLOTS)], connection))
    {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(connection));
    }
    // Notified after the mutex is released, so the woken thread does not run straight into a lock
    // still held here.
    available_.notify_one();
}

// Fills the quick slots from index 0 upwards; connections beyond the number of slots stay in the
// vector and are closed with it. Call it before the first takeQuick: the counter is not atomic,
// and each store writes its slot without looking, while a reader given back may rest in a slot not
// counted yet.
void SqlStore::keepQuickReaders(std::vector<std::unique_ptr<SqlConnection>> connections)
{
    for (std::unique_ptr<SqlConnection>& connection : connections)
    {
        if (quickReaders_ == SLOTS)
        {
            break;
        }
        quickSlots_[quickReaders_++].connection.store(connection.release(), std::memory_order_release);
    }
}

// Neither sleeps nor opens a connection: when the thread's own slot and a sweep of the others
// yield nothing, it throws StoreWouldWait. The slots are separate from those of take, so ordinary
// transactions cannot use up the quick readers.
std::unique_ptr<SqlConnection> SqlStore::takeQuick()
{
    if (auto connection = takeFromSlot(quickSlots_[slotOfThisThread(SLOTS)]))
    {
        return connection;
    }
    if (auto connection = takeFromAnySlot(quickSlots_))
    {
        return connection;
    }
    throw StoreWouldWait("Every connection that reads without waiting is in use");
}

void SqlStore::giveBackQuick(std::unique_ptr<SqlConnection> connection)
{
    // The thread's own slot first, so that its next read finds it there; there are no more quick
    // readers than slots, so one is free.
    const size_t own = slotOfThisThread(SLOTS);
    // Starts at the thread's own slot and wraps past the end: with 4 slots and own slot 2, the
    // order is 2, 3, 0, 1. putInSlot empties the pointer on success, so the search must stop
    // there.
    for (size_t i = 0; i < SLOTS; ++i)
    {
        if (putInSlot(quickSlots_[(own + i) % SLOTS], connection))
        {
            return;
        }
    }
}

// Takes a connection that failed to open or was dropped out of the count, then wakes one waiter in
// take, for whom the count may now be below the limit. Whoever calls this must no longer return
// that connection to the pool.
void SqlStore::forget()
{
    {
        std::lock_guard lock(mutex_);
        --open_;
    }
    available_.notify_one();
}

void SqlStore::runWrite(WriteWork work)
{
    // With a group writer both runWrite and queueWrite go through it, and without one both fall to
    // the base class, so the two kinds of write take the same route in a given store.
    if (!writer_)
    {
        Store::runWrite(work);
        return;
    }
    writer_->run(std::function<void(Transaction&)>(work));
}

void SqlStore::queueWrite(QueuedWrite& write)
{
    if (!writer_)
    {
        Store::queueWrite(write);
        return;
    }
    writer_->submit(write);
}

// ---- the operations -------------------------------------------------------------------------

namespace
{

// Null reads as 0, so callers that must tell the two apart test the field first, as loadMatch does
// for the guest. The whole text has to be one number within 64 bits: "-5" is read, while "12a", an
// empty text and a number too large throw StoreError rather than give a partial value.
int64_t toInteger(const std::optional<std::string>& text)
{
    if (!text)
    {
        return 0;
    }
    int64_t value = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size())
    {
        throw StoreError("The store holds a number that does not read: " + *text);
    }
    return value;
}

// Returns a reference to spare a copy. It lives only as long as the row it came from, except for
// null, which gives a shared empty text that lasts as long as the program.
const std::string& textOf(const std::optional<std::string>& text)
{
    static const std::string empty;
    return text ? *text : empty;
}

// Turns a stored number into the word callers expect: null and 0 become "false", and other numbers
// become "true".
std::string flag(const std::optional<std::string>& text)
{
    return toInteger(text) != 0 ? "true" : "false";
}

// Wants exactly eight lower-case hexadecimal digits. "ff00aa80" passes; "FF00AA80" fails for its
// capitals and "ff00aa" for its length.
bool isColourText(std::string_view value)
{
    if (value.size() != 8)
    {
        return false;
    }
    return std::all_of(value.begin(), value.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// What setNumber checks for one column: both bounds are inclusive, and up to one partner column
// limits the value further. An empty partner name means there is no such limit.
struct Range
{
    std::string_view column;
    int64_t low;
    int64_t high;
    // The bound this one must not pass: a minimum stays at or below its maximum.
    std::string_view atMost;
    // The opposite direction: a maximum stays at or above this minimum.
    std::string_view atLeast;
};

// Also the list of columns setNumber may write, since a column's name goes into the statement text
// only after it was found here. Adding a row therefore opens that column to writes. The two rows
// of a pair must name each other, or one of the two could be moved past its partner.
constexpr Range RANGES[] = {
    {"teamsize", 2, 7, "", ""},
    {"brackets", 2, 7, "", ""},
    {"scorelimit", 1, 15, "", ""},
    {"levelshifter", 1, 10, "", ""},
    {"minteamsize", 2, 7, "maxteamsize", ""},
    {"maxteamsize", 2, 7, "", "minteamsize"},
    {"minscorelimit", 1, 15, "maxscorelimit", ""},
    {"maxscorelimit", 1, 15, "", "minscorelimit"},
};

// What loadMatch read at one moment. Later updates do not change it, so operations that race
// repeat the decisive conditions in their own UPDATE instead of trusting these fields.
struct MatchRow
{
    AccountId host = 0;
    // Empty while the second seat is free. It is compared directly with a caller's id, and an
    // empty optional equals no id.
    std::optional<AccountId> guest;
    bool started = false;
    bool ended = false;
    bool deleted = false;
    bool inTournament = false;
    // Each seat reported gone (by its own player or by the other one).
    bool hostDropped = false;
    bool guestDropped = false;
    std::string hostName;
    // Stays empty while there is no guest, because the join that finds the name is an outer one.
    std::string guestName;
    int teamSize = 0;
    int scoreLimit = 0;
    bool player1Starts = false;
};

// Spliced into larger statements as a subquery. It relies on $1 being the caller there, so a
// statement that uses it must pass the caller as its first parameter.
const char* const FRIEND_OF_CALLER = "SELECT friend FROM friends WHERE account = $1";

// Carries out the operations on a borrowed connection and holds no copy of what it reads. It does
// not begin, commit or roll back; an operation of several statements is atomic only because its
// owner has opened a transaction around it.
class SqlTransaction final : public Transaction
{
public:
    SqlTransaction(SqlConnection& connection, bool write) : c_(connection), write_(write) {}

    // A clash with a unique column inserts nothing and returns no row, which becomes an empty
    // result. Letting the insert fail instead would abort the whole transaction on PostgreSQL.
    std::optional<AccountId> addAccount(std::string_view name, std::string_view key) override
    {
        mustWrite();
        auto rows = c_.rows("INSERT INTO accounts (name, account_key) VALUES ($1, $2) ON CONFLICT DO NOTHING "
                            "RETURNING id",
                            name, key);
        if (rows.empty())
        {
            return std::nullopt;
        }
        return toInteger(rows[0][0]);
    }

    std::optional<Account> accountByKey(std::string_view key) override
    {
        return account(c_.rows("SELECT id, name, locked FROM accounts WHERE account_key = $1", key));
    }

    std::optional<Account> accountByName(std::string_view name) override
    {
        return account(c_.rows("SELECT id, name, locked FROM accounts WHERE name = $1", name));
    }

    // True when the account exists: the condition does not look at the old value, so locking an
    // account that is locked already also reports true.
    bool setLocked(AccountId id, bool locked) override
    {
        mustWrite();
        return c_.run("UPDATE accounts SET locked = $2 WHERE id = $1", id, locked) > 0;
    }

    // A friendship is kept as two rows, one in each direction, so lists of friends need only look
    // at the account column. If one direction was there already, the other is added, the sum is 1
    // and the answer is Done; Unchanged means both were present.
    Outcome addFriend(AccountId a, AccountId b) override
    {
        mustWrite();
        if (a == b)
        {
            return Outcome::Refused;
        }
        int64_t added =
            c_.run("INSERT INTO friends (account, friend) VALUES ($1, $2) ON CONFLICT DO NOTHING", a, b);
        added += c_.run("INSERT INTO friends (account, friend) VALUES ($1, $2) ON CONFLICT DO NOTHING", b, a);
        return added > 0 ? Outcome::Done : Outcome::Unchanged;
    }

    // Stored in one direction only, unlike a friendship. Queries that hide players from each
    // other, such as timeBoard and friendsOf, test both directions themselves.
    Outcome blockPlayer(AccountId a, AccountId b) override
    {
        mustWrite();
        if (a == b)
        {
            return Outcome::Refused;
        }
        return c_.run("INSERT INTO blocks (account, blocked) VALUES ($1, $2) ON CONFLICT DO NOTHING", a, b) >
                       0
                   ? Outcome::Done
                   : Outcome::Unchanged;
    }

    // The order matters: the delete finds the earlier picture through the account's picture
    // column, so it must run before the update that overwrites that column. The comparison with
    // the new id keeps a picture that is set again from being deleted first.
    void setPicture(AccountId id, std::string_view pictureId, std::string_view bytes) override
    {
        mustWrite();
        // The account's earlier picture goes with it; the shared default is no stored picture.
        c_.run("DELETE FROM pictures WHERE id = (SELECT picture FROM accounts WHERE id = $1) AND id <> $2",
               id, pictureId);
        // The parameters are built by hand here so that the picture can be passed with
        // SqlValue::bytes, as binary data and not as text. An id already stored has its bytes
        // replaced.
        const std::array<SqlValue, 2> params{SqlValue(pictureId), SqlValue::bytes(bytes)};
        c_.execute("INSERT INTO pictures (id, bytes) VALUES ($1, $2) ON CONFLICT (id) DO UPDATE SET bytes = "
                   "excluded.bytes",
                   params);
        c_.run("UPDATE accounts SET picture = $2 WHERE id = $1", id, pictureId);
    }

    std::optional<std::string> pictureBytes(std::string_view pictureId) override
    {
        auto rows = c_.rows("SELECT bytes FROM pictures WHERE id = $1", pictureId);
        if (rows.empty())
        {
            return std::nullopt;
        }
        return rows[0][0];
    }

    // Reads one column chosen by name. A column name cannot be a parameter and has to be part of
    // the statement text, hence the check against the readable columns before anything is built.
    std::optional<std::string> value(AccountId id, std::string_view column) override
    {
        // Only known column names reach the statement text.
        if (!isReadableColumn(column))
        {
            return std::nullopt;
        }
        // The statement's text on the stack: a read allocates nothing for it (the readable words
        // are far shorter than the room left).
        constexpr std::string_view HEAD = "SELECT ";
        constexpr std::string_view TAIL = " FROM accounts WHERE id = $1";
        char text[128];
        // The fixed parts take 7 and 28 characters, which leaves 93 of the 128 for the name. No
        // terminator is needed, as the text is passed on with its length.
        if (column.size() > sizeof text - HEAD.size() - TAIL.size())
        {
            return std::nullopt;
        }
        char* end = std::copy(HEAD.begin(), HEAD.end(), text);
        end = std::copy(column.begin(), column.end(), end);
        end = std::copy(TAIL.begin(), TAIL.end(), end);
        auto rows = c_.rows(std::string_view(text, static_cast<size_t>(end - text)), id);
        // A missing account and a column that holds null give the same empty result.
        if (rows.empty() || !rows[0][0])
        {
            return std::nullopt;
        }
        // This one column is handed out as "true" or "false"; the others go out just as they are
        // stored.
        if (column == "send_notifications")
        {
            return flag(rows[0][0]);
        }
        return rows[0][0];
    }

    // Refused covers each failure: an unknown column, a number out of range, a missing account and
    // a minimum that would pass its maximum. For example, setting minteamsize to 5 while
    // maxteamsize is 4 passes the range 2 to 7, but the added condition 5 <= 4 fails, no row is
    // updated and the answer is Refused.
    Outcome setNumber(AccountId id, std::string_view column, int64_t number) override
    {
        mustWrite();
        const Range* range = nullptr;
        for (const Range& r : RANGES)
        {
            if (r.column == column)
            {
                range = &r;
            }
        }
        // The null test comes first, because an unknown column leaves no range to look into.
        if (!range || number < range->low || number > range->high)
        {
            return Outcome::Refused;
        }
        // The bound is checked in the same statement that writes, so two writes of a minimum and
        // its maximum at once cannot cross.
        std::string sql = "UPDATE accounts SET " + std::string(column) + " = $2 WHERE id = $1";
        if (!range->atMost.empty())
        {
            // The cast has the comparison made between whole numbers however the parameter was
            // bound. The partner column is read from the row being updated, so the value it is
            // checked against is the current one.
            sql += " AND CAST($2 AS BIGINT) <= " + std::string(range->atMost);
        }
        if (!range->atLeast.empty())
        {
            sql += " AND CAST($2 AS BIGINT) >= " + std::string(range->atLeast);
        }
        return c_.run(sql, id, number) > 0 ? Outcome::Done : Outcome::Refused;
    }

    // The column goes into the statement text, so it must be a known colour column; the colour
    // itself is passed as a parameter. A missing account is refused like a malformed colour.
    Outcome setColour(AccountId id, std::string_view column, std::string_view colour) override
    {
        mustWrite();
        if (!isColourColumn(column) || !isColourText(colour))
        {
            return Outcome::Refused;
        }
        return c_.run("UPDATE accounts SET " + std::string(column) + " = $2 WHERE id = $1", id, colour) > 0
                   ? Outcome::Done
                   : Outcome::Refused;
    }

    // The flags come back in the order of NOTIFICATION_KINDS, since the select list is built from
    // it. The array's 15 entries must match the number of kinds, as one field is read for each
    // entry. An unknown account gives all false.
    std::array<bool, 15> notifications(AccountId id) override
    {
        std::string sql = "SELECT ";
        for (size_t i = 0; i < NOTIFICATION_KINDS.size(); ++i)
        {
            sql += (i ? ", " : "") + std::string(NOTIFICATION_KINDS[i]);
        }
        sql += " FROM accounts WHERE id = $1";
        auto rows = c_.rows(sql, id);
        std::array<bool, 15> flags{};
        if (!rows.empty())
        {
            for (size_t i = 0; i < flags.size(); ++i)
            {
                flags[i] = toInteger(rows[0][i]) != 0;
            }
        }
        return flags;
    }

    // The new value is worked out inside the statement, 1 - 0 = 1 and 1 - 1 = 0, so two flips at
    // once both take effect instead of both writing the same value. This relies on the column
    // holding only 0 or 1.
    Outcome flipNotification(AccountId id, std::string_view kind) override
    {
        mustWrite();
        if (!isNotificationKind(kind))
        {
            return Outcome::Refused;
        }
        std::string column(kind);
        return c_.run("UPDATE accounts SET " + column + " = 1 - " + column + " WHERE id = $1", id) > 0
                   ? Outcome::Done
                   : Outcome::Refused;
    }

    // A player may record a time for each level up to one past hspl: with hspl 4, level 5 is
    // accepted and level 6 refused. A time replaces the stored one only if it is lower: 950 frames
    // against a stored 900 change no row and give Unchanged, as does an equal time. hspl itself is
    // not touched here; raiseHspl does that from the rows this writes.
    Outcome recordLevelTime(AccountId id, int64_t level, int64_t frames) override
    {
        mustWrite();
        auto rows = c_.rows("SELECT hspl FROM accounts WHERE id = $1", id);
        if (rows.empty() || frames < 1 || level < 1 || level > toInteger(rows[0][0]) + 1)
        {
            return Outcome::Refused;
        }
        // hspl only rises, so the level checked above stays allowed; the better time is kept by
        // the conditional update itself when two results of one level race.
        int64_t changed = c_.run("INSERT INTO level_times (account, level, frames) VALUES ($1, $2, $3) "
                                 "ON CONFLICT (account, level) DO UPDATE SET frames = excluded.frames "
                                 "WHERE excluded.frames < level_times.frames",
                                 id, level, frames);
        return changed > 0 ? Outcome::Done : Outcome::Unchanged;
    }

    std::optional<int64_t> levelTime(AccountId id, int64_t level) override
    {
        auto rows = c_.rows("SELECT frames FROM level_times WHERE account = $1 AND level = $2", id, level);
        if (rows.empty())
        {
            return std::nullopt;
        }
        return toInteger(rows[0][0]);
    }

    // Sets hspl to the highest level with a recorded time, and only upwards. Without any times max
    // gives null, the comparison is not true and the row is left alone, so null is not written.
    // The value is read back afterwards, so the caller gets the current one whether or not it
    // rose; an unknown account gives 0.
    int64_t raiseHspl(AccountId id) override
    {
        mustWrite();
        c_.run("UPDATE accounts SET hspl = (SELECT max(level) FROM level_times WHERE account = $1) "
               "WHERE id = $1 AND (SELECT max(level) FROM level_times WHERE account = $1) > hspl",
               id);
        auto rows = c_.rows("SELECT hspl FROM accounts WHERE id = $1", id);
        return rows.empty() ? 0 : toInteger(rows[0][0]);
    }

    int64_t highestLevelReached() override
    {
        // An aggregate over an empty table still returns a row, holding null; COALESCE turns that
        // into 0.
        auto rows = c_.rows("SELECT COALESCE(max(hspl), 0) FROM accounts");
        return rows.empty() ? 0 : toInteger(rows[0][0]);
    }

    // Narrows first and ranks second, so with friendsOnly the places count among the caller and
    // its friends and not among all players. RANK leaves gaps after ties: times of 100, 100 and
    // 120 get places 1, 1 and 3. Where either player has blocked the other, the name is hidden but
    // the row and its place remain. The caller's own row sorts first, so the limit of 100 cannot
    // cut it off.
    Rows timeBoard(AccountId caller, int64_t level, bool friendsOnly) override
    {
        std::string sql = "WITH listed AS (SELECT a.id, a.name, t.frames FROM level_times t JOIN accounts a "
                          "ON a.id = t.account "
                          "WHERE t.level = $2";
        if (friendsOnly)
        {
            sql += std::string(" AND (a.id = $1 OR a.id IN (") + FRIEND_OF_CALLER + "))";
        }
        sql +=
            "), ranked AS (SELECT id, name, frames, RANK() OVER (ORDER BY frames) AS place FROM listed) "
            "SELECT place, CASE WHEN EXISTS (SELECT 1 FROM blocks b WHERE (b.account = $1 AND b.blocked = "
            "ranked.id) OR (b.account = ranked.id AND b.blocked = $1)) THEN 'Blocked Player' ELSE name END, "
            "frames FROM ranked ORDER BY CASE WHEN id = $1 THEN 0 ELSE 1 END, place, name LIMIT 100";
        return fields(c_.rows(sql, caller, level));
    }

    Rows levelBoard(AccountId caller, bool friendsOnly) override
    {
        return ranking(caller, friendsOnly, "hspl DESC", "hspl");
    }

    Rows onlineBoard(AccountId caller, bool friendsOnly, OnlineOrder order) override
    {
        // Ranks by the difference or by tournaments won: 10 won and 4 lost ties with 6 won and
        // none lost. Both choices are fixed texts, since ranking splices them into its statement.
        return ranking(caller, friendsOnly,
                       order == OnlineOrder::WonMinusLost ? "onlinegameswon - onlinegameslost DESC"
                                                          : "tourneyswon DESC",
                       "onlinegameswon, onlinegameslost, tourneyswon");
    }

    // The caller's own account row is joined in as c, so its minimum and maximum settings filter
    // the matches; a caller without an account gets an empty list. The caller's own matches and
    // those with a guest are left out. The chosen order sorts by one setting, then the other, then
    // by id, which keeps equal matches in a fixed order.
    Rows openMatches(AccountId caller, bool friendsOnly, MatchOrder order) override
    {
        std::string sql = "SELECT m.teamsize, m.scorelimit, h.name, m.id, m.player1_starts FROM matches m "
                          "JOIN accounts h ON h.id = m.host JOIN accounts c ON c.id = $1 "
                          "WHERE m.tournament IS NULL AND m.guest IS NULL AND m.started = 0 AND m.ended = 0 "
                          "AND m.deleted = 0 "
                          "AND m.host <> $1 AND m.teamsize BETWEEN c.minteamsize AND c.maxteamsize "
                          "AND m.scorelimit BETWEEN c.minscorelimit AND c.maxscorelimit";
        if (friendsOnly)
        {
            sql += std::string(" AND m.host IN (") + FRIEND_OF_CALLER + ")";
        }
        sql += order == MatchOrder::TeamSize ? " ORDER BY m.teamsize, m.scorelimit, m.id"
                                             : " ORDER BY m.scorelimit, m.teamsize, m.id";
        sql += " LIMIT 100";
        Rows rows = fields(c_.rows(sql, caller));
        for (auto& row : rows)
        {
            // The fifth field is player1_starts, stored as a number and handed out as a word.
            row[4] = flag(row[4]);
        }
        return rows;
    }

    Rows yourMatches(AccountId caller, bool tournaments) override
    {
        std::string sql =
            "SELECT m.teamsize, m.scorelimit, m.host, g.name, m.id, m.player1_starts, h.name "
            "FROM matches m JOIN accounts h ON h.id = m.host LEFT JOIN accounts g ON g.id = m.guest "
            "WHERE (m.host = $1 OR m.guest = $1) AND m.ended = 0 AND m.deleted = 0 "
            // A started match the caller gave up or reported the other player gone from has
            // ended for the caller, even while it waits for the other player's word.
            "AND NOT (m.started = 1 AND ((m.host = $1 AND (m.host_left = 1 OR m.guest_dropped = 1)) OR "
            "(m.guest = $1 AND (m.guest_left = 1 OR m.host_dropped = 1)))) AND m.tournament ";
        // Completes the condition, which was left open after the column name m.tournament.
        sql += tournaments ? "IS NOT NULL" : "IS NULL";
        sql += " ORDER BY m.id LIMIT 100";
        Rows rows;
        for (auto& r : c_.rows(sql, caller))
        {
            // The opponent depends on which seat is the caller's: a host sees the guest's name, or
            // "open" while the seat is free, and a guest sees the host's name. The row is built
            // field by field, in an order that differs from the select, so a change to the select
            // list means changing the indexes here too.
            bool hosting = toInteger(r[2]) == caller;
            std::string opponent = hosting ? (r[3] ? *r[3] : "open") : textOf(r[6]);
            rows.push_back({textOf(r[0]), textOf(r[1]), opponent, textOf(r[4]), flag(r[5]), "0", textOf(r[6]),
                            hosting ? "Host" : "Guest"});
        }
        return rows;
    }

    // Lists tournaments that have not started, still have room and suit the caller's settings,
    // with brackets matching exactly. The name shown is the creator's, or with friendsOnly that of
    // the alphabetically first friend of the caller who has entered.
    Rows openTournaments(AccountId caller, bool friendsOnly, MatchOrder order) override
    {
        std::string sql = "SELECT t.teamsize, t.scorelimit, t.brackets, t.id, ";
        sql += friendsOnly ? "(SELECT min(a.name) FROM entries e JOIN accounts a ON a.id = e.account "
                             "WHERE e.tournament = t.id AND e.account IN (SELECT friend FROM friends WHERE "
                             "account = $1))"
                           : "cr.name";
        sql +=
            " AS shown FROM tournaments t JOIN accounts cr ON cr.id = t.creator JOIN accounts c ON c.id = $1 "
            "WHERE t.started = 0 AND t.winner IS NULL AND t.brackets = c.brackets "
            "AND t.teamsize BETWEEN c.minteamsize AND c.maxteamsize "
            "AND t.scorelimit BETWEEN c.minscorelimit AND c.maxscorelimit "
            "AND (SELECT count(*) FROM entries e WHERE e.tournament = t.id) < t.capacity";
        // Keeps only tournaments that a friend has entered. Without it the others would stay in
        // the list with an empty name, as the subquery above finds no friend for them.
        if (friendsOnly)
        {
            sql += " AND EXISTS (SELECT 1 FROM entries e WHERE e.tournament = t.id AND e.account IN (SELECT "
                   "friend "
                   "FROM friends WHERE account = $1))";
        }
        sql += order == MatchOrder::TeamSize ? " ORDER BY t.teamsize, t.scorelimit, t.id"
                                             : " ORDER BY t.scorelimit, t.teamsize, t.id";
        sql += " LIMIT 100";
        return fields(c_.rows(sql, caller));
    }

    Rows yourTournaments(AccountId caller) override
    {
        return fields(c_.rows("SELECT t.id, t.teamsize, t.scorelimit, t.brackets FROM tournaments t "
                              "JOIN entries e ON e.tournament = t.id AND e.account = $1 WHERE t.ended = 0 "
                              "ORDER BY t.id LIMIT 100",
                              caller));
    }

    // Gives an empty result when a setting is out of range or the host has too many open matches.
    // Tournament, ended and deleted matches do not count towards that number, so finishing or
    // deleting one makes room again.
    IdResult newMatch(AccountId caller, int teamSize, int scoreLimit, bool player1Starts) override
    {
        mustWrite();
        if (teamSize < 2 || teamSize > 7 || scoreLimit < 1 || scoreLimit > 15)
        {
            return {};
        }
        // The count and the insert must see the same state: the account's row lock orders two
        // new matches of one host.
        lockRow("accounts", caller);
        auto count =
            c_.rows("SELECT count(*) FROM matches WHERE host = $1 AND tournament IS NULL AND ended = 0 "
                    "AND deleted = 0",
                    caller);
        // A count query returns one row even when nothing matches, so the first field can be read
        // without testing for an empty result.
        if (toInteger(count[0][0]) >= OPEN_MATCHES_PER_ACCOUNT)
        {
            return {};
        }
        MatchId id = nextId();
        c_.run("INSERT INTO matches (id, host, teamsize, scorelimit, player1_starts) VALUES ($1, $2, $3, $4, "
               "$5)",
               id, caller, teamSize, scoreLimit, player1Starts);
        return {Outcome::Done, id};
    }

    // Side 1 is the host's seat and side 2 the guest's. Taking the guest's seat is tried first
    // with one conditional update, and the match is read only afterwards to explain why it failed.
    // Reading first and then writing would let two players both see a free seat.
    Outcome takeSeat(AccountId caller, MatchId match, int side) override
    {
        mustWrite();
        if (side == 2)
        {
            // The seat goes to whoever's update finds it still free; every other racer sees it
            // taken.
            if (c_.run("UPDATE matches SET guest = $1 WHERE id = $2 AND guest IS NULL AND host <> $1 AND "
                       "started = 0 "
                       "AND ended = 0 AND deleted = 0",
                       caller, match) > 0)
            {
                return Outcome::Done;
            }
        }
        auto m = loadMatch(match);
        if (!m || m->deleted)
        {
            return Outcome::NotFound;
        }
        // The host's seat belongs to whoever made the match, so asking for it merely confirms it
        // to the host and is refused to others.
        if (side == 1)
        {
            return m->host == caller ? Outcome::Unchanged : Outcome::Refused;
        }
        if (side != 2)
        {
            return Outcome::Refused;
        }
        // Asking again for a seat one already holds changes nothing and is no error. An ended
        // match gives the same answer to anyone but its host.
        if (m->guest == caller || (m->ended && m->host != caller))
        {
            return Outcome::Unchanged;
        }
        return Outcome::Refused;
    }

    // Records that a player is gone, either the caller or the other player. A caller naming its
    // own side leaves; one naming the other side only reports. Before the start of an independent
    // match leaving frees the guest's seat or ends the match; once it runs, leaving loses it, and
    // a report settles it only when both players have reported each other.
    Outcome dropPlayer(AccountId caller, MatchId match, int side) override
    {
        mustWrite();
        // Two reports racing must each see the other's flag.
        lockRow("matches", match);
        auto m = loadMatch(match);
        if (!m || m->deleted)
        {
            return Outcome::NotFound;
        }
        bool host = m->host == caller;
        bool guest = m->guest == caller;
        if ((!host && !guest) || (side != 1 && side != 2))
        {
            return Outcome::Refused;
        }
        if (m->ended)
        {
            return Outcome::Unchanged;
        }
        bool ownSide = (side == 1 && host) || (side == 2 && guest);
        // Pairings of a tournament are not undone by a drop: its matches only record it.
        if (ownSide && !m->started && !m->inTournament)
        {
            // A guest who leaves reopens the seat for others, while a host who leaves ends the
            // match. Both updates test started again, so a match that has begun is not undone.
            if (side == 2)
            {
                return c_.run("UPDATE matches SET guest = NULL WHERE id = $1 AND guest = $2 AND started = 0",
                              match, caller) > 0
                           ? Outcome::Done
                           : Outcome::Unchanged;
            }
            return c_.run("UPDATE matches SET ended = 1 WHERE id = $1 AND started = 0 AND ended = 0", match) >
                           0
                       ? Outcome::Done
                       : Outcome::Unchanged;
        }
        // Reached by reports on the other player, and by leavers whose match is running or belongs
        // to a tournament. The flag is stored even if the call then answers Unchanged, because a
        // later report from the other player depends on it.
        c_.run(side == 1 ? "UPDATE matches SET host_dropped = 1 WHERE id = $1"
                         : "UPDATE matches SET guest_dropped = 1 WHERE id = $1",
               match);
        // A player giving up its own seat of a running match loses it; the match server reads this.
        if (ownSide)
        {
            c_.run(side == 1 ? "UPDATE matches SET host_left = 1 WHERE id = $1"
                             : "UPDATE matches SET guest_left = 1 WHERE id = $1",
                   match);
        }
        if (!m->started || m->inTournament || !m->guest)
        {
            return Outcome::Unchanged;
        }
        // An independent match that has started is settled here as well, since the match server
        // may no longer hold it (a restart): the player who gave up its seat has lost, and a match
        // that each player reported the other gone from (both saw the server fall silent) ends
        // with no winner. A live match still ends as a forfeit on the match server, whose result
        // then finds this one stored.
        // For a report: whether the other player has reported the caller gone already.
        const bool reportedBothWays = side == 1 ? m->guestDropped : m->hostDropped;
        // Suppose the guest has reported the host gone, which set host_dropped. When the host now
        // reports the guest, side is 2, the check looks at hostDropped, finds it set and goes on
        // to settle. Without that earlier report the call stops here. The flags come from the row
        // as loaded, before this call wrote its own.
        if (!ownSide && !reportedBothWays)
        {
            return Outcome::Unchanged;
        }
        // The seat given up decides the winner: side 1 makes the guest win and side 2 the host.
        // Mutual reports pass no winner, which recordMatchResult stores as no contest.
        const std::optional<AccountId> winner =
            ownSide ? std::optional<AccountId>(side == 1 ? *m->guest : m->host) : std::nullopt;
        // A drop of a match that has ended is answered as done, as above.
        const Outcome settled = recordMatchResult(match, winner);
        return settled == Outcome::Ended ? Outcome::Unchanged : settled;
    }

    // Only the host may delete, and only an independent match that has not started. The row is
    // flagged, not removed, so other operations have to look at deleted. A second delete finds it
    // flagged and answers NotFound.
    Outcome deleteMatch(AccountId caller, MatchId match) override
    {
        mustWrite();
        if (c_.run("UPDATE matches SET deleted = 1 WHERE id = $1 AND host = $2 AND tournament IS NULL AND "
                   "started = 0 "
                   "AND ended = 0 AND deleted = 0",
                   match, caller) > 0)
        {
            return Outcome::Done;
        }
        auto m = loadMatch(match);
        return !m || m->deleted ? Outcome::NotFound : Outcome::Refused;
    }

    // A caller who is not in the match gets the same empty result as for a match that does not
    // exist, so nothing about it is given away. A host still without a guest gets it too, as there
    // is no name to return.
    NameResult otherMember(AccountId caller, MatchId match) override
    {
        auto m = loadMatch(match);
        if (!m || m->deleted)
        {
            return {};
        }
        bool host = m->host == caller;
        bool guest = m->guest == caller;
        if (!host && !guest)
        {
            return {};
        }
        if (m->ended)
        {
            return {Outcome::Ended, {}};
        }
        if (host && !m->guest)
        {
            return {};
        }
        return {Outcome::Done, host ? m->guestName : m->hostName};
    }

    // Outsiders may see a match only while its guest seat is free and it has neither started nor
    // ended. Members can see it until it ends, and are then told Ended.
    MatchInfoResult matchInfo(AccountId caller, MatchId match) override
    {
        auto m = loadMatch(match);
        if (!m || m->deleted)
        {
            return {};
        }
        bool member = m->host == caller || m->guest == caller;
        bool open = !m->guest && !m->started && !m->ended;
        if (member && m->ended)
        {
            return {Outcome::Ended, {}};
        }
        if (!member && !open)
        {
            return {};
        }
        return {Outcome::Done, {m->hostName, m->teamSize, m->scoreLimit, m->player1Starts}};
    }

    // Accepts the id of a tournament or of one of its matches. Both draw from the same sequence in
    // nextId, so a number cannot mean one of each. For an independent match the subquery gives
    // null and its own id is looked up as a tournament, which finds nothing and yields an empty
    // name.
    std::string tournamentWinner(int64_t id) override
    {
        auto rows =
            c_.rows("SELECT a.name FROM tournaments t JOIN accounts a ON a.id = t.winner WHERE t.id = "
                    "COALESCE((SELECT tournament FROM matches WHERE id = $1), $1)",
                    id);
        return rows.empty() ? std::string() : textOf(rows[0][0]);
    }

    // The capacity is a power of two, so each round can halve the field: 3 brackets give 1 << 3 =
    // 8 places. The creator is entered at once in place 1, so a new tournament is never without an
    // entrant.
    IdResult newTournament(AccountId caller, int teamSize, int scoreLimit, int brackets) override
    {
        mustWrite();
        if (teamSize < 2 || teamSize > 7 || scoreLimit < 1 || scoreLimit > 15 || brackets < 2 || brackets > 7)
        {
            return {};
        }
        MatchId id = nextId();
        c_.run("INSERT INTO tournaments (id, creator, teamsize, scorelimit, brackets, capacity) VALUES ($1, "
               "$2, $3, "
               "$4, $5, $6)",
               id, caller, teamSize, scoreLimit, brackets, int64_t{1} << brackets);
        c_.run("INSERT INTO entries (tournament, account, place) VALUES ($1, $2, 1)", id, caller);
        return {Outcome::Done, id};
    }

    Outcome joinTournament(AccountId caller, MatchId tournament, bool player1Starts) override
    {
        mustWrite();
        // The row lock orders joins of one tournament, so the count below stays true until the
        // insert.
        lockRow("tournaments", tournament);
        auto rows =
            c_.rows("SELECT t.started, t.winner, t.capacity, (SELECT count(*) FROM entries e WHERE "
                    "e.tournament = t.id), (SELECT count(*) FROM entries e WHERE e.tournament = t.id AND "
                    "e.account = $2) FROM tournaments t WHERE t.id = $1",
                    tournament, caller);
        if (rows.empty())
        {
            return Outcome::NotFound;
        }
        const SqlRow& t = rows[0];
        // Asked before the test for a full or started tournament, so that a player who repeats a
        // join is told Unchanged and not Refused.
        if (toInteger(t[4]) > 0)
        {
            return Outcome::Unchanged;
        }
        const int64_t capacity = toInteger(t[2]);
        if (toInteger(t[0]) != 0 || t[1] || toInteger(t[3]) >= capacity)
        {
            return Outcome::Refused;
        }
        // The lowest place not taken; places are never given back, so it is the count + 1 unless an
        // older store numbered them otherwise.
        int64_t place = 1;
        for (const SqlRow& r :
             c_.rows("SELECT place FROM entries WHERE tournament = $1 AND place IS NOT NULL "
                     "ORDER BY place",
                     tournament))
        {
            if (toInteger(r[0]) != place)
            {
                break;
            }
            ++place;
        }
        if (place > capacity)
        {
            return Outcome::Refused;
        }
        c_.run("INSERT INTO entries (tournament, account, player1_starts, place) VALUES ($1, $2, $3, $4)",
               tournament, caller, player1Starts, place);
        return Outcome::Done;
    }

    // Picks the caller's unfinished match with the lowest id in a tournament that is still
    // running, and gives the opponent's name as seen from the caller's seat. An empty result does
    // not say why: the caller may be out, waiting for the next pairing, or not entered.
    std::optional<NextMatch> nextOpponent(AccountId caller, MatchId tournament) override
    {
        auto rows =
            c_.rows("SELECT m.id, m.host, h.name, g.name, m.teamsize, m.scorelimit, m.player1_starts "
                    "FROM matches m JOIN accounts h ON h.id = m.host JOIN accounts g ON g.id = m.guest "
                    "JOIN tournaments t ON t.id = m.tournament "
                    "WHERE m.tournament = $2 AND (m.host = $1 OR m.guest = $1) AND m.ended = 0 AND "
                    "m.deleted = 0 AND t.ended = 0 ORDER BY m.id LIMIT 1",
                    caller, tournament);
        if (rows.empty())
        {
            return std::nullopt;
        }
        const SqlRow& r = rows[0];
        bool hosting = toInteger(r[1]) == caller;
        return NextMatch{hosting ? textOf(r[3]) : textOf(r[2]),
                         toInteger(r[0]),
                         textOf(r[2]),
                         static_cast<int>(toInteger(r[4])),
                         static_cast<int>(toInteger(r[5])),
                         toInteger(r[6]) != 0};
    }

    // A request that was declined before no longer matches, so declining twice gives NotFound, the
    // same as for a request that does not exist.
    Outcome declineMatchRequest(AccountId caller, MatchId match) override
    {
        mustWrite();
        return c_.run("UPDATE match_requests SET declined = 1 WHERE match_id = $1 AND account = $2 AND "
                      "declined = 0",
                      match, caller) > 0
                   ? Outcome::Done
                   : Outcome::NotFound;
    }

    // Only the reports are cleared. A seat given up earlier, kept in host_left or guest_left,
    // stays recorded.
    void startMatch(MatchId match) override
    {
        mustWrite();
        // Both players are there as play begins: what either reported of the other in the lobby
        // no longer counts towards settling the match.
        c_.run("UPDATE matches SET started = 1, host_dropped = 0, guest_dropped = 0 WHERE id = $1", match);
    }

    // Throws StateError where recordMatchResult would return an outcome, so the caller must
    // already know that the match is live and that the winner plays in it. The guest is tested
    // before it is read, as a match without one has no loser to count.
    void endMatchWithWinner(MatchId match, AccountId winner) override
    {
        mustWrite();
        auto m = loadMatch(match);
        if (!m || !m->guest || m->ended || (winner != m->host && winner != *m->guest))
        {
            throw zid::StateError("No live match " + std::to_string(match) + " with that player");
        }
        AccountId loser = winner == m->host ? *m->guest : m->host;
        c_.run("UPDATE matches SET started = 1, ended = 1 WHERE id = $1", match);
        c_.run("UPDATE accounts SET onlinegameswon = onlinegameswon + 1 WHERE id = $1", winner);
        c_.run("UPDATE accounts SET onlinegameslost = onlinegameslost + 1 WHERE id = $1", loser);
    }

    // The first candidate wins. If one caller offers 7 and a later one 9, the second update finds
    // the seed already set and both calls return 7, so every caller works with the same seed. The
    // value is read back for that reason instead of returning the candidate.
    int64_t matchSeed(MatchId match, int64_t candidate) override
    {
        mustWrite();
        c_.run("UPDATE matches SET seed = $2 WHERE id = $1 AND seed IS NULL", match, candidate);
        auto rows = c_.rows("SELECT seed FROM matches WHERE id = $1", match);
        if (rows.empty() || !rows[0][0])
        {
            throw zid::StateError("No match " + std::to_string(match));
        }
        return toInteger(rows[0][0]);
    }

    // Stores the end of a match once, with a winner or as no contest. dropPlayer calls it as well,
    // so a result can arrive from two sides; the later one gets Ended and changes nothing.
    Outcome recordMatchResult(MatchId match, std::optional<AccountId> winner) override
    {
        mustWrite();
        auto m = loadMatch(match);
        if (!m || m->deleted || !m->guest)
        {
            return Outcome::NotFound;
        }
        if (winner && *winner != m->host && *winner != *m->guest)
        {
            return Outcome::Refused;
        }
        // The condition settles two deciders racing: only the first ends the match.
        if (c_.run(
                "UPDATE matches SET started = 1, ended = 1, no_contest = $2 WHERE id = $1 AND ended = 0 AND "
                "deleted = 0",
                match, !winner.has_value()) == 0)
        {
            return Outcome::Ended;
        }
        // Reached only when the update above changed the row, so the win and the loss are counted
        // once for a match. A match without a winner leaves both players' counts as they were.
        if (winner)
        {
            const AccountId loser = *winner == m->host ? *m->guest : m->host;
            c_.run("UPDATE accounts SET onlinegameswon = onlinegameswon + 1 WHERE id = $1", *winner);
            c_.run("UPDATE accounts SET onlinegameslost = onlinegameslost + 1 WHERE id = $1", loser);
        }
        return Outcome::Done;
    }

    bool noContest(MatchId match) override
    {
        auto rows = c_.rows("SELECT no_contest FROM matches WHERE id = $1", match);
        return !rows.empty() && rows[0][0] && *rows[0][0] != "0";
    }

    // The found flag tells a match that does not exist from one with no flags set. The indexes in
    // the calls below follow the order of the select list and must change with it.
    LiveMatchFlags liveMatchFlags(MatchId match) override
    {
        auto rows = c_.rows(
            "SELECT deleted, ended, host_left, guest_left, started FROM matches WHERE id = $1", match);
        LiveMatchFlags flags;
        if (rows.empty())
        {
            return flags;
        }
        auto on = [&](size_t i) { return rows[0][i] && *rows[0][i] != "0"; };
        flags.found = true;
        flags.deleted = on(0);
        flags.ended = on(1);
        flags.hostLeft = on(2);
        flags.guestLeft = on(3);
        flags.started = on(4);
        return flags;
    }

    // The condition on ended lets only the first call through, so the winner's tourneyswon rises
    // once for a tournament. A repeat, or an unknown id, throws before anything is counted.
    void setTournamentWinner(MatchId tournament, AccountId winner) override
    {
        mustWrite();
        if (c_.run("UPDATE tournaments SET winner = $2, started = 1, ended = 1 WHERE id = $1 AND ended = 0",
                   tournament, winner) == 0)
        {
            throw zid::StateError("No tournament " + std::to_string(tournament) + " that has not ended");
        }
        c_.run("UPDATE accounts SET tourneyswon = tourneyswon + 1 WHERE id = $1", winner);
    }

    // One row is kept for each match and invited player. A second request replaces the requester
    // and clears declined, so an invitation turned down earlier is open again. The invited player
    // is the account column and the sender the requester, hence the order of the parameters.
    void addMatchRequest(MatchId match, AccountId from, AccountId to) override
    {
        mustWrite();
        c_.run("INSERT INTO match_requests (match_id, account, requester) VALUES ($1, $2, $3) ON CONFLICT "
               "(match_id, account) DO UPDATE SET requester = excluded.requester, declined = 0",
               match, to, from);
    }

    // Takes team size and score limit from the tournament so that all its matches are played
    // alike. It writes no bracket slot, so tournamentMatch, which joins on the slot, does not find
    // a match made here; pairTournamentMatch writes both.
    MatchId addTournamentMatch(MatchId tournament, AccountId host, AccountId guest,
                               bool player1Starts) override
    {
        mustWrite();
        auto rows = c_.rows("SELECT teamsize, scorelimit FROM tournaments WHERE id = $1", tournament);
        if (rows.empty())
        {
            throw zid::StateError("No tournament " + std::to_string(tournament));
        }
        MatchId id = nextId();
        c_.run("INSERT INTO matches (id, host, guest, teamsize, scorelimit, player1_starts, tournament) "
               "VALUES ($1, "
               "$2, $3, $4, $5, $6, $7)",
               id, host, guest, toInteger(rows[0][0]), toInteger(rows[0][1]), player1Starts, tournament);
        return id;
    }

    // Keeps only the first visit: later ones hit the existing row, leave its time alone and give
    // Unchanged. Players who do not hold a seat are refused.
    Outcome noteLobbyVisit(MatchId match, AccountId account, int64_t now) override
    {
        mustWrite();
        auto m = loadMatch(match);
        if (!m || m->deleted)
        {
            return Outcome::NotFound;
        }
        if (m->host != account && m->guest != account)
        {
            return Outcome::Refused;
        }
        return c_.run(
                   "INSERT INTO lobby_visits (match_id, account, first_seen) VALUES ($1, $2, $3) ON CONFLICT "
                   "DO NOTHING",
                   match, account, now) > 0
                   ? Outcome::Done
                   : Outcome::Unchanged;
    }

    std::optional<TournamentInfo> tournamentInfo(MatchId tournament) override
    {
        auto rows =
            c_.rows("SELECT t.brackets, t.capacity, (SELECT count(*) FROM entries e WHERE e.tournament = "
                    "t.id), t.started, t.ended, t.winner FROM tournaments t WHERE t.id = $1",
                    tournament);
        if (rows.empty())
        {
            return std::nullopt;
        }
        const SqlRow& r = rows[0];
        TournamentInfo info;
        info.id = tournament;
        info.brackets = static_cast<int>(toInteger(r[0]));
        info.capacity = static_cast<int>(toInteger(r[1]));
        info.entrants = static_cast<int>(toInteger(r[2]));
        info.started = toInteger(r[3]) != 0;
        info.ended = toInteger(r[4]) != 0;
        // The winner stays empty when none is stored. Since endTournamentWithoutWinner leaves it
        // so, an empty winner does not mean that the tournament is still running; ended tells
        // that.
        if (r[5])
        {
            info.winner = toInteger(r[5]);
        }
        return info;
    }

    // Takes the same row lock as joinTournament, so a caller can read the entrants and pair them
    // while joins wait. The lock lasts until the transaction ends.
    void lockTournament(MatchId tournament) override
    {
        mustWrite();
        lockRow("tournaments", tournament);
    }

    std::vector<TournamentPlace> tournamentPlaces(MatchId tournament) override
    {
        std::vector<TournamentPlace> out;
        for (const SqlRow& r :
             c_.rows("SELECT place, account, player1_starts FROM entries WHERE tournament = $1 "
                     "AND place IS NOT NULL ORDER BY place",
                     tournament))
        {
            TournamentPlace p;
            p.place = static_cast<int>(toInteger(r[0]));
            p.account = toInteger(r[1]);
            // Set only when the entry holds a value, so the reader can tell a stored choice from
            // none.
            if (r[2])
            {
                p.player1Starts = toInteger(r[2]) != 0;
            }
            out.push_back(p);
        }
        return out;
    }

    std::optional<BracketSlot> bracketSlot(MatchId tournament, int round, int slot) override
    {
        auto rows =
            c_.rows("SELECT match_id, decided, winner FROM bracket_slots WHERE tournament = $1 AND round = "
                    "$2 AND slot = $3",
                    tournament, round, slot);
        if (rows.empty())
        {
            return std::nullopt;
        }
        BracketSlot s;
        s.round = round;
        s.slot = slot;
        // A slot settled by settleBracketSlot has no match, which reads as match id 0. Such a slot
        // may also be decided and still have no winner.
        s.match = rows[0][0] ? toInteger(rows[0][0]) : 0;
        s.decided = toInteger(rows[0][1]) != 0;
        if (rows[0][2])
        {
            s.winner = toInteger(rows[0][2]);
        }
        return s;
    }

    // Creates a match for one slot of the bracket, together with the slot's row, and marks the
    // tournament as started. The three writes belong together: tournamentMatch finds the match
    // only if the match and the slot agree on tournament, round and slot.
    PairedMatch pairTournamentMatch(MatchId tournament, int round, int slot, AccountId host, AccountId guest,
                                    bool player1Starts, int64_t now) override
    {
        mustWrite();
        auto rows = c_.rows("SELECT teamsize, scorelimit FROM tournaments WHERE id = $1", tournament);
        if (rows.empty())
        {
            throw zid::StateError("No tournament " + std::to_string(tournament));
        }
        // Counts the player's matches in this tournament so far and adds one: after two earlier
        // matches this is the third. It has to run before the insert below, or the new match would
        // be counted too and give 4.
        auto order = [&](AccountId player)
        {
            auto count =
                c_.rows("SELECT count(*) FROM matches WHERE tournament = $1 AND (host = $2 OR guest = $2)",
                        tournament, player);
            return static_cast<int>(toInteger(count[0][0])) + 1;
        };
        PairedMatch paired;
        paired.hostOrder = order(host);
        paired.guestOrder = order(guest);
        paired.id = nextId();
        const std::array<SqlValue, 12> params{SqlValue(paired.id),
                                              SqlValue(host),
                                              SqlValue(guest),
                                              SqlValue(toInteger(rows[0][0])),
                                              SqlValue(toInteger(rows[0][1])),
                                              SqlValue(player1Starts),
                                              SqlValue(tournament),
                                              SqlValue(round),
                                              SqlValue(slot),
                                              SqlValue(now),
                                              SqlValue(paired.hostOrder),
                                              SqlValue(paired.guestOrder)};
        c_.execute(
            "INSERT INTO matches (id, host, guest, teamsize, scorelimit, player1_starts, tournament, round, "
            "slot, paired_at, host_order, guest_order) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, "
            "$11, $12)",
            params);
        c_.run("INSERT INTO bracket_slots (tournament, round, slot, match_id) VALUES ($1, $2, $3, $4)",
               tournament, round, slot, paired.id);
        // From here on joinTournament refuses new entrants and openTournaments no longer lists the
        // tournament. Later pairings set the same value again without effect.
        c_.run("UPDATE tournaments SET started = 1 WHERE id = $1", tournament);
        return paired;
    }

    // For a slot that is decided without being played: the row is inserted as decided at once and
    // has no match. An empty winner is stored as null, meaning that nobody goes on from this slot.
    void settleBracketSlot(MatchId tournament, int round, int slot, std::optional<AccountId> winner) override
    {
        mustWrite();
        const std::array<SqlValue, 4> params{SqlValue(tournament), SqlValue(round), SqlValue(slot),
                                             winner ? SqlValue(*winner) : SqlValue(std::nullopt)};
        c_.execute(
            "INSERT INTO bracket_slots (tournament, round, slot, decided, winner) VALUES ($1, $2, $3, 1, $4)",
            params);
    }

    // Finds a match only if its bracket slot points back at it, so independent and deleted matches
    // give an empty result. The decided flag comes from the slot and ended from the match; a match
    // can have ended while its slot still waits for a decision.
    std::optional<TournamentMatch> tournamentMatch(MatchId match) override
    {
        auto rows =
            c_.rows("SELECT m.tournament, m.round, m.slot, m.host, m.guest, m.ended, s.decided, "
                    "m.paired_at FROM matches m JOIN bracket_slots s ON s.match_id = m.id AND "
                    "s.tournament = m.tournament AND s.round = m.round AND s.slot = m.slot WHERE m.id = $1 "
                    "AND m.deleted = 0",
                    match);
        if (rows.empty())
        {
            return std::nullopt;
        }
        const SqlRow& r = rows[0];
        TournamentMatch m;
        m.id = match;
        m.tournament = toInteger(r[0]);
        m.round = static_cast<int>(toInteger(r[1]));
        m.slot = static_cast<int>(toInteger(r[2]));
        m.host = toInteger(r[3]);
        m.guest = toInteger(r[4]);
        m.ended = toInteger(r[5]) != 0;
        m.decided = toInteger(r[6]) != 0;
        m.pairedAt = toInteger(r[7]);
        return m;
    }

    // Closes the match and its slot together, so the bracket and the match name the same winner.
    // It accepts a match that has ended but is undecided, as recordMatchResult leaves it. That
    // method raises the same win and loss counters, so passing counted after it would count the
    // match twice.
    void decideTournamentMatch(MatchId match, std::optional<AccountId> winner, bool counted) override
    {
        mustWrite();
        auto m = tournamentMatch(match);
        if (!m || m->decided)
        {
            throw zid::StateError("No undecided tournament match " + std::to_string(match));
        }
        if (winner && *winner != m->host && *winner != m->guest)
        {
            throw zid::ArgumentError("Account " + std::to_string(*winner) + " does not play match " +
                                     std::to_string(match));
        }
        const SqlValue won = winner ? SqlValue(*winner) : SqlValue(std::nullopt);
        const std::array<SqlValue, 2> matchParams{SqlValue(match), won};
        c_.execute("UPDATE matches SET ended = 1, winner = $2 WHERE id = $1", matchParams);
        const std::array<SqlValue, 2> slotParams{SqlValue(match), won};
        c_.execute("UPDATE bracket_slots SET decided = 1, winner = $2 WHERE match_id = $1", slotParams);
        if (counted && winner)
        {
            c_.run("UPDATE accounts SET onlinegameswon = onlinegameswon + 1 WHERE id = $1", *winner);
            c_.run("UPDATE accounts SET onlinegameslost = onlinegameslost + 1 WHERE id = $1",
                   *winner == m->host ? m->guest : m->host);
        }
    }

    // The time limit is inclusive: a match paired exactly at pairedBy is listed. Matches without a
    // pairing time, such as those of addTournamentMatch, fail the comparison with null and are
    // left out. Sorting by tournament keeps the matches of one tournament together.
    std::vector<MatchId> unplayedTournamentMatches(int64_t pairedBy) override
    {
        std::vector<MatchId> out;
        for (const SqlRow& r :
             c_.rows("SELECT id FROM matches WHERE ended = 0 AND paired_at <= $1 AND tournament IS "
                     "NOT NULL AND deleted = 0 ORDER BY tournament, id",
                     pairedBy))
        {
            out.push_back(toInteger(r[0]));
        }
        return out;
    }

    // Lists visitors who hold a seat now. A guest who looked in and then gave up the seat keeps a
    // row in lobby_visits, but the join with the match leaves it out, so there are at most two
    // results.
    std::vector<AccountId> lobbyVisitors(MatchId match) override
    {
        std::vector<AccountId> out;
        for (const SqlRow& r : c_.rows("SELECT v.account FROM lobby_visits v JOIN matches m ON m.id = "
                                       "v.match_id WHERE v.match_id = $1 "
                                       "AND (v.account = m.host OR v.account = m.guest) ORDER BY v.account",
                                       match))
        {
            out.push_back(toInteger(r[0]));
        }
        return out;
    }

    // Leaves the winner null, so tournamentWinner gives an empty name afterwards. As with
    // setTournamentWinner, a tournament that has ended already or does not exist throws.
    void endTournamentWithoutWinner(MatchId tournament) override
    {
        mustWrite();
        if (c_.run("UPDATE tournaments SET started = 1, ended = 1 WHERE id = $1 AND ended = 0", tournament) ==
            0)
        {
            throw zid::StateError("No tournament " + std::to_string(tournament) + " that has not ended");
        }
    }

private:
    // Expects id, name and locked in this order, which the selects of accountByKey and
    // accountByName follow.
    static std::optional<Account> account(const std::vector<SqlRow>& rows)
    {
        if (rows.empty())
        {
            return std::nullopt;
        }
        return Account{toInteger(rows[0][0]), textOf(rows[0][1]), toInteger(rows[0][2]) != 0};
    }

    // Null becomes an empty text, so a caller can no longer tell the two apart; operations that
    // need the difference read the rows themselves.
    static Rows fields(const std::vector<SqlRow>& rows)
    {
        Rows out;
        out.reserve(rows.size());
        for (const SqlRow& row : rows)
        {
            std::vector<std::string> f;
            f.reserve(row.size());
            for (const auto& field : row)
            {
                f.push_back(textOf(field));
            }
            out.push_back(std::move(f));
        }
        return out;
    }

    // rank,name,<columns>: every account (or the caller and its friends), ranked by `order`, the
    // caller's own row first.
    Rows ranking(AccountId caller, bool friendsOnly, const std::string& order, const std::string& columns)
    {
        // The order and the columns become part of the statement, so they must be fixed texts from
        // the code and not a player's input. Ranking happens before the limit: a caller in place
        // 500 still comes first in the list and is shown with place 500.
        std::string sql = "WITH ranked AS (SELECT id, name, " + columns + ", RANK() OVER (ORDER BY " + order +
                          ") AS place FROM accounts";
        if (friendsOnly)
        {
            sql += std::string(" WHERE id = $1 OR id IN (") + FRIEND_OF_CALLER + ")";
        }
        sql += ") SELECT place, name, " + columns +
               " FROM ranked ORDER BY CASE WHEN id = $1 THEN 0 ELSE 1 END, place, name LIMIT 100";
        return fields(c_.rows(sql, caller));
    }

    // Leaves out friends whose account is locked and pairs where either has blocked the other. The
    // friendship rows stay, so such a friend is listed again once the lock or block is gone.
    std::vector<AccountId> friendsOf(AccountId account) override
    {
        auto rows =
            c_.rows("SELECT f.friend FROM friends f JOIN accounts a ON a.id = f.friend WHERE f.account = $1 "
                    "AND a.locked = 0 AND NOT EXISTS (SELECT 1 FROM blocks b WHERE (b.account = $1 AND "
                    "b.blocked = f.friend) OR (b.account = f.friend AND b.blocked = $1)) ORDER BY f.friend",
                    account);
        std::vector<AccountId> out;
        out.reserve(rows.size());
        for (const SqlRow& r : rows)
        {
            out.push_back(toInteger(r[0]));
        }
        return out;
    }

    // Works in three steps: expired notices of the recipient are deleted, which frees their once
    // keys; the new one is inserted; then the oldest held ones beyond the limit are let go. With a
    // limit of 3 and held ids 18, 15, 12 and 10, newest first, the offset lands on 10, and ids up
    // to 10 are no longer held.
    std::optional<int64_t> addNotice(const NewNotice& n) override
    {
        mustWrite();
        c_.run("DELETE FROM notices WHERE recipient = $1 AND created < $2", n.recipient,
               n.created - NOTICE_LIFETIME);
        auto rows =
            c_.rows("INSERT INTO notices (recipient, once_key, body, answer_key, for_match, created) VALUES "
                    "($1, $2, $3, $4, $5, $6) ON CONFLICT DO NOTHING RETURNING id",
                    n.recipient, n.onceKey, n.text, n.answerKey, n.forMatch, n.created);
        // No row means that the insert met a conflict, so the notice is a repeat. The number of
        // held notices has not grown and nothing needs to be dropped.
        if (rows.empty())
        {
            return std::nullopt;
        }
        // The row stays, so the once key keeps refusing a repeat of the dropped notice.
        // Everything from the newest one beyond the limit down: one walk of at most the limit's
        // entries of the index, and nothing when there are not that many.
        c_.run(
            "UPDATE notices SET held = 0 WHERE recipient = $1 AND held = 1 AND id <= (SELECT id FROM notices "
            "WHERE recipient = $1 AND held = 1 ORDER BY id DESC LIMIT 1 OFFSET $2)",
            n.recipient, static_cast<int64_t>(HELD_NOTICES));
        return toInteger(rows[0][0]);
    }

    // Filters expired notices by age, because addNotice deletes them only when the recipient gets
    // a new one. The bounds fit together: a notice exactly NOTICE_LIFETIME old is still shown here
    // and not yet deleted there. Oldest come first, as ids rise.
    std::vector<HeldNotice> heldNotices(AccountId recipient, int64_t now) override
    {
        // "created + 0" keeps the age index out: the held rows are few, the delivered ones many,
        // and SQLite would otherwise walk every row of the recipient by age and sort.
        auto rows = c_.rows(
            "SELECT id, body, answer_key, for_match, sent FROM notices WHERE recipient = $1 AND held = 1 "
            "AND created + 0 >= $2 ORDER BY id",
            recipient, now - NOTICE_LIFETIME);
        std::vector<HeldNotice> out;
        out.reserve(rows.size());
        for (const SqlRow& r : rows)
        {
            out.push_back(HeldNotice{toInteger(r[0]), textOf(r[1]), textOf(r[2]), toInteger(r[3]) != 0,
                                     toInteger(r[4]) != 0});
        }
        return out;
    }

    void markNoticesSent(AccountId recipient, const std::vector<int64_t>& ids) override
    {
        mustWrite();
        for (int64_t id : ids)
        {
            // The recipient is part of the condition, so an id belonging to somebody else changes
            // nothing. Ids already marked are skipped without a write.
            c_.run("UPDATE notices SET sent = 1 WHERE id = $1 AND recipient = $2 AND sent = 0", id,
                   recipient);
        }
    }

    // Lets go of held notices that the given key answers and returns their ids. Only notices
    // already sent qualify; one the player has not been sent yet stays held.
    std::vector<int64_t> answerNotices(AccountId recipient, std::string_view answerKey) override
    {
        mustWrite();
        std::vector<int64_t> out;
        // Without this an empty key would match each held notice stored with an empty answer key
        // and release them all.
        if (answerKey.empty())
        {
            return out;
        }
        auto rows =
            c_.rows("UPDATE notices SET held = 0 WHERE recipient = $1 AND held = 1 AND answer_key = $2 "
                    "AND sent = 1 RETURNING id",
                    recipient, answerKey);
        for (const SqlRow& r : rows)
        {
            out.push_back(toInteger(r[0]));
        }
        // RETURNING gives the rows in no promised order, so they are sorted to hand the ids out
        // oldest first.
        std::sort(out.begin(), out.end());
        return out;
    }

    // True only for the call that ends the holding; a second call, or one for another player's
    // notice, changes no row and gives false.
    bool finishNotice(AccountId recipient, int64_t id) override
    {
        mustWrite();
        return c_.run("UPDATE notices SET held = 0 WHERE id = $1 AND recipient = $2 AND held = 1", id,
                      recipient) > 0;
    }

    std::optional<std::string> accountName(AccountId account) override
    {
        auto rows = c_.rows("SELECT name FROM accounts WHERE id = $1", account);
        if (rows.empty() || !rows[0][0])
        {
            return std::nullopt;
        }
        return *rows[0][0];
    }

    // Tests one direction only, whether a has blocked b. A caller that cares about both must ask
    // twice.
    bool blocks(AccountId a, AccountId b) override
    {
        return !c_.rows("SELECT 1 FROM blocks WHERE account = $1 AND blocked = $2", a, b).empty();
    }

    // Tells which of the account's matches this one is, counted among independent matches or
    // within its tournament. For independent matches 3, 5 and 9 of one account, match 9 gives 3.
    // An account that does not play in the match, or a match that does not exist, gives 0.
    int matchOrder(AccountId account, MatchId match) override
    {
        // Ids come from one rising sequence, so id order is creation order.
        auto rows =
            c_.rows("SELECT count(*) FROM matches m JOIN matches x ON x.id = $2 WHERE "
                    "(x.host = $1 OR x.guest = $1) AND (m.host = $1 OR m.guest = $1) AND m.id <= x.id "
                    "AND ((x.tournament IS NULL AND m.tournament IS NULL) OR m.tournament = "
                    "x.tournament)",
                    account, match);
        return rows.empty() ? 0 : static_cast<int>(toInteger(rows[0][0]));
    }

    std::optional<AccountId> matchRequester(MatchId match, AccountId to, bool declinedToo) override
    {
        // Passing 1 as the third parameter makes the condition true for declined requests as well,
        // so one statement serves both cases.
        auto rows = c_.rows("SELECT requester FROM match_requests WHERE match_id = $1 AND account = $2 AND "
                            "(declined = 0 OR $3 = 1)",
                            match, to, int64_t{declinedToo ? 1 : 0});
        if (rows.empty() || !rows[0][0])
        {
            return std::nullopt;
        }
        return toInteger(rows[0][0]);
    }

    // Returns a list but needs a write transaction, since it first brings seated_at up to date.
    // Matches that have lost their guest have the time cleared, so a later guest starts afresh;
    // those newly found with a guest are stamped with now. The time therefore tells when a call
    // first saw the guest, not the moment the seat was taken.
    std::vector<SeatedMatch> seatedMatches(int64_t now) override
    {
        mustWrite();
        c_.run("UPDATE matches SET seated_at = NULL WHERE guest IS NULL AND seated_at IS NOT NULL");
        c_.run("UPDATE matches SET seated_at = $1 WHERE guest IS NOT NULL AND seated_at IS NULL AND "
               "tournament IS NULL AND started = 0 AND ended = 0 AND deleted = 0",
               now);
        auto rows =
            c_.rows("SELECT id, host, guest, seated_at FROM matches WHERE tournament IS NULL AND guest IS "
                    "NOT NULL AND seated_at IS NOT NULL AND started = 0 AND ended = 0 AND deleted = 0 "
                    "ORDER BY id");
        std::vector<SeatedMatch> out;
        out.reserve(rows.size());
        for (const SqlRow& r : rows)
        {
            out.push_back(SeatedMatch{toInteger(r[0]), toInteger(r[1]), toInteger(r[2]), toInteger(r[3])});
        }
        return out;
    }

    // The guest's account is joined as an outer one, so matches with a free seat are found too.
    // Deleted matches are returned as well, and callers test that flag. The row is not locked; a
    // caller that must keep others from changing it calls lockRow first, as dropPlayer does.
    std::optional<MatchRow> loadMatch(MatchId match)
    {
        auto rows = c_.rows(
            "SELECT m.host, m.guest, m.started, m.ended, m.deleted, m.tournament, h.name, g.name, "
            "m.teamsize, m.scorelimit, m.player1_starts, m.host_dropped, m.guest_dropped FROM matches m "
            "JOIN accounts h ON h.id = "
            "m.host LEFT JOIN accounts g ON g.id = m.guest WHERE m.id = $1",
            match);
        if (rows.empty())
        {
            return std::nullopt;
        }
        const SqlRow& r = rows[0];
        MatchRow m;
        m.host = toInteger(r[0]);
        // Left empty for null, because toInteger would turn it into 0 and the seat would look
        // taken by account 0.
        if (r[1])
        {
            m.guest = toInteger(r[1]);
        }
        m.started = toInteger(r[2]) != 0;
        m.ended = toInteger(r[3]) != 0;
        m.deleted = toInteger(r[4]) != 0;
        m.inTournament = r[5].has_value();
        m.hostName = textOf(r[6]);
        m.guestName = textOf(r[7]);
        m.teamSize = static_cast<int>(toInteger(r[8]));
        m.scoreLimit = static_cast<int>(toInteger(r[9]));
        m.player1Starts = toInteger(r[10]) != 0;
        m.hostDropped = toInteger(r[11]) != 0;
        m.guestDropped = toInteger(r[12]) != 0;
        return m;
    }

    // Makes other transactions that lock or change the same row wait until this one ends. The
    // table name goes into the statement text, so pass only a fixed name. If no row has the id,
    // nothing is locked, and callers still have to check that it exists.
    void lockRow(const char* table, int64_t id)
    {
        // SQLite write transactions hold the database's write lock from their start already.
        if (c_.dialect() == Dialect::Postgresql)
        {
            c_.rows(std::string("SELECT 1 FROM ") + table + " WHERE id = $1 FOR UPDATE", id);
        }
    }

    // Matches and tournaments share these ids. On SQLite the counter holds the next free number:
    // with 8 stored, the update makes it 9 and returns 9 - 1 = 8. A PostgreSQL sequence does not
    // take numbers back on a rollback, so ids rise but may have gaps.
    MatchId nextId()
    {
        auto rows = c_.dialect() == Dialect::Postgresql
                        ? c_.rows("SELECT nextval('match_ids')")
                        : c_.rows("UPDATE match_ids SET next = next + 1 RETURNING next - 1");
        // On SQLite the update returns nothing if the counter's row is not there, and no id can be
        // made up in its place.
        if (rows.empty())
        {
            throw StoreError("The store's id sequence is missing");
        }
        return toInteger(rows[0][0]);
    }

    // A write belongs in a write transaction: outside one its statements would not be atomic.
    void mustWrite() const
    {
        if (!write_)
        {
            throw zid::StateError("A store write in a read transaction");
        }
    }

    SqlConnection& c_;
    bool write_;
};

} // namespace

// Gives the operations without a handle, for callers that manage the connection themselves. They
// must begin and end the transaction, keep the connection alive longer than the result, and pass
// the same write flag they began with.
std::unique_ptr<Transaction> makeSqlTransaction(SqlConnection& connection, bool write)
{
    return std::make_unique<SqlTransaction>(connection, write);
}

// ---- the handle of a transaction ------------------------------------------------------------

class SqlStore::SqlHandle final : public Store::Handle
{
public:
    // Owns the connection from here on. A destructor does not run for an object whose constructor
    // throws, so a failed begin has to return or drop the connection right here; otherwise the
    // pool would go on counting a connection that is gone.
    SqlHandle(SqlStore& store, std::unique_ptr<SqlConnection> connection, bool write, bool quick = false)
        : store_(store), connection_(std::move(connection)), quick_(quick)
    {
        try
        {
            connection_->begin(write);
        }
        catch (...)
        {
            // A database busy past its time-out leaves the connection fit for the next request; a
            // server gone does not, and that connection is dropped.
            if (connection_->rollback())
            {
                giveBack();
            }
            else
            {
                drop();
            }
            throw;
        }
        // Built only once the transaction is open, so no operation can run outside one. It refers
        // to the connection itself and not to the pointer that owns it.
        transaction_.emplace(*connection_, write);
    }

    // Ends whatever was not committed before the connection goes back, since the next user must
    // not find a transaction still open. If the rollback fails, the connection is dropped instead
    // of being returned.
    ~SqlHandle() override
    {
        if (!connection_)
        {
            return;
        }
        if (!committed_ && !connection_->rollback())
        {
            drop();
            return;
        }
        giveBack();
    }

    Transaction& transaction() override { return *transaction_; }

    void commit() override
    {
        connection_->commit();
        // Set only after the commit has returned. If it throws, the flag stays false and the
        // destructor rolls back.
        committed_ = true;
    }

private:
    void giveBack()
    {
        if (quick_)
        {
            store_.giveBackQuick(std::move(connection_));
        }
        else
        {
            store_.giveBack(std::move(connection_));
        }
    }

    // A quick reader is not counted among the pool's connections.
    void drop()
    {
        // Closed before the count is lowered, because forget may wake a thread that opens a
        // connection in its place. The other way round, more connections than the limit could be
        // open for a moment.
        connection_.reset();
        if (!quick_)
        {
            store_.forget();
        }
    }

    SqlStore& store_;
    std::unique_ptr<SqlConnection> connection_;
    // Tells which set of slots the connection came from. It must go back there: a quick reader
    // given to the ordinary pool would leave the quick ones short by one.
    bool quick_ = false;
    // In the handle itself: one allocation less a transaction.
    std::optional<SqlTransaction> transaction_;
    bool committed_ = false;
};

// May wait in take when there is a limit and all connections are out. From then on the handle
// answers for the connection, even if opening the transaction fails.
std::unique_ptr<Store::Handle> SqlStore::begin(bool write)
{
    return std::make_unique<SqlHandle>(*this, take(), write);
}

// Opens read transactions only, so an operation that writes throws in one. When no quick reader is
// free, the exception from takeQuick reaches the caller and no handle is made.
std::unique_ptr<Store::Handle> SqlStore::beginWithoutWaiting()
{
    return std::make_unique<SqlHandle>(*this, takeQuick(), false, true);
}

} // namespace skyloftball::server
