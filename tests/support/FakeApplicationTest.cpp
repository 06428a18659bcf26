// The fake application's loop and lifecycle bookkeeping, which the timer and gesture tests rely on
// to behave as the desktop application's do.

#include "support/FakeApplication.hpp"

#include "LifecycleListener.hpp"
#include "utils/Errors.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using Log = std::vector<std::string>;

TEST(FakeApplication, aTaskPostedDuringAPassWaitsForTheNextUnlessAllPendingRun)
{
    testing::FakeApplication app;
    Log log;
    app.postRunnable(
        [&]
        {
            log.push_back("first");
            app.postRunnable([&] { log.push_back("second"); });
        });
    // The pass counts only the batch it took at its start, so the task posted from inside it is
    // left pending.
    EXPECT_EQ(app.runPosted(), 1u);
    EXPECT_EQ(log, (Log{"first"}));
    EXPECT_EQ(app.pendingRunnables(), 1u);

    app.postRunnable([&] { app.postRunnable([&] { log.push_back("third"); }); });
    // The first pass runs "second" and the outer task, the next one runs "third", and an empty
    // pass ends the loop: 2 + 1 = 3.
    EXPECT_EQ(app.runPending(), 3u);
    EXPECT_EQ(log, (Log{"first", "second", "third"}));
    EXPECT_EQ(app.pendingRunnables(), 0u);
}

TEST(FakeApplication, refusedPostsThrowAndQueueNothing)
{
    testing::FakeApplication app;
    app.refusePosts = 1;
    EXPECT_THROW(app.postRunnable([] {}), StateError);
    EXPECT_EQ(app.pendingRunnables(), 0u);
    // The refusal count dropped from 1 to 0 with the throw, so this post is queued normally.
    app.postRunnable([] {});
    EXPECT_EQ(app.pendingRunnables(), 1u);
}

// Several listeners write to one log, so it shows the order of calls across them. The log is held
// by reference and must outlive every call to the listener.
class NotingListener : public LifecycleListener
{
public:
    NotingListener(std::string name_, Log& log_) : name(std::move(name_)), log(log_) {}
    void pause() override { log.push_back(name + " pause"); }
    void resume() override { log.push_back(name + " resume"); }
    void dispose() override { log.push_back(name + " dispose"); }

    std::string name;
    Log& log;
};

TEST(FakeApplication, closingTheLastWindowPausesThenDisposesNewestFirstAndForgetsEveryListener)
{
    testing::FakeApplication app;
    Log log;
    NotingListener a("a", log);
    NotingListener b("b", log);
    NotingListener removed("removed", log);
    app.addLifecycleListener(&a);
    // Registered between the other two, so the log also shows that removing it leaves its
    // neighbours and their order intact.
    app.addLifecycleListener(&removed);
    app.addLifecycleListener(&b);
    app.removeLifecycleListener(&removed);
    EXPECT_EQ(app.listenerCount(), 2u);

    app.pauseAll();
    app.resumeAll();
    // The listeners and the log are declared after the application and so are destroyed before it.
    // Emptying the list here leaves its destructor nobody to call.
    app.closeLastWindow();
    // Pause and resume go oldest first, while closing goes newest first and finishes one listener
    // before starting the next.
    EXPECT_EQ(log, (Log{"a pause", "b pause", "a resume", "b resume", "b pause", "b dispose", "a pause",
                        "a dispose"}));
    EXPECT_EQ(app.listenerCount(), 0u);
}

// A listener that is still registered when the application goes is paused and disposed then, so
// that no thread of its calls the application afterwards.
TEST(FakeApplication, theListenersLeftWhenItGoesArePausedAndDisposedNewestFirst)
{
    // Declared outside the inner scope because the application's destructor still calls the
    // listeners, which write to the log.
    Log log;
    NotingListener a("a", log);
    NotingListener b("b", log);
    {
        testing::FakeApplication app;
        app.addLifecycleListener(&a);
        app.addLifecycleListener(&b);
    }
    EXPECT_EQ(log, (Log{"b pause", "b dispose", "a pause", "a dispose"}));
}

TEST(FakeApplication, logAndErrorLinesAreKeptApartInOrder)
{
    testing::FakeApplication app;
    app.log(u"Tag", u"one");
    app.error(u"Tag", u"two");
    // The overload with an exception, here a null one, records an ordinary log line and does not
    // keep the exception.
    app.log(u"Other", u"three", nullptr);
    app.error(u"Other", u"four");
    ASSERT_EQ(app.lines.size(), 4u);
    EXPECT_FALSE(app.lines[0].error);
    EXPECT_TRUE(app.lines[1].error);
    EXPECT_EQ(app.lines[2].message, u"three");
    EXPECT_EQ(app.errorLines(), (std::vector<std::u16string>{u"Tag: two", u"Other: four"}));
}

} // namespace
} // namespace zid
