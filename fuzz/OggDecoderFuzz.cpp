// The Ogg Vorbis decoders on arbitrary bytes: the streaming decoder (libogg and libvorbis behind the
// engine's page and packet loop) and the whole-file decoder of sounds (stb_vorbis). Only the
// engine's errors may escape; every read stays within its buffer and stops at the end.

#include "backends/desktop/audio/OggInputStream.hpp"
#include "backends/desktop/audio/StbVorbis.hpp"
#include "utils/Errors.hpp"
#include "utils/Streams.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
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
        std::vector<uint8_t> buffer(4096 + (size > 0 ? data[0] : 0));
        int32_t count = 0;
        // Bounded: a small file may still decode to a long stream.
        for (int i = 0; i < 512 && (count = input.read(buffer)) > 0; i++)
        {
            if (count > static_cast<int32_t>(buffer.size()))
            {
                std::abort();
            }
        }
        input.close();
    }
    catch (const zid::Error&)
    {
    }
    zid::detail::DecodedVorbis decoded;
    if (zid::detail::decodeVorbisMemory({data, size}, decoded) &&
        decoded.samples.size() % static_cast<size_t>(decoded.channels > 0 ? decoded.channels : 1) != 0)
    {
        std::abort();
    }
    return 0;
}
