// Writes the seed corpora of the audio fuzz targets: small WAV, Ogg Vorbis and MP3 files made by
// the same generators as the audio tests. Usage: MakeAudioCorpus <corpus directory>; it fills the
// subdirectories wav_reader, ogg_decoder and mp3_decoder.

#include "AudioFixtures.hpp"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace
{

using namespace zid::audiotest;

void writeSeed(const std::filesystem::path& directory, const char* name, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(directory);
    std::ofstream out(directory / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> withChunks(std::initializer_list<std::pair<const char*, std::vector<uint8_t>>> chunks)
{
    std::vector<uint8_t> bytes;
    for (const auto& [id, content] : chunks)
    {
        appendChunk(bytes, id, content);
    }
    return riff(bytes);
}

} // namespace

int main(int argc, char** argv)
{
    // An option (a test runner asking for its list of tests, say) is not a folder to fill.
    if (argc != 2 || argv[1][0] == '-')
    {
        std::cerr << "usage: MakeAudioCorpus <corpus directory>\n";
        return 2;
    }
    const std::filesystem::path root = argv[1];

    const std::filesystem::path wav = root / "wav_reader";
    writeSeed(wav, "mono16-list.wav", wavFile(1, 16000, 16, rampSamples(64)));
    writeSeed(wav, "stereo8.wav", wavFile(2, 8000, 8, std::vector<uint8_t>(33, 0x80)));
    writeSeed(wav, "float32-ext.wav",
              withChunks({{"fmt ", fmtChunk(3, 1, 44100, 32, 2)}, {"data", rampSamples(8)}}));
    writeSeed(wav, "mpeg.wav",
              withChunks({{"fmt ", fmtChunk(0x55, 1, 22050, 0, 14)}, {"data", {0xFF, 0xF3, 0x40}}}));
    writeSeed(
        wav, "odd-chunk.wav",
        withChunks({{"fmt ", fmtChunk(1, 1, 8000, 16)}, {"odd ", {1, 2, 3}}, {"data", rampSamples(4)}}));

    const std::filesystem::path ogg = root / "ogg_decoder";
    writeSeed(ogg, "mono.ogg", oggFile(1, 8000, 600));
    writeSeed(ogg, "stereo.ogg", oggFile(2, 11025, 600));
    std::vector<uint8_t> chained;
    encodeVorbis(chained, tone(1, 8000, 300), 8000, 1);
    encodeVorbis(chained, tone(2, 11025, 300), 11025, 2);
    writeSeed(ogg, "chained.ogg", chained);

    const std::filesystem::path mp3 = root / "mp3_decoder";
    writeSeed(mp3, "mono.mp3", mp3File(1, 22050, 3000));
    writeSeed(mp3, "stereo.mp3", mp3File(2, 44100, 3000));
    return 0;
}
