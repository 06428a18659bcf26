/*
 * Supplies the default text form, a fixed prefix and the object's address in hexadecimal, at most
 * 28 characters.
 */
#include "graphics/TextureData.hpp"

#include "utils/Text.hpp"

#include <cstdio>

namespace zid
{

std::u16string TextureData::toString() const
{
    char text[40];
    std::snprintf(text, sizeof text, "TextureData@%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
    return fromLatin1(text);
}

} // namespace zid
