#pragma once

// Where the game keeps what belongs to its player on this machine: the data folder (the sign-in
// code files the run script makes live there).
//
// On Windows it is %APPDATA% + "\skyloftball"; elsewhere an absolute $XDG_DATA_HOME +
// "/skyloftball", else $HOME + "/.local/share/skyloftball". The system's name and environment come
// through zid::Platform, so the Windows rule runs as tested logic on any host.
//
// Threads: any; nothing is kept.

#include <optional>
#include <string>

namespace zid
{
class Platform;
}

namespace skyloftball
{

class GameFolders
{
public:
    GameFolders() = delete;

    // The data folder for `platform`'s system and environment; none when the variable it needs is
    // unset, empty or (for the XDG and HOME forms) not an absolute path.
    static std::optional<std::string> dataFolderFor(const zid::Platform& platform);
    // The same for the running system.
    static std::optional<std::string> dataFolder();
};

} // namespace skyloftball
