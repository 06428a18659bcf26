/*
 * Drives one GLFW window for an application: it ties the window handle to a listener, an input
 * object and a graphics object, and runs frames for them. GLFW callbacks and other callers queue
 * tasks through postRunnable; update() drains that queue, decides whether a frame is due, lets the
 * listener render and swaps the buffers. create() must come before update(), since it makes the
 * input and graphics that update() uses, and dispose() tears everything down at the end. The task
 * queue and the rendering request have separate locks, and neither is held while tasks or the
 * listener run.
 */
#include "backends/desktop/DesktopWindow.hpp"

#include "ApplicationListener.hpp"
#include "LifecycleListener.hpp"
#include "Zid.hpp"
#include "backends/desktop/CallbackGuard.hpp"
#include "backends/desktop/DesktopApplicationBase.hpp"
#include "backends/desktop/DesktopApplicationConfiguration.hpp"
#include "backends/desktop/DesktopCursor.hpp"
#include "backends/desktop/DesktopGL20.hpp"
#include "backends/desktop/DesktopGraphics.hpp"
#include "backends/desktop/DesktopInput.hpp"
#include "backends/desktop/DesktopWindowIcons.hpp"
#include "graphics/GL20.hpp"
#include "graphics/GL30.hpp"
#include "graphics/GL31.hpp"
#include "graphics/GL32.hpp"
#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"

#include <string>
#include <utility>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace zid
{
namespace
{

std::mutex iconLock;
// The latest icon request made by file paths, shared by all windows and guarded by iconLock. It is
// empty until the first such request.
std::optional<DesktopWindow::IconRequest> iconRequest;

// Gives null when no window is attached, which is also the case after dispose() has cleared the
// user pointer, so callers must test the result.
DesktopWindow* windowOf(GLFWwindow* handle) noexcept
{
    return static_cast<DesktopWindow*>(glfwGetWindowUserPointer(handle));
}

} // namespace

// GLFW's window callbacks. Each only posts a task to the window (the task runs in the next
// update); nothing can throw into GLFW, but the guard keeps even an allocation failure out.
struct DesktopWindow::Callbacks
{
    static void focus(GLFWwindow* handle, int focused) noexcept
    {
        CallbackGuard::run(
            [&]
            {
                DesktopWindow* window = windowOf(handle);
                if (window == nullptr)
                {
                    return;
                }
                const bool gained = focused == GLFW_TRUE;
                // The task captures by value because it runs after this callback has returned.
                // Pausing and resuming therefore happen inside update(), not in the middle of
                // GLFW's event handling.
                window->postRunnable(
                    [window, gained]
                    {
                        if (!window->getConfig().pauseWhenLostFocus)
                        {
                            return;
                        }
                        if (gained)
                        {
                            window->resumeAll();
                        }
                        else
                        {
                            window->pauseAll();
                        }
                    });
            });
    }

    static void iconify(GLFWwindow* handle, int iconified) noexcept
    {
        CallbackGuard::run(
            [&]
            {
                DesktopWindow* window = windowOf(handle);
                if (window == nullptr)
                {
                    return;
                }
                const bool value = iconified == GLFW_TRUE;
                window->postRunnable(
                    [window, value]
                    {
                        // Recorded before the configuration is consulted, because update() relies
                        // on this flag for input and rendering requests even when minimizing does
                        // not pause the application.
                        window->iconified = value;
                        if (!window->getConfig().pauseWhenMinimized)
                        {
                            return;
                        }
                        if (value)
                        {
                            window->pauseAll();
                        }
                        else
                        {
                            window->resumeAll();
                        }
                    });
            });
    }

    // Maximize, close, drop and refresh post an empty task: it still counts as a task run, so the
    // next update renders even when rendering is not continuous. A close request leaves GLFW's
    // close flag set; the application closes the window after the next update.
    static void postEmpty(GLFWwindow* handle) noexcept
    {
        CallbackGuard::run(
            [&]
            {
                if (DesktopWindow* window = windowOf(handle))
                {
                    window->postRunnable([] {});
                }
            });
    }
    static void maximize(GLFWwindow* handle, int) noexcept { postEmpty(handle); }
    static void close(GLFWwindow* handle) noexcept { postEmpty(handle); }
    static void drop(GLFWwindow* handle, int, const char**) noexcept { postEmpty(handle); }
    static void refresh(GLFWwindow* handle) noexcept { postEmpty(handle); }
};

// Leaves the window without a handle, input or graphics until create() supplies them. The
// listener, list, configuration and application are kept as plain pointers, so they must outlive
// the window.
DesktopWindow::DesktopWindow(ApplicationListener& listener_, LifecycleListenerList& lifecycleListeners_,
                             const DesktopApplicationConfiguration& config_,
                             DesktopApplicationBase& application_)
    : listener(&listener_), lifecycleListeners(&lifecycleListeners_), application(&application_),
      config(&config_)
{
}

// Wraps an existing handle with no application or listener. Operations that begin with
// requireApplication() throw StateError on such a window, while those needing just the handle,
// such as shouldClose() and setVisible(), still work.
DesktopWindow::DesktopWindow(GLFWwindow* windowHandle_, const DesktopApplicationConfiguration& config_)
    : windowHandle(windowHandle_), config(&config_)
{
}

DesktopWindow::~DesktopWindow() = default;

void DesktopWindow::requireApplication(const char* operation) const
{
    if (application == nullptr)
    {
        throw StateError(std::string(operation) + " needs a window made by an application");
    }
}

void DesktopWindow::create(GLFWwindow* handle)
{
    requireApplication("create");
    windowHandle = handle;
    // Set before the callbacks are installed, so that windowOf() finds this window from the first
    // event on.
    glfwSetWindowUserPointer(handle, this);
    input = application->createInput(*this);
    graphics = std::make_unique<DesktopGraphics>(*this);
    glfwSetWindowFocusCallback(handle, &Callbacks::focus);
    glfwSetWindowIconifyCallback(handle, &Callbacks::iconify);
    glfwSetWindowMaximizeCallback(handle, &Callbacks::maximize);
    glfwSetWindowCloseCallback(handle, &Callbacks::close);
    glfwSetDropCallback(handle, &Callbacks::drop);
    glfwSetWindowRefreshCallback(handle, &Callbacks::refresh);
    callbacksInstalled = true;
}

void DesktopWindow::initializeListener()
{
    requireApplication("initializeListener");
    if (listenerInitialized)
    {
        return;
    }
    // The listener is created before it learns its size, and the flag is set once both calls have
    // returned. If either throws, the next update() starts again with create().
    listener->create();
    listener->resize(graphics->getWidth(), graphics->getHeight());
    listenerInitialized = true;
}

// Runs one frame step and returns whether it rendered. The tasks go first, so a pause, resume or
// iconify change they make takes effect before input and rendering are handled in the same step.
bool DesktopWindow::update()
{
    requireApplication("update");
    if (!listenerInitialized)
    {
        initializeListener();
    }

    // Normally empty already. A task that threw in an earlier update skipped the clear below, and
    // without this one the swap would put that old batch back into the queue.
    executedRunnables.clear();
    {
        std::lock_guard<std::mutex> guard(runnablesLock);
        // The batch list is empty, so swapping moves every task out and keeps both capacities.
        executedRunnables.swap(runnables);
    }
    // The lock is free here, so a task may itself call postRunnable(). Its new task lands in the
    // other list and waits for the next update, leaving this iteration undisturbed.
    for (Runnable& runnable : executedRunnables)
    {
        runnable();
    }
    // Must be read before the batch is cleared, since having run even an empty task is a reason to
    // render.
    bool shouldRender = !executedRunnables.empty() || graphics->isContinuousRendering();
    executedRunnables.clear();

    if (!iconified)
    {
        input->update();
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        // The request is consumed whether or not it leads to a frame: one made while the window is
        // iconified is dropped. Tasks and continuous rendering still cause a frame in that state.
        shouldRender = shouldRender || (requestRendering_ && !iconified);
        requestRendering_ = false;
    }

    // A pending resize renders at once, even if nothing else asked for a frame. The framebuffer
    // info is updated before the sizes are taken from graphics: the viewport uses the back buffer
    // size, the listener gets the width and height.
    if (asyncResized)
    {
        asyncResized = false;
        graphics->updateFramebufferInfo();
        graphics->getGL20()->glViewport(0, 0, graphics->getBackBufferWidth(),
                                        graphics->getBackBufferHeight());
        listener->resize(graphics->getWidth(), graphics->getHeight());
        graphics->update();
        renderListener();
        glfwSwapBuffers(windowHandle);
        return true;
    }

    if (shouldRender)
    {
        graphics->update();
        renderListener();
        glfwSwapBuffers(windowHandle);
    }

    if (!iconified)
    {
        input->prepareNext();
    }
    return shouldRender;
}

void DesktopWindow::renderListener()
{
    // Only this window's binding draws into its context while the listener renders, so the
    // binding may skip what it has already set in this frame.
    DesktopGL20* binding = graphics->getBinding();
    binding->beginFrameState();
    try
    {
        listener->render();
    }
    catch (...)
    {
        // The frame state must be ended on failure too, or the binding would go on skipping calls
        // outside the frame. The exception then passes through update(), and the buffers are not
        // swapped.
        binding->endFrameState();
        throw;
    }
    binding->endFrameState();
}

// Sets a flag rather than counting, so several requests before one update() yield a single frame.
void DesktopWindow::requestRendering()
{
    std::lock_guard<std::mutex> guard(lock);
    requestRendering_ = true;
}

// Reads and clears under one lock, so a request is consumed once, either here or by update().
bool DesktopWindow::takeRenderingRequest()
{
    std::lock_guard<std::mutex> guard(lock);
    const bool requested = requestRendering_;
    requestRendering_ = false;
    return requested;
}

void DesktopWindow::postRunnable(Runnable runnable)
{
    std::lock_guard<std::mutex> guard(runnablesLock);
    runnables.push_back(std::move(runnable));
}

// Points the global Zid fields at this window and makes its context current on the calling thread.
// Each GL level falls back to its own binding when no higher one exists: with GL30 as the highest,
// gl32 and gl31 are null while gl30, gl20 and gl all refer to the GL30 object.
void DesktopWindow::makeCurrent()
{
    Zid::graphics = graphics.get();
    Zid::gl32 = graphics->getGL32();
    Zid::gl31 = Zid::gl32 != nullptr ? Zid::gl32 : graphics->getGL31();
    Zid::gl30 = Zid::gl31 != nullptr ? Zid::gl31 : graphics->getGL30();
    Zid::gl20 = Zid::gl30 != nullptr ? Zid::gl30 : graphics->getGL20();
    Zid::gl = Zid::gl20;
    Zid::input = input.get();
    glfwMakeContextCurrent(windowHandle);
}

bool DesktopWindow::shouldClose() const
{
    return glfwWindowShouldClose(windowHandle) == GLFW_TRUE;
}

void DesktopWindow::setVisible(bool visible)
{
    if (visible)
    {
        glfwShowWindow(windowHandle);
    }
    else
    {
        glfwHideWindow(windowHandle);
    }
}

// Lifecycle listeners are told before the application listener, whose call runs after the list's
// lock is released. That lock is recursive, so a lifecycle listener may take it again on this
// thread.
void DesktopWindow::pauseAll()
{
    {
        std::lock_guard<std::recursive_mutex> guard(lifecycleListeners->lock);
        Array<LifecycleListener*>& list = lifecycleListeners->listeners;
        for (int32_t i = 0; i < list.size; ++i)
        {
            list.items[i]->pause();
        }
    }
    listener->pause();
}

void DesktopWindow::resumeAll()
{
    {
        std::lock_guard<std::recursive_mutex> guard(lifecycleListeners->lock);
        Array<LifecycleListener*>& list = lifecycleListeners->listeners;
        for (int32_t i = 0; i < list.size; ++i)
        {
            list.items[i]->resume();
        }
    }
    listener->resume();
}

void DesktopWindow::setSizeLimits(GLFWwindow* handle, int32_t minWidth, int32_t minHeight, int32_t maxWidth,
                                  int32_t maxHeight)
{
    // Any negative value means no limit, while 0 is passed on as a real one. For example, 640,
    // 480, -1, -1 sets a minimum of 640 by 480 and no maximum.
    auto limit = [](int32_t value) { return value > -1 ? value : GLFW_DONT_CARE; };
    glfwSetWindowSizeLimits(handle, limit(minWidth), limit(minHeight), limit(maxWidth), limit(maxHeight));
}

void DesktopWindow::setIcon(GLFWwindow* handle, const std::vector<std::u16string>& paths,
                            Files::FileType fileType)
{
    {
        // The request is stored before decoding, so lastIconRequest() reports it even if the files
        // fail to load. The lock is released first and not held during file access.
        std::lock_guard<std::mutex> guard(iconLock);
        iconRequest = IconRequest{handle, paths, fileType};
    }
    // Decodes the files through Zid::files and hands the images to GLFW; a file that cannot be
    // read or decoded fails the window's creation with the pixmap's error.
    DesktopWindowIcons::setIcon(handle, paths, fileType);
}

// Icons given as pixmaps are not recorded, so lastIconRequest() keeps the last request made by
// paths.
void DesktopWindow::setIcon(GLFWwindow* handle, std::span<const Pixmap* const> pixmaps)
{
    DesktopWindowIcons::setIcon(handle, pixmaps);
}

std::optional<DesktopWindow::IconRequest> DesktopWindow::lastIconRequest()
{
    std::lock_guard<std::mutex> guard(iconLock);
    return iconRequest;
}

// The order matters: the listener is paused and disposed while graphics, input and the GLFW window
// still exist, and the window itself is destroyed last. The handle keeps its value afterwards, so
// hashCode() does not change.
void DesktopWindow::dispose()
{
    requireApplication("dispose");
    listener->pause();
    listener->dispose();
    DesktopCursor::dispose(*this);
    if (graphics)
    {
        graphics->dispose();
    }
    if (input)
    {
        input->dispose();
    }
    if (callbacksInstalled)
    {
        // Detached before the window is destroyed, so that GLFW can no longer queue tasks on this
        // object.
        glfwSetWindowFocusCallback(windowHandle, nullptr);
        glfwSetWindowIconifyCallback(windowHandle, nullptr);
        glfwSetWindowMaximizeCallback(windowHandle, nullptr);
        glfwSetWindowCloseCallback(windowHandle, nullptr);
        glfwSetDropCallback(windowHandle, nullptr);
        glfwSetWindowRefreshCallback(windowHandle, nullptr);
        glfwSetWindowUserPointer(windowHandle, nullptr);
        callbacksInstalled = false;
    }
    if (windowHandle != nullptr && !destroyed)
    {
        glfwDestroyWindow(windowHandle);
        // Keeps a repeated call from destroying the same handle twice.
        destroyed = true;
    }
}

// Folds the upper half of the handle into the lower one, then adds 31 with wrap-around. A handle
// of 0x100000002 folds to 1 ^ 2 = 3 and gives 34; a null handle gives 31.
int32_t DesktopWindow::hashCode() const noexcept
{
    const auto handle = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(windowHandle));
    return wrapAdd(31, static_cast<int32_t>(static_cast<uint32_t>(handle ^ (handle >> 32))));
}

} // namespace zid
