// The match link against the real match server on loopback, beside plain UDP carrying the same
// texts through the same dispatcher.
//
// Shutdown join: the time from the stop request to the joined receive thread and the closed link,
// while the receive thread waits in its receive; beside a plain UDP receiver woken by an eventfd.
//
// Soak: headless players (the link library) each send their presence datagram, wait until the
// server's "online": true has gone through their dispatcher, and go again at 60 a second; the
// send-to-dispatch latency (p50, p99) and the answers lost, beside a plain UDP echo of the same
// answer. SKYLOFTBALL_SOAK_SECONDS (default 3; 60 for the long soak) and SKYLOFTBALL_SOAK_PLAYERS
// (default 8) set its size; every run stops by itself.

#include "DataFolder.hpp"
#include "game/base/Datagrams.hpp"
#include "game/link/DatagramDispatcher.hpp"
#include "game/link/MatchLinkSession.hpp"
#include "match/MatchServer.hpp"
#include "store/Credential.hpp"
#include "store/Store.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

namespace fs = std::filesystem;
namespace link = skyloftball::link;
namespace server = skyloftball::server;
using Clock = std::chrono::steady_clock;

// Builds one match server and an account store, then drives it with players whose shared state
// keeps little beyond a count of presence answers. A player thread reads that count, sends, and
// sleeps until a receive thread has carried the answer through the dispatcher into
// setEstablishedOnline. The plain UDP soak runs the same player loop, text and dispatcher over
// bare sockets, so the two sets of figures differ by the link and the server behind it. Accounts,
// names and codes all come from the player's index, and both sides must derive them alike. Each
// run joins its player threads before it reads their latencies.
constexpr const char* PASSWORD = "bench-password";
const std::string ANSWER = R"({"game":"skyloftball","online":true})";

// Unset, non-numeric, zero and negative values all give the fallback: "abc" parses to 0 and "-3"
// is not above 0. Trailing text is ignored, so "12x" counts as 12.
int fromEnvironment(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    const int number = value == nullptr ? 0 : std::atoi(value);
    return number > 0 ? number : fallback;
}

// Lines of the link go nowhere; a bench run has no log to keep.
class QuietLog : public link::LinkLog
{
public:
    void log(std::u16string_view, std::u16string_view) override {}
    void trace(const std::exception_ptr&) override {}
};

// The shared state of one headless player: only the presence answer matters here.
class PlayerState : public link::LinkSharedState
{
public:
    // The state getters return constants or plain fields without taking the lock. The digest and
    // user therefore have to be set before another thread can read them, which is why presenceOf
    // runs before a link or a plain player is made.
    int32_t scene() const override { return 1; }
    int64_t currentMatchId() const override { return 0; }
    std::optional<int32_t> announcedLevel() const override { return std::nullopt; }
    std::string lumcodeDigest() const override { return digest; }
    std::u16string name() const override { return user; }
    void setOtherPlayerConnected(bool) override {}
    void setTimeTillMatchStart(int32_t) override {}
    void offerProfilePic2(std::u16string_view) override {}
    void setDeletedMatch(bool) override {}
    void storeSnapshot(std::shared_ptr<const zid::JsonValue>) override {}
    void storeResult(std::shared_ptr<const zid::JsonValue>) override {}
    void pushMatchEvent(std::u16string) override {}
    // Runs on the thread that dispatches the answer, while the player thread sits in waitPast.
    // Counting under the lock closes the gap between the waiter's test of the count and its going
    // to sleep; without it a notification could fall into that gap and the answer would look lost.
    void setEstablishedOnline() override
    {
        std::lock_guard<std::mutex> hold(lock);
        ++answers;
        arrived.notify_all();
    }
    void stopMatchNotifications() override {}
    void stopLevelNotifications() override {}
    void stopBeatenNotifications() override {}
    void removeAnswer(int64_t) override {}
    // No list of notices is kept, so a repeated notice is reported as Added as well.
    link::NoticeIntakeResult addNoticeUnlessPending(link::NoticeRecord) override
    {
        return link::NoticeIntakeResult::Added;
    }

    // Waits until the answer count passes `seen`; false after `limit`.
    bool waitPast(uint64_t seen, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> hold(lock);
        // The predicate is tested before the first sleep, so an answer that came in before this
        // call still counts: with seen at 41 and answers already at 42 it returns true at once. It
        // also sends spurious wake-ups back to sleep for the rest of the limit.
        return arrived.wait_for(hold, limit, [&] { return answers > seen; });
    }
    uint64_t count()
    {
        std::lock_guard<std::mutex> hold(lock);
        return answers;
    }

    std::string digest;
    std::u16string user;
    std::mutex lock;
    std::condition_variable arrived;
    uint64_t answers = 0;
};

// One deployment, its memory store with the players, and the match server, for the whole run.
struct Deployment
{
    // Accounts p0 to p63 exist, so this is also the upper limit for the number of soak players.
    static constexpr int PLAYERS = 64;

    Deployment()
    {
        // The process id keeps two runs at the same time in separate folders. The removal that
        // follows clears what an earlier process with the same id may have left.
        root = fs::temp_directory_path() / ("match-link-bench-" + std::to_string(::getpid()));
        fs::remove_all(root);
        server::InitOptions init;
        // settings() hands the same password to the clients, which open the key store in this
        // deployment's folder with it.
        init.keyStorePassword = PASSWORD;
        data = std::make_unique<server::DataFolder>(server::DataFolder::init(root, init));
        server::StoreOptions so;
        so.kind = server::StoreKind::Memory;
        so.dataFolder = data->root();
        store = server::openStore(so);
        key = std::make_unique<server::SecretKey>(server::SecretKey::load(data->secretKeyFile()));
        store->write(
            [&](server::Transaction& t)
            {
                for (int i = 0; i < PLAYERS; ++i)
                {
                    // Player i is account "p" + i with the code "code-" + i. presenceOf builds its
                    // name and digest from the same two strings, so a change here has to be made
                    // there too.
                    t.addAccount("p" + std::to_string(i),
                                 key->accountKey(server::codeDigest("code-" + std::to_string(i))));
                }
            });
        server::MatchServerOptions options;
        // Port 0 lets the system choose a free port. settings() asks the running server for the
        // real one, so it must not be called before start().
        options.port = 0;
        options.certificateFile = data->pki().serverCertificate;
        options.privateKeyFile = data->pki().serverKey;
        options.caFile = data->pki().caCertificate;
        match = std::make_unique<server::MatchServer>(*store, *key, options);
        match->start();
    }
    ~Deployment()
    {
        // The server is stopped before its folder is deleted. The members go after this body, in
        // reverse order, so the match server is destroyed before the key and the store it was
        // built on.
        match->stop();
        fs::remove_all(root);
    }

    link::BringUpSettings settings() const
    {
        link::BringUpSettings s;
        s.link.mainUdpServer = "127.0.0.1";
        s.link.mainPort = match->port();
        s.keyStoreFolder = data->pkiFolder().string();
        s.keyStorePassword = PASSWORD;
        return s;
    }

    fs::path root;
    std::unique_ptr<server::DataFolder> data;
    std::unique_ptr<server::Store> store;
    std::unique_ptr<server::SecretKey> key;
    std::unique_ptr<server::MatchServer> match;
};

// Built on the first call and kept until the process exits. The link benchmarks call it ahead of
// their timed loops, so the set-up is not measured; the plain UDP ones never call it and need no
// server.
Deployment& deployment()
{
    static Deployment d;
    return d;
}

// Passed to bringUp as its probe: it agrees to any settings and leaves the string untouched.
bool noProbe(const link::BringUpSettings&, std::string&)
{
    return true;
}

// The presence text of player `i`.
std::string presenceOf(int i, PlayerState& state)
{
    // Player 3, for example, becomes user "p3" with the digest of "code-3". The text is copied
    // into a string of its own because the builder ends with this function.
    state.digest = skyloftball::CodeDigest::compute(zid::fromUtf8("code-" + std::to_string(i)));
    state.user = zid::fromUtf8("p" + std::to_string(i));
    skyloftball::DatagramBuilder builder;
    return std::string(builder.presence(state.digest, &state.user));
}

void BM_LinkShutdownJoin(benchmark::State& bench)
{
    Deployment& d = deployment();
    QuietLog log;
    for (auto _ : bench)
    {
        bench.PauseTiming();
        // Declared before the session so that it outlives it: the session works on this state
        // until it is gone.
        PlayerState state;
        auto session = link::MatchLinkSession::bringUp(d.settings(), state, log, noProbe);
        if (session == nullptr)
        {
            bench.SkipWithError("the link did not come up");
            return;
        }
        // The receiver is in its wait by now (at most a quarter second while the session is watched).
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        bench.ResumeTiming();
        // Only the shutdown is meant to be timed; bring-up, the settling sleep and the release of
        // the session object happen while the clock is paused.
        session->shutdown();
        bench.PauseTiming();
        session.reset();
        bench.ResumeTiming();
    }
}
// The count is fixed because each iteration spends far more time in paused set-up than in the
// timed part. Left to itself, the library would go on repeating until the short timed parts added
// up.
BENCHMARK(BM_LinkShutdownJoin)->Iterations(20)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PlainUdpWakeJoin(benchmark::State& bench)
{
    for (auto _ : bench)
    {
        bench.PauseTiming();
        // Never bound and never sent to, so no datagram reaches it and the poll ends through the
        // eventfd, or after ten seconds.
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        const int wake = ::eventfd(0, EFD_NONBLOCK);
        std::thread receiver(
            [fd, wake]
            {
                pollfd waits[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
                ::poll(waits, 2, 10000);
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        bench.ResumeTiming();
        // An eventfd takes writes of eight bytes, hence the 64-bit value. The counter stays above
        // zero until it is read, so a poll that starts after the write still returns at once.
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
        // The descriptors are closed after the join, since the thread may still be polling them
        // until then. The closes are timed too, to match a link shutdown that ends with the link
        // closed.
        receiver.join();
        ::close(fd);
        ::close(wake);
    }
}
BENCHMARK(BM_PlainUdpWakeJoin)->Iterations(20)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One player's loop: send, wait for the dispatched answer, pace at 60 a second, until `end`.
template <class Send>
void playerLoop(PlayerState& state, const std::string& text, Clock::time_point end, Send&& send,
                std::vector<double>& latencies, uint64_t& lost)
{
    auto next = Clock::now();
    while (Clock::now() < end)
    {
        // Read before the send, so an answer that arrives before the wait begins is still seen as
        // new.
        const uint64_t seen = state.count();
        const auto sent = Clock::now();
        send(text);
        if (state.waitPast(seen, std::chrono::milliseconds(500)))
        {
            // The figure includes waking this thread after the dispatch, in both soaks alike.
            latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
        }
        else
        {
            ++lost;
        }
        // The next slot is counted from the previous slot and not from now, so small delays do not
        // add up: three seconds hold about 180 sends. After a 500 ms timeout the slot lies some 29
        // periods back, and the sleeps return at once until the loop has caught up.
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
    }
}

void report(benchmark::State& bench, std::vector<std::vector<double>>& perPlayer, uint64_t lost)
{
    std::vector<double> all;
    for (auto& one : perPlayer)
    {
        all.insert(all.end(), one.begin(), one.end());
    }
    std::sort(all.begin(), all.end());
    // Takes the sample at the truncated rank, without interpolation. With 1,440 samples p50 is
    // index 719 (from 719.5) and p99 is index 1424 (from 1424.61). With no samples it gives 0.
    const auto at = [&all](double q)
    { return all.empty() ? 0.0 : all[static_cast<size_t>(q * (all.size() - 1))]; };
    bench.counters["p50_us"] = at(0.5);
    bench.counters["p99_us"] = at(0.99);
    bench.counters["answers"] = static_cast<double>(all.size());
    bench.counters["lost"] = static_cast<double>(lost);
}

void BM_SoakSecureLink(benchmark::State& bench)
{
    Deployment& d = deployment();
    const int players = std::min(fromEnvironment("SKYLOFTBALL_SOAK_PLAYERS", 8), Deployment::PLAYERS);
    const int seconds = fromEnvironment("SKYLOFTBALL_SOAK_SECONDS", 3);
    QuietLog log;
    for (auto _ : bench)
    {
        // The states come first so that they are destroyed last, also on the early return when a
        // link fails to come up.
        std::vector<std::unique_ptr<PlayerState>> states;
        std::vector<std::unique_ptr<link::MatchLinkSession>> sessions;
        std::vector<std::string> texts;
        for (int i = 0; i < players; ++i)
        {
            states.push_back(std::make_unique<PlayerState>());
            texts.push_back(presenceOf(i, *states.back()));
            sessions.push_back(link::MatchLinkSession::bringUp(d.settings(), *states.back(), log, noProbe));
            if (sessions.back() == nullptr)
            {
                bench.SkipWithError("a link did not come up");
                return;
            }
        }
        // Sized before the threads start and never resized while they run. Each thread writes only
        // to its own element, so no lock is needed, and the join makes the results readable here.
        std::vector<std::vector<double>> latencies(static_cast<size_t>(players));
        std::vector<uint64_t> lost(static_cast<size_t>(players), 0);
        // Taken after the last bring-up, so all players share one time window and slow handshakes
        // do not shorten it.
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        std::vector<std::thread> threads;
        for (int i = 0; i < players; ++i)
        {
            threads.emplace_back(
                [&, i]
                {
                    auto& sender = sessions[static_cast<size_t>(i)]->sender();
                    playerLoop(
                        *states[static_cast<size_t>(i)], texts[static_cast<size_t>(i)], end,
                        [&sender](const std::string& t) { sender.sendUdpPacket(t); },
                        latencies[static_cast<size_t>(i)], lost[static_cast<size_t>(i)]);
                });
        }
        for (auto& t : threads)
        {
            t.join();
        }
        // Comes after the joins, because the player threads hold references to the senders inside
        // these sessions.
        for (auto& s : sessions)
        {
            s->shutdown();
        }
        uint64_t lostAll = 0;
        for (const uint64_t l : lost)
        {
            lostAll += l;
        }
        report(bench, latencies, lostAll);
    }
}
// One iteration is a whole soak of the chosen length. The main thread mostly waits in join, so
// real time is reported instead of its CPU time.
BENCHMARK(BM_SoakSecureLink)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A plain UDP player: a connected socket, its own receive thread through the same dispatcher.
class PlainPlayer : public link::DatagramTransport
{
public:
    // The sender is given this object as its transport before the socket exists, so nothing may be
    // sent until the constructor is done. The receive thread starts last, when both descriptors
    // and the dispatcher it uses are ready.
    PlainPlayer(int port, PlayerState& state_) : state(state_), sender(this, log), dispatcher(sender, log)
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        wake = ::eventfd(0, EFD_NONBLOCK);
        receiver = std::thread([this] { receive(); });
    }
    // Wakes the receive thread, joins it, and only then closes the descriptors it polls.
    ~PlainPlayer() override
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
        receiver.join();
        ::close(fd);
        ::close(wake);
    }
    bool send(std::string_view bytes) override { return ::send(fd, bytes.data(), bytes.size(), 0) >= 0; }
    link::DatagramSender& datagrams() { return sender; }

private:
    void receive()
    {
        char buffer[4096];
        for (;;)
        {
            pollfd waits[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
            ::poll(waits, 2, 10000);
            // The stop is checked before the socket, so datagrams still queued at that moment are
            // left unread.
            if ((waits[1].revents & POLLIN) != 0)
            {
                return;
            }
            // The poll can also return on its timeout or on a socket error. MSG_DONTWAIT keeps
            // this call from blocking then; it gives -1 and the loop goes back to waiting.
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0)
            {
                dispatcher.dispatch(std::string_view(buffer, static_cast<size_t>(got)), state);
            }
        }
    }

    PlayerState& state;
    QuietLog log;
    link::DatagramSender sender;
    link::DatagramDispatcher dispatcher;
    int fd = -1;
    int wake = -1;
    std::thread receiver;
};

void BM_SoakPlainUdp(benchmark::State& bench)
{
    const int players = std::min(fromEnvironment("SKYLOFTBALL_SOAK_PLAYERS", 8), Deployment::PLAYERS);
    const int seconds = fromEnvironment("SKYLOFTBALL_SOAK_SECONDS", 3);
    for (auto _ : bench)
    {
        // The echo server: one thread answering each datagram with the presence answer.
        const int echo = ::socket(AF_INET, SOCK_DGRAM, 0);
        // The port stays 0, so bind picks a free one and getsockname reads it back into this
        // structure in network byte order.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(echo, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        ::getsockname(echo, reinterpret_cast<sockaddr*>(&address), &size);
        std::atomic<bool> stop{false};
        std::thread server(
            [&]
            {
                char buffer[4096];
                while (!stop)
                {
                    pollfd wait{echo, POLLIN, 0};
                    // The 50 ms limit is what lets the thread notice the stop flag when no
                    // datagrams arrive.
                    if (::poll(&wait, 1, 50) <= 0)
                    {
                        continue;
                    }
                    sockaddr_in from{};
                    socklen_t fromSize = sizeof from;
                    const ssize_t got = ::recvfrom(echo, buffer, sizeof buffer, 0,
                                                   reinterpret_cast<sockaddr*>(&from), &fromSize);
                    if (got > 0)
                    {
                        ::sendto(echo, ANSWER.data(), ANSWER.size(), 0, reinterpret_cast<sockaddr*>(&from),
                                 fromSize);
                    }
                }
            });
        std::vector<std::unique_ptr<PlayerState>> states;
        std::vector<std::unique_ptr<PlainPlayer>> plain;
        std::vector<std::string> texts;
        for (int i = 0; i < players; ++i)
        {
            states.push_back(std::make_unique<PlayerState>());
            texts.push_back(presenceOf(i, *states.back()));
            plain.push_back(std::make_unique<PlainPlayer>(ntohs(address.sin_port), *states.back()));
        }
        std::vector<std::vector<double>> latencies(static_cast<size_t>(players));
        std::vector<uint64_t> lost(static_cast<size_t>(players), 0);
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        std::vector<std::thread> threads;
        for (int i = 0; i < players; ++i)
        {
            threads.emplace_back(
                [&, i]
                {
                    auto& sender = plain[static_cast<size_t>(i)]->datagrams();
                    playerLoop(
                        *states[static_cast<size_t>(i)], texts[static_cast<size_t>(i)], end,
                        [&sender](const std::string& t) { sender.sendUdpPacket(t); },
                        latencies[static_cast<size_t>(i)], lost[static_cast<size_t>(i)]);
                });
        }
        for (auto& t : threads)
        {
            t.join();
        }
        // Joins the receive threads while the states they dispatch into still exist. The echo
        // thread is stopped next, and its socket is closed once nobody polls it.
        plain.clear();
        stop = true;
        server.join();
        ::close(echo);
        uint64_t lostAll = 0;
        for (const uint64_t l : lost)
        {
            lostAll += l;
        }
        report(bench, latencies, lostAll);
    }
}
BENCHMARK(BM_SoakPlainUdp)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
