// Notices between the real game, signed in as Ann, and headless players of the real server: every
// kind the server makes reaches the game as its dialog and is answered there. A headless player's
// match request over the menu, its "Enter Match" through the colours and the lobby into the match
// and its "I'm busy" back to the requester; the game's own request from a lobby and the two
// answers to it; the kinds of the notice sweep (warnings, default winners, blocked matches, the
// tournament's) on the test mode's moved sweep clock; a friend's level wins. The server's side is
// checked in the headless players' copies and in the test mode's trace of what the games sent.

#include "HeadlessPlayer.hpp"
#include "RunFixture.hpp"

#include <functional>
#include <ostream>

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
// The warning's Enter Match, the Okay of each dialog (by its height) and the lobby's way out.
constexpr std::pair<int, int> WARNING_ENTER_MATCH{280, 320};
constexpr std::pair<int, int> ANSWER_OKAY{270, 340};
constexpr std::pair<int, int> DEFAULT_WINNER_OKAY{270, 313};
constexpr std::pair<int, int> NO_CONTEST_OKAY{270, 335};
constexpr std::pair<int, int> TOURNEY_OKAY{270, 335};
constexpr std::pair<int, int> LEVEL_OKAY{270, 315};
constexpr std::pair<int, int> COME_BACK_LATER{190, 110};
constexpr long long DAY = 24 * 3600;
constexpr std::chrono::milliseconds PLAIN_COPIES_SPAN{700};
// The lobby's "STARTING" while it counts down, and the match's score of 0 to 0.
constexpr Area LOBBY_TITLE{50, 405, 150, 45};
constexpr Area SCORE{250, 420, 140, 50};

// Ann (`codeFile`) and Bob on a server in test mode; the game is Ann's.
class HeadlessNoticeRun : public ServedRunFixture
{
protected:
    bool testMode() const override { return true; }

    void beforeServing() override { bobCode = server->addPlayer("bob"); }

    void serving() override
    {
        // The colours and team size fixed, so that the dialog looks the same on every run.
        ASSERT_NO_FATAL_FAILURE(fixProfile(codeFile));
        ann = std::make_unique<HeadlessPlayer>(*server, "ann", codeFile);
        bob = std::make_unique<HeadlessPlayer>(*server, "bob", bobCode);
        game = std::make_unique<GameProcess>(scratch, "game");
    }

    void TearDown() override
    {
        dan.reset();
        cat.reset();
        game.reset();
        bob.reset();
        ann.reset();
        ServedRunFixture::TearDown();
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
        const unsigned long window = launch(*game, settings(), {codeFile.string()});
        EXPECT_TRUE(game->waitForLines("[Load]", 19, STEP_LIMIT)) << game->output();
        screen.restPointer(window);
        return window;
    }

    // The game started, Bob online and in `match`'s lobby, asking for Ann: his request's dialog
    // over the game's menu. `window` is the game's window.
    void showBobsRequest(int64_t match, unsigned long& window)
    {
        window = startGame();
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(bob->goOnline()) << diagnosis();
        bob->enterLobby(match, true);
        const Comparison request = pumpedPicture(window, "notice-match-request", DIALOG);
        ASSERT_TRUE(request.matches) << request.note << diagnosis();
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
        if (!updatingGoldens())
        {
            pumpedUntil([&] { return screen.compare(window, name, area, Match::Colours).matches; },
                        PICTURE_LIMIT);
        }
        return screen.waitForPicture(window, name, area, Match::Colours, PICTURE_LIMIT);
    }

    // Lines of the server's log that hold `text`.
    size_t serverLines(const std::string& text) const
    {
        const std::string log = server->log();
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
        {
            ++count;
        }
        return count;
    }

    // Pumps the headless players for `span`: time for repeats to show.
    void pumpFor(std::chrono::milliseconds span)
    {
        pumpedUntil([] { return false; }, span);
    }

    // The server sends a notice without an answer three times, 150 ms apart; the game drops a copy
    // only while the first is pending, so a copy that comes after the player answered shows the
    // dialog again. A player takes longer than that to read it; a run waits its copies out.
    void waitOutCopies() { pumpFor(PLAIN_COPIES_SPAN); }

    // A notice with an answer is repeated until the game acknowledges it, which the game does on
    // the first repeat it finds pending: a run answers its dialog after that (else the next repeat
    // is a new notice). Ann's acknowledgement of `kind` ("okay", "stop_notifications") for `match`.
    bool gameAcknowledged(const std::string& kind, int64_t match)
    {
        const std::string line =
            "account 1 sent an answer ending " + kind + "//" + std::to_string(match) + "\n";
        return pumpedUntil([&] { return serverLines(line) >= 1; }, STEP_LIMIT);
    }

    // Clicks `place` and waits until the dialog `shown` has gone.
    void answerDialog(unsigned long window, const std::pair<int, int>& place, const std::string& shown)
    {
        screen.clickAt(window, place.first, place.second);
        screen.restPointer(window);
        EXPECT_TRUE(pumpedUntil(
            [&] { return !screen.compare(window, shown, DIALOG, Match::Colours).matches; }, STEP_LIMIT))
            << shown << " stays after its button";
    }

    // From a dialog's "Enter Match" at `place` through the colours into `match`'s lobby, from which
    // the game asks Bob to come: Bob's copy of the request.
    std::optional<Received> enterLobbyAndAsk(unsigned long window, const std::pair<int, int>& place,
                                             int64_t match)
    {
        screen.clickAt(window, place.first, place.second);
        screen.restPointer(window);
        const Comparison colours = pumpedPicture(window, "notice-colours-before-lobby", COLOURS_TITLE);
        EXPECT_TRUE(colours.matches) << colours.note << diagnosis();
        screen.clickAt(window, COLOURS_NEXT.first, COLOURS_NEXT.second);
        screen.restPointer(window);
        const std::string m = std::to_string(match);
        return bob->waitFor([&](const Received& r)
                            { return r.value("add_notification") == "true" && r.value("match_id") == m; },
                            STEP_LIMIT);
    }

    // Cat and Dan, headless players, and Bob's new tournament of four (two a side, three to win,
    // two brackets) that Ann, Cat and Dan join: its id, none when a step failed.
    std::optional<int64_t> tournamentOfFour()
    {
        const std::filesystem::path catCode = server->addPlayer("cat");
        const std::filesystem::path danCode = server->addPlayer("dan");
        const std::optional<int64_t> tourney = bob->newTournament(2, 3, 2);
        if (!tourney)
        {
            ADD_FAILURE() << "no tournament\n" << server->log();
            return std::nullopt;
        }
        cat = std::make_unique<HeadlessPlayer>(*server, "cat", catCode);
        dan = std::make_unique<HeadlessPlayer>(*server, "dan", danCode);
        for (HeadlessPlayer* who : {ann.get(), cat.get(), dan.get()})
        {
            if (!who->joinTournament(*tourney))
            {
                ADD_FAILURE() << who->name() << " did not join\n" << server->log();
                return std::nullopt;
            }
        }
        return tourney;
    }

    // The dialog `golden` shown, its copies waited out, then answered at `okay`.
    void answerWhenShown(unsigned long window, const std::string& golden, const std::pair<int, int>& okay)
    {
        const Comparison shown = pumpedPicture(window, golden, DIALOG);
        ASSERT_TRUE(shown.matches) << golden << ": " << shown.note << diagnosis();
        waitOutCopies();
        answerDialog(window, okay, golden);
    }

    // Waits, pumping, for Bob's notice with `key` whose `idKey` ("match_id", "tourney_id") is `id`.
    std::optional<Received> bobGets(const std::string& key, const std::string& idKey, int64_t id)
    {
        const std::string text = std::to_string(id);
        return bob->waitFor([&](const Received& r) { return r.has(key) && r.value(idKey) == text; },
                            STEP_LIMIT);
    }

    std::string diagnosis() const { return "game:\n" + game->output() + "\nserver:\n" + server->log(); }

    std::filesystem::path bobCode;
    // Ann's web requests only: the game is Ann on the link.
    std::unique_ptr<HeadlessPlayer> ann;
    std::unique_ptr<HeadlessPlayer> bob;
    std::unique_ptr<GameProcess> game;
    // The tournament runs' other entrants.
    std::unique_ptr<HeadlessPlayer> cat;
    std::unique_ptr<HeadlessPlayer> dan;
};

// Bob waits in the lobby and asks for Ann; the game shows his request over its menu. "Enter
// Match" fetches the match, shows the colours and then the lobby, where both are present; the
// countdown starts the match, which the game plays (its field, Bob's snapshots) until Bob forfeits.
TEST_F(HeadlessNoticeRun, aRequestEntersTheGameThroughTheLobbyIntoTheMatch)
{
    const int64_t match = bobHostsAnn();
    unsigned long window = 0;
    ASSERT_NO_FATAL_FAILURE(showBobsRequest(match, window));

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

// Ann is busy: the game declines Bob's request on the web and answers it over the link until the
// server's "okay"; Bob gets her answer and acknowledges it. Neither side repeats after its
// acknowledgement (the test mode's trace of what the server took, and Bob's copies).
TEST_F(HeadlessNoticeRun, imBusyReachesTheRequesterEachAnswerAcked)
{
    const int64_t match = bobHostsAnn();
    const std::string m = std::to_string(match);
    unsigned long window = 0;
    ASSERT_NO_FATAL_FAILURE(showBobsRequest(match, window));

    screen.clickAt(window, IM_BUSY.first, IM_BUSY.second);
    const auto busy = [](const Received& r) { return r.has("coming") && r.value("user") == "ann"; };
    const std::optional<Received> answer = bob->waitFor(busy, STEP_LIMIT);
    ASSERT_TRUE(answer.has_value()) << diagnosis();
    EXPECT_EQ(answer->value("coming"), "false") << answer->text;
    EXPECT_EQ(answer->value("match_id"), m) << answer->text;
    EXPECT_TRUE(pumpedUntil(
        [&] { return !screen.compare(window, "notice-match-request", DIALOG, Match::Colours).matches; },
        STEP_LIMIT))
        << "the request's dialog stays after I'm busy";
    // The web's decline went out with the answer: 200, or 404 when the answer's datagram, which
    // declines the request too, came first.
    EXPECT_TRUE(pumpedUntil(
        [&] { return serverLines("POST /denyskyloftballmatch column=deny status=") == 1; }, STEP_LIMIT))
        << diagnosis();
    EXPECT_EQ(serverLines("POST /denyskyloftballmatch column=deny status=200") +
                  serverLines("POST /denyskyloftballmatch column=deny status=404"),
              1u)
        << diagnosis();

    // The game's answer, acknowledged with "okay", and its stop for the request (account 1 is Ann).
    const std::string gameAnswer =
        "account 1 sent a match answer, answered {\"game\":\"skyloftball\",\"match_id\":" + m +
        ",\"okay\":true}";
    const std::string gameStop = "account 1 sent an answer ending stop_notifications//" + m + "\n";
    const std::string bobOkay = "account 2 sent an answer ending okay//" + m + "\n";
    ASSERT_TRUE(pumpedUntil(
        [&]
        { return serverLines(gameAnswer) >= 1 && serverLines(gameStop) >= 1 && serverLines(bobOkay) >= 1; },
        STEP_LIMIT))
        << diagnosis();
    pumpFor(1000ms);
    const size_t answers = serverLines(gameAnswer);
    const size_t stops = serverLines(gameStop);
    const size_t copies = bob->receivedWhere(busy).size();
    pumpFor(3000ms);
    EXPECT_EQ(serverLines(gameAnswer), answers) << "the game repeats its answer after the okay\n"
                                                << diagnosis();
    EXPECT_EQ(serverLines(gameStop), stops) << "the game repeats its stop after the acknowledgement";
    EXPECT_EQ(bob->receivedWhere(busy).size(), copies) << "Bob's answer is pushed after his okay";
    // The request is not shown again: its pushes ended with Ann's decline.
    EXPECT_FALSE(screen.compare(window, "notice-match-request", DIALOG, Match::Colours).matches);
}

// Two unplayed matches on the sweep's moved clock, the second seated a day after the first. Their
// warnings lead through "Enter Match" into their lobbies, from which the game asks Bob: he is
// busy for the first; for the second he comes once Ann has left. Their expiry ends the first,
// where only Ann came, in her favour and the second, where both came, in no contest.
TEST_F(HeadlessNoticeRun, warningsAnswersAndDefaultWinnersOnTheSweepClock)
{
    const int64_t first = bobHostsAnn();
    const unsigned long window = startGame();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(bob->goOnline()) << diagnosis();
    ASSERT_EQ(server->sweep(0), 0) << "the seated guest is noted\n" << diagnosis();
    ASSERT_GE(server->sweep(DAY), 0);
    const int64_t second = bobHostsAnn();
    ASSERT_EQ(server->sweep(0), 0);

    // Day 4: three days left of the first match.
    EXPECT_EQ(server->sweep(3 * DAY), 2) << "a warning for each member";
    const std::optional<Received> warned = bobGets("warn_player", "match_id", first);
    ASSERT_TRUE(warned.has_value()) << diagnosis();
    EXPECT_EQ(warned->value("days_left"), "3 days");
    EXPECT_EQ(warned->value("match_order"), "1");
    EXPECT_EQ(warned->value("independent_match"), "true");
    EXPECT_EQ(warned->value("user"), "bob");
    const Comparison warning = pumpedPicture(window, "notice-warning-first-match", DIALOG);
    ASSERT_TRUE(warning.matches) << warning.note << diagnosis();
    waitOutCopies();
    const std::optional<Received> asked = enterLobbyAndAsk(window, WARNING_ENTER_MATCH, first);
    ASSERT_TRUE(asked.has_value()) << diagnosis();
    EXPECT_EQ(asked->value("user"), "ann");
    EXPECT_EQ(asked->value("match_order"), "1");
    EXPECT_EQ(asked->value("independent_match"), "true");

    // Bob is busy: his answer over the lobby.
    bob->answer(first, false);
    const Comparison busy = pumpedPicture(window, "notice-answer-busy", DIALOG);
    ASSERT_TRUE(busy.matches) << busy.note << diagnosis();
    ASSERT_TRUE(gameAcknowledged("okay", first)) << diagnosis();
    answerDialog(window, ANSWER_OKAY, "notice-answer-busy");
    screen.clickAt(window, COME_BACK_LATER.first, COME_BACK_LATER.second);
    screen.restPointer(window);

    // Day 5: three days left of the second; Ann asks from its lobby and leaves, then Bob comes.
    EXPECT_EQ(server->sweep(DAY), 2);
    const Comparison secondWarning = pumpedPicture(window, "notice-warning-second-match", DIALOG);
    ASSERT_TRUE(secondWarning.matches) << secondWarning.note << diagnosis();
    waitOutCopies();
    ASSERT_TRUE(enterLobbyAndAsk(window, WARNING_ENTER_MATCH, second).has_value()) << diagnosis();
    screen.clickAt(window, COME_BACK_LATER.first, COME_BACK_LATER.second);
    screen.restPointer(window);
    // Bob comes once Ann's leave has reached the lobby (else she is still there to meet him).
    const std::string left = "account 1 sent a lobby leave for match " + std::to_string(second) + "\n";
    ASSERT_TRUE(pumpedUntil([&] { return serverLines(left) >= 1; }, STEP_LIMIT)) << diagnosis();
    bob->enterLobby(second, false);
    const Comparison coming = pumpedPicture(window, "notice-answer-coming", DIALOG);
    ASSERT_TRUE(coming.matches) << coming.note << diagnosis();
    ASSERT_TRUE(gameAcknowledged("okay", second)) << diagnosis();
    answerDialog(window, ANSWER_OKAY, "notice-answer-coming");
    bob->leaveLobby();

    // Day 7: the first match expires, won by Ann, the only one who came; day 8: the second, with
    // both seen, in no contest.
    EXPECT_GE(server->sweep(2 * DAY), 2);
    const std::optional<Received> won = bobGets("default_winner", "match_id", first);
    ASSERT_TRUE(won.has_value()) << diagnosis();
    EXPECT_EQ(won->value("default_winner"), "ann");
    ASSERT_NO_FATAL_FAILURE(answerWhenShown(window, "notice-default-winner-you", DEFAULT_WINNER_OKAY));
    EXPECT_GE(server->sweep(DAY), 2);
    const std::optional<Received> noContest = bobGets("default_winner", "match_id", second);
    ASSERT_TRUE(noContest.has_value()) << diagnosis();
    EXPECT_EQ(noContest->value("default_winner"), "No Contest");
    ASSERT_NO_FATAL_FAILURE(answerWhenShown(window, "notice-default-winner-no-contest", NO_CONTEST_OKAY));
}

// A tournament of four on the sweep's clock, Ann among headless players: her pairing with Bob,
// her match's warning leading into its lobby, and its expiry, at which Ann, the only one who came,
// wins; the other match, where no one came, ends in no contest, so Ann goes on alone.
TEST_F(HeadlessNoticeRun, tournamentNoticesOnTheSweepClock)
{
    const std::optional<int64_t> tourney = tournamentOfFour();
    ASSERT_TRUE(tourney.has_value());
    const auto annsMatch = ann->nextOpponent(*tourney);
    ASSERT_TRUE(annsMatch.has_value()) << server->log();
    EXPECT_EQ(annsMatch->first, "bob");
    const unsigned long window = startGame();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(bob->goOnline()) << diagnosis();

    EXPECT_EQ(server->sweep(0), 4) << "an opponent notice for each player";
    const std::optional<Received> paired = bobGets("opponent", "tourney_id", *tourney);
    ASSERT_TRUE(paired.has_value()) << diagnosis();
    EXPECT_EQ(paired->value("opponent"), "ann");
    EXPECT_EQ(paired->value("user"), "bob");
    ASSERT_NO_FATAL_FAILURE(answerWhenShown(window, "notice-tourney-opponent", TOURNEY_OKAY));

    // Day 4: three days left of Ann's match; she asks Bob from its lobby and leaves.
    EXPECT_EQ(server->sweep(4 * DAY), 4) << "a warning for each player";
    const Comparison warning = pumpedPicture(window, "notice-warning-tournament-match", DIALOG);
    ASSERT_TRUE(warning.matches) << warning.note << diagnosis();
    waitOutCopies();
    const std::optional<Received> asked = enterLobbyAndAsk(window, WARNING_ENTER_MATCH, annsMatch->second);
    ASSERT_TRUE(asked.has_value()) << diagnosis();
    EXPECT_EQ(asked->value("user"), "ann");
    EXPECT_EQ(asked->value("independent_match"), "false");
    EXPECT_EQ(asked->value("match_order"), "1");
    screen.clickAt(window, COME_BACK_LATER.first, COME_BACK_LATER.second);
    screen.restPointer(window);

    // Day 7: both matches expire. Ann wins hers by default, the other ends in no contest, so Ann
    // moves up alone and wins the tournament.
    EXPECT_GE(server->sweep(3 * DAY), 3);
    const std::optional<Received> lost = bobGets("default_winner", "match_id", annsMatch->second);
    ASSERT_TRUE(lost.has_value()) << diagnosis();
    EXPECT_EQ(lost->value("default_winner"), "ann");
    EXPECT_EQ(lost->value("independent_match"), "false");
    const struct
    {
        const char* golden;
        std::pair<int, int> okay;
    } shownInTurn[] = {
        {"notice-tourney-match-won", DEFAULT_WINNER_OKAY},
        {"notice-tourney-advance", TOURNEY_OKAY},
        {"notice-tourney-winner", TOURNEY_OKAY},
    };
    for (const auto& notice : shownInTurn)
    {
        ASSERT_NO_FATAL_FAILURE(answerWhenShown(window, notice.golden, notice.okay));
    }
    // Every entrant hears of the winner, Cat once she comes online.
    const std::optional<Received> bobHears = bobGets("winner", "tourney_id", *tourney);
    ASSERT_TRUE(bobHears.has_value()) << diagnosis();
    EXPECT_EQ(bobHears->value("winner"), "ann");
    ASSERT_TRUE(cat->goOnline()) << diagnosis();
    const std::string t = std::to_string(*tourney);
    const std::optional<Received> catHears = cat->waitFor(
        [&](const Received& r) { return r.has("winner") && r.value("tourney_id") == t; }, STEP_LIMIT);
    ASSERT_TRUE(catHears.has_value()) << diagnosis();
    EXPECT_EQ(catHears->value("winner"), "ann");
    EXPECT_EQ(catHears->value("user"), "cat");
}

// A final on the sweep's clock: Ann and Cat each win their first match by default (each came to
// its lobby), meet in the final, and Cat, the only one who comes to its lobby, wins it and the
// tournament by default.
TEST_F(HeadlessNoticeRun, aFinalEndsByExpiryOnTheSweepClock)
{
    const std::optional<int64_t> tourney = tournamentOfFour();
    ASSERT_TRUE(tourney.has_value());
    const auto annsMatch = ann->nextOpponent(*tourney);
    const auto catsMatch = cat->nextOpponent(*tourney);
    ASSERT_TRUE(annsMatch && catsMatch) << server->log();
    const unsigned long window = startGame();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(bob->goOnline()) << diagnosis();
    ASSERT_TRUE(cat->goOnline()) << diagnosis();
    const auto catVisits = [&](int64_t match)
    {
        cat->enterLobby(match, false);
        pumpedUntil(
            [&]
            {
                cat->pump();
                return false;
            },
            500ms);
        cat->leaveLobby();
    };

    EXPECT_EQ(server->sweep(0), 4);
    ASSERT_NO_FATAL_FAILURE(answerWhenShown(window, "notice-tourney-opponent", TOURNEY_OKAY));
    EXPECT_EQ(server->sweep(4 * DAY), 4);
    const Comparison warning = pumpedPicture(window, "notice-warning-tournament-match", DIALOG);
    ASSERT_TRUE(warning.matches) << warning.note << diagnosis();
    waitOutCopies();
    ASSERT_TRUE(enterLobbyAndAsk(window, WARNING_ENTER_MATCH, annsMatch->second).has_value()) << diagnosis();
    screen.clickAt(window, COME_BACK_LATER.first, COME_BACK_LATER.second);
    screen.restPointer(window);
    catVisits(catsMatch->second);

    // Day 7: Ann and Cat win by default and meet in the final.
    EXPECT_GE(server->sweep(3 * DAY), 4);
    const auto answerInTurn = [&](std::initializer_list<std::pair<const char*, std::pair<int, int>>> notices)
    {
        for (const auto& [golden, okay] : notices)
        {
            ASSERT_NO_FATAL_FAILURE(answerWhenShown(window, golden, okay));
        }
    };
    answerInTurn({{"notice-tourney-match-won", DEFAULT_WINNER_OKAY},
                  {"notice-tourney-advance", TOURNEY_OKAY},
                  {"notice-tourney-final-opponent", TOURNEY_OKAY}});
    if (HasFatalFailure())
    {
        return;
    }
    const auto final = cat->nextOpponent(*tourney);
    ASSERT_TRUE(final.has_value()) << diagnosis();
    EXPECT_EQ(final->first, "ann");
    catVisits(final->second);

    // A week later the final expires: Cat wins it, and with it the tournament, by default.
    EXPECT_GE(server->sweep(7 * DAY), 4);
    const std::string t = std::to_string(*tourney);
    const std::optional<Received> catsWin = cat->waitFor(
        [&](const Received& r) { return r.has("default_winner") && r.value("tourney_id") == t; }, STEP_LIMIT);
    ASSERT_TRUE(catsWin.has_value()) << diagnosis();
    EXPECT_EQ(catsWin->value("default_winner"), "cat");
    EXPECT_EQ(catsWin->value("user"), "cat");
    answerInTurn({{"notice-tourney-final-lost", DEFAULT_WINNER_OKAY},
                  {"notice-tourney-default-winner", LEVEL_OKAY},
                  {"notice-tourney-winner-cat", TOURNEY_OKAY}});
    // Bob, out in the first round, hears of the winner too; of the final's default win, not.
    const std::optional<Received> bobHears = bobGets("winner", "tourney_id", *tourney);
    ASSERT_TRUE(bobHears.has_value()) << diagnosis();
    EXPECT_EQ(bobHears->value("winner"), "cat");
    EXPECT_TRUE(bob->receivedWhere([&](const Received& r)
                                   { return r.has("default_winner") && r.value("tourney_id") == t; })
                    .empty());
}

// Notices the game answers with "Okay" alone: blocked matches, which the sweep decides, and the
// level wins of a friend, which his announcement fans out.
enum class Cause
{
    BobBlocksAnn,
    AnnBlocksBob,
    EachBlocksTheOther,
    BobBeatsAnnsTime,
    BobReachesANewLevel,
};

struct OkayCase
{
    const char* name;
    Cause cause;
    const char* golden;
    std::pair<int, int> okay;
    // Bob's copy of a blocked match: its "blocked_match" and "blocked_by_you".
    const char* bobsOutcome;
    const char* bobBlocked;
    // The game's acknowledgement of a level notice, as the trace writes its key.
    const char* acknowledgement;
};

// The case by its name where a test's parameter is printed (a failure, the test list).
void PrintTo(const OkayCase& given, std::ostream* out)
{
    *out << given.name;
}

class OkayNotice : public HeadlessNoticeRun, public ::testing::WithParamInterface<OkayCase>
{
};

TEST_P(OkayNotice, reachesTheGameAndIsAnsweredThere)
{
    const OkayCase& given = GetParam();
    const bool blocked = given.bobsOutcome != nullptr;
    int64_t match = 0;
    if (blocked)
    {
        if (given.cause != Cause::AnnBlocksBob)
        {
            server->blockPlayer("bob", "ann");
        }
        if (given.cause != Cause::BobBlocksAnn)
        {
            server->blockPlayer("ann", "bob");
        }
        match = bobHostsAnn();
    }
    else
    {
        server->addFriend("ann", "bob");
        const auto levelTime = [](HeadlessPlayer& who, int frames)
        {
            return who.web("/updateinfo", "        \"column\": \"leveltime\",\n        \"value\": \"" +
                                              std::to_string(frames) + "\",\n        \"level\": \"1\"");
        };
        ASSERT_EQ(levelTime(*ann, 900).status, 200) << server->log();
        ASSERT_EQ(levelTime(*bob, 600).status, 200) << server->log();
        // Bob's highest level raised to 1, whose time the new-level notice tells.
        ASSERT_EQ(bob->web("/updateinfo", "        \"column\": \"hspl\"").status, 200) << server->log();
    }
    const unsigned long window = startGame();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(bob->goOnline()) << diagnosis();

    if (blocked)
    {
        EXPECT_EQ(server->sweep(0), 2) << diagnosis();
        const std::optional<Received> bobs = bobGets("blocked_match", "match_id", match);
        ASSERT_TRUE(bobs.has_value()) << diagnosis();
        EXPECT_EQ(bobs->value("blocked_match"), given.bobsOutcome) << bobs->text;
        EXPECT_EQ(bobs->value("blocked_by_you"), given.bobBlocked) << bobs->text;
        EXPECT_EQ(bobs->value("blocked_opponent"), "ann");
        EXPECT_EQ(bobs->value("blocked_each_other"),
                  given.cause == Cause::EachBlocksTheOther ? "true" : "false");
        EXPECT_EQ(bobs->value("independent_match"), "true");
        EXPECT_EQ(bobs->value("match_order"), "1");
        EXPECT_EQ(bobs->value("tourney_id"), "null");
    }
    else if (given.cause == Cause::BobBeatsAnnsTime)
    {
        bob->announceBeaten(1);
    }
    else
    {
        bob->announceNewLevel();
    }
    const Comparison shown = pumpedPicture(window, given.golden, DIALOG);
    ASSERT_TRUE(shown.matches) << shown.note << diagnosis();
    if (given.acknowledgement != nullptr)
    {
        const std::string line =
            std::string("account 1 sent an answer ending ") + given.acknowledgement + "\n";
        ASSERT_TRUE(pumpedUntil([&] { return serverLines(line) >= 1; }, STEP_LIMIT)) << diagnosis();
    }
    else
    {
        waitOutCopies();
    }
    answerDialog(window, given.okay, given.golden);
    // Nothing comes back once answered.
    pumpFor(PLAIN_COPIES_SPAN);
    EXPECT_FALSE(screen.compare(window, given.golden, DIALOG, Match::Colours).matches) << diagnosis();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OkayNotice,
    ::testing::Values(OkayCase{"blockedByBob", Cause::BobBlocksAnn, "notice-blocked-won", DEFAULT_WINNER_OKAY,
                               "lost", "true", nullptr},
                      OkayCase{"blockedByAnn", Cause::AnnBlocksBob, "notice-blocked-lost",
                               DEFAULT_WINNER_OKAY, "won", "false", nullptr},
                      OkayCase{"blockedEachOther", Cause::EachBlocksTheOther, "notice-blocked-no-contest",
                               DEFAULT_WINNER_OKAY, "no_contest", "true", nullptr},
                      OkayCase{"beaten", Cause::BobBeatsAnnsTime, "notice-level-beaten", LEVEL_OKAY, nullptr,
                               nullptr, "stop_beaten/bob/1"},
                      OkayCase{"newLevel", Cause::BobReachesANewLevel, "notice-level-new", LEVEL_OKAY,
                               nullptr, nullptr, "stop_hspl/bob/1"}),
    [](const ::testing::TestParamInfo<OkayCase>& param) { return param.param.name; });

} // namespace
} // namespace skyloftball::e2e
