#pragma once

// The scripted front's control socket: a unix socket (0600, and only peers of this user) that
// takes one JSON object a line and answers one JSON object a line.
//   {"command": "script", "path": "/getinfo", "column": "teamsize", "count": 2,
//    "fault": "answer" | "hang" | "reset" | "broken-status" | "cut-body", "status": 500, "body": "x"}
//   {"command": "release"}       ends every hang
//   {"command": "reset"}         forgets scripts and recordings
//   {"command": "recordings"}    {"ok": true, "recordings": ["<raw request as hex>", ...]}
//   {"command": "sweep", "advance": 86400}
//                                moves the notice sweep's clock on by "advance" seconds (0 when
//                                left out; the moves add up) and runs one pass at the moved time:
//                                {"ok": true, "held": <notices the pass held>}
// Answers: {"ok": true} or {"ok": false, "error": "..."}. "column", "count" (1), "fault"
// ("answer"), "status" (200) and "body" ("") may be left out.
//
// Threads: one thread accepts and serves the clients one after another; stop() joins it.

#include "testmode/ScriptedFront.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace skyloftball::server
{

class ControlSocket
{
public:
    static constexpr size_t MAX_LINE_BYTES = 64 * 1024;
    // The longest move of the sweep's clock one command may ask for: ten years.
    static constexpr int64_t MAX_ADVANCE_SECONDS = 10LL * 366 * 24 * 3600;

    // Moves the sweep's clock on by the seconds given and runs one pass; the notices it held.
    // Called on the socket's thread; may throw (the command then fails with the message).
    using Sweep = std::function<size_t(int64_t seconds)>;

    // The front is borrowed and must outlive the socket.
    ControlSocket(ScriptedFront& front, std::filesystem::path path, Sweep sweep = {});
    ~ControlSocket();
    ControlSocket(const ControlSocket&) = delete;
    ControlSocket& operator=(const ControlSocket&) = delete;

    // Binds the socket (replacing a stale one left by an ended server). Throws zid::IoError.
    void start();
    // Closes and removes the socket and joins the thread. Idempotent.
    void stop();

    // The answer to one command line (used by the thread; public for tests).
    std::string answer(std::string_view line);

private:
    void acceptLoop();
    void serveClient(int client);

    ScriptedFront& front;
    std::filesystem::path path;
    Sweep sweep;
    int listener = -1;
    std::atomic<bool> stopping{false};
    std::thread thread;
};

} // namespace skyloftball::server
