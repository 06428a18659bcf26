// UTF-8 decoding and encoding of arbitrary bytes: decoding never fails, never yields an unpaired
// surrogate, and decoding the re-encoded text gives the same text again.

#include "utils/Text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace
{

bool hasUnpairedSurrogate(std::u16string_view text)
{
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF)
        {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
            {
                return true;
            }
            ++i;
        }
        else if (c >= 0xDC00 && c <= 0xDFFF)
        {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string text = zid::fromUtf8(bytes);
    if (text.size() > size || hasUnpairedSurrogate(text))
    {
        std::abort();
    }
    const std::string encoded = zid::toUtf8(text);
    if (zid::fromUtf8(encoded) != text)
    {
        std::abort();
    }
    // Any 16-bit text, lone surrogates included, encodes to UTF-8 that decodes without surrogates.
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
    if (hasUnpairedSurrogate(zid::fromUtf8(zid::toUtf8(units))))
    {
        std::abort();
    }
    return 0;
}
