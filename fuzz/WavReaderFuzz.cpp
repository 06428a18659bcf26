// The WAV header parser and data reader on arbitrary files: only the engine's errors may escape,
// the format fields are those the parser accepts, and no read delivers more than the data chunk
// declares or than the file holds.

#include "backends/desktop/DesktopFileHandle.hpp"
#include "backends/desktop/audio/Wav.hpp"
#include "utils/Errors.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// The path is fixed on the first call and carries the process id, so fuzzers running side by side
// do not overwrite each other's input.
const std::filesystem::path& scratchFile()
{
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("zid-wav-fuzz-" + std::to_string(getpid()) + ".wav");
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        // The block closes the stream, which flushes the bytes before the parser opens the file.
        std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const zid::DesktopFileHandle file(scratchFile(), zid::Files::FileType::Absolute);
    try
    {
        zid::Wav::WavInputStream input(file);
        // Tag 0x55 is exempt from the bit depth check; tag 1 must come with 8 or 16 bits and tag 3
        // with 32 or 64.
        if (input.type != 0x55)
        {
            const bool pcm = input.type == 1 && (input.bitDepth == 8 || input.bitDepth == 16);
            const bool floats = input.type == 3 && (input.bitDepth == 32 || input.bitDepth == 64);
            if (!pcm && !floats)
            {
                std::fprintf(stderr, "accepted tag %d with %d bits\n", input.type, input.bitDepth);
                std::abort();
            }
        }
        // Taken before the first read, so the running total is held against the value the header
        // gave.
        const int64_t declared = input.dataRemaining;
        // The first byte sets a buffer of 1 to 97 bytes, so reads end at odd places: 200 gives 1 +
        // 200 % 97 = 7.
        std::vector<uint8_t> buffer(size > 0 ? 1 + data[0] % 97 : 16);
        int64_t delivered = 0;
        int32_t count = 0;
        while ((count = input.read(buffer)) > 0)
        {
            delivered += count;
            // Checked after each read, so the loop stops at the first excess byte count, even if
            // the reader would go on delivering.
            if (count > static_cast<int32_t>(buffer.size()) || delivered > declared ||
                delivered > static_cast<int64_t>(size))
            {
                std::fprintf(stderr, "delivered %lld of %lld declared\n", static_cast<long long>(delivered),
                             static_cast<long long>(declared));
                std::abort();
            }
        }
        input.close();
    }
    catch (const zid::Error&)
    {
    }
    return 0;
}
