// The path the router sees for a request target: the query cut off, escapes decoded, anything
// that is not a whole escape kept as it came.

#include "web/RequestPath.hpp"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace skyloftball::server
{
namespace
{

struct PathCase
{
    const char* name;
    std::string target;
    std::string path;
};

std::ostream& operator<<(std::ostream& out, const PathCase& c)
{
    return out << c.name;
}

class RequestPathTest : public testing::TestWithParam<PathCase>
{
};

TEST_P(RequestPathTest, decodesThePathBeforeTheQuery)
{
    EXPECT_EQ(requestPath(GetParam().target), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, RequestPathTest,
    testing::Values(PathCase{"plain", "/getinfo", "/getinfo"},
                    PathCase{"queryCut", "/getinfo?column=x", "/getinfo"},
                    PathCase{"escapeInQueryIgnored", "/a?%2F", "/a"},
                    PathCase{"escapedSlash", "/pictures/..%2Fsecret.key", "/pictures/../secret.key"},
                    PathCase{"bothCases", "/%4a%4A", "/JJ"}, PathCase{"plusStays", "/a+b", "/a+b"},
                    PathCase{"escapedPercentOnce", "/%2541", "/%41"},
                    PathCase{"nulDecoded", "/a%00b", std::string("/a\0b", 4)},
                    PathCase{"notHexKept", "/%zz", "/%zz"}, PathCase{"cutAtTheEndKept", "/a%4", "/a%4"},
                    PathCase{"loneAtTheEndKept", "/a%", "/a%"}, PathCase{"empty", "", ""}),
    [](const testing::TestParamInfo<PathCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace skyloftball::server
