#pragma once

// The static how-to-play page the service shows at / and /skyloftball.

#include <string_view>

namespace skyloftball::server
{

std::string_view howToPlayPage() noexcept;

} // namespace skyloftball::server
