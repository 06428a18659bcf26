// The match server's writes to the store: the seed of a match, its first decision (counted once,
// also without a winner) and the seats its players give up on the web while it runs.

#include "server/store/StoreKinds.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

template <class K> class MatchResultStoreTest : public StoreFixture<K>
{
protected:
    void SetUp() override
    {
        StoreFixture<K>::SetUp();
        if (this->IsSkipped())
        {
            return;
        }
        host = this->account("hana");
        guest = this->account("gus");
        outsider = this->account("otto");
        match = this->store->write(
            [&](Transaction& t)
            {
                MatchId id = t.newMatch(host, 3, 5, true).id;
                t.takeSeat(guest, id, 2);
                return id;
            });
    }

    std::string counts(AccountId a)
    {
        return this->store->read(
            [&](Transaction& t)
            { return *t.value(a, "onlinegameswon") + "/" + *t.value(a, "onlinegameslost"); });
    }

    AccountId host = 0;
    AccountId guest = 0;
    AccountId outsider = 0;
    MatchId match = 0;
};

using Kinds = ::testing::Types<MemoryKind, SqliteKind, PostgresKind>;
TYPED_TEST_SUITE(MatchResultStoreTest, Kinds);

TYPED_TEST(MatchResultStoreTest, theFirstDecisionIsCountedOnceAndLaterOnesChangeNothing)
{
    this->store->write([&](Transaction& t) { t.startMatch(this->match); });
    EXPECT_EQ(
        this->store->write([&](Transaction& t) { return t.recordMatchResult(this->match, this->guest); }),
        Outcome::Done);
    EXPECT_EQ(
        this->store->write([&](Transaction& t) { return t.recordMatchResult(this->match, this->host); }),
        Outcome::Ended);
    EXPECT_EQ(
        this->store->write([&](Transaction& t) { return t.recordMatchResult(this->match, std::nullopt); }),
        Outcome::Ended);
    EXPECT_EQ(this->counts(this->guest), "1/0");
    EXPECT_EQ(this->counts(this->host), "0/1");
    EXPECT_FALSE(this->store->read([&](Transaction& t) { return t.noContest(this->match); }));
    EXPECT_TRUE(this->store->read([&](Transaction& t) { return t.liveMatchFlags(this->match).ended; }));
}

TYPED_TEST(MatchResultStoreTest, aMatchWithoutAWinnerEndsAsNoContestAndCountsForNobody)
{
    EXPECT_EQ(
        this->store->write([&](Transaction& t) { return t.recordMatchResult(this->match, std::nullopt); }),
        Outcome::Done);
    EXPECT_TRUE(this->store->read([&](Transaction& t) { return t.noContest(this->match); }));
    EXPECT_EQ(this->counts(this->host), "0/0");
    EXPECT_EQ(this->counts(this->guest), "0/0");
    EXPECT_EQ(
        this->store->write([&](Transaction& t) { return t.recordMatchResult(this->match, this->host); }),
        Outcome::Ended);
    EXPECT_EQ(this->counts(this->host), "0/0");
}

TYPED_TEST(MatchResultStoreTest, decisionsThatNameNoPlayerOfALiveMatchAreRefused)
{
    MatchId open = this->store->write([&](Transaction& t) { return t.newMatch(this->host, 2, 1, false).id; });
    EXPECT_EQ(
        this->store->write([&](Transaction& t) { return t.recordMatchResult(this->match, this->outsider); }),
        Outcome::Refused);
    EXPECT_EQ(this->store->write([&](Transaction& t) { return t.recordMatchResult(open, this->host); }),
              Outcome::NotFound)
        << "no guest";
    EXPECT_EQ(
        this->store->write([&](Transaction& t) { return t.recordMatchResult(open + 1000, this->host); }),
        Outcome::NotFound);
    EXPECT_EQ(this->counts(this->host), "0/0");
    EXPECT_FALSE(this->store->read([&](Transaction& t) { return t.liveMatchFlags(this->match).ended; }));
}

TYPED_TEST(MatchResultStoreTest, theFirstSeedStoredStays)
{
    EXPECT_EQ(this->store->write([&](Transaction& t) { return t.matchSeed(this->match, -77); }), -77);
    EXPECT_EQ(this->store->write([&](Transaction& t) { return t.matchSeed(this->match, 12345); }), -77);
    EXPECT_THROW(this->store->write([&](Transaction& t) { return t.matchSeed(this->match + 1000, 1); }),
                 zid::StateError);
}

TYPED_TEST(MatchResultStoreTest, onlyAPlayerGivingUpItsOwnSeatAfterTheStartIsRead)
{
    this->store->write([&](Transaction& t) { t.startMatch(this->match); });
    // The guest reports the host gone: recorded, but it decides nothing.
    this->store->write([&](Transaction& t) { t.dropPlayer(this->guest, this->match, 1); });
    LiveMatchFlags flags = this->store->read([&](Transaction& t) { return t.liveMatchFlags(this->match); });
    EXPECT_TRUE(flags.found);
    EXPECT_FALSE(flags.hostLeft);
    EXPECT_FALSE(flags.guestLeft);
    this->store->write([&](Transaction& t) { t.dropPlayer(this->guest, this->match, 2); });
    flags = this->store->read([&](Transaction& t) { return t.liveMatchFlags(this->match); });
    EXPECT_FALSE(flags.hostLeft);
    EXPECT_TRUE(flags.guestLeft);
    EXPECT_FALSE(flags.ended);
    EXPECT_FALSE(
        this->store->read([&](Transaction& t) { return t.liveMatchFlags(this->match + 1000).found; }));
}

} // namespace
} // namespace skyloftball::server::test
