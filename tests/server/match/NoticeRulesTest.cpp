/*
 * Drives the notice rules against an actual store and checks which players end up holding which
 * notice texts. A test takes a world from the fixture, moves its clock by hand, acts through
 * datagrams, lobby signals, direct store writes or a sweep, and reads the held notices back as
 * text. Tournaments, sweep, lobby and handler share that one clock, so a change to it reaches them
 * together. One table-driven test runs the notice kinds through three variants; the other tests
 * follow single rules through a sequence of steps.
 */
#include "match/NoticeRules.hpp"

#include "match/DatagramHandler.hpp"
#include "server/store/StoreKinds.hpp"
#include "store/Credential.hpp"
#include "store/Tournaments.hpp"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

// The world derives its stored account keys with this key and the handler gets the same one, so
// the digest a datagram carries can be matched to its account.
const SecretKey KEY{std::array<uint8_t, SecretKey::SIZE>{9, 4, 1, 6}};
constexpr int64_t T0 = 1'800'000'000;
constexpr int64_t DAY = 24 * 3600;
const std::array<std::string, 4> NAMES = {"Ada", "Ben", "Cy", "Dee"};

// One world: a fresh store of kind K, four players, the notice rules' entry points on a clock the
// test moves, and the datagrams the players' clients send.
template <class K> struct World
{
    // Reports a missing server through `skip` and returns early, leaving the pointers null and
    // `ids` empty. The caller must look at `skip` before it uses the world.
    explicit World(std::string& skip)
    {
        options = K::options(folder, skip);
        if (!skip.empty())
        {
            return;
        }
        store = openStore(options);
        for (const std::string& name : NAMES)
        {
            // The account key comes from the digest of the name plus "-code", the same digest
            // send() puts in "lumcode". Change one without the other and the datagrams no longer
            // belong to the account.
            ids[name] =
                *store->write([&](Transaction& t)
                              { return t.addAccount(name, KEY.accountKey(codeDigest(name + "-code"))); });
        }
        // The clock lambdas capture `this` and read `now` when called, so the World has to stay at
        // one address; the fixture keeps it on the heap.
        tournaments = std::make_unique<Tournaments>(
            *store, [this] { return now; }, [] { return true; });
        sweep = std::make_unique<NoticeSweep>(*store, *tournaments, [this] { return now; });
        lobby = std::make_unique<LobbyNotices>(
            *store,
            [this](MatchId m, AccountId a) {
                // Presence is whatever the test has put in `present`. Lobby signals and visits do
                // not fill it, so by default nobody counts as waiting in the lobby.
                return present.contains({m, a});
            },
            [this] { return now; });
        handler = std::make_unique<DatagramHandler>(*store, KEY, [this] { return now; });
    }

    AccountId id(const std::string& name) { return ids.at(name); }

    // Ada hosts an independent match that Ben has taken the seat of.
    MatchId independentMatch()
    {
        // Seating Ben in the same transaction means no sweep or request can see this match without
        // its guest. Each call makes a further match between the same two players.
        return store->write(
            [&](Transaction& t)
            {
                const MatchId m = t.newMatch(id("Ada"), 3, 5, true).id;
                t.takeSeat(id("Ben"), m, 2);
                return m;
            });
    }

    // A tournament of two rounds: Ada meets Ben and Cy meets Dee in round 1.
    MatchId tournament()
    {
        const MatchId t =
            store->write([&](Transaction& tx) { return tx.newTournament(id("Ada"), 3, 5, 2).id; });
        // Ada is not in this list because hosting already enters her; the three joins bring the
        // field to the four players that two rounds need.
        for (const char* name : {"Ben", "Cy", "Dee"})
        {
            store->write([&](Transaction& tx) { tournaments->join(tx, id(name), t, true); });
        }
        return t;
    }

    MatchId nextMatch(const std::string& name, MatchId tournament)
    {
        // The result is dereferenced unchecked, so the player must have an opponent waiting. The
        // answer moves with the bracket: once both round 1 matches are decided, the same call
        // gives the final.
        return store->read([&](Transaction& t) { return t.nextOpponent(id(name), tournament)->id; });
    }

    void visit(const std::string& name, MatchId m)
    {
        // Notes the visit in the store only. No lobby signal is sent, so a test that wants the
        // "coming" answer must call the lobby's arrived() as well.
        store->write([&](Transaction& t) { t.noteLobbyVisit(m, id(name), now); });
    }

    // The returned events are dropped, so notices built from them are not held here. The
    // "tournament winner" case calls matchDecided() itself for that reason.
    void decide(MatchId m, const std::string& winner) { tournaments->matchDecided(m, id(winner), now); }

    // The datagram a client sends: the common keys, then `rest`.
    DatagramResult send(const std::string& name, const std::string& rest)
    {
        // `rest` is appended straight after the game's value, so it has to begin with a comma.
        return handler->handle("    {\n        \"lumcode\": \"" + codeDigest(name + "-code") +
                               "\",\n        \"user\": \"" + name + "\",\n        \"game\": \"skyloftball\"" +
                               rest + "\n    }\n");
    }
    DatagramResult request(const std::string& name, MatchId m)
    {
        return send(name, ",\n        \"match_id\": " + std::to_string(m) +
                              ",\n        \"add_notification\": true");
    }
    DatagramResult answer(const std::string& name, MatchId m, bool coming)
    {
        return send(name, ",\n        \"match_id\": " + std::to_string(m) +
                              ",\n        \"coming\": " + (coming ? "true" : "false"));
    }

    void blocks(const std::string& a, const std::string& b)
    {
        // Blocks in one direction only; a mutual block takes two calls with the names swapped.
        store->write([&](Transaction& t) { t.blockPlayer(id(a), id(b)); });
    }

    std::vector<std::string> held(const std::string& name)
    {
        std::vector<std::string> out;
        // Reading does not use a notice up, so a test may count different fragments for the same
        // player one after another. The read is made for one second past the world's clock.
        for (const HeldNotice& n :
             store->read([&](Transaction& t) { return t.heldNotices(id(name), now + 1); }))
        {
            out.push_back(n.text);
        }
        return out;
    }

    // Declared before the store because members are destroyed in reverse order: the objects that
    // refer to the store go first, then the store, and its folder last.
    TempFolder folder;
    StoreOptions options;
    std::unique_ptr<Store> store;
    std::map<std::string, AccountId> ids;
    int64_t now = T0;
    std::set<std::pair<MatchId, AccountId>> present;
    std::unique_ptr<Tournaments> tournaments;
    std::unique_ptr<NoticeSweep> sweep;
    std::unique_ptr<LobbyNotices> lobby;
    std::unique_ptr<DatagramHandler> handler;
    // What a case's setup leaves for its trigger.
    MatchId match = 0;
    // These two ids replace "$M" and "$T" in the expected fragments, so a setup must fill in
    // whichever its case mentions.
    MatchId tourney = 0;
};

bool holdsAll(const std::string& text, const std::vector<std::string>& fragments)
{
    // Plain substring search, in no particular order; an empty list of fragments matches any text.
    for (const std::string& f : fragments)
    {
        if (text.find(f) == std::string::npos)
        {
            return false;
        }
    }
    return true;
}

template <class K> class NoticeRulesTest : public ::testing::Test
{
protected:
    // A fresh world, or nullptr after skipping the test when K's server is missing.
    std::unique_ptr<World<K>> world()
    {
        // The reason is handed on in `skipped` because GTEST_SKIP returns from the function it
        // stands in, and so has to be used in the test body itself.
        std::string skip;
        auto w = std::make_unique<World<K>>(skip);
        if (!skip.empty())
        {
            skipped = skip;
            return nullptr;
        }
        return w;
    }
    std::string skipped;
};

using Kinds = ::testing::Types<SqliteKind, PostgresKind>;
// Each test below runs once per store kind. The fixture is a template base there, which is why the
// bodies reach its members through `this->`.
TYPED_TEST_SUITE(NoticeRulesTest, Kinds);

// Every notice kind: made once however often its rule is met again, to the right players with
// the right values, withheld from a player whose flag for it is off, and withheld between a
// blocked pair (who get the blocked-match notice instead).
TYPED_TEST(NoticeRulesTest, eachKindReachesItsRecipientsOnce)
{
    using W = World<TypeParam>;
    struct Case
    {
        const char* name;
        // Handed to flipNotification(), which toggles. The flag-off run flips it once and so
        // relies on a new account having the flag on.
        const char* flag;
        // Fragments that tell the kind's notices from the others.
        std::vector<std::string> marker;
        // Brings the world to the point just before the rule is met. In the blocked run the block
        // is already in place when this starts.
        std::function<void(W&)> setup;
        // Called twice in a row on the same world, so it must be repeatable; the second call is
        // what would show a duplicate notice.
        std::function<void(W&)> trigger;
        // Each recipient with fragments of its notice ("$M": the case's match, "$T": its tournament).
        std::map<std::string, std::vector<std::string>> expected;
        // The pair blocked in the blocked run (the first blocks the second), and who still gets it.
        std::pair<std::string, std::string> pair;
        // A name here counts only if it is also in `expected`, and its notice must then hold the
        // same fragments as in the plain run.
        std::set<std::string> blockedGets;
    };
    // The 13 cases take three runs each, so one pass of this test builds 39 worlds per store kind.
    const std::vector<Case> cases = {
        {"match request",
         "inapp_match",
         {"\"add_notification\":true"},
         [](W& w) { w.match = w.independentMatch(); },
         [](W& w) { w.request("Ada", w.match); },
         {{"Ben",
           {"\"user\":\"Ada\"", "\"match_id\":$M", "\"match_order\":1", "\"independent_match\":true"}}},
         {"Ben", "Ada"},
         {}},
        {"match answer busy",
         "inapp_match",
         {"\"coming\":false"},
         [](W& w)
         {
             w.match = w.independentMatch();
             // The request must come first, since "coming": false is an answer to it. The marker
             // keeps this request, which Ben holds, out of the count.
             w.request("Ada", w.match);
         },
         [](W& w) { w.answer("Ben", w.match, false); },
         {{"Ada", {"\"user\":\"Ben\"", "\"match_id\":$M"}}},
         {"Ada", "Ben"},
         {}},
        {"match answer coming",
         "inapp_match",
         {"\"coming\":true"},
         [](W& w)
         {
             w.match = w.independentMatch();
             w.request("Ada", w.match);
         },
         [](W& w)
         {
             // Ada is not in `present`, so she has to be told by notice. What the lobby puts in
             // `into` is ignored, as the check reads the store.
             DatagramResult into;
             w.lobby->arrived(w.match, w.id("Ben"), LobbySignal::What::Connected, into);
         },
         {{"Ada", {"\"user\":\"Ben\"", "\"match_id\":$M"}}},
         {"Ben", "Ada"},
         {}},
        {"warning, 3 days",
         "inapp_match",
         {"\"days_left\":\"3 days\""},
         [](W& w)
         {
             w.match = w.independentMatch();
             // takeSeat() is given no time, so this sweep is what ties the seat to the test's
             // clock. The 7 days run from here: after 4 days and 60 seconds just under 3 remain.
             w.sweep->run();
             w.now += 4 * DAY + 60;
         },
         [](W& w) { w.sweep->run(); },
         {{"Ada",
           {"\"warn_player\":true", "\"user\":\"Ada\"", "\"match_id\":$M", "\"match_order\":1",
            "\"independent_match\":true"}},
          {"Ben", {"\"user\":\"Ben\"", "\"match_id\":$M", "\"match_order\":1"}}},
         {"Ada", "Ben"},
         {}},
        {"warning, 1 day, tournament",
         "inapp_match",
         {"\"days_left\":\"1 day\""},
         [](W& w)
         {
             w.tourney = w.tournament();
             w.match = w.nextMatch("Ada", w.tourney);
             // Having come, Cy is missing from the expected warnings while Dee gets one. Ada and
             // Ben have both stayed away and are both warned. At 6 days and 60 seconds just under
             // one day is left.
             w.visit("Cy", w.nextMatch("Cy", w.tourney));
             w.now += 6 * DAY + 60;
         },
         [](W& w) { w.sweep->run(); },
         {{"Ada", {"\"match_id\":$M", "\"independent_match\":false", "\"match_order\":1"}},
          {"Ben", {"\"match_id\":$M"}},
          {"Dee", {"\"warn_player\":true"}}},
         {"Cy", "Dee"},
         {"Ada", "Ben"}},
        {"match default winner, independent",
         "inapp_defaultwinmatch",
         {"\"default_winner\"", "\"match_id\""},
         [](W& w)
         {
             w.match = w.independentMatch();
             w.sweep->run();
             // Only Ada comes, so she wins once exactly 7 days have passed since the sweep above.
             w.visit("Ada", w.match);
             w.now += 7 * DAY;
         },
         [](W& w) { w.sweep->run(); },
         {{"Ada",
           {"\"default_winner\":\"Ada\"", "\"user\":\"Ada\"", "\"match_id\":$M", "\"independent_match\":true",
            "\"match_order\":1"}},
          {"Ben", {"\"default_winner\":\"Ada\"", "\"user\":\"Ben\""}}},
         {"Ada", "Ben"},
         {}},
        {"match default winner, tournament",
         "inapp_defaultwinmatch",
         {"\"default_winner\"", "\"match_id\""},
         [](W& w)
         {
             w.tourney = w.tournament();
             w.match = w.nextMatch("Ada", w.tourney);
             // No sweep is needed before the clock moves, unlike for an independent match. Cy and
             // Dee both stay away, so the same sweep that gives Ada her win ends their match in no
             // contest.
             w.visit("Ada", w.match);
             w.now += 7 * DAY;
         },
         [](W& w) { w.sweep->run(); },
         {{"Ada", {"\"default_winner\":\"Ada\"", "\"match_id\":$M", "\"independent_match\":false"}},
          {"Ben", {"\"default_winner\":\"Ada\"", "\"user\":\"Ben\""}},
          {"Cy", {"\"default_winner\":\"No Contest\""}},
          {"Dee", {"\"default_winner\":\"No Contest\""}}},
         {"Ben", "Ada"},
         {"Cy", "Dee"}},
        {"blocked match, independent",
         "inapp_match",
         {"\"blocked_match\""},
         [](W& w)
         {
             w.match = w.independentMatch();
             // The blocker forfeits: Ben blocks, so Ada's text says "won" and Ben's "lost". The
             // blocked run sets the same block beforehand, so here it is made a second time and
             // the notices must still come.
             w.blocks("Ben", "Ada");
         },
         [](W& w) { w.sweep->run(); },
         {{"Ada",
           {"\"blocked_match\":\"won\"", "\"user\":\"Ada\"", "\"match_id\":$M",
            "\"blocked_opponent\":\"Ben\"", "\"blocked_by_you\":false", "\"blocked_each_other\":false",
            "\"independent_match\":true", "\"tourney_ended\":false", "\"match_order\":1",
            "\"tourney_id\":null"}},
          {"Ben", {"\"blocked_match\":\"lost\"", "\"blocked_opponent\":\"Ada\"", "\"blocked_by_you\":true"}}},
         {"Ben", "Ada"},
         {"Ada", "Ben"}},
        {"blocked match, tournament",
         "inapp_tourney",
         {"\"blocked_match\""},
         [](W& w)
         {
             w.tourney = w.tournament();
             w.match = w.nextMatch("Cy", w.tourney);
             // With a block in both directions neither side forfeits, hence "no_contest" for both.
             // The match belongs to a tournament, so "tourney_id" is filled and "match_order" is
             // null, the reverse of the independent case.
             w.blocks("Cy", "Dee");
             w.blocks("Dee", "Cy");
         },
         [](W& w) { w.sweep->run(); },
         {{"Cy",
           {"\"blocked_match\":\"no_contest\"", "\"blocked_each_other\":true", "\"independent_match\":false",
            "\"tourney_ended\":false", "\"match_order\":null", "\"tourney_id\":$T", "\"match_id\":$M"}},
          {"Dee", {"\"blocked_match\":\"no_contest\"", "\"blocked_opponent\":\"Cy\""}}},
         {"Cy", "Dee"},
         {"Cy", "Dee"}},
        {"tournament opponent",
         "inapp_tourney",
         {"\"opponent\""},
         [](W& w) { w.tourney = w.tournament(); },
         [](W& w) { w.sweep->run(); },
         {{"Ada", {"\"opponent\":\"Ben\"", "\"user\":\"Ada\"", "\"tourney_id\":$T"}},
          {"Ben", {"\"opponent\":\"Ada\""}},
          {"Cy", {"\"opponent\":\"Dee\""}},
          {"Dee", {"\"opponent\":\"Cy\""}}},
         {"Ada", "Ben"},
         {"Cy", "Dee"}},
        {"bracket advance",
         "inapp_tourney",
         {"\"tourney_match_bracket_advance\":true"},
         [](W& w)
         {
             w.tourney = w.tournament();
             w.visit("Ada", w.nextMatch("Ada", w.tourney));
             // Cy's match is decided directly, so at the sweep only Ada's is left to expire. She
             // alone came and goes through by default; Cy, already through, is expected to get no
             // such notice.
             w.decide(w.nextMatch("Cy", w.tourney), "Cy");
             w.now += 7 * DAY;
         },
         [](W& w) { w.sweep->run(); },
         {{"Ada", {"\"user\":\"Ada\"", "\"tourney_id\":$T"}}},
         {"Ben", "Ada"},
         {}},
        {"tournament default winner",
         "inapp_defaultwintourney",
         {"\"default_winner\"", "\"tourney_id\""},
         [](W& w)
         {
             w.tourney = w.tournament();
             w.decide(w.nextMatch("Ada", w.tourney), "Ada");
             w.decide(w.nextMatch("Cy", w.tourney), "Cy");
             // After the two decisions nextMatch() returns the final, so this visit is to the
             // final and not to Cy's first match. Ada stays away from it, and 7 days later Cy
             // takes the tournament by default.
             w.visit("Cy", w.nextMatch("Cy", w.tourney));
             w.now += 7 * DAY;
         },
         [](W& w) { w.sweep->run(); },
         {{"Ada", {"\"default_winner\":\"Cy\"", "\"user\":\"Ada\"", "\"tourney_id\":$T"}},
          {"Cy", {"\"default_winner\":\"Cy\"", "\"user\":\"Cy\""}}},
         {"Ada", "Cy"},
         {}},
        {"tournament winner",
         "inapp_tourneywin",
         {"\"winner\""},
         [](W& w)
         {
             w.tourney = w.tournament();
             w.decide(w.nextMatch("Ada", w.tourney), "Ada");
             w.decide(w.nextMatch("Cy", w.tourney), "Cy");
             // The final's id is fetched in the setup because the trigger runs twice, and after
             // its first run Ada has no next match to ask for.
             w.match = w.nextMatch("Ada", w.tourney);
         },
         [](W& w)
         {
             // A played final, as the live match's result hands it over.
             const TournamentEvents events = w.tournaments->matchDecided(w.match, w.id("Ada"), w.now);
             std::vector<QueuedNotice> queued;
             // Building the notices from the events and holding them share one transaction.
             // `queued` is left unread here; the check goes by what the store holds.
             w.store->write([&](Transaction& t)
                            { holdNotices(t, tournamentNotices(t, events, false, w.now), queued); });
         },
         {{"Ada", {"\"winner\":\"Ada\"", "\"user\":\"Ada\"", "\"tourney_id\":$T"}},
          {"Ben", {"\"winner\":\"Ada\"", "\"user\":\"Ben\""}},
          {"Cy", {"\"winner\":\"Ada\""}},
          {"Dee", {"\"winner\":\"Ada\""}}},
         {"Dee", "Ada"},
         {"Ada", "Ben", "Cy"}},
    };

    enum class Run
    {
        Plain,
        FlagOff,
        Blocked
    };
    for (const Case& c : cases)
    {
        // Every run gets its own world, so clock, blocks and held notices do not leak from one to
        // the next.
        for (Run run : {Run::Plain, Run::FlagOff, Run::Blocked})
        {
            SCOPED_TRACE(std::string(c.name) + (run == Run::Plain     ? ""
                                                : run == Run::FlagOff ? ", flag off"
                                                                      : ", blocked pair"));
            auto w = this->world();
            if (!w)
            {
                GTEST_SKIP() << this->skipped;
            }
            if (run == Run::FlagOff)
            {
                // Flipped before the setup, so notices the setup itself brings about are withheld
                // as well. All four players are switched, whoever the case expects.
                for (const std::string& name : NAMES)
                {
                    w->store->write([&](Transaction& t) { t.flipNotification(w->id(name), c.flag); });
                }
            }
            if (run == Run::Blocked)
            {
                // Done before the setup, so the match is already one between a blocked pair when a
                // sweep in the setup first sees it.
                w->blocks(c.pair.first, c.pair.second);
            }
            c.setup(*w);
            c.trigger(*w);
            // Met again: the same rule holds nothing twice.
            c.trigger(*w);
            for (const std::string& name : NAMES)
            {
                std::vector<std::string> mine;
                for (const std::string& text : w->held(name))
                {
                    // Other kinds are held alongside the one under test, such as the opponent
                    // notices of a tournament, so the marker picks out those that count.
                    if (holdsAll(text, c.marker))
                    {
                        mine.push_back(text);
                    }
                }
                const auto wanted = c.expected.find(name);
                // Plain run: everyone in `expected`. Flag off: nobody. Blocked: those in
                // `expected` who are also in `blockedGets`.
                const bool gets =
                    wanted != c.expected.end() &&
                    (run == Run::Plain || (run == Run::Blocked && c.blockedGets.contains(name)));
                // Has to be an ASSERT because `mine[0]` is read below. An exact count catches a
                // duplicate as well as a missing notice, and players outside `expected` must hold
                // none.
                ASSERT_EQ(mine.size(), gets ? 1u : 0u) << name << (mine.empty() ? "" : ": " + mine[0]);
                if (!gets)
                {
                    continue;
                }
                // Taken by value, since the placeholder is replaced in place and the case is used
                // again for the next run.
                for (std::string fragment : wanted->second)
                {
                    for (auto [mark, value] : {std::pair{"$M", w->match}, std::pair{"$T", w->tourney}})
                    {
                        if (auto at = fragment.find(mark); at != std::string::npos)
                        {
                            // Both marks are two characters long. With match 7, "match_id":$M
                            // becomes "match_id":7.
                            fragment.replace(at, 2, std::to_string(value));
                        }
                    }
                    EXPECT_NE(mine[0].find(fragment), std::string::npos)
                        << name << ": " << fragment << " in " << mine[0];
                }
                EXPECT_NE(mine[0].find("\"game\":\"skyloftball\""), std::string::npos);
            }
        }
    }
}

size_t countWith(const std::vector<std::string>& texts, const std::string& fragment)
{
    size_t n = 0;
    for (const std::string& text : texts)
    {
        // Counts texts, not occurrences: a text that holds the fragment twice still adds one.
        n += text.find(fragment) != std::string::npos ? 1 : 0;
    }
    return n;
}

// A request needs a guest to ask, is held once while its sender waits and is withdrawn when the
// sender leaves; the "coming" answer goes only to a requester who is not in the lobby.
TYPED_TEST(NoticeRulesTest, requestsFollowTheLobby)
{
    auto w = this->world();
    if (!w)
    {
        GTEST_SKIP() << this->skipped;
    }
    // Nobody has taken the seat of this match, so the request has no one to go to and no player
    // may hold anything.
    const MatchId open =
        w->store->write([&](Transaction& t) { return t.newMatch(w->id("Ada"), 3, 5, true).id; });
    w->request("Ada", open);
    for (const std::string& name : NAMES)
    {
        EXPECT_TRUE(w->held(name).empty()) << name;
    }

    const MatchId m = w->independentMatch();
    w->request("Ada", m);
    // The clock moves so that the repeat is a later request and not the same one within a second;
    // Ben must still hold just one.
    w->now += 1;
    w->request("Ada", m);
    ASSERT_EQ(countWith(w->held("Ben"), "\"add_notification\":true"), 1u);
    DatagramResult left;
    w->lobby->arrived(m, w->id("Ada"), LobbySignal::What::Left, left);
    // Leaving reports who held the withdrawn request as well as removing it from the store; the
    // pair's first part is that player, here Ben.
    ASSERT_EQ(left.withdrawn.size(), 1u);
    EXPECT_EQ(left.withdrawn[0].first, w->id("Ben"));
    EXPECT_EQ(countWith(w->held("Ben"), "\"add_notification\":true"), 0u);
    // The next visit asks again.
    w->now += 60;
    w->request("Ada", m);
    EXPECT_EQ(countWith(w->held("Ben"), "\"add_notification\":true"), 1u);

    // Ada waits in the lobby when Ben comes: she sees him there, no notice.
    w->present.insert({m, w->id("Ada")});
    DatagramResult came;
    w->lobby->arrived(m, w->id("Ben"), LobbySignal::What::Connected, came);
    EXPECT_TRUE(came.queued.empty());
    // The bare key matches both "coming": true and "coming": false, so this rules out either
    // answer.
    EXPECT_EQ(countWith(w->held("Ada"), "\"coming\""), 0u);

    // "I'm busy" declines on the web too; when that comes first the answer still reaches Ada.
    EXPECT_EQ(w->store->write([&](Transaction& t) { return t.declineMatchRequest(w->id("Ben"), m); }),
              Outcome::Done);
    // The request was already declined in the store above, so this answer meets a closed request
    // and must still be held. Sending it again must not add a second.
    w->answer("Ben", m, false);
    w->answer("Ben", m, false);
    EXPECT_EQ(countWith(w->held("Ada"), "\"coming\":false"), 1u);
}

// "Coming" answers the first visit that finds the request open, whoever noted the visit first and
// whether or not the guest came before the request.
TYPED_TEST(NoticeRulesTest, comingAnswersTheFirstVisitThatFindsTheRequestOpen)
{
    auto w = this->world();
    if (!w)
    {
        GTEST_SKIP() << this->skipped;
    }
    const MatchId m = w->independentMatch();
    w->visit("Ben", m);
    DatagramResult early;
    // Ben arrives before there is a request, so there is nothing to answer, and this early visit
    // must not use up the answer he owes later.
    w->lobby->arrived(m, w->id("Ben"), LobbySignal::What::Connected, early);
    EXPECT_TRUE(early.queued.empty());
    w->now += 5;
    w->request("Ada", m);
    for (int visit = 0; visit < 3; ++visit)
    {
        w->now += 5;
        // The visit is in the store before the lobby hears of it. The answer must therefore depend
        // on the request being open, not on this being Ben's first noted visit.
        w->visit("Ben", m);
        DatagramResult into;
        w->lobby->arrived(m, w->id("Ben"), LobbySignal::What::Connected, into);
        // Of the three visits only number 0 queues an answer; numbers 1 and 2 find the request
        // already answered.
        EXPECT_EQ(into.queued.size(), visit == 0 ? 1u : 0u) << visit;
    }
    EXPECT_EQ(countWith(w->held("Ada"), "\"coming\":true"), 1u);
}

// An independent match expires 7 days after its guest was seated (a seat freed and taken again
// starts afresh); the only member who came wins, a forfeit that counts, else no contest.
TYPED_TEST(NoticeRulesTest, independentMatchesExpire)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> came;
        const char* winner;
        // Compared with the stored column, which is read as text. "0" doubles as the sign that the
        // case ends in no contest.
        const char* adaWon;
    };
    const Case cases[] = {
        {"nobody came", {}, "No Contest", "0"},
        {"only Ada came", {"Ada"}, "Ada", "1"},
        {"both came", {"Ada", "Ben"}, "No Contest", "0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto w = this->world();
        if (!w)
        {
            GTEST_SKIP() << this->skipped;
        }
        const MatchId m = w->independentMatch();
        // Starts the countdown at the current clock, before any visit or time step.
        w->sweep->run();
        for (const std::string& name : c.came)
        {
            w->visit(name, m);
        }
        // One second short of the limit, at 604,799 seconds, nothing may be decided; the step to
        // 604,800 below must decide it, so the limit itself counts as expired.
        w->now += 7 * DAY - 1;
        w->sweep->run();
        EXPECT_EQ(countWith(w->held("Ben"), "\"default_winner\""), 0u);
        w->now += 1;
        w->sweep->run();
        EXPECT_EQ(countWith(w->held("Ben"), std::string("\"default_winner\":\"") + c.winner + "\""), 1u);
        EXPECT_EQ(w->store->read([&](Transaction& t) { return t.value(w->id("Ada"), "onlinegameswon"); }),
                  c.adaWon);
        // The std::string makes this a comparison of text; two `const char*` would be compared by
        // address.
        EXPECT_EQ(w->store->read([&](Transaction& t) { return t.noContest(m); }),
                  c.adaWon == std::string("0"));
    }

    auto w = this->world();
    ASSERT_TRUE(w);
    const MatchId m = w->independentMatch();
    w->sweep->run();
    // No sweep runs during these 6 days, so no warning is held for the first seating by the time
    // Ben gives up his seat.
    w->now += 6 * DAY;
    w->store->write([&](Transaction& t) { t.dropPlayer(w->id("Ben"), m, 2); });
    w->sweep->run();
    w->store->write([&](Transaction& t) { t.takeSeat(w->id("Ben"), m, 2); });
    w->sweep->run();
    // A sweep that missed the 3-day mark warns once, of the nearer one.
    w->now += 6 * DAY + 3600;
    w->sweep->run();
    EXPECT_EQ(countWith(w->held("Ada"), "\"default_winner\""), 0u);
    EXPECT_EQ(countWith(w->held("Ada"), "\"days_left\":\"1 day\""), 1u);
    EXPECT_EQ(countWith(w->held("Ada"), "\"days_left\":\"3 days\""), 0u);
}

// Blocked matches are stored as decided: a forfeit by the blocker, no contest both ways; a
// blocked final ends its tournament in no contest.
TYPED_TEST(NoticeRulesTest, blockedMatchesAreStored)
{
    auto w = this->world();
    if (!w)
    {
        GTEST_SKIP() << this->skipped;
    }
    const MatchId oneWay = w->independentMatch();
    // Ada is the blocker and so forfeits: the game counts as a win for Ben and a loss for her.
    w->blocks("Ada", "Ben");
    w->sweep->run();
    auto value = [&](const char* name, const char* column)
    { return w->store->read([&](Transaction& t) { return t.value(w->id(name), column); }); };
    EXPECT_EQ(value("Ben", "onlinegameswon"), "1");
    EXPECT_EQ(value("Ada", "onlinegameslost"), "1");
    EXPECT_FALSE(w->store->read([&](Transaction& t) { return t.noContest(oneWay); }));

    // Made after the first sweep, so the first match is already decided and only this one is
    // affected when the block becomes mutual.
    const MatchId bothWays = w->independentMatch();
    w->blocks("Ben", "Ada");
    w->sweep->run();
    EXPECT_TRUE(w->store->read([&](Transaction& t) { return t.noContest(bothWays); }));
    // Still 1: the no contest adds no win, and the later block does not reopen the first match.
    EXPECT_EQ(value("Ben", "onlinegameswon"), "1");
    EXPECT_EQ(countWith(w->held("Ada"), "\"blocked_match\":\"no_contest\""), 1u);

    // A final between Ben and Cy, where Cy blocks Ben once it is paired.
    auto v = this->world();
    ASSERT_TRUE(v);
    const MatchId tourney = v->tournament();
    v->decide(v->nextMatch("Ada", tourney), "Ben");
    v->decide(v->nextMatch("Cy", tourney), "Cy");
    // Blocked only after both round 1 matches are decided, so the block meets the final and not an
    // earlier pairing.
    v->blocks("Cy", "Ben");
    v->sweep->run();
    const auto info = v->store->read([&](Transaction& t) { return t.tournamentInfo(tourney); });
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->ended);
    // Ben wins the match by Cy's forfeit, yet the tournament ends without a winner.
    EXPECT_FALSE(info->winner);
    EXPECT_EQ(countWith(v->held("Ben"), "\"blocked_match\":\"won\""), 1u);
    EXPECT_EQ(countWith(v->held("Ben"), "\"tourney_ended\":true"), 1u);
    EXPECT_EQ(countWith(v->held("Cy"), "\"blocked_match\":\"lost\""), 1u);
    for (const std::string& name : NAMES)
    {
        // The opening quote belongs to the fragment, so "default_winner" would not match it; only
        // a tournament winner notice would.
        EXPECT_EQ(countWith(v->held(name), "\"winner\""), 0u) << name;
    }
}

} // namespace
} // namespace skyloftball::server::test
