#pragma once

// The silent audio's sound: reads nothing, plays nothing. Owned by its caller; any thread.

#include "audio/Sound.hpp"

namespace zid
{

class MockSound : public Sound
{
public:
    // Returns 0, the id of the silent state.
    int64_t play() override { return 0; }
    void dispose() override {}
};

} // namespace zid
