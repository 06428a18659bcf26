#pragma once

// Streamed music: decoded piece by piece while it plays instead of all at once. Made by
// Audio::newMusic and owned by the caller, who disposes it before the audio service goes away.
//
// Threads: main thread only.

#include "utils/Disposable.hpp"

namespace zid
{

class Music : public Disposable
{
public:
    // Starts or resumes playback; does nothing while it plays.
    virtual void play() = 0;
    // Stops playback; the next play starts from the beginning.
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // Whether the end of the stream goes on with its start; takes effect when the end is reached.
    virtual void setLooping(bool looping) = 0;
};

} // namespace zid
