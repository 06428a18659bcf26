#include "match/MatchLoop.hpp"

#include "match/KeepAlive.hpp"
#include "utils/Errors.hpp"
#include "utils/ThreadName.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <utility>

namespace skyloftball::server
{

namespace
{

// Epoll tags of the loop's own files, between the listener's and its sessions'.
constexpr uint64_t WAKE_TAG = 1;
constexpr uint64_t TIMER_TAG = 2;
constexpr uint64_t STEP_TAG = 3;
static_assert(DtlsListener::LISTENER_TAG < WAKE_TAG && STEP_TAG < DtlsListener::FIRST_SESSION_TAG);

constexpr long TICK_NANOS = 50'000'000;

// Events a wait of the loop takes at most. A step that falls due while a batch is handled waits
// for the rest of it, so batches are short: at 500 live matches a batch of 64 held the step's p99
// lateness at 2 to 3 ms, one of 16 under 1 ms, and for less CPU, since 16 sessions' records are
// read on the loop without waking a step thread (StepThreads::CHUNK).
constexpr size_t EVENTS_PER_WAIT = 16;

} // namespace

MatchLoop::MatchLoop(Store& s, const SecretKey& key, MatchServerOptions o)
    : store(s), handler(s, key, o.noticeClock), options(std::move(o)),
      listener(
          options, counts,
          DtlsListener::Events{[this](uint64_t session, std::string_view text, Clock::time_point received)
                               { return arrived(session, text, received); },
                               [this](uint64_t session) { closed(session); }}),
      push(options, counts,
           NoticePush::Links{
               [this](uint64_t session, std::string_view text) { return listener.send(session, text); },
               [this](uint64_t session) { return listener.isOpen(session); },
               [this](NoticePush::Marks marks) { return pool.submit(StoreJob::marking(std::move(marks))); },
               [this](AccountId recipient, int64_t id)
               { return pool.submit(StoreJob::finishing(recipient, id)); }}),
      pool(s, handler, options.storeQueue), lobbies(s, options),
      live(
          s, [this](AccountId to, std::string_view text) { sendTo(to, text); },
          options.stepThreads != 0 ? options.stepThreads : StepThreads::cores()),
      senders(handler, live, lobbies, options.identityRecheck)
{
    live.setTournaments(options.tournaments);
    // The loop waits in the step while its threads send: sendTo only reads the tables then.
    live.setSharedSend([this](AccountId to, std::string_view text) { sendTo(to, text); });
}

MatchLoop::~MatchLoop()
{
    release();
}

void MatchLoop::log(const std::string& line)
{
    if (options.log)
    {
        options.log(line);
    }
}

void MatchLoop::release()
{
    listener.release();
    steps.release();
    for (int* fd : {&epollFd, &wakeFd, &timerFd})
    {
        if (*fd >= 0)
        {
            ::close(*fd);
        }
        *fd = -1;
    }
}

void MatchLoop::watch(int fd, uint64_t tag)
{
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = tag;
    if (::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event) != 0)
    {
        throw zid::IoError(std::string("cannot watch a socket: ") + std::strerror(errno));
    }
}

void MatchLoop::start()
{
    epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    if (epollFd < 0)
    {
        throw zid::IoError(std::string("cannot make the event loop: ") + std::strerror(errno));
    }
    listener.open(epollFd);
    wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    timerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (wakeFd < 0 || timerFd < 0)
    {
        throw zid::IoError(std::string("cannot make the event loop: ") + std::strerror(errno));
    }
    itimerspec tick{};
    tick.it_interval.tv_nsec = TICK_NANOS;
    tick.it_value.tv_nsec = TICK_NANOS;
    ::timerfd_settime(timerFd, 0, &tick, nullptr);
    watch(wakeFd, WAKE_TAG);
    watch(timerFd, TIMER_TAG);
    if (!options.manualSteps)
    {
        steps.open(epollFd, STEP_TAG);
    }
    lobbies.start([this](const LiveMatchSetup& start) { post([this, start] { startLive(start); }); },
                  [this] { wake(); });
    pool.start(
        options.storeWorkers,
        [this](uint64_t session, DatagramResult& result) { lobbies.arrived(session, result); },
        [this] { wake(); });
    loop = std::thread(
        [this]
        {
            zid::nameCurrentThread("MatchLoop");
            run();
        });
    started = true;
}

void MatchLoop::stop()
{
    if (!started)
    {
        return;
    }
    started = false;
    stopping = true;
    wake();
    loop.join();
    pool.stop();
    lobbies.stop();
    release();
}

void MatchLoop::wake() const
{
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd, &one, sizeof one);
}

void MatchLoop::run()
{
    std::array<epoll_event, EVENTS_PER_WAIT> events{};
    while (!stopping)
    {
        int n = ::epoll_wait(epollFd, events.data(), static_cast<int>(events.size()), -1);
        if (n < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            log(std::string("skyloftball-server: match loop stopped: ") + std::strerror(errno));
            break;
        }
        // A step that is due goes before the batch's reads (which epoll lists in no order of
        // time anyway), so that a busy loop steps on time.
        bool stepListed = false;
        for (int i = 0; i < n; ++i)
        {
            if (events[static_cast<size_t>(i)].data.u64 == STEP_TAG)
            {
                std::swap(events[0], events[static_cast<size_t>(i)]);
                stepListed = true;
                break;
            }
        }
        // With more sockets readable than a batch holds, epoll hands them out in turn and the
        // step timer waits behind them (level-triggered sockets queue up again after each
        // batch): a step due by the clock runs now (its timer's read finds the expiration).
        if (!stepListed && steps.due(Clock::now()))
        {
            steps.fired([this] { live.step(); }, [this] { return live.helperCpuNanos(); });
        }
        for (int i = 0; i < n && !stopping; ++i)
        {
            const uint64_t tag = events[static_cast<size_t>(i)].data.u64;
            if (tag == DtlsListener::LISTENER_TAG)
            {
                listener.listen();
            }
            else if (tag == WAKE_TAG)
            {
                drainResults();
            }
            else if (tag == TIMER_TAG)
            {
                tick();
            }
            else if (tag == STEP_TAG)
            {
                steps.fired([this] { live.step(); }, [this] { return live.helperCpuNanos(); });
            }
            else
            {
                readableTags.push_back(tag);
            }
        }
        if (!readableTags.empty())
        {
            listener.readable(readableTags, [this](size_t count, const std::function<void(size_t)>& work)
                              { live.threads().run(count, work); });
            readableTags.clear();
        }
        if (senders.hasRechecks())
        {
            senders.flushRechecks(pool);
        }
    }
    listener.closeAll();
    push.clear();
    playSession.clear();
    senders.clear();
}

bool MatchLoop::arrived(uint64_t session, std::string_view text, Clock::time_point received)
{
    if (text == KEEP_ALIVE)
    {
        listener.send(session, KEEP_ALIVE);
        return true;
    }
    if (std::optional<DatagramResult> play = senders.readHere(session, text, received))
    {
        StoreDone d{session, std::move(*play), true, {}, received};
        done(d);
        return true;
    }
    if (!pool.submit(StoreJob::datagram(session, std::string(text), received)))
    {
        return false;
    }
    senders.sentToPool(session);
    return true;
}

void MatchLoop::closed(uint64_t session)
{
    senders.closed(session);
    push.sessionClosed(session);
    std::erase_if(playSession, [&](const auto& entry) { return entry.second == session; });
}

void MatchLoop::drainResults()
{
    uint64_t value = 0;
    [[maybe_unused]] ssize_t n = ::read(wakeFd, &value, sizeof value);
    runTasks();
    lobbies.takeOutbox(lobbyTexts);
    pool.take(ready);
    for (const auto& [session, text] : lobbyTexts)
    {
        listener.send(session, text);
    }
    for (StoreDone& d : ready)
    {
        if (d.datagram)
        {
            senders.checked(d, listener.isOpen(d.session));
        }
        if (!d.recheck)
        {
            done(d);
        }
    }
    ready.clear();
    // New notices go out at once, after the answers; their repeats follow the timer.
    push.sendFresh(Clock::now());
}

void MatchLoop::done(StoreDone& d)
{
    if (d.datagram)
    {
        counts.add([&](MatchCounters& c) { ++c.dropped[static_cast<size_t>(d.result.dropped)]; });
    }
    if (d.result.dropped == DropReason::StoreFailed)
    {
        const auto now = Clock::now();
        if (!storeLogged || now - lastStoreLog >= std::chrono::minutes(1))
        {
            storeLogged = true;
            lastStoreLog = now;
            log("skyloftball-server: the store failed; match datagrams go unanswered until it works");
        }
    }
    if (!d.marked.empty())
    {
        push.marked(d.marked);
    }
    if (!d.datagram || d.result.dropped != DropReason::None)
    {
        return;
    }
    if (options.accepted)
    {
        options.accepted(d.result);
    }
    if (d.result.sender != 0)
    {
        listener.shown(d.session, d.result.sender);
    }
    const bool open = listener.isOpen(d.session);
    if (open)
    {
        push.arrived(d.session, d.result, d.received);
    }
    if (d.result.kind == DatagramKind::MatchPlay)
    {
        if (open)
        {
            playSession[d.result.sender] = d.session;
        }
        live.play(d.result.sender, d.result);
        if (d.result.input || d.result.forfeit)
        {
            counts.add([](MatchCounters& c) { ++c.playRouted; });
        }
    }
    // The answers sent to others ride on the pushes; what is queued reaches those online.
    for (QueuedNotice& q : d.result.queued)
    {
        push.offer(q.recipient, std::move(q.notice), Clock::now());
    }
    for (const auto& [account, id] : d.result.withdrawn)
    {
        push.withdraw(account, id);
    }
    if (!d.result.answer.empty() && listener.send(d.session, d.result.answer))
    {
        counts.add([](MatchCounters& c) { ++c.answered; });
    }
}

void MatchLoop::post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> held(tasksLock);
        tasks.push_back(std::move(task));
    }
    wake();
}

void MatchLoop::runTasks()
{
    std::vector<std::function<void()>> due;
    {
        std::lock_guard<std::mutex> held(tasksLock);
        due.swap(tasks);
    }
    for (auto& task : due)
    {
        task();
    }
}

// A match that cannot start (deleted or ended meanwhile, gone, a bad size, the store failing)
// is logged once; one that is live already is not news.
bool MatchLoop::startLive(const LiveMatchSetup& start)
{
    const bool already = live.find(start.match) != nullptr;
    const bool ok = live.start(start);
    if (ok)
    {
        lobbies.closeStarted(start.match);
    }
    if (!ok && !already)
    {
        log("skyloftball-server: match " + std::to_string(start.match) +
            " did not start: it is deleted, ended or unknown, its team size is not 2 to 7, or the store "
            "failed");
    }
    return ok;
}

void MatchLoop::sendTo(AccountId account, std::string_view text)
{
    auto p = playSession.find(account);
    listener.send(p != playSession.end() ? p->second : push.sessionOf(account), text);
}

void MatchLoop::tick()
{
    uint64_t expirations = 0;
    [[maybe_unused]] ssize_t n = ::read(timerFd, &expirations, sizeof expirations);
    const auto now = Clock::now();
    push.tick(now);
    listener.tick(now);
    senders.tick(now);
}

} // namespace skyloftball::server
