// A tournament of two brackets through the real HTTPS half: created, filled, its round 1 paired by
// the last join, its matches decided by the tournament rules on the service's store, and what
// "nextopponent", "tournamentwinner" and the boards answer on the way, with a final won and a
// final without a winner.

#include "WebServiceFixture.hpp"
#include "server/store/PostgresCluster.hpp"
#include "store/Tournaments.hpp"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

// Plays a four-player tournament from creation to its end, once per store kind and per way the
// final can finish. Players act through the service's read and write requests, while match results
// are put in directly through a Tournaments object built on the same store, so no game is played.
// After each step the answers to the players are compared again. The steps depend on each other:
// the tournament's id comes from a board row, and the match ids come from the next-opponent
// answers.
const std::string NOT_FOUND = "Couldn't find that";

// The "column" member names the operation, so nearly every request here starts from one; jsonText
// supplies the quoting.
Member word(const std::string& column)
{
    return {"column", jsonText(column)};
}

// The value goes out as a bare JSON number, without quotes.
Member number(const std::string& key, int64_t value)
{
    return {key, std::to_string(value)};
}

struct FinalCase
{
    const char* name;
    bool finalWon;
};

class TournamentWebTest : public testing::TestWithParam<std::tuple<StoreKind, FinalCase>>
{
protected:
    void SetUp() override
    {
        std::string conninfo;
        // Missing PostgreSQL programs skip the case, but programs that are there with a cluster
        // that is not available fail it, so a broken setup is not mistaken for an absent one.
        // Either way SetUp returns early and the test body does not run.
        if (std::get<0>(GetParam()) == StoreKind::Postgresql)
        {
            PostgresCluster& cluster = PostgresCluster::shared();
            if (!cluster.binariesFound())
            {
                GTEST_SKIP() << "PostgreSQL programs not installed: " << cluster.reason();
            }
            ASSERT_TRUE(cluster.available()) << cluster.reason();
            conninfo = cluster.createDatabase();
        }
        service = std::make_unique<WebService>(std::get<0>(GetParam()), conninfo);
        // Needs the service first, since it works on that service's store; this is how results
        // entered here show up in the service's answers.
        engine = std::make_unique<Tournaments>(service->store());
    }

    Reply next(const Player& who, int64_t tournament)
    {
        return service->read(who, {word("nextopponent"), number("tourney_id", tournament)});
    }

    Reply join(const Player& who, int64_t tournament, bool player1Starts)
    {
        return service->write(who, {word("jointournament"),
                                    number("tourney_id", tournament),
                                    {"player1_starts", player1Starts ? "true" : "false"}});
    }

    // The id travels as match_id whether it is the final's or the tournament's; the test asks with
    // both. An empty body with status 200 means no winner, which covers a tournament still running
    // as well as one that ended without a winner.
    std::string winner(const Player& who, int64_t id)
    {
        const Reply r = service->read(who, {number("match_id", id), word("tournamentwinner")});
        EXPECT_EQ(r.status, 200);
        return r.body;
    }

    // The match id of a next-opponent answer.
    static int64_t matchOf(const Reply& r)
    {
        // Takes the text between the first two commas. For "bob,17,ann,4,6,false" they are at 3
        // and 6, so two characters from position 4 give 17. A player name with a comma in it would
        // break this.
        const size_t first = r.body.find(',');
        return std::stoll(r.body.substr(first + 1, r.body.find(',', first + 1) - first - 1));
    }

    std::unique_ptr<WebService> service;
    // Declared after service so that it is destroyed before it, members being destroyed in reverse
    // order.
    std::unique_ptr<Tournaments> engine;
};

TEST_P(TournamentWebTest, aTournamentOfTwoBracketsRunsFromCreationToItsEnd)
{
    const bool finalWon = std::get<1>(GetParam()).finalWon;
    const Player ann = service->addPlayer("ann");
    const Player bob = service->addPlayer("bob");
    const Player cy = service->addPlayer("cy");
    const Player dee = service->addPlayer("dee");
    const Player eve = service->addPlayer("eve");
    ASSERT_EQ(service
                  ->write(ann, {word("newtournament"), number("teamsize", 4), number("scorelimit", 6),
                                number("brackets", 2)})
                  .status,
              200);
    // The creator's own board is where the test learns the new id: it is the row's first field.
    const std::string row =
        service->read(ann, {word("leaderboard_yourtournaments"), {"prioritize", "\"teamsize\""}}).body;
    ASSERT_EQ(row.size() > 6, true) << row;
    const int64_t t = std::stoll(row.substr(0, row.find(',')));
    // The public board orders its fields differently: team size, score limit, brackets, id,
    // creator. With id 1 the row is "4,6,2,1,ann".
    const std::string open = "4,6,2," + std::to_string(t) + ",ann";

    ASSERT_EQ(join(bob, t, false).status, 200);
    ASSERT_EQ(join(cy, t, true).status, 200);
    // Two brackets need four players. The creator holds a seat without joining, so after two joins
    // one is still free and nobody has an opponent.
    for (const Player* p : {&ann, &bob, &cy})
    {
        const Reply r = next(*p, t);
        EXPECT_EQ(r.status, 404) << p->name << ": not full";
        EXPECT_EQ(r.body, NOT_FOUND);
    }
    EXPECT_EQ(service->read(eve, {word("leaderboard_tournaments"), {"prioritize", "\"teamsize\""}}).body,
              open);

    ASSERT_EQ(join(dee, t, true).status, 200);
    // The flag differs from the first join on purpose: the "true" in cy's answer further down
    // shows that the first one was kept.
    EXPECT_EQ(join(dee, t, false).status, 200) << "a second join changes nothing";
    EXPECT_EQ(service->read(eve, {word("leaderboard_tournaments"), {"prioritize", "\"teamsize\""}}).body, "")
        << "full and started";

    const Reply annNext = next(ann, t);
    ASSERT_EQ(annNext.status, 200);
    const int64_t first = matchOf(annNext);
    // An answer holds opponent, match id, host, team size, score limit and a flag. Pairs follow
    // the order of entry, ann with bob and cy with dee; the earlier one hosts, and the flag is the
    // one the later one joined with.
    EXPECT_EQ(annNext.body, "bob," + std::to_string(first) + ",ann,4,6,false") << "bob's flag";
    EXPECT_EQ(next(bob, t).body, "ann," + std::to_string(first) + ",ann,4,6,false");
    const Reply cyNext = next(cy, t);
    const int64_t second = matchOf(cyNext);
    EXPECT_EQ(cyNext.body, "dee," + std::to_string(second) + ",cy,4,6,true") << "dee's first flag";
    EXPECT_EQ(winner(ann, t), "") << "not ended";

    // One decided match does not make a final. The winner and the loser both get 404 for now, and
    // the other pair's match stays open.
    engine->matchDecided(first, ann.id, engine->now());
    EXPECT_EQ(next(ann, t).status, 404) << "waits for the other half";
    EXPECT_EQ(next(bob, t).status, 404) << "out";
    EXPECT_EQ(next(cy, t).status, 200);

    engine->matchDecided(second, dee.id, engine->now());
    EXPECT_EQ(next(cy, t).status, 404) << "out";
    const Reply finalAnn = next(ann, t);
    ASSERT_EQ(finalAnn.status, 200);
    const int64_t finalMatch = matchOf(finalAnn);
    // For the final the flag is not predicted, only read from ann's answer; it must be a proper
    // boolean, and dee must be told the same one.
    const std::string starts = finalAnn.body.substr(finalAnn.body.rfind(',') + 1);
    EXPECT_EQ(finalAnn.body, "dee," + std::to_string(finalMatch) + ",ann,4,6," + starts)
        << "ann won 1, hosts";
    EXPECT_TRUE(starts == "true" || starts == "false");
    EXPECT_EQ(next(dee, t).body, "ann," + std::to_string(finalMatch) + ",ann,4,6," + starts);
    EXPECT_EQ(winner(dee, finalMatch), "") << "the final is not played yet";

    if (finalWon)
    {
        engine->matchDecided(finalMatch, dee.id, engine->now());
    }
    else
    {
        // No value for the winner means the match is over and nobody won it.
        engine->matchDecided(finalMatch, std::nullopt, engine->now());
    }
    const std::string champion = finalWon ? "dee" : "";
    EXPECT_EQ(winner(dee, finalMatch), champion) << "asked with the final's id, as seeWinner asks";
    EXPECT_EQ(winner(ann, t), champion);
    // The end looks the same to all four players, whichever way the final went: no next opponent,
    // and the tournament gone from their own board.
    for (const Player* p : {&ann, &bob, &cy, &dee})
    {
        EXPECT_EQ(next(*p, t).status, 404) << p->name << ": ended";
        EXPECT_EQ(
            service->read(*p, {word("leaderboard_yourtournaments"), {"prioritize", "\"teamsize\""}}).body, "")
            << p->name;
    }
    // Twelve characters are exactly the first row with its semicolon. The third field follows the
    // matches decided for dee, two or one, and the last the tournaments won. A final without a
    // winner adds to neither, and the fourth field stays 0.
    EXPECT_EQ(service->read(dee, {word("leaderboard_online"), {"prioritize", "\"tourneyswon\""}})
                  .body.substr(0, 12),
              finalWon ? "1,dee,2,0,1;" : "1,dee,1,0,0;")
        << "the winner's tournaments won";
}

// Gives names such as "Sqlite_finalWon"; the store has to be part of it, because each final case
// runs once per store and test names must differ.
std::string caseName(const testing::TestParamInfo<std::tuple<StoreKind, FinalCase>>& param)
{
    const StoreKind kind = std::get<0>(param.param);
    return std::string(kind == StoreKind::Sqlite ? "Sqlite" : "Postgresql") + "_" +
           std::get<1>(param.param).name;
}

INSTANTIATE_TEST_SUITE_P(Stores, TournamentWebTest,
                         testing::Combine(testing::Values(StoreKind::Sqlite, StoreKind::Postgresql),
                                          testing::Values(FinalCase{"finalWon", true},
                                                          FinalCase{"finalWithoutWinner", false})),
                         caseName);

} // namespace
} // namespace skyloftball::server::test
