#pragma once

// The test mode's scripted front: a second TLS listener with an HTTP/1.1 reader of its own, so
// that tests can see the raw requests and make the faults that a full HTTP library hides.
//
// Every request is recorded byte for byte. A script answers the next `count` requests of a path
// and column (the "column" of a JSON body; an empty column in a script takes any) in its own way:
// a given status and body, or a fault: a hang (no answer until released or HANG_LIMIT_SECONDS
// pass, then the connection closes), a reset (TCP RST), a broken status line, or a cut body (the
// header promises more bytes than come before the close). Scripts are used in the order they
// were given. Every other request goes to the handler (the web service's router).
//
// Control: the methods below, or the unix socket of ControlSocket. Connections: keep-alive with
// Content-Length bodies; idle ones close after IDLE_SECONDS; at most MAX_CONNECTIONS at once
// (more are closed at once).
//
// Threads: an accept thread and one thread per connection; the control methods may be called
// from any thread. stop() (and the destructor) ends and joins every thread.

#include "testmode/HttpRequestReader.hpp"
#include "web/WebRequest.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace skyloftball::server
{

enum class ScriptedFault
{
    Answer,           // status and body as scripted
    Hang,             // no answer until released
    Reset,            // the connection is reset
    BrokenStatusLine, // a reply whose first line is no status line
    CutBody,          // a body shorter than its Content-Length, then the close
};

// "answer", "hang", "reset", "broken-status", "cut-body"; parse gives nullopt for other text.
const char* toString(ScriptedFault fault);
std::optional<ScriptedFault> parseScriptedFault(std::string_view text);

struct Script
{
    std::string path;
    std::string column; // empty: any column
    int count = 1;
    ScriptedFault fault = ScriptedFault::Answer;
    int status = 200;
    std::string body;
};

struct ScriptedFrontOptions
{
    std::string host = "127.0.0.1";
    int port = 0; // 0 takes a free port
    std::filesystem::path certificateFile;
    std::filesystem::path privateKeyFile;
    // One line per request, from the connection threads.
    std::function<void(const std::string&)> log;
};

class ScriptedFront
{
public:
    static constexpr int HANG_LIMIT_SECONDS = 60;
    static constexpr int IDLE_SECONDS = 5;
    static constexpr size_t MAX_CONNECTIONS = 64;

    using Handler = std::function<WebResponse(const WebRequest&)>;

    ScriptedFront(Handler handler, ScriptedFrontOptions options);
    ~ScriptedFront();
    ScriptedFront(const ScriptedFront&) = delete;
    ScriptedFront& operator=(const ScriptedFront&) = delete;

    // Loads the certificate and key and listens. Throws zid::IoError when it cannot.
    void start();
    int port() const noexcept { return boundPort; }
    // Closes every connection and joins every thread. Idempotent.
    void stop();

    void addScript(Script script);
    // Ends every hang now.
    void releaseHangs();
    // Forgets scripts and recordings and ends every hang.
    void reset();
    // The requests received so far, oldest first.
    std::vector<ParsedHttpRequest> recordings() const;
    // Waits until at least `count` requests were recorded; false after `millis`.
    bool waitForRecordings(size_t count, int millis) const;

private:
    struct Connection
    {
        int socket = -1;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void acceptLoop();
    void serve(Connection& connection);
    // The script that takes this request, counted down; nullopt when none does.
    std::optional<Script> takeScript(const std::string& path, const std::string& column);
    void waitForRelease();
    void reapFinished();

    Handler handler;
    ScriptedFrontOptions options;
    void* context = nullptr; // SSL_CTX
    int listener = -1;
    int boundPort = 0;
    std::atomic<bool> stopping{false};
    std::thread acceptor;

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<Script> scripts;
    std::vector<ParsedHttpRequest> recorded;
    uint64_t releaseGeneration = 0;
    std::list<Connection> connections;
};

} // namespace skyloftball::server
