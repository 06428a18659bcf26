#pragma once

// Loads the engine's own native library for the desktop backend, once per process, before GLFW
// is first started. Main thread, at start-up.

namespace zid
{

class DesktopNativesLoader
{
public:
    DesktopNativesLoader() = delete;

    // ZidNativesLoader::load: a second call does nothing. Throws SharedLibraryLoadRuntimeException
    // when the library cannot be found or loaded.
    static void load();
};

} // namespace zid
