#pragma once

// The running program on the desktop. The constructor is the whole run: it starts GLFW, creates
// the global services (Zid::app, audio, files, network, clipboard, frame limiter), opens the one
// window with its GL context, runs the frame loop on the calling thread (the main thread) until
// the last window has closed, and releases the window system. It returns only then.
//
// Frame loop, per iteration: a SIGTERM or SIGINT since the last pass asks every window to close
// (TerminationRequest.hpp); audio update; each window made current when it is not, updated
// under the lifecycle lock (the first window's foregroundFPS is the frame rate); GLFW events
// polled (a framebuffer resize redraws inside the poll; anything thrown in a callback is rethrown
// after the poll returned); the application's posted tasks run; windows that asked to close are
// closed (the last one after every lifecycle listener got pause and dispose, newest first); then
// an idle sleep of 1000 / idleFPS ms when nothing rendered, else the frame limiter.
//
// Failures: a start-up failure (GLFW, the window, the GL checks) leaves the constructor at once
// without clean-up. An exception in the loop or in the window clean-up ends the loop at once; the
// clean-up still runs, then the exception leaves the constructor: the runtime-error family
// (everything deriving from std::runtime_error) unchanged, anything else wrapped in a
// ZidRuntimeException whose cause it is.
//
// Shut-down: when the loop has ended, postRunnable does nothing any more and queued tasks are
// dropped; the clean-up stops every worker the application's services run (lifecycle listeners
// still registered after a failure, such as the timer thread, get pause and dispose; the network
// service is disposed), before the audio is disposed and GLFW terminated. When the application
// object is destroyed, the Zid references that point at it or its services are cleared.
//
// Ownership: the application owns its windows, audio, files, network, clipboard and frame
// limiter. The listener belongs to the caller and must outlive the constructor call; lifecycle
// listeners are not owned.
//
// Threads: postRunnable, log, error and the lifecycle-listener operations from any thread;
// everything else on the main thread.

#include "Preferences.hpp"
#include "backends/desktop/DesktopApplicationBase.hpp"
#include "backends/desktop/DesktopApplicationConfiguration.hpp"
#include "backends/desktop/DesktopAudio.hpp"
#include "backends/desktop/DesktopClipboard.hpp"
#include "backends/desktop/DesktopNet.hpp"
#include "backends/desktop/Sync.hpp"
#include "graphics/glutils/GLVersion.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct GLFWwindow;

namespace zid
{

class ApplicationListener;
class ApplicationLogger;
class DesktopWindow;
class Files;

class DesktopApplication : public DesktopApplicationBase
{
public:
    // GL debug-message severities and the constant each debug interface takes (-1: none).
    enum class GLDebugMessageSeverity
    {
        HIGH,
        MEDIUM,
        LOW,
        NOTIFICATION,
    };
    struct SeverityConstants
    {
        int32_t gl43;
        int32_t khr;
        int32_t arb;
        int32_t amd;
    };
    static constexpr SeverityConstants severityConstants(GLDebugMessageSeverity severity) noexcept
    {
        switch (severity)
        {
        case GLDebugMessageSeverity::HIGH:
            return {0x9146, 0x9146, 0x9146, 0x9146};
        case GLDebugMessageSeverity::MEDIUM:
            return {0x9147, 0x9147, 0x9147, 0x9147};
        case GLDebugMessageSeverity::LOW:
            return {0x9148, 0x9148, 0x9148, 0x9148};
        case GLDebugMessageSeverity::NOTIFICATION:
            return {0x826B, 0x826B, -1, -1};
        }
        return {-1, -1, -1, -1};
    }

    // The log tag of the application's own messages.
    static constexpr std::u16string_view TAG = u"DesktopApplication";

    // Runs the program (see the header); returns when it has ended.
    DesktopApplication(ApplicationListener& listener, const DesktopApplicationConfiguration& config);
    ~DesktopApplication() override;
    DesktopApplication(const DesktopApplication&) = delete;
    DesktopApplication& operator=(const DesktopApplication&) = delete;

    void log(std::u16string_view tag, std::u16string_view message) override;
    void log(std::u16string_view tag, std::u16string_view message, const std::exception_ptr& error) override;
    void error(std::u16string_view tag, std::u16string_view message) override;
    ApplicationType getType() const override { return ApplicationType::Desktop; }
    // The store of that name, made on first request on a file handle of (preferencesDirectory +
    // name, preferencesFileType) and kept, owned by the application, until it goes away.
    Preferences* getPreferences(std::u16string_view name) override;
    Clipboard* getClipboard() override { return &clipboard; }
    // Queues the task for the main thread; it runs in the loop iteration after the next event poll.
    // Does nothing once the application has shut down.
    void postRunnable(Runnable runnable) override;
    void addLifecycleListener(LifecycleListener* listener) override;
    void removeLifecycleListener(LifecycleListener* listener) override;

    // The audio for a configuration that does not disable it: OpenAL output with the
    // configuration's source count, buffer count and buffer size. When it cannot start, the
    // caller falls back to the silent audio.
    std::unique_ptr<DesktopAudio> createAudio(const DesktopApplicationConfiguration& config) override;
    // A DefaultDesktopInput for the window.
    std::unique_ptr<DesktopInput> createInput(DesktopWindow& window) override;
    std::unique_ptr<Files> createFiles();

    // The application's own copy of the configuration.
    const DesktopApplicationConfiguration& getConfig() const noexcept { return config; }
    DesktopAudio& getAudio() noexcept { return *audio; }
    DesktopNet& getNet() noexcept { return *net; }
    Sync& getSync() noexcept { return sync; }
    int32_t getLogLevel() const noexcept { return logLevel; }
    // Whether the loop has ended (postRunnable does nothing from then on).
    bool isShutDown() const;

    // GLFW once per process (see GlfwStartup).
    static void initializeGlfw();
    // Creates the GLFW window, its context and the checks for a configuration: window hints,
    // the window (hidden), size limits, position, icons, context current and swap interval, GL
    // entry points, the GL version and framebuffer-object checks, debug output. Throws
    // ZidRuntimeException "Couldn't create window", "Couldn't initialize GLES" (ANGLE_GLES20),
    // or "OpenGL 2.0 or higher with the FBO extension is required. OpenGL version: " + version
    // + "\n" + debug version (below 2.0), or the same with ", FBO extension: false" after the
    // version (no framebuffer objects). A window whose checks fail is destroyed before the error
    // leaves.
    static GLFWwindow* createGlfwWindow(const DesktopApplicationConfiguration& config,
                                        GLFWwindow* sharedContext);
    // Reads GL_VERSION, GL_VENDOR and GL_RENDERER of the current context into the class-wide GL
    // version. With GLES: ZidRuntimeException "Couldn't get GLES version string." (no binding).
    static void initiateGL(bool useGLES20);
    // GL 3.0 or later, else GL_EXT_framebuffer_object, else GL_ARB_framebuffer_object.
    static bool supportsFBO();
    // Enables or disables debug messages of a severity on the first debug interface the context
    // has (GL 4.3, KHR_debug, ARB_debug_output, AMD_debug_output); whether one took it.
    static bool setGLDebugMessageControl(GLDebugMessageSeverity severity, bool enabled);
    // The optional ANGLE loader is not part of this build: both return at once.
    static void loadANGLE();
    static void postLoadANGLE();
    // The GL version of the context created last; nothing before the first one.
    static const std::optional<GLVersion>& getGLVersion() noexcept;
    // Whether the current context has a GL extension: glfwExtensionSupported. Tests may point it
    // at a stand-in; main thread only.
    static inline bool (*extensionSupported)(const char* name) = nullptr;

    // The idle sleep of an iteration in which no window rendered: 1000 / idleFPS ms, integer
    // division. An idle rate below 1 counts as 1 (a one-second sleep) instead of dividing by zero.
    static int64_t idleSleepMillis(int32_t idleFPS) noexcept { return 1000 / std::max(idleFPS, 1); }

    // The frame loop; runs until no window is left.
    void loop();
    // Lifecycle listeners still registered get pause and dispose (registration order); every
    // window still open is disposed.
    void cleanupWindows();
    // Stops the services' workers, disposes system cursors and audio, releases the GLFW error and
    // GL debug callbacks and terminates GLFW.
    void cleanup();

private:
    // Clears the Zid references into this application when it goes away; declared last so that
    // it runs first, while the services still exist, also when the constructor throws.
    struct ZidReset
    {
        DesktopApplication* app;
        ~ZidReset();
    };

    // Builds the window for the listener and creates its GLFW window.
    std::unique_ptr<DesktopWindow> createWindow(const DesktopApplicationConfiguration& windowConfig,
                                                ApplicationListener& listener, GLFWwindow* sharedContext);
    void createWindow(DesktopWindow& window, const DesktopApplicationConfiguration& windowConfig,
                      GLFWwindow* sharedContext);
    // The loop and the clean-up, with the failure rules of the header.
    void run();
    // Marks the application shut down and drops tasks still queued.
    void endRunnables();
    // pause and dispose of every listener still registered, newest first, outside the lock.
    void disposeLifecycleListenersNewestFirst();
    void closeWindow(DesktopWindow& window);

    DesktopApplicationConfiguration config;
    std::vector<std::unique_ptr<DesktopWindow>> windows;
    std::atomic<DesktopWindow*> currentWindow{nullptr};
    std::unique_ptr<DesktopAudio> audio;
    std::unique_ptr<Files> files;
    std::unique_ptr<DesktopNet> net;
    // The stores handed out by getPreferences, by name (main thread).
    std::map<std::u16string, std::unique_ptr<Preferences>, std::less<>> preferences;
    DesktopClipboard clipboard;
    int32_t logLevel = LOG_INFO;
    std::unique_ptr<ApplicationLogger> applicationLogger;
    mutable std::mutex runnablesLock;
    std::vector<Runnable> runnables;
    std::vector<Runnable> executedRunnables;
    bool shutDown = false;
    LifecycleListenerList lifecycleListeners;
    // Set once the lifecycle listeners have had their pause and dispose at shut-down.
    bool lifecycleListenersDisposed = false;
    Sync sync;
    std::vector<DesktopWindow*> closedWindows;
    ZidReset zidReset{this};
};

} // namespace zid
