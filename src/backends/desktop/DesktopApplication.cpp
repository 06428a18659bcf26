/*
 * Runs a desktop application from its first window to the end of the process's use of GLFW. The
 * constructor sets up GLFW, audio, files and net, publishes them in the Zid globals, opens the
 * first window and stays in run until no window is left. The loop updates the windows in turn,
 * polls events, runs posted tasks, closes finished windows and then sleeps or paces the frame.
 * Creating a window also creates its GL context, checks its version and framebuffer support, and
 * records that version for the helpers here. All exits from run end the task queue first and call
 * cleanup last, which terminates GLFW.
 */
#include "backends/desktop/DesktopApplication.hpp"

#include "ApplicationListener.hpp"
#include "LifecycleListener.hpp"
#include "Zid.hpp"
#include "backends/desktop/BufferHints.hpp"
#include "backends/desktop/CallbackGuard.hpp"
#include "backends/desktop/DefaultDesktopInput.hpp"
#include "backends/desktop/DesktopApplicationLogger.hpp"
#include "backends/desktop/DesktopCursor.hpp"
#include "backends/desktop/DesktopFileHandle.hpp"
#include "backends/desktop/DesktopFiles.hpp"
#include "backends/desktop/DesktopGraphics.hpp"
#include "backends/desktop/DesktopNativesLoader.hpp"
#include "backends/desktop/DesktopPreferences.hpp"
#include "backends/desktop/DesktopWindow.hpp"
#include "backends/desktop/FrameHeap.hpp"
#include "backends/desktop/GLFunctions.hpp"
#include "backends/desktop/GlfwStartup.hpp"
#include "backends/desktop/MockAudio.hpp"
#include "backends/desktop/Platform.hpp"
#include "backends/desktop/TerminationRequest.hpp"
#include "backends/desktop/audio/OpenALDesktopAudio.hpp"
#include "graphics/GL20.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <iostream>
#include <string>
#include <typeinfo>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace zid
{
namespace
{

// As source and type in the message control calls, this matches every value.
constexpr int32_t GL_DONT_CARE = 0x1100;

// Empty until initiateGL first succeeds, then replaced for each window created. isGL43 and
// supportsFBO read it, so it must be filled before either can rely on the version.
std::optional<GLVersion> glVersion;

// The GL debug output, when set up: the stream messages go to, and which interface installed it.
std::atomic<std::ostream*> debugStream{nullptr};
// Set by createGlfwWindow in debug mode; releaseDebugPrinter does nothing while it is false.
bool debugCallbackInstalled = false;

// Adapts GLFW's int result to the bool signature of DesktopApplication::extensionSupported, so
// hasExtension can choose between the two pointers.
bool glfwExtensionSupportedBy(const char* name)
{
    return glfwExtensionSupported(name) == GLFW_TRUE;
}

// A non-null DesktopApplication::extensionSupported replaces the GLFW query. The GLFW query needs
// a current context, so call this only after glfwMakeContextCurrent.
bool hasExtension(const char* name)
{
    auto query = DesktopApplication::extensionSupported != nullptr ? DesktopApplication::extensionSupported
                                                                   : &glfwExtensionSupportedBy;
    return query(name);
}

// The listener's class name without namespaces or template arguments ("Skyloftball").
std::u16string unqualifiedTypeName(const ApplicationListener& listener)
{
    // ApplicationListener is polymorphic, so typeid gives the class of the actual object, not of
    // the reference.
    const char* mangled = typeid(listener).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // Copied before the free below, because the demangler returns a malloc'ed buffer. If
    // demangling fails, the mangled name is used.
    std::string name = status == 0 && demangled != nullptr ? demangled : mangled;
    std::free(demangled);
    // Template arguments go first, since they may contain "::" themselves: "game::Main<lib::Mode>"
    // becomes "game::Main" here and "Main" below. Searching for the last "::" first would leave
    // "Mode>".
    if (const size_t angle = name.find('<'); angle != std::string::npos)
    {
        name.erase(angle);
    }
    if (const size_t colon = name.rfind("::"); colon != std::string::npos)
    {
        name.erase(0, colon + 2);
    }
    return fromUtf8(name);
}

// Serves the core, KHR and ARB callbacks, which all pass through debugMessage. A value without a
// case is reported as OTHER.
const char* debugSourceName(uint32_t source)
{
    switch (source)
    {
    case 0x8246:
        return "API";
    case 0x8247:
        return "WINDOW_SYSTEM";
    case 0x8248:
        return "SHADER_COMPILER";
    case 0x8249:
        return "THIRD_PARTY";
    case 0x824A:
        return "APPLICATION";
    default:
        return "OTHER";
    }
}

const char* debugTypeName(uint32_t type)
{
    switch (type)
    {
    case 0x824C:
        return "ERROR";
    case 0x824D:
        return "DEPRECATED_BEHAVIOR";
    case 0x824E:
        return "UNDEFINED_BEHAVIOR";
    case 0x824F:
        return "PORTABILITY";
    case 0x8250:
        return "PERFORMANCE";
    case 0x8268:
        return "MARKER";
    default:
        return "OTHER";
    }
}

// Shared by both callbacks. Unlike source and type, an unlisted value reads UNKNOWN here, so it is
// not mistaken for a real level.
const char* debugSeverityName(uint32_t severity)
{
    switch (severity)
    {
    case 0x9146:
        return "HIGH";
    case 0x9147:
        return "MEDIUM";
    case 0x9148:
        return "LOW";
    case 0x826B:
        return "NOTIFICATION";
    default:
        return "UNKNOWN";
    }
}

// May run on a driver thread: builds the line first and writes it in one piece.
void printDebugMessage(const char* source, const char* type, const char* severity,
                       const char* message) noexcept
{
    // An exception must not unwind into the driver that called us, so a message that cannot be
    // built or written is dropped.
    try
    {
        // The pointer is loaded once: releaseDebugPrinter may store null from another thread
        // between a test and a second load.
        if (std::ostream* out = debugStream.load())
        {
            // A null message prints as empty text. A typical line is "[GL] source: API, type:
            // ERROR, severity: HIGH, message: ...".
            const std::string line = std::string("[GL] source: ") + source + ", type: " + type +
                                     ", severity: " + severity + ", message: " + (message ? message : "") +
                                     "\n";
            *out << line << std::flush;
        }
    }
    catch (...)
    {
    }
}

using DebugProc = void (*)(uint32_t, uint32_t, uint32_t, uint32_t, int32_t, const char*, const void*);
using DebugProcAmd = void (*)(uint32_t, uint32_t, uint32_t, int32_t, const char*, void*);
using DebugCallbackFn = void (*)(DebugProc, const void*);
using DebugCallbackAmdFn = void (*)(DebugProcAmd, void*);
using DebugControlFn = void (*)(uint32_t, uint32_t, uint32_t, int32_t, const uint32_t*, uint8_t);
using DebugEnableAmdFn = void (*)(uint32_t, uint32_t, int32_t, const uint32_t*, uint8_t);

// Receives messages from the core, KHR and ARB interfaces, which share this signature. The message
// id, length and user pointer are ignored, so the text is read up to its terminating zero.
void debugMessage(uint32_t source, uint32_t type, uint32_t, uint32_t severity, int32_t, const char* message,
                  const void*)
{
    printDebugMessage(debugSourceName(source), debugTypeName(type), debugSeverityName(severity), message);
}

// The AMD interface passes a category instead of a source and type. The source is therefore
// printed as "AMD", and only one category gets a name of its own.
void debugMessageAmd(uint32_t, uint32_t category, uint32_t severity, int32_t, const char* message, void*)
{
    printDebugMessage("AMD", category == 0x9149 ? "API_ERROR" : "OTHER", debugSeverityName(severity),
                      message);
}

// Needs a current context. A non-null result does not prove that the context supports the
// function, so callers check the version or the extension before they ask.
template <typename F> F procAddress(const char* name)
{
    return reinterpret_cast<F>(glfwGetProcAddress(name));
}

// False as long as no version has been recorded.
bool isGL43()
{
    return glVersion && glVersion->isVersionEqualToOrHigher(4, 3);
}

// Installs the printer on the first debug interface the context has; whether one took it.
bool installDebugPrinter()
{
    if (isGL43())
    {
        if (auto fn = procAddress<DebugCallbackFn>("glDebugMessageCallback"))
        {
            fn(&debugMessage, nullptr);
            return true;
        }
    }
    // On desktop GL this extension uses the core entry point's name without a suffix, so the same
    // lookup serves contexts older than 4.3. The search also arrives here when a 4.3 context
    // returned no address.
    if (hasExtension("GL_KHR_debug"))
    {
        if (auto fn = procAddress<DebugCallbackFn>("glDebugMessageCallback"))
        {
            fn(&debugMessage, nullptr);
            return true;
        }
    }
    if (hasExtension("GL_ARB_debug_output"))
    {
        if (auto fn = procAddress<DebugCallbackFn>("glDebugMessageCallbackARB"))
        {
            fn(&debugMessage, nullptr);
            return true;
        }
    }
    if (hasExtension("GL_AMD_debug_output"))
    {
        if (auto fn = procAddress<DebugCallbackAmdFn>("glDebugMessageCallbackAMD"))
        {
            fn(&debugMessageAmd, nullptr);
            return true;
        }
    }
    return false;
}

void releaseDebugPrinter()
{
    if (!debugCallbackInstalled)
    {
        return;
    }
    debugCallbackInstalled = false;
    // The driver keeps its callback pointer. With the stream null, printDebugMessage discards
    // whatever still arrives, so nothing is written to a stream the caller may since have
    // destroyed.
    debugStream.store(nullptr);
}

// Builds the text for both start-up failures: a version below 2.0, or a sufficient version without
// framebuffer objects. Only the second adds ", FBO extension: false" to the first line.
std::string requiredMessage(const GLVersion& version, bool fboMissing)
{
    return "OpenGL 2.0 or higher with the FBO extension is required. OpenGL version: " +
           toUtf8(version.getVersionString()) + (fboMissing ? ", FBO extension: false" : "") + "\n" +
           toUtf8(version.getDebugVersionString());
}

} // namespace

// Clears a global only while it still points at this application's object, so globals that another
// application has set meanwhile survive. It reads app's audio, files and net, so it must be
// destroyed before them.
DesktopApplication::ZidReset::~ZidReset()
{
    if (Zid::app == app)
    {
        Zid::app = nullptr;
    }
    if (Zid::audio == app->audio.get())
    {
        Zid::audio = nullptr;
    }
    if (Zid::files == app->files.get())
    {
        Zid::files = nullptr;
    }
    if (Zid::net == app->net.get())
    {
        Zid::net = nullptr;
    }
}

// Does not return until the application has ended, and passes on the failure if one ended it. The
// listener must live that long. Only the private copy of the configuration receives the default
// title.
DesktopApplication::DesktopApplication(ApplicationListener& listener,
                                       const DesktopApplicationConfiguration& callerConfig)
    : config(DesktopApplicationConfiguration::copy(callerConfig))
{
    // Before GLFW, the driver and the audio start their threads: each frame's short-lived driver
    // storage then stays in the heap instead of being faulted in afresh every frame.
    keepFrameHeap();
    if (callerConfig.glEmulation == DesktopApplicationConfiguration::GLEmulation::ANGLE_GLES20)
    {
        loadANGLE();
    }
    DesktopNativesLoader::load();
    initializeGlfw();
    // Must exist before the audio is created, because the failure branch there logs through it.
    applicationLogger = std::make_unique<DesktopApplicationLogger>();
    if (!config.title)
    {
        config.title = unqualifiedTypeName(listener);
    }
    Zid::app = this;
    // Before the window: a signal during the listener's create closes it on the loop's first pass.
    TerminationRequest::install();

    if (config.disableAudio)
    {
        audio = std::make_unique<MockAudio>();
    }
    else
    {
        try
        {
            // Whatever createAudio throws costs only the sound: the application continues with
            // MockAudio, so audio is non-null from here on.
            audio = createAudio(config);
        }
        catch (...)
        {
            log(TAG, u"Couldn't initialize audio, disabling audio", std::current_exception());
            audio = std::make_unique<MockAudio>();
        }
    }
    Zid::audio = audio.get();
    files = createFiles();
    Zid::files = files.get();
    net = std::make_unique<DesktopNet>(config);
    Zid::net = net.get();
    closedWindows.reserve(4);

    // The first window has no other context to share GL objects with, hence the null.
    std::unique_ptr<DesktopWindow> window = createWindow(config, listener, nullptr);
    if (config.glEmulation == DesktopApplicationConfiguration::GLEmulation::ANGLE_GLES20)
    {
        postLoadANGLE();
    }
    windows.push_back(std::move(window));
    run();
}

DesktopApplication::~DesktopApplication() = default;

void DesktopApplication::run()
{
    try
    {
        loop();
        // The queue closes before cleanupWindows, so tasks that listeners or windows post while
        // shutting down are dropped.
        endRunnables();
        cleanupWindows();
    }
    catch (const std::runtime_error&)
    {
        // A runtime_error is rethrown with its own type. Anything else, a std::bad_alloc for
        // example, reaches the caller as a ZidRuntimeException holding the original as its cause.
        // Neither path calls cleanupWindows; cleanup stops the lifecycle listeners itself.
        endRunnables();
        cleanup();
        throw;
    }
    catch (...)
    {
        const std::exception_ptr cause = std::current_exception();
        endRunnables();
        cleanup();
        throw ZidRuntimeException(cause);
    }
    // Outside the try block, so an exception from this call does not start a second cleanup.
    cleanup();
}

void DesktopApplication::loop()
{
    Platform& platform = Platform::system();
    while (!windows.empty())
    {
        // Taking the request only marks the windows. They still get their update below, and the
        // same pass then collects and closes those that report shouldClose.
        if (TerminationRequest::take())
        {
            for (const std::unique_ptr<DesktopWindow>& window : windows)
            {
                glfwSetWindowShouldClose(window->getWindowHandle(), GLFW_TRUE);
            }
        }
        audio->update();
        closedWindows.clear();
        bool haveWindowsRendered = false;
        // -2 means not chosen yet. The first window in the list sets the frame rate for the whole
        // pass: with windows at 60 and 30, the loop paces at 60.
        int32_t targetFramerate = -2;
        for (const std::unique_ptr<DesktopWindow>& window : windows)
        {
            // The context is switched only when the window differs from the last one, so a single
            // window is made current once. closeWindow resets currentWindow to force a new switch.
            if (currentWindow.load() != window.get())
            {
                window->makeCurrent();
                currentWindow.store(window.get());
            }
            if (targetFramerate == -2)
            {
                targetFramerate = window->getConfig().foregroundFPS;
            }
            {
                // The mutex is recursive, so code that runs inside update on this thread may add
                // or remove lifecycle listeners without deadlock.
                std::lock_guard<std::recursive_mutex> guard(lifecycleListeners.lock);
                // The compound assignment does not short-circuit: each window is updated even
                // after an earlier one has rendered.
                haveWindowsRendered |= window->update();
            }
            if (window->shouldClose())
            {
                // Only noted here, because closeWindow erases from the vector this loop is
                // walking.
                closedWindows.push_back(window.get());
            }
        }

        // Callbacks keep what they throw; it surfaces here, after GLFW's frames are gone.
        CallbackGuard::pollEvents();

        bool haveRunnables = false;
        {
            std::lock_guard<std::mutex> guard(runnablesLock);
            haveRunnables = !runnables.empty();
            executedRunnables.clear();
            // Swapping empties the shared queue and lets the tasks run without the lock. A task
            // may therefore call postRunnable, and what it posts waits for the next pass.
            executedRunnables.swap(runnables);
        }
        for (Runnable& runnable : executedRunnables)
        {
            runnable();
        }
        executedRunnables.clear();

        if (haveRunnables)
        {
            for (const std::unique_ptr<DesktopWindow>& window : windows)
            {
                // A window that does not render continuously would not show what the tasks
                // changed, so it is asked for a frame. Continuous windows draw anyway.
                if (!window->getGraphics()->isContinuousRendering())
                {
                    window->requestRendering();
                }
            }
        }

        for (DesktopWindow* closed : closedWindows)
        {
            // The size is read again for each closed window. If two windows close in one pass, the
            // first sees 2 and skips this block, the second sees 1 and enters it. The lifecycle
            // listeners thus stop while the last window still exists.
            if (windows.size() == 1)
            {
                disposeLifecycleListenersNewestFirst();
                {
                    std::lock_guard<std::recursive_mutex> guard(lifecycleListeners.lock);
                    // Emptied so that cleanupWindows does not pause and dispose the same listeners
                    // again; the flag below tells cleanup the same.
                    lifecycleListeners.listeners.clear();
                }
                lifecycleListenersDisposed = true;
            }
            closeWindow(*closed);
        }

        // Without this sleep an idle application would spin. Once a window has rendered, the frame
        // cap applies instead, and a rate of 0 or less means no cap.
        if (!haveWindowsRendered)
        {
            platform.sleepMillis(idleSleepMillis(config.idleFPS));
        }
        else if (targetFramerate > 0)
        {
            sync.sync(targetFramerate);
        }
    }
}

// Works on the live list, not a copy, and does not take the lock itself. Its callers do not hold
// the lock either while listeners run.
void DesktopApplication::disposeLifecycleListenersNewestFirst()
{
    Array<LifecycleListener*>& list = lifecycleListeners.listeners;
    for (int32_t i = list.size - 1; i >= 0; --i)
    {
        // A listener's dispose may remove itself, or others; skip indices that are gone.
        if (i >= list.size)
        {
            continue;
        }
        LifecycleListener* listener = list.items[i];
        listener->pause();
        listener->dispose();
    }
}

// The argument is destroyed by the erase at the end, so callers must not use the window
// afterwards.
void DesktopApplication::closeWindow(DesktopWindow& window)
{
    window.dispose();
    if (currentWindow.load() == &window)
    {
        // Makes the loop switch contexts for the next window it updates, instead of comparing
        // against a destroyed one.
        currentWindow.store(nullptr);
    }
    // The globals are cleared only if they belong to this window; if another window's graphics are
    // published, its GL pointers stay valid.
    if (Zid::graphics == window.getGraphics())
    {
        Zid::graphics = nullptr;
        Zid::gl = Zid::gl20 = nullptr;
        Zid::gl30 = nullptr;
        Zid::gl31 = nullptr;
        Zid::gl32 = nullptr;
    }
    if (Zid::input == window.getInput())
    {
        Zid::input = nullptr;
    }
    const auto found =
        std::find_if(windows.begin(), windows.end(),
                     [&](const std::unique_ptr<DesktopWindow>& w) { return w->equals(window); });
    if (found != windows.end())
    {
        windows.erase(found);
    }
}

// Called when the loop has ended normally. The loop has already cleared the listeners as it closed
// the last window, so this reaches only those added since.
void DesktopApplication::cleanupWindows()
{
    {
        std::lock_guard<std::recursive_mutex> guard(lifecycleListeners.lock);
        Array<LifecycleListener*>& list = lifecycleListeners.listeners;
        for (int32_t i = 0; i < list.size; ++i)
        {
            LifecycleListener* listener = list.items[i];
            listener->pause();
            listener->dispose();
        }
    }
    lifecycleListenersDisposed = true;
    while (!windows.empty())
    {
        // The loop ends only because closeWindow erases the window it is given.
        closeWindow(*windows.front());
    }
}

void DesktopApplication::endRunnables()
{
    // Declared outside the inner block so that it outlives the lock guard.
    std::vector<Runnable> dropped;
    {
        std::lock_guard<std::mutex> guard(runnablesLock);
        // Set under the same lock as the swap: a concurrent postRunnable either gets its task in
        // before and has it dropped here, or sees the flag and refuses it.
        shutDown = true;
        dropped.swap(runnables);
    }
    // Destroyed outside the lock: what a task captured may post or log while it goes.
}

void DesktopApplication::cleanup()
{
    // After a failure the lifecycle listeners (the timer thread among them) never heard of the
    // shut-down: stop them now so that no thread of theirs outlives the application. A failure
    // here is reported and does not hide the one that ended the loop.
    if (!lifecycleListenersDisposed)
    {
        lifecycleListenersDisposed = true;
        try
        {
            disposeLifecycleListenersNewestFirst();
        }
        catch (...)
        {
            std::cerr << "Error while stopping the lifecycle listeners after a failure:\n";
            printTrace(std::current_exception(), std::cerr);
        }
    }
    if (net)
    {
        net->dispose();
    }
    // Cursors are GLFW objects and must go before glfwTerminate at the end.
    DesktopCursor::disposeSystemCursors();
    if (audio)
    {
        audio->dispose();
    }
    sync.stopTimerThread();
    GlfwStartup::releaseErrorCallback();
    releaseDebugPrinter();
    // The app, audio, files and net globals are left to ZidReset. The graphics, input and GL
    // pointers are cleared here, since after a failure closeWindow may not have run.
    Zid::graphics = nullptr;
    Zid::input = nullptr;
    Zid::gl = Zid::gl20 = nullptr;
    Zid::gl30 = nullptr;
    Zid::gl31 = nullptr;
    Zid::gl32 = nullptr;
    currentWindow.store(nullptr);
    // The driver's entry points may go away with GLFW; a later application loads them again.
    GLFunctions::unload();
    // Last, because no GLFW call other than a new initialization may rely on the library after it.
    // It also destroys GLFW windows that a failure left open.
    glfwTerminate();
}

bool DesktopApplication::isShutDown() const
{
    std::lock_guard<std::mutex> guard(runnablesLock);
    return shutDown;
}

// The level is tested before the logger is touched, so a suppressed message costs only the
// comparison. The other overload and error work the same way.
void DesktopApplication::log(std::u16string_view tag, std::u16string_view message)
{
    if (logLevel >= LOG_INFO)
    {
        applicationLogger->log(tag, message);
    }
}

void DesktopApplication::log(std::u16string_view tag, std::u16string_view message,
                             const std::exception_ptr& error_)
{
    if (logLevel >= LOG_INFO)
    {
        applicationLogger->log(tag, message, error_);
    }
}

void DesktopApplication::error(std::u16string_view tag, std::u16string_view message)
{
    if (logLevel >= LOG_ERROR)
    {
        applicationLogger->error(tag, message);
    }
}

// Returns the same object for a repeated name. The map owns it and the caller must not delete it;
// the pointer stays valid as more entries are added, because the object is allocated separately.
Preferences* DesktopApplication::getPreferences(std::u16string_view name)
{
    const auto found = preferences.find(name);
    if (found != preferences.end())
    {
        return found->second.get();
    }
    // No separator is inserted, so the directory must end with one: "saves/" and "scores" give
    // "saves/scores", while "saves" would give "savesscores".
    auto store = std::make_unique<DesktopPreferences>(std::make_unique<DesktopFileHandle>(
        config.preferencesDirectory + std::u16string(name), config.preferencesFileType));
    Preferences* const result = store.get();
    preferences.emplace(std::u16string(name), std::move(store));
    return result;
}

// May be called from other threads; the loop runs the task on its own thread in a later pass.
void DesktopApplication::postRunnable(Runnable runnable)
{
    std::lock_guard<std::mutex> guard(runnablesLock);
    if (shutDown)
    {
        // After shutdown the task is dropped silently. As a parameter it is destroyed after the
        // guard, so its captures may post again without deadlock.
        return;
    }
    runnables.push_back(std::move(runnable));
}

// Stores the bare pointer without taking ownership. The listener must stay alive until it is
// removed or the shutdown has disposed of it.
void DesktopApplication::addLifecycleListener(LifecycleListener* listener)
{
    std::lock_guard<std::recursive_mutex> guard(lifecycleListeners.lock);
    lifecycleListeners.listeners.add(listener);
}

void DesktopApplication::removeLifecycleListener(LifecycleListener* listener)
{
    std::lock_guard<std::recursive_mutex> guard(lifecycleListeners.lock);
    lifecycleListeners.listeners.removeValue(listener, true);
}

std::unique_ptr<DesktopAudio>
DesktopApplication::createAudio(const DesktopApplicationConfiguration& audioConfig)
{
    return std::make_unique<OpenALDesktopAudio>(audioConfig.audioDeviceSimultaneousSources,
                                                audioConfig.audioDeviceBufferCount,
                                                audioConfig.audioDeviceBufferSize);
}

std::unique_ptr<DesktopInput> DesktopApplication::createInput(DesktopWindow& window)
{
    return std::make_unique<DefaultDesktopInput>(window);
}

std::unique_ptr<Files> DesktopApplication::createFiles()
{
    return std::make_unique<DesktopFiles>();
}

void DesktopApplication::initializeGlfw()
{
    GlfwStartup::initializeGlfw();
}

std::unique_ptr<DesktopWindow>
DesktopApplication::createWindow(const DesktopApplicationConfiguration& windowConfig,
                                 ApplicationListener& listener, GLFWwindow* sharedContext)
{
    auto window = std::make_unique<DesktopWindow>(listener, lifecycleListeners, windowConfig, *this);
    createWindow(*window, windowConfig, sharedContext);
    return window;
}

void DesktopApplication::createWindow(DesktopWindow& window,
                                      const DesktopApplicationConfiguration& windowConfig,
                                      GLFWwindow* sharedContext)
{
    GLFWwindow* handle = createGlfwWindow(windowConfig, sharedContext);
    // The graphics used below belong to the window's created state, so this must come before
    // getGraphics.
    window.create(handle);
    window.setVisible(windowConfig.initialVisible);
    GL20& gl = *window.getGraphics()->getGL20();
    const Color& background = *windowConfig.initialBackgroundColor;
    // Twice, with a swap after each clear, so that both buffers of a double-buffered window hold
    // the background colour before the first real frame.
    for (int i = 0; i < 2; ++i)
    {
        gl.glClearColor(background.r, background.g, background.b, background.a);
        gl.glClear(GL20::GL_COLOR_BUFFER_BIT);
        glfwSwapBuffers(handle);
    }
    // createGlfwWindow left the new context current. If this window was opened while another is
    // being updated, that one gets its context back. For the first window there is none, and the
    // new context stays current.
    if (DesktopWindow* current = currentWindow.load())
    {
        current->makeCurrent();
    }
}

GLFWwindow* DesktopApplication::createGlfwWindow(const DesktopApplicationConfiguration& c,
                                                 GLFWwindow* sharedContext)
{
    using GLEmulation = DesktopApplicationConfiguration::GLEmulation;
    // Hints persist between windows in GLFW, so the previous window's settings are reset first.
    glfwDefaultWindowHints();
    // Kept hidden while it is sized, placed and given its context; createWindow applies
    // initialVisible afterwards.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_RESIZABLE, c.windowResizable ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_MAXIMIZED, c.windowMaximized ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_AUTO_ICONIFY, c.autoIconify ? GLFW_TRUE : GLFW_FALSE);
    hintBuffers(c);

    if (c.glEmulation == GLEmulation::GL30 || c.glEmulation == GLEmulation::GL31 ||
        c.glEmulation == GLEmulation::GL32)
    {
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, c.gles30ContextMajorVersion);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, c.gles30ContextMinorVersion);
#ifdef __APPLE__
        // macOS grants contexts of version 3.2 and above only as forward-compatible core profiles.
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
#endif
    }
    else if (c.glEmulation == GLEmulation::ANGLE_GLES20)
    {
        glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_EGL_CONTEXT_API);
        glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    }
    if (c.transparentFramebuffer)
    {
        glfwWindowHint(GLFW_TRANSPARENT_FRAMEBUFFER, GLFW_TRUE);
    }
    if (c.debug)
    {
        glfwWindowHint(GLFW_OPENGL_DEBUG_CONTEXT, GLFW_TRUE);
    }
    glfwWindowHint(GLFW_DECORATED, c.windowDecorated ? GLFW_TRUE : GLFW_FALSE);

    const std::string title = toUtf8(c.title.value_or(u""));
    GLFWwindow* handle =
        glfwCreateWindow(c.windowWidth, c.windowHeight, title.c_str(), nullptr, sharedContext);
    // Thrown before the try block, as there is no window to destroy yet.
    if (handle == nullptr)
    {
        throw ZidRuntimeException("Couldn't create window");
    }
    try
    {
        DesktopWindow::setSizeLimits(handle, c.windowMinWidth, c.windowMinHeight, c.windowMaxWidth,
                                     c.windowMaxHeight);
        // A Wayland client cannot position its own windows. The platform can be queried only from
        // GLFW 3.4 on; with older headers placement is attempted in any case.
        bool canPlace = true;
#if GLFW_VERSION_MAJOR > 3 || (GLFW_VERSION_MAJOR == 3 && GLFW_VERSION_MINOR >= 4)
        canPlace = glfwGetPlatform() != GLFW_PLATFORM_WAYLAND;
#endif
        if (canPlace)
        {
            // Centring needs both coordinates at -1. A single -1 is an ordinary position, so (-1,
            // 200) is passed on as it is.
            if (c.windowX == -1 && c.windowY == -1)
            {
                // Centres the size left after the limits, not the requested one. A width of 640
                // with a minimum of 800 and no maximum (-1) is centred as 800; with a minimum of
                // -1 and a maximum of 600 it is centred as 600.
                int32_t width = std::max(c.windowWidth, c.windowMinWidth);
                int32_t height = std::max(c.windowHeight, c.windowMinHeight);
                if (c.windowMaxWidth > -1)
                {
                    width = std::min(width, c.windowMaxWidth);
                }
                if (c.windowMaxHeight > -1)
                {
                    height = std::min(height, c.windowMaxHeight);
                }
                const GridPoint2 position = DesktopApplicationConfiguration::calculateCenteredWindowPosition(
                    DesktopApplicationConfiguration::toDesktopMonitor(glfwGetPrimaryMonitor()), width,
                    height);
                glfwSetWindowPos(handle, position.x, position.y);
            }
            else
            {
                glfwSetWindowPos(handle, c.windowX, c.windowY);
            }
        }
        if (c.windowMaximized)
        {
            glfwMaximizeWindow(handle);
        }
        if (c.windowIconPaths)
        {
            DesktopWindow::setIcon(handle, *c.windowIconPaths,
                                   c.windowIconFileType.value_or(Files::FileType::Internal));
        }
        // Everything below depends on a current context: the swap interval, loading the entry
        // points, the version strings and the extension queries.
        glfwMakeContextCurrent(handle);
        glfwSwapInterval(c.vSyncEnabled ? 1 : 0);

        const bool gles = c.glEmulation == GLEmulation::ANGLE_GLES20;
        if (gles)
        {
            throw ZidRuntimeException(
                "Couldn't initialize GLES",
                std::make_exception_ptr(ZidRuntimeException("No GLES 2.0 binding is part of this build")));
        }
        GLFunctions::load();
        initiateGL(gles);
        // Without an explicit version hint GLFW may deliver any version, so the minimum is checked
        // on the context actually received.
        if (!glVersion->isVersionEqualToOrHigher(2, 0))
        {
            throw ZidRuntimeException(requiredMessage(*glVersion, false));
        }
        if (!supportsFBO())
        {
            throw ZidRuntimeException(requiredMessage(*glVersion, true));
        }
        if (c.debug)
        {
            // The stream is set before the callback is installed, so messages sent during
            // installation are already printed. Without a configured stream they go to std::cerr.
            debugStream.store(c.debugStream != nullptr ? c.debugStream : &std::cerr);
            debugCallbackInstalled = installDebugPrinter();
            // Mutes notification messages. The result is ignored, since a context without such a
            // control still works.
            setGLDebugMessageControl(GLDebugMessageSeverity::NOTIFICATION, false);
        }
    }
    catch (...)
    {
        // The process is expected to end, but a window left behind would outlive the error.
        glfwMakeContextCurrent(nullptr);
        glfwDestroyWindow(handle);
        throw;
    }
    return handle;
}

void DesktopApplication::initiateGL(bool useGLES20)
{
    if (useGLES20)
    {
        throw ZidRuntimeException(
            "Couldn't get GLES version string.",
            std::make_exception_ptr(ZidRuntimeException("No GLES 2.0 binding is part of this build")));
    }
    GLFunctions& gl = GLFunctions::table();
    auto text = [&](uint32_t name) -> std::optional<std::u16string>
    {
        const auto* bytes = gl.glGetString(name);
        // glGetString returns null on error. That becomes an absent value, because building a
        // string from null is not allowed.
        if (bytes == nullptr)
        {
            return std::nullopt;
        }
        return fromUtf8(reinterpret_cast<const char*>(bytes));
    };
    auto version = text(GL20::GL_VERSION);
    auto vendor = text(GL20::GL_VENDOR);
    auto renderer = text(GL20::GL_RENDERER);
    glVersion.emplace(Application::ApplicationType::Desktop, version, vendor, renderer);
}

// Framebuffer objects are part of core GL from 3.0, so a 3.0 context passes without an extension
// query. A 2.1 context needs one of the two extensions.
bool DesktopApplication::supportsFBO()
{
    return (glVersion && glVersion->isVersionEqualToOrHigher(3, 0)) ||
           hasExtension("GL_EXT_framebuffer_object") || hasExtension("GL_ARB_framebuffer_object");
}

// Tries the interfaces in the same order as installDebugPrinter and returns whether a control
// function was called. Needs a current context and, for the 4.3 case, a recorded version.
bool DesktopApplication::setGLDebugMessageControl(GLDebugMessageSeverity severity, bool enabled)
{
    const SeverityConstants s = severityConstants(severity);
    const uint8_t flag = enabled ? 1 : 0;
    if (isGL43() || hasExtension("GL_KHR_debug"))
    {
        if (auto fn = procAddress<DebugControlFn>("glDebugMessageControl"))
        {
            // Core and KHR share the function but take their severity value from separate fields.
            // A count of 0 with null ids addresses all messages of that severity.
            fn(GL_DONT_CARE, GL_DONT_CARE, static_cast<uint32_t>(isGL43() ? s.gl43 : s.khr), 0, nullptr,
               flag);
            return true;
        }
    }
    // -1 marks a severity this interface has no value for. It must not reach the cast, which would
    // turn it into 0xFFFFFFFF; the next interface is tried instead.
    if (hasExtension("GL_ARB_debug_output") && s.arb != -1)
    {
        if (auto fn = procAddress<DebugControlFn>("glDebugMessageControlARB"))
        {
            fn(GL_DONT_CARE, GL_DONT_CARE, static_cast<uint32_t>(s.arb), 0, nullptr, flag);
            return true;
        }
    }
    if (hasExtension("GL_AMD_debug_output") && s.amd != -1)
    {
        if (auto fn = procAddress<DebugEnableAmdFn>("glDebugMessageEnableAMD"))
        {
            fn(GL_DONT_CARE, static_cast<uint32_t>(s.amd), 0, nullptr, flag);
            return true;
        }
    }
    return false;
}

void DesktopApplication::loadANGLE()
{
}

void DesktopApplication::postLoadANGLE()
{
}

// Describes the context of the window created last, and is empty before the first. The value is
// kept after cleanup.
const std::optional<GLVersion>& DesktopApplication::getGLVersion() noexcept
{
    return glVersion;
}

} // namespace zid
