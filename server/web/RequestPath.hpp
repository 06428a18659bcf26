#pragma once

// The path of an HTTP request target as the router sees it: the part before "?", with %XX escapes
// decoded. "+" stays as it is (it only stands for a blank in a query), and an escape that is not
// two hex digits is kept as it came. The result is never longer than the target.
//
// Threads: a pure function.

#include <string>
#include <string_view>

namespace skyloftball::server
{

std::string requestPath(std::string_view target);

} // namespace skyloftball::server
