#pragma once

// The audio service, reached through Zid::audio. This is the part the application itself needs:
// the service exists from start-up until the application's clean-up disposes it. Sounds, music
// and raw devices join this interface with the OpenAL audio.
//
// Threads: created, updated and disposed on the main thread.

namespace zid
{

class Audio
{
public:
    virtual ~Audio() = default;
};

} // namespace zid
