#pragma once

// Naming the calling thread for debuggers and process listings, below the platform layer so that
// services with threads of their own (the HTTP workers) need no backend. Any thread may call it.

#include <string_view>

namespace zid
{

// Names the calling thread; Linux keeps the first 15 bytes. Does nothing where the system offers
// no thread names. Never fails.
void nameCurrentThread(std::string_view name) noexcept;

} // namespace zid
