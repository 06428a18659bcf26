// game-asset generator: draws the game's pictures and synthesises its sounds and music.
//
//   zid_game_assets --out DIR
//
// Writes every file of AssetFigures.hpp into DIR (created when missing). Nothing is random
// beyond fixed seeds, and the Ogg streams have fixed serial numbers, so every run writes the same
// bytes.

#include "Generators.hpp"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3 || std::string(argv[1]) != "--out")
    {
        std::fprintf(stderr, "usage: zid_game_assets --out DIR\n");
        return 2;
    }
    try
    {
        const std::string dir = argv[2];
        std::filesystem::create_directories(dir);
        gameassets::writePictures(dir);
        gameassets::writeSounds(dir);
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "zid_game_assets: %s\n", error.what());
        return 1;
    }
    return 0;
}
