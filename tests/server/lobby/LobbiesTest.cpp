// The server's lobbies on a memory store with a clock of the test's own: who is present, what
// each present member is told and when, the countdown, the start and the store's events.

#include "match/Lobbies.hpp"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

using namespace std::chrono_literals;
using What = LobbySignal::What;

constexpr uint64_t HOST_SESSION = 101;
constexpr uint64_t GUEST_SESSION = 202;
constexpr uint64_t STRANGER_SESSION = 303;

// Ada hosts a match of 3 a side to 5 that Ben has joined (team 2 starts); Cy is no member. Ben's
// picture is "ben.png", Ada keeps the default.
class LobbiesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StoreOptions memory;
        memory.kind = StoreKind::Memory;
        store = openStore(memory);
        store->write(
            [&](Transaction& t)
            {
                ada = *t.addAccount("Ada", "key-ada");
                ben = *t.addAccount("Ben", "key-ben");
                cy = *t.addAccount("Cy", "key-cy");
                match = t.newMatch(ada, 3, 5, false).id;
                ASSERT_EQ(t.takeSeat(ben, match, 2), Outcome::Done);
                t.setPicture(ben, "ben.png", "bytes");
            });
        lobbies = std::make_unique<Lobbies>(
            *store, [&](uint64_t session, const std::string& text) { sent[session].push_back(text); },
            [&](const LobbyStart& start) { starts.push_back(start); }, [&] { return now; });
    }

    void say(AccountId who, What what)
    {
        const uint64_t session = who == ada ? HOST_SESSION : who == ben ? GUEST_SESSION : STRANGER_SESSION;
        lobbies->arrived(LobbySignal{match, who, session, what});
    }

    // Moves the clock on in steps of 20 ms, ticking after each; the members in `keep` repeat
    // their "connected": true every 100 ms as their games do (at least every frame in truth).
    void pass(std::chrono::milliseconds span, std::vector<AccountId> keep = {})
    {
        for (auto gone = 0ms; gone < span; gone += 20ms)
        {
            now += 20ms;
            if ((gone / 20ms) % 5 == 4)
            {
                for (AccountId who : keep)
                {
                    say(who, What::Connected);
                }
            }
            lobbies->tick();
        }
    }

    std::optional<std::string> last(uint64_t session) const
    {
        auto it = sent.find(session);
        if (it == sent.end() || it->second.empty())
        {
            return std::nullopt;
        }
        return it->second.back();
    }

    std::string told(const std::string& rest) const
    {
        return "{\"game\":\"skyloftball\",\"match_id\":" + std::to_string(match) + rest + "}";
    }

    std::unique_ptr<Store> store;
    std::unique_ptr<Lobbies> lobbies;
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    std::map<uint64_t, std::vector<std::string>> sent;
    std::vector<LobbyStart> starts;
    AccountId ada = 0;
    AccountId ben = 0;
    AccountId cy = 0;
    MatchId match = 0;
};

TEST_F(LobbiesTest, eachMemberIsToldOfTheOtherWithTheOthersStoredPicture)
{
    say(ada, What::Connected);
    EXPECT_EQ(last(HOST_SESSION), told(R"(,"connected":false,"profile_pic":"ben.png")"));
    EXPECT_FALSE(last(GUEST_SESSION));

    say(ben, What::Connected);
    EXPECT_EQ(last(HOST_SESSION), told(R"(,"connected":true,"profile_pic":"ben.png","countdown":220)"));
    EXPECT_EQ(last(GUEST_SESSION),
              told(R"(,"connected":true,"profile_pic":"UnknownUser.png","countdown":220)"));
}

TEST_F(LobbiesTest, aSenderOutsideTheMatchIsIgnored)
{
    say(cy, What::Connected);
    say(cy, What::Deleted);
    pass(1s);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(lobbies->open(), 0u);

    // Nor does it count as the missing player of an open lobby.
    say(ada, What::Connected);
    say(cy, What::Connected);
    EXPECT_EQ(last(HOST_SESSION), told(R"(,"connected":false,"profile_pic":"ben.png")"));
    EXPECT_FALSE(last(STRANGER_SESSION));
}

TEST_F(LobbiesTest, theCountdownLosesFiftyFiveASecond)
{
    struct Row
    {
        std::chrono::milliseconds at;
        int countdown;
    };
    const Row rows[] = {{0ms, 220}, {1000ms, 165}, {2000ms, 110}, {3000ms, 55}, {3900ms, 6}};
    say(ada, What::Connected);
    say(ben, What::Connected);
    auto gone = 0ms;
    for (const Row& row : rows)
    {
        pass(row.at - gone, {ada, ben});
        gone = row.at;
        // Both members' latest datagram carries the count of this moment.
        const std::string count = ",\"countdown\":" + std::to_string(row.countdown) + "}";
        ASSERT_TRUE(last(HOST_SESSION));
        EXPECT_TRUE(last(HOST_SESSION)->ends_with(count)) << row.at.count() << " ms: " << *last(HOST_SESSION);
        EXPECT_TRUE(last(GUEST_SESSION)->ends_with(count))
            << row.at.count() << " ms: " << *last(GUEST_SESSION);
    }
    EXPECT_TRUE(starts.empty());
}

TEST_F(LobbiesTest, atZeroTheMatchStartsOnceWithItsStoredSettings)
{
    say(ada, What::Connected);
    say(ben, What::Connected);
    pass(4s, {ada, ben});
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0], (LobbyStart{match, {ada, "Ada"}, {ben, "Ben"}, 3, 5, 2}));
    EXPECT_TRUE(lobbies->started(match));
    EXPECT_EQ(last(HOST_SESSION), told(R"(,"connected":true,"profile_pic":"ben.png","countdown":0)"));
    EXPECT_EQ(last(GUEST_SESSION),
              told(R"(,"connected":true,"profile_pic":"UnknownUser.png","countdown":0)"));

    // Later lobby datagrams of the match (a client still showing the lobby) open no lobby again.
    sent.clear();
    pass(5s, {ada, ben});
    EXPECT_EQ(starts.size(), 1u);
    EXPECT_TRUE(sent.empty());
}

TEST_F(LobbiesTest, aLeavingOrSilentMemberSendsTheCountBackToTheStart)
{
    struct Row
    {
        const char* name;
        // What happens to Ben 2 s into the count.
        bool leaves; // "connected": false; else he goes silent
    };
    for (const Row row : {Row{"leave", true}, Row{"silence", false}})
    {
        SCOPED_TRACE(row.name);
        sent.clear();
        say(ada, What::Connected);
        say(ben, What::Connected);
        pass(2s, {ada, ben});
        if (row.leaves)
        {
            say(ben, What::Left);
        }
        else
        {
            // Only Ada goes on: Ben is absent once 2 s passed since his last word.
            pass(2s, {ada});
        }
        EXPECT_EQ(last(HOST_SESSION), told(R"(,"connected":false,"profile_pic":"ben.png")"));
        pass(3s, {ada});
        EXPECT_TRUE(starts.empty());

        // Back: the count starts at 220 again, and the start waits the full 4 s.
        say(ben, What::Connected);
        EXPECT_EQ(last(GUEST_SESSION),
                  told(R"(,"connected":true,"profile_pic":"UnknownUser.png","countdown":220)"));
        pass(3900ms, {ada, ben});
        EXPECT_TRUE(starts.empty());
        // Away again, so the next row starts with both absent.
        say(ada, What::Left);
        say(ben, What::Left);
    }
}

TEST_F(LobbiesTest, presentMembersAreToldTenTimesASecondAndAtOnceOnAChange)
{
    say(ada, What::Connected);
    sent.clear();
    pass(1s, {ada});
    EXPECT_GE(sent[HOST_SESSION].size(), 9u);
    EXPECT_LE(sent[HOST_SESSION].size(), 11u);

    // Ben's arrival reaches Ada at once, not at the next tenth of a second.
    now += 10ms;
    sent.clear();
    say(ben, What::Connected);
    EXPECT_EQ(sent[HOST_SESSION].size(), 1u);
}

TEST_F(LobbiesTest, inputsKeepAMemberPresent)
{
    say(ada, What::Connected);
    say(ben, What::Connected);
    for (int i = 0; i < 40; ++i)
    {
        now += 100ms;
        say(ada, What::Input);
        say(ben, What::Input);
        lobbies->tick();
    }
    EXPECT_EQ(starts.size(), 1u);
}

TEST_F(LobbiesTest, aDeletedMatchIsToldAsDeletedAndNeverStarts)
{
    struct Row
    {
        const char* name;
        bool hostSaysSo; // the host's "deleted" datagram; else only the store's once-a-second read
    };
    for (const Row row : {Row{"host's datagram", true}, Row{"store read", false}})
    {
        SCOPED_TRACE(row.name);
        SetUp();
        sent.clear();
        starts.clear();
        say(ada, What::Connected);
        say(ben, What::Connected);
        pass(1s, {ada, ben});
        store->write([&](Transaction& t) { ASSERT_EQ(t.deleteMatch(ada, match), Outcome::Done); });
        if (row.hostSaysSo)
        {
            say(ada, What::Deleted);
            // Read at once: the guest learns of it before the next tick.
            EXPECT_TRUE(last(GUEST_SESSION)->ends_with(",\"deleted\":true}")) << *last(GUEST_SESSION);
        }
        // Ada has left; Ben stays and is still told, without a count.
        pass(2100ms, {ben});
        EXPECT_EQ(last(GUEST_SESSION),
                  told(R"(,"connected":false,"profile_pic":"UnknownUser.png","deleted":true)"));
        pass(5s, {ada, ben});
        EXPECT_TRUE(starts.empty());
        EXPECT_TRUE(last(HOST_SESSION)->ends_with(",\"deleted\":true}"));
    }
}

TEST_F(LobbiesTest, aDeletionJustBeforeZeroStopsTheStart)
{
    say(ada, What::Connected);
    say(ben, What::Connected);
    pass(3980ms, {ada, ben});
    store->write([&](Transaction& t) { t.deleteMatch(ada, match); });
    pass(200ms, {ada, ben});
    EXPECT_TRUE(starts.empty());
}

TEST_F(LobbiesTest, aGuestWhoFreesItsSeatOnTheWebLeavesTheLobby)
{
    say(ada, What::Connected);
    say(ben, What::Connected);
    pass(1s, {ada, ben});
    store->write([&](Transaction& t) { ASSERT_EQ(t.dropPlayer(ben, match, 2), Outcome::Done); });
    pass(1100ms, {ada, ben});
    EXPECT_EQ(last(HOST_SESSION), told(R"(,"connected":false)"));
    pass(4s, {ada, ben});
    EXPECT_TRUE(starts.empty());

    // Cy takes the free seat and comes: he is the guest now.
    store->write([&](Transaction& t) { ASSERT_EQ(t.takeSeat(cy, match, 2), Outcome::Done); });
    say(cy, What::Connected);
    EXPECT_EQ(last(HOST_SESSION),
              told(R"(,"connected":true,"profile_pic":"UnknownUser.png","countdown":220)"));
}

TEST_F(LobbiesTest, aHostWhoEndsItsMatchOnTheWebStopsTheCount)
{
    say(ada, What::Connected);
    say(ben, What::Connected);
    pass(1s, {ada, ben});
    store->write([&](Transaction& t) { ASSERT_EQ(t.dropPlayer(ada, match, 1), Outcome::Done); });
    pass(5s, {ada, ben});
    EXPECT_TRUE(starts.empty());
    EXPECT_EQ(last(GUEST_SESSION), told(R"(,"connected":true,"profile_pic":"UnknownUser.png")"));
}

} // namespace
} // namespace skyloftball::server::test
