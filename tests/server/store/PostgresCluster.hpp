#pragma once

// A throw-away PostgreSQL cluster for tests: initdb and pg_ctl from `pg_config --bindir` (or the
// Debian folder of PostgreSQL 15), run as `postgres` through runuser when the tests run as root,
// listening on a unix socket in a temporary folder only. One cluster per test program, started on
// first use and stopped when the program ends; each test takes a fresh database of its own.

#include <string>

namespace skyloftball::server::test
{

class PostgresCluster
{
public:
    // The program's cluster, started on first call.
    static PostgresCluster& shared();

    // False when the PostgreSQL programs are absent or the cluster would not start; reason() says
    // why. Only the first is a reason to skip a test: binariesFound() tells them apart.
    bool available() const { return available_; }
    bool binariesFound() const { return !bindir_.empty(); }
    const std::string& reason() const { return reason_; }

    // A connection string for a new, empty database.
    std::string createDatabase();
    // A connection string for the maintenance database, for tests that look inside.
    std::string adminConninfo() const;
    // The folder of the PostgreSQL programs (pg_dump for tests that read a dump).
    const std::string& binaries() const { return bindir_; }
    // Runs a PostgreSQL program of the cluster's folder as the cluster's user; returns its
    // standard output, or throws when it fails.
    std::string runTool(const std::string& program, const std::string& arguments) const;

    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;
    ~PostgresCluster();

private:
    PostgresCluster();
    // The prefix that runs a program as the cluster's user.
    std::string runAs() const;
    void startWatchdog();

    bool available_ = false;
    std::string reason_;
    std::string bindir_;
    std::string folder_;
    int port_ = 0;
    int databases_ = 0;
    int watchdogPipe_ = -1;
    int watchdog_ = -1;
};

} // namespace skyloftball::server::test
