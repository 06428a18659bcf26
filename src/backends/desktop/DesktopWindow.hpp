#pragma once

// One desktop window: a GLFW window with its GL context, the listener that draws into it, and the
// window's input and graphics objects.
//
// The application builds the window, creates its GLFW window and hands the handle to `create`,
// which builds the input (first) and the graphics and installs the window callbacks (focus,
// iconify, maximize, close, drop, refresh, in that order). Each callback only posts a task to the
// window; the task runs at the start of the next `update`, where iconify (and, when configured,
// focus) changes pause or resume the lifecycle listeners and then the listener. `update` runs one
// frame step: on the first call the listener's `create` and `resize`; then the posted tasks, the
// queued input, and a frame (`render` and the buffer swap) when one is due.
//
// Ownership: the window owns its input, its graphics and its posted tasks; the listener, the
// lifecycle list, the configuration and the application are the application's and must outlive
// the window. The GLFW window is destroyed by `dispose`, never by the destructor.
//
// Threads: main thread only, except postRunnable, requestRendering and takeRenderingRequest,
// which take the window's locks and may be called from any thread.
//
// A window made from a bare handle (the second constructor) has no listener and no application:
// it serves code that needs only what the input and the cursors read (handle, configuration,
// rendering requests). Its `create`, `update` and `dispose` raise StateError.

#include "Files.hpp"
#include "Runnable.hpp"
#include "utils/Disposable.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct GLFWwindow;

namespace zid
{

class ApplicationListener;
class DesktopApplicationBase;
class DesktopApplicationConfiguration;
class DesktopGraphics;
class DesktopInput;
class Pixmap;
struct LifecycleListenerList;

class DesktopWindow : public Disposable
{
public:
    // The icon list a window was given, kept as given (the icons themselves are applied to the
    // GLFW window by setIcon).
    struct IconRequest
    {
        GLFWwindow* windowHandle = nullptr;
        std::vector<std::u16string> paths;
        Files::FileType fileType = Files::FileType::Internal;
    };

    // Stores its arguments; no GLFW call. None of them is owned.
    DesktopWindow(ApplicationListener& listener, LifecycleListenerList& lifecycleListeners,
                  const DesktopApplicationConfiguration& config, DesktopApplicationBase& application);
    // A window on an existing GLFW window without listener or application (see the header).
    DesktopWindow(GLFWwindow* windowHandle, const DesktopApplicationConfiguration& config);
    ~DesktopWindow() override;
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Binds the window to its GLFW window, whose context is current: input, graphics, callbacks.
    void create(GLFWwindow* handle);
    // One frame step; whether a frame was rendered. Exceptions of the listener, of a task and of
    // the input processor pass through unchanged.
    bool update();
    // Makes the next update render even when rendering is not continuous.
    void requestRendering();
    // Whether rendering was requested since the last call, clearing the request.
    bool takeRenderingRequest();
    // Queues a task for the next update.
    void postRunnable(Runnable runnable);
    // Points Zid at this window's graphics, GL objects and input, then makes its context current.
    void makeCurrent();
    // The listener's `create`, then `resize` with the graphics' size; once.
    void initializeListener();
    bool isListenerInitialized() const noexcept { return listenerInitialized; }
    // GLFW's close flag of the window.
    bool shouldClose() const;
    void setVisible(bool visible);
    bool isIconified() const noexcept { return iconified; }

    // glfwSetWindowSizeLimits with every value below -1 raised to -1 (no limit).
    static void setSizeLimits(GLFWwindow* handle, int32_t minWidth, int32_t minHeight, int32_t maxWidth,
                              int32_t maxHeight);
    // Records the window's icon list (see lastIconRequest), then decodes one pixmap per path from
    // Zid::files handles of the type and sets them as the window's icons (DesktopWindowIcons; nothing
    // on macOS or Wayland). Throws the pixmap's error ("Couldn't load file: " + path) when a file
    // cannot be read or decoded.
    static void setIcon(GLFWwindow* handle, const std::vector<std::u16string>& paths,
                        Files::FileType fileType);
    // Sets already decoded images as the window's icons (DesktopWindowIcons; nothing on macOS or
    // Wayland). The pixmaps stay the caller's.
    static void setIcon(GLFWwindow* handle, std::span<const Pixmap* const> pixmaps);
    // The icon list most recently given to setIcon, or nothing.
    static std::optional<IconRequest> lastIconRequest();

    // The listener's `pause` and `dispose`, the window's cursors, graphics and input released, its
    // callbacks removed, the GLFW window destroyed. Exceptions of the listener pass through.
    void dispose() override;

    // Windows are equal when their GLFW handles are.
    bool equals(const DesktopWindow& other) const noexcept { return windowHandle == other.windowHandle; }
    // 31 + the 32-bit truncation of (handle XOR (handle >>> 32)).
    int32_t hashCode() const noexcept;

    GLFWwindow* getWindowHandle() const noexcept { return windowHandle; }
    const DesktopApplicationConfiguration& getConfig() const noexcept { return *config; }
    // Null before `create`.
    DesktopGraphics* getGraphics() const noexcept { return graphics.get(); }
    DesktopInput* getInput() const noexcept { return input.get(); }
    ApplicationListener* getListener() const noexcept { return listener; }

    // Marks that the framebuffer changed size while events were delivered asynchronously; the
    // next update resizes and renders (main thread; set by the graphics).
    void setAsyncResized() noexcept { asyncResized = true; }

private:
    // The listener's render, with the binding keeping what it sets for the length of the frame.
    void renderListener();
    struct Callbacks;
    friend struct Callbacks;

    void requireApplication(const char* operation) const;
    // The iconify and focus tasks: lifecycle listeners in list order, then the listener.
    void pauseAll();
    void resumeAll();

    GLFWwindow* windowHandle = nullptr;
    ApplicationListener* listener = nullptr;
    LifecycleListenerList* lifecycleListeners = nullptr;
    DesktopApplicationBase* application = nullptr;
    bool listenerInitialized = false;
    std::unique_ptr<DesktopGraphics> graphics;
    std::unique_ptr<DesktopInput> input;
    const DesktopApplicationConfiguration* config;
    // Guards `runnables`.
    std::mutex runnablesLock;
    std::vector<Runnable> runnables;
    // The batch of the current update; main thread only.
    std::vector<Runnable> executedRunnables;
    bool iconified = false;
    bool asyncResized = false;
    // Guards requestRendering_.
    std::mutex lock;
    bool requestRendering_ = false;
    bool callbacksInstalled = false;
    // The GLFW window was destroyed; the handle is kept for equality only.
    bool destroyed = false;
};

} // namespace zid
