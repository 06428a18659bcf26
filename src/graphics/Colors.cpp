/*
 * Turns a colour name into a pointer to the matching Color constant. A lookup goes through
 * table(), whose first call has reset() fill a local map that then becomes the shared static;
 * later calls reuse that map. The map stores addresses, so nothing here owns or copies a colour.
 */
#include "graphics/Colors.hpp"

#include "utils/ObjectMap.hpp"

#include <string>

namespace zid
{

namespace
{

using ColorTable = ObjectMap<std::u16string, const Color*>;

// Enters the names in their fixed order into an emptied table.
void reset(ColorTable& map)
{
    map.clear();
    // Just the address is taken, so an entry is valid even if the table is built before the
    // constant itself has been initialised.
    map.put(u"CLEAR", &Color::CLEAR);
    map.put(u"CLEAR_WHITE", &Color::CLEAR_WHITE);
    map.put(u"BLACK", &Color::BLACK);
    map.put(u"WHITE", &Color::WHITE);
    map.put(u"LIGHT_GRAY", &Color::LIGHT_GRAY);
    map.put(u"GRAY", &Color::GRAY);
    map.put(u"DARK_GRAY", &Color::DARK_GRAY);
    map.put(u"BLUE", &Color::BLUE);
    map.put(u"NAVY", &Color::NAVY);
    map.put(u"ROYAL", &Color::ROYAL);
    map.put(u"SLATE", &Color::SLATE);
    map.put(u"SKY", &Color::SKY);
    map.put(u"CYAN", &Color::CYAN);
    map.put(u"TEAL", &Color::TEAL);
    map.put(u"GREEN", &Color::GREEN);
    map.put(u"CHARTREUSE", &Color::CHARTREUSE);
    map.put(u"LIME", &Color::LIME);
    map.put(u"FOREST", &Color::FOREST);
    map.put(u"OLIVE", &Color::OLIVE);
    map.put(u"YELLOW", &Color::YELLOW);
    map.put(u"GOLD", &Color::GOLD);
    map.put(u"GOLDENROD", &Color::GOLDENROD);
    map.put(u"ORANGE", &Color::ORANGE);
    map.put(u"BROWN", &Color::BROWN);
    map.put(u"TAN", &Color::TAN);
    map.put(u"FIREBRICK", &Color::FIREBRICK);
    map.put(u"RED", &Color::RED);
    map.put(u"SCARLET", &Color::SCARLET);
    map.put(u"CORAL", &Color::CORAL);
    map.put(u"SALMON", &Color::SALMON);
    map.put(u"PINK", &Color::PINK);
    map.put(u"MAGENTA", &Color::MAGENTA);
    map.put(u"PURPLE", &Color::PURPLE);
    map.put(u"VIOLET", &Color::VIOLET);
    map.put(u"MAROON", &Color::MAROON);
}

// Built on first use; the language guarantees one thread builds it while others wait. Read-only
// afterwards, so concurrent lookups are safe.
const ColorTable& table()
{
    static const ColorTable map = []
    {
        ColorTable built;
        reset(built);
        return built;
    }();
    return map;
}

} // namespace

const Color* Colors::get(std::u16string_view name)
{
    // The table's key type is std::u16string, so the view is copied into a temporary string for
    // the search.
    return table().get(std::u16string(name));
}

// Goes through table() as get() does, so this may be the call that builds the map.
int32_t Colors::size() noexcept
{
    return table().size;
}

} // namespace zid
