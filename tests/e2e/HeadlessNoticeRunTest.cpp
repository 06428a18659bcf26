// Notices between the real game and headless players of the real server: a headless player's
// match request shown over the signed-in menu, its "Enter Match" through the colours and the
// lobby into the match, and the game's "I'm busy" reaching the headless player as its answer.

#include "HeadlessPlayer.hpp"
#include "LocalServer.hpp"
#include "RunFixture.hpp"

#include <functional>

namespace skyloftball::e2e
{
namespace
{

using namespace std::chrono_literals;

// The notice dialog's place and size on every screen.
constexpr Area DIALOG{130, 300, 400, 165};
// The buttons of the match request dialog (the dialog's corner plus the button's place).
constexpr std::pair<int, int> ENTER_MATCH{140, 320};
constexpr std::pair<int, int> IM_BUSY{400, 320};
// "Next" on the colours screen before the lobby.
constexpr std::pair<int, int> COLOURS_NEXT{330, 40};
constexpr Area COLOURS_TITLE{150, 420, 340, 45};
// The lobby's "STARTING" while it counts down, and the match's score of 0 to 0.
constexpr Area LOBBY_TITLE{50, 405, 150, 45};
constexpr Area SCORE{250, 420, 140, 50};

class HeadlessNoticeRun : public RunFixture
{
protected:
    void SetUp() override
    {
        RunFixture::SetUp();
        if (HasFatalFailure())
        {
            return;
        }
        server = std::make_unique<LocalServer>(scratch);
        annCode = server->addPlayer("ann");
        bobCode = server->addPlayer("bob");
        ASSERT_TRUE(server->start(true)) << server->log();
        // The colours and team size fixed, so that the dialog looks the same on every run.
        const std::pair<const char*, const char*> colours[] = {
            {"color1", "ff0000ff"}, {"color2", "00ff00ff"},     {"color3", "0000ffff"},
            {"color4", "ffff00ff"}, {"fieldcolor", "000080ff"}, {"frisbeecolor", "ffffffff"},
        };
        for (const auto& [column, value] : colours)
        {
            ASSERT_TRUE(server->writeProfile(annCode, column, value)) << column << "\n" << server->log();
        }
        ASSERT_TRUE(server->writeProfile(annCode, "teamsize", 2)) << server->log();
        ann = std::make_unique<HeadlessPlayer>(*server, "ann", annCode);
        bob = std::make_unique<HeadlessPlayer>(*server, "bob", bobCode);
        game = std::make_unique<GameProcess>(scratch, "game");
    }

    void TearDown() override
    {
        game.reset();
        bob.reset();
        ann.reset();
        server.reset();
        RunFixture::TearDown();
    }

    // Bob's new match with Ann in the guest's seat.
    int64_t bobHostsAnn()
    {
        const std::optional<int64_t> match = bob->newMatch(2, 3);
        EXPECT_TRUE(match.has_value()) << server->log();
        EXPECT_TRUE(ann->takeGuestSeat(match.value_or(0))) << server->log();
        return match.value_or(0);
    }

    // The game signed in as Ann, its profile loaded (notices wait for that).
    unsigned long startGame()
    {
        const unsigned long window =
            launch(*game, GameSettings{server->webPort(), server->keyStoreFolder(), server->matchPort(), {}},
                   {annCode.string()});
        EXPECT_TRUE(game->waitForLines("[Load]", 19, STEP_LIMIT)) << game->output();
        screen.restPointer(window);
        return window;
    }

    // waitUntil with the headless players pumped meanwhile (they stay present in their lobbies).
    bool pumpedUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
    {
        return waitUntil(
            [&]
            {
                bob->pump();
                ann->pump();
                return condition();
            },
            limit);
    }

    // Waits, pumping, until the window's `area` matches the golden `name`; then the golden's own
    // wait (which makes it with SKYLOFTBALL_E2E_UPDATE=1).
    Comparison pumpedPicture(unsigned long window, const std::string& name, const Area& area)
    {
        if (std::getenv("SKYLOFTBALL_E2E_UPDATE") == nullptr)
        {
            pumpedUntil([&] { return screen.compare(window, name, area, Match::Colours).matches; },
                        PICTURE_LIMIT);
        }
        return screen.waitForPicture(window, name, area, Match::Colours, PICTURE_LIMIT);
    }

    std::string diagnosis() const { return "game:\n" + game->output() + "\nserver:\n" + server->log(); }

    std::unique_ptr<LocalServer> server;
    std::filesystem::path annCode;
    std::filesystem::path bobCode;
    // Ann's web requests only: the game is Ann on the link.
    std::unique_ptr<HeadlessPlayer> ann;
    std::unique_ptr<HeadlessPlayer> bob;
    std::unique_ptr<GameProcess> game;
};

// Bob waits in the lobby and asks for Ann; the game shows his request over its menu. "Enter
// Match" fetches the match, shows the colours and then the lobby, where both are present; the
// countdown starts the match, which the game plays (its field, Bob's snapshots) until Bob forfeits.
TEST_F(HeadlessNoticeRun, aRequestEntersTheGameThroughTheLobbyIntoTheMatch)
{
    const int64_t match = bobHostsAnn();
    const unsigned long window = startGame();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(bob->goOnline()) << diagnosis();
    bob->enterLobby(match, true);
    const Comparison request = pumpedPicture(window, "notice-match-request", DIALOG);
    ASSERT_TRUE(request.matches) << request.note << diagnosis();

    screen.clickAt(window, ENTER_MATCH.first, ENTER_MATCH.second);
    // The colours screen, then the lobby: Bob hears that Ann is there.
    screen.restPointer(window);
    const Comparison colours = pumpedPicture(window, "notice-colours-before-lobby", COLOURS_TITLE);
    ASSERT_TRUE(colours.matches) << colours.note << diagnosis();
    screen.clickAt(window, COLOURS_NEXT.first, COLOURS_NEXT.second);
    const auto annPresent = [&](const Received& r)
    { return r.value("match_id") == std::to_string(match) && r.value("connected") == "true"; };
    ASSERT_TRUE(pumpedUntil([&] { return !bob->receivedWhere(annPresent).empty(); }, STEP_LIMIT))
        << diagnosis();

    // The countdown runs out and the match is live on both sides.
    const Comparison lobby = pumpedPicture(window, "notice-lobby-starting", LOBBY_TITLE);
    EXPECT_TRUE(lobby.matches) << lobby.note;
    bob->play(match);
    ASSERT_TRUE(pumpedUntil([&] { return bob->sawSnapshot(); }, STEP_LIMIT)) << diagnosis();
    const Comparison score = pumpedPicture(window, "notice-match-score", SCORE);
    ASSERT_TRUE(score.matches) << score.note << diagnosis();
    bob->forfeit(match);
    EXPECT_TRUE(pumpedUntil([&] { return bob->sawResult(); }, STEP_LIMIT)) << diagnosis();
}

} // namespace
} // namespace skyloftball::e2e
