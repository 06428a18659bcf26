#pragma once

// The 32-byte account secret of a deployment (secret.key, 0600), kept outside the store so that a
// copy of the store alone cannot be used to test sign-in codes.
//
// Threads: no state; safe from any thread.

#include <array>
#include <cstdint>
#include <filesystem>

namespace skyloftball::server
{

using Secret = std::array<uint8_t, 32>;

// Reads the secret, or makes a new random one when the file does not exist. The file appears
// whole or not at all and an existing one is never replaced. Throws zid::IoError when the file
// cannot be read or written, zid::StateError when it is not exactly 32 bytes or is open to others.
Secret loadOrCreateSecret(const std::filesystem::path& file);

} // namespace skyloftball::server
