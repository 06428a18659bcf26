#pragma once

// The player files of a deployment: what a player's game needs to join it, written into a folder
// that can be handed to players. The authority's certificate (ca.pem) and the two client stores,
// copied from the deployment's pki/, and settings.properties naming the site, the match server
// and the stores (keyStoreFolder "." is this folder, wherever the player keeps it). Never the
// authority's or the server's private key, and never the key-store password: the stores are
// under it, and a deployment that chose its own password tells its players apart.
//
// Threads: the functions hold no state and may be called from any thread.

#include "DataFolder.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace skyloftball::server
{

struct PlayerFilesOptions
{
    // The web service's address as the players reach it.
    std::string site = "https://127.0.0.1:11443";
    // The match server's host as the players reach it; empty: the site's host.
    std::string matchServer;
    int matchPort = 11442;
};

// The settings file's name in the folder of the player files.
inline constexpr std::string_view PLAYER_SETTINGS_FILE = "settings.properties";

// The host of an https:// address: "game.example.org", "192.0.2.7", or "::1" for "https://[::1]:1".
// Empty when there is none.
std::string siteHost(std::string_view site);

// Why a client that reaches this deployment at `host` would refuse its server certificate, or
// none when the certificate names it: one line naming `what` (the option that gave the host) and
// `init --host`.
std::optional<std::string> certificateNameProblem(const PkiFiles& pki, const std::string& host,
                                                  std::string_view what);

// Writes the player files of `folder`'s deployment into `target`, a new folder (0700, files
// 0600) that appears complete or not at all. Throws zid::StateError when `target` exists or the
// certificate does not name the site's or the match server's host, zid::IoError when a file
// cannot be read or written. Gives the line to show: where the files are, and the password note
// when the stores do not open with the game's built-in password.
std::string writePlayerFiles(const DataFolder& folder, const std::filesystem::path& target,
                             const PlayerFilesOptions& options);

} // namespace skyloftball::server
