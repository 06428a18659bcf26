#include "match/MatchServer.hpp"

#include "match/DtlsListener.hpp"
#include "match/KeepAlive.hpp"
#include "match/LobbyThread.hpp"
#include "match/NoticePush.hpp"
#include "match/StepTimer.hpp"
#include "match/StorePool.hpp"
#include "utils/Errors.hpp"
#include "utils/ThreadName.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <string_view>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace skyloftball::server
{

namespace
{

using Clock = std::chrono::steady_clock;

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

// The loop: one thread waits with epoll on the listener's sockets, an eventfd (the pool's results,
// the lobbies' datagrams, tasks of other threads and the stop request), a 50 ms timerfd (the
// pushes and the session deadlines) and the 60 Hz step timerfd, and ties the parts together.
struct MatchServer::Impl
{
    Impl(Store& s, const SecretKey& key, MatchServerOptions o)
        : store(s), handler(s, key, o.noticeClock), options(std::move(o)),
          listener(
              options, counts,
              DtlsListener::Events{[this](uint64_t session, std::string_view text, Clock::time_point received)
                                   { return arrived(session, text, received); },
                                   [this](uint64_t session) { closed(session); }}),
          push(options, counts,
               NoticePush::Links{[this](uint64_t session, std::string_view text)
                                 { return listener.send(session, text); },
                                 [this](uint64_t session) { return listener.isOpen(session); },
                                 [this](NoticePush::Marks marks)
                                 { return pool.submit(StoreJob::marking(std::move(marks))); },
                                 [this](AccountId recipient, int64_t id)
                                 { return pool.submit(StoreJob::finishing(recipient, id)); }}),
          pool(s, handler, options.storeQueue), lobbies(s, options),
          live(
              s, [this](AccountId to, std::string_view text) { sendTo(to, text); },
              options.stepThreads != 0 ? options.stepThreads : StepThreads::cores())
    {
        live.setTournaments(options.tournaments);
        // The loop waits in the step while its threads send: sendTo only reads the tables then.
        live.setSharedSend([this](AccountId to, std::string_view text) { sendTo(to, text); });
    }

    Store& store;
    DatagramHandler handler;
    MatchServerOptions options;
    SharedCounters counts;
    DtlsListener listener;
    NoticePush push;
    StorePool pool;
    LobbyThread lobbies;
    LiveMatches live;
    StepTimer steps;
    int epollFd = -1;
    int wakeFd = -1;
    int timerFd = -1;
    std::thread loop;
    std::atomic<bool> stopping{false};
    bool started = false;

    // Owned by the loop thread.
    Clock::time_point lastStoreLog{};
    bool storeLogged = false;
    std::vector<StoreDone> ready;
    LobbyThread::Outbox lobbyTexts;
    // The session each account's newest match play came over (else its presence's).
    std::unordered_map<AccountId, uint64_t> playSession;
    // Per session: the identity the store last accepted over it and when; and its datagrams still
    // with the pool, so that none read on the loop overtakes them.
    struct Known
    {
        std::string identity;
        AccountId account = 0;
        Clock::time_point checked{};
        // A datagram of it is with the pool to renew `checked`.
        bool rechecking = false;
        // The last input or forfeit read here, and what it read as.
        std::string lastText;
        DatagramResult lastPlay;
    };
    std::unordered_map<uint64_t, Known> known;
    std::unordered_map<uint64_t, size_t> withPool;
    // The sessions of this pass of the loop whose sockets are readable.
    std::vector<uint64_t> readableTags;
    // Rechecks of this pass of the loop, handed to the pool together at its end.
    std::vector<StoreJob> rechecks;
    std::vector<uint64_t> recheckSessions;
    // When the loop last told the lobbies that a live match's inputs go on (it stays remembered
    // as started for an hour after that).
    std::unordered_map<MatchId, Clock::time_point> touched;

    // Loop work asked for by other threads (starts, test steps), run after the wake.
    std::mutex tasksLock;
    std::vector<std::function<void()>> tasks;

    ~Impl() { release(); }

    void log(const std::string& line)
    {
        if (options.log)
        {
            options.log(line);
        }
    }

    void release()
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

    void watch(int fd, uint64_t tag)
    {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = tag;
        if (::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event) != 0)
        {
            throw zid::IoError(std::string("cannot watch a socket: ") + std::strerror(errno));
        }
    }

    void start()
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

    void stop()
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

    void wake() const
    {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd, &one, sizeof one);
    }

    void run()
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
            if (!rechecks.empty())
            {
                flushRechecks();
            }
        }
        listener.closeAll();
        push.clear();
        playSession.clear();
        known.clear();
        withPool.clear();
        touched.clear();
    }

    // A datagram read over `session`: a keep-alive is answered at once (KeepAlive.hpp); an input
    // or forfeit of a live match from the identity the store accepted over it lately is read here
    // (halfway through that time, one such datagram also goes to the pool to renew it);
    // everything else goes to the pool. False when the pool's queue is full.
    bool arrived(uint64_t session, std::string_view text, Clock::time_point received)
    {
        if (text == KEEP_ALIVE)
        {
            listener.send(session, KEEP_ALIVE);
            return true;
        }
        if (auto k = known.find(session); k != known.end() && !withPool.contains(session) &&
                                          received - k->second.checked < options.identityRecheck)
        {
            Known& who = k->second;
            // A game repeats its input until the keys change: a text like the last is read alike.
            std::optional<DatagramResult> play;
            if (!who.lastText.empty() && text == who.lastText)
            {
                play = who.lastPlay;
            }
            else
            {
                play = handler.knownPlay(text, who.identity, who.account);
                if (play && (play->input || play->forfeit))
                {
                    who.lastText.assign(text);
                    who.lastPlay = *play;
                    who.lastPlay.identity.clear();
                }
            }
            if (play && (play->input || play->forfeit) && live.find(play->match) != nullptr &&
                (!play->lobby ||
                 (*play->lobby == LobbySignal::What::Input && startedLobby(play->match, received))))
            {
                if (!who.rechecking && received - who.checked >= options.identityRecheck / 2)
                {
                    who.rechecking = true;
                    rechecks.push_back(StoreJob::rechecking(session, std::string(text), received));
                    recheckSessions.push_back(session);
                }
                StoreDone d{session, std::move(*play), true, {}, received};
                done(d);
                return true;
            }
        }
        if (!pool.submit(StoreJob::datagram(session, std::string(text), received)))
        {
            return false;
        }
        ++withPool[session];
        return true;
    }

    // Whether the lobbies know `match` as started; they are told its inputs go on once a second.
    bool startedLobby(MatchId match, Clock::time_point now)
    {
        auto t = touched.find(match);
        if (t != touched.end() && now - t->second < std::chrono::seconds(1))
        {
            return true;
        }
        if (!lobbies.touchStarted(match))
        {
            return false;
        }
        touched[match] = now;
        return true;
    }

    void flushRechecks()
    {
        const size_t taken = pool.submitAll(rechecks);
        for (size_t i = taken; i < recheckSessions.size(); ++i)
        {
            if (auto k = known.find(recheckSessions[i]); k != known.end())
            {
                k->second.rechecking = false;
            }
        }
        recheckSessions.clear();
    }

    // A datagram back from the pool: what the store said of its sender.
    void checked(const StoreDone& d)
    {
        if (auto w = withPool.find(d.session); !d.recheck && w != withPool.end() && --w->second == 0)
        {
            withPool.erase(w);
        }
        if (auto k = known.find(d.session); d.recheck && k != known.end())
        {
            k->second.rechecking = false;
        }
        if (d.result.dropped == DropReason::None && !d.result.identity.empty() && listener.isOpen(d.session))
        {
            Known& k = known[d.session];
            if (k.identity != d.result.identity || k.account != d.result.sender)
            {
                k.lastText.clear();
            }
            k.identity = d.result.identity;
            k.account = d.result.sender;
            k.checked = d.received;
        }
        else if (d.result.dropped == DropReason::UnknownSender ||
                 d.result.dropped == DropReason::LockedSender || d.result.dropped == DropReason::NameMismatch)
        {
            known.erase(d.session);
        }
    }

    // A session is gone: nothing more goes over it.
    void closed(uint64_t session)
    {
        known.erase(session);
        withPool.erase(session);
        push.sessionClosed(session);
        std::erase_if(playSession, [&](const auto& entry) { return entry.second == session; });
    }

    void drainResults()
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
                checked(d);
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

    // One job of the pool, done.
    void done(StoreDone& d)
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

    void post(std::function<void()> task)
    {
        {
            std::lock_guard<std::mutex> held(tasksLock);
            tasks.push_back(std::move(task));
        }
        wake();
    }

    void runTasks()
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

    // On the loop: the live match starts and its lobby, if any, closes.
    // A match that cannot start (deleted or ended meanwhile, gone, a bad size, the store failing)
    // is logged once; one that is live already is not news.
    bool startLive(const LiveMatchSetup& start)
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

    void sendTo(AccountId account, std::string_view text)
    {
        auto p = playSession.find(account);
        listener.send(p != playSession.end() ? p->second : push.sessionOf(account), text);
    }

    void tick()
    {
        uint64_t expirations = 0;
        [[maybe_unused]] ssize_t n = ::read(timerFd, &expirations, sizeof expirations);
        const auto now = Clock::now();
        push.tick(now);
        listener.tick(now);
        std::erase_if(touched,
                      [&](const auto& entry) { return now - entry.second >= std::chrono::minutes(1); });
    }
};

MatchServer::MatchServer(Store& store, const SecretKey& key, MatchServerOptions options)
    : impl_(std::make_unique<Impl>(store, key, std::move(options)))
{
}

MatchServer::~MatchServer()
{
    stop();
}

void MatchServer::start()
{
    try
    {
        impl_->start();
    }
    catch (...)
    {
        impl_->release();
        throw;
    }
}

int MatchServer::port() const
{
    return impl_->listener.port();
}

void MatchServer::startLiveMatch(const LiveMatchSetup& setup, std::function<void(bool)> started)
{
    impl_->post(
        [this, setup, started = std::move(started)]
        {
            const bool ok = impl_->startLive(setup);
            if (started)
            {
                started(ok);
            }
        });
}

void MatchServer::offerNotices(std::vector<QueuedNotice> notices)
{
    impl_->post(
        [this, notices = std::move(notices)]() mutable
        {
            for (QueuedNotice& q : notices)
            {
                impl_->push.offer(q.recipient, std::move(q.notice), Clock::now());
            }
            // The offered go out with the next wake's pass, as the store's results do.
        });
}

void MatchServer::setResultHook(LiveMatches::ResultHook hook)
{
    impl_->live.setResultHook(std::move(hook));
}

void MatchServer::advanceSteps(int n)
{
    std::promise<void> done;
    std::future<void> ran = done.get_future();
    impl_->post(
        [this, n, &done]
        {
            for (int i = 0; i < n; ++i)
            {
                impl_->live.step();
            }
            done.set_value();
        });
    ran.wait();
}

std::optional<MatchDecision> MatchServer::decisionOf(MatchId match)
{
    std::promise<std::optional<MatchDecision>> done;
    std::future<std::optional<MatchDecision>> answer = done.get_future();
    impl_->post(
        [this, match, &done]
        {
            const LiveMatch* m = impl_->live.find(match);
            done.set_value(m != nullptr ? m->decision() : std::nullopt);
        });
    return answer.get();
}

int64_t MatchServer::cpuNanos() const
{
    return threadCpuNanos(impl_->loop) + impl_->live.helperCpuNanos() + impl_->pool.cpuNanos();
}

StepTiming MatchServer::stepTiming(uint64_t since) const
{
    return impl_->steps.timing(since);
}

void MatchServer::stop()
{
    impl_->stop();
}

MatchCounters MatchServer::counters() const
{
    return impl_->counts.read();
}

size_t MatchServer::openSessions() const
{
    return impl_->listener.openSessions();
}

} // namespace skyloftball::server
