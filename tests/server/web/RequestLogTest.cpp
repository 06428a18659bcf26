// The request log's line: its fields in order, cleaned of anything a client could use to write a
// line of its own, the time with two decimals as printf's "%.2f" gives them, and the same line
// when it is written over a string that a longer one used before.

#include "web/RequestLog.hpp"

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace skyloftball::server
{
namespace
{

struct LineCase
{
    const char* name;
    std::string method;
    std::string path;
    std::string column;
    int status;
    double millis;
    std::optional<int64_t> account;
    std::string reason;
    std::string line;
};

std::ostream& operator<<(std::ostream& out, const LineCase& c)
{
    return out << c.name;
}

class RequestLogTest : public testing::TestWithParam<LineCase>
{
};

TEST_P(RequestLogTest, writesTheFieldsInOrder)
{
    const LineCase& c = GetParam();
    EXPECT_EQ(formatLogLine(c.method, c.path, c.column, c.status, c.millis, c.account, c.reason), c.line);
    // Over a string that held a longer line: nothing of it is left.
    std::string reused(300, 'x');
    writeLogLine(reused, c.method, c.path, c.column, c.status, c.millis, c.account, c.reason);
    EXPECT_EQ(reused, c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RequestLogTest,
    testing::Values(
        LineCase{"read", "POST", "/getinfo", "teamsize", 200, 0.42, 4294967297, "",
                 "POST /getinfo column=teamsize status=200 ms=0.42 account=4294967297"},
        LineCase{"noAccount", "GET", "/", "-", 404, 12.0, std::nullopt, "",
                 "GET / column=- status=404 ms=12.00 account=-"},
        LineCase{
            "refusal", "POST", "/updateinfo", "color1", 400, 1.5, 7, "lumcode is not a digest",
            "POST /updateinfo column=color1 status=400 ms=1.50 account=7 reason=lumcode is not a digest"},
        LineCase{"emptyFields", "", "", "", 503, 0.0, std::nullopt, "",
                 "- - column=- status=503 ms=0.00 account=-"},
        LineCase{"blanksAndControls", "PO ST", "/get\ninfo", "a b\x01", 400, 0.0, -1, "bad\nline\x7F",
                 "PO?ST /get?info column=a?b? status=400 ms=0.00 account=-1 reason=bad?line?"},
        LineCase{"longColumnCut", "POST", "/getinfo", std::string(70, 'c'), 400, 0.0, std::nullopt, "",
                 "POST /getinfo column=" + std::string(64, 'c') + "... status=400 ms=0.00 account=-"},
        LineCase{"longReasonCut", "POST", "/getinfo", "x", 400, 0.0, std::nullopt, std::string(130, 'r'),
                 "POST /getinfo column=x status=400 ms=0.00 account=- reason=" + std::string(120, 'r')}),
    [](const testing::TestParamInfo<LineCase>& param) { return std::string(param.param.name); });

// The time's two decimals are printf's: rounded to nearest on the exact binary value, ties to
// even, for the values a request's time takes and for the edges.
TEST(RequestLog, writesTheTimeAsPrintfWould)
{
    const double values[] = {0.0,        0.001,  0.004999, 0.005,  0.0051,  0.125,    0.375,
                             1.005,      2.675,  9.995,    99.995, 999.995, 0.424999, 12345.678,
                             86400000.0, 1e-300, 1e15,     1e300,  -0.001,  -2.5};
    for (const double value : values)
    {
        char expected[400];
        std::snprintf(expected, sizeof expected, "GET / column=- status=200 ms=%.2f account=-", value);
        EXPECT_EQ(formatLogLine("GET", "/", "-", 200, value, std::nullopt), expected) << value;
    }
}

} // namespace
} // namespace skyloftball::server
