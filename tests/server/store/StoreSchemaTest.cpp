// The schema over time and the stores' failures: a version-1 store migrated with its data, a newer
// schema refused, a read-only and a full SQLite database answering reads and failing writes whole,
// a busy SQLite lock and a dropped PostgreSQL connection failing one request each.

#include "server/store/StoreKinds.hpp"
#include "store/Migrations.hpp"
#include "store/PostgresStore.hpp"
#include "store/SqliteStore.hpp"

#include <chrono>
#include <sqlite3.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

using ::testing::HasSubstr;

// Raw connections to the database behind a store of kind K.
template <class K> std::unique_ptr<SqlConnection> rawConnection(const StoreOptions& options)
{
    // SQLite is reached through the database file in the data folder, the same one openStore uses;
    // any other kind is taken to have a conninfo. The memory store has neither and is left out of
    // SqlKinds.
    if constexpr (std::is_same_v<K, SqliteKind>)
    {
        return openSqliteConnection(options.dataFolder / "store.sqlite3", {});
    }
    else
    {
        return openPostgresConnection(options.conninfo);
    }
}

// Prepares the options but opens no store, unlike StoreFixture: the tests first put the database
// into an older or newer state and then open it themselves.
template <class K> class StoreSchemaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string skip;
        options = K::options(folder, skip);
        if (!skip.empty())
        {
            GTEST_SKIP() << skip;
        }
    }
    TempFolder folder;
    StoreOptions options;
};
using SqlKinds = ::testing::Types<SqliteKind, PostgresKind>;
TYPED_TEST_SUITE(StoreSchemaTest, SqlKinds);

TYPED_TEST(StoreSchemaTest, aVersionOneStoreIsMigratedWithItsData)
{
    {
        // The inner block closes this connection before the store is opened, so the migration
        // finds the database free and the rows committed.
        auto raw = rawConnection<TypeParam>(this->options);
        prepareSchema(*raw, false, 1);
        ASSERT_EQ(schemaVersion(*raw), 1);
        raw->begin(true);
        // The rows lean on the order of the inserts: ann comes first and gets id 1, which
        // level_times and matches then name. The match id is FIRST_MATCH_ID, 2^32 + 1.
        raw->script(
            "INSERT INTO accounts (name, account_key, teamsize, hspl, color1) VALUES ('ann', 'key-ann', 6, "
            "2, "
            "'00ff00ff');"
            "INSERT INTO accounts (name, account_key) VALUES ('bob', 'key-bob');"
            "INSERT INTO level_times (account, level, frames) VALUES (1, 1, 777);"
            "INSERT INTO matches (id, host, teamsize, scorelimit, player1_starts) VALUES (4294967297, 1, 3, "
            "5, 1);");
        // The match was inserted with an id of its own, so the sequence must be moved past it by
        // hand. The SQLite table holds the next id to give, 4294967298; setval on a PostgreSQL
        // sequence sets the last one given, 4294967297. Either way the next match gets
        // FIRST_MATCH_ID + 1.
        if (raw->dialect() == Dialect::Sqlite)
        {
            raw->script("UPDATE match_ids SET next = 4294967298");
        }
        else
        {
            raw->script("SELECT setval('match_ids', 4294967297)");
        }
        raw->commit();
    }
    auto store = openStore(this->options);
    // Read through a second connection, so the version is seen as committed to the database and
    // not just as known to the open store.
    EXPECT_EQ(schemaVersion(*rawConnection<TypeParam>(this->options)), Store::currentSchemaVersion());
    auto ann = store->read([](Transaction& t) { return t.accountByKey("key-ann"); });
    ASSERT_TRUE(ann);
    AccountId bob = store->read([](Transaction& t) { return t.accountByName("bob")->id; });
    store->read(
        [&](Transaction& t)
        {
            // 6 is the inserted value; a row rebuilt with defaults would show 3.
            EXPECT_EQ(t.value(ann->id, "teamsize"), "6");
            EXPECT_EQ(t.value(ann->id, "color1"), "00ff00ff");
            EXPECT_EQ(t.levelTime(ann->id, 1), 777);
            // bob is not a member, but the match has no guest and is open, so he may ask about it.
            EXPECT_EQ(t.matchInfo(bob, FIRST_MATCH_ID).info.host, "ann");
            auto flags = t.notifications(ann->id);
            for (size_t i = 0; i < flags.size(); ++i)
            {
                // The old row named no flags, so ann must get those of a new player: on, except
                // for the kinds whose name starts with "email_".
                EXPECT_EQ(flags[i], !NOTIFICATION_KINDS[i].starts_with("email_")) << NOTIFICATION_KINDS[i];
            }
        });
    // What the new version brought works on the old data, and ids go on from where they were.
    store->write([&](Transaction& t) { t.addMatchRequest(FIRST_MATCH_ID, ann->id, bob); });
    EXPECT_EQ(store->write([&](Transaction& t) { return t.declineMatchRequest(bob, FIRST_MATCH_ID); }),
              Outcome::Done);
    // bob's first new match follows straight after the migrated one, which shows that the sequence
    // survived the migration.
    EXPECT_EQ(store->write([&](Transaction& t) { return t.newMatch(bob, 3, 5, true).id; }),
              FIRST_MATCH_ID + 1);
}

// A notice held before the store knew which ones went out is taken as not seen: it stays held
// until a copy goes out again, and then an answer ends it.
TYPED_TEST(StoreSchemaTest, aVersionThreeStoreKeepsItsHeldNotices)
{
    {
        auto raw = rawConnection<TypeParam>(this->options);
        prepareSchema(*raw, false, 3);
        ASSERT_EQ(schemaVersion(*raw), 3);
        raw->begin(true);
        // The time of creation equals the `now` given to heldNotices below, so the notice has age
        // zero and cannot drop out for being too old.
        raw->script("INSERT INTO accounts (name, account_key) VALUES ('ann', 'key-ann');"
                    "INSERT INTO notices (recipient, once_key, body, answer_key, for_match, created) VALUES "
                    "(1, 'once', '{\"game\":\"skyloftball\"}', 'stop', 0, 1800000000);");
        raw->commit();
    }
    auto store = openStore(this->options);
    EXPECT_EQ(schemaVersion(*rawConnection<TypeParam>(this->options)), Store::currentSchemaVersion());
    AccountId ann = store->read([](Transaction& t) { return t.accountByName("ann")->id; });
    // Reads the store anew at each call, so the same expression shows the state before and after a
    // write.
    auto held = [&] { return store->read([&](Transaction& t) { return t.heldNotices(ann, 1800000000); }); };
    ASSERT_EQ(held().size(), 1u);
    EXPECT_FALSE(held()[0].sent);
    // The key is right, yet nothing ends: the migrated notice counts as not sent, and an answer
    // ends only notices that were sent.
    EXPECT_TRUE(store->write([&](Transaction& t) { return t.answerNotices(ann, "stop"); }).empty());
    const int64_t id = held()[0].id;
    store->write([&](Transaction& t) { t.markNoticesSent(ann, {id}); });
    EXPECT_EQ(store->write([&](Transaction& t) { return t.answerNotices(ann, "stop"); }),
              std::vector<int64_t>{id});
    EXPECT_TRUE(held().empty());
}

TYPED_TEST(StoreSchemaTest, aNewerSchemaIsRefused)
{
    // The returned store is dropped at once. What stays is a database at the current version,
    // closed, whose version number can then be raised by one.
    openStore(this->options);
    rawConnection<TypeParam>(this->options)
        ->run("UPDATE schema_version SET version = $1", Store::currentSchemaVersion() + 1);
    // Caught by hand instead of with EXPECT_THROW because the message is checked too: another
    // StoreError, such as one for a file that cannot be opened, must not pass for the refusal.
    try
    {
        openStore(this->options);
        FAIL() << "a store of a newer schema was opened";
    }
    catch (const StoreError& e)
    {
        EXPECT_THAT(e.what(), HasSubstr("is newer than this program's"));
    }
}

TYPED_TEST(StoreSchemaTest, openingTwiceMigratesOnce)
{
    // The first store is a temporary and is gone at the end of this statement, so the second open
    // starts from what was committed. A schema made anew would lose ann.
    AccountId ann =
        openStore(this->options)->write([](Transaction& t) { return *t.addAccount("ann", "key-ann"); });
    auto again = openStore(this->options);
    EXPECT_EQ(again->read([](Transaction& t) { return t.accountByKey("key-ann")->id; }), ann);
}

// A SQLite store with one account, closed again.
class StoreSqliteFaultTest : public ::testing::Test
{
protected:
    // The store is a local, closed when SetUp returns. Each test then changes `options` and opens
    // the same database again under the condition it is about.
    void SetUp() override
    {
        options.kind = StoreKind::Sqlite;
        options.dataFolder = folder.path();
        auto store = openStore(options);
        ann = store->write([](Transaction& t) { return *t.addAccount("ann", "key-ann"); });
        store->write([&](Transaction& t) { return t.recordLevelTime(ann, 1, 500); });
    }

    // Reads are served; a write of a value and a picture fails whole.
    void expectReadsServedAndWritesFailWhole(Store& store)
    {
        EXPECT_EQ(store.read([&](Transaction& t) { return t.levelTime(ann, 1); }), 500);
        // Both writes share one transaction. The number needs no new page and may succeed by
        // itself; the 256 KiB picture has to grow the database and fails. The number must then be
        // undone with it, so teamsize reads 3, the default, afterwards.
        EXPECT_THROW(store.write(
                         [&](Transaction& t)
                         {
                             t.setNumber(ann, "teamsize", 6);
                             t.setPicture(ann, "big.png", std::string(256 * 1024, 'p'));
                         }),
                     StoreError);
        EXPECT_EQ(store.read([&](Transaction& t) { return t.value(ann, "teamsize"); }), "3");
        EXPECT_EQ(store.read([&](Transaction& t) { return t.pictureBytes("big.png"); }), std::nullopt);
        // The connection that failed is usable again.
        EXPECT_EQ(store.read([&](Transaction& t) { return t.accountByKey("key-ann")->name; }), "ann");
    }

    TempFolder folder;
    StoreOptions options;
    AccountId ann = 0;
};

TEST_F(StoreSqliteFaultTest, aReadOnlyStoreServesReadsAndRefusesWrites)
{
    options.readOnly = true;
    auto store = openStore(options);
    expectReadsServedAndWritesFailWhole(*store);
    // Here the small write fails as well, though it would not grow the database.
    EXPECT_THROW(store->write([&](Transaction& t) { return t.setNumber(ann, "teamsize", 6); }), StoreError);
}

TEST_F(StoreSqliteFaultTest, aFullStoreServesReadsAndFailsGrowingWritesWhole)
{
    // Below the current size: the database may not grow at all.
    options.maxPageCount = 1;
    auto store = openStore(options);
    expectReadsServedAndWritesFailWhole(*store);
}

TEST_F(StoreSqliteFaultTest, aReadOnlyStoreThatNeedsMigratingIsRefused)
{
    // The tables stay as they are and just the number goes back to 1. That is enough for the store
    // to want a migration, which it cannot write when opened read-only, so opening has to fail.
    rawConnection<SqliteKind>(options)->run("UPDATE schema_version SET version = 1");
    options.readOnly = true;
    EXPECT_THROW(openStore(options), StoreError);
}

TEST(SqliteStore, theDatabaseIsLeftInWalMode)
{
    TempFolder folder;
    StoreOptions options;
    // `kind` is left at its default, which must be SQLite for the file looked at below to exist.
    options.dataFolder = folder.path();
    openStore(options);
    // Looked at through a plain handle: the journal mode is kept in the file.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((folder.path() / "store.sqlite3").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    // Compared before sqlite3_finalize, since the text belongs to the statement and is gone after
    // it. The statement in turn has to be finalized before sqlite3_close, which refuses to close a
    // handle with open statements.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

TEST(SqliteStore, theStoreFilesAreTheOwnersOnlyWhateverTheUmask)
{
    TempFolder folder;
    StoreOptions options;
    options.dataFolder = folder.path();
    // With a mask of 022 a file created in the common way ends up as 0644, so a mode of 0600 below
    // must come from the store itself. The mask belongs to the whole process and is put back right
    // after the open.
    const mode_t previous = ::umask(022);
    auto store = openStore(options);
    ::umask(previous);
    // A write, and the store kept open, so that the -wal and -shm files are there.
    store->write([](Transaction& t) { return *t.addAccount("ann", "key-ann"); });
    for (const char* name : {"store.sqlite3", "store.sqlite3-wal", "store.sqlite3-shm"})
    {
        struct stat seen = {};
        ASSERT_EQ(::stat((folder.path() / name).c_str(), &seen), 0) << name;
        // st_mode also holds the file type; 0777 leaves the permission bits alone.
        EXPECT_EQ(seen.st_mode & 0777, 0600u) << name;
    }
}

TEST_F(StoreSqliteFaultTest, aWriterWaitsFiveSecondsForTheLockThenFailsAndTheNextWriteGoesThrough)
{
    auto store = openStore(options);
    auto other = openSqliteConnection(folder.path() / "store.sqlite3", {});
    // Takes the write lock and keeps it until the rollback below, so the store's write has to wait
    // for its whole busy time-out.
    other->begin(true);
    auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(store->write([&](Transaction& t) { return t.setNumber(ann, "teamsize", 6); }), StoreError);
    auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound sits half a second under the five seconds to allow for how the wait is
    // timed; the upper one is wide so that a slow machine does not fail the test.
    EXPECT_GE(waited, std::chrono::milliseconds(4500));
    EXPECT_LT(waited, std::chrono::seconds(15));
    other->rollback();
    // The same store object succeeds once the lock is free, so the failed attempt left its
    // connection usable and outside any transaction.
    EXPECT_EQ(store->write([&](Transaction& t) { return t.setNumber(ann, "teamsize", 6); }), Outcome::Done);
}

TEST(PostgresStore, aDroppedConnectionFailsOneRequestAndTheNextOneReconnects)
{
    PostgresCluster& cluster = PostgresCluster::shared();
    if (!cluster.binariesFound())
    {
        GTEST_SKIP() << cluster.reason();
    }
    ASSERT_TRUE(cluster.available()) << cluster.reason();
    std::string conninfo = cluster.createDatabase();
    auto store = openPostgresStore(conninfo);
    AccountId ann = store->write([](Transaction& t) { return *t.addAccount("ann", "key-ann"); });
    // The server ends every session of the database, as a restart would.
    auto admin = openPostgresConnection(cluster.adminConninfo());
    // Takes what follows the last '=', so createDatabase has to put the database name at the end:
    // "port=1 dbname=t1" gives "t1".
    std::string database = conninfo.substr(conninfo.rfind('=') + 1);
    admin->rows("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = $1", database);
    // The store finds its session gone on this request and reports it instead of quietly trying
    // again; the read that follows goes through on a new session.
    EXPECT_THROW(store->write([&](Transaction& t) { return t.setNumber(ann, "teamsize", 6); }), StoreError);
    EXPECT_EQ(store->read([&](Transaction& t) { return t.value(ann, "teamsize"); }), "3")
        << "the failed write left nothing";
    EXPECT_EQ(store->write([&](Transaction& t) { return t.setNumber(ann, "teamsize", 6); }), Outcome::Done);
}

TEST(PostgresStore, aServerThatIsNotThereIsAStoreError)
{
    TempFolder folder;
    // libpq takes a host that starts with a slash as the folder of a Unix socket, and the fresh
    // temporary folder has no server's socket in it. The time-out bounds the attempt to connect.
    EXPECT_THROW(
        openPostgresStore("host=" + folder.path().string() + " port=1 dbname=none connect_timeout=2"),
        StoreError);
}

} // namespace
} // namespace skyloftball::server::test
