#pragma once

// The colour configuration screen (scenes 4, 28, 29, 32, 37, 39), the match configuration screen
// (scenes 3, 22, 33) and the level select (scene 12). Each is a per-frame function of the menus:
// clear to the field colour, build the buttons once per scene change, draw the texts from the
// game's fields, then draw and act both stages. Every change is saved at once with the scene shown,
// so the service's acknowledgement rebuilds the screen from the new values.
//
// Ownership: the buttons, their styles, drawables and listeners belong to the game's scene owner.
// The six swatch textures of the build shown belong to this object: they are released at the
// next build and at the scene change that leaves the screen (the swatches tell it as the stage
// lets them go). At the game's end, where the context may already be gone, they are only
// dropped. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace zid
{
class Color;
class Texture;
} // namespace zid

namespace skyloftball
{

class ConfigScreens
{
public:
    static constexpr int32_t SWATCHES = 6;
    static constexpr int32_t SWATCH_WIDTH = 60;
    static constexpr int32_t SWATCH_HEIGHT = 30;
    // The level shift's bounds.
    static constexpr int32_t MIN_SHIFT = 1;
    static constexpr int32_t MAX_SHIFT = 10;

    ConfigScreens();
    // Drops the textures without a GL call (the context may be gone).
    ~ConfigScreens();
    ConfigScreens(const ConfigScreens&) = delete;
    ConfigScreens& operator=(const ConfigScreens&) = delete;

    // The colour screen; `next` is the scene "Next" leads to: 12, 24, 26, 30, 38 or 40.
    void colorOnlyConfig(int32_t next);
    // The match screen; `next` is 6, 23 or 34.
    void twoPlayerConfig(int32_t next);
    // The level select.
    void levelSelect();

    // Disposes the swatch textures of the last build; idempotent.
    void releaseSwatches();
    // Swatch textures made and not yet released.
    int32_t liveSwatches() const noexcept;

    // Decimal digits of `value` (its magnitude; 1 for 0), counted in integers.
    static int32_t digits(int32_t value) noexcept;

private:
    // The six swatch textures from the colours now held; the last build's are released first.
    void makeSwatchPictures();
    // The six swatches at `places` (Your/Team 1, Shield/Team 2, Third, Fourth, Field, Frisbee).
    void addSwatches(const float (&places)[SWATCHES][2]);

    std::array<std::unique_ptr<zid::Texture>, SWATCHES> textures;
};

} // namespace skyloftball
