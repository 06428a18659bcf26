#pragma once

// The paths a test program was built with: the test data folders, the golden images, the
// programs it starts. They live in one source that the build writes for each program (see
// zid_test_paths in cmake/ZidModule.cmake) and not in its compile options, so that the options of
// every other file of the program are the same in every clone and the compiler cache finds them.
// Each path's macro (ZID_TEST_DATA_DIR, SKYLOFTBALL_SERVER_PROGRAM, ...) stays defined, as the
// lookup of its own name, so `#ifdef NAME`, `std::string(NAME)` and `fs::path(NAME) / ...` read
// as before; pasting one onto a string literal (`NAME "/x"`) does not.

namespace zid::testing
{

// The path the build named `name` for this program, never null. The table is constant, so any
// thread may call this, also from a static initialiser. Throws std::out_of_range naming `name`
// when the program was given no such path.
const char* path(const char* name);

} // namespace zid::testing
