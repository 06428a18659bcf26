#pragma once

// The widget kit's module: the kit's own skin, made at build time by tools/kitskin and stored
// inside the program under "kit/" (kit.json, kit.atlas with its page kit.png, and the two fonts
// kit-font.fnt and kit-font-small.fnt, whose pages are regions of the atlas). The game loads it
// at start-up and disposes it at exit; the kit's widgets take their styles from it.
//
// The kit owns the skin between load and dispose. Main thread only, with the GL context current
// (the skin creates the atlas texture).

#include <memory>
#include <string_view>

namespace zid
{

class Skin;

class Kit
{
public:
    Kit() = delete;

    // The internal path of the kit's skin file.
    static constexpr std::u16string_view SKIN_FILE = u"kit/kit.json";

    // Reads the kit's skin through Zid::files. Throws StateError "The kit's skin is already
    // loaded." or "No files service." and whatever reading the skin throws (the kit is then not
    // loaded).
    static void load();
    static bool isLoaded() noexcept;
    // Throws StateError "The kit's skin is not loaded.".
    static Skin& getSkin();
    // Disposes the skin and lets it go; does nothing when none is loaded.
    static void dispose();
};

} // namespace zid
