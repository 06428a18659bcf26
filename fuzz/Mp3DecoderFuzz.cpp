// The MPEG audio frame reader (libmpg123 behind the engine's bit stream) on arbitrary bytes: only
// the engine's errors may escape, and no frame yields more than one frame's worth of PCM.

#include "backends/desktop/audio/Mp3.hpp"
#include "utils/Errors.hpp"
#include "utils/Streams.hpp"

#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try
    {
        zid::detail::MpegBitstream bitstream(
            std::make_unique<zid::ByteArrayInputStream>(data, static_cast<int32_t>(size)));
        std::unique_ptr<zid::detail::MpegOutputBuffer> output;
        for (int frames = 0; frames < 2000; frames++)
        {
            const auto header = bitstream.readFrame();
            if (!header)
            {
                break;
            }
            if (!output)
            {
                output = std::make_unique<zid::detail::MpegOutputBuffer>(header->mode() == 3 ? 1 : 2);
            }
            bitstream.decodeFrame(*output);
            bitstream.closeFrame();
            if (output->reset() > zid::detail::MpegOutputBuffer::MAX_FRAME_BYTES)
            {
                std::abort();
            }
        }
        bitstream.close();
    }
    catch (const zid::Error&)
    {
    }
    return 0;
}
