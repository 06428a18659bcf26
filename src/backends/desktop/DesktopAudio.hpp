#pragma once

// The desktop audio service as the application drives it: `update` once per main-loop iteration
// (where streamed music is refilled) and `dispose` once at clean-up (which releases sources,
// buffers, the context and the device and stops any thread the audio runs).
//
// Owned by the desktop application. Main thread only.

#include "Audio.hpp"
#include "utils/Disposable.hpp"

namespace zid
{

class DesktopAudio : public Audio, public Disposable
{
public:
    virtual void update() = 0;
};

} // namespace zid
