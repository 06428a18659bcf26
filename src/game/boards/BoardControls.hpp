#pragma once

// The buttons of a board screen and what their presses do: the toggles, the level steps, the
// filters, the way back, the page buttons, the rows and the join question. Built once per scene
// change from the board state as it is then. Main thread only.

#include "game/online/ReplyRows.hpp"

#include <cstdint>
#include <string_view>

namespace skyloftball
{

namespace boards
{

// The fetch and show scenes of a board.
int32_t fetchSceneOf(BoardKind kind) noexcept;
int32_t showSceneOf(BoardKind kind) noexcept;
// Whether the table held starts with the player's own row (leaderboards only).
bool ownRowShown(BoardKind kind);
// The rows a page shows below the own row (or in all), which is also the step of Next and Back.
int32_t pageSize(BoardKind kind);
// Whether Next is offered for the page at leaderboardInd.
bool nextDue(BoardKind kind);
// Whether a time row's button is disabled: a level not yet open to the player, a blocked player,
// or a time that names one of the game's own screens instead of a timed level.
bool timeRowBlocked(const std::vector<std::u16string>& row, bool own);

// The build step of board `kind` (mode word `mode`).
void buildButtons(BoardKind kind, std::u16string_view mode);

} // namespace boards

} // namespace skyloftball
