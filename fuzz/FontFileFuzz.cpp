// The font file reader over arbitrary bytes: only the engine's errors may escape, and data that
// loads lays a text out (markup, wrapping, truncation, scaling) without reading outside anything.
// The first byte chooses the flip; the rest is the file, read from a file in memory-backed
// storage since the reader takes a file handle.

#include "backends/desktop/DesktopFileHandle.hpp"
#include "graphics/Color.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/GlyphLayout.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>

namespace
{

const std::filesystem::path& inputPath()
{
    static const std::filesystem::path path = []
    {
        const std::filesystem::path shm("/dev/shm");
        const std::filesystem::path dir =
            std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
        return dir / ("zid-font-fuzz-" + std::to_string(getpid()) + ".fnt");
    }();
    static const bool removedAtExit = std::atexit(
                                          []
                                          {
                                              std::error_code ignored;
                                              std::filesystem::remove(path, ignored);
                                          }) == 0;
    (void)removedAtExit;
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
    {
        return 0;
    }
    const bool flip = (data[0] & 1) != 0;
    {
        std::FILE* file = std::fopen(inputPath().c_str(), "wb");
        if (file == nullptr)
        {
            return 0;
        }
        std::fwrite(data + 1, 1, size - 1, file);
        std::fclose(file);
    }
    const zid::DesktopFileHandle handle(inputPath(), zid::Files::FileType::Absolute);
    try
    {
        zid::BitmapFont::BitmapFontData fontData(handle, flip);
        fontData.markupEnabled = (data[0] & 2) != 0;
        fontData.breakChars = {u'-'};
        if ((data[0] & 4) != 0)
        {
            fontData.setScale(1.5f, 0.75f);
        }
        static const std::u16string text = u"Ab [RED]c-d\n\n e[#ff00]f[]g [[h\r\ni\u2603j  klmnop qrs";
        static const std::u16string truncate = u"...";
        zid::GlyphLayout layout;
        layout.setText(fontData, text, 0, static_cast<int32_t>(text.size()), zid::Color::WHITE, 40.0f,
                       zid::Align::center, true, nullptr);
        layout.setText(fontData, text, 0, static_cast<int32_t>(text.size()), zid::Color::WHITE, 30.0f,
                       zid::Align::right, false, &truncate);
        (void)layout.toString();
    }
    catch (const std::runtime_error&)
    {
    }
    return 0;
}
