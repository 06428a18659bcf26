#pragma once

// The replies of the boards' fetches. Each reads and checks the rows on the HTTP worker and posts
// one task that unlists the label, hands the rows to the board screen (BoardScreen::current;
// absent on a refusal or a failed request), sets leaderboardInd and moves on: to the board's show
// scene, or for the time board to its highest-level request. Every scene change, the follow-up request
// included, happens only while the fetch scene that asked is still shown. Rows the check drops
// are named by count in one "getData" line.

#include "game/base/ReplyListener.hpp"
#include "game/online/ReplyRows.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace skyloftball
{

class OnlineClient;

// The screen that shows the boards, as their replies reach it: a reply's posted task hands it the
// rows of its board, which replace the table it holds whole; absent rows mean the request was
// refused or failed or the reply was unreadable, and the board shows "No Data". Main thread only.
class BoardScreen
{
public:
    virtual ~BoardScreen() = default;

    void showBoard(std::optional<Rows> rows) { table = std::move(rows); }
    // The table of the board shown.
    const std::optional<Rows>& boardRows() const noexcept { return table; }

    // The game's board screen, which registers itself while it lives; with none, a reply's rows
    // are dropped.
    static inline BoardScreen* current = nullptr;

private:
    std::optional<Rows> table;
};

// The level, online and match boards: `show` follows the reply, whatever its outcome.
class BoardReplyListener : public ReplyListener
{
public:
    BoardReplyListener(std::u16string label_, BoardKind kind_, int32_t from_, int32_t show_)
        : ReplyListener(std::move(label_)), kind(kind_), from(from_), show(show_)
    {
    }
    void replied(int32_t status, std::u16string_view body) override;
    void failed() override;

private:
    BoardKind kind;
    int32_t from;
    int32_t show;
};

// The time board (fetched from scene 13): a reply, refused or not, asks for the highest level,
// whose reply opens scene 14; a failed request opens 14 at once with the table absent and
// highestLevel as it was.
class TimeBoardReplyListener : public ReplyListener
{
public:
    static constexpr int32_t FETCH = 13;
    static constexpr int32_t SHOW = 14;

    TimeBoardReplyListener(OnlineClient& client_, std::u16string label_)
        : ReplyListener(std::move(label_)), client(client_)
    {
    }
    void replied(int32_t status, std::u16string_view body) override;
    void failed() override;

private:
    OnlineClient& client;
};

// The level board: scene 17 from 16.
class LevelBoardReplyListener : public BoardReplyListener
{
public:
    explicit LevelBoardReplyListener(std::u16string label_)
        : BoardReplyListener(std::move(label_), BoardKind::Level, 16, 17)
    {
    }
};

// The matches (25 from 24), tournaments (31 from 30) and your-tournaments (41 from 40) boards.
class MatchBoardReplyListener : public BoardReplyListener
{
public:
    MatchBoardReplyListener(std::u16string label_, BoardKind kind_)
        : BoardReplyListener(std::move(label_), kind_, fetchOf(kind_), fetchOf(kind_) + 1)
    {
    }

private:
    static int32_t fetchOf(BoardKind kind) noexcept
    {
        return kind == BoardKind::Matches ? 24 : kind == BoardKind::Tournaments ? 30 : 40;
    }
};

} // namespace skyloftball
