#pragma once

// Whole-file Ogg Vorbis decoding through stb_vorbis, which is compiled in StbVorbis.cpp alone.
// Any thread; nothing is shared between calls.

#include <cstdint>
#include <span>
#include <vector>

namespace zid::detail
{

struct DecodedVorbis
{
    int32_t channels = 0;
    int32_t sampleRate = 0;
    // Interleaved 16-bit samples, samples per channel x channels values.
    std::vector<int16_t> samples;
};

// Decodes a whole Ogg Vorbis file held in memory; false when stb_vorbis refuses the data.
bool decodeVorbisMemory(std::span<const uint8_t> data, DecodedVorbis& result);

} // namespace zid::detail
