// The Ogg Vorbis decoders on arbitrary bytes: the streaming decoder (libogg and libvorbis behind the
// engine's page and packet loop) and the whole-file decoder of sounds (stb_vorbis). Only the
// engine's errors may escape; every read stays within its buffer and stops at the end. The
// streaming decoder read in steps of a few packets gives every read's bytes as the whole reads
// do, and fails at the same read.

#include "backends/desktop/audio/OggInputStream.hpp"
#include "backends/desktop/audio/StbVorbis.hpp"
#include "utils/Errors.hpp"
#include "utils/Streams.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{

// Reads of a stream: what each gave, and whether an error ended them.
struct Reads
{
    std::vector<std::vector<uint8_t>> given;
    bool failed = false;
};

// Bounded: a small file may still decode to a long stream. `packets` 0: whole reads.
Reads readAll(const uint8_t* data, size_t size, size_t length, int32_t packets)
{
    Reads reads;
    try
    {
        zid::OggInputStream input(
            std::make_unique<zid::ByteArrayInputStream>(data, static_cast<int32_t>(size)));
        const int32_t channels = input.getChannels();
        if (channels < 0 || channels > 255)
        {
            std::fprintf(stderr, "channel count %d\n", channels);
            std::abort();
        }
        std::vector<uint8_t> buffer(length);
        for (int i = 0; i < 512; i++)
        {
            int32_t count = 0;
            if (packets == 0)
            {
                count = input.read(buffer);
            }
            else
            {
                while (!input.readSome(buffer.data(), static_cast<int32_t>(length), count, packets))
                {
                }
                count = count == 0 ? -1 : count;
            }
            if (count > static_cast<int32_t>(buffer.size()))
            {
                std::abort();
            }
            if (count <= 0)
            {
                break;
            }
            reads.given.emplace_back(buffer.begin(), buffer.begin() + count);
        }
        input.close();
    }
    catch (const zid::Error&)
    {
        reads.failed = true;
    }
    return reads;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t length = 4096 + (size > 0 ? data[0] : 0);
    const Reads whole = readAll(data, size, length, 0);
    const Reads stepped = readAll(data, size, length, 1 + (size > 1 ? data[1] % 3 : 0));
    if (whole.failed != stepped.failed || whole.given != stepped.given)
    {
        std::fprintf(stderr, "reads in steps differ from whole reads\n");
        std::abort();
    }
    zid::detail::DecodedVorbis decoded;
    if (zid::detail::decodeVorbisMemory({data, size}, decoded) &&
        decoded.samples.size() % static_cast<size_t>(decoded.channels > 0 ? decoded.channels : 1) != 0)
    {
        std::abort();
    }
    return 0;
}
