#pragma once

// The file chooser's two threads: one lists a directory on request, one looks at the shown
// directory once a second and lists it again when its modification time changes (an entry was
// added, removed or renamed). Each finished listing reaches the main thread as one posted task,
// which hands it to the callback unless the lister has stopped or a newer request came since.
//
// A listing holds the names of the directory's entries, directories first, then files, each group
// in code-unit order of the names; names are turned from the file system's UTF-8 into text, so a
// name that is not UTF-8 shows U+FFFD where its bad bytes were. Symbolic links count as what they
// point to; a broken one counts as a file.
//
// stop() (also run by the destructor and by the application's dispose) asks both threads to end,
// joins them and drops every listing still on its way: a listing of a large directory checks the
// stop flag between entries, so stopping does not wait for it to finish.
//
// Ownership: the lister owns its threads and the state they share with posted tasks (kept alive by
// those tasks until they have run). The callback is the caller's and is only called on the main
// thread. Threads: the constructor, list(), stop() and the destructor belong to the main thread.

#include "LifecycleListener.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zid
{

class Application;

class DirectoryLister : public LifecycleListener
{
public:
    struct Entry
    {
        std::u16string name;
        bool directory = false;
    };

    struct Listing
    {
        std::filesystem::path directory;
        std::vector<Entry> entries;
        // True when the directory could not be read; `error` then says why, `entries` is empty.
        bool failed = false;
        std::u16string error;
        // What the request's prepare step made of the entries on the listing thread (the caller's
        // choice of shown entries, by index, and their labels), and the tag it was asked with.
        std::vector<uint32_t> kept;
        std::vector<std::u16string> labels;
        uint64_t tag = 0;
    };

    using Callback = std::function<void(Listing& listing)>;
    // Runs on the listing thread after a successful read: it may fill `kept` and `labels`.
    using Prepare = std::function<void(Listing& listing)>;

    // Thread names, as process listings show them.
    static constexpr const char* LIST_THREAD = "ChooserList";
    static constexpr const char* WATCH_THREAD = "ChooserWatch";

    // Starts both threads and registers with the application's life cycle. `pollMillis` is the
    // watcher's period.
    DirectoryLister(Application& app, Callback callback, int32_t pollMillis = 1000);
    ~DirectoryLister() override;

    DirectoryLister(const DirectoryLister&) = delete;
    DirectoryLister& operator=(const DirectoryLister&) = delete;

    // Asks for a listing of `directory`, which the watcher then watches; a listing still running
    // for an earlier request is dropped. `prepare` (may be empty) and `tag` serve this listing and
    // the watcher's later ones of the same directory. Nothing after stop().
    void list(const std::filesystem::path& directory, Prepare prepare = {}, uint64_t tag = 0);
    // Ends and joins both threads and drops every pending listing; idempotent.
    void stop();
    bool isStopped() const noexcept { return stopped; }
    // Listers' threads of the whole process that have not yet left their loop: 0 once every lister
    // has stopped, since each thread counts itself out before it ends and stop() joins it. (The
    // system's thread list may show a joined thread a moment longer.)
    static int32_t threadsRunning() noexcept { return running.load(); }

    void pause() override {}
    void resume() override {}
    // The application is going away: stop().
    void dispose() override { stop(); }

    // Reads `directory` into a listing, sorted as above. `keepGoing` is asked between entries;
    // when it says no, the listing ends early (and is dropped by the caller).
    static Listing read(const std::filesystem::path& directory, const std::function<bool()>& keepGoing);

private:
    // What the threads and posted tasks share. `callback` is cleared on the main thread by stop(),
    // and read only there, so a task that runs after stop() finds it empty.
    struct Shared
    {
        std::mutex lock;
        std::condition_variable wake;
        // Written under the lock; atomic so that a running listing can ask without taking it.
        std::atomic<bool> quit = false;
        // Raised by list(); the listing thread takes it.
        bool requested = false;
        std::filesystem::path directory;
        Prepare prepare;
        uint64_t tag = 0;
        // The directory of the last listing handed over and its modification time before it was read.
        std::filesystem::path listedDirectory;
        std::filesystem::file_time_type listedTime{};
        bool listedKnown = false;
        // Counts requests; a listing made for an older one is not handed over.
        std::atomic<uint64_t> generation = 0;
        Callback callback;
    };

    void listLoop();
    void watchLoop(int32_t pollMillis);

    static inline std::atomic<int32_t> running = 0;

    Application& app;
    std::shared_ptr<Shared> shared;
    bool stopped = false;
    std::thread listThread;
    std::thread watchThread;
};

} // namespace zid
