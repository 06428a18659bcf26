// The web service's memory per open connection, on loopback only: the real program, and thousands
// of keep-alive TLS connections from 30 addresses (127.0.0.10 to .39), each asking for the page's
// head (answered without the store, whose readers would add memory of their own) and then idle
// between requests, held for a few rounds and closed. The program's resident memory is
// read from /proc before, at its peak and once the connections are gone. Every loop is bounded in
// count and time.
//
// The figures are small for the test pass; SKYLOFTBALL_ABUSE_FULL=1 runs the full ones (the
// benchmark script does). Under a sanitizer, whose allocator keeps freed memory on purpose, the
// figures are printed and not held to the bounds.

#include "server/support/LoopbackConnect.hpp"
#include "server/support/ServerProgram.hpp"
#include "support/Sanitizers.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool fullFigures()
{
    const char* full = std::getenv("SKYLOFTBALL_ABUSE_FULL");
    return full != nullptr && std::string(full) == "1";
}

// A field of /proc/PID/status in kB (VmRSS, VmHWM); 0 when it cannot be read.
size_t statusKb(pid_t pid, const std::string& field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
    {
        if (line.rfind(field + ":", 0) == 0)
        {
            return std::strtoul(line.c_str() + field.size() + 1, nullptr, 10);
        }
    }
    return 0;
}

// The program's open sockets (its store's files come and go with its readers, and do not count).
size_t openSockets(pid_t pid)
{
    std::error_code error;
    size_t n = 0;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end; !error && it != end;
         it.increment(error))
    {
        std::error_code unread;
        if (fs::read_symlink(it->path(), unread).string().rfind("socket:", 0) == 0)
        {
            ++n;
        }
    }
    return n;
}

// One keep-alive connection of a player.
struct Held
{
    int fd = -1;
    SSL* ssl = nullptr;
    Clock::time_point answeredAt{};

    void close()
    {
        if (ssl != nullptr)
        {
            SSL_free(ssl);
            ssl = nullptr;
        }
        if (fd >= 0)
        {
            ::close(fd);
            fd = -1;
        }
    }
};

// Why a request failed, for the test's message.
std::string sslFault(SSL* ssl, int result, const char* what)
{
    const int systemError = errno;
    const int code = SSL_get_error(ssl, result);
    return std::string(what) + " failed (SSL error " + std::to_string(code) +
           (code == SSL_ERROR_SYSCALL ? ", errno " + std::to_string(systemError) : std::string()) +
           (code == SSL_ERROR_ZERO_RETURN || (code == SSL_ERROR_SYSCALL && result == 0)
                ? ": closed by the program"
                : std::string()) +
           ")";
}

// Sends `ask` and reads one answer without a body; false when it is not a 200 or the connection
// failed, with the reason in `why`.
bool askAndRead(Held& h, const std::string& ask, std::string* why = nullptr)
{
    const int wrote = SSL_write(h.ssl, ask.data(), static_cast<int>(ask.size()));
    if (wrote != static_cast<int>(ask.size()))
    {
        if (why != nullptr)
        {
            *why = sslFault(h.ssl, wrote, "write");
        }
        return false;
    }
    std::string got;
    char chunk[4096];
    while (got.size() < 16 * 1024)
    {
        const int n = SSL_read(h.ssl, chunk, sizeof chunk);
        if (n <= 0)
        {
            if (why != nullptr)
            {
                *why = sslFault(h.ssl, n, "read");
            }
            return false;
        }
        got.append(chunk, static_cast<size_t>(n));
        const size_t end = got.find("\r\n\r\n");
        if (end != std::string::npos)
        {
            h.answeredAt = Clock::now();
            const bool ok = got.rfind("HTTP/1.1 200", 0) == 0 && got.size() == end + 4;
            if (!ok && why != nullptr)
            {
                *why = "answered " + got.substr(0, got.find("\r\n"));
            }
            return ok;
        }
    }
    if (why != nullptr)
    {
        *why = "an answer over 16 KB";
    }
    return false;
}

TEST(WebMemoryTest, anIdleConnectionCostsLittleAndClosedOnesGiveTheirMemoryBack)
{
    const bool full = fullFigures();
    // Under a sanitizer every request takes several times longer: each thread keeps its
    // connections asked again within the server's 5 s deadline only with a smaller share.
    const size_t connections = full ? 9000 : (ZID_UNDER_SANITIZER ? 500 : 1500);
    constexpr size_t ADDRESSES = 30;
    // Each client thread's handshakes allocate fresh memory, and under a sanitizer (whose
    // allocator hands out new pages rather than reuse what was freed) sixteen of them spent most
    // of their time in page faults, waiting on each other in the kernel: a thread then took over
    // 10 s to come back to its older connections, which the program had closed at its deadline.
    const size_t threads = ZID_UNDER_SANITIZER ? 4 : 16;
    // Rounds of one request on every connection after all are open; a connection is asked again
    // within the server's 5 s head deadline.
    const int rounds = full ? 3 : 2;
    ::signal(SIGPIPE, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ASSERT_GT(limit.rlim_cur, connections + 100) << "too few descriptors for the clients";

    std::string pattern = (fs::temp_directory_path() / "web-memory-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path scratch = pattern;
    const fs::path data = scratch / "data";
    ProgramRun init = runProgram(scratch, {"--data", data.string(), "init"});
    ASSERT_EQ(init.status, 0) << init.err;
    const int port = freePort();
    // Every connection of an address may be idle at once.
    ::setenv("SKYLOFTBALL_WEB_IDLE_PER_ADDRESS", std::to_string(connections / ADDRESSES + 10).c_str(), 1);
    ServedProgram server(scratch / "serve.log", {"--data", data.string(), "serve", "--port",
                                                 std::to_string(port), "--match-port", "0"});
    ::unsetenv("SKYLOFTBALL_WEB_IDLE_PER_ADDRESS");
    ASSERT_TRUE(server.waitForLog("serving https://127.0.0.1:", 10000)) << readWhole(scratch / "serve.log");
    const pid_t pid = server.processId();

    const std::string ask = "HEAD / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    // The first connection and its request warm the program up before its memory is read.
    {
        Held first;
        first.fd = connectFrom("127.0.0.1", port);
        ASSERT_GE(first.fd, 0);
        first.ssl = SSL_new(context);
        SSL_set_fd(first.ssl, first.fd);
        ASSERT_EQ(SSL_connect(first.ssl), 1);
        ASSERT_TRUE(askAndRead(first, ask));
        first.close();
    }
    const size_t socketsBefore = openSockets(pid);
    const size_t before = statusKb(pid, "VmRSS");

    // Each thread opens its share, asking again on its older connections whenever they have
    // been idle 2 s (looked at after every new one), then asks `rounds` more times on every one.
    std::vector<Held> held(connections);
    std::atomic<size_t> opened{0};
    std::atomic<size_t> failed{0};
    std::atomic<size_t> allOpen{0};
    std::atomic<size_t> roundsDone{0};
    // The first failures, each with the connection, what it was doing and why.
    std::mutex faultsLock;
    std::vector<std::string> faults;
    auto noteFault = [&](size_t i, const std::string& what)
    {
        ++failed;
        std::lock_guard<std::mutex> hold(faultsLock);
        if (faults.size() < 10)
        {
            faults.push_back("connection " + std::to_string(i) + ", " + what);
        }
    };
    const auto until = Clock::now() + std::chrono::seconds(full ? 120 : 60);
    std::vector<std::thread> players;
    for (size_t t = 0; t < threads; ++t)
    {
        players.emplace_back(
            [&, t]
            {
                auto refresh = [&](Clock::duration idleFor, const char* phase)
                {
                    for (size_t i = t; i < connections; i += threads)
                    {
                        Held& h = held[i];
                        const auto idle = Clock::now() - h.answeredAt;
                        std::string why;
                        if (h.ssl != nullptr && idle >= idleFor && !askAndRead(h, ask, &why))
                        {
                            h.close();
                            noteFault(
                                i,
                                std::string(phase) + ", asked again after " +
                                    std::to_string(
                                        std::chrono::duration_cast<std::chrono::milliseconds>(idle).count()) +
                                    " ms idle: " + why);
                        }
                    }
                };
                // One new connection and its first request; the reason when it failed.
                auto openOne = [&](Held& h, size_t i) -> std::string
                {
                    h.fd = connectFrom("127.0.0." + std::to_string(10 + i % ADDRESSES), port);
                    if (h.fd < 0)
                    {
                        return "connect failed";
                    }
                    h.ssl = SSL_new(context);
                    SSL_set_fd(h.ssl, h.fd);
                    if (const int shook = SSL_connect(h.ssl); shook != 1)
                    {
                        return sslFault(h.ssl, shook, "handshake");
                    }
                    std::string why;
                    return askAndRead(h, ask, &why) ? std::string() : "first request: " + why;
                };
                for (size_t next = t; next < connections && Clock::now() < until; next += threads)
                {
                    if (const std::string why = openOne(held[next], next); why.empty())
                    {
                        ++opened;
                    }
                    else
                    {
                        held[next].close();
                        noteFault(next, "opening: " + why);
                    }
                    refresh(std::chrono::seconds(2), "while opening");
                }
                ++allOpen;
                while (allOpen < threads && Clock::now() < until)
                {
                    refresh(std::chrono::seconds(2), "waiting for the others");
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                for (int r = 0; r < rounds && Clock::now() < until; ++r)
                {
                    refresh(std::chrono::seconds(0), "in a round");
                    std::this_thread::sleep_for(std::chrono::milliseconds(500));
                }
                ++roundsDone;
            });
    }
    // The resident memory while every connection is open and idle, read after each round.
    size_t open = 0;
    while (roundsDone < threads && Clock::now() < until)
    {
        if (allOpen == threads)
        {
            open = std::max(open, statusKb(pid, "VmRSS"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (std::thread& p : players)
    {
        p.join();
    }
    const size_t peak = statusKb(pid, "VmHWM");

    // The players leave in two waves: all but the last TAIL, until the program has given their
    // memory back, and then the last ones, fewer than start a trim of their own (the program once
    // kept what such a tail freed after a burst's trim). Once the program holds no more sockets
    // than before, its memory is read until it is given back (at most 10 s).
    constexpr size_t TAIL = 250;
    const size_t grown = open > before ? open - before : 0;
    // Given back: within a tenth of what the connections took (and 8 MB).
    const size_t givenBackBelow = before + std::max<size_t>(grown / 10, 8 * 1024);
    const size_t tailKb = grown / connections * TAIL;
    const auto firstLeft = Clock::now();
    for (size_t i = TAIL; i < held.size(); ++i)
    {
        held[i].close();
    }
    size_t afterFirst = statusKb(pid, "VmRSS");
    // (A sanitizer's allocator keeps what was freed: there, only the sockets are waited for.)
    while ((openSockets(pid) > socketsBefore + TAIL ||
            (!ZID_UNDER_SANITIZER && afterFirst > givenBackBelow + tailKb)) &&
           Clock::now() - firstLeft < std::chrono::seconds(30))
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        afterFirst = statusKb(pid, "VmRSS");
    }
    const auto closed = Clock::now();
    for (Held& h : held)
    {
        h.close();
    }
    SSL_CTX_free(context);
    while (openSockets(pid) > socketsBefore && Clock::now() - closed < std::chrono::seconds(30))
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const size_t socketsAfter = openSockets(pid);
    size_t after = statusKb(pid, "VmRSS");
    while (after > givenBackBelow && Clock::now() - closed < std::chrono::seconds(10))
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        after = statusKb(pid, "VmRSS");
    }
    const double perConnection =
        static_cast<double>(grown) / static_cast<double>(std::max<size_t>(opened, 1));
    std::printf(
        "web memory: %zu keep-alive connections from %zu addresses (%zu failed): the program at %.1f MB "
        "before, %.1f MB with them open and idle (%.1f KB a connection; peak %.1f MB), %.1f MB %.1f s "
        "after they closed (%.1f MB while the last %zu were still open)\n",
        opened.load(), ADDRESSES, failed.load(), static_cast<double>(before) / 1024.0,
        static_cast<double>(open) / 1024.0, perConnection, static_cast<double>(peak) / 1024.0,
        static_cast<double>(after) / 1024.0, std::chrono::duration<double>(Clock::now() - closed).count(),
        static_cast<double>(afterFirst) / 1024.0, TAIL);
    EXPECT_EQ(opened.load(), connections);
    std::string faultList;
    for (const std::string& fault : faults)
    {
        faultList += "\n  " + fault;
    }
    EXPECT_EQ(failed.load(), 0u) << "the first failures:" << faultList;
    EXPECT_LE(socketsAfter, socketsBefore) << "the program still holds connections";
    if (!ZID_UNDER_SANITIZER)
    {
        EXPECT_LE(perConnection, 40.0) << "KB a connection";
        EXPECT_LE(afterFirst, givenBackBelow + tailKb) << "kB resident while the last connections were open";
        EXPECT_LE(after, givenBackBelow) << "kB resident after the connections closed";
    }
    server.kill(SIGTERM);
    std::error_code error;
    fs::remove_all(scratch, error);
}

} // namespace
} // namespace skyloftball::server::test
