/*
 * Sets up and tears down a private PostgreSQL server through shell commands run by capture();
 * libpq is used only to create databases. The constructor finds the programs, makes the folder,
 * then runs initdb and the start in that order, and a failing step leaves its message in reason_
 * and returns instead of throwing. createDatabase() and runTool() reach the server through folder_
 * and port_, so they need a cluster that reported itself available. Cleanup belongs to the forked
 * watchdog once there is one, and to the destructor otherwise.
 */
#include "server/store/PostgresCluster.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <libpq-fe.h>
#include <memory>
#include <pwd.h>
#include <stdexcept>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace skyloftball::server::test
{

namespace
{

// Runs a shell command line and returns its standard output; the exit status goes to `status`.
std::string capture(const std::string& command, int& status)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
    {
        status = -1;
        return out;
    }
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    {
        out.append(buffer.data(), n);
    }
    // This is a wait status, not the bare exit code: a command that exits with 1 gives 256, so
    // callers only compare it with 0.
    status = ::pclose(pipe);
    return out;
}

// Only paths the fixture made itself reach the shell; they hold no quote.
std::string shellQuoted(const std::string& text)
{
    return "'" + text + "'";
}

std::string findBinaries()
{
    int status = 0;
    std::string dir = capture("pg_config --bindir 2>/dev/null", status);
    // The output ends with a newline, which would otherwise become part of the path.
    while (!dir.empty() && (dir.back() == '\n' || dir.back() == ' '))
    {
        dir.pop_back();
    }
    auto has = [](const std::string& d)
    {
        return !d.empty() && ::access((d + "/initdb").c_str(), X_OK) == 0 &&
               ::access((d + "/pg_ctl").c_str(), X_OK) == 0;
    };
    if (status == 0 && has(dir))
    {
        return dir;
    }
    if (has("/usr/lib/postgresql/15/bin"))
    {
        return "/usr/lib/postgresql/15/bin";
    }
    return {};
}

bool execute(const std::string& conninfo, const std::string& sql, std::string& error)
{
    PGconn* pg = PQconnectdb(conninfo.c_str());
    bool ok = PQstatus(pg) == CONNECTION_OK;
    if (ok)
    {
        PGresult* r = PQexec(pg, sql.c_str());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok)
        {
            error = PQresultErrorMessage(r);
        }
        // The message belongs to the result, so it is copied into `error` before this.
        PQclear(r);
    }
    else
    {
        error = PQerrorMessage(pg);
    }
    PQfinish(pg);
    return ok;
}

} // namespace

PostgresCluster& PostgresCluster::shared()
{
    static PostgresCluster cluster;
    return cluster;
}

PostgresCluster::PostgresCluster()
{
    bindir_ = findBinaries();
    if (bindir_.empty())
    {
        reason_ =
            "PostgreSQL's initdb and pg_ctl were not found (pg_config --bindir, /usr/lib/postgresql/15/bin); "
            "install postgresql-15 to run the PostgreSQL store tests";
        return;
    }
    // mkdtemp writes the final name into this array. The folder also holds the server's socket,
    // whose path has a small system limit, so the name stays short.
    char pattern[] = "/tmp/skyloftball-pg-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
    {
        reason_ = "cannot make a temporary folder for the cluster";
        return;
    }
    folder_ = pattern;
    if (::geteuid() == 0)
    {
        // The server refuses to run as root: the cluster belongs to postgres.
        passwd* user = ::getpwnam("postgres");
        if (user == nullptr || ::chown(folder_.c_str(), user->pw_uid, user->pw_gid) != 0)
        {
            reason_ = "running as root, but there is no postgres user to own the cluster";
            return;
        }
    }
    // Without TCP the port only names the socket file. It falls in 20000 to 39999: process 45678
    // gets 20000 + 5678 = 25678.
    port_ = 20000 + static_cast<int>(::getpid() % 20000);
    int status = 0;
    std::string log =
        capture(runAs() + shellQuoted(bindir_ + "/initdb") + " -D " + shellQuoted(folder_ + "/data") +
                    " -U postgres -A trust -E UTF8 --no-sync --locale=C 2>&1",
                status);
    if (status != 0)
    {
        reason_ = "initdb failed: " + log;
        return;
    }
    std::string options = "-k " + folder_ + " -c listen_addresses= -c fsync=off -c max_connections=200 -p " +
                          std::to_string(port_);
    // -w returns only once the server accepts connections. -l sends the server's output to a file;
    // otherwise the server would keep capture()'s pipe open and its read would never end.
    log = capture(runAs() + shellQuoted(bindir_ + "/pg_ctl") + " -D " + shellQuoted(folder_ + "/data") +
                      " -l " + shellQuoted(folder_ + "/server.log") + " -w -o " + shellQuoted(options) +
                      " start 2>&1",
                  status);
    if (status != 0)
    {
        reason_ = "pg_ctl start failed: " + log;
        return;
    }
    available_ = true;
    startWatchdog();
}

void PostgresCluster::startWatchdog()
{
    // A test program that crashes runs no destructor; the watchdog, a child that waits for the
    // end of a pipe only this program holds, stops the cluster and removes its folder however the
    // program ends.
    std::string stop = runAs() + shellQuoted(bindir_ + "/pg_ctl") + " -D " + shellQuoted(folder_ + "/data") +
                       " -m immediate stop >/dev/null 2>&1; rm -rf " + shellQuoted(folder_);
    int fds[2];
    // Close-on-exec keeps the write end out of programs started later; one that outlived this
    // process would delay the end of the pipe.
    if (::pipe2(fds, O_CLOEXEC) != 0)
    {
        return;
    }
    // The command is built before the fork, so the child allocates nothing while another thread's
    // lock may be frozen in its copy.
    pid_t child = ::fork();
    if (child < 0)
    {
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    if (child == 0)
    {
        ::close(fds[1]);
        // Nothing is ever written: read() blocks until the last write end closes, then returns 0.
        // An interrupted read returns -1 and is tried again.
        char byte;
        while (::read(fds[0], &byte, 1) != 0)
        {
        }
        ::execl("/bin/sh", "sh", "-c", stop.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[0]);
    watchdogPipe_ = fds[1];
    watchdog_ = child;
}

std::string PostgresCluster::runAs() const
{
    return ::geteuid() == 0 ? "runuser -u postgres -- " : "";
}

PostgresCluster::~PostgresCluster()
{
    // Closing the pipe sets the watchdog off; waiting for it keeps the program from ending before
    // the cleanup has run.
    if (watchdog_ > 0)
    {
        ::close(watchdogPipe_);
        int status = 0;
        ::waitpid(watchdog_, &status, 0);
        return;
    }
    if (available_)
    {
        int status = 0;
        capture(runAs() + shellQuoted(bindir_ + "/pg_ctl") + " -D " + shellQuoted(folder_ + "/data") +
                    " -m immediate stop 2>&1",
                status);
    }
    if (!folder_.empty())
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
}

std::string PostgresCluster::adminConninfo() const
{
    return "host=" + folder_ + " port=" + std::to_string(port_) + " user=postgres dbname=postgres";
}

std::string PostgresCluster::createDatabase()
{
    std::string name = "store_" + std::to_string(++databases_);
    std::string error;
    if (!execute(adminConninfo(), "CREATE DATABASE " + name, error))
    {
        throw std::runtime_error("CREATE DATABASE failed: " + error);
    }
    // dbname stays last: PostgresConnectionsTest takes everything after "dbname=" as the
    // database's name.
    return "host=" + folder_ + " port=" + std::to_string(port_) + " user=postgres dbname=" + name;
}

std::string PostgresCluster::runTool(const std::string& program, const std::string& arguments) const
{
    int status = 0;
    // `arguments` reaches the shell as it is, so the caller quotes what needs it.
    std::string out = capture(runAs() + shellQuoted(bindir_ + "/" + program) + " -h " + shellQuoted(folder_) +
                                  " -p " + std::to_string(port_) + " -U postgres " + arguments,
                              status);
    if (status != 0)
    {
        throw std::runtime_error(program + " failed: " + out);
    }
    return out;
}

} // namespace skyloftball::server::test
