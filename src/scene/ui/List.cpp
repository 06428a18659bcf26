/*
 * Backs the list template with code that does not depend on the item type: case folding and prefix
 * matching for type-to-select, text measuring for layout, the index error and the truncation text.
 */
#include "scene/ui/List.hpp"

#include "utils/Pools.hpp"

namespace zid::detail
{

char16_t listLowerCase(char16_t c)
{
    // 0xD7 is the multiplication sign, not a letter; adding 32 would turn it into the division
    // sign 0xF7.
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
    {
        return static_cast<char16_t>(c + 32);
    }
    return c;
}

// Only `text` is folded, so `prefix` must already be lower case; an empty one matches any text.
bool listStartsWithLower(std::u16string_view text, std::u16string_view prefix)
{
    if (text.size() < prefix.size())
    {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i)
    {
        if (listLowerCase(text[i]) != prefix[i])
        {
            return false;
        }
    }
    return true;
}

void throwListIndex(int32_t count, int32_t index)
{
    StringBuilder text(48);
    text.append(std::u16string_view(u"index must be >= -1 and < "));
    text.append(count);
    text.append(std::u16string_view(u": "));
    text.append(index);
    throw ArgumentError(text.toString());
}

float listTextWidth(BitmapFont& font, std::u16string_view text)
{
    GlyphLayout* layout = Pools::obtain<GlyphLayout>();
    layout->setText(font, text);
    // Read before the layout returns to the pool, where it can be reused.
    const float width = layout->width;
    Pools::free(layout);
    return width;
}

const std::u16string& listEllipsis()
{
    static const std::u16string ellipsis = u"...";
    return ellipsis;
}

} // namespace zid::detail

namespace zid
{

// The list the skins and the widget kit use most: items as texts.
template class List<std::u16string>;

} // namespace zid
