// Feeds arbitrary bytes to the .etc1 reader as a file: only engine errors may escape; data that
// loads decodes into RGB565 and RGB888 pixmaps of its own size, and an ETC1 texture data made from
// it uploads through a recording GL table (no driver) without touching memory outside its
// buffers.

#include "TextureFuzzCommon.hpp"
#include "graphics/GL20.hpp"
#include "graphics/glutils/ETC1.hpp"
#include "graphics/glutils/ETC1TextureData.hpp"
#include "utils/Errors.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{

void check(bool condition)
{
    if (!condition)
    {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zid::fuzzing::prepareTextureFuzzing();
    if (size > zid::fuzzing::maxTextureInputSize)
    {
        return 0;
    }
    const zid::DesktopFileHandle file =
        zid::fuzzing::writeFuzzInput(data, size, "zid-fuzz-etc1-", "input.etc1");
    try
    {
        zid::ETC1::ETC1Data etc1(file);
        check(etc1.dataOffset == 16 && etc1.compressedData->capacity() >= 16);
        for (zid::Pixmap::Format format : {zid::Pixmap::Format::RGB565, zid::Pixmap::Format::RGB888})
        {
            try
            {
                zid::Pixmap p = zid::ETC1::decodeImage(etc1, format);
                check(p.getWidth() == etc1.width && p.getHeight() == etc1.height);
                p.dispose();
            }
            catch (const zid::Error&)
            {
            }
        }
    }
    catch (const zid::Error&)
    {
    }

    const zid::fuzzing::RecordingGLScope recordingGL;
    try
    {
        zid::ETC1TextureData textureData(file, (size & 1) != 0);
        textureData.prepare();
        textureData.consumeCustomData(zid::GL20::GL_TEXTURE_2D);
    }
    catch (const zid::Error&)
    {
    }
    return 0;
}
