// The boards' replies against the real web service on loopback: every board's rows as the
// service writes them pass the row check whole, and the row actions' writes are accepted.

#include "../online/OnlineServerSupport.hpp"
#include "WebServiceFixture.hpp"
#include "Zid.hpp"
#include "game/Skyloftball.hpp"
#include "game/online/BoardReplies.hpp"
#include "game/online/OnlineClient.hpp"
#include "game/online/ReplyRows.hpp"
#include "support/FakeApplication.hpp"
#include "utils/Text.hpp"

#include <string>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

using S = Skyloftball;

// The fixture keeps a running service, one client and the game's static fields, which the tests
// read as their result. The client plays as ann, while bob's writes go straight to the service, so
// a board can show rows that this client did not create.
class BoardsServerTest : public test::OnlineServerFixture
{
protected:
    // The fields of S are static and outlive a test, so values left by the test before are
    // overwritten here. The notSavedFrames reset matters to both tests: one expects it still 0 at
    // the end, the other expects a refusal to raise it.
    void SetUp() override
    {
        zid::Zid::app = &app;
        S::loadingData.clear();
        S::savingData.clear();
        S::noSave = false;
        S::notSavedFrames = 0;
        board.showBoard(std::nullopt);
        S::priority = u"teamsize";
        S::priority2 = u"wld";
        S::matchType = u"Independent";
        S::confirmJoin = false;
        startClient();
        S::name.store(std::u16string(u"ann"));
        bob = service.addPlayer("bob");
    }

    // Fetches `mode` as its fetch scene does and waits for the show scene.
    void fetch(std::u16string_view mode, int32_t fetchScene)
    {
        // The result is dereferenced unchecked, so a mode must be a name that boardKindOf knows.
        const BoardKind kind = *boardKindOf(mode);
        const std::u16string column = u"leaderboard_" + std::u16string(mode);
        const std::u16string label = column + u" in setLeaderboard";
        S::scene = fetchScene;
        // Resetting the board first means that rows found after the wait come from this fetch and
        // not from the board shown before.
        board.showBoard(std::nullopt);
        switch (kind)
        {
        case BoardKind::Time:
            client->getLevelTime(column, u"1", std::make_unique<TimeBoardReplyListener>(*client, label));
            break;
        case BoardKind::Level:
            client->getData(column, std::make_unique<LevelBoardReplyListener>(label));
            break;
        case BoardKind::Online:
            client->getMatchStats(column);
            break;
        case BoardKind::YourMatches:
            client->getYourMatches();
            break;
        default:
            client->getMatchesOrTournaments(column, std::make_unique<MatchBoardReplyListener>(label, kind));
            break;
        }
        // A show scene is numbered one above its fetch scene: fetching at 24 ends at 25. The wait
        // also needs loadingData empty, so no request is still open when the next fetch starts. A
        // failed ASSERT leaves only this helper, not the calling test, which is why callers check
        // boardRows() themselves before reading it.
        ASSERT_TRUE(runUntil([&] { return S::scene == fetchScene + 1 && S::loadingData.empty(); }))
            << zid::toUtf8(mode);
    }

    size_t dropLines() const
    {
        size_t count = 0;
        for (const auto& line : logLines())
        {
            // The comparison adds 0 or 1, so a line counts once however often the word occurs in
            // it.
            count += line.find(u"Dropped") != std::u16string::npos;
        }
        return count;
    }

    server::test::Player bob;
};

TEST_F(BoardsServerTest, everyBoardsRowsPassTheCheckWhole)
{
    using server::test::Member;
    // The column name carries its own quotes inside the string, while numbers and true are written
    // bare.
    ASSERT_EQ(service
                  .write(bob, {{"column", "\"newmatch\""},
                               {"teamsize", "3"},
                               {"scorelimit", "5"},
                               {"player1_starts", "true"}})
                  .status,
              200);
    ASSERT_EQ(
        service
            .write(
                bob,
                {{"column", "\"newtournament\""}, {"teamsize", "4"}, {"scorelimit", "7"}, {"brackets", "2"}})
            .status,
        200);

    fetch(u"matches", 24);
    ASSERT_TRUE(board.boardRows().has_value());
    ASSERT_EQ(board.boardRows()->size(), 1u);
    EXPECT_EQ((*board.boardRows())[0][0], u"3");
    EXPECT_EQ((*board.boardRows())[0][1], u"5");

    fetch(u"tournaments", 30);
    ASSERT_TRUE(board.boardRows().has_value());
    ASSERT_EQ(board.boardRows()->size(), 1u);
    // This is a copy because the next fetch resets the board, and the id in column 3 is still
    // needed to recognise the same tournament under yourtournaments.
    const Rows::value_type tournament = board.boardRows()->front();
    EXPECT_EQ(tournament[2], u"2");
    EXPECT_EQ(tournament[4], u"bob");

    // Joining it from the board's question: the acceptance opens the confirmation.
    S::tourneyId = *readNumber64(tournament[3]);
    // Scene 31 is where the tournaments fetch at 30 ended; it is set again so that the move to 35
    // can only come from the join.
    S::scene = 31;
    client->joinTournament(false);
    ASSERT_TRUE(runUntil([] { return S::scene == 35; }));

    fetch(u"yourtournaments", 40);
    ASSERT_TRUE(board.boardRows().has_value());
    ASSERT_EQ(board.boardRows()->size(), 1u);
    EXPECT_EQ((*board.boardRows())[0][0], tournament[3]);

    fetch(u"level", 16);
    ASSERT_TRUE(board.boardRows().has_value());
    fetch(u"online", 20);
    ASSERT_TRUE(board.boardRows().has_value());
    EXPECT_FALSE(board.boardRows()->empty());
    fetch(u"time", 13);
    ASSERT_TRUE(board.boardRows().has_value());

    // Checked once at the end, so it covers the six fetches together: a single row dropped from
    // one of them fails the test.
    EXPECT_EQ(dropLines(), 0u);
    EXPECT_EQ(S::notSavedFrames, 0);
}

TEST_F(BoardsServerTest, aRefusedJoinTakesTheQuestionAwayAndTheRowsComeBack)
{
    ASSERT_EQ(
        service
            .write(
                bob,
                {{"column", "\"newtournament\""}, {"teamsize", "4"}, {"scorelimit", "7"}, {"brackets", "2"}})
            .status,
        200);
    fetch(u"tournaments", 30);
    ASSERT_TRUE(board.boardRows().has_value());
    ASSERT_EQ(board.boardRows()->size(), 1u);
    S::tourneyId = *readNumber64(board.boardRows()->front()[3]);
    // A tournament id that does not exist is refused: the question goes, the rows stay.
    S::tourneyId += 1000;
    // The question is set up by hand as open on the tournaments board, so that its disappearance
    // can be seen.
    S::scene = 31;
    S::confirmJoin = true;
    client->joinTournament(true);
    ASSERT_TRUE(settle());
    EXPECT_EQ(S::scene, 31);
    EXPECT_FALSE(S::confirmJoin);
    // SetUp left the counter at 0, so the full value shows that the refusal started the not-saved
    // notice.
    EXPECT_EQ(S::notSavedFrames, S::NOT_SAVED_FRAMES);
}

} // namespace
} // namespace skyloftball
