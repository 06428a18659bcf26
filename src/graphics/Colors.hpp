#pragma once

// The table of the 35 named colours, looked up by their constant names (upper case, words joined
// by "_"), e.g. by bitmap-font colour markup. Each name maps to the read-only constant itself, so
// get(u"RED") == &Color::RED; a caller that wants a colour to change copies it.
//
// The table is built once, on first use, in a function-local static (so the first use may come
// from any thread, or from another static initialiser), and never changes afterwards: any thread
// may look names up.

#include "graphics/Color.hpp"

#include <string_view>

namespace zid
{

class Colors
{
public:
    Colors() = delete;

    // The constant stored under the name, or null when there is none; the match is exact and
    // case-sensitive. An absent name raises nothing.
    static const Color* get(std::u16string_view name);

    // The number of names in the table (35).
    static int32_t size() noexcept;
};

} // namespace zid
