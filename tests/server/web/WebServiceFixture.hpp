#pragma once

// A real web service on 127.0.0.1 for the tests: a data folder made by init in a temporary
// folder, a store of the asked kind, the router and the HTTPS listener on a free port, and the
// engine's HTTPS client trusting the folder's ca.pem. Requests are blocking helpers over the
// engine's asynchronous client. Accounts are added straight into the store, as add-player does.

#include "DataFolder.hpp"
#include "net/NetPlatformImpl.hpp"
#include "store/Credential.hpp"
#include "store/Store.hpp"
#include "web/Router.hpp"
#include "web/WebServer.hpp"

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace skyloftball::server::test
{

struct Reply
{
    // -1 when the request failed without a status; `failure` then holds the client's message.
    int status = -1;
    std::string body;
    std::string failure;
};

// A JSON member as the game writes it: the key and its value already in JSON form.
using Member = std::pair<std::string, std::string>;

// The game's body layout: four blanks and "{", one member a line with eight blanks, "}" and a
// line feed after every line.
std::string gameBody(const std::vector<Member>& members);
// A JSON string of `text` (quotes, backslashes and control characters escaped).
std::string jsonText(const std::string& text);

struct Player
{
    AccountId id = 0;
    std::string name;
    std::string code;
    std::string digest;
};

class WebService
{
public:
    // The folder and the certificates are made once per WebService; `kind` picks the store and
    // `tune`, when given, changes the listener's options.
    explicit WebService(StoreKind kind, std::string conninfo = {},
                        const std::function<void(WebServerOptions&)>& tune = {});
    ~WebService();
    WebService(const WebService&) = delete;
    WebService& operator=(const WebService&) = delete;

    Store& store() { return *store_; }
    const SecretKey& secret() const { return *secret_; }
    const DataFolder& folder() const { return *folder_; }
    int port() const { return server_->port(); }
    const WebServer& server() const { return *server_; }
    std::string site() const { return "https://127.0.0.1:" + std::to_string(port()); }

    // A new account with a code of its own, as add-player makes it.
    Player addPlayer(const std::string& name);

    // Blocking requests through the engine's client; time-out in milliseconds (0: the client's).
    Reply send(const std::string& method, const std::string& path, const std::string& body,
               int timeOutMillis = 0);
    Reply post(const std::string& path, const std::string& body) { return send("POST", path, body); }
    // POST /getinfo or /updateinfo with "lumcode" of `who` and "game", then `members`.
    Reply read(const Player& who, std::initializer_list<Member> members);
    Reply write(const Player& who, std::initializer_list<Member> members);

    // The log lines written so far. A line is written after its reply went out, so a test that
    // has its replies waits for the lines: at least `count`, at most `millis`.
    std::vector<std::string> logLines(size_t count = 0, int millis = 2000) const;

    // Serves again on the same port from the SQLite store reopened with these options (tests of
    // a read-only or full database).
    void reopenSqlite(bool readOnly, int64_t maxPageCount);

    // Stops the listener (the destructor does too); returns how long it took, in milliseconds.
    double stop();

private:
    void serve(int port);

    std::filesystem::path temp;
    std::unique_ptr<DataFolder> folder_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<SecretKey> secret_;
    std::unique_ptr<Router> router_;
    std::unique_ptr<WebServer> server_;
    std::unique_ptr<zid::NetPlatformImpl> client;
    WebServerOptions webOptions;
    mutable std::mutex logLock;
    std::vector<std::string> log;
    int nextCode = 0;
};

} // namespace skyloftball::server::test
