// The properties reader over arbitrary text: only its argument error may escape; the text read in
// pieces of any size gives the same pairs (or the same error) as the whole text; and the pairs,
// written back with every special character escaped, read back unchanged.

#include "utils/Errors.hpp"
#include "utils/ObjectMap.hpp"
#include "utils/PropertiesUtils.hpp"
#include "utils/Streams.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace
{

using Map = zid::ObjectMap<std::u16string, std::u16string>;

// Hands the text out in pieces of at most `step` characters. It holds a view, so the text must
// outlive the reader, and `step` must be at least 1, since a step of 0 would return 0 without
// moving on.
class PieceReader : public zid::Reader
{
public:
    PieceReader(std::u16string_view text_, size_t step_) : text(text_), step(step_) {}
    int32_t read(char16_t* buffer, int32_t offset, int32_t length) override
    {
        if (position == text.size())
        {
            return -1;
        }
        // With 10 characters left, a length of 4 and a step of 7, this read gives 4.
        const size_t n = std::min({text.size() - position, static_cast<size_t>(length), step});
        std::copy_n(text.data() + position, n, buffer + offset);
        position += n;
        return static_cast<int32_t>(n);
    }

private:
    std::u16string_view text;
    size_t step;
    size_t position = 0;
};

// The pairs, or the error message.
struct Result
{
    Map map;
    std::optional<std::string> error;
};

// Catches the argument error alone; an exception of another type leaves the fuzz entry point and
// ends the run. Pairs stored before an error stay in the result.
Result load(std::u16string_view text, size_t step)
{
    Result result;
    PieceReader reader(text, step);
    try
    {
        zid::PropertiesUtils::load(&result.map, &reader);
    }
    catch (const zid::ArgumentError& e)
    {
        result.error = e.what();
    }
    return result;
}

bool sameMap(Map& a, Map& b)
{
    if (a.size != b.size)
    {
        return false;
    }
    // With equal sizes and distinct keys, looking up the entries of one side is enough.
    for (auto& entry : a)
    {
        if (!b.containsKey(entry.key) || b.get(entry.key) != entry.value)
        {
            return false;
        }
    }
    return true;
}

void appendEscaped(std::u16string& out, std::u16string_view text)
{
    static constexpr char16_t hex[] = u"0123456789abcdef";
    for (const char16_t c : text)
    {
        // Tab and form feed are taken here, before the control range below, so they get a plain
        // backslash.
        if (c == u'\\' || c == u'=' || c == u':' || c == u'#' || c == u'!' || c == u' ' || c == u'\t' ||
            c == u'\f')
        {
            out += u'\\';
            out += c;
        }
        else if (c < 0x20 || c == 0x7f)
        {
            out += u"\\u00";
            out += hex[(c >> 4) & 0xf];
            out += hex[c & 0xf];
        }
        else
        {
            out += c;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::u16string text = zid::fromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));

    Result whole = load(text, 1 << 20);
    // The first byte picks a step from 1 to 7: 10 gives 1 + 10 % 7 = 4. An empty input has no
    // first byte to read.
    const size_t step = size == 0 ? 1 : 1 + data[0] % 7;
    Result pieces = load(text, step);
    // The maps are compared after an error too, so both runs must have stored the same pairs
    // before failing.
    if (whole.error != pieces.error || !sameMap(whole.map, pieces.map))
    {
        std::abort();
    }
    if (whole.error)
    {
        return 0;
    }

    std::u16string written;
    for (auto& entry : whole.map)
    {
        appendEscaped(written, entry.key);
        written += u'=';
        appendEscaped(written, entry.value);
        written += u'\n';
    }
    Result again = load(written, 1 << 20);
    if (again.error || !sameMap(whole.map, again.map))
    {
        std::abort();
    }
    return 0;
}
