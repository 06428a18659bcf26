#pragma once

// The engine's service locator: class-wide references to the services of the running application
// and of the window that is current. Zid owns none of them.
//
// `app`, `audio`, `files` and `net` are set once by the desktop application while it starts.
// `graphics`, `input` and the GL references are re-pointed each time a window's context is made
// current, and stay null until the main loop first does so (before the listener's `create`).
// GL fill rule on making a window current: `gl32` is the window's GL 3.2 object (null unless the
// context is 3.2); `gl31` is `gl32` when present, else the GL 3.1 object; `gl30` likewise from
// `gl31`; `gl20` likewise from `gl30`; `gl` equals `gl20`. So the most capable interface fills
// every lower reference.
//
// Threads: every reference is written on the main thread only. Other threads may read `app` to
// reach postRunnable, log, error and the lifecycle-listener operations; everything reached
// through `graphics`, `input` and the GL references belongs to the main thread.

namespace zid
{

class Application;
class Graphics;
class Audio;
class Input;
class Files;
class Net;
class GL20;
class GL30;
class GL31;
class GL32;

class Zid
{
public:
    Zid() = delete;

    static inline Application* app = nullptr;
    // The graphics of the current window.
    static inline Graphics* graphics = nullptr;
    static inline Audio* audio = nullptr;
    // The input of the current window.
    static inline Input* input = nullptr;
    static inline Files* files = nullptr;
    static inline Net* net = nullptr;
    // Always equal to gl20.
    static inline GL20* gl = nullptr;
    static inline GL20* gl20 = nullptr;
    static inline GL30* gl30 = nullptr;
    static inline GL31* gl31 = nullptr;
    static inline GL32* gl32 = nullptr;
};

} // namespace zid
