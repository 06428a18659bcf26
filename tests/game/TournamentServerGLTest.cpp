// A tournament of two brackets end to end: the skyloftball-server program with a deployment of
// its own, the real game as Ann (its screens, web client and match link) and three headless
// players. Ann creates the tournament from her screens, the others join over HTTPS, and every
// match is played on the match server over DTLS: the headless players forfeit against Ann and
// Dan forfeits against Cat, so Ann wins the final and her result button leads to the trophy.

#include "DataFolder.hpp"
#include "DtlsTestClient.hpp"
#include "GameGLSupport.hpp"
#include "ServedGameSupport.hpp"
#include "Zid.hpp"
#include "backends/desktop/DesktopFiles.hpp"
#include "game/Skyloftball.hpp"
#include "game/boards/GameOnlineScreens.hpp"
#include "game/link/LinkDatagrams.hpp"
#include "game/match/SessionMatchLink.hpp"
#include "game/menus/GameMenus.hpp"
#include "game/online/GameSettings.hpp"
#include "game/online/OnlineClient.hpp"
#include "kit/Kit.hpp"
#include "net/NetPlatformImpl.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/ImageButton.hpp"
#include "scene/ui/TextButton.hpp"
#include "server/support/EngineClient.hpp"
#include "server/support/ServerProgram.hpp"
#include "store/Credential.hpp"
#include "store/Store.hpp"
#include "support/FakeGraphics.hpp"
#include "support/FakeInput.hpp"
#include "support/GLContextFixture.hpp"
#include "utils/Text.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using server::test::runProgram;
using server::test::ServedProgram;

using test::HttpsNet;
using test::readCode;

// A headless player: its code, its DTLS session to the match server and the datagrams it sends.
struct Headless
{
    std::string name;
    std::string code;
    std::unique_ptr<server::test::DtlsTestClient> link;
    bool sawSnapshot = false;
    bool sawResult = false;

    std::string digest;
    std::u16string shownName;

    // Views into the two fields above.
    link::Sender sender() const { return {digest, shownName}; }

    void reads()
    {
        while (auto text = link->receive(0ms))
        {
            sawSnapshot = sawSnapshot || text->find("\"positions\"") != std::string::npos;
            sawResult = sawResult || text->find("winningTeam") != std::string::npos;
        }
    }
};

class TournamentServerGL : public test::ServedGameGLTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(makeDeployment("tournament-e2e", {"ann", "bob", "cat", "dan"}));
        ASSERT_NO_FATAL_FAILURE(serve());
    }

    void TearDown() override
    {
        players.clear();
        web.reset();
        ServedGameGLTest::TearDown();
    }

    void startGame()
    {
        // The colours a player without stored ones is given come from the seeded source.
        Skyloftball::seedRandom(7);
        Services services;
        services.menus = std::make_unique<GameMenus>();
        services.onlineScreens = std::make_unique<GameOnlineScreens>();
        ServedGameGLTest::startGame(std::move(services));
    }

    // The game's reads and writes have settled for half a second.
    bool settled()
    {
        int quiet = 0;
        return framesUntil(
            [&]
            {
                quiet = Skyloftball::loadingData.empty() && Skyloftball::savingData.empty() ? quiet + 1 : 0;
                return quiet > 30;
            },
            10s);
    }

    std::string diagnosis() const
    {
        return "scene " + std::to_string(Skyloftball::scene) + "\n" + logText() +
               server::test::readWhole(scratch / "server.log");
    }

    static zid::TextButton* button(std::u16string_view text)
    {
        const auto& actors = Skyloftball::screen->getActors();
        for (int32_t i = 0; i < actors.size; ++i)
        {
            if (auto* b = dynamic_cast<zid::TextButton*>(actors.get(i));
                b != nullptr && b->getText().view() == text)
            {
                return b;
            }
        }
        return nullptr;
    }

    // Clicks the shown button `text` (muted: no audio service here).
    void press(std::u16string_view text)
    {
        zid::TextButton* b = nullptr;
        ASSERT_TRUE(framesUntil([&] { return (b = button(text)) != nullptr; }, 5s))
            << zid::toUtf8(text) << " on " << diagnosis();
        Skyloftball::muted = true;
        click(*b);
    }

    Headless& connect(const std::string& who)
    {
        Headless& h = players[who];
        h.name = who;
        h.code = codes[who];
        h.digest = server::codeDigest(h.code);
        h.shownName = zid::fromUtf8(who);
        h.link = std::make_unique<server::test::DtlsTestClient>(server::test::ClientCredentials{
            server::DataFolder(data).pki().keyStore, std::string(GameSettings::DEFAULT_KEY_STORE_PASSWORD),
            server::DataFolder(data).pki().caCertificate});
        EXPECT_TRUE(h.link->connect(matchPort)) << who;
        return h;
    }

    server::test::Outcome webWrite(const std::string& who, const std::string& fields)
    {
        if (!web)
        {
            web = std::make_unique<server::test::EngineClient>(
                server::DataFolder(data).pki().caCertificate.string());
        }
        return web->post("https://127.0.0.1:" + std::to_string(webPort) + "/updateinfo",
                         server::test::gameBody(server::codeDigest(codes[who]), fields));
    }

    // Ann's next match from her screens: the overview's "Attend Match", the colours' "Next", and
    // the lobby with `guest` present until the match runs; `guest` then forfeits and Ann's result
    // button is pressed.
    void annPlays(Headless& guest)
    {
        Skyloftball::changeScene(41);
        frame();
        Skyloftball::tourneyId = tournament;
        dynamic_cast<OnlineClient&>(Skyloftball::onlineService()).getNextOpponent();
        ASSERT_TRUE(framesUntil([] { return Skyloftball::scene == 42; }, 10s)) << diagnosis();
        ASSERT_TRUE(Skyloftball::opponent);
        EXPECT_EQ(zid::toUtf8(*Skyloftball::opponent), guest.name);
        EXPECT_TRUE(Skyloftball::matchHost) << "the winner of the upper match hosts";
        EXPECT_TRUE(Skyloftball::isTourney);
        const int64_t match = Skyloftball::currentMatchId;
        ASSERT_NE(match, 0);
        press(u"Attend Match");
        ASSERT_TRUE(framesUntil([] { return Skyloftball::scene == 37; }, 5s)) << diagnosis();
        press(u"Next");
        std::string scenes;
        int lastScene = -1;
        ASSERT_TRUE(framesUntil(
            [] { return Skyloftball::scene == 15 && Skyloftball::appliedSnapshot != nullptr; }, 20s,
            [&]
            {
                if (Skyloftball::scene != lastScene)
                {
                    scenes += std::to_string(lastScene = Skyloftball::scene) + " ";
                }
                guest.link->send(std::string(builder.lobbyPresence(guest.sender(), match)));
                guest.reads();
            }))
            << scenes << diagnosis();
        int frames = 0;
        framesUntil([&] { return ++frames > 30; }, 5s,
                    [&]
                    {
                        guest.link->send(std::string(builder.matchInput(guest.sender(), match, 0, {})));
                        guest.reads();
                    });
        guest.link->send(std::string(builder.forfeit(guest.sender(), match)));
        ASSERT_TRUE(framesUntil([] { return Skyloftball::opponentForfeited; }, 10s, [&] { guest.reads(); }))
            << diagnosis();
        ASSERT_TRUE(framesUntil(
            []
            { return Skyloftball::mainMenuButton != nullptr && !Skyloftball::mainMenuButton->isDisabled(); },
            5s))
            << diagnosis();
        // Shown by the frames after the one that enabled it.
        for (int i = 0; i < 3; ++i)
        {
            frame();
        }
        Skyloftball::muted = true;
        click(*Skyloftball::mainMenuButton);
    }

    std::map<std::string, Headless> players;
    std::unique_ptr<server::test::EngineClient> web;
    int64_t tournament = 0;
    link::LinkDatagramBuilder builder;
};

TEST_F(TournamentServerGL, annCreatesATournamentOfTwoBracketsAndWinsItToTheTrophy)
{
    startGame();
    ASSERT_TRUE(Skyloftball::internetConnection);
    Skyloftball::name.store(u"ann");
    Skyloftball::signIn(zid::fromUtf8(codes["ann"]));
    ASSERT_TRUE(framesUntil([] { return Skyloftball::establishedOnline.load(); }, 10s)) << diagnosis();
    ASSERT_TRUE(settled()) << diagnosis();

    // Ann's new tournament: 2 a side to 3 over two brackets; its 200 reply shows "Tournament
    // Created".
    Skyloftball::teamSize = 2;
    Skyloftball::scoreLimit = 3;
    Skyloftball::brackets = 2;
    Skyloftball::changeScene(33);
    press(u"Next");
    ASSERT_TRUE(framesUntil([] { return Skyloftball::scene == 34; }, 10s)) << diagnosis();
    const auto store = openStore();
    const server::AccountId ann =
        store->read([](server::Transaction& t) { return t.accountByName("ann"); })->id;
    const server::Rows entered = store->read([&](server::Transaction& t) { return t.yourTournaments(ann); });
    ASSERT_EQ(entered.size(), 1u);
    ASSERT_GE(entered[0].size(), 4u);
    EXPECT_EQ(entered[0][1], "2");
    EXPECT_EQ(entered[0][2], "3");
    EXPECT_EQ(entered[0][3], "2");
    tournament = std::stoll(entered[0][0]);

    // Bob, Cat and Dan fill places 2 to 4; the last join pairs Ann with Bob and Cat with Dan.
    for (const char* who : {"bob", "cat", "dan"})
    {
        const auto joined =
            webWrite(who, "        \"column\": \"jointournament\",\n        \"tourney_id\": " +
                              std::to_string(tournament) + ",\n        \"player1_starts\": true");
        ASSERT_EQ(joined.status, 200) << who << " " << joined.body << joined.failure;
    }

    // Cat and Dan play the lower match headless: both come to the lobby, Dan forfeits once it runs.
    Headless& cat = connect("cat");
    Headless& dan = connect("dan");
    const server::AccountId catId =
        store->read([](server::Transaction& t) { return t.accountByName("cat"); })->id;
    const auto lower = store->read([&](server::Transaction& t) { return t.nextOpponent(catId, tournament); });
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->opponent, "dan");
    const auto lowerUntil = std::chrono::steady_clock::now() + 20s;
    while (!(cat.sawSnapshot && dan.sawSnapshot) && std::chrono::steady_clock::now() < lowerUntil)
    {
        for (Headless* h : {&cat, &dan})
        {
            h->link->send(std::string(builder.lobbyPresence(h->sender(), lower->id)));
            h->reads();
        }
        std::this_thread::sleep_for(16ms);
    }
    ASSERT_TRUE(cat.sawSnapshot && dan.sawSnapshot) << diagnosis();
    dan.link->send(std::string(builder.forfeit(dan.sender(), lower->id)));
    const auto resultUntil = std::chrono::steady_clock::now() + 10s;
    while (!cat.sawResult && std::chrono::steady_clock::now() < resultUntil)
    {
        cat.reads();
        std::this_thread::sleep_for(16ms);
    }
    ASSERT_TRUE(cat.sawResult) << diagnosis();

    // Ann beats Bob; the tournament has no winner yet, so her result button leads home.
    Headless& bob = connect("bob");
    annPlays(bob);
    ASSERT_TRUE(framesUntil([] { return Skyloftball::scene == 1; }, 10s)) << diagnosis();
    ASSERT_TRUE(settled()) << diagnosis();

    // The final, Ann hosting Cat: Cat forfeits, Ann's `seeWinner` finds her name and the trophy shows.
    cat.reads();
    annPlays(cat);
    ASSERT_TRUE(framesUntil([] { return Skyloftball::scene == 36; }, 10s)) << diagnosis();
    EXPECT_EQ(store->read([&](server::Transaction& t) { return t.tournamentWinner(tournament); }), "ann");
    store->read(
        [&](server::Transaction& t)
        {
            EXPECT_EQ(t.value(ann, "onlinegameswon"), "2");
            EXPECT_EQ(t.value(catId, "onlinegameslost"), "1");
        });

    // The online board from the server's rows: Ann first with her two wins and the tournament.
    Skyloftball::changeScene(20);
    ASSERT_TRUE(framesUntil([] { return Skyloftball::scene == 21; }, 10s)) << diagnosis();
    ASSERT_TRUE(settled()) << diagnosis();
    ASSERT_TRUE(BoardScreen::current->boardRows());
    const auto& rows = *BoardScreen::current->boardRows();
    ASSERT_EQ(rows.size(), 4u);
    ASSERT_EQ(rows[0].size(), 5u);
    EXPECT_EQ(rows[0][1], u"ann");
    EXPECT_EQ(rows[0][2], u"2");
    EXPECT_EQ(rows[0][3], u"0");
    EXPECT_EQ(rows[0][4], u"1");
    frame();
    expectGolden("tournament-online-leaderboard");
}

} // namespace
} // namespace skyloftball
