// Load on the web service over TLS on loopback: keep-alive libcurl clients (1, 16 and 64 at once)
// sending getinfo and updateinfo of "teamsize" (4 and 5 in turn) for a fixed time, against the service on the
// memory store, on SQLite, on PostgreSQL (a throw-away cluster), and against a floor: a minimal server on the
// service's own HTTP and TLS libraries (Beast on Asio, OpenSSL) with as many I/O threads, which reads each
// request whole and answers two constant bytes on the I/O thread itself. Counters: requests per second, p50
// and p99 in milliseconds, and server CPU milliseconds per 1,000 requests (the process's CPU time less the
// client threads' own).
//
// A case runs 10 s; with --benchmark_min_time=0 (the smoke run) it runs a fraction of a second.
// Every loop is bounded by its deadline and only talks to 127.0.0.1.

#include "DataFolder.hpp"
#include "server/store/PostgresCluster.hpp"
#include "store/Credential.hpp"
#include "store/Store.hpp"
#include "web/Router.hpp"
#include "web/WebServer.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstring>
#include <curl/curl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

using namespace skyloftball::server;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Read by load when it sets a deadline, so main has to change it before the benchmarks run.
double caseSeconds = 10.0;

// The first three select a StoreKind behind the same router and web server; Floor skips store and
// router altogether, so its figures hold only HTTP, TLS and the client.
enum class Target
{
    Memory,
    Sqlite,
    Postgresql,
    Floor,
};

// User plus system time summed over every thread of the process, the load clients included, which
// is why load subtracts the clients' share. For example, 1 s 500,000 us of user time and 250,000
// us of system time give 1000 + 750 = 1750 ms.
double processCpuMillis()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// Counts the calling thread alone, so both readings of a difference must be taken on the same
// thread, as runClient does.
double threadCpuMillis()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// One deployment folder for the whole run: its certificates serve every target.
struct Deployment
{
    fs::path temp;
    std::unique_ptr<DataFolder> folder;
    std::unique_ptr<SecretKey> secret;
    // Used twice: Service derives the account key from it and load puts it into the request
    // bodies. Both must use the same value, or the requests would name an account that was not
    // added.
    std::string digest = codeDigest("bench-code");

    Deployment()
    {
        // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string and
        // not a temporary's c_str().
        std::string pattern = (fs::temp_directory_path() / "web-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
        {
            throw std::runtime_error("no temporary folder");
        }
        temp = pattern;
        folder = std::make_unique<DataFolder>(DataFolder::init(temp / "data", InitOptions{}));
        secret = std::make_unique<SecretKey>(SecretKey::load(folder->secretKeyFile()));
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~Deployment()
    {
        std::error_code ignored;
        fs::remove_all(temp, ignored);
    }
};

// Built on first use, which is the first Service on the main thread. The client threads start
// later and only read paths from it.
Deployment& deployment()
{
    static Deployment d;
    return d;
}

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

// The floor: accept, handshake, read a request whole, answer "ok", keep the connection for
// the next one (at most the service's count), all on the I/O threads. The service's TLS suites,
// TCP_NODELAY and body limit, and no deadlines or per-address counts.
class FloorServer
{
public:
    // The order matters: the socket listens before accept() queues the first operation, and that
    // operation is queued before the threads start, because io_context::run returns at once when
    // it has no work.
    FloorServer(const fs::path& certificate, const fs::path& key)
    {
        tls.use_certificate_chain_file(certificate.string());
        tls.use_private_key_file(key.string(), asio::ssl::context::pem);
        SSL_CTX_set_options(tls.native_handle(), SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_COMPRESSION);
        SSL_CTX_set_min_proto_version(tls.native_handle(), TLS1_2_VERSION);
        acceptor.open(tcp::v4());
        acceptor.set_option(tcp::acceptor::reuse_address(true));
        // Port 0 lets the kernel pick a free port; port() reads the chosen one back from the
        // socket.
        acceptor.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        acceptor.listen(asio::socket_base::max_listen_connections);
        accept();
        // All four threads run the one context, so any of them may pick up the next handler of any
        // connection.
        for (size_t i = 0; i < 4; ++i)
        {
            threads.emplace_back([this] { context.run(); });
        }
    }
    // stop() makes run() return without waiting for open connections. The joins must follow before
    // the members go, since destroying a joinable std::thread ends the program.
    ~FloorServer()
    {
        context.stop();
        for (std::thread& t : threads)
        {
            t.join();
        }
    }
    int port() const { return acceptor.local_endpoint().port(); }

private:
    // Owns itself through the shared_ptr captured by its pending handler. Reads and writes
    // alternate, so one operation is outstanding at a time, and when a handler starts no new one
    // the last reference goes and the socket closes.
    struct Client : std::enable_shared_from_this<Client>
    {
        Client(tcp::socket socket, asio::ssl::context& tls) : stream(std::move(socket), tls) {}

        void read()
        {
            // A Beast parser handles a single message, so each request gets a new one. The buffer
            // is kept, because it may already hold bytes that follow the previous request.
            parser.emplace();
            parser->body_limit(WebServer::MAX_BODY_BYTES);
            http::async_read(stream, buffer, *parser,
                             [self = shared_from_this()](boost::system::error_code ec, size_t)
                             {
                                 if (!ec)
                                 {
                                     self->answer();
                                 }
                             });
        }
        void answer()
        {
            // served goes up only when the client asked for keep-alive. With a limit of 3, say,
            // the first two answers keep the connection (1 < 3, 2 < 3) and the third is sent with
            // keep false, after which no read follows.
            const bool keep = parser->get().keep_alive() && ++served < WebServer::MAX_KEEP_ALIVE_REQUESTS;
            response = {};
            response.result(http::status::ok);
            response.set(http::field::content_type, "text/plain");
            response.body() = "ok";
            response.keep_alive(keep);
            // Has to come after the body is set: it derives the Content-Length, here 2, from it.
            response.prepare_payload();
            // async_write only refers to the response, so it is a member that lives as long as the
            // captured self and not a local of this method.
            http::async_write(stream, response,
                              [self = shared_from_this(), keep](boost::system::error_code ec, size_t)
                              {
                                  if (!ec && keep)
                                  {
                                      self->read();
                                  }
                              });
        }

        asio::ssl::stream<tcp::socket> stream;
        boost::beast::flat_buffer buffer;
        std::optional<http::request_parser<http::string_body>> parser;
        http::response<http::string_body> response;
        size_t served = 0;
    };

    void accept()
    {
        // Each accepted socket gets its own strand as executor, so the handlers of one connection
        // never run at the same time on two of the threads, while different connections still run
        // in parallel.
        acceptor.async_accept(asio::make_strand(context),
                              [this](boost::system::error_code ec, tcp::socket socket)
                              {
                                  if (ec)
                                  {
                                      return;
                                  }
                                  socket.set_option(tcp::no_delay(true), ec);
                                  auto client = std::make_shared<Client>(std::move(socket), tls);
                                  // Only starts the handshake; the next accept is queued right
                                  // after it, so a slow client does not hold up the others. The
                                  // captured pointer keeps the client alive until the handshake
                                  // ends.
                                  client->stream.async_handshake(asio::ssl::stream_base::server,
                                                                 [client](boost::system::error_code failed)
                                                                 {
                                                                     if (!failed)
                                                                     {
                                                                         client->read();
                                                                     }
                                                                 });
                                  accept();
                              });
    }

    // Declared first so that it is destroyed last, after the acceptor that refers to it.
    asio::io_context context;
    asio::ssl::context tls{asio::ssl::context::tls_server};
    tcp::acceptor acceptor{context};
    std::vector<std::thread> threads;
};

// A running target: the service on a store, or the floor.
class Service
{
public:
    // Returns with port set and the target accepting connections, or with skipReason filled and
    // port still 0, in which case the caller must not send anything.
    Service(Target target, std::string& skipReason)
    {
        Deployment& d = deployment();
        if (target == Target::Floor)
        {
            floor =
                std::make_unique<FloorServer>(d.folder->pki().serverCertificate, d.folder->pki().serverKey);
            port = floor->port();
            return;
        }
        StoreOptions options;
        options.kind = target == Target::Memory   ? StoreKind::Memory
                       : target == Target::Sqlite ? StoreKind::Sqlite
                                                  : StoreKind::Postgresql;
        options.dataFolder = d.folder->root();
        if (target == Target::Postgresql)
        {
            test::PostgresCluster& cluster = test::PostgresCluster::shared();
            if (!cluster.available())
            {
                skipReason = "no PostgreSQL cluster: " + cluster.reason();
                return;
            }
            // The database is created anew for this Service, so rows written by an earlier case do
            // not carry over.
            options.conninfo = cluster.createDatabase();
        }
        store = openStore(options);
        // Derived from the digest the clients send, so that their requests reach the account added
        // below.
        const std::string key = d.secret->accountKey(d.digest);
        store->write(
            [&](Transaction& tx)
            {
                // The data folder is shared by every case of the run, so a store that keeps its
                // data there can already hold the account from an earlier case.
                if (!tx.accountByKey(key))
                {
                    tx.addAccount("ann", key);
                }
            });
        router = std::make_unique<Router>(*store, *d.secret);
        WebServerOptions web;
        // As with the floor, the real port is known only once the server has started.
        web.port = 0;
        web.certificateFile = d.folder->pki().serverCertificate;
        web.privateKeyFile = d.folder->pki().serverKey;
        // An empty log function keeps log output out of the measured CPU time.
        web.log = [](const std::string&) {};
        server = std::make_unique<WebServer>(*router, web);
        server->start();
        port = server->port();
    }

    // Stops the server while the router and store it works on still exist. The pointer is null for
    // the floor and for a skipped case.
    ~Service()
    {
        if (server)
        {
            server->stop();
        }
    }

    int port = 0;

private:
    // Members are destroyed in reverse order, so the server goes before the router and the router
    // before the store. Keep this order.
    std::unique_ptr<Store> store;
    std::unique_ptr<Router> router;
    std::unique_ptr<WebServer> server;
    std::unique_ptr<FloorServer> floor;
};

// libcurl treats any return other than the full byte count as a write error and fails the
// transfer. Without a callback it would write the bodies to stdout.
size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// Each client thread fills its own instance, and load reads it only after the join, so no lock is
// needed.
struct ClientResult
{
    // Milliseconds of the successful requests only; failed ones are just counted.
    std::vector<double> latencies;
    double cpuMillis = 0;
    long failures = 0;
};

// Sends `bodies` in turn. A write alternates between two values: SQLite writes nothing, and so
// syncs nothing, for an update that leaves the row as it was.
void runClient(int port, const std::string& path, const std::vector<std::string>& bodies,
               Clock::time_point deadline, ClientResult& out)
{
    // Taken before the handle is made, so that the client's share also covers its setup and its
    // side of the TLS handshake.
    const double cpuStart = threadCpuMillis();
    // One handle for the whole loop: libcurl keeps the connection in it and reuses it, so the
    // handshake is not paid for each request.
    CURL* easy = curl_easy_init();
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + path;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, deployment().folder->pki().caCertificate.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
    // Keeps libcurl from using signals for timeouts, which does not work with several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // The deadline is checked only between requests, so this also limits how far a client can run
    // past it: about 10 s.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 10000L);
    // Keeps a proxy set in the environment from taking the loopback requests.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "127.0.0.1");
    size_t sent = 0;
    while (Clock::now() < deadline)
    {
        // With the two update bodies the requests carry 4, 5, 4, 5 and so on; with the single
        // getinfo body the index is always 0.
        const std::string& body = bodies[sent++ % bodies.size()];
        // libcurl keeps this pointer without copying the data. The string lives in load's vector,
        // which outlasts the client threads.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        const auto start = Clock::now();
        const CURLcode rc = curl_easy_perform(easy);
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        // A completed transfer with another status than 200 is a failure too, so quick error
        // answers cannot improve the latencies or the request rate.
        if (rc != CURLE_OK || status != 200)
        {
            ++out.failures;
            continue;
        }
        out.latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    out.cpuMillis = threadCpuMillis() - cpuStart;
}

// Runs one case: starts the target, lets the clients send until a common deadline, then merges
// their results into the counters. The service is built outside the timed loop, so opening the
// store and starting the server are not measured.
void load(benchmark::State& state, Target target, bool write)
{
    std::string skip;
    Service service(target, skip);
    if (!skip.empty())
    {
        state.SkipWithError(skip.c_str());
        return;
    }
    const Deployment& d = deployment();
    // The object is left open here; the bodies below either add a value or close it as it is.
    const std::string head = std::string("    {\n        \"lumcode\": \"") + d.digest +
                             "\",\n        \"game\": \"skyloftball\",\n        \"column\": \"teamsize\"";
    std::vector<std::string> bodies;
    if (write)
    {
        bodies = {head + ",\n        \"value\": 4\n    }\n", head + ",\n        \"value\": 5\n    }\n"};
    }
    else
    {
        bodies = {head + "\n    }\n"};
    }
    const std::string path = write ? "/updateinfo" : "/getinfo";
    const auto clients = static_cast<size_t>(state.range(0));
    for (auto _ : state)
    {
        std::vector<ClientResult> results(clients);
        std::vector<std::thread> threads;
        const double cpuBefore = processCpuMillis();
        const auto started = Clock::now();
        // The cast is needed because the seconds are a double, while the clock counts in whole
        // ticks.
        const auto deadline =
            started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(caseSeconds));
        for (size_t i = 0; i < clients; ++i)
        {
            // std::thread copies its arguments, so std::ref is what makes a client fill its slot
            // in results. The vector has its full size from the start, so the slots never move.
            threads.emplace_back(runClient, service.port, path, std::cref(bodies), deadline,
                                 std::ref(results[i]));
        }
        for (std::thread& t : threads)
        {
            t.join();
        }
        // Measured after the last join, so requests finishing past the deadline count in the time
        // as well as in the total.
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        double clientCpu = 0;
        long failures = 0;
        std::vector<double> all;
        for (const ClientResult& r : results)
        {
            clientCpu += r.cpuMillis;
            failures += r.failures;
            all.insert(all.end(), r.latencies.begin(), r.latencies.end());
        }
        // For example, 9000 ms for the process less 3500 ms for the clients leaves 5500 ms.
        // PostgreSQL works in processes of its own, so its CPU time is not included.
        const double serverCpu = processCpuMillis() - cpuBefore - clientCpu;
        state.SetIterationTime(seconds);
        std::sort(all.begin(), all.end());
        // Needs the sorted list. With 10 samples, p50 takes index 5 and p99 index 9 (9.9 cut
        // down); the min keeps the index inside the list, and an empty list gives 0.
        auto percentile = [&](double p)
        { return all.empty() ? 0.0 : all[std::min(all.size() - 1, static_cast<size_t>(p * all.size()))]; };
        state.counters["requests_per_s"] = static_cast<double>(all.size()) / seconds;
        state.counters["p50_ms"] = percentile(0.50);
        state.counters["p99_ms"] = percentile(0.99);
        // For example, 5500 ms over 20,000 requests gives 275 ms per 1,000.
        state.counters["server_cpu_ms_per_1000"] = all.empty() ? 0.0 : serverCpu * 1000.0 / all.size();
        state.counters["failures"] = static_cast<double>(failures);
    }
}

void registerAll()
{
    const struct
    {
        const char* name;
        Target target;
    } targets[] = {{"Memory", Target::Memory},
                   {"Sqlite", Target::Sqlite},
                   {"Postgresql", Target::Postgresql},
                   {"Floor", Target::Floor}};
    for (const bool write : {false, true})
    {
        for (const auto& t : targets)
        {
            const std::string name = std::string(write ? "updateinfo/" : "getinfo/") + t.name;
            // The arguments are the client counts that load reads from range(0). One iteration is
            // one full sending period, so its length comes from caseSeconds and not from the
            // library, and manual time reports the period load measured.
            benchmark::RegisterBenchmark(name.c_str(), load, t.target, write)
                ->Arg(1)
                ->Arg(16)
                ->Arg(64)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        // Looked for before benchmark::Initialize, which takes the flags it knows out of argv.
        // Only this exact spelling shortens the run.
        if (std::strcmp(argv[i], "--benchmark_min_time=0") == 0)
        {
            caseSeconds = 0.3;
        }
    }
    // Done while there is only one thread; the clients create their handles on threads of their
    // own.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
