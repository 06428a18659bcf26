// Every operation of the web service through the engine's HTTPS client against the real listener
// on loopback, on each store: the answers of the refusal table and of the operations table.

#include "WebServiceFixture.hpp"
#include "server/store/PostgresCluster.hpp"
#include "web/Router.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

const std::string REFUSED_READ = "Nice try, hacker. ";
const std::string REFUSED_WRITE = "Nice try, hacker";
const std::string NOT_FOUND = "Couldn't find that";

Member column(const std::string& word)
{
    return {"column", jsonText(word)};
}

Member number(const std::string& key, int64_t value)
{
    return {key, std::to_string(value)};
}

Member text(const std::string& key, const std::string& value)
{
    return {key, jsonText(value)};
}

Member flag(const std::string& key, bool value)
{
    return {key, value ? "true" : "false"};
}

std::string kindName(const testing::TestParamInfo<StoreKind>& param)
{
    return param.param == StoreKind::Memory   ? "Memory"
           : param.param == StoreKind::Sqlite ? "Sqlite"
                                              : "Postgresql";
}

class WebServiceTest : public testing::TestWithParam<StoreKind>
{
protected:
    void SetUp() override
    {
        std::string conninfo;
        if (GetParam() == StoreKind::Postgresql)
        {
            PostgresCluster& cluster = PostgresCluster::shared();
            if (!cluster.binariesFound())
            {
                GTEST_SKIP() << "PostgreSQL programs not installed: " << cluster.reason();
            }
            ASSERT_TRUE(cluster.available()) << cluster.reason();
            conninfo = cluster.createDatabase();
        }
        service = std::make_unique<WebService>(GetParam(), conninfo);
        ann = service->addPlayer("ann");
        bob = service->addPlayer("bob");
    }

    Reply get(const Player& who, const std::string& word) { return service->read(who, {column(word)}); }

    int64_t newMatch(const Player& host, int teamSize = 3, int scoreLimit = 5, bool p1Starts = true)
    {
        const Reply r =
            service->write(host, {column("newmatch"), number("teamsize", teamSize),
                                  number("scorelimit", scoreLimit), flag("player1_starts", p1Starts)});
        EXPECT_EQ(r.status, 200) << r.body;
        return r.status == 200 ? std::stoll(r.body) : 0;
    }

    Reply onMatch(const Player& who, const std::string& word, int64_t match)
    {
        return service->write(who, {number("match_id", match), column(word)});
    }

    Reply askMatch(const Player& who, const std::string& word, int64_t match)
    {
        return service->read(who, {number("match_id", match), column(word)});
    }

    std::unique_ptr<WebService> service;
    Player ann;
    Player bob;
};

TEST_P(WebServiceTest, signInFindsTheAccountByItsCodeAlone)
{
    EXPECT_EQ(get(ann, "username").body, "ann");

    Player stranger{0, "nobody", "never-added", codeDigest("never-added")};
    const Reply unknown = get(stranger, "username");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.body, NOT_FOUND);

    const Reply otherRead = get(stranger, "teamsize");
    EXPECT_EQ(otherRead.status, 403);
    EXPECT_TRUE(otherRead.body.starts_with(REFUSED_READ)) << otherRead.body;
    const Reply otherWrite = service->write(stranger, {column("teamsize"), number("value", 4)});
    EXPECT_EQ(otherWrite.status, 403);
    EXPECT_EQ(otherWrite.body, REFUSED_WRITE);
}

TEST_P(WebServiceTest, aLockedAccountIsToldSoForEveryRequest)
{
    service->store().write([&](Transaction& tx) { tx.setLocked(ann.id, true); });
    for (const Reply& r : {get(ann, "username"), get(ann, "teamsize"),
                           service->write(ann, {column("teamsize"), number("value", 4)})})
    {
        EXPECT_EQ(r.status, 403);
        EXPECT_EQ(r.body, "Your account is locked");
    }
    service->store().write([&](Transaction& tx) { tx.setLocked(ann.id, false); });
    EXPECT_EQ(get(ann, "username").body, "ann");
}

TEST_P(WebServiceTest, aNewAccountHasTheDefaultsOfANewPlayer)
{
    const std::vector<std::pair<std::string, std::string>> defaults = {
        {"send_notifications", "true"},
        {"picture", "UnknownUser.png"},
        {"hspl", "0"},
        {"levelshifter", "1"},
        {"teamsize", "3"},
        {"brackets", "2"},
        {"scorelimit", "5"},
        {"minteamsize", "2"},
        {"maxteamsize", "7"},
        {"minscorelimit", "1"},
        {"maxscorelimit", "15"},
        {"onlinegameswon", "0"},
        {"onlinegameslost", "0"},
        {"color1", "none"},
        {"color2", "none"},
        {"color3", "none"},
        {"color4", "none"},
        {"frisbeecolor", "none"},
        {"fieldcolor", "none"},
    };
    for (const auto& [word, expected] : defaults)
    {
        const Reply r = get(ann, word);
        EXPECT_EQ(r.status, 200) << word;
        EXPECT_EQ(r.body, expected) << word;
    }
    EXPECT_EQ(get(ann, "notifications").body,
              "false,true,false,true,false,true,false,true,false,true,false,true,false,true,true");
}

struct ValueCase
{
    const char* name;
    const char* column;
    Member value;
    int status;
    // What the column reads afterwards.
    const char* stored;
};

TEST_P(WebServiceTest, numberAndColourWritesKeepTheirRanges)
{
    const std::vector<ValueCase> cases = {
        {"team size low end", "teamsize", number("value", 2), 200, "2"},
        {"team size high end", "teamsize", number("value", 7), 200, "7"},
        {"team size too big", "teamsize", number("value", 8), 400, "7"},
        {"brackets too small", "brackets", number("value", 1), 400, "2"},
        {"score limit", "scorelimit", number("value", 15), 200, "15"},
        {"score limit zero", "scorelimit", number("value", 0), 400, "15"},
        {"level shifter", "levelshifter", number("value", 10), 200, "10"},
        {"level shifter too big", "levelshifter", number("value", 11), 400, "10"},
        {"max team size", "maxteamsize", number("value", 5), 200, "5"},
        {"min above max", "minteamsize", number("value", 6), 400, "2"},
        {"min up to max", "minteamsize", number("value", 5), 200, "5"},
        {"max below min", "maxscorelimit", number("value", 0), 400, "15"},
        {"number as text", "teamsize", text("value", "4"), 400, "7"},
        {"colour", "color1", text("value", "a1b2c3ff"), 200, "a1b2c3ff"},
        {"colour upper case", "color2", text("value", "A1B2C3FF"), 400, "none"},
        {"colour of six digits", "color3", text("value", "a1b2c3"), 400, "none"},
        {"colour as number", "color4", number("value", 12345678), 400, "none"},
    };
    for (const ValueCase& c : cases)
    {
        const Reply r = service->write(ann, {column(c.column), c.value});
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.body, c.status == 200 ? "" : REFUSED_WRITE) << c.name;
        EXPECT_EQ(get(ann, c.column).body, c.stored) << c.name;
    }
}

struct BadBodyCase
{
    const char* name;
    const char* path;
    // The body after "lumcode" has been put in place of $L.
    std::string body;
};

TEST_P(WebServiceTest, badBodiesKeysAndFormsAreRefusedWith400)
{
    const std::string L = jsonText(ann.digest);
    const std::string g = "\"game\": \"skyloftball\"";
    const std::vector<BadBodyCase> cases = {
        {"not JSON", "/getinfo", "hello"},
        {"empty", "/getinfo", ""},
        {"an array", "/getinfo", "[1, 2]"},
        {"unquoted word", "/getinfo", "{\"lumcode\": " + L + ", " + g + ", \"column\": teamsize}"},
        {"comment", "/getinfo", "{\"lumcode\": " + L + ", " + g + ", /* hi */ \"column\": \"teamsize\"}"},
        {"line break for a comma", "/getinfo",
         "{\"lumcode\": " + L + "\n" + g + ", \"column\": \"teamsize\"}"},
        {"trailing comma", "/getinfo", "{\"lumcode\": " + L + ", " + g + ", \"column\": \"teamsize\",}"},
        {"text after the object", "/getinfo",
         "{\"lumcode\": " + L + ", " + g + ", \"column\": \"teamsize\"} x"},
        {"nested object", "/getinfo", "{\"lumcode\": " + L + ", " + g + ", \"column\": {\"a\": 1}}"},
        {"missing game", "/getinfo", "{\"lumcode\": " + L + ", \"column\": \"teamsize\"}"},
        {"another game", "/getinfo",
         "{\"lumcode\": " + L + ", \"game\": \"chess\", \"column\": \"teamsize\"}"},
        {"extra key", "/getinfo", "{\"lumcode\": " + L + ", " + g + ", \"column\": \"teamsize\", \"x\": 1}"},
        {"key twice", "/getinfo",
         "{\"lumcode\": " + L + ", " + g + ", \"column\": \"teamsize\", \"column\": \"hspl\"}"},
        {"key in other case", "/getinfo", "{\"LUMCODE\": " + L + ", " + g + ", \"column\": \"teamsize\"}"},
        {"unknown column", "/getinfo", "{\"lumcode\": " + L + ", " + g + ", \"column\": \"password\"}"},
        {"write column on a read", "/getinfo",
         "{\"lumcode\": " + L + ", " + g + ", \"column\": \"newmatch\"}"},
        {"lumcode upper case", "/getinfo",
         "{\"lumcode\": " + jsonText(std::string(64, 'A')) + ", " + g + ", \"column\": \"teamsize\"}"},
        {"lumcode too short", "/getinfo", "{\"lumcode\": \"abc\", " + g + ", \"column\": \"teamsize\"}"},
        {"lumcode as number", "/getinfo", "{\"lumcode\": 12, " + g + ", \"column\": \"teamsize\"}"},
        {"level not decimal", "/getinfo",
         "{\"lumcode\": " + L + ", " + g + ", \"column\": \"leveltime\", \"level\": \"1x\"}"},
        {"level as number", "/getinfo",
         "{\"lumcode\": " + L + ", " + g + ", \"column\": \"leveltime\", \"level\": 1}"},
        {"unknown order", "/getinfo",
         "{\"lumcode\": " + L + ", " + g + ", \"column\": \"leaderboard_online\", \"prioritize\": \"name\"}"},
        {"match id as text", "/getinfo",
         "{\"lumcode\": " + L + ", " + g + ", \"match_id\": \"5\", \"column\": \"opponent\"}"},
        {"match id fraction", "/getinfo",
         "{\"lumcode\": " + L + ", " + g + ", \"match_id\": 5.5, \"column\": \"opponent\"}"},
        {"match id zero", "/getinfo",
         "{\"lumcode\": " + L + ", " + g + ", \"match_id\": 0, \"column\": \"opponent\"}"},
        {"boolean as text", "/updateinfo",
         "{\"lumcode\": " + L + ", " + g +
             ", \"column\": \"newmatch\", \"teamsize\": 3, \"scorelimit\": 5, \"player1_starts\": \"true\"}"},
        {"team size out of range", "/updateinfo",
         "{\"lumcode\": " + L + ", " + g +
             ", \"column\": \"newmatch\", \"teamsize\": 9, \"scorelimit\": 5, \"player1_starts\": true}"},
        {"huge number", "/updateinfo",
         "{\"lumcode\": " + L + ", " + g + ", \"column\": \"teamsize\", \"value\": 99999999999999999999999}"},
        {"null value", "/updateinfo",
         "{\"lumcode\": " + L + ", " + g + ", \"column\": \"teamsize\", \"value\": null}"},
        {"read column on a write", "/updateinfo",
         "{\"lumcode\": " + L + ", " + g + ", \"column\": \"username\"}"},
        {"deny without player", "/denyskyloftballmatch",
         "{\"lumcode\": " + L + ", " + g + ", \"matchid\": 5}"},
        {"invalid UTF-8", "/getinfo", "{\"lumcode\": " + L + ", " + g + ", \"column\": \"team\xff\"}"},
    };
    for (const BadBodyCase& c : cases)
    {
        const Reply r = service->post(c.path, c.body);
        EXPECT_EQ(r.status, 400) << c.name;
        if (std::string(c.path) == "/updateinfo")
        {
            EXPECT_EQ(r.body, REFUSED_WRITE) << c.name;
        }
        else
        {
            EXPECT_TRUE(r.body.starts_with(REFUSED_READ) && r.body.size() > REFUSED_READ.size())
                << c.name << ": " << r.body;
        }
    }
    // Nothing was written by the refused bodies.
    EXPECT_EQ(get(ann, "teamsize").body, "3");
}

TEST_P(WebServiceTest, levelTimesKeepTheBetterTimeAndRaiseHspl)
{
    auto time = [&](const Player& p, int level, int frames)
    {
        return service
            ->write(p, {column("leveltime"), text("value", std::to_string(frames)),
                        text("level", std::to_string(level))})
            .status;
    };
    auto best = [&](const Player& p, int level) {
        return service->read(p, {column("leveltime"), text("level", std::to_string(level))});
    };
    EXPECT_EQ(best(ann, 1).status, 404);
    EXPECT_EQ(best(ann, 1).body, NOT_FOUND);
    EXPECT_EQ(time(ann, 2, 900), 400) << "level 2 is above hspl + 1";
    EXPECT_EQ(time(ann, 1, 0), 400) << "no time under one frame";
    EXPECT_EQ(time(ann, 1, 900), 200);
    EXPECT_EQ(time(ann, 1, 950), 200);
    EXPECT_EQ(best(ann, 1).body, "900");
    EXPECT_EQ(time(ann, 1, 899), 200);
    EXPECT_EQ(best(ann, 1).body, "899");

    EXPECT_EQ(get(ann, "hspl").body, "0");
    EXPECT_EQ(service->write(ann, {column("hspl")}).status, 200);
    EXPECT_EQ(get(ann, "hspl").body, "1");
    EXPECT_EQ(time(ann, 2, 1200), 200);
    EXPECT_EQ(service->write(ann, {column("hspl")}).status, 200);
    EXPECT_EQ(get(ann, "hspl").body, "2");
    EXPECT_EQ(get(bob, "highestlevelreached").body, "2");
}

TEST_P(WebServiceTest, theHighestLevelIsZeroWithoutProgress)
{
    EXPECT_EQ(get(bob, "highestlevelreached").body, "0");
}

TEST_P(WebServiceTest, boardsPutTheCallersRowFirstAndHideBlockedNames)
{
    const Player cy = service->addPlayer("cy");
    auto time = [&](const Player& p, int frames)
    {
        ASSERT_EQ(
            service
                ->write(p, {column("leveltime"), text("value", std::to_string(frames)), text("level", "1")})
                .status,
            200);
    };
    time(ann, 900);
    time(bob, 800);
    time(cy, 700);
    auto board = [&](const Player& p, const char* word) {
        return service->read(p, {column(word), text("level", "1")}).body;
    };
    EXPECT_EQ(board(bob, "leaderboard_time"), "2,bob,800;1,cy,700;3,ann,900");
    service->store().write([&](Transaction& tx) { tx.blockPlayer(cy.id, bob.id); });
    EXPECT_EQ(board(bob, "leaderboard_time"), "2,bob,800;1,Blocked Player,700;3,ann,900");
    EXPECT_EQ(board(ann, "leaderboard_time"), "3,ann,900;1,cy,700;2,bob,800");
    service->store().write([&](Transaction& tx) { tx.addFriend(ann.id, bob.id); });
    EXPECT_EQ(board(ann, "friendsleaderboard_time"), "2,ann,900;1,bob,800");

    for (const Player* p : std::vector<const Player*>{&ann, &bob, &cy})
    {
        ASSERT_EQ(service->write(*p, {column("hspl")}).status, 200);
    }
    const std::string levels = get(ann, "leaderboard_level").body;
    EXPECT_TRUE(levels.starts_with("1,ann,1;")) << levels;

    const Reply online = service->read(ann, {column("leaderboard_online"), text("prioritize", "wld")});
    EXPECT_EQ(online.status, 200);
    EXPECT_TRUE(online.body.starts_with("1,ann,0,0,0")) << online.body;
    EXPECT_EQ(
        service->read(ann, {column("friendsleaderboard_online"), text("prioritize", "tourneyswon")}).status,
        200);
}

TEST_P(WebServiceTest, openMatchesAreListedForOthersWithinTheirFilters)
{
    const int64_t three = newMatch(ann, 3, 5, true);
    const int64_t six = newMatch(ann, 6, 5, false);
    EXPECT_GT(three, int64_t{1} << 32);
    EXPECT_GT(six, three);

    const Reply all = service->read(bob, {column("leaderboard_matches"), text("prioritize", "teamsize")});
    EXPECT_EQ(all.body,
              "3,5,ann," + std::to_string(three) + ",true;6,5,ann," + std::to_string(six) + ",false");
    EXPECT_EQ(service->read(ann, {column("leaderboard_matches"), text("prioritize", "teamsize")}).body, "")
        << "own matches are not offered";

    ASSERT_EQ(service->write(bob, {column("maxteamsize"), number("value", 4)}).status, 200);
    EXPECT_EQ(service->read(bob, {column("leaderboard_matches"), text("prioritize", "scorelimit")}).body,
              "3,5,ann," + std::to_string(three) + ",true");
    EXPECT_EQ(service->read(bob, {column("friendsleaderboard_matches"), text("prioritize", "teamsize")}).body,
              "");
}

TEST_P(WebServiceTest, aGuestTakesTheFreeSeatOnce)
{
    const Player cy = service->addPlayer("cy");
    const int64_t match = newMatch(ann);
    EXPECT_EQ(onMatch(ann, "player1", match).status, 200) << "the host attends its own match";
    EXPECT_EQ(onMatch(bob, "player1", match).status, 403) << "only the host is player 1";
    EXPECT_EQ(onMatch(ann, "player2", match).status, 403) << "the host cannot be its own guest";
    EXPECT_EQ(askMatch(ann, "opponent", match).status, 404) << "no guest yet";

    EXPECT_EQ(onMatch(bob, "player2", match).status, 200);
    EXPECT_EQ(onMatch(bob, "player2", match).status, 200) << "seated already";
    const Reply taken = onMatch(cy, "player2", match);
    EXPECT_EQ(taken.status, 403);
    EXPECT_EQ(taken.body, REFUSED_WRITE);

    EXPECT_EQ(askMatch(ann, "opponent", match).body, "bob");
    EXPECT_EQ(askMatch(bob, "host", match).body, "ann");
    EXPECT_EQ(askMatch(cy, "opponent", match).status, 404) << "not a member";
    EXPECT_EQ(askMatch(bob, "matchinfo", match).body, "ann,3,5,true");
    EXPECT_EQ(askMatch(cy, "matchinfo", match).status, 404) << "neither a member nor open";

    EXPECT_EQ(service->read(ann, {column("leaderboard_yourmatches"), text("matchtype", "Independent")}).body,
              "3,5,bob," + std::to_string(match) + ",true,0,ann,Host");
    EXPECT_EQ(service->read(bob, {column("leaderboard_yourmatches"), text("matchtype", "Independent")}).body,
              "3,5,ann," + std::to_string(match) + ",true,0,ann,Guest");
    EXPECT_EQ(service->read(bob, {column("leaderboard_yourmatches"), text("matchtype", "Tournaments")}).body,
              "");
}

TEST_P(WebServiceTest, leavingBeforeTheStartFreesTheSeatOrEndsTheMatch)
{
    const int64_t match = newMatch(ann);
    ASSERT_EQ(onMatch(bob, "player2", match).status, 200);
    EXPECT_EQ(onMatch(bob, "dropplayer2", match).status, 200);
    EXPECT_EQ(askMatch(ann, "opponent", match).status, 404) << "the seat is free again";
    EXPECT_EQ(askMatch(bob, "matchinfo", match).body, "ann,3,5,true") << "still open";

    ASSERT_EQ(onMatch(bob, "player2", match).status, 200);
    EXPECT_EQ(onMatch(ann, "dropplayer1", match).status, 200);
    const Reply ended = askMatch(bob, "host", match);
    EXPECT_EQ(ended.status, 403);
    EXPECT_EQ(ended.body, "Match ended");
    EXPECT_EQ(askMatch(bob, "matchinfo", match).status, 403);
    EXPECT_EQ(onMatch(bob, "player2", match).status, 200) << "ended: no change";
    EXPECT_EQ(askMatch(bob, "host", match).status, 403);
}

TEST_P(WebServiceTest, onlyTheHostDeletesItsMatchBeforeTheStart)
{
    const int64_t match = newMatch(ann);
    ASSERT_EQ(onMatch(bob, "player2", match).status, 200);
    EXPECT_EQ(onMatch(bob, "deletematch", match).status, 403);
    EXPECT_EQ(onMatch(ann, "deletematch", match).status, 200);
    EXPECT_EQ(askMatch(bob, "host", match).status, 404) << "deleted";
    EXPECT_EQ(onMatch(ann, "deletematch", match).status, 404);

    const int64_t started = newMatch(ann);
    service->store().write([&](Transaction& tx) { tx.startMatch(started); });
    EXPECT_EQ(onMatch(ann, "deletematch", started).status, 403);

    EXPECT_EQ(onMatch(ann, "player2", started + 1000).status, 404) << "no such match";
    EXPECT_EQ(onMatch(ann, "dropplayer1", started + 1000).status, 404);
    EXPECT_EQ(askMatch(ann, "opponent", started + 1000).body, NOT_FOUND);
}

TEST_P(WebServiceTest, aHostHasAtMostTwentyOpenMatches)
{
    for (int i = 0; i < 20; ++i)
    {
        newMatch(ann);
    }
    const Reply r = service->write(ann, {column("newmatch"), number("teamsize", 3), number("scorelimit", 5),
                                         flag("player1_starts", true)});
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.body, REFUSED_WRITE);
    EXPECT_EQ(newMatch(bob) > 0, true) << "the limit is per account";
}

TEST_P(WebServiceTest, aNewMatchAnswersItsIdAlone)
{
    const Reply r = service->write(ann, {column("newmatch"), number("teamsize", 4), number("scorelimit", 7),
                                         flag("player1_starts", false)});
    ASSERT_EQ(r.status, 200);
    EXPECT_FALSE(r.body.empty());
    EXPECT_TRUE(std::all_of(r.body.begin(), r.body.end(), [](char c) { return c >= '0' && c <= '9'; }))
        << r.body;
    EXPECT_EQ(askMatch(bob, "matchinfo", std::stoll(r.body)).body, "ann,4,7,false");
}

TEST_P(WebServiceTest, tournamentsAreEnteredOnceAndListed)
{
    ASSERT_EQ(service
                  ->write(ann, {column("newtournament"), number("teamsize", 3), number("scorelimit", 5),
                                number("brackets", 2)})
                  .status,
              200);
    const std::string mine =
        service->read(ann, {column("leaderboard_yourtournaments"), text("prioritize", "teamsize")}).body;
    ASSERT_FALSE(mine.empty());
    const std::string id = mine.substr(0, mine.find(','));
    EXPECT_EQ(mine, id + ",3,5,2");
    EXPECT_EQ(service->read(bob, {column("leaderboard_tournaments"), text("prioritize", "teamsize")}).body,
              "3,5,2," + id + ",ann");

    auto join = [&](const Player& p)
    {
        return service->write(p, {column("jointournament"), number("tourney_id", std::stoll(id)),
                                  flag("player1_starts", true)});
    };
    EXPECT_EQ(join(bob).status, 200);
    EXPECT_EQ(join(bob).status, 200) << "entered already";
    EXPECT_EQ(join(ann).status, 200) << "the creator entered when creating it";
    EXPECT_EQ(
        service->read(bob, {column("leaderboard_yourtournaments"), text("prioritize", "scorelimit")}).body,
        id + ",3,5,2");
    const Player cy = service->addPlayer("cy");
    const Player dee = service->addPlayer("dee");
    const Player eve = service->addPlayer("eve");
    EXPECT_EQ(join(cy).status, 200);
    EXPECT_EQ(join(dee).status, 200);
    EXPECT_EQ(join(eve).status, 403) << "four entrants fill two brackets";
    EXPECT_EQ(service
                  ->write(eve, {column("jointournament"), number("tourney_id", std::stoll(id) + 999),
                                flag("player1_starts", true)})
                  .status,
              404);

    const Reply winner = service->read(ann, {number("match_id", std::stoll(id)), column("tournamentwinner")});
    EXPECT_EQ(winner.status, 200);
    EXPECT_EQ(winner.body, "") << "no winner yet";
    EXPECT_EQ(service->read(ann, {number("match_id", 12345), column("tournamentwinner")}).body, "");

    // The last place paired round 1: the creator hosts the second place.
    const Reply next = service->read(bob, {column("nextopponent"), number("tourney_id", std::stoll(id))});
    EXPECT_EQ(next.status, 200);
    EXPECT_TRUE(next.body.starts_with("ann,")) << next.body;
    EXPECT_TRUE(next.body.ends_with(",ann,3,5,true")) << next.body;
}

TEST_P(WebServiceTest, notificationKindsFlipOneAtATime)
{
    EXPECT_EQ(service->write(ann, {column("inapp_match")}).status, 200);
    EXPECT_EQ(service->write(ann, {column("email_tourneywin")}).status, 200);
    EXPECT_EQ(get(ann, "notifications").body,
              "false,false,false,true,false,true,false,true,true,true,false,true,false,true,true");
    EXPECT_EQ(service->write(ann, {column("inapp_match")}).status, 200);
    EXPECT_EQ(get(ann, "notifications").body,
              "false,true,false,true,false,true,false,true,true,true,false,true,false,true,true");
    EXPECT_EQ(service->write(ann, {column("send_notifications")}).status, 200);
    EXPECT_EQ(get(ann, "send_notifications").body, "false");
    EXPECT_EQ(service->write(ann, {column("email_unknown")}).status, 400);
}

TEST_P(WebServiceTest, emailLosersIsCheckedAndAnswered)
{
    EXPECT_EQ(
        service->write(ann, {column("emaillosers"), flag("send_notifications", true), number("level", 3)})
            .status,
        200);
    EXPECT_EQ(
        service->write(ann, {column("emaillosers"), number("level", 3), flag("send_notifications", true)})
            .status,
        200)
        << "key order is free";
    EXPECT_EQ(service->write(ann, {column("emaillosers"), flag("send_notifications", true)}).status, 400);
}

TEST_P(WebServiceTest, aDenyDeclinesTheCallersOwnPendingRequest)
{
    const int64_t match = newMatch(ann);
    auto deny = [&](const Player& who, const std::string& name, int64_t id)
    {
        return service->post("/denyskyloftballmatch", gameBody({{"lumcode", jsonText(who.digest)},
                                                                {"game", jsonText("skyloftball")},
                                                                {"player", jsonText(name)},
                                                                {"matchid", std::to_string(id)}}));
    };
    EXPECT_EQ(deny(bob, "bob", match).status, 404) << "no pending request";
    service->store().write([&](Transaction& tx) { tx.addMatchRequest(match, ann.id, bob.id); });
    const Reply other = deny(bob, "ann", match);
    EXPECT_EQ(other.status, 403);
    EXPECT_TRUE(other.body.starts_with(REFUSED_READ));
    EXPECT_EQ(deny(bob, "bob", match).status, 200);
    EXPECT_EQ(deny(bob, "bob", match).status, 404) << "declined already";
}

TEST_P(WebServiceTest, picturesAreServedByIdWithoutACredential)
{
    const std::string id = "0123456789abcdef0123456789abcdef.png";
    // Plain bytes: the engine's client reads bodies as text.
    const std::string bytes = "picture bytes " + std::string(100, 'x');
    service->store().write([&](Transaction& tx) { tx.setPicture(ann.id, id, bytes); });
    EXPECT_EQ(get(ann, "picture").body, id);
    const Reply url = service->read(bob, {column("pictureurl"), text("picture", id)});
    EXPECT_EQ(url.status, 200);
    EXPECT_EQ(url.body, service->site() + "/pictures/" + id);
    const Reply picture = service->send("GET", "/pictures/" + id, "");
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.body, bytes);

    EXPECT_EQ(service->read(bob, {column("pictureurl"), text("picture", "ffff.png")}).status, 404);
    EXPECT_EQ(service->read(bob, {column("pictureurl"), text("picture", "../secret.key")}).status, 404);
    EXPECT_EQ(service->send("GET", "/pictures/ffff.png", "").status, 404);
    EXPECT_EQ(service->send("GET", "/pictures/..%2Fsecret.key", "").status, 404);
}

TEST_P(WebServiceTest, methodsAndPathsOutsideTheCatalogue)
{
    struct Case
    {
        const char* method;
        const char* path;
        int status;
    };
    const std::vector<Case> cases = {
        {"GET", "/getinfo", 405},     {"GET", "/denyskyloftballmatch", 405},
        {"PUT", "/updateinfo", 405},  {"DELETE", "/getinfo", 405},
        {"POST", "/", 405},           {"GET", "/nothing", 404},
        {"POST", "/nothing", 404},    {"GET", "/", 200},
        {"GET", "/skyloftball", 200},
    };
    for (const Case& c : cases)
    {
        const Reply r = service->send(c.method, c.path, "");
        EXPECT_EQ(r.status, c.status) << c.method << " " << c.path;
    }
    // The old query form of the reads is not answered.
    EXPECT_EQ(service->send("GET", "/getinfo", "game=skyloftball&column=highestlevelreached").status, 405);
    EXPECT_NE(service->send("GET", "/", "").body.find("how to play"), std::string::npos);
}

TEST_P(WebServiceTest, theLogHasALineARequestAndNeverACodeDigestOrBody)
{
    ASSERT_EQ(service->write(ann, {column("color1"), text("value", "0badc0de")}).status, 200);
    ASSERT_EQ(get(bob, "username").status, 200);
    Player stranger{0, "x", "secret-code", codeDigest("secret-code")};
    ASSERT_EQ(get(stranger, "teamsize").status, 403);
    const std::vector<std::string> lines = service->logLines(3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("POST /updateinfo column=color1 status=200 ms=", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" account=" + std::to_string(ann.id)), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("column=username status=200"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("status=403"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("account=-"), std::string::npos) << lines[2];
    for (const std::string& line : lines)
    {
        for (const Player* p : std::vector<const Player*>{&ann, &bob, &stranger})
        {
            EXPECT_EQ(line.find(p->digest), std::string::npos) << line;
            EXPECT_EQ(line.find(p->code), std::string::npos) << line;
        }
        EXPECT_EQ(line.find("0badc0de"), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, WebServiceTest,
                         testing::Values(StoreKind::Memory, StoreKind::Sqlite, StoreKind::Postgresql),
                         kindName);

// A store that cannot write answers every write 503 with nothing half-written, and still serves
// the reads.
class StoreFailureTest : public testing::Test
{
protected:
    void SetUp() override
    {
        service = std::make_unique<WebService>(StoreKind::Sqlite);
        ann = service->addPlayer("ann");
        ASSERT_EQ(service->write(ann, {column("teamsize"), number("value", 6)}).status, 200);
    }

    std::unique_ptr<WebService> service;
    Player ann;
};

TEST_F(StoreFailureTest, aReadOnlyStoreRefusesWritesWith503AndServesReads)
{
    service->reopenSqlite(true, 0);
    const Reply write = service->write(ann, {column("teamsize"), number("value", 4)});
    EXPECT_EQ(write.status, 503);
    EXPECT_EQ(write.body, "Service unavailable");
    // The log line of the refused write names its column and the store's reason.
    const std::vector<std::string> lines = service->logLines(2);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("POST /updateinfo column=teamsize status=503"), std::string::npos)
        << lines.back();
    EXPECT_NE(lines.back().find("store: "), std::string::npos) << lines.back();
    const Reply read = service->read(ann, {column("teamsize")});
    EXPECT_EQ(read.status, 200);
    EXPECT_EQ(read.body, "6");
    EXPECT_EQ(service->read(ann, {column("username")}).body, "ann");
}

TEST_F(StoreFailureTest, aFullStoreRefusesWritesWith503AndKeepsEveryAnsweredOne)
{
    const auto pages =
        static_cast<int64_t>(std::filesystem::file_size(service->folder().sqliteFile()) / 4096);
    service->reopenSqlite(false, pages + 2);
    int answered = 0;
    int refused = 0;
    for (int i = 0; i < 2000 && refused == 0; ++i)
    {
        const Reply r = service->write(ann, {column("newtournament"), number("teamsize", 3),
                                             number("scorelimit", 5), number("brackets", 7)});
        if (r.status == 200)
        {
            ++answered;
        }
        else
        {
            EXPECT_EQ(r.status, 503);
            EXPECT_EQ(r.body, "Service unavailable");
            ++refused;
        }
    }
    ASSERT_EQ(refused, 1) << "the store never filled up";
    // Its log line names the account and gives the store's reason with one prefix.
    const std::vector<std::string> lines = service->logLines(static_cast<size_t>(answered) + 2);
    const auto refusedLine =
        std::find_if(lines.begin(), lines.end(),
                     [](const std::string& l) { return l.find("status=503") != std::string::npos; });
    ASSERT_NE(refusedLine, lines.end());
    const std::string& line = *refusedLine;
    EXPECT_NE(line.find(" account=" + std::to_string(ann.id) + " "), std::string::npos) << line;
    EXPECT_NE(line.find("reason=store: Store failure: "), std::string::npos) << line;
    EXPECT_EQ(line.find("Store failure: Store failure"), std::string::npos) << line;
    const Reply mine =
        service->read(ann, {column("leaderboard_yourtournaments"), text("prioritize", "teamsize")});
    EXPECT_EQ(mine.status, 200);
    const auto rows =
        static_cast<int>(std::count(mine.body.begin(), mine.body.end(), ';')) + (answered > 0 ? 1 : 0);
    EXPECT_EQ(rows, std::min(answered, 100)) << "every answered write is there, no refused one";
    EXPECT_EQ(service->read(ann, {column("teamsize")}).body, "6");
}

} // namespace
} // namespace skyloftball::server::test
