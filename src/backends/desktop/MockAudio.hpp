#pragma once

// The silent audio service: no device, no threads, nothing to refill or release. The application
// uses it when audio is disabled or the real audio cannot start.

#include "backends/desktop/DesktopAudio.hpp"

namespace zid
{

class MockAudio : public DesktopAudio
{
public:
    // A MockSound; the file is not read.
    std::unique_ptr<Sound> newSound(const FileHandle& file) override;
    // A MockMusic; the file is not read.
    std::unique_ptr<Music> newMusic(const FileHandle& file) override;
    // Does nothing: there is no music to refill.
    void update() override;
    // Does nothing: there is nothing to release.
    void dispose() override;
};

} // namespace zid
