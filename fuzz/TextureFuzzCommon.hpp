#pragma once

// The file plumbing of the texture-file fuzz targets: each input is written to a file the readers
// open by path, and the GL part runs against a recording GL table (no driver).

#include "Zid.hpp"
#include "backends/desktop/DesktopFileHandle.hpp"
#include "backends/desktop/DesktopGL30.hpp"
#include "support/RecordingGLFunctions.hpp"
#include "utils/NativeOps.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace zid::fuzzing
{

// Inflation can multiply the input a thousandfold; inputs above this are skipped to keep every run
// small.
inline constexpr size_t maxTextureInputSize = 16 * 1024;

// Binds the native operations once and silences stdout: the readers print a warning line for
// every odd size, and the fuzzer's output stays readable.
inline void prepareTextureFuzzing()
{
    static const bool ready = []
    {
        zid::NativeOps::bindStatic();
        return std::freopen("/dev/null", "w", stdout) != nullptr;
    }();
    (void)ready;
}

// Writes one input to `fileName` in a folder `folderPrefix` + this process's id (made on the first
// call; the readers choose a form by the file's suffix) and returns the handle of that file. Each
// target passes the same names on every call.
inline zid::DesktopFileHandle writeFuzzInput(const uint8_t* data, size_t size, const char* folderPrefix,
                                             const char* fileName)
{
    static const std::filesystem::path path = [folderPrefix, fileName]
    {
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / (folderPrefix + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir / fileName;
    }();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    return zid::DesktopFileHandle(path, zid::Files::FileType::Absolute);
}

// While alive, the engine's GL pointers lead to one GL binding made once (without a context it
// loads no driver entry) whose calls land in a recording table; they are cleared again at the end.
// The binding is made before the recording table is put in place, since making it loads the table.
class RecordingGLScope
{
public:
    RecordingGLScope() : gl(binding())
    {
        zid::Zid::gl = &gl;
        zid::Zid::gl20 = &gl;
        zid::Zid::gl30 = &gl;
    }

    ~RecordingGLScope()
    {
        zid::Zid::gl = nullptr;
        zid::Zid::gl20 = nullptr;
        zid::Zid::gl30 = nullptr;
    }

    RecordingGLScope(const RecordingGLScope&) = delete;
    RecordingGLScope& operator=(const RecordingGLScope&) = delete;

private:
    static zid::DesktopGL30& binding()
    {
        static zid::DesktopGL30 made;
        return made;
    }

    zid::DesktopGL30& gl;
    zid::testing::RecordingGLFunctions recording;
};

} // namespace zid::fuzzing
