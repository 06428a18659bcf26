#include "kit/DirectoryLister.hpp"

#include "Application.hpp"
#include "backends/desktop/Platform.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <system_error>
#include <utility>

namespace zid
{

namespace fs = std::filesystem;

DirectoryLister::DirectoryLister(Application& app_, Callback callback, int32_t pollMillis)
    : app(app_), shared(std::make_shared<Shared>())
{
    shared->callback = std::move(callback);
    app.addLifecycleListener(this);
    // Counted in before each thread starts and out as the last thing it does.
    running += 2;
    listThread = std::thread(
        [this]
        {
            listLoop();
            --running;
        });
    watchThread = std::thread(
        [this, pollMillis]
        {
            watchLoop(pollMillis);
            --running;
        });
}

DirectoryLister::~DirectoryLister()
{
    stop();
}

void DirectoryLister::list(const fs::path& directory, Prepare prepare, uint64_t tag)
{
    if (stopped)
    {
        return;
    }
    std::lock_guard guard(shared->lock);
    shared->directory = directory;
    shared->prepare = std::move(prepare);
    shared->tag = tag;
    shared->requested = true;
    ++shared->generation;
    shared->wake.notify_all();
}

void DirectoryLister::stop()
{
    if (stopped)
    {
        return;
    }
    stopped = true;
    {
        std::lock_guard guard(shared->lock);
        shared->quit = true;
        shared->wake.notify_all();
    }
    listThread.join();
    watchThread.join();
    // Tasks already posted keep `shared` alive; with no callback they do nothing.
    shared->callback = nullptr;
    app.removeLifecycleListener(this);
}

DirectoryLister::Listing DirectoryLister::read(const fs::path& directory,
                                               const std::function<bool()>& keepGoing)
{
    Listing listing;
    listing.directory = directory;
    std::error_code error;
    fs::directory_iterator it(directory, error);
    if (error)
    {
        listing.failed = true;
        listing.error = fromUtf8(error.message());
        return listing;
    }
    for (const fs::directory_iterator end; it != end; it.increment(error))
    {
        if (error || !keepGoing())
        {
            break;
        }
        std::error_code typeError;
        // Follows links; a broken link or an entry that vanished meanwhile counts as a file.
        const bool directory_ = it->is_directory(typeError);
        listing.entries.push_back(Entry{fromUtf8(it->path().filename().string()), directory_ && !typeError});
    }
    if (error)
    {
        listing.entries.clear();
        listing.failed = true;
        listing.error = fromUtf8(error.message());
        return listing;
    }
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const Entry& a, const Entry& b)
              {
                  if (a.directory != b.directory)
                  {
                      return a.directory;
                  }
                  return a.name < b.name;
              });
    return listing;
}

void DirectoryLister::listLoop()
{
    Platform::system().nameCurrentThread(LIST_THREAD);
    std::shared_ptr<Shared> state = shared;
    std::unique_lock guard(state->lock);
    while (true)
    {
        state->wake.wait(guard, [&] { return state->quit.load() || state->requested; });
        if (state->quit)
        {
            return;
        }
        state->requested = false;
        const fs::path directory = state->directory;
        const Prepare prepare = state->prepare;
        const uint64_t tag = state->tag;
        const uint64_t generation = state->generation;
        guard.unlock();
        std::error_code timeError;
        const fs::file_time_type before = fs::last_write_time(directory, timeError);
        // Read without the lock; a newer request or stop() makes the reading end early.
        auto current = [&] { return !state->quit && state->generation == generation; };
        auto listing = std::make_shared<Listing>(read(directory, current));
        listing->tag = tag;
        if (prepare && !listing->failed && current())
        {
            prepare(*listing);
        }
        guard.lock();
        if (state->quit)
        {
            return;
        }
        if (state->generation != generation)
        {
            continue;
        }
        // What the watcher compares with from now on.
        state->listedDirectory = directory;
        state->listedTime = before;
        state->listedKnown = !timeError;
        // Posted under the lock, so stop() cannot slip between the check above and the post.
        try
        {
            app.postRunnable(
                [state, listing, generation]
                {
                    // Main thread: stop() clears the callback there too, so it needs no lock.
                    if (state->callback && state->generation == generation)
                    {
                        Callback callback = state->callback;
                        callback(*listing);
                    }
                });
        }
        catch (const std::exception&)
        {
            // An application that no longer takes tasks has nobody to show the listing to.
        }
    }
}

void DirectoryLister::watchLoop(int32_t pollMillis)
{
    Platform::system().nameCurrentThread(WATCH_THREAD);
    std::shared_ptr<Shared> state = shared;
    std::unique_lock guard(state->lock);
    while (true)
    {
        state->wake.wait_for(guard, std::chrono::milliseconds(pollMillis),
                             [&] { return state->quit.load(); });
        if (state->quit)
        {
            return;
        }
        if (!state->listedKnown || state->requested || state->listedDirectory != state->directory)
        {
            continue;
        }
        const fs::path directory = state->listedDirectory;
        const fs::file_time_type listedTime = state->listedTime;
        guard.unlock();
        std::error_code error;
        const fs::file_time_type time = fs::last_write_time(directory, error);
        guard.lock();
        if (state->quit)
        {
            return;
        }
        // Compared with the time taken before the last listing read the directory, so a change made
        // while it was read is not missed.
        if (!error && time != listedTime && !state->requested && state->directory == directory &&
            state->listedDirectory == directory)
        {
            state->requested = true;
            ++state->generation;
            state->wake.notify_all();
        }
    }
}

} // namespace zid
