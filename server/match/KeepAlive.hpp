#pragma once

// The game's keep-alive: a session that has heard nothing for a few seconds sends it to learn
// whether the server still holds the session (a server that was killed and started again knows
// nothing of it and drops its records unread). The loop answers it at once with the same text
// over the session it came on, without the store: the answer only says that the session is held.

#include <string_view>

namespace skyloftball::server
{

inline constexpr std::string_view KEEP_ALIVE = R"({"game":"skyloftball","alive":true})";

} // namespace skyloftball::server
