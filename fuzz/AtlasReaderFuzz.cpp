// The .atlas reader on arbitrary UTF-8 input, handed over in chunks of varying size: only the
// reader's own error may escape, with its message; every region lies on one of the parsed pages;
// an indexed file comes out in index order with -1 last.

#include "backends/desktop/DesktopFileHandle.hpp"
#include "graphics/g2d/TextureAtlas.hpp"
#include "utils/Errors.hpp"
#include "utils/Streams.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{

using Data = zid::TextureAtlas::TextureAtlasData;

// Hands out the text `chunk` characters at a time (at most what the caller asks for).
class ChunkedReader final : public zid::Reader
{
public:
    // Keeps only a view, so the text must outlive the reader.
    ChunkedReader(std::u16string_view text_, int32_t chunk_) : text(text_), chunk(chunk_) {}
    int32_t read(char16_t* buffer, int32_t offset, int32_t length) override
    {
        // End of input is -1 and not 0; an empty text gives it on the first call.
        if (position == text.size())
        {
            return -1;
        }
        // A text of 40 characters with a chunk of 18 comes out as 18, 18 and 4, if the caller asks
        // for at least that many. This puts chunk borders in the middle of names and numbers.
        const size_t n =
            std::min({text.size() - position, static_cast<size_t>(length), static_cast<size_t>(chunk)});
        std::copy_n(text.data() + position, n, buffer + offset);
        position += n;
        return static_cast<int32_t>(n);
    }

private:
    std::u16string_view text;
    int32_t chunk;
    size_t position = 0;
};

// The abort is what makes the fuzzer record the input as a failure.
[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte selects the settings, so an empty input has nothing to run with.
    if (size == 0)
    {
        return 0;
    }
    // Evaluated as 1 + ((data[0] % 64) * 17), which gives 1 to 1072; a first byte of 3 gives 52.
    // It is never 0, so the reader always moves on.
    const int32_t chunk = 1 + data[0] % 64 * 17;
    // The top bit is not among the six that choose the chunk size, so every size occurs with both
    // settings.
    const bool flip = (data[0] & 0x80) != 0;
    const std::u16string text =
        zid::fromUtf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    const zid::DesktopFileHandle images(u"images", zid::Files::FileType::Absolute);
    ChunkedReader reader(text, chunk);
    Data parsed;
    try
    {
        parsed.load(reader, u"fuzz.atlas", images, flip);
    }
    catch (const zid::ZidRuntimeException& e)
    {
        // rfind from position 0 is a prefix test. Exceptions of other types are not caught here
        // and end the run as a failure.
        if (std::string_view(e.what()).rfind("Error reading texture atlas file: fuzz.atlas", 0) != 0)
        {
            fail(e.what());
        }
        if (parsed.pages.size != 0 || parsed.regions.size != 0)
        {
            fail("a failed read left pages or regions");
        }
        return 0;
    }
    bool indexed = false;
    for (int32_t i = 0; i < parsed.regions.size; ++i)
    {
        const Data::Region* region = parsed.regions.items[i];
        // The true asks for a comparison by identity: the region must point at the very page
        // object in the list.
        if (!parsed.pages.contains(region->page, true))
        {
            fail("region on a page that is not in the list");
        }
        // The two extra lists are either both there or both null, which lets the next check use
        // values once names is set.
        if (region->flip != flip || (region->names == nullptr) != (region->values == nullptr))
        {
            fail("inconsistent region");
        }
        if (region->names && region->names->size() != region->values->size())
        {
            fail("extra names and values differ in length");
        }
        indexed = indexed || region->index != -1;
    }
    if (indexed)
    {
        for (int32_t i = 1; i < parsed.regions.size; ++i)
        {
            const int32_t a = parsed.regions.items[i - 1]->index;
            const int32_t b = parsed.regions.items[i]->index;
            // After a -1 only -1 may follow; otherwise the index may stay equal or grow. So 0, 0,
            // 2, -1, -1 passes, and 0, -1, 1 fails at the last pair.
            if (a == -1 ? b != -1 : (b != -1 && b < a))
            {
                fail("regions out of index order");
            }
        }
    }
    return 0;
}
