#pragma once

// skyloftball-server as the end-to-end runs use it: a data folder made by `init` in the run's
// scratch folder, players made by `add-player` (each with its sign-in code file), then `serve` on
// free loopback ports, optionally in test mode (a scripted front beside the main port that records
// every request, asked through its control socket). Owned by one test; not thread-safe.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace skyloftball::server::test
{
class ServedProgram;
}

namespace skyloftball::e2e
{

class LocalServer
{
public:
    // Makes the data folder `scratch`/server (init, with `listen` among the certificate's names);
    // the server listens on `listen` (a loopback IPv4 address). Throws std::runtime_error with the
    // output when the command fails.
    explicit LocalServer(const std::filesystem::path& scratch, std::string listen = "127.0.0.1");
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // add-player `name`; gives the code file (in the scratch folder, named after the player).
    std::filesystem::path addPlayer(const std::string& name);
    // lock-player `name` (the store is shared with a running server).
    void lockPlayer(const std::string& name);
    // add-friend `a` `b`: friends both ways; block-player `blocker` `blocked` (the store is shared
    // too).
    void addFriend(const std::string& a, const std::string& b);
    void blockPlayer(const std::string& blocker, const std::string& blocked);

    // serve on free ports (match port too); false with the log when it did not come up.
    bool start(bool testMode);
    // Ends the serving program at once (SIGKILL), as a crash or a pulled plug would.
    void kill();
    // serve again on the same data folder and the ports of the first start, without the test
    // front (after kill()); false with the log when it did not come up.
    bool restart();

    // A profile column of the player whose code file is `codeFile`, written through the main port
    // as the game writes it; false when the server refused it.
    bool writeProfile(const std::filesystem::path& codeFile, const std::string& column,
                      const std::string& value);
    // The same for a number column (team size, score limit, ...), whose value is a JSON number.
    bool writeProfile(const std::filesystem::path& codeFile, const std::string& column, int value);
    // A profile column as the web service gives it to the game (the reply's body; empty when
    // refused).
    std::string readProfile(const std::filesystem::path& codeFile, const std::string& column);

    // A write through the main port as the game sends it: `fields` are the body's lines after
    // "lumcode" and "game" ("        \"column\": \"newmatch\",\n        ..."); the reply's body
    // when the server answered 200, none otherwise.
    std::optional<std::string> write(const std::filesystem::path& codeFile, const std::string& fields);

    // Turns one notification kind ("inapp_tourney", ...) of the player the other way, as the
    // notification settings screen does; false when the server refused it.
    bool flipNotification(const std::filesystem::path& codeFile, const std::string& kind);

    // A time of `frames` on single-player `level` for the player of `codeFile`, written as the
    // game writes it after a win; false when the server refused it.
    bool writeLevelTime(const std::filesystem::path& codeFile, int level, int frames);

    // One line to the test front's control socket and its one-line answer (empty when none).
    std::string control(const std::string& line) const;
    // Test mode: moves the notice sweep's clock on by `advanceSeconds` and runs one pass; the
    // notices it held, -1 when the server refused.
    int sweep(long long advanceSeconds) const;
    // The raw requests the test front recorded, oldest first.
    std::vector<std::string> recordedRequests() const;

    // player-files into `scratch`/`name` for this server's site and match server as it serves
    // now; gives the folder. Throws std::runtime_error with the output when the command fails.
    std::filesystem::path playerFiles(const std::string& name) const;
    // The same for another deployment's data folder: its files, this server's addresses.
    std::filesystem::path playerFilesOf(const std::filesystem::path& otherData,
                                        const std::string& name) const;
    // The match server's sessions (handshakes among them), as the system sees them: the server
    // gives each its own UDP socket on the match port, connected to the player's, and closes it
    // with the session. Read from /proc/net/udp.
    size_t openSessions() const;

    std::string log() const;
    // The address the server listens on, and its web service's root there.
    const std::string& host() const { return listen; }
    std::string site() const { return "https://" + listen + ":" + std::to_string(mainPort); }
    std::filesystem::path keyStoreFolder() const { return data / "pki"; }
    std::filesystem::path dataFolder() const { return data; }
    int webPort() const { return mainPort; }
    int matchPort() const { return udpPort; }
    int frontPort() const { return testPort; }

private:
    std::filesystem::path scratch;
    std::filesystem::path data;
    std::string listen;
    bool postUpdate(const std::filesystem::path& codeFile, const std::string& column,
                    const std::string& json);

    std::unique_ptr<server::test::ServedProgram> served;
    int mainPort = -1;
    int udpPort = -1;
    int testPort = -1;
};

} // namespace skyloftball::e2e
