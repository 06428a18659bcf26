#pragma once

// The silent audio's music: reads nothing, never plays. Owned by its caller; any thread.

#include "audio/Music.hpp"

namespace zid
{

class MockMusic : public Music
{
public:
    void play() override {}
    void stop() override {}
    // Always false.
    bool isPlaying() const override { return false; }
    void setLooping(bool) override {}
    void dispose() override {}
};

} // namespace zid
