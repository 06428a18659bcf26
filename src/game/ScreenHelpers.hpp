#pragma once

// The text-button builder and the button fonts that the screen helpers (Skyloftball::addButton)
// and the notice dialogs share. Main thread only.

#include "graphics/Color.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string_view>

namespace zid
{
class BitmapFont;
class ChangeListener;
class TextButton;
} // namespace zid

namespace skyloftball
{

// A text button in `font` with a style of its own: the text in `color` and, hovered or pressed,
// in `overColor` (a missing colour keeps the font's). The click sound, then `listener` when there
// is one, answer its changes. The scene owner keeps the button, its style and both listeners; the
// caller places it on a stage or a dialog.
zid::TextButton* makeTextButton(std::u16string_view text, zid::BitmapFont& font,
                                const std::optional<zid::Color>& color,
                                const std::optional<zid::Color>& overColor,
                                std::unique_ptr<zid::ChangeListener> listener);

// The game's button font at `scale` from `fonts`, which holds one font per scale: loaded on first
// use, so buttons of one scale share it and rebuilding a screen loads no font.
zid::BitmapFont& buttonFontIn(std::map<float, std::unique_ptr<zid::BitmapFont>>& fonts, float scale);

} // namespace skyloftball
