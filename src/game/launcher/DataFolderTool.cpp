// skyloftball-data-folder: prints the game's data folder on this machine (one line), for the run
// script, which keeps the player's sign-in code files there. Exit 1 with a message when the
// environment names none.

#include "game/launcher/GameFolders.hpp"

#include <cstdio>

int main()
{
    const std::optional<std::string> folder = skyloftball::GameFolders::dataFolder();
    if (!folder)
    {
        std::fputs("skyloftball-data-folder: no data folder: set XDG_DATA_HOME or HOME to an absolute path\n",
                   stderr);
        return 1;
    }
    std::printf("%s\n", folder->c_str());
    return 0;
}
