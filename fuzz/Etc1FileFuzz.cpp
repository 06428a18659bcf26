// Feeds arbitrary bytes to the .etc1 reader as a file: only engine errors may escape; data that
// loads decodes into RGB565 and RGB888 pixmaps of its own size, and an ETC1 texture data made from
// it uploads through a recording GL table (no driver) without touching memory outside its
// buffers.

#include "backends/desktop/DesktopFileHandle.hpp"
#include "backends/desktop/DesktopGL30.hpp"
#include "Zid.hpp"
#include "graphics/GL20.hpp"
#include "graphics/glutils/ETC1.hpp"
#include "graphics/glutils/ETC1TextureData.hpp"
#include "support/RecordingGLFunctions.hpp"
#include "utils/Exceptions.hpp"
#include "utils/NativeOps.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace
{

void check(bool condition)
{
    if (!condition)
    {
        std::abort();
    }
}

const std::filesystem::path& inputPath()
{
    static const std::filesystem::path path = [] {
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("zid-fuzz-etc1-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir / "input.etc1";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        zid::NativeOps::bindStatic();
        // The reader prints a warning line for every odd size; keep the fuzzer's output readable.
        return std::freopen("/dev/null", "w", stdout) != nullptr;
    }();
    (void)ready;
    // Inflation can multiply the input a thousandfold; this keeps every run small.
    if (size > 16 * 1024)
    {
        return 0;
    }
    {
        std::ofstream out(inputPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const zid::DesktopFileHandle file(inputPath(), zid::Files::FileType::Absolute);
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
            catch (const zid::RuntimeException&)
            {
            }
        }
    }
    catch (const zid::RuntimeException&)
    {
    }

    // Made once: without a context the binding loads no driver entry.
    static zid::DesktopGL30 gl;
    zid::testing::RecordingGLFunctions recording;
    zid::Zid::gl = &gl;
    zid::Zid::gl20 = &gl;
    zid::Zid::gl30 = &gl;
    try
    {
        zid::ETC1TextureData textureData(file, (size & 1) != 0);
        textureData.prepare();
        textureData.consumeCustomData(zid::GL20::GL_TEXTURE_2D);
    }
    catch (const zid::RuntimeException&)
    {
    }
    zid::Zid::gl = nullptr;
    zid::Zid::gl20 = nullptr;
    zid::Zid::gl30 = nullptr;
    return 0;
}
