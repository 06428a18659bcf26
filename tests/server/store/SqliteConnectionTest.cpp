// One SQLite connection as the store uses it: integer columns come back as SQLite's own decimal
// text, other columns as SQLite gives them, and a statement run again with fewer parameters finds
// the ones it was not given unbound (NULL), never the values of the run before.

#include "store/SqliteStore.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

std::unique_ptr<SqlConnection> memoryConnection()
{
    SqliteOptions options;
    options.inMemory = true;
    return openSqliteConnection({}, options);
}

struct IntegerCase
{
    const char* name;
    int64_t value;
    const char* text;
};

class SqliteIntegerColumn : public ::testing::TestWithParam<IntegerCase>
{
};

TEST_P(SqliteIntegerColumn, readsAsSqlitesOwnText)
{
    auto connection = memoryConnection();
    connection->script("CREATE TABLE numbers (n INTEGER)");
    connection->run("INSERT INTO numbers (n) VALUES ($1)", GetParam().value);
    // SQLite's own conversion, for comparison: the same column cast to text in the statement.
    const auto rows = connection->rows("SELECT n, CAST(n AS TEXT) FROM numbers");
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(rows[0][0].has_value());
    EXPECT_EQ(*rows[0][0], GetParam().text);
    EXPECT_EQ(*rows[0][0], *rows[0][1]);
}

INSTANTIATE_TEST_SUITE_P(
    Values, SqliteIntegerColumn,
    ::testing::Values(IntegerCase{"zero", 0, "0"}, IntegerCase{"small", 4, "4"},
                      IntegerCase{"negative", -17, "-17"},
                      IntegerCase{"largest", std::numeric_limits<int64_t>::max(), "9223372036854775807"},
                      IntegerCase{"smallest", std::numeric_limits<int64_t>::min(), "-9223372036854775808"}),
    [](const ::testing::TestParamInfo<IntegerCase>& c) { return std::string(c.param.name); });

TEST(SqliteConnection, columnsOtherThanIntegersKeepSqlitesText)
{
    auto connection = memoryConnection();
    const auto rows = connection->rows("SELECT 0.5, 'four', NULL, x'6869'");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "0.5");
    EXPECT_EQ(rows[0][1], "four");
    EXPECT_EQ(rows[0][2], std::nullopt);
    EXPECT_EQ(rows[0][3], "hi");
}

TEST(SqliteConnection, aParameterNotGivenIsNullNotTheValueOfTheRunBefore)
{
    auto connection = memoryConnection();
    const char* sql = "SELECT $1, $2";
    auto both = connection->rows(sql, int64_t{1}, std::string("two"));
    ASSERT_EQ(both.size(), 1u);
    EXPECT_EQ(both[0][0], "1");
    EXPECT_EQ(both[0][1], "two");
    auto first = connection->rows(sql, int64_t{7});
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0][0], "7");
    EXPECT_EQ(first[0][1], std::nullopt);
    auto again = connection->rows(sql, int64_t{8}, std::string("nine"));
    EXPECT_EQ(again[0][0], "8");
    EXPECT_EQ(again[0][1], "nine");
}

} // namespace
} // namespace skyloftball::server::test
