/*
 * Drives the server program from end-to-end tests: administration through its command line, play
 * traffic through HTTPS requests, and observation through its log, a control socket and the
 * kernel's socket table. The constructor creates a data folder, and later commands pass that
 * folder back to the program. A successful start() reads the bound ports from the log; requests,
 * session counts, player files and restart() depend on them, so it has to come first. Failed
 * administration commands throw, while serving and requests report failure through their return
 * values.
 */
#include "LocalServer.hpp"

#include "server/support/EngineClient.hpp"
#include "server/support/ServerProgram.hpp"
#include "store/Credential.hpp"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace skyloftball::e2e
{

namespace fs = std::filesystem;
using server::test::readWhole;
using server::test::runProgram;

namespace
{

// Uses the first occurrence of the prefix and reads digits up to the first other character, so
// "...:8443/" gives 8443. A missing prefix gives -1, which start() treats as failure.
int portAfter(const std::string& log, const std::string& prefix)
{
    const size_t at = log.find(prefix);
    return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + prefix.size());
}

// Each pair of digits becomes one byte, so "4a6f" gives "Jo". A lone last digit is dropped.
// std::stoi throws on a pair that begins with no hex digit, so callers pass hex text only.
std::string fromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
    {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

} // namespace

LocalServer::LocalServer(const fs::path& scratch_, std::string listen_)
    : scratch(scratch_), data(scratch_ / "server"), listen(std::move(listen_))
{
    // The folder has to exist before its permissions can be set, and both steps come before init
    // places the data folder inside it.
    fs::create_directories(scratch);
    // The server keeps its keys under the data folder and refuses a folder others may enter.
    fs::permissions(scratch, fs::perms::owner_all, fs::perm_options::replace);
    std::vector<std::string> arguments{"--data", data.string(), "init"};
    if (listen != "127.0.0.1")
    {
        arguments.insert(arguments.end(), {"--host", listen});
    }
    const auto init = runProgram(scratch, arguments);
    // Throwing here means no LocalServer object ever exists without an initialised data folder.
    if (init.status != 0)
    {
        throw std::runtime_error("init failed: " + init.err);
    }
}

LocalServer::~LocalServer() = default;

// The returned file is what the profile methods take as codeFile; they read the player's code from
// its first line.
fs::path LocalServer::addPlayer(const std::string& name)
{
    const fs::path codeFile = scratch / (name + ".lumcode");
    const auto added =
        runProgram(scratch, {"--data", data.string(), "add-player", name, "--code-file", codeFile.string()});
    if (added.status != 0)
    {
        throw std::runtime_error("add-player " + name + " failed: " + added.err);
    }
    return codeFile;
}

void LocalServer::lockPlayer(const std::string& name)
{
    const auto locked = runProgram(scratch, {"--data", data.string(), "lock-player", name});
    if (locked.status != 0)
    {
        throw std::runtime_error("lock-player " + name + " failed: " + locked.err);
    }
}

void LocalServer::addFriend(const std::string& a, const std::string& b)
{
    const auto added = runProgram(scratch, {"--data", data.string(), "add-friend", a, b});
    if (added.status != 0)
    {
        throw std::runtime_error("add-friend " + a + " " + b + " failed: " + added.err);
    }
}

void LocalServer::blockPlayer(const std::string& blocker, const std::string& blocked)
{
    const auto done = runProgram(scratch, {"--data", data.string(), "block-player", blocker, blocked});
    if (done.status != 0)
    {
        throw std::runtime_error("block-player " + blocker + " " + blocked + " failed: " + done.err);
    }
}

bool LocalServer::start(bool testMode)
{
    const fs::path logFile = scratch / "serve.log";
    // Ports of the tests' own range rather than the kernel's (port 0): a restart binds the same
    // ones again, and a port of the kernel's range may meanwhile be the local end of another
    // test's connection.
    auto portOrAny = [](int port) { return std::to_string(port > 0 ? port : 0); };
    // When no free port is found the argument becomes 0 and the kernel picks one. The real numbers
    // are therefore taken from the log below, not from these arguments.
    std::vector<std::string> arguments{"--data",
                                       data.string(),
                                       "serve",
                                       "--listen",
                                       listen,
                                       "--port",
                                       portOrAny(server::test::freePort()),
                                       "--match-port",
                                       portOrAny(server::test::freePort())};
    if (testMode)
    {
        arguments.insert(arguments.end(), {"--test-mode", "--test-port", "0"});
    }
    served = std::make_unique<server::test::ServedProgram>(logFile, arguments);
    // Waits for one line only, the test-mode one if that mode is on. The other port lines must be
    // in the log by then, or portAfter() yields -1 and start() returns false.
    const std::string ready =
        testMode ? "test mode on https://" + listen + ":" : "match server on udp " + listen + ":";
    if (!served->waitForLog(ready, 20000))
    {
        return false;
    }
    const std::string text = log();
    mainPort = portAfter(text, "serving https://" + listen + ":");
    udpPort = portAfter(text, "match server on udp " + listen + ":");
    testPort = testMode ? portAfter(text, "test mode on https://" + listen + ":") : -1;
    return mainPort > 0 && udpPort > 0 && (!testMode || testPort > 0);
}

// Does nothing before the first start. SIGKILL cannot be caught, so the server gets no chance to
// shut down in order, and what survives is what it had already stored.
void LocalServer::kill()
{
    if (served)
    {
        served->kill(SIGKILL);
    }
}

bool LocalServer::restart()
{
    // The new process is created before the assignment below releases the old object, so the old
    // process has to be killed first or it would still hold the ports.
    kill();
    // The log goes on in the same file: the new start is the next of its ready lines.
    const std::string ready = "match server on udp " + listen + ":" + std::to_string(udpPort);
    // Counts the ready lines of earlier starts, since waiting for just any such line would succeed
    // at once on an old one. After one start and one restart the count is 2, so the next restart
    // waits for the third.
    const std::string text = log();
    int before = 0;
    for (size_t at = text.find(ready); at != std::string::npos; at = text.find(ready, at + 1))
    {
        ++before;
    }
    // Reuses the ports learned by start(), so clients can reach the server at the same place. No
    // test-mode arguments are passed.
    served = std::make_unique<server::test::ServedProgram>(
        scratch / "serve.log",
        std::vector<std::string>{"--data", data.string(), "serve", "--listen", listen, "--port",
                                 std::to_string(mainPort), "--match-port", std::to_string(udpPort)});
    return served->waitForLog(ready, 20000, before + 1);
}

// Counts the IPv4 UDP sockets on the match port that are connected to a peer. A socket that merely
// waits for datagrams shows remote port 0 and is left out.
size_t LocalServer::openSessions() const
{
    // "sl local_address rem_address ...", addresses as hexadecimal "ADDRESS:PORT".
    std::istringstream table(readWhole("/proc/net/udp"));
    std::string line;
    // The first line holds the column titles.
    std::getline(table, line);
    size_t sessions = 0;
    while (std::getline(table, line))
    {
        std::istringstream fields(line);
        std::string slot;
        std::string local;
        std::string remote;
        fields >> slot >> local >> remote;
        const size_t localColon = local.find(':');
        const size_t remoteColon = remote.find(':');
        if (localColon == std::string::npos || remoteColon == std::string::npos)
        {
            continue;
        }
        // Ports in this table are hexadecimal: local "0100007F:1F90" is port 8080 and remote
        // "0100007F:C350" is port 50000, which counts as one session if udpPort is 8080.
        const long localPort = std::strtol(local.c_str() + localColon + 1, nullptr, 16);
        const long remotePort = std::strtol(remote.c_str() + remoteColon + 1, nullptr, 16);
        if (localPort == udpPort && remotePort != 0)
        {
            ++sessions;
        }
    }
    return sessions;
}

// The value is put between quotes without escaping, so it must not contain quotes, backslashes or
// control characters. The int overload sends a bare number instead.
bool LocalServer::writeProfile(const fs::path& codeFile, const std::string& column, const std::string& value)
{
    return postUpdate(codeFile, column, "\"" + value + "\"");
}

bool LocalServer::writeProfile(const fs::path& codeFile, const std::string& column, int value)
{
    return postUpdate(codeFile, column, std::to_string(value));
}

bool LocalServer::postUpdate(const fs::path& codeFile, const std::string& column, const std::string& json)
{
    std::string code = readWhole(codeFile);
    // Keeps the first line without its newline, because the digest must cover the code alone. With
    // no newline, find() gives npos and substr() keeps the whole text.
    code = code.substr(0, code.find('\n'));
    server::test::EngineClient client((keyStoreFolder() / "ca.pem").string());
    const auto written =
        client.post(site() + "/updateinfo",
                    server::test::gameBody(server::codeDigest(code), "        \"column\": \"" + column +
                                                                         "\",\n        \"value\": " + json));
    return written.status == 200;
}

// A refused request and an empty reply both come back as an empty string, so a caller cannot tell
// them apart here.
std::string LocalServer::readProfile(const fs::path& codeFile, const std::string& column)
{
    std::string code = readWhole(codeFile);
    code = code.substr(0, code.find('\n'));
    server::test::EngineClient client((keyStoreFolder() / "ca.pem").string());
    const auto read =
        client.post(site() + "/getinfo", server::test::gameBody(server::codeDigest(code),
                                                                "        \"column\": \"" + column + "\""));
    return read.status == 200 ? read.body : std::string();
}

// Takes ready-made JSON fields, for updates that need other fields than postUpdate() sends. An
// empty optional means the status was not 200; an empty reply body is still a value.
std::optional<std::string> LocalServer::write(const fs::path& codeFile, const std::string& fields)
{
    std::string code = readWhole(codeFile);
    code = code.substr(0, code.find('\n'));
    server::test::EngineClient client((keyStoreFolder() / "ca.pem").string());
    const auto written =
        client.post(site() + "/updateinfo", server::test::gameBody(server::codeDigest(code), fields));
    if (written.status != 200)
    {
        return std::nullopt;
    }
    return written.body;
}

// Sends the column with no value, so the caller does not say which state should result.
bool LocalServer::flipNotification(const fs::path& codeFile, const std::string& kind)
{
    return write(codeFile, "        \"column\": \"" + kind + "\"").has_value();
}

// Both numbers travel as JSON strings: level 3 with 1200 frames sends "value": "1200" and "level":
// "3".
bool LocalServer::writeLevelTime(const fs::path& codeFile, int level, int frames)
{
    return write(codeFile, "        \"column\": \"leveltime\",\n        \"value\": \"" +
                               std::to_string(frames) + "\",\n        \"level\": \"" + std::to_string(level) +
                               "\"")
        .has_value();
}

// Opens a new connection for each command, sends one line and returns one line without its
// newline. A failed socket, connect or write gives an empty string, which sweep() turns into -1
// and recordedRequests() into an empty list.
std::string LocalServer::control(const std::string& line) const
{
    const fs::path socketPath = data / "test-control.sock";
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (s < 0)
    {
        return {};
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure starts zeroed and the last byte is never written, so the path stays
    // terminated. A path longer than the field is cut, so the scratch folder's path has to be
    // short.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    std::string answer;
    const std::string sent = line + "\n";
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::write(s, sent.data(), sent.size()) == static_cast<ssize_t>(sent.size()))
    {
        char c = 0;
        // Reading stops at the newline, at end of stream or on an error; in the last two cases
        // whatever arrived so far is returned.
        while (::read(s, &c, 1) == 1 && c != '\n')
        {
            answer.push_back(c);
        }
    }
    ::close(s);
    return answer;
}

// Returns the number after "held" in the answer, so {"held": 3} gives 3. An answer without that
// field gives -1, which keeps failure distinct from a count of 0.
int LocalServer::sweep(long long advanceSeconds) const
{
    const std::string answer =
        control(R"({"command": "sweep", "advance": )" + std::to_string(advanceSeconds) + "}");
    const std::string held = "\"held\": ";
    const size_t at = answer.find(held);
    return at == std::string::npos ? -1 : std::atoi(answer.c_str() + at + held.size());
}

std::vector<std::string> LocalServer::recordedRequests() const
{
    const std::string answer = control(R"({"command": "recordings"})");
    std::vector<std::string> raws;
    // Matches quoted strings made up entirely of hex digits, so a key such as "recordings" is
    // passed over while "4a6f" is captured. The iterator refers to this object and to the answer,
    // so both must outlive the loop.
    const std::regex hex("\"([0-9a-fA-F]+)\"");
    for (auto it = std::sregex_iterator(answer.begin(), answer.end(), hex); it != std::sregex_iterator();
         ++it)
    {
        raws.push_back(fromHex((*it)[1].str()));
    }
    return raws;
}

fs::path LocalServer::playerFiles(const std::string& name) const
{
    return playerFilesOf(data, name);
}

// Takes the player from otherData but writes this server's site and match port into the command,
// so the ports must already be known. The output folder is named after the player under scratch,
// whichever data folder is used.
fs::path LocalServer::playerFilesOf(const fs::path& otherData, const std::string& name) const
{
    const fs::path folder = scratch / name;
    const auto written = runProgram(scratch, {"--data", otherData.string(), "player-files", folder.string(),
                                              "--site", site(), "--match-port", std::to_string(udpPort)});
    if (written.status != 0)
    {
        throw std::runtime_error("player-files failed: " + written.err);
    }
    return folder;
}

// Holds the output of all starts so far, since a restart appends to the same file.
std::string LocalServer::log() const
{
    return readWhole(scratch / "serve.log");
}

} // namespace skyloftball::e2e
