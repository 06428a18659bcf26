#pragma once

// The KTX fuzz targets' shared body: arbitrary bytes read as a KTX file (plain or zipped by the
// file's suffix). Only engine errors may escape; a file that prepares uploads every level and face
// through a recording GL table (no driver), decoding ETC1 images on the CPU, without touching
// memory outside its buffers.

#include "TextureFuzzCommon.hpp"
#include "graphics/GL20.hpp"
#include "graphics/glutils/KTXTextureData.hpp"
#include "utils/Errors.hpp"

#include <cstddef>
#include <cstdint>

namespace zid::fuzzing
{

// One fuzz input read as the KTX file `fileName` (".ktx" or ".zktx").
inline int fuzzKtxFile(const uint8_t* data, size_t size, const char* fileName)
{
    prepareTextureFuzzing();
    if (size > maxTextureInputSize)
    {
        return 0;
    }
    const zid::DesktopFileHandle file = writeFuzzInput(data, size, "zid-fuzz-ktx-", fileName);
    const RecordingGLScope recordingGL;
    zid::KTXTextureData textureData(file, false);
    for (int32_t target : {zid::GL20::GL_TEXTURE_2D, zid::GL20::GL_TEXTURE_CUBE_MAP,
                           zid::GL20::GL_TEXTURE_CUBE_MAP_NEGATIVE_X})
    {
        try
        {
            if (!textureData.isPrepared())
            {
                textureData.prepare();
            }
            textureData.consumeCustomData(target);
        }
        catch (const zid::Error&)
        {
        }
    }
    return 0;
}

} // namespace zid::fuzzing
