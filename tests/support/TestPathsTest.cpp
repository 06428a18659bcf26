#include "support/TestPaths.hpp"

#include <filesystem>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#ifndef ZID_TEST_PATHS_SELF
#error "each path of the program is a macro of its own name"
#endif

namespace
{

namespace fs = std::filesystem;

// Read before main, as a test file's static data may read its folders.
const fs::path DATA_AT_START = fs::path(ZID_TEST_DATA_DIR) / "utils";

TEST(TestPaths, macrosReadTheValuesTheBuildNamed)
{
    EXPECT_TRUE(fs::is_regular_file(fs::path(ZID_TEST_DATA_DIR) / "utils" / "rendered-trees.txt"));
    EXPECT_EQ(DATA_AT_START, fs::path(ZID_TEST_DATA_DIR) / "utils");
    // A generator expression, evaluated by the build: this program's own file.
    EXPECT_EQ(fs::canonical(ZID_TEST_PATHS_SELF), fs::canonical("/proc/self/exe"));
    EXPECT_EQ(std::string(ZID_TEST_PATHS_ODD), "a \"quoted\" name, a \\ and )\" too");
    EXPECT_EQ(std::string(ZID_TEST_PATHS_LATER), "added by a second call");
}

TEST(TestPaths, anUnknownNameThrowsNamingIt)
{
    try
    {
        const char* value = zid::testing::path("ZID_NO_SUCH_PATH");
        FAIL() << "returned " << (value == nullptr ? "null" : value);
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), "TestPathsTest was built with no path named ZID_NO_SUCH_PATH");
    }
}

} // namespace
