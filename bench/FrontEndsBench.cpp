// Web front-ends of one deployment over one PostgreSQL: 1, 2 and 4 `skyloftball-server serve
// --half web` processes, each pinned to a core of its own, and 64 keep-alive libcurl clients
// spread over them as a TCP load balancer would (client i talks to front-end i mod N). Each
// client has an account of its own and sends, in turn, three reads (its team size, the online
// board, the open matches) and one write (its team size). The one-front-end case is the anchor:
// the curve is the rate of 2 and 4 against it.
//
// The CPUs the program may use (run it under taskset) are split in order: the first two (or
// FRONT_ENDS_BENCH_PG_CPUS) for the PostgreSQL cluster (the tests' throw-away one, fsync off), the
// next four for the front-ends, the rest for the clients. Counters: requests a second, p50 and
// p99 in milliseconds, failures, and the CPU each side spent: PostgreSQL's and the front-ends'
// CPU milliseconds per 1,000 requests and the busy cores of each side (CPU seconds a second; the
// clients' are this program's). PostgreSQL is the limit where its busy cores reach its CPUs.
//
// A case runs FRONT_ENDS_BENCH_SECONDS (default 5 s); with --benchmark_min_time=0 (the smoke run)
// 0.5 s. Every loop is bounded by its deadline and only talks to 127.0.0.1.

#include "DataFolder.hpp"
#include "server/store/PostgresCluster.hpp"
#include "store/Credential.hpp"
#include "store/Store.hpp"
#include "support/TestPaths.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <netinet/in.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#ifndef SKYLOFTBALL_SERVER_PROGRAM
#error "SKYLOFTBALL_SERVER_PROGRAM names the program the front-ends run"
#endif

namespace
{

using namespace skyloftball::server;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double caseSeconds = 5.0;
constexpr int CLIENTS = 64;
// FRONT_ENDS_BENCH_PG_CPUS moves the limit: PostgreSQL's CPUs (default 2).
size_t pgCpuCount = 2;
constexpr size_t FRONT_END_CPUS = 4;

std::string readWhole(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The CPU time (user + system) of a process in milliseconds; with `children`, also that of its
// children that have ended and been waited for. 0 when it cannot be read.
double processCpuMillis(pid_t pid, bool children = false)
{
    const std::string stat = readWhole("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
    {
        return 0;
    }
    std::istringstream fields(stat.substr(close + 2));
    std::vector<std::string> f(std::istream_iterator<std::string>(fields), {});
    // After the name: state is field 3, utime 14, stime 15, cutime 16, cstime 17 (from 1).
    if (f.size() < 15)
    {
        return 0;
    }
    double ticks = std::stod(f[11]) + std::stod(f[12]);
    if (children)
    {
        ticks += std::stod(f[13]) + std::stod(f[14]);
    }
    return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

pid_t parentOf(pid_t pid)
{
    const std::string stat = readWhole("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
    {
        return 0;
    }
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    return parent;
}

// The CPU of the cluster: its postmaster (with its ended backends) and every live backend.
double clusterCpuMillis(pid_t postmaster)
{
    double total = processCpuMillis(postmaster, true);
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc"))
    {
        const std::string name = entry.path().filename().string();
        if (!name.empty() &&
            std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        {
            const pid_t pid = std::atoi(name.c_str());
            if (parentOf(pid) == postmaster)
            {
                total += processCpuMillis(pid);
            }
        }
    }
    return total;
}

int freePort()
{
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(s);
    return ntohs(address.sin_port);
}

cpu_set_t cpusOf(const std::vector<int>& cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus)
    {
        CPU_SET(cpu, &set);
    }
    return set;
}

// The deployment: its folder, the cluster (started on the PostgreSQL CPUs) and the accounts.
struct Deployment
{
    fs::path temp;
    std::unique_ptr<DataFolder> folder;
    std::string conninfo;
    std::string skipReason;
    pid_t postmaster = 0;
    std::vector<int> pgCpus;
    std::vector<int> frontEndCpus;
    std::vector<int> clientCpus;
    std::vector<std::string> digests;

    Deployment()
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        ::sched_getaffinity(0, sizeof allowed, &allowed);
        std::vector<int> cpus;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        {
            if (CPU_ISSET(cpu, &allowed))
            {
                cpus.push_back(cpu);
            }
        }
        // Too few CPUs to split (a smoke run on a small machine): everyone shares them.
        if (cpus.size() < pgCpuCount + FRONT_END_CPUS + 1)
        {
            pgCpus = frontEndCpus = clientCpus = cpus;
        }
        else
        {
            const auto pgEnd = cpus.begin() + static_cast<std::ptrdiff_t>(pgCpuCount);
            const auto frontEndsEnd = pgEnd + static_cast<std::ptrdiff_t>(FRONT_END_CPUS);
            pgCpus.assign(cpus.begin(), pgEnd);
            frontEndCpus.assign(pgEnd, frontEndsEnd);
            clientCpus.assign(frontEndsEnd, cpus.end());
        }

        std::string pattern = (fs::temp_directory_path() / "front-ends-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
        {
            throw std::runtime_error("no temporary folder");
        }
        temp = pattern;
        folder = std::make_unique<DataFolder>(DataFolder::init(temp / "data", InitOptions{}));

        // The cluster's processes inherit the CPUs of the thread that starts it.
        cpu_set_t pg = cpusOf(pgCpus);
        ::sched_setaffinity(0, sizeof pg, &pg);
        skyloftball::server::test::PostgresCluster& cluster =
            skyloftball::server::test::PostgresCluster::shared();
        cpu_set_t clients = cpusOf(clientCpus);
        ::sched_setaffinity(0, sizeof clients, &clients);
        if (!cluster.available())
        {
            skipReason = "no PostgreSQL cluster: " + cluster.reason();
            return;
        }
        conninfo = cluster.createDatabase();
        // The cluster's folder is the host of its connection string; its postmaster.pid names it.
        const std::string admin = cluster.adminConninfo();
        const std::string host = admin.substr(5, admin.find(' ') - 5);
        postmaster = std::atoi(readWhole(fs::path(host) / "data" / "postmaster.pid").c_str());

        StoreOptions options;
        options.kind = StoreKind::Postgresql;
        options.conninfo = conninfo;
        std::unique_ptr<Store> store = openStore(options);
        const SecretKey secret = SecretKey::load(folder->secretKeyFile());
        store->write(
            [&](Transaction& t)
            {
                for (int i = 0; i < CLIENTS; ++i)
                {
                    const std::string digest = codeDigest("bench-code-" + std::to_string(i));
                    const std::optional<AccountId> id =
                        t.addAccount("player" + std::to_string(i), secret.accountKey(digest));
                    digests.push_back(digest);
                    // Open matches for the board the clients read.
                    if (id && i % 3 == 0)
                    {
                        t.newMatch(*id, 3, 5, true);
                    }
                }
            });
    }
    ~Deployment()
    {
        std::error_code ignored;
        fs::remove_all(temp, ignored);
    }
};

Deployment& deployment()
{
    static Deployment d;
    return d;
}

// One `serve --half web` process on a CPU of its own, stopped with SIGTERM.
class FrontEnd
{
public:
    FrontEnd(const Deployment& d, int cpu)
        : port(freePort()), log(d.temp / ("front-end-" + std::to_string(port)))
    {
        std::vector<std::string> arguments = {SKYLOFTBALL_SERVER_PROGRAM,
                                              "--data",
                                              d.folder->root().string(),
                                              "--store",
                                              "postgresql",
                                              "--pg",
                                              d.conninfo,
                                              "serve",
                                              "--half",
                                              "web",
                                              "--port",
                                              std::to_string(port)};
        const cpu_set_t set = cpusOf({cpu});
        pid = ::fork();
        if (pid == 0)
        {
            ::sched_setaffinity(0, sizeof set, &set);
            int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, 2);
            int none = ::open("/dev/null", O_WRONLY);
            ::dup2(none, 1);
            std::vector<char*> argv;
            for (std::string& a : arguments)
            {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            sigset_t all;
            sigemptyset(&all);
            ::sigprocmask(SIG_SETMASK, &all, nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        const auto until = Clock::now() + std::chrono::seconds(15);
        while (Clock::now() < until && readWhole(log).find("serving https://") == std::string::npos)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ready = readWhole(log).find("serving https://") != std::string::npos;
    }
    ~FrontEnd()
    {
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    FrontEnd(const FrontEnd&) = delete;
    FrontEnd& operator=(const FrontEnd&) = delete;

    int port;
    fs::path log;
    pid_t pid = -1;
    bool ready = false;
};

size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

struct ClientResult
{
    std::vector<double> latencies;
    long failures = 0;
};

std::string body(const std::string& digest, const std::string& fields)
{
    return "    {\n        \"lumcode\": \"" + digest + "\",\n        \"game\": \"skyloftball\",\n" + fields +
           "\n    }\n";
}

// A client's round: three reads and a write, on one keep-alive connection. Only requests that
// start from `measured` on count.
void runClient(int port, const std::string& digest, Clock::time_point measured, Clock::time_point deadline,
               ClientResult& out)
{
    const std::string site = "https://127.0.0.1:" + std::to_string(port);
    const std::string read = site + "/getinfo";
    const std::string write = site + "/updateinfo";
    const std::string bodies[4] = {
        body(digest, "        \"column\": \"teamsize\""),
        body(digest, "        \"column\": \"leaderboard_online\",\n        \"prioritize\": \"wld\""),
        body(digest, "        \"column\": \"leaderboard_matches\",\n        \"prioritize\": \"teamsize\""),
        body(digest, "        \"column\": \"teamsize\",\n        \"value\": 4"),
    };
    CURL* easy = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(easy, CURLOPT_CAINFO, deployment().folder->pki().caCertificate.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 10000L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "127.0.0.1");
    for (size_t turn = 0; Clock::now() < deadline; ++turn)
    {
        const std::string& content = bodies[turn % 4];
        curl_easy_setopt(easy, CURLOPT_URL, turn % 4 == 3 ? write.c_str() : read.c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, content.c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(content.size()));
        const auto start = Clock::now();
        const CURLcode rc = curl_easy_perform(easy);
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (start < measured)
        {
            continue;
        }
        if (rc != CURLE_OK || status != 200)
        {
            ++out.failures;
            continue;
        }
        out.latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
}

void readsAndWrites(benchmark::State& state)
{
    Deployment& d = deployment();
    if (!d.skipReason.empty())
    {
        state.SkipWithError(d.skipReason.c_str());
        return;
    }
    const auto count = static_cast<size_t>(state.range(0));
    std::vector<std::unique_ptr<FrontEnd>> frontEnds;
    for (size_t i = 0; i < count; ++i)
    {
        frontEnds.push_back(std::make_unique<FrontEnd>(d, d.frontEndCpus[i % d.frontEndCpus.size()]));
        if (!frontEnds.back()->ready)
        {
            state.SkipWithError(("a front-end did not start: " + readWhole(frontEnds.back()->log)).c_str());
            return;
        }
    }
    for (auto _ : state)
    {
        std::vector<ClientResult> results(CLIENTS);
        std::vector<std::thread> threads;
        // A fifth of the case (at most a second) warms up first: the clients' handshakes and the
        // front-ends' store connections are made then, not measured.
        const auto warm = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(std::min(1.0, caseSeconds / 5)));
        const auto started = Clock::now() + warm;
        const auto deadline =
            started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(caseSeconds));
        for (size_t i = 0; i < CLIENTS; ++i)
        {
            threads.emplace_back(runClient, frontEnds[i % count]->port, d.digests[i], started, deadline,
                                 std::ref(results[i]));
        }
        std::this_thread::sleep_until(started);
        double webBefore = 0;
        for (const auto& f : frontEnds)
        {
            webBefore += processCpuMillis(f->pid);
        }
        const double pgBefore = clusterCpuMillis(d.postmaster);
        const double clientsBefore = processCpuMillis(::getpid());
        std::this_thread::sleep_until(deadline);
        const double clientCpu = processCpuMillis(::getpid()) - clientsBefore;
        double webCpu = -webBefore;
        for (const auto& f : frontEnds)
        {
            webCpu += processCpuMillis(f->pid);
        }
        const double pgCpu = clusterCpuMillis(d.postmaster) - pgBefore;
        for (std::thread& t : threads)
        {
            t.join();
        }
        const double seconds = std::chrono::duration<double>(deadline - started).count();
        long failures = 0;
        std::vector<double> all;
        for (const ClientResult& r : results)
        {
            failures += r.failures;
            all.insert(all.end(), r.latencies.begin(), r.latencies.end());
        }
        state.SetIterationTime(seconds);
        std::sort(all.begin(), all.end());
        auto percentile = [&](double p)
        { return all.empty() ? 0.0 : all[std::min(all.size() - 1, static_cast<size_t>(p * all.size()))]; };
        const double requests = static_cast<double>(all.size());
        state.counters["requests_per_s"] = requests / seconds;
        state.counters["p50_ms"] = percentile(0.50);
        state.counters["p99_ms"] = percentile(0.99);
        state.counters["failures"] = static_cast<double>(failures);
        state.counters["pg_cpu_ms_per_1000"] = requests > 0 ? pgCpu * 1000.0 / requests : 0.0;
        state.counters["web_cpu_ms_per_1000"] = requests > 0 ? webCpu * 1000.0 / requests : 0.0;
        state.counters["pg_busy_cores"] = pgCpu / 1000.0 / seconds;
        state.counters["web_busy_cores"] = webCpu / 1000.0 / seconds;
        state.counters["client_busy_cores"] = clientCpu / 1000.0 / seconds;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (const char* seconds = std::getenv("FRONT_ENDS_BENCH_SECONDS"))
    {
        caseSeconds = std::atof(seconds);
    }
    if (const char* cpus = std::getenv("FRONT_ENDS_BENCH_PG_CPUS"))
    {
        pgCpuCount = static_cast<size_t>(std::max(1, std::atoi(cpus)));
    }
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--benchmark_min_time=0") == 0)
        {
            caseSeconds = 0.5;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::RegisterBenchmark("readsAndWrites/frontEnds", readsAndWrites)
        ->Arg(1)
        ->Arg(2)
        ->Arg(4)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
