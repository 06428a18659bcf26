#pragma once

// A sound loaded whole into memory, started as often as wanted; each start plays on its own
// source, so several instances of one sound can play at once. Made by Audio::newSound and owned
// by the caller, who disposes it before the audio service goes away.
//
// Threads: main thread only.

#include "utils/Disposable.hpp"

#include <cstdint>

namespace zid
{

class Sound : public Disposable
{
public:
    // Starts one instance at full volume. Returns the id of that instance, -1 when nothing could be
    // started.
    virtual int64_t play() = 0;
};

} // namespace zid
