#pragma once

#include <filesystem>
#include <string>

namespace skyloftball::e2e
{

// Where a failure's picture (or other file) named `what` is kept for a look afterwards: the
// temporary folder, under a name that holds the process and the running test, so that a later
// test of the same run or a run beside it never writes over it.
std::filesystem::path keptFile(const std::string& what);
// The running test as "<suite>-<test>", its '/' made '-' ("no-test" outside one).
std::string runningTestName();

} // namespace skyloftball::e2e
