/*
 * Runs a complete HTTPS service inside the test process and gives tests blocking calls to it. The
 * constructor builds from the bottom up: temporary folder, data folder, store, secret, router,
 * listener, then the client that trusts the folder's certificate authority; the destructor takes
 * the running parts down from the other end. A request goes from read or write through gameBody
 * and post to send, which parks the test thread in a Waiter until the client's callback delivers a
 * Reply. Log lines arrive through a callback and are shared with the test thread under logLock.
 */
#include "WebServiceFixture.hpp"

#include "utils/Text.hpp"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace skyloftball::server::test
{
namespace
{

namespace fs = std::filesystem;

// A peer that closes first must not end the test program.
const bool ignoresBrokenPipes = []
{
    ::signal(SIGPIPE, SIG_IGN);
    // The value carries nothing; initialising the constant is what gets signal() called without
    // any test having to ask for it.
    return true;
}();

// Waits for the one outcome of a request.
class Waiter : public zid::Net::HttpResponseListener
{
public:
    void handleHttpResponse(zid::Net::HttpResponse& response) override
    {
        Reply got;
        got.status = response.getStatus().getStatusCode();
        got.body = zid::toUtf8(response.getResultAsString());
        finish(std::move(got));
    }

    // Rethrowing is the only way to look inside an exception_ptr. The status stays at its default
    // of -1, which is how a test tells a failed request from an HTTP error reply.
    void failed(std::exception_ptr error) override
    {
        Reply got;
        try
        {
            std::rethrow_exception(error);
        }
        catch (const std::exception& e)
        {
            got.failure = e.what();
        }
        catch (...)
        {
            got.failure = "unknown failure";
        }
        finish(std::move(got));
    }

    void cancelled() override { finish(Reply{-1, {}, "cancelled"}); }

    Reply wait()
    {
        std::unique_lock<std::mutex> held(lock);
        // The predicate covers both an outcome that arrived before this call and a spurious
        // wake-up.
        changed.wait(held, [this] { return done; });
        return reply;
    }

private:
    void finish(Reply got)
    {
        std::lock_guard<std::mutex> held(lock);
        reply = std::move(got);
        done = true;
        changed.notify_all();
    }

    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    Reply reply;
};

} // namespace

std::string jsonText(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text)
    {
        switch (c)
        {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // The cast matters where char is signed: bytes of 0x80 and above, as in UTF-8 text,
            // would otherwise be negative and be escaped. They are copied through unchanged
            // instead.
            if (static_cast<unsigned char>(c) < 0x20)
            {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                out += escape;
            }
            else
            {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string gameBody(const std::vector<Member>& members)
{
    std::string out = "    {\n";
    for (size_t i = 0; i < members.size(); ++i)
    {
        // Only the key is escaped here. The value goes in as it stands, so a string value must
        // have passed through jsonText, while a number or an object can be given directly.
        out += "        " + jsonText(members[i].first) + ": " + members[i].second;
        out += i + 1 < members.size() ? ",\n" : "\n";
    }
    return out + "    }\n";
}

WebService::WebService(StoreKind kind, std::string conninfo,
                       const std::function<void(WebServerOptions&)>& tune)
{
    // mkdtemp overwrites the X characters in place, so it needs a writable string, which
    // afterwards holds the folder's real name.
    std::string pattern = (fs::temp_directory_path() / "web-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
    {
        throw std::runtime_error("no temporary folder");
    }
    temp = pattern;
    folder_ = std::make_unique<DataFolder>(DataFolder::init(temp / "data", InitOptions{}));
    StoreOptions options;
    options.kind = kind;
    options.dataFolder = folder_->root();
    options.conninfo = std::move(conninfo);
    store_ = openStore(options);
    secret_ = std::make_unique<SecretKey>(SecretKey::load(folder_->secretKeyFile()));
    webOptions.port = 0;
    webOptions.certificateFile = folder_->pki().serverCertificate;
    webOptions.privateKeyFile = folder_->pki().serverKey;
    webOptions.log = [this](const std::string& line)
    {
        std::lock_guard<std::mutex> held(logLock);
        log.push_back(line);
    };
    if (tune)
    {
        // Runs after the defaults above, so it can override them, except the port: the loop below
        // sets that again on each attempt.
        tune(webOptions);
    }
    // The site names the real port, known once a listener is bound: bind one, note its port, and
    // serve on that port with a router that names it. Between the two another program (a test
    // beside this one, or a connection's own port) may take the port: then a new one is bound.
    router_ = std::make_unique<Router>(*store_, *secret_);
    // Up to five attempts. A runtime_error from serve leads to a fresh port, and the fifth one is
    // passed on to the caller.
    for (int attempt = 1;; ++attempt)
    {
        webOptions.port = 0;
        server_ = std::make_unique<WebServer>(*router_, webOptions);
        server_->start();
        const int bound = server_->port();
        server_->stop();
        try
        {
            serve(bound);
            break;
        }
        catch (const std::runtime_error&)
        {
            if (attempt == 5)
            {
                throw;
            }
        }
    }

    client = std::make_unique<zid::NetPlatformImpl>(8);
    client->setCertificateAuthorities(folder_->pki().caCertificate.string());
}

void WebService::serve(int port)
{
    // The old listener was built on the current router, so it must go before the router is
    // replaced.
    server_.reset();
    RouterOptions routerOptions;
    routerOptions.site = "https://127.0.0.1:" + std::to_string(port);
    router_ = std::make_unique<Router>(*store_, *secret_, routerOptions);
    // Only the port changes; the certificate, the log callback and whatever tune set carry over to
    // the new listener.
    webOptions.port = port;
    server_ = std::make_unique<WebServer>(*router_, webOptions);
    server_->start();
}

void WebService::reopenSqlite(bool readOnly, int64_t maxPageCount)
{
    // Read first, because port() asks the listener that is about to be destroyed. Keeping the port
    // keeps site() the same for the test.
    const int bound = port();
    server_->stop();
    // Users go before what they use: listener, router, then store, so the database is let go
    // before it is opened again. The folder and the secret stay, so account keys made earlier
    // still match.
    server_.reset();
    router_.reset();
    store_.reset();
    StoreOptions options;
    options.kind = StoreKind::Sqlite;
    options.dataFolder = folder_->root();
    options.readOnly = readOnly;
    options.maxPageCount = maxPageCount;
    store_ = openStore(options);
    serve(bound);
}

WebService::~WebService()
{
    client->dispose();
    server_->stop();
    server_.reset();
    router_.reset();
    store_.reset();
    // With an error_code, remove_all reports a failure instead of throwing, which a destructor
    // must not do.
    std::error_code ignored;
    fs::remove_all(temp, ignored);
}

Player WebService::addPlayer(const std::string& name)
{
    Player player;
    player.name = name;
    // The process id and the counter keep codes distinct between test programs and within one
    // service: the first player "ann" in process 4242 gets CODE4242X0ann. The store is given only
    // the key derived from the digest.
    player.code = "CODE" + std::to_string(::getpid()) + "X" + std::to_string(nextCode++) + name;
    player.digest = codeDigest(player.code);
    const std::string key = secret_->accountKey(player.digest);
    const std::optional<AccountId> id =
        store_->write([&](Transaction& tx) { return tx.addAccount(name, key); });
    if (!id)
    {
        throw std::runtime_error("name taken: " + name);
    }
    player.id = *id;
    return player;
}

Reply WebService::send(const std::string& method, const std::string& path, const std::string& body,
                       int timeOutMillis)
{
    zid::Net::HttpRequest request{zid::fromUtf8(method)};
    request.setUrl(zid::fromUtf8(site() + path));
    if (method == "POST")
    {
        request.setHeader(u"Content-Type", u"application/json");
    }
    request.setContent(zid::fromUtf8(body));
    request.setTimeOut(timeOutMillis);
    Waiter waiter;
    client->sendHttpRequest(request, waiter);
    // Has no limit of its own; it returns once the client reports a response, a failure or a
    // cancellation.
    Reply reply = waiter.wait();
    // The client lets go of the record only after the listener returned; the next request may
    // reuse this stack slot, so wait until it has.
    while (client->isInFlight(request))
    {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return reply;
}

Reply WebService::read(const Player& who, std::initializer_list<Member> members)
{
    std::vector<Member> all = {{"lumcode", jsonText(who.digest)}, {"game", jsonText("skyloftball")}};
    // Extra members follow the two fixed ones in the given order. Nothing is merged, so repeating
    // "game" puts the key in the body twice.
    all.insert(all.end(), members.begin(), members.end());
    return post("/getinfo", gameBody(all));
}

Reply WebService::write(const Player& who, std::initializer_list<Member> members)
{
    std::vector<Member> all = {{"lumcode", jsonText(who.digest)}, {"game", jsonText("skyloftball")}};
    all.insert(all.end(), members.begin(), members.end());
    return post("/updateinfo", gameBody(all));
}

std::vector<std::string> WebService::logLines(size_t count, int millis) const
{
    // At the deadline the lines so far are returned, even if fewer than `count`, so the caller
    // checks the size. A count of 0 returns at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    while (true)
    {
        {
            // The inner block frees the lock before the sleep; otherwise the log callback could
            // hardly add the lines being waited for.
            std::lock_guard<std::mutex> held(logLock);
            if (log.size() >= count || std::chrono::steady_clock::now() >= deadline)
            {
                return log;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

double WebService::stop()
{
    const auto started = std::chrono::steady_clock::now();
    // The listener object is kept, since the destructor and reopenSqlite still call it.
    server_->stop();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

} // namespace skyloftball::server::test
