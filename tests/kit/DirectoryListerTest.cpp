// The file chooser's listing and watching threads over real directories in a temporary folder,
// with the real posted-task loop: the order of a listing, a directory that cannot be read, one
// posted task per listing, a refresh after a change, and stopping (by stop, destruction or the
// application's dispose) in the middle of a large listing.

#include "kit/DirectoryLister.hpp"

#include "support/FakeApplication.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

namespace fs = std::filesystem;

// The running test's name as one path segment (a parameterised name holds "/").
std::string testName()
{
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A parameterised test such as ".../stop" would otherwise make SetUp build a nested directory,
    // and TearDown would leave its parent behind.
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
}
using LoopApplication = testing::FakeApplication;

// The listers' threads still running. Their own count, not the system's thread list, which may show
// a thread for a moment after it has been joined.
size_t chooserThreads()
{
    return static_cast<size_t>(DirectoryLister::threadsRunning());
}

// The unnamed stream is closed at the end of the statement, so the one-byte file is complete on
// disk when this returns.
void touch(const fs::path& path)
{
    std::ofstream(path) << "x";
}

// Gives each test its own empty root and counts what the lister hands over. The tests keep their
// lister in a local variable, so it is destroyed before app, calls and last, which its callback
// uses.
class DirectoryListerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps runs from several build trees apart. The remove_all clears what an
        // aborted run with the same id may have left.
        root = fs::temp_directory_path() / ("zid-lister-" + std::to_string(::getpid()) + "-" + testName());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    // The callback copies the listing, so last stays valid after the posted task has ended. Tests
    // that count calls keep the long default; those about watching or stopping pass 50 or 10.
    std::unique_ptr<DirectoryLister> makeLister(int32_t pollMillis = 1000)
    {
        return std::make_unique<DirectoryLister>(
            app,
            [this](DirectoryLister::Listing& listing)
            {
                ++calls;
                last = listing;
            },
            pollMillis);
    }

    // A directory of `count` empty files.
    fs::path bigDirectory(int count)
    {
        const fs::path big = root / "big";
        fs::create_directories(big);
        for (int i = 0; i < count; ++i)
        {
            // Each stream closes before the next one opens, so even 10,000 files need just one
            // descriptor at a time.
            std::ofstream(big / ("file" + std::to_string(i)));
        }
        return big;
    }

    fs::path root;
    LoopApplication app{LoopApplication::ApplicationType::HeadlessDesktop};
    // Written by the callback, which runs inside the posted-task loop on the test's own thread, so
    // neither this nor last needs a lock.
    int calls = 0;
    DirectoryLister::Listing last;
};

TEST_F(DirectoryListerTest, readPutsDirectoriesFirstThenFilesEachByName)
{
    touch(root / "b.txt");
    touch(root / "A.txt");
    fs::create_directories(root / "zeta");
    fs::create_directories(root / "alpha");
    // A link to a directory must sort among the directories. A link to nothing must still be
    // listed, as a file, without failing the whole listing.
    fs::create_directory_symlink(root / "zeta", root / "link-to-dir");
    fs::create_symlink(root / "gone", root / "broken-link");

    // Calls the reading step directly, with no thread; the predicate keeps answering true, so the
    // read runs to its end.
    const DirectoryLister::Listing listing = DirectoryLister::read(root, [] { return true; });

    ASSERT_FALSE(listing.failed);
    std::vector<std::pair<std::u16string, bool>> seen;
    for (const DirectoryLister::Entry& entry : listing.entries)
    {
        seen.emplace_back(entry.name, entry.directory);
    }
    const std::vector<std::pair<std::u16string, bool>> expected{{u"alpha", true},  {u"link-to-dir", true},
                                                                {u"zeta", true},   {u"A.txt", false},
                                                                {u"b.txt", false}, {u"broken-link", false}};
    EXPECT_EQ(seen, expected);
}

TEST_F(DirectoryListerTest, aFileWhereTheDirectoryShouldBeFailsWithAReason)
{
    touch(root / "not-a-dir");
    // Both paths fail even for root, whom permission bits would not keep from reading a directory.
    for (const fs::path& path : {root / "not-a-dir", root / "missing"})
    {
        const DirectoryLister::Listing listing = DirectoryLister::read(path, [] { return true; });
        EXPECT_TRUE(listing.failed) << path;
        EXPECT_FALSE(listing.error.empty()) << path;
        EXPECT_TRUE(listing.entries.empty()) << path;
    }
}

TEST_F(DirectoryListerTest, aListingArrivesAsOnePostedTaskOnTheMainThread)
{
    touch(root / "one");
    std::thread::id ranOn;
    // Built by hand instead of by makeLister, because this callback also records the thread it
    // runs on.
    auto lister = std::make_unique<DirectoryLister>(app,
                                                    [&](DirectoryLister::Listing& listing)
                                                    {
                                                        ++calls;
                                                        last = listing;
                                                        ranOn = std::this_thread::get_id();
                                                    });
    lister->list(root);

    // Waits until the task is queued but does not run it. That calls is still 0 afterwards shows
    // that the listing thread does not call the handler itself.
    ASSERT_TRUE(app.waitForPosted());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(app.runPosted(), 1u);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(last.directory, root);
    ASSERT_EQ(last.entries.size(), 1u);
    EXPECT_EQ(last.entries[0].name, u"one");
}

TEST_F(DirectoryListerTest, onlyTheNewestRequestIsHandedOver)
{
    fs::create_directories(root / "first");
    fs::create_directories(root / "second");
    auto lister = makeLister();
    lister->list(root / "first");
    lister->list(root / "second");
    ASSERT_TRUE(app.loopUntil([&] { return calls > 0; }));
    // Keeps looping after the first delivery, so a late hand-over of "first" would raise calls to
    // 2.
    app.loopFor(std::chrono::milliseconds(50));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(last.directory, root / "second");
}

TEST_F(DirectoryListerTest, aChangeInTheWatchedDirectoryListsItAgain)
{
    auto lister = makeLister(50);
    lister->list(root);
    // The empty listing must be in before the file is made; otherwise the first listing could
    // already hold it and the watcher would not be tested.
    ASSERT_TRUE(app.loopUntil([&] { return calls == 1; }));
    EXPECT_TRUE(last.entries.empty());
    // At once: a change before the watcher's first look counts too.
    touch(root / "new.lumcode");
    // Waits for the entry and not for a second call, so the number of refreshes does not matter.
    ASSERT_TRUE(app.loopUntil([&] { return !last.entries.empty(); }));
    EXPECT_EQ(last.entries[0].name, u"new.lumcode");
}

// Each way of ending a lister, in the middle of a listing of 10,000 entries.
struct StopCase
{
    const char* name;
    // Takes the owning pointer by reference so that a case can destroy the lister. The cases
    // capture nothing, which lets their lambdas convert to this plain function pointer.
    void (*end)(std::unique_ptr<DirectoryLister>& lister, LoopApplication& app);
};

void PrintTo(const StopCase& stopCase, std::ostream* out)
{
    *out << stopCase.name;
}

class DirectoryListerStops : public DirectoryListerTest, public ::testing::WithParamInterface<StopCase>
{
};

TEST_P(DirectoryListerStops, duringALargeListingCallsNothingAfterwardsAndLeavesNoThread)
{
    const fs::path big = bigDirectory(10000);
    auto lister = makeLister(10);
    lister->list(big);
    // The test runs no loop between list and this call, so a listing that finished early would
    // still be waiting in the queue.
    GetParam().end(lister, app);

    // Checked with no wait in between: ending the lister must have finished its threads before it
    // returns. The loop after it then gives any leftover task time to show itself.
    EXPECT_EQ(chooserThreads(), 0u);
    app.loopFor(std::chrono::milliseconds(100));
    EXPECT_EQ(calls, 0);
}

// GoogleTest adds the case's name to the test's name, so the names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Ends, DirectoryListerStops,
    ::testing::Values(StopCase{"stop", [](std::unique_ptr<DirectoryLister>& lister, LoopApplication&)
                               { lister->stop(); }},
                      StopCase{"destroy", [](std::unique_ptr<DirectoryLister>& lister, LoopApplication&)
                               { lister.reset(); }},
                      StopCase{"applicationDispose",
                               [](std::unique_ptr<DirectoryLister>& lister, LoopApplication& app)
                               {
                                   // Here nobody calls the lister: it has to learn of the
                                   // application's end by itself, and the object lives on in the
                                   // stopped state.
                                   app.closeLastWindow();
                                   EXPECT_TRUE(lister->isStopped());
                               }}),
    [](const ::testing::TestParamInfo<StopCase>& param) { return std::string(param.param.name); });

TEST_F(DirectoryListerTest, aFinishedListingStillQueuedWhenStoppedIsDropped)
{
    auto lister = makeLister();
    lister->list(root);
    ASSERT_TRUE(app.waitForPosted());
    lister->stop();
    // Stopping does not take the task out of the queue. It still runs and is counted, but must
    // find the lister stopped and call nothing.
    EXPECT_EQ(app.runPosted(), 1u);
    EXPECT_EQ(calls, 0);
    // Stopping twice and listing after a stop do nothing.
    lister->stop();
    lister->list(root);
    app.loopFor(std::chrono::milliseconds(20));
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace zid
