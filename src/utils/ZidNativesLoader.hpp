#pragma once

// Loads the engine's native library "zid" once per process and binds NativeOps to it, so that
// native buffers (BufferUtils) and pixel operations reach it. Called at start-up before any
// window exists.
//
// Threads: load holds a class-wide re-entrant lock for its whole run, taken before the
// SharedLibraryLoader lock.

namespace zid
{

class ZidNativesLoader
{
public:
    ZidNativesLoader() = delete;

    // Loads and binds the library unless that has been done; a second call returns at once without
    // touching the file system. Throws SharedLibraryLoadRuntimeException when the library cannot be
    // loaded or lacks an entry point; the call can then be tried again.
    static void load();

    // Whether load has succeeded in this process.
    static bool isNativesLoaded();
};

} // namespace zid
