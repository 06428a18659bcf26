// An online match from the lobby to its result, end to end: the skyloftball-server program with a
// deployment of its own, the real game as the host (its web client and match link reading a
// settings file that points there) and a headless guest on its own DTLS session, sending the
// game's own lobby, input and forfeit datagrams.

#include "DataFolder.hpp"
#include "DtlsTestClient.hpp"
#include "Zid.hpp"
#include "backends/desktop/DesktopFiles.hpp"
#include "game/ServedGameSupport.hpp"
#include "game/Skyloftball.hpp"
#include "game/link/LinkDatagrams.hpp"
#include "game/match/SessionMatchLink.hpp"
#include "game/online/GameSettings.hpp"
#include "game/online/OnlineClient.hpp"
#include "kit/Kit.hpp"
#include "net/NetPlatformImpl.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/ImageButton.hpp"
#include "server/support/ServerProgram.hpp"
#include "store/Credential.hpp"
#include "store/Store.hpp"
#include "support/FakeGraphics.hpp"
#include "support/FakeInput.hpp"
#include "support/GLContextFixture.hpp"
#include "utils/JsonReader.hpp"
#include "utils/JsonValue.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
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

class OnlineMatchServerGL : public test::ServedGameGLTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(makeDeployment("online-match-e2e", {"ann", "bob"}));
        annCode = codes["ann"];
        bobDigest = server::codeDigest(codes["bob"]);
        // The test's seeding step: Ann hosts a match of 2 a side to 3 that Bob has joined.
        openStore()->write(
            [&](server::Transaction& t)
            {
                const auto ann = t.accountByName("ann");
                const auto bob = t.accountByName("bob");
                ASSERT_TRUE(ann && bob);
                match = t.newMatch(ann->id, 2, 3, true).id;
                ASSERT_EQ(t.takeSeat(bob->id, match, 2), server::Outcome::Done);
            });
        ASSERT_NO_FATAL_FAILURE(serve());
    }

    void TearDown() override
    {
        guest.reset();
        ServedGameGLTest::TearDown();
    }

    // What has come to the guest: the newest snapshot is kept.
    void guestReads()
    {
        while (auto text = guest->receive(0ms))
        {
            if (text->find("\"positions\"") != std::string::npos)
            {
                newestSnapshot = *text;
            }
        }
    }

    link::Sender bob() const { return {bobDigest, u"bob"}; }

    std::string annCode;
    std::string bobDigest;
    int64_t match = 0;
    std::unique_ptr<server::test::DtlsTestClient> guest;
    link::LinkDatagramBuilder builder;
    std::string newestSnapshot;
};

TEST_F(OnlineMatchServerGL, theHostPlaysAHeadlessGuestFromTheLobbyToItsForfeit)
{
    startGame();
    ASSERT_TRUE(Skyloftball::internetConnection);
    Skyloftball::name.store(u"ann");
    Skyloftball::signIn(zid::fromUtf8(annCode));
    ASSERT_TRUE(framesUntil([] { return Skyloftball::establishedOnline.load(); }, 10s));
    // The sign-in's reads and writes settle first (their replies lead back to the main menu).
    int quiet = 0;
    ASSERT_TRUE(framesUntil(
        [&]
        {
            quiet = Skyloftball::loadingData.empty() && Skyloftball::savingData.empty() ? quiet + 1 : 0;
            return quiet > 30;
        },
        10s));

    guest = std::make_unique<server::test::DtlsTestClient>(server::test::ClientCredentials{
        server::DataFolder(data).pki().keyStore, std::string(GameSettings::DEFAULT_KEY_STORE_PASSWORD),
        server::DataFolder(data).pki().caCertificate});
    ASSERT_TRUE(guest->connect(matchPort));

    // The host enters the lobby of its match; the guest's lobby frames make the server count down.
    // As the menus leave it when the host opens its match: the match's size, limit and starter.
    Skyloftball::onlineMatchTeamSize = 2;
    Skyloftball::onlineMatchScoreLimit = 3;
    Skyloftball::startingPlayer = 1;
    Skyloftball::currentMatchId = match;
    Skyloftball::matchHost = true;
    Skyloftball::isTourney = false;
    Skyloftball::deletedMatch = false;
    Skyloftball::matchEnded = false;
    Skyloftball::changeScene(23);
    frame();
    // The guest comes once the server has answered the host's lobby, so has the host there: a
    // guest who came first would have the server leave the host a notice that the guest is
    // coming, for the menu (where this game, with no online screens, could not show it).
    const uint64_t heard = Skyloftball::linkShared.lobbyDatagrams.load();
    ASSERT_TRUE(framesUntil([&] { return Skyloftball::linkShared.lobbyDatagrams.load() > heard; }, 10s))
        << logText() << server::test::readWhole(scratch / "server.log");
    bool counted = false;
    std::string scenes;
    int lastScene = -1;
    const auto lobbyFrame = [&]
    {
        if (Skyloftball::scene != lastScene)
        {
            lastScene = Skyloftball::scene;
            scenes += std::to_string(lastScene) + "@" + std::to_string(Skyloftball::timeTillMatchStart) + " ";
        }
        guest->send(std::string(builder.lobbyPresence(bob(), match)));
        guestReads();
        counted = counted || (Skyloftball::timeTillMatchStart > 0 && Skyloftball::timeTillMatchStart < 220);
    };
    // The countdown, the name reply, then scene 15 with the server's first snapshot applied.
    ASSERT_TRUE(framesUntil(
        [] { return Skyloftball::scene == 15 && Skyloftball::appliedSnapshot != nullptr; }, 15s, lobbyFrame))
        << scenes << "scene " << Skyloftball::scene << ", count " << Skyloftball::timeTillMatchStart
        << ", connected " << Skyloftball::otherPlayerConnected << ", ended " << Skyloftball::matchEnded
        << ", deleted " << static_cast<bool>(Skyloftball::deletedMatch) << "\n"
        << logText() << server::test::readWhole(scratch / "server.log");
    EXPECT_TRUE(counted) << "the lobby showed the server's countdown";
    EXPECT_TRUE(Skyloftball::online);
    EXPECT_TRUE(Skyloftball::otherPlayerConnected);

    // The match plays: both send inputs (the guest holds right), the members stand where the
    // server's snapshots put them.
    const auto playFrame = [&]
    {
        guest->send(std::string(builder.matchInput(bob(), match, 1, {})));
        guestReads();
    };
    int frames = 0;
    framesUntil([&] { return ++frames > 90; }, 10s, playFrame);
    ASSERT_FALSE(newestSnapshot.empty());
    zid::JsonReader reader;
    const auto snapshot = reader.parse(zid::fromUtf8(newestSnapshot));
    const zid::JsonValue* positions = snapshot->get(u"positions");
    ASSERT_NE(positions, nullptr);
    std::vector<float> server;
    for (const zid::JsonValue* v = positions->child; v != nullptr; v = v->next)
    {
        server.push_back(v->asFloat());
    }
    const rules::MatchModel& model = Skyloftball::matchModel;
    ASSERT_EQ(server.size(), 8u);
    int index = 0;
    for (const auto* team : {&model.team1, &model.team2})
    {
        for (rules::MemberId id : *team)
        {
            // Within a snapshot interval or two of the newest the guest has seen.
            EXPECT_NEAR(model.member(id).x, server[static_cast<size_t>(2 * index)], 24.0f)
                << "member " << index;
            EXPECT_NEAR(model.member(id).y, server[static_cast<size_t>(2 * index + 1)], 24.0f)
                << "member " << index;
            ++index;
        }
    }

    // The guest forfeits: the host reads "Team 2 Forfeits" and its result button leads home.
    guest->send(std::string(builder.forfeit(bob(), match)));
    ASSERT_TRUE(framesUntil([] { return Skyloftball::opponentForfeited; }, 5s, [&] { guestReads(); }));
    // The button enabled by the match frame, then shown.
    for (int i = 0; i < 3; ++i)
    {
        frame();
    }
    const auto& draws = Skyloftball::matchModel.drawList();
    EXPECT_TRUE(std::any_of(draws.begin(), draws.end(),
                            [](const rules::DrawEntry& e) { return e.text == u"Team 2 Forfeits"; }));
    ASSERT_NE(Skyloftball::mainMenuButton, nullptr);
    ASSERT_FALSE(Skyloftball::mainMenuButton->isDisabled());
    // No audio service here (the preferences read at sign-in may have unmuted the game): the
    // click's sound is not what this test looks at.
    Skyloftball::muted = true;
    click(*Skyloftball::mainMenuButton);
    EXPECT_TRUE(framesUntil([] { return Skyloftball::scene == 1; }, 10s))
        << "scene " << Skyloftball::scene << "\n"
        << logText() << server::test::readWhole(scratch / "server.log");

    // The main menu shows the record with this match in it, read again when the result came.
    const auto recordShown = [](std::u16string_view text, int32_t value)
    {
        const auto& entries = Skyloftball::matchModel.drawList();
        return std::any_of(entries.begin(), entries.end(),
                           [&](const rules::DrawEntry& e)
                           { return e.text == text && e.hasValue && e.value == value; });
    };
    EXPECT_TRUE(framesUntil([&] { return recordShown(u"Online Games Won: ", 1); }, 10s))
        << "won " << Skyloftball::onlineGamesWon << "\n"
        << logText();
    EXPECT_EQ(Skyloftball::onlineGamesWon, 1);
    EXPECT_EQ(Skyloftball::onlineGamesLost, 0);
    EXPECT_TRUE(recordShown(u"Online Games Lost: ", 0));

    // The server stored the forfeit once: Ann won, Bob lost.
    openStore()->read(
        [&](server::Transaction& t)
        {
            const auto ann = t.accountByName("ann");
            const auto bobAccount = t.accountByName("bob");
            EXPECT_EQ(t.value(ann->id, "onlinegameswon"), "1");
            EXPECT_EQ(t.value(bobAccount->id, "onlinegameslost"), "1");
        });
}

} // namespace
} // namespace skyloftball
