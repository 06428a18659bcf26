/*
 * Serves a local control channel over a Unix socket: one JSON object per line in, one JSON reply
 * per line out. start() binds the socket and launches acceptLoop(), which takes clients one at a
 * time and passes those of the same user to serveClient(). That method cuts the byte stream into
 * lines, and answer() turns each into a call on the scripted front or the sweep hook. The stopping
 * flag is the signal between stop() and the thread, which polls it between waits.
 */
#include "testmode/ControlSocket.hpp"

#include "utils/Errors.hpp"
#include "utils/JsonReader.hpp"
#include "utils/JsonStrict.hpp"
#include "utils/JsonValue.hpp"
#include "utils/Text.hpp"

#include <cerrno>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace skyloftball::server
{

namespace
{

std::string quoted(std::string_view text)
{
    return zid::jsonQuoted(text, zid::JsonControlEscapes::numeric);
}

std::string hex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes)
    {
        // Plain char may be signed, and a byte such as 0xc3 would then shift to a negative index.
        // As unsigned it gives digits 12 and 3, "c3".
        auto byte = static_cast<unsigned char>(c);
        out += digits[byte >> 4];
        out += digits[byte & 0xf];
    }
    return out;
}

std::string failure(std::string_view message)
{
    return "{\"ok\": false, \"error\": " + quoted(message) + "}";
}

// Only an absent field takes the fallback. A field of another type throws, and answer() turns that
// into an error reply.
std::string text(const zid::JsonValue& root, std::u16string_view name, std::string fallback)
{
    zid::JsonValue* value = root.get(name);
    if (value == nullptr)
    {
        return fallback;
    }
    if (!value->isString())
    {
        throw zid::ArgumentError("\"" + zid::toUtf8(name) + "\" is not a text");
    }
    return zid::toUtf8(value->asString().value_or(u""));
}

// Both bounds are inclusive. The type is tested before the value is read, and an out-of-range
// number is refused rather than clamped.
int64_t number(const zid::JsonValue& root, std::u16string_view name, int64_t fallback, int64_t low,
               int64_t high)
{
    zid::JsonValue* value = root.get(name);
    if (value == nullptr)
    {
        return fallback;
    }
    if (!value->isLong() || value->asLong() < low || value->asLong() > high)
    {
        throw zid::ArgumentError("\"" + zid::toUtf8(name) + "\" is not an integer from " +
                                 std::to_string(low) + " to " + std::to_string(high));
    }
    return value->asLong();
}

} // namespace

ControlSocket::ControlSocket(ScriptedFront& front_, std::filesystem::path path_, Sweep sweep_)
    : front(front_), path(std::move(path_)), sweep(std::move(sweep_))
{
}

ControlSocket::~ControlSocket()
{
    stop();
}

void ControlSocket::start()
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, since the last byte is needed for the terminating
    // zero.
    if (path.string().size() >= sizeof address.sun_path)
    {
        throw zid::IoError("the control socket path is too long: " + path.string());
    }
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
    {
        throw zid::IoError(std::string("cannot make the control socket: ") + std::strerror(errno));
    }
    struct stat info
    {
    };
    // A socket file left by an earlier run would make bind fail, so it is removed. lstat does not
    // follow links, so a symbolic link or an ordinary file at this path stays, and bind reports
    // the error.
    if (::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
    {
        ::unlink(path.c_str());
    }
    // The socket is made with no access for anyone, then opened to its owner alone.
    mode_t previous = ::umask(0777);
    int bound = ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Kept at once, because later calls may overwrite errno.
    int error = errno;
    ::umask(previous);
    // Nobody can connect before listen succeeds, so the mode is already in place when the first
    // client arrives.
    if (bound != 0 || ::chmod(path.c_str(), 0600) != 0 || ::listen(listener, 8) != 0)
    {
        // bind succeeded, so the failure came from chmod or listen and errno is the newer value.
        if (bound == 0)
        {
            error = errno;
        }
        ::close(listener);
        listener = -1;
        throw zid::IoError("cannot listen on " + path.string() + ": " + std::strerror(error));
    }
    thread = std::thread([this] { acceptLoop(); });
}

void ControlSocket::stop()
{
    // The exchange makes later calls return at once, including the destructor's after an explicit
    // stop. The flag is not cleared again, so a stopped socket cannot be restarted.
    if (stopping.exchange(true))
    {
        return;
    }
    // The thread must be gone before the listener is closed, since it still polls and accepts on
    // that descriptor.
    if (thread.joinable())
    {
        thread.join();
    }
    if (listener >= 0)
    {
        ::close(listener);
        ::unlink(path.c_str());
    }
    listener = -1;
}

void ControlSocket::acceptLoop()
{
    while (!stopping.load())
    {
        pollfd waiting{listener, POLLIN, 0};
        // The 200 millisecond limit is what lets an idle loop notice stop(); nothing else wakes
        // it.
        if (::poll(&waiting, 1, 200) <= 0)
        {
            continue;
        }
        int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
        {
            continue;
        }
        ucred peer{};
        socklen_t size = sizeof peer;
        // The kernel supplies the peer's user id. A client of another user is closed without a
        // reply.
        if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid())
        {
            serveClient(client);
        }
        ::close(client);
    }
}

void ControlSocket::serveClient(int client)
{
    // A client that sends nothing for a while is dropped, so one cannot block the next.
    timeval limit{5, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string pending;
    char chunk[4096];
    while (!stopping.load())
    {
        ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
        // Zero means the client closed its side; a negative value covers errors and the receive
        // timeout.
        if (n <= 0)
        {
            return;
        }
        pending.append(chunk, static_cast<size_t>(n));
        size_t end;
        // Reads do not follow line borders: one chunk may hold two commands and half of a third.
        // The two are answered in order and the half stays in pending for the next read.
        while ((end = pending.find('\n')) != std::string::npos)
        {
            std::string reply = answer(std::string_view(pending).substr(0, end)) + "\n";
            pending.erase(0, end + 1);
            // MSG_NOSIGNAL turns a vanished client into a failed send instead of a SIGPIPE that
            // could end the process.
            if (::send(client, reply.data(), reply.size(), MSG_NOSIGNAL) !=
                static_cast<ssize_t>(reply.size()))
            {
                return;
            }
        }
        // Complete lines are gone by now, so the limit applies to the unfinished rest and bounds
        // what a client without newlines can make the server hold.
        if (pending.size() > MAX_LINE_BYTES)
        {
            std::string reply = failure("line too long") + "\n";
            ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            return;
        }
    }
}

// Returns one reply for each line, without the newline. Exceptions from parsing, field checks or
// the called hooks become error replies, so a bad command leaves the connection open.
std::string ControlSocket::answer(std::string_view line)
{
    try
    {
        zid::JsonReader reader;
        std::unique_ptr<zid::JsonValue> root = reader.parseUtf8(line);
        if (root == nullptr || !root->isObject())
        {
            return failure("a command is a JSON object");
        }
        std::string command = text(*root, u"command", "");
        if (command == "script")
        {
            Script script;
            script.path = text(*root, u"path", "");
            if (script.path.empty() || script.path[0] != '/')
            {
                return failure("\"path\" must start with /");
            }
            script.column = text(*root, u"column", "");
            script.count = static_cast<int>(number(*root, u"count", 1, 1, 1000000));
            std::string fault = text(*root, u"fault", "answer");
            // Checked before addScript(), so a command with an unknown fault leaves the front
            // unchanged.
            std::optional<ScriptedFault> parsed = parseScriptedFault(fault);
            if (!parsed)
            {
                return failure("unknown fault \"" + fault + "\"");
            }
            script.fault = *parsed;
            script.status = static_cast<int>(number(*root, u"status", 200, 100, 999));
            script.body = text(*root, u"body", "");
            front.addScript(std::move(script));
            return "{\"ok\": true}";
        }
        if (command == "release")
        {
            front.releaseHangs();
            return "{\"ok\": true}";
        }
        if (command == "reset")
        {
            front.reset();
            return "{\"ok\": true}";
        }
        if (command == "recordings")
        {
            std::string out = "{\"ok\": true, \"recordings\": [";
            bool first = true;
            for (const ParsedHttpRequest& request : front.recordings())
            {
                out += first ? "\"" : ", \"";
                // Raw requests can hold arbitrary bytes, which hex keeps exact inside a JSON
                // string.
                out += hex(request.raw);
                out += "\"";
                first = false;
            }
            return out + "]}";
        }
        if (command == "sweep")
        {
            // The hook is optional; calling an empty std::function would throw.
            if (!sweep)
            {
                return failure("this server has no sweep");
            }
            const int64_t advance = number(*root, u"advance", 0, 0, MAX_ADVANCE_SECONDS);
            return "{\"ok\": true, \"held\": " + std::to_string(sweep(advance)) + "}";
        }
        return failure("unknown command \"" + command + "\"");
    }
    catch (const std::exception& error)
    {
        return failure(error.what());
    }
}

} // namespace skyloftball::server
