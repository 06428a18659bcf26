#pragma once

// The KTX fuzz targets' shared body: arbitrary bytes read as a KTX file (plain or zipped by the
// file's suffix). Only engine errors may escape; a file that prepares uploads every level and face
// through a recording GL table (no driver), decoding ETC1 images on the CPU, without touching
// memory outside its buffers.

#include "backends/desktop/DesktopFileHandle.hpp"
#include "backends/desktop/DesktopGL30.hpp"
#include "Zid.hpp"
#include "graphics/GL20.hpp"
#include "graphics/glutils/KTXTextureData.hpp"
#include "support/RecordingGLFunctions.hpp"
#include "utils/Exceptions.hpp"
#include "utils/NativeOps.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace zid::fuzzing
{

// The file each input is written to: `fileName` in a folder of this process, since the reader
// chooses the plain or the zipped form by the file's suffix.
inline const std::filesystem::path& inputPath(const char* fileName)
{
    static const std::filesystem::path path = [fileName] {
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("zid-fuzz-ktx-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir / fileName;
    }();
    return path;
}

// One fuzz input read as the KTX file `fileName` (".ktx" or ".zktx").
inline int fuzzKtxFile(const uint8_t* data, size_t size, const char* fileName)
{
    static const bool ready = [] {
        zid::NativeOps::bindStatic();
        // Decoded odd sizes print a warning line each; keep the fuzzer's output readable.
        return std::freopen("/dev/null", "w", stdout) != nullptr;
    }();
    (void)ready;
    if (size > 16 * 1024)
    {
        return 0;
    }
    {
        std::ofstream out(inputPath(fileName), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const zid::DesktopFileHandle file(inputPath(fileName), zid::Files::FileType::Absolute);
    // Made once: without a context the binding loads no driver entry.
    static zid::DesktopGL30 gl;
    zid::testing::RecordingGLFunctions recording;
    zid::Zid::gl = &gl;
    zid::Zid::gl20 = &gl;
    zid::Zid::gl30 = &gl;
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
        catch (const zid::RuntimeException&)
        {
        }
    }
    zid::Zid::gl = nullptr;
    zid::Zid::gl20 = nullptr;
    zid::Zid::gl30 = nullptr;
    return 0;
}

} // namespace zid::fuzzing
