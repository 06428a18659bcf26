#pragma once

// The boards and the tournament screens. A board is fetched on its first scene (setLeaderboard)
// and drawn a page at a time on its second (leaderboard), which builds its buttons once per scene
// change (BoardControls.cpp); the confirmations of a created or joined tournament (scenes 34 and
// 35) and the overview of one of the player's tournaments (42) only show what was asked for or
// answered. The notices and the notification settings are NoticeOnlineScreens'.
//
// It is the game's board screen: the boards' replies hand it their rows, which it holds until the
// next fetch or reply. Everything else it draws comes from the game's class-wide board state each
// frame; it owns only the texture of the "Okay" button, which the scene owner releases when the
// confirmation is left, and the buffer its row texts are composed in. Main thread only.

#include "game/notices/NoticeOnlineScreens.hpp"
#include "game/online/BoardReplies.hpp"
#include "game/online/ReplyRows.hpp"
#include "graphics/Color.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace skyloftball
{

class GameOnlineScreens : public NoticeOnlineScreens, public BoardScreen
{
public:
    // Registers as BoardScreen::current while it lives.
    GameOnlineScreens();
    ~GameOnlineScreens() override;
    GameOnlineScreens(const GameOnlineScreens&) = delete;
    GameOnlineScreens& operator=(const GameOnlineScreens&) = delete;

    // Starts the fetch of board `mode`: page 0, no join question, an empty table until the reply
    // hands over its own. Without the online client (offline) the board opens at once without a table.
    void setLeaderboard(std::u16string_view mode) override;
    // One frame of board `mode`.
    void leaderboard(std::u16string_view mode) override;
    // One frame of "Tournament Created" (`created`) or "Joined Tournament".
    void confirmTournament(bool created) override;
    // One frame of the tournament overview; its buttons are the frame dispatcher's.
    void tournamentOverview() override;

    // A time of `frames` (60 a second) as m:ss, with whole-number divisions.
    static std::u16string timeText(int64_t frames);
    // The column word of board `mode` with the current justFriends.
    static std::u16string columnOf(std::u16string_view mode);

protected:
    // Draws one text in the stall-font cache, its colour set first (white while unset). Tests
    // record the texts by overriding it.
    virtual void drawText(std::u16string_view text, const std::optional<zid::Color>& colour, float x, float y,
                          float scale);

private:
    void drawBody(BoardKind kind);
    void drawRowTexts(const std::vector<std::u16string>& row, BoardKind kind, float y, float nameX,
                      float valueX, bool own);
    void drawLabels(BoardKind kind);
    // The composing buffer: cleared, not freed, so steady frames allocate nothing.
    std::u16string& compose();
    std::u16string& append(int64_t number);

    std::u16string line;
};

} // namespace skyloftball
