// The desktop application's start-up, frame loop and shut-down in a real window (run under Xvfb).
// Each test runs a whole application in this process: the constructor returns when the listener
// has closed the window.

#include "ApplicationAdapter.hpp"
#include "LifecycleListener.hpp"
#include "Zid.hpp"
#include "backends/desktop/DesktopApplication.hpp"
#include "backends/desktop/DesktopGraphics.hpp"
#include "backends/desktop/DesktopWindow.hpp"
#include "backends/desktop/GlfwStartup.hpp"
#include "graphics/GL20.hpp"
#include "support/CountingGLFunctions.hpp"
#include "support/FramebufferReadback.hpp"
#include "support/PinLoadedLibraries.hpp"
#include "utils/Errors.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace zid
{
namespace
{

// Reads the global that a running application sets, so it may only be called from inside the
// listener's calls or a task: once the constructor has returned, Zid::graphics is null. The cast
// relies on each application here being a DesktopApplication.
DesktopGraphics& currentGraphics()
{
    return *static_cast<DesktopGraphics*>(Zid::graphics);
}

// Only marks the window. The render in progress finishes, and the loop acts on the mark
// afterwards, so a request made in create is still followed by one render.
void requestClose()
{
    glfwSetWindowShouldClose(currentGraphics().getWindow().getWindowHandle(), GLFW_TRUE);
}

// Records every call as text; `onRender(frame)` runs in each render, frames counted from 1.
class RecordingListener : public ApplicationAdapter
{
public:
    // One log for the whole test. Lifecycle listeners write into this vector as well, so the order
    // of calls across different objects can be compared as a single list.
    std::vector<std::string> events;
    int frames = 0;
    // The hooks are optional. An empty std::function throws when called, hence the test before
    // each use.
    std::function<void(int)> onRender;
    std::function<void()> onCreate;
    std::function<void(int32_t, int32_t)> onResize;
    std::function<void()> onDispose;

    void create() override
    {
        test::pinLoadedLibraries();
        // The event is logged before the hook runs, here and in the methods below, so whatever the
        // hook logs comes after it, and a call whose hook throws is still on record.
        events.push_back("create");
        if (onCreate)
        {
            onCreate();
        }
    }
    void resize(int32_t width, int32_t height) override
    {
        events.push_back("resize " + std::to_string(width) + "x" + std::to_string(height));
        if (onResize)
        {
            onResize(width, height);
        }
    }
    void render() override
    {
        // Counted up before the hook runs, so the hook sees 1 in the first render. Renders made
        // inside the event poll count too.
        ++frames;
        events.push_back("render");
        if (onRender)
        {
            onRender(frames);
        }
    }
    void pause() override { events.push_back("pause"); }
    void resume() override { events.push_back("resume"); }
    void dispose() override
    {
        events.push_back("dispose");
        if (onDispose)
        {
            onDispose();
        }
    }
};

// Writes its calls, prefixed with its name, into a log owned by someone else. The application is
// handed its address, so it must be declared before the application and outlive it.
class RecordingLifecycle : public LifecycleListener
{
public:
    RecordingLifecycle(std::string name_, std::vector<std::string>& log_) : name(std::move(name_)), log(&log_)
    {
    }
    void pause() override { log->push_back(name + " pause"); }
    void resume() override { log->push_back(name + " resume"); }
    void dispose() override
    {
        log->push_back(name + " dispose");
        // Removes itself while the application is in the middle of disposing its listeners, which
        // that walk has to withstand without passing over the next one.
        if (removeSelfOnDispose)
        {
            Zid::app->removeLifecycleListener(this);
        }
    }
    std::string name;
    std::vector<std::string>* log;
    bool removeSelfOnDispose = false;
};

// States the settings the tests lean on instead of trusting the defaults: the expected "resize
// 640x480" entries come from this size, and some tests change the window's size while it runs.
DesktopApplicationConfiguration testConfig()
{
    DesktopApplicationConfiguration config;
    config.setWindowedMode(640, 480);
    config.windowResizable = true;
    config.foregroundFPS = 0;
    return config;
}

TEST(DesktopApplicationGL, firstUpdateCreatesResizesAndRendersThenClosingPausesAndDisposes)
{
    RecordingListener listener;
    // These start with values that a working run replaces, so a hook that never ran fails the
    // checks below: a delta of -1, for instance, is neither 0 nor above 0.
    bool servicesSetInCreate = false;
    float firstDelta = -1.0f;
    float secondDelta = -1.0f;
    listener.onCreate = [&]
    {
        // The services are globals and must all stand before create is called. With the default
        // GL20 setting gl and gl20 are the same object, and the three newer interfaces stay null.
        servicesSetInCreate = Zid::app != nullptr && Zid::graphics != nullptr && Zid::input != nullptr &&
                              Zid::files != nullptr && Zid::net != nullptr && Zid::audio != nullptr &&
                              Zid::gl != nullptr && Zid::gl == Zid::gl20 && Zid::gl30 == nullptr &&
                              Zid::gl31 == nullptr && Zid::gl32 == nullptr;
    };
    listener.onRender = [&](int frame)
    {
        if (frame == 1)
        {
            // The first frame has no predecessor to measure from, so its delta is exactly 0; the
            // second is the first with a real duration.
            firstDelta = currentGraphics().getDeltaTime();
        }
        if (frame == 2)
        {
            secondDelta = currentGraphics().getDeltaTime();
        }
        if (frame == 3)
        {
            requestClose();
        }
    };
    DesktopApplicationConfiguration config = testConfig();
    // The whole run happens inside this constructor. The listener, the configuration and the
    // captured locals are therefore declared before it, and the lines below look at a finished
    // run.
    DesktopApplication app(listener, config);

    // The close request of frame 3 is seen after that update; no fourth frame.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"create", "resize 640x480", "render", "render",
                                                         "render", "pause", "dispose"}));
    EXPECT_TRUE(servicesSetInCreate);
    EXPECT_EQ(firstDelta, 0.0f);
    EXPECT_GT(secondDelta, 0.0f);
    // No title given: the listener's type name.
    EXPECT_EQ(app.getConfig().title.value_or(u""), u"RecordingListener");
    // After a normal end Zid::app still points to this object, while Zid::graphics is cleared. A
    // run that ends in an exception clears Zid::app as well.
    EXPECT_EQ(Zid::app, &app);
    EXPECT_EQ(Zid::graphics, nullptr);
    // GLFW has been shut down with the application, so the next test in this process starts it
    // afresh.
    EXPECT_FALSE(GlfwStartup::isStarted());
}

// SIGTERM and SIGINT close the window as its close button does, so that the listener's dispose
// runs; the handler served one signal, and the next would end the process.
class DesktopApplicationSignalGL : public ::testing::TestWithParam<int>
{
protected:
    // The application left its handler on the other signal.
    void TearDown() override
    {
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
    }
};

TEST_P(DesktopApplicationSignalGL, closesTheWindowAsItsCloseButtonDoes)
{
    RecordingListener listener;
    listener.onRender = [&](int frame)
    {
        // raise returns only after the handler has run on this thread, so the request is already
        // noted when this render ends.
        if (frame == 2)
        {
            ::raise(GetParam());
        }
        // A way out if the signal has no effect: the run then ends with ten renders and a failed
        // comparison instead of going on for ever.
        if (frame == 10)
        {
            requestClose();
        }
    };
    DesktopApplicationConfiguration config = testConfig();
    DesktopApplication app(listener, config);

    // Seen at the start of the next pass, whose update still renders.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"create", "resize 640x480", "render", "render",
                                                         "render", "pause", "dispose"}));
    // The keyword struct is needed because a function of the same name hides the type.
    struct sigaction now
    {
    };
    // With a null new action the call only reports the current handler and leaves it in place.
    ASSERT_EQ(::sigaction(GetParam(), nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// Any value other than SIGTERM is named "sigint", so a third signal would need a name of its own;
// googletest does not accept two tests with the same name.
INSTANTIATE_TEST_SUITE_P(Signals, DesktopApplicationSignalGL, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& param)
                         { return std::string(param.param == SIGTERM ? "sigterm" : "sigint"); });

TEST(DesktopApplicationGL, windowShowsTheBackgroundColourBeforeTheFirstFrame)
{
    RecordingListener listener;
    // Starts at zero, so the 255 expected for red can only come from the framebuffer.
    std::array<int, 4> pixel = {0, 0, 0, 0};
    int visibleAtCreate = GLFW_FALSE;
    listener.onCreate = [&]
    {
        GLFWwindow* handle = currentGraphics().getWindow().getWindowHandle();
        visibleAtCreate = glfwGetWindowAttrib(handle, GLFW_VISIBLE);
        // Reads one pixel from the middle of the 640 by 480 window. It has to happen in create,
        // since this is the last point before the listener's first render.
        pixel = testing::readFramebuffer(*Zid::gl, 320, 240, 1, 1).pixel(0, 0);
        requestClose();
    };
    DesktopApplicationConfiguration config = testConfig();
    // Changes the colour object of this configuration before the application is built from it.
    config.initialBackgroundColor->set(1.0f, 0.0f, 0.0f, 1.0f);
    DesktopApplication app(listener, config);

    EXPECT_EQ(visibleAtCreate, GLFW_TRUE);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 0);
}

// The binding skips what it has already set only while the window renders a frame: each frame
// starts from nothing known, and a task outside the render reaches GL with every call.
TEST(DesktopApplicationGL, aFrameSetsTheSameStateOnceAndEachFrameAndTaskSetsItAgain)
{
    RecordingListener listener;
    std::vector<int64_t> perFrame;
    // Stays -1 if the posted task never runs, which no real count can equal.
    int64_t inTask = -1;
    // Makes five calls, two of which repeat the state set just before them. With skipping, one
    // glUseProgram, one glEnable and the glDisable remain, which makes 3; without it all 5 arrive.
    auto setTwice = []
    {
        Zid::gl->glUseProgram(0);
        Zid::gl->glUseProgram(0);
        Zid::gl->glEnable(GL20::GL_BLEND);
        Zid::gl->glEnable(GL20::GL_BLEND);
        Zid::gl->glDisable(GL20::GL_BLEND);
    };
    listener.onRender = [&](int frame)
    {
        {
            // The braces limit the counter to the five calls, so it is gone before the task is
            // posted and the close is requested.
            testing::CountingGLFunctions counting;
            setTwice();
            perFrame.push_back(counting.count(
                {GLFunctionId::glUseProgram, GLFunctionId::glEnable, GLFunctionId::glDisable}));
        }
        if (frame == 1)
        {
            // The task runs after this render has returned. It captures by reference, which works
            // because it uses only locals of the test and not the parameter frame, whose life ends
            // with the call.
            Zid::app->postRunnable(
                [&]
                {
                    testing::CountingGLFunctions counting;
                    setTwice();
                    inTask = counting.count(
                        {GLFunctionId::glUseProgram, GLFunctionId::glEnable, GLFunctionId::glDisable});
                });
        }
        if (frame == 3)
        {
            requestClose();
        }
    };
    DesktopApplicationConfiguration config = testConfig();
    DesktopApplication app(listener, config);

    // The 3 in frames two and three shows that the memory does not carry over: glUseProgram(0)
    // reaches GL again although it was the last program set in the frame before.
    EXPECT_EQ(perFrame, (std::vector<int64_t>{3, 3, 3}));
    EXPECT_EQ(inTask, 5);
}

TEST(DesktopApplicationGL, aTaskPostedByATaskRunsInTheNextIteration)
{
    RecordingListener listener;
    listener.onRender = [&](int frame)
    {
        if (frame == 1)
        {
            Zid::app->postRunnable(
                [&]
                {
                    listener.events.push_back("first task");
                    // Posted while the tasks are being run. It must wait for the next pass; if it
                    // ran in the same one, a task that keeps posting itself could hold up the
                    // frames for ever.
                    Zid::app->postRunnable([&] { listener.events.push_back("second task"); });
                });
        }
        // Closing at frame 3 leaves room for one pass per task: render, first task, render, second
        // task, render.
        if (frame == 3)
        {
            requestClose();
        }
    };
    DesktopApplicationConfiguration config = testConfig();
    DesktopApplication app(listener, config);

    EXPECT_EQ(listener.events,
              (std::vector<std::string>{"create", "resize 640x480", "render", "first task", "render",
                                        "second task", "render", "pause", "dispose"}));
}

TEST(DesktopApplicationGL, tasksPostedFromEightThreadsAllRunInOrderPerThread)
{
    constexpr int THREADS = 8;
    constexpr int TASKS = 200;
    RecordingListener listener;
    // One list per posting thread. The tasks run one after another in the application's loop, not
    // on the posting threads, so the lists need no lock.
    std::vector<std::vector<int>> ran(THREADS);
    std::atomic<int> total{0};
    listener.onRender = [&](int frame)
    {
        if (frame == 1)
        {
            std::vector<std::thread> posters;
            for (int t = 0; t < THREADS; ++t)
            {
                // The thread number is captured by value, because the loop variable changes while
                // the new thread is starting.
                posters.emplace_back(
                    [&, t]
                    {
                        for (int i = 0; i < TASKS; ++i)
                        {
                            // Both numbers are copied into the task for the same reason: by the
                            // time it runs, the loop that posted it has moved on or ended.
                            Zid::app->postRunnable(
                                [&, t, i]
                                {
                                    ran[static_cast<size_t>(t)].push_back(i);
                                    ++total;
                                });
                        }
                    });
            }
            for (std::thread& poster : posters)
            {
                // Waiting here keeps the loop inside this render until all 1600 tasks are posted.
                // Posting therefore must not wait for a task to run, or neither side could go on.
                poster.join();
            }
        }
        // Usually true in the first render after the tasks have run. The limit of 100 frames ends
        // the run if some were lost, and the count below then fails.
        if (total.load() == THREADS * TASKS || frame > 100)
        {
            requestClose();
        }
    };
    DesktopApplicationConfiguration config = testConfig();
    DesktopApplication app(listener, config);

    // Checked first, because comparing the lists says little when tasks are missing.
    ASSERT_EQ(total.load(), THREADS * TASKS);
    // Each thread's numbers must read 0 to 199 in that order. How the threads interleave is left
    // open.
    for (int t = 0; t < THREADS; ++t)
    {
        std::vector<int> expected(TASKS);
        for (int i = 0; i < TASKS; ++i)
        {
            expected[static_cast<size_t>(i)] = i;
        }
        EXPECT_EQ(ran[static_cast<size_t>(t)], expected) << "thread " << t;
    }
}

TEST(DesktopApplicationGL, closingTheLastWindowPausesAndDisposesLifecycleListenersNewestFirst)
{
    RecordingListener listener;
    RecordingLifecycle first("first", listener.events);
    RecordingLifecycle second("second", listener.events);
    RecordingLifecycle removed("removed", listener.events);
    // The newest listener is served first, so its removal of itself happens while first is still
    // waiting for its turn.
    second.removeSelfOnDispose = true;
    listener.onCreate = [&]
    {
        Zid::app->addLifecycleListener(&first);
        // Added between the other two, so that taking it out again must leave both neighbours
        // registered and in order.
        Zid::app->addLifecycleListener(&removed);
        Zid::app->addLifecycleListener(&second);
        Zid::app->removeLifecycleListener(&removed);
        // Not registered: nothing happens.
        Zid::app->removeLifecycleListener(&removed);
        requestClose();
    };
    DesktopApplicationConfiguration config = testConfig();
    DesktopApplication app(listener, config);

    // Each lifecycle listener is paused and disposed before the next older one is touched, and the
    // application listener comes last of all. The name "removed" must not appear.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"create", "resize 640x480", "render", "second pause",
                                                         "second dispose", "first pause", "first dispose",
                                                         "pause", "dispose"}));
}

// A listener added once the shut-down has begun (the application listener's dispose starts a
// timer thread, say) is paused and disposed before the application ends, not left to call it
// after it is gone.
TEST(DesktopApplicationGL, aLifecycleListenerAddedDuringTheShutDownIsDisposedBeforeTheApplicationEnds)
{
    RecordingListener listener;
    RecordingLifecycle early("early", listener.events);
    // Created up front although it is registered late: the application calls it after the
    // listener's dispose, so it has to live longer than the application.
    RecordingLifecycle late("late", listener.events);
    listener.onCreate = [&]
    {
        Zid::app->addLifecycleListener(&early);
        requestClose();
    };
    // By now early has already been disposed, so the application has to look for new listeners
    // once more after this call.
    listener.onDispose = [&] { Zid::app->addLifecycleListener(&late); };
    DesktopApplicationConfiguration config = testConfig();
    DesktopApplication app(listener, config);

    // Early appears once only: the extra round serves the newcomer and does not call again those
    // already stopped.
    EXPECT_EQ(listener.events,
              (std::vector<std::string>{"create", "resize 640x480", "render", "early pause", "early dispose",
                                        "pause", "dispose", "late pause", "late dispose"}));
}

// The window's GLFW callbacks, fetched from the window and put back, so that a test can deliver
// the events a window manager would.
struct WindowCallbacks
{
    GLFWwindowiconifyfun iconify = nullptr;
    GLFWwindowfocusfun focus = nullptr;

    // GLFW has no getter for callbacks, but setting one returns the one it replaces. Each is
    // therefore swapped for null and put back at once, with no event poll in between, so no event
    // is lost.
    static WindowCallbacks of(GLFWwindow* handle)
    {
        WindowCallbacks c;
        c.iconify = glfwSetWindowIconifyCallback(handle, nullptr);
        glfwSetWindowIconifyCallback(handle, c.iconify);
        c.focus = glfwSetWindowFocusCallback(handle, nullptr);
        glfwSetWindowFocusCallback(handle, c.focus);
        return c;
    }
};

TEST(DesktopApplicationGL, minimisingPausesLifecycleListenersThenTheListenerAndFocusChangesNothing)
{
    RecordingListener listener;
    RecordingLifecycle hook("hook", listener.events);
    listener.onCreate = [&] { Zid::app->addLifecycleListener(&hook); };
    listener.onRender = [&](int frame)
    {
        GLFWwindow* handle = currentGraphics().getWindow().getWindowHandle();
        const WindowCallbacks callbacks = WindowCallbacks::of(handle);
        // Inside the lambda a failed ASSERT only leaves this render call, which is enough to keep
        // a null callback from being called below.
        ASSERT_NE(callbacks.iconify, nullptr);
        ASSERT_NE(callbacks.focus, nullptr);
        if (frame == 1)
        {
            // Losing the focus must leave no entry in the log, since pauseWhenLostFocus is off by
            // default; only the minimising that follows may pause.
            callbacks.focus(handle, GLFW_FALSE);
            callbacks.iconify(handle, GLFW_TRUE);
        }
        if (frame == 2)
        {
            // Logged between the pause and the resume, to show that the window's own state changed
            // along with the events sent.
            listener.events.push_back(currentGraphics().getWindow().isIconified() ? "iconified" : "shown");
            callbacks.focus(handle, GLFW_TRUE);
            callbacks.iconify(handle, GLFW_FALSE);
        }
        if (frame == 3)
        {
            listener.events.push_back(currentGraphics().getWindow().isIconified() ? "iconified" : "shown");
            // Taken out before closing, so the shut-down adds only the listener's own pause and
            // dispose to the log.
            Zid::app->removeLifecycleListener(&hook);
            requestClose();
        }
    };
    DesktopApplicationConfiguration config = testConfig();
    DesktopApplication app(listener, config);

    // The events' tasks run at the start of the next update; a minimised window still renders
    // (rendering is continuous).
    EXPECT_EQ(listener.events, (std::vector<std::string>{"create", "resize 640x480", "render", "hook pause",
                                                         "pause", "render", "iconified", "hook resume",
                                                         "resume", "render", "shown", "pause", "dispose"}));
}

TEST(DesktopApplicationGL, postRunnableAfterShutDownDropsTheTask)
{
    RecordingListener listener;
    // Closing from create gives the shortest run, as the test is only about what happens after it.
    listener.onCreate = [] { requestClose(); };
    DesktopApplicationConfiguration config = testConfig();
    DesktopApplication app(listener, config);
    // Without a finished shut-down the rest would prove nothing, so the test stops here.
    ASSERT_TRUE(app.isShutDown());

    // The use count serves as a probe: it is 1 for this pointer alone and would stay at 2 if the
    // application kept the task.
    auto captured = std::make_shared<int>(7);
    app.postRunnable([captured] {});
    // Dropped at once: nothing keeps the task (and what it captured) alive.
    EXPECT_EQ(captured.use_count(), 1);
}

TEST(DesktopApplicationGL, aFramebufferResizeRendersInsideThePollBeforeTheApplicationTasks)
{
    RecordingListener listener;
    listener.onRender = [&](int frame)
    {
        if (frame == 1)
        {
            // Asks for the new size during frame 1; the resize and the second render then follow
            // from the next event poll.
            glfwSetWindowSize(currentGraphics().getWindow().getWindowHandle(), 800, 600);
            // Posted before that poll, yet logged after the second render, which shows that the
            // tasks wait until the poll is over.
            Zid::app->postRunnable([&] { listener.events.push_back("task"); });
        }
        // The render inside the poll counts as frame 2, so frame 3 is the ordinary render that
        // follows the task.
        if (frame == 3)
        {
            requestClose();
        }
    };
    DesktopApplicationConfiguration config = testConfig();
    DesktopApplication app(listener, config);

    EXPECT_EQ(listener.events,
              (std::vector<std::string>{"create", "resize 640x480", "render", "resize 800x600", "render",
                                        "task", "render", "pause", "dispose"}));
}

// One way for the listener to fail and the exception that must come out of the constructor. The
// place is given as text and compared in the hooks, so a misspelt one would make nothing throw and
// the test would report that the constructor returned.
struct FailureCase
{
    const char* name;
    // Where the listener throws: "render", "resize" (the resize inside the event poll) or "task".
    const char* where;
    // Throws when called; the hooks call it at the chosen place, so the exception starts inside
    // the application's own call.
    std::function<void()> thrower;
    // The exception the constructor must raise: its type name and message.
    const char* type;
    // For an exception passed through this is its own message; for a wrapped one the original type
    // name stands in front.
    const char* message;
    // Whether that exception must carry a cause (a failure outside the runtime-error family).
    bool wrapped;
};

class DesktopApplicationFailureGL : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(DesktopApplicationFailureGL, anExceptionEndsTheLoopCleansUpAndLeavesTheConstructor)
{
    const FailureCase& c = GetParam();
    RecordingListener listener;
    RecordingLifecycle hook("hook", listener.events);
    listener.onCreate = [&] { Zid::app->addLifecycleListener(&hook); };
    listener.onRender = [&](int frame)
    {
        if (frame == 1 && std::string(c.where) == "render")
        {
            c.thrower();
        }
        if (frame == 1 && std::string(c.where) == "resize")
        {
            // The width 700 marks this resize. The first one, to 640, goes through the same hook
            // and must not throw.
            glfwSetWindowSize(currentGraphics().getWindow().getWindowHandle(), 700, 500);
        }
        if (frame == 1 && std::string(c.where) == "task")
        {
            Zid::app->postRunnable([&] { c.thrower(); });
            // Queued behind the task that throws, so its absence from the log shows that the
            // remaining tasks are dropped.
            Zid::app->postRunnable([&] { listener.events.push_back("second task"); });
        }
        // Ends the run if the exception gets lost somewhere, so that the test fails instead of
        // hanging.
        if (frame == 5)
        {
            requestClose();
        }
    };
    listener.onResize = [&](int32_t width, int32_t)
    {
        if (width == 700)
        {
            c.thrower();
        }
    };
    DesktopApplicationConfiguration config = testConfig();

    // Filled in by the handler and checked after it, when the application and the exception are
    // both gone.
    std::string type;
    std::string message;
    bool hasCause = false;
    try
    {
        DesktopApplication app(listener, config);
        // Records the failure without leaving the test, so the checks below still report what they
        // find.
        ADD_FAILURE() << "the constructor returned";
    }
    catch (const Error& e)
    {
        type = e.typeName();
        message = e.what();
        hasCause = static_cast<bool>(e.cause());
    }
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(message, c.message);
    // The cause tells the two routes apart: a wrapped failure carries one, an exception passed
    // through does not.
    EXPECT_EQ(hasCause, c.wrapped);
    // The loop ended at once: no further task, no dispose of the listener; the lifecycle hook was
    // still stopped so that no worker outlives the application; GLFW was terminated.
    EXPECT_EQ(std::count(listener.events.begin(), listener.events.end(), "second task"), 0);
    EXPECT_EQ(std::count(listener.events.begin(), listener.events.end(), "dispose"), 0);
    EXPECT_EQ(std::count(listener.events.begin(), listener.events.end(), "hook pause"), 1);
    EXPECT_EQ(std::count(listener.events.begin(), listener.events.end(), "hook dispose"), 1);
    // The same cleaning up as after a normal end, so a failed run does not keep the next test from
    // starting GLFW.
    EXPECT_FALSE(GlfwStartup::isStarted());
    EXPECT_EQ(Zid::app, nullptr);
}

// The first three exceptions, one for each place, must arrive with their own type and message. A
// std::logic_error lies outside that family, so it arrives as a ZidRuntimeException whose text
// becomes "std::logic_error: logic broke".
INSTANTIATE_TEST_SUITE_P(
    Failures, DesktopApplicationFailureGL,
    ::testing::Values(FailureCase{"runtimeErrorFromRender", "render",
                                  [] { throw StateError("render broke"); }, "StateError", "render broke",
                                  false},
                      FailureCase{"runtimeErrorFromTask", "task", [] { throw ArgumentError("task broke"); },
                                  "ArgumentError", "task broke", false},
                      FailureCase{"runtimeErrorFromResizeInsideThePoll", "resize",
                                  [] { throw ZidRuntimeException("resize broke"); }, "ZidRuntimeException",
                                  "resize broke", false},
                      FailureCase{"otherFailureIsWrapped", "render",
                                  [] { throw std::logic_error("logic broke"); }, "ZidRuntimeException",
                                  "std::logic_error: logic broke", true}),
    [](const ::testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.name); });

TEST(DesktopApplicationGL, configuredIconFilesAreDecodedAndTheCallersCopyIsKeptApart)
{
    // The game's icons, stored inside this test program (no such files stand in its working
    // directory, so the internal files resolve to the stored ones).
    RecordingListener listener;
    DesktopApplicationConfiguration config = testConfig();
    config.setTitle(u"Icons");
    config.setWindowIcon(
        {u"skyloftball128.png", u"skyloftball64.png", u"skyloftball32.png", u"skyloftball16.png"});
    listener.onCreate = [&] { requestClose(); };
    DesktopApplication app(listener, config);

    // A static record of the latest request, shared by all windows of the process, so it is read
    // directly after this application's run.
    const std::optional<DesktopWindow::IconRequest> icons = DesktopWindow::lastIconRequest();
    ASSERT_TRUE(icons.has_value());
    EXPECT_EQ(icons->paths, (std::vector<std::u16string>{u"skyloftball128.png", u"skyloftball64.png",
                                                         u"skyloftball32.png", u"skyloftball16.png"}));
    EXPECT_EQ(icons->fileType, Files::FileType::Internal);
    EXPECT_EQ(std::count(listener.events.begin(), listener.events.end(), "create"), 1);
    // The application took its own copy of the configuration when it was built, so a change made
    // here must not reach it.
    config.setTitle(u"changed later");
    EXPECT_EQ(app.getConfig().title.value_or(u""), u"Icons");
}

TEST(DesktopApplicationGL, anIconFileThatCannotBeReadFailsTheWindowsCreation)
{
    RecordingListener listener;
    DesktopApplicationConfiguration config = testConfig();
    // The first name is one of the stored icons and the second does not exist, so a single bad
    // path is enough to stop the window, even after a good one.
    config.setWindowIcon({u"skyloftball16.png", u"no-such-icon.png"});
    std::string message;
    try
    {
        DesktopApplication app(listener, config);
        ADD_FAILURE() << "the constructor returned";
    }
    catch (const Error& e)
    {
        message = e.what();
    }
    EXPECT_EQ(message, "Couldn't load file: no-such-icon.png");
    // The failure comes before create, so the listener must not see a pause or dispose either.
    EXPECT_TRUE(listener.events.empty()) << "the listener was never created";
    // The global must not be left pointing at an application whose constructor never finished.
    EXPECT_EQ(Zid::app, nullptr);
}

} // namespace
} // namespace zid
