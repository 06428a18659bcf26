/*
 * Builds file names that tie what a failed test leaves behind to its process and test.
 */
#include "KeptFile.hpp"

#include <algorithm>
#include <unistd.h>

#include <gtest/gtest.h>

namespace skyloftball::e2e
{

std::string runningTestName()
{
    std::string test = "no-test";
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
    {
        test = std::string(info->test_suite_name()) + "-" + info->name();
    }
    // Parameterised tests have '/' in their names, which a path would take for a folder: "wins/0"
    // becomes "wins-0".
    std::replace(test.begin(), test.end(), '/', '-');
    return test;
}

std::filesystem::path keptFile(const std::string& what)
{
    return std::filesystem::temp_directory_path() /
           ("skyloftball-e2e-" + std::to_string(::getpid()) + "-" + runningTestName() + "-" + what);
}

} // namespace skyloftball::e2e
