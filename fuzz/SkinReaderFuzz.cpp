// The skin file reader on arbitrary text, over a small atlas made in memory (one 16 x 16 page on
// the recording GL table, regions "frame" with split and pad, "knob", "white" and "anim_0"/"anim_1"):
// only the reader's file error may escape, whose message names the file; nothing crashes, and
// the skin disposes cleanly afterwards whatever was read.

#include "TextureFuzzCommon.hpp"
#include "graphics/Pixmap.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/TextureAtlas.hpp"
#include "scene/ui/Skin.hpp"
#include "utils/SerializationException.hpp"
#include "utils/Streams.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace
{

// Serves the atlas text from memory, as much per call as the caller asks for, and -1 once it is
// used up.
class TextReader final : public zid::Reader
{
public:
    explicit TextReader(std::u16string_view text_) : text(text_) {}
    int32_t read(char16_t* buffer, int32_t offset, int32_t length) override
    {
        if (position == text.size())
        {
            return -1;
        }
        const size_t n = std::min(text.size() - position, static_cast<size_t>(length));
        std::copy_n(text.data() + position, n, buffer + offset);
        position += n;
        return static_cast<int32_t>(n);
    }

private:
    std::u16string_view text;
    size_t position = 0;
};

// The bounds stay inside the 16 x 16 page. "anim" comes twice, told apart by its index, and
// "turned" adds a rotated region.
constexpr std::u16string_view ATLAS = u"page.png\nsize: 16, 16\n"
                                      u"frame\n  bounds: 0, 0, 8, 8\n  split: 2, 2, 2, 2\n  pad: 3, 3, 3, 3\n"
                                      u"knob\n  bounds: 8, 0, 4, 4\n"
                                      u"white\n  bounds: 12, 0, 2, 2\n"
                                      u"anim\n  bounds: 0, 8, 4, 4\n  index: 0\n"
                                      u"anim\n  bounds: 4, 8, 4, 4\n  index: 1\n"
                                      u"turned\n  rotate: true\n  bounds: 8, 8, 6, 4\n";

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > zid::fuzzing::maxTextureInputSize)
    {
        return 0;
    }
    zid::fuzzing::prepareTextureFuzzing();
    // Declared before the texture, so the GL pointers are still set when the skin, the atlas and
    // the page are disposed below.
    const zid::fuzzing::RecordingGLScope gl;
    const zid::DesktopFileHandle skinFile =
        zid::fuzzing::writeFuzzInput(data, size, "skin-fuzz-", "fuzz.json");
    // Built from the handle itself, so the check below compares against the very path that the
    // reader was given.
    const std::string prefix = "Error reading file: " + zid::toUtf8(skinFile.toString());

    zid::Pixmap pixmap(16, 16, zid::Pixmap::Format::RGBA8888);
    zid::Texture page(pixmap);
    pixmap.dispose();
    TextReader reader(ATLAS);
    zid::TextureAtlas::TextureAtlasData atlasData;
    atlasData.load(reader, u"fuzz.atlas", skinFile, false);
    // The page gets its texture by hand before the atlas is built from this data; no page.png is
    // written here.
    atlasData.pages.items[0]->texture = &page;
    zid::TextureAtlas atlas(atlasData);
    {
        // The skin lives in its own block so that it is gone before the atlas and the page it
        // draws on are disposed.
        zid::Skin skin(atlas);
        try
        {
            skin.load(skinFile);
        }
        catch (const zid::SerializationException& e)
        {
            // rfind with position 0 tests only the start of the message, so a path that appears
            // later in it does not count.
            if (std::string_view(e.what()).rfind(prefix, 0) != 0)
            {
                fail(e.what());
            }
        }
        // Runs after a complete load and after a caught error alike, so disposing a half-read skin
        // is tested too.
        skin.dispose();
    }
    atlas.dispose();
    page.dispose();
    return 0;
}
