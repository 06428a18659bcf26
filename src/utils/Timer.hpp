#pragma once

// Runs small units of work (Timer::Task) after a delay, once or repeatedly, on the application's
// main thread.
//
// One background thread named "Timer", shared by the process and created on first need, keeps
// the time: it finds the due tasks, hands them to the main thread as one posted runnable per
// batch (Application::postRunnable) and sleeps until the next due time, at most 5000 ms. Only the
// main thread runs a task's work, so tasks may touch the scene graph and GL state. The thread
// follows the application's life cycle: while paused no task falls due, and on resume every due
// time moves later by the length of the pause. When the application disposes it (last window
// closed) the thread is stopped and joined; a later request starts a new thread with a new shared
// timer.
//
// Times are milliseconds of the monotonic clock (std::chrono::steady_clock, nanoseconds divided
// by 1,000,000). Seconds given by callers are floats, multiplied by 1000 in single precision and
// truncated toward zero, saturating; due times saturate too, so a huge delay never falls due
// instead of wrapping into the past.
//
// Locks, always taken in this order: the class-wide timer lock (re-entrant; guards the shared
// thread, every thread's timer list and pause time, and the thread's sleep) -> a timer's lock ->
// a task's lock -> the thread's posted-task list lock -> the application's runnable list.
//
// Ownership: tasks and timers made by callers belong to the callers; a timer and the timer
// thread hold plain references to them, which their destructors withdraw (a destroyed task is
// cancelled first, a destroyed timer unschedules its tasks). The shared timer belongs to its
// thread object. Ended thread objects are kept until the process ends, because runnables already
// queued in an application and tasks still naming the shared timer may refer to them; their
// platform threads are joined.

#include "LifecycleListener.hpp"
#include "Runnable.hpp"
#include "utils/Array.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace zid
{

class Application;
class Files;

class Timer
{
public:
    class Task;
    class TimerThread;

    // An empty timer, registered with the shared thread (start()).
    Timer();
    // Unschedules every task still scheduled here and leaves the thread's timer list.
    virtual ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // The class-wide shared timer, owned by the shared thread; made on first request. When the
    // thread is replaced the new thread gets a new shared timer.
    static Timer& instance();
    // The shared thread, made on first need and replaced when the file service installed in Zid
    // is no longer the one it was made under (a new application run).
    static TimerThread& thread();
    // `instance().scheduleTask(task, delaySeconds, 0, 0)`: runs once.
    static Task& schedule(Task& task, float delaySeconds);
    // `instance().scheduleTask(task, delaySeconds, intervalSeconds, -1)`: repeats until cancelled.
    static Task& schedule(Task& task, float delaySeconds, float intervalSeconds);
    // The timer's clock: the monotonic clock in milliseconds.
    static int64_t nowMillis() noexcept;

    Task& scheduleTask(Task& task, float delaySeconds);
    Task& scheduleTask(Task& task, float delaySeconds, float intervalSeconds);
    // Schedules the task on this timer: first due after `delaySeconds`, then every
    // `intervalSeconds` for `repeatCount` more runs (-1: until cancelled). A delay scheduled while
    // the application is paused counts from the resume. A repeating task with an interval of 0 or
    // less runs once per hand-over to the main thread: it is handed over again only after the
    // main thread has taken the previous hand-over, so the thread never spins on it.
    // Throws ArgumentError "The same task may not be scheduled twice." when the task
    // already has an owning timer (nothing changes).
    Task& scheduleTask(Task& task, float delaySeconds, float intervalSeconds, int32_t repeatCount);

    // Registers this timer with the shared thread; nothing when it is registered already.
    void start();
    // Moves every due time of this timer later.
    void delay(int64_t delayMillis);
    // One pass over this timer's tasks at `timeMillis`, handing due tasks to `thread`; returns
    // `waitMillis` lowered to the time until the next due time. Called by the timer thread only,
    // holding the timer lock.
    int64_t update(TimerThread& thread, int64_t timeMillis, int64_t waitMillis);

private:
    friend class Task;
    friend class TimerThread;

    // Guards `tasks`.
    std::mutex lock;
    // Scheduled tasks; removal moves the last task into the freed slot.
    Array<Task*> tasks;
};

// A unit of work run on the main thread. Derive and supply run(). Created while an application is
// installed in Zid; its posted runnables carry the task to the main thread.
class Timer::Task
{
public:
    // Throws StateError "Zid.app not available." when Zid::app is null.
    Task();
    // Cancels the task (without creating a timer thread) and withdraws it from a batch the main
    // thread is running, so no reference to it outlives it.
    virtual ~Task();
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // The work; called on the main thread, holding no timer lock.
    virtual void run() = 0;
    // Unschedules the task from any state and withdraws a hand-over the main thread has not taken
    // yet. Creates and starts the shared thread when none exists. Derived tasks may extend it.
    virtual void cancel();
    // Whether the task has an owning timer; read without a lock.
    bool isScheduled() const noexcept;
    // When the task is next due (the last due time after a hand-over); 0 after a cancel.
    int64_t getExecuteTimeMillis() const;

    // The application current in Zid when the task was made.
    Application* const app;

private:
    friend class Timer;
    friend class TimerThread;

    // Under the task's lock: executeTimeMillis = 0, timer = none.
    void reset();
    // Removes the task from wherever it is referenced; `createThread` as cancel() does.
    void withdraw(bool createThread);

    // Guards the three timing fields.
    mutable std::mutex lock;
    int64_t executeTimeMillis = 0;
    int64_t intervalMillis = 0;
    // Runs still to come after the next one: 0 = last, > 0 counted down, < 0 until cancelled.
    int32_t repeatCount = 0;
    // The owning timer while scheduled; published atomically because isScheduled reads it
    // without a lock.
    std::atomic<Timer*> timer{nullptr};
};

// The shared thread's state and body; a lifecycle listener of the application it was made under.
// Its lifecycle hooks come on the main thread; the hand-over functions as documented.
class Timer::TimerThread : public LifecycleListener
{
public:
    TimerThread(const TimerThread&) = delete;
    TimerThread& operator=(const TimerThread&) = delete;
    ~TimerThread() override;

    // Stops advancing timers: no task falls due until resume().
    void pause() override;
    // Moves every due time later by the length of the pause, then runs again.
    void resume() override;
    // Drops pending hand-overs, stops being the shared thread, forgets its timers, wakes the
    // thread so that it ends, unregisters from the application and, unless called on the timer
    // thread itself or inside the timer lock, joins the ended platform threads. Idempotent; also
    // called by the thread itself on every way out of its body.
    void dispose() override;

    // Queues a due task for the main thread; posts one runnable when the queue was empty. Called
    // on the timer thread under the task's lock.
    void addPostedTask(Task& task);
    // Removes every queued hand-over of that very task.
    void removePostedTask(Task& task);
    // Main thread: takes the queued tasks and runs each, in the order they fell due, holding no
    // lock. An error from a task ends the batch (the rest of it is dropped) and reaches the
    // caller.
    void runPostedTasks();

private:
    friend class Timer;
    friend class Task;

    // Made by Timer::thread() under the timer lock.
    TimerThread();
    // The thread's body: passes until this object is no longer the shared thread.
    void run();
    // addPostedTask that, with `wake`, also asks runPostedTasks to wake the thread.
    void addPostedTask(Task& task, bool wake);
    // Whether a hand-over of the task is waiting (then also asks runPostedTasks to wake the
    // thread); caller holds the task's lock.
    bool isPosted(const Task& task);
    // Nulls the task's entries in the batch being run (main thread).
    void forgetRunning(const Task* task) noexcept;
    // Joins the platform thread unless it is the calling thread.
    void join();
    // Joins the platform threads of every thread object that is no longer the shared one.
    static void joinEnded();

    // Stops and joins every timer thread when the process ends normally.
    struct ExitJoin;

    // Identifies the application run the thread belongs to.
    Files* const files;
    Application* const app;
    // The started timers this thread advances (timer lock).
    Array<Timer*> instances;
    // The shared timer, made on first request.
    std::unique_ptr<Timer> instance;
    // When the application was paused; 0 = running (timer lock).
    int64_t pauseTimeMillis = 0;
    // Guards postedTasks and wakeOnTake.
    std::mutex postedLock;
    // Due tasks waiting for the main thread; a task may appear more than once.
    Array<Task*> postedTasks;
    // Set when a zero-interval task waits to be handed over again once the main thread takes the
    // batch; runPostedTasks then wakes the thread.
    bool wakeOnTake = false;
    // The batch being run; main thread only.
    Array<Task*> runTasks;
    // What is posted to the application; calls runPostedTasks().
    Runnable runPostedTasks_;
    // Whether the lifecycle listener is registered (timer lock).
    bool registered = false;
    // Guards joining of `platformThread`.
    std::mutex joinLock;
    std::thread platformThread;
};

} // namespace zid
