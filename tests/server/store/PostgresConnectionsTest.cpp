// The PostgreSQL store's connection limit: transactions beyond it wait for a connection of the
// pool instead of opening more, so that several front-ends of one deployment stay within the
// server's max_connections. The server's own view (pg_stat_activity) counts the connections.

#include "server/store/PostgresCluster.hpp"
#include "store/Store.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <latch>
#include <libpq-fe.h>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

using namespace std::chrono_literals;

// The connections the server has open to the database `name`; -1 when the count failed.
int connectionsTo(PGconn* admin, const std::string& name)
{
    const std::string sql = "SELECT count(*) FROM pg_stat_activity WHERE datname = '" + name + "'";
    PGresult* result = PQexec(admin, sql.c_str());
    int count = -1;
    if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1)
    {
        count = std::atoi(PQgetvalue(result, 0, 0));
    }
    PQclear(result);
    return count;
}

struct LimitCase
{
    const char* name;
    size_t limit;
    int writers;
};

class PostgresConnections : public ::testing::TestWithParam<LimitCase>
{
};

// Writers that each hold a transaction a while, all at once: every write is done, and the
// server never sees more connections of the store than its limit.
TEST_P(PostgresConnections, transactionsBeyondTheLimitWaitForAConnection)
{
    const LimitCase& c = GetParam();
    PostgresCluster& cluster = PostgresCluster::shared();
    if (!cluster.binariesFound())
    {
        GTEST_SKIP() << cluster.reason();
    }
    ASSERT_TRUE(cluster.available()) << cluster.reason();
    StoreOptions options;
    options.kind = StoreKind::Postgresql;
    options.conninfo = cluster.createDatabase();
    options.connections = c.limit;
    const std::string database = options.conninfo.substr(options.conninfo.rfind("dbname=") + 7);
    std::unique_ptr<Store> store = openStore(options);
    PGconn* admin = PQconnectdb(cluster.adminConninfo().c_str());
    ASSERT_EQ(PQstatus(admin), CONNECTION_OK) << PQerrorMessage(admin);

    std::atomic<int> done{0};
    std::atomic<int> failed{0};
    std::latch start(c.writers);
    std::vector<std::thread> writers;
    for (int i = 0; i < c.writers; ++i)
    {
        writers.emplace_back(
            [&, i]
            {
                start.arrive_and_wait();
                try
                {
                    std::optional<AccountId> id = store->write(
                        [&](Transaction& t)
                        {
                            auto added =
                                t.addAccount("writer" + std::to_string(i), "key" + std::to_string(i));
                            std::this_thread::sleep_for(150ms);
                            return added;
                        });
                    (id ? done : failed) += 1;
                }
                catch (const std::exception&)
                {
                    failed += 1;
                }
            });
    }
    int most = 0;
    while (done.load() + failed.load() < c.writers)
    {
        most = std::max(most, connectionsTo(admin, database));
        std::this_thread::sleep_for(10ms);
    }
    for (std::thread& t : writers)
    {
        t.join();
    }
    // The pool keeps what it opened, so the count after the run is its peak too.
    most = std::max(most, connectionsTo(admin, database));
    PQfinish(admin);

    EXPECT_EQ(done.load(), c.writers);
    EXPECT_EQ(failed.load(), 0);
    EXPECT_GE(most, 1);
    EXPECT_LE(most, static_cast<int>(c.limit)) << "connections the server saw at once";
}

INSTANTIATE_TEST_SUITE_P(Limits, PostgresConnections,
                         ::testing::Values(LimitCase{"fourForTwelveWriters", 4, 12},
                                           LimitCase{"oneForSixWriters", 1, 6}),
                         [](const ::testing::TestParamInfo<LimitCase>& p)
                         { return std::string(p.param.name); });

} // namespace
} // namespace skyloftball::server::test
