// The read requests and the replies the client makes for them: the boards of rows, the next
// opponent, the highest level, the tournament winner, the declined match request, and the two
// replies of a won single-player level.

#include "Application.hpp"
#include "Zid.hpp"
#include "game/Skyloftball.hpp"
#include "game/online/BoardReplies.hpp"
#include "game/online/OnlineClient.hpp"
#include "game/online/ReplyRows.hpp"
#include "utils/Text.hpp"

#include <utility>

namespace skyloftball
{

namespace
{

// Changes to `to` only while `from` is still the scene shown: a late reply leaves the player
// where they went meanwhile.
void showFrom(int32_t from, int32_t to)
{
    if (Skyloftball::scene == from)
    {
        Skyloftball::changeScene(to);
    }
}

bool isPlayersName(std::u16string_view text)
{
    const auto name = Skyloftball::name.load();
    return name != nullptr && *name == text;
}

void logUnreadable(std::u16string_view label, std::u16string_view body)
{
    zid::Zid::app->log(u"getData", u"Failed: Unreadable reply when getting " + std::u16string(label) + u": " +
                                       loggableBody(body));
}

// The checked rows of a reply (absent unless the status is 200), with the drop line.
std::shared_ptr<std::optional<Rows>> checkedTable(int32_t status, std::u16string_view body, BoardKind kind,
                                                  std::u16string_view label)
{
    auto table = std::make_shared<std::optional<Rows>>();
    if (status == 200)
    {
        CheckedRows checked = readRows(body, kind);
        if (checked.dropped > 0)
        {
            zid::Zid::app->log(u"getData", u"Dropped rows that could not be read (" +
                                               zid::fromUtf8(std::to_string(checked.dropped)) +
                                               u") when getting " + std::u16string(label));
        }
        *table = std::move(checked.rows);
    }
    return table;
}

// Main thread: the table goes to the board screen, replacing the one it holds; a present table
// sets the index (1 past an own first row), an absent one keeps it.
void showTable(std::optional<Rows>&& table, BoardKind kind)
{
    if (table)
    {
        const Rows& shown = *table;
        Skyloftball::leaderboardInd =
            hasOwnRow(kind) && !shown.empty() && isPlayersName(shown.front()[1]) ? 1 : 0;
    }
    if (BoardScreen::current != nullptr)
    {
        BoardScreen::current->showBoard(std::move(table));
    }
}

// The next match of a tournament; the overview (42) offers to attend it only when an opponent is
// known. An unreadable answer or a failed request changes nothing.
class NextOpponentReply : public ReplyListener
{
public:
    NextOpponentReply(std::u16string label_, int32_t from_) : ReplyListener(std::move(label_)), from(from_) {}

    void replied(int32_t status, std::u16string_view body) override
    {
        if (status != 200)
        {
            zid::Zid::app->postRunnable(
                [label_ = getLabel(), from_ = from]
                {
                    removeLabel(label_);
                    Skyloftball::opponent.reset();
                    showFrom(from_, OVERVIEW);
                });
            return;
        }
        std::optional<NextOpponent> next = readNextOpponent(body);
        if (!next)
        {
            logUnreadable(getLabel(), body);
            ReplyListener::failed();
            return;
        }
        zid::Zid::app->postRunnable(
            [label_ = getLabel(), next = *next, from_ = from]
            {
                removeLabel(label_);
                Skyloftball::deletedMatch = false;
                Skyloftball::matchEnded = false;
                Skyloftball::isTourney = true;
                Skyloftball::opponent = next.opponent;
                Skyloftball::currentMatchId = next.matchId;
                Skyloftball::matchHost = isPlayersName(next.host);
                Skyloftball::onlineMatchTeamSize = next.teamSize;
                Skyloftball::onlineMatchScoreLimit = next.scoreLimit;
                Skyloftball::startingPlayer = next.player1Starts ? 1 : 2;
                showFrom(from_, OVERVIEW);
            });
    }

private:
    static constexpr int32_t OVERVIEW = 42;
    int32_t from;
};

// The highest level reached by anyone, which bounds the time board's level choice. Its status is
// not looked at: a refusal reads as an empty body. Whatever the outcome, the time board opens
// (14) from its fetch scene; only a number read changes highestLevel.
class HighestLevelReachedReply : public ReplyListener
{
public:
    HighestLevelReachedReply(std::u16string label_, int32_t from_)
        : ReplyListener(std::move(label_)), from(from_)
    {
    }

    void replied(int32_t status, std::u16string_view body) override
    {
        // A refusal was logged by the common step; its body is no level.
        const std::optional<int32_t> level = readNumber32(status == 200 ? body : std::u16string_view());
        if (!level && status == 200)
        {
            logUnreadable(getLabel(), body);
        }
        zid::Zid::app->postRunnable(
            [label_ = getLabel(), level, from_ = from]
            {
                removeLabel(label_);
                if (level)
                {
                    Skyloftball::highestLevel = *level;
                }
                showFrom(from_, TIME_BOARD);
            });
    }

    void failed() override
    {
        zid::Zid::app->postRunnable(
            [label_ = getLabel(), from_ = from]
            {
                removeLabel(label_);
                showFrom(from_, TIME_BOARD);
            });
    }

private:
    static constexpr int32_t TIME_BOARD = 14;
    int32_t from;
};

// The winner of the tournament match, compared exactly with the player's name: the trophy (36)
// or the main menu (1). A refusal leaves the screen, whose buttons can be pressed again.
class SeeWinnerReply : public ReplyListener
{
public:
    SeeWinnerReply(std::u16string label_, int32_t from_) : ReplyListener(std::move(label_)), from(from_) {}

    void replied(int32_t status, std::u16string_view body) override
    {
        zid::Zid::app->postRunnable(
            [label_ = getLabel(), ok = status == 200, winner = std::u16string(body), from_ = from]
            {
                removeLabel(label_);
                if (ok)
                {
                    showFrom(from_, isPlayersName(winner) ? 36 : 1);
                }
            });
    }

private:
    int32_t from;
};

// Only the label's removal: the refusal line is the common one.
class RefusalReply : public ReplyListener
{
public:
    explicit RefusalReply(std::u16string label_) : ReplyListener(std::move(label_)) {}

    void replied(int32_t, std::u16string_view) override { ReplyListener::failed(); }
};

} // namespace

void BoardReplyListener::replied(int32_t status, std::u16string_view body)
{
    auto table = checkedTable(status, body, kind, getLabel());
    zid::Zid::app->postRunnable(
        [label_ = getLabel(), table, kind_ = kind, from_ = from, show_ = show]
        {
            removeLabel(label_);
            showTable(std::move(*table), kind_);
            showFrom(from_, show_);
        });
}

void BoardReplyListener::failed()
{
    zid::Zid::app->postRunnable(
        [label_ = getLabel(), from_ = from, show_ = show]
        {
            removeLabel(label_);
            if (BoardScreen::current != nullptr)
            {
                BoardScreen::current->showBoard(std::nullopt);
            }
            showFrom(from_, show_);
        });
}

void TimeBoardReplyListener::replied(int32_t status, std::u16string_view body)
{
    auto table = checkedTable(status, body, BoardKind::Time, getLabel());
    zid::Zid::app->postRunnable(
        [label_ = getLabel(), table, &client_ = client]
        {
            removeLabel(label_);
            showTable(std::move(*table), BoardKind::Time);
            if (Skyloftball::scene == FETCH)
            {
                client_.getHighestLevel();
            }
        });
}

void TimeBoardReplyListener::failed()
{
    zid::Zid::app->postRunnable(
        [label_ = getLabel()]
        {
            removeLabel(label_);
            if (BoardScreen::current != nullptr)
            {
                BoardScreen::current->showBoard(std::nullopt);
            }
            showFrom(FETCH, SHOW);
        });
}

LevelTimeReplyListener::LevelTimeReplyListener(OnlineClient& client_, std::u16string label_,
                                               int32_t timeTaken_)
    : ReplyListener(std::move(label_)), client(client_), timeTaken(timeTaken_),
      level(Skyloftball::singlePlayerLevel)
{
}

void LevelTimeReplyListener::replied(int32_t status, std::u16string_view body)
{
    // The stored best time; with none (or a refusal, read as an empty body) the time goes up, the
    // service keeps the better one.
    const std::optional<int32_t> stored = readNumber32(status == 200 ? body : std::u16string_view());
    const bool upload = !stored || timeTaken < *stored;
    zid::Zid::app->postRunnable(
        [label_ = getLabel(), upload, time = timeTaken, won = level, &client_ = client]
        {
            removeLabel(label_);
            if (upload)
            {
                const std::u16string column = zid::fromUtf8(std::to_string(won));
                const std::u16string value = u"time:" + zid::fromUtf8(std::to_string(time));
                client_.updateData(column, std::u16string_view(value));
            }
            else
            {
                Skyloftball::updatedTime = true;
            }
        });
}

void HighestLevelReplyListener::replied(int32_t status, std::u16string_view body)
{
    const std::optional<int32_t> stored = readNumber32(status == 200 ? body : std::u16string_view());
    if (!stored)
    {
        if (status == 200)
        {
            logUnreadable(getLabel(), body);
        }
        ReplyListener::failed();
        return;
    }
    zid::Zid::app->postRunnable(
        [label_ = getLabel(), stored = *stored, &client_ = client]
        {
            removeLabel(label_);
            if (Skyloftball::singlePlayerLevel > stored)
            {
                client_.updateHSPL();
                Skyloftball::hspl = Skyloftball::singlePlayerLevel;
            }
        });
}

void OnlineClient::getLevelTime(std::u16string_view column, std::u16string_view level,
                                std::unique_ptr<ReplyListener> listener)
{
    sendRead(body.begin(currentCode()).text(u"column", column).text(u"level", level).finish(),
             std::move(listener));
}

void OnlineClient::reportLevelTime(int32_t level, int32_t frames)
{
    // The listener keeps the level being played (the one the screen reports).
    const std::u16string text = zid::fromUtf8(std::to_string(level));
    getLevelTime(
        u"leveltime", text,
        std::make_unique<LevelTimeReplyListener>(*this, u"leveltime from single player win", frames));
}

void OnlineClient::reportHighestLevel(int32_t)
{
    // The reply compares the level being played (singlePlayerLevel) with the stored one.
    getData(u"hspl", std::make_unique<HighestLevelReplyListener>(*this, u"hspl from single player win"));
}

void OnlineClient::getHighestLevel()
{
    sendRead(body.begin(currentCode()).text(u"column", u"highestlevelreached").finish(),
             std::make_unique<HighestLevelReachedReply>(u"highestlevelreached in setLeaderboard",
                                                        Skyloftball::scene));
}

void OnlineClient::getMatchStats(std::u16string_view column)
{
    sendRead(body.begin(currentCode())
                 .text(u"column", column)
                 .text(u"prioritize", Skyloftball::priority2)
                 .finish(),
             std::make_unique<BoardReplyListener>(std::u16string(column) + u" in setLeaderboard",
                                                  BoardKind::Online, Skyloftball::scene, 21));
}

void OnlineClient::getMatchesOrTournaments(std::u16string_view column,
                                           std::unique_ptr<ReplyListener> listener)
{
    sendRead(
        body.begin(currentCode()).text(u"column", column).text(u"prioritize", Skyloftball::priority).finish(),
        std::move(listener));
}

void OnlineClient::getYourMatches()
{
    sendRead(body.begin(currentCode())
                 .text(u"column", u"leaderboard_yourmatches")
                 .text(u"matchtype", Skyloftball::matchType)
                 .finish(),
             std::make_unique<BoardReplyListener>(u"getYourMatches in setLeaderboard", BoardKind::YourMatches,
                                                  Skyloftball::scene, 27));
}

void OnlineClient::getNextOpponent()
{
    sendRead(body.begin(currentCode())
                 .text(u"column", u"nextopponent")
                 .number(u"tourney_id", Skyloftball::tourneyId)
                 .finish(),
             std::make_unique<NextOpponentReply>(u"nextopponent in getNextOpponent", Skyloftball::scene));
}

void OnlineClient::getMatch(std::u16string_view column, std::unique_ptr<ReplyListener> listener)
{
    const int64_t matchId = matchIdFor(u"match name request");
    if (matchId == 0)
    {
        return;
    }
    sendRead(body.begin(currentCode()).number(u"match_id", matchId).text(u"column", column).finish(),
             std::move(listener));
}

void OnlineClient::getMatchInfo(int64_t matchId, std::unique_ptr<ReplyListener> listener)
{
    sendRead(body.begin(currentCode()).number(u"match_id", matchId).text(u"column", u"matchinfo").finish(),
             std::move(listener));
}

void OnlineClient::seeWinner()
{
    sendRead(body.begin(currentCode())
                 .number(u"match_id", Skyloftball::currentMatchId)
                 .text(u"column", u"tournamentwinner")
                 .finish(),
             std::make_unique<SeeWinnerReply>(u"see winner", Skyloftball::scene));
}

void OnlineClient::denyMatch(int64_t matchId)
{
    const auto name = Skyloftball::name.load();
    sendReadTo(DENY_PATH,
               body.begin(currentCode())
                   .text(u"player", name == nullptr ? std::u16string_view() : std::u16string_view(*name))
                   .number(u"matchid", matchId)
                   .finish(),
               std::make_unique<RefusalReply>(u"deny match"), u"denyMatch");
}

} // namespace skyloftball
