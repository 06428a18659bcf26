#pragma once

// The player-picture choosers of the offline two-player match (scenes 6 and 7), the single-player
// level (scene 8) and the timed levels: the widget kit's open chooser on the game stage, whose
// answer becomes Skyloftball::img or img2 (a cancel: none) before the scene moves on. A chosen
// file that does not decode logs one "Error" line and counts as a cancel. The scene owner keeps
// each chooser, its filter and its handler until the next scene change. Main thread only.

#include "kit/FileChooser.hpp"

#include <string_view>

namespace skyloftball
{

// Lists directories and the files whose name ends with "jpg", "png" or "jpeg", letter case kept
// and no dot needed. Any thread: it only reads.
class PictureFileFilter : public zid::FileChooser::FileFilter
{
public:
    bool accept(std::u16string_view name, bool directory) const override;
};

// The settings of the two choosers.
struct PictureChoosers
{
    static constexpr std::u16string_view PLAYER1_TITLE =
        u"Pick player 1 picture or cancel for default number";
    static constexpr std::u16string_view PLAYER2_TITLE =
        u"Pick player 2 picture or cancel for default number";
    // The kit's default window made 140 smaller both ways, then 200 wider and 120 lower.
    static constexpr float WIDTH = zid::FileChooser::DEFAULT_WIDTH - 140 + 200;
    static constexpr float HEIGHT = zid::FileChooser::DEFAULT_HEIGHT - 140 - 120;
    static constexpr std::u16string_view ERROR_TAG = u"Error";
};

} // namespace skyloftball
