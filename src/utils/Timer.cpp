#include "utils/Timer.hpp"

#include "Application.hpp"
#include "Zid.hpp"
#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cxxabi.h>
#include <iostream>
#include <limits>
#include <pthread.h>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace zid
{
namespace
{

// The class-wide state. Never destroyed: tasks and timers destroyed during static destruction
// still find a valid lock.
struct TimerState
{
    std::recursive_mutex lock;
    std::condition_variable_any condition;
    // The shared thread, or none.
    Timer::TimerThread* thread = nullptr;
    // Every thread object made, kept until the process ends.
    std::vector<std::unique_ptr<Timer::TimerThread>> threads;
};

TimerState& state()
{
    static TimerState* const s = new TimerState();
    return *s;
}

// How often the calling thread holds the timer lock; a thread inside it must not join a timer
// thread, which needs the lock to end.
thread_local int timerLockDepth = 0;
// Set on timer threads, which never join one another.
thread_local bool onTimerThread = false;

class TimerLock
{
public:
    TimerLock() : s(state())
    {
        s.lock.lock();
        ++timerLockDepth;
    }
    ~TimerLock()
    {
        --timerLockDepth;
        s.lock.unlock();
    }
    TimerLock(const TimerLock&) = delete;
    TimerLock& operator=(const TimerLock&) = delete;

private:
    TimerState& s;
};

int64_t saturatingAdd(int64_t a, int64_t b) noexcept
{
    int64_t result = 0;
    if (__builtin_add_overflow(a, b, &result))
    {
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return result;
}

int64_t saturatingSub(int64_t a, int64_t b) noexcept
{
    int64_t result = 0;
    if (__builtin_sub_overflow(a, b, &result))
    {
        return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return result;
}

// Seconds to milliseconds: the product in single precision, truncated toward zero, saturating.
int64_t toMillis(float seconds) noexcept
{
    return toLong(seconds * 1000.0f);
}

// The full name of an object's dynamic type ("zid::Timer").
std::string fullTypeName(const std::type_info& type)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
    std::free(demangled);
    return name;
}

Application* requireApp()
{
    if (Zid::app == nullptr)
    {
        throw StateError("Zid.app not available.");
    }
    return Zid::app;
}

} // namespace

struct Timer::TimerThread::ExitJoin
{
    ExitJoin() = default;
    ExitJoin(const ExitJoin&) = delete;
    ExitJoin& operator=(const ExitJoin&) = delete;
    ~ExitJoin()
    {
        TimerState& s = state();
        std::vector<TimerThread*> all;
        {
            TimerLock timerLock;
            s.thread = nullptr;
            for (const auto& t : s.threads)
            {
                // The application may be gone already: leave its listener list alone.
                t->registered = false;
                {
                    std::lock_guard posted(t->postedLock);
                    t->postedTasks.clear();
                }
                t->instances.clear();
                all.push_back(t.get());
            }
            s.condition.notify_all();
        }
        for (TimerThread* t : all)
        {
            t->join();
        }
    }
};

// ---- Timer

Timer::Timer() : tasks(false, 8)
{
    start();
}

Timer::~Timer()
{
    TimerLock timerLock;
    for (const auto& t : state().threads)
    {
        t->instances.removeValue(this, true);
    }
    std::lock_guard guard(lock);
    for (int32_t i = 0; i < tasks.size; ++i)
    {
        tasks.items[i]->reset();
    }
    tasks.clear();
}

Timer& Timer::instance()
{
    TimerLock timerLock;
    TimerThread& t = thread();
    if (t.instance == nullptr)
    {
        t.instance = std::make_unique<Timer>();
    }
    return *t.instance;
}

Timer::TimerThread& Timer::thread()
{
    TimerLock timerLock;
    TimerState& s = state();
    if (s.thread == nullptr || s.thread->files != Zid::files)
    {
        if (s.thread != nullptr)
        {
            s.thread->dispose();
        }
        // Made before the first thread starts, so it is destroyed (and joins) after every user.
        static TimerThread::ExitJoin exitJoin;
        s.threads.reserve(s.threads.size() + 1);
        s.threads.push_back(std::unique_ptr<TimerThread>(new TimerThread()));
        s.thread = s.threads.back().get();
    }
    return *s.thread;
}

Timer::Task& Timer::schedule(Task& task, float delaySeconds)
{
    return instance().scheduleTask(task, delaySeconds, 0, 0);
}

Timer::Task& Timer::schedule(Task& task, float delaySeconds, float intervalSeconds)
{
    return instance().scheduleTask(task, delaySeconds, intervalSeconds, -1);
}

int64_t Timer::nowMillis() noexcept
{
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<int64_t>(nanos.count()) / 1000000;
}

Timer::Task& Timer::scheduleTask(Task& task, float delaySeconds)
{
    return scheduleTask(task, delaySeconds, 0, 0);
}

Timer::Task& Timer::scheduleTask(Task& task, float delaySeconds, float intervalSeconds)
{
    return scheduleTask(task, delaySeconds, intervalSeconds, -1);
}

Timer::Task& Timer::scheduleTask(Task& task, float delaySeconds, float intervalSeconds, int32_t repeatCount)
{
    TimerLock timerLock;
    const TimerThread& t = thread();
    {
        std::lock_guard guard(lock);
        std::lock_guard taskGuard(task.lock);
        if (task.timer.load() != nullptr)
        {
            throw ArgumentError("The same task may not be scheduled twice.");
        }
        // Added first: a failed growth leaves the task untouched.
        tasks.add(&task);
        task.timer.store(this);
        const int64_t now = nowMillis();
        int64_t execute = saturatingAdd(now, toMillis(delaySeconds));
        if (t.pauseTimeMillis > 0)
        {
            // The resume adds the whole pause back, so the delay counts from the resume.
            execute = saturatingSub(execute, now - t.pauseTimeMillis);
        }
        task.executeTimeMillis = execute;
        task.intervalMillis = toMillis(intervalSeconds);
        task.repeatCount = repeatCount;
    }
    state().condition.notify_all();
    return task;
}

void Timer::start()
{
    TimerLock timerLock;
    TimerThread& t = thread();
    if (t.instances.contains(this, true))
    {
        return;
    }
    t.instances.add(this);
    state().condition.notify_all();
}

void Timer::delay(int64_t delayMillis)
{
    std::lock_guard guard(lock);
    for (int32_t i = 0; i < tasks.size; ++i)
    {
        Task* task = tasks.items[i];
        std::lock_guard taskGuard(task->lock);
        task->executeTimeMillis = saturatingAdd(task->executeTimeMillis, delayMillis);
    }
}

int64_t Timer::update(TimerThread& thread, int64_t timeMillis, int64_t waitMillis)
{
    std::lock_guard guard(lock);
    for (int32_t i = 0, n = tasks.size; i < n; ++i)
    {
        Task* task = tasks.items[i];
        std::lock_guard taskGuard(task->lock);
        if (task->executeTimeMillis > timeMillis)
        {
            waitMillis = std::min(waitMillis, task->executeTimeMillis - timeMillis);
            continue;
        }
        bool wakeOnTake = false;
        if (task->repeatCount == 0)
        {
            task->timer.store(nullptr);
            // The last task moves into slot i, which is examined again.
            tasks.removeIndex(i);
            --i;
            --n;
        }
        else
        {
            if (task->intervalMillis <= 0)
            {
                // Handed over again only once the main thread has taken the last hand-over,
                // which then wakes this thread: once per batch, never a busy loop.
                if (thread.isPosted(*task))
                {
                    continue;
                }
                wakeOnTake = true;
            }
            else
            {
                waitMillis = std::min(waitMillis, task->intervalMillis);
            }
            // Counts from this pass, so a late pass runs the task once and skips missed periods.
            task->executeTimeMillis = saturatingAdd(timeMillis, task->intervalMillis);
            if (task->repeatCount > 0)
            {
                --task->repeatCount;
            }
        }
        thread.addPostedTask(*task, wakeOnTake);
    }
    return waitMillis;
}

// ---- Timer::Task

Timer::Task::Task() : app(requireApp())
{
}

Timer::Task::~Task()
{
    withdraw(false);
}

void Timer::Task::cancel()
{
    withdraw(true);
}

void Timer::Task::withdraw(bool createThread)
{
    TimerLock timerLock;
    TimerState& s = state();
    if (createThread)
    {
        Timer::thread().removePostedTask(*this);
    }
    else
    {
        // Destruction: every thread object may still hold the task in a batch.
        for (const auto& t : s.threads)
        {
            t->removePostedTask(*this);
            t->forgetRunning(this);
        }
    }
    Timer* owner = timer.load();
    if (owner != nullptr)
    {
        std::lock_guard guard(owner->lock);
        owner->tasks.removeValue(this, true);
    }
    reset();
}

bool Timer::Task::isScheduled() const noexcept
{
    return timer.load() != nullptr;
}

int64_t Timer::Task::getExecuteTimeMillis() const
{
    std::lock_guard guard(lock);
    return executeTimeMillis;
}

void Timer::Task::reset()
{
    std::lock_guard guard(lock);
    executeTimeMillis = 0;
    timer.store(nullptr);
}

// ---- Timer::TimerThread

Timer::TimerThread::TimerThread()
    : files(Zid::files), app(Zid::app), instances(true, 1), postedTasks(true, 2), runTasks(true, 2)
{
    runPostedTasks_ = [this] { runPostedTasks(); };
    // Without an application there is nothing to follow; the thread still runs.
    if (app != nullptr)
    {
        app->addLifecycleListener(this);
        registered = true;
    }
    resume();
    try
    {
        platformThread = std::thread([this] { run(); });
    }
    catch (...)
    {
        if (registered)
        {
            registered = false;
            app->removeLifecycleListener(this);
        }
        throw;
    }
    pthread_setname_np(platformThread.native_handle(), "Timer");
}

Timer::TimerThread::~TimerThread()
{
    join();
}

void Timer::TimerThread::run()
{
    onTimerThread = true;
    TimerState& s = state();
    try
    {
        while (true)
        {
            std::unique_lock held(s.lock);
            if (s.thread != this || files != Zid::files)
            {
                break;
            }
            int64_t wait = 5000;
            if (pauseTimeMillis == 0)
            {
                const int64_t now = nowMillis();
                for (int32_t i = 0, n = instances.size; i < n && i < instances.size; ++i)
                {
                    Timer* timer = instances.items[i];
                    try
                    {
                        wait = timer->update(*this, now, wait);
                    }
                    catch (...)
                    {
                        throw ZidRuntimeException("Task failed: " + fullTypeName(typeid(*timer)),
                                                  std::current_exception());
                    }
                }
            }
            if (s.thread != this || files != Zid::files)
            {
                break;
            }
            if (wait > 0)
            {
                // A spurious or early wake-up only starts the next pass sooner.
                s.condition.wait_for(held, std::chrono::milliseconds(wait));
            }
        }
    }
    catch (...)
    {
        // Nothing above this frame could take the error: report it as an uncaught error of the
        // thread, then end the thread through dispose() like every other way out, so that the
        // next request starts a new thread.
        printTrace(std::current_exception(), std::cerr);
    }
    dispose();
}

void Timer::TimerThread::pause()
{
    TimerLock timerLock;
    pauseTimeMillis = nowMillis();
    state().condition.notify_all();
}

void Timer::TimerThread::resume()
{
    TimerLock timerLock;
    if (pauseTimeMillis > 0)
    {
        const int64_t span = nowMillis() - pauseTimeMillis;
        for (int32_t i = 0; i < instances.size; ++i)
        {
            instances.items[i]->delay(span);
        }
    }
    pauseTimeMillis = 0;
    state().condition.notify_all();
}

void Timer::TimerThread::dispose()
{
    bool unregister = false;
    {
        TimerLock timerLock;
        TimerState& s = state();
        {
            std::lock_guard posted(postedLock);
            postedTasks.clear();
            wakeOnTake = false;
        }
        if (s.thread == this)
        {
            s.thread = nullptr;
        }
        instances.clear();
        s.condition.notify_all();
        unregister = std::exchange(registered, false);
    }
    if (unregister)
    {
        app->removeLifecycleListener(this);
    }
    if (timerLockDepth == 0 && !onTimerThread)
    {
        joinEnded();
    }
}

void Timer::TimerThread::addPostedTask(Task& task)
{
    addPostedTask(task, false);
}

void Timer::TimerThread::addPostedTask(Task& task, bool wake)
{
    std::lock_guard posted(postedLock);
    if (wake)
    {
        wakeOnTake = true;
    }
    if (postedTasks.size == 0)
    {
        task.app->postRunnable(runPostedTasks_);
    }
    postedTasks.add(&task);
}

void Timer::TimerThread::removePostedTask(Task& task)
{
    std::lock_guard posted(postedLock);
    for (int32_t i = postedTasks.size - 1; i >= 0; --i)
    {
        if (postedTasks.items[i] == &task)
        {
            postedTasks.removeIndex(i);
        }
    }
}

void Timer::TimerThread::runPostedTasks()
{
    bool wake = false;
    {
        std::lock_guard posted(postedLock);
        runTasks.addAll(postedTasks);
        postedTasks.clear();
        wake = std::exchange(wakeOnTake, false);
    }
    if (wake)
    {
        TimerLock timerLock;
        state().condition.notify_all();
    }
    // Emptied on every way out, so a batch ended by an error is not run again with the next one.
    struct ClearOnExit
    {
        Array<Task*>& list;
        ~ClearOnExit() { list.clear(); }
    } clearOnExit{runTasks};
    for (int32_t i = 0, n = runTasks.size; i < n; ++i)
    {
        // A slot is null when its task was destroyed by an earlier task of the batch.
        if (Task* task = runTasks.items[i])
        {
            task->run();
        }
    }
}

bool Timer::TimerThread::isPosted(const Task& task)
{
    std::lock_guard posted(postedLock);
    for (int32_t i = 0; i < postedTasks.size; ++i)
    {
        if (postedTasks.items[i] == &task)
        {
            wakeOnTake = true;
            return true;
        }
    }
    return false;
}

void Timer::TimerThread::forgetRunning(const Task* task) noexcept
{
    for (int32_t i = 0; i < runTasks.size; ++i)
    {
        if (runTasks.items[i] == task)
        {
            runTasks.items[i] = nullptr;
        }
    }
}

void Timer::TimerThread::join()
{
    std::lock_guard guard(joinLock);
    if (platformThread.joinable() && platformThread.get_id() != std::this_thread::get_id())
    {
        platformThread.join();
    }
}

void Timer::TimerThread::joinEnded()
{
    std::vector<TimerThread*> ended;
    {
        TimerLock timerLock;
        TimerState& s = state();
        for (const auto& t : s.threads)
        {
            if (t.get() != s.thread)
            {
                ended.push_back(t.get());
            }
        }
    }
    for (TimerThread* t : ended)
    {
        t->join();
    }
}

} // namespace zid
