#pragma once

// The two halves of the game-asset generator. Each writes its files into `dir` (which exists)
// and throws std::runtime_error when a file cannot be written or encoded.

#include <string>

namespace gameassets
{

void writePictures(const std::string& dir);
void writeSounds(const std::string& dir);

} // namespace gameassets
