#pragma once

// Where the link's two key stores come from. By default from the stores embedded in the program
// (made at build time by tools/make-link-stores.sh); when the `keyStoreFolder` setting names a
// folder (a deployment's own stores), from there, but only when that folder and the file belong
// to the user running the game and no one else may write them: files that decide whom the game
// trusts are never read from a place another user could change. Never from the working
// directory. Any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skyloftball::link
{

constexpr std::string_view CLIENT_KEYSTORE = "client-keystore.jks";
constexpr std::string_view CLIENT_TRUSTSTORE = "client-truststore.jks";

// The bytes of the store `name`. Throws KeyStoreError (KeyStore) when the folder or file fails
// the ownership check, or when the store is missing; (Io) when it cannot be read.
std::vector<uint8_t> readKeyStoreFile(const std::optional<std::string>& folder, std::string_view name);

} // namespace skyloftball::link
