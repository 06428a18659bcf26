/*
 * Checks that zid::Colors finds the named colour constants by exact name and returns the address
 * of the constant itself. One table ties each name to its constant and packed bytes, and a single
 * test walks it, while compile-time assertions show that the constants need no run-time set-up.
 * The remaining tests cover failed lookups, copies, and a first lookup made from several threads
 * at once.
 */
#include "graphics/Colors.hpp"

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using zid::Color;
using zid::Colors;

struct NamedCase
{
    const char16_t* name;
    // Holds an address rather than a colour, so the lookup is checked for identity and not just
    // for equal components.
    const Color* constant;
    uint32_t rgba8888;
};

// Names, constants and their bytes as packed.
const NamedCase NAMED[] = {
    {u"CLEAR", &Color::CLEAR, 0x00000000u},
    {u"CLEAR_WHITE", &Color::CLEAR_WHITE, 0xFFFFFF00u},
    {u"BLACK", &Color::BLACK, 0x000000FFu},
    {u"WHITE", &Color::WHITE, 0xFFFFFFFFu},
    {u"LIGHT_GRAY", &Color::LIGHT_GRAY, 0xBFBFBFFFu},
    {u"GRAY", &Color::GRAY, 0x7F7F7FFFu},
    {u"DARK_GRAY", &Color::DARK_GRAY, 0x3F3F3FFFu},
    {u"BLUE", &Color::BLUE, 0x0000FFFFu},
    {u"NAVY", &Color::NAVY, 0x00007FFFu},
    {u"ROYAL", &Color::ROYAL, 0x4169E1FFu},
    {u"SLATE", &Color::SLATE, 0x708090FFu},
    {u"SKY", &Color::SKY, 0x87CEEBFFu},
    {u"CYAN", &Color::CYAN, 0x00FFFFFFu},
    {u"TEAL", &Color::TEAL, 0x007F7FFFu},
    {u"GREEN", &Color::GREEN, 0x00FF00FFu},
    {u"CHARTREUSE", &Color::CHARTREUSE, 0x7FFF00FFu},
    {u"LIME", &Color::LIME, 0x32CD32FFu},
    {u"FOREST", &Color::FOREST, 0x228B22FFu},
    {u"OLIVE", &Color::OLIVE, 0x6B8E23FFu},
    {u"YELLOW", &Color::YELLOW, 0xFFFF00FFu},
    {u"GOLD", &Color::GOLD, 0xFFD700FFu},
    {u"GOLDENROD", &Color::GOLDENROD, 0xDAA520FFu},
    {u"ORANGE", &Color::ORANGE, 0xFFA500FFu},
    {u"BROWN", &Color::BROWN, 0x8B4513FFu},
    {u"TAN", &Color::TAN, 0xD2B48CFFu},
    {u"FIREBRICK", &Color::FIREBRICK, 0xB22222FFu},
    {u"RED", &Color::RED, 0xFF0000FFu},
    {u"SCARLET", &Color::SCARLET, 0xFF341CFFu},
    {u"CORAL", &Color::CORAL, 0xFF7F50FFu},
    {u"SALMON", &Color::SALMON, 0xFA8072FFu},
    {u"PINK", &Color::PINK, 0xFF69B4FFu},
    {u"MAGENTA", &Color::MAGENTA, 0xFF00FFFFu},
    {u"PURPLE", &Color::PURPLE, 0xA020F0FFu},
    {u"VIOLET", &Color::VIOLET, 0xEE82EEFFu},
    {u"MAROON", &Color::MAROON, 0xB03060FFu},
};

TEST(Colors, mapsEveryNameToItsConstant)
{
    // Must equal the number of rows in NAMED; a colour registered without a row here fails on this
    // count.
    EXPECT_EQ(Colors::size(), 35);
    for (const NamedCase& c : NAMED)
    {
        const Color* found = Colors::get(c.name);
        // Narrows the UTF-16 name character by character for the failure message, which works
        // because the names are plain ASCII.
        EXPECT_EQ(found, c.constant) << std::string(c.name,
                                                    c.name + std::char_traits<char16_t>::length(c.name));
        EXPECT_EQ(static_cast<uint32_t>(Color::rgba8888(*c.constant)), c.rgba8888);
    }
}

// The constants are built at compile time, so other static initialisers may read them.
static_assert(Color::GRAY.r == 127.0f / 255.0f);
static_assert(Color::WHITE.a == 1.0f);

// Packing hides the difference between 0.5 and 127 / 255, as both give the byte 0x7F, so the
// floats are compared directly.
TEST(Colors, floatGivenConstantsHoldTheirExactFloats)
{
    EXPECT_EQ(Color::NAVY.b, 0.5f);
    EXPECT_EQ(Color::TEAL.g, 0.5f);
    EXPECT_EQ(Color::TEAL.b, 0.5f);
    EXPECT_EQ(Color::CLEAR_WHITE.a, 0.0f);
    EXPECT_EQ(Color::GRAY.r, 127 / 255.0f);
}

// A name that isn't found gives a null pointer, so callers must check before dereferencing.
TEST(Colors, lookupIsExactAndCaseSensitive)
{
    EXPECT_EQ(Colors::get(u"RED"), &Color::RED);
    EXPECT_EQ(Colors::get(u"red"), nullptr);
    EXPECT_EQ(Colors::get(u"RED "), nullptr);
    EXPECT_EQ(Colors::get(u"LIGHTGRAY"), nullptr);
    EXPECT_EQ(Colors::get(u""), nullptr);
}

TEST(Colors, aCopyIsNotTheConstant)
{
    Color copy = *Colors::get(u"WHITE");
    // Arithmetic changes a colour in place, so it has to be done on a copy; the shared constant
    // must still read 1 afterwards.
    copy.mul(0.5f);
    EXPECT_EQ(Color::WHITE.r, 1.0f);
    EXPECT_EQ(Colors::get(u"WHITE")->r, 1.0f);
}

TEST(Colors, firstUseFromManyThreadsSeesOneTable)
{
    // Under ctest each case runs in its own process, so this is the table's first use.
    std::vector<std::thread> threads;
    // Sized before the threads start, so the elements don't move, and each thread writes its own
    // slot without a lock. Joining comes before the results are read.
    std::vector<const Color*> seen(8, nullptr);
    for (size_t i = 0; i < seen.size(); ++i)
    {
        threads.emplace_back([&seen, i] { seen[i] = Colors::get(u"SCARLET"); });
    }
    for (auto& t : threads)
    {
        t.join();
    }
    for (const Color* c : seen)
    {
        EXPECT_EQ(c, &Color::SCARLET);
    }
}

} // namespace
