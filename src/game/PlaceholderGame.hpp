#pragma once

// The listener the launcher runs until the game's main class exists: it keeps the options read
// from the command line and only clears the window each frame. The game's main class replaces it.
// Main thread only.

#include "ApplicationAdapter.hpp"
#include "game/launcher/CommandLine.hpp"

#include <utility>

namespace skyloftball
{

class PlaceholderGame : public zid::ApplicationAdapter
{
public:
    // The colour every frame is cleared to (red, green, blue, alpha).
    static constexpr float CLEAR_COLOR[4] = {0.05f, 0.25f, 0.45f, 1.0f};

    explicit PlaceholderGame(CommandLine::Options options_ = {}) : options(std::move(options_)) {}

    // Clears the colour buffer through Zid::gl.
    void render() override;

    const CommandLine::Options& getOptions() const noexcept { return options; }

private:
    CommandLine::Options options;
};

} // namespace skyloftball
