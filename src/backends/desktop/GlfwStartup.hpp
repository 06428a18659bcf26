#pragma once

// The start of GLFW, once per process, with the engine's error reporting. The desktop
// application's start-up and the configuration's display queries both call initializeGlfw,
// whichever comes first; the application's clean-up calls releaseErrorCallback before it
// terminates GLFW.
//
// States: not started; started (glfwInit succeeded, the printing error callback installed);
// failed (glfwInit failed; the callback stays installed). A failed start is never retried, and
// every later initializeGlfw raises the same error again instead of returning as if GLFW ran, so
// nothing after a failed start reaches a GLFW call that needs an initialised library.
//
// Main thread only (GLFW's rule); the state itself is guarded by a lock.

namespace zid
{

class GlfwStartup
{
public:
    GlfwStartup() = delete;

    // Not started: loads the engine's native library (ZidNativesLoader::load; its
    // SharedLibraryLoadRuntimeException reaches the caller and leaves GLFW not started), installs
    // the error callback (which prints each GLFW error, its name, its description and the call
    // stack on DesktopApplicationConfiguration::errorStream), turns off joystick hats as buttons
    // and calls glfwInit. Started: returns at once. Throws ZidRuntimeException "Unable to
    // initialize GLFW" when glfwInit fails, and again on every later call after such a failure.
    static void initializeGlfw();

    // Whether glfwInit succeeded and the error callback is installed.
    static bool isStarted() noexcept;
    // Whether the error callback is installed (started, or failed to start).
    static bool hasErrorCallback() noexcept;

    // Removes the error callback and forgets the start, so that a later initializeGlfw installs
    // a new callback (and, once GLFW was terminated, starts it again).
    static void releaseErrorCallback() noexcept;
};

} // namespace zid
