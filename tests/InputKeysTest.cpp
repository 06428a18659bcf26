/*
 * Checks the key code tables from three sides: the display name of each code, the numeric value of
 * the constants, and the translation from GLFW keys to engine codes. Most tests are tables of
 * cases run through a parameterised fixture, with expected values written as literals so that a
 * change in the engine's tables shows up. Loops over whole ranges add what single cases cannot
 * show, such as unique names and the absence of certain codes. Valid codes run from 0 to 255; name
 * lookup gives no value for an unnamed code and throws outside that range.
 */
#include "Input.hpp"
#include "backends/desktop/DefaultDesktopInput.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <cstdint>
#include <limits>
#include <ostream>
#include <set>
#include <string>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace zid
{
namespace
{

using Keys = Input::Keys;

struct NameCase
{
    // Used as the test's name suffix, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    int32_t code;
    const char16_t* display; // null: no name
};

// Found by googletest through the argument type; test listings and failures then show the case's
// name in place of its bytes.
void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << c.name;
}

class KeyName : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(KeyName, isTheTablesText)
{
    const NameCase& c = GetParam();
    const std::optional<std::u16string_view> name = Keys::toString(c.code);
    if (c.display == nullptr)
    {
        // The streamed part runs only when the check fails, and then the optional holds a value,
        // so reading it there is valid.
        EXPECT_FALSE(name.has_value()) << toUtf8(*name);
    }
    else
    {
        // ASSERT and not EXPECT, because the next line reads the optional and must not run when it
        // is empty.
        ASSERT_TRUE(name.has_value());
        EXPECT_EQ(*name, std::u16string_view(c.display));
    }
}

// The cases favour the ends of runs and the codes beside gaps, such as 112 and 115 around the
// unnamed 113 and 114. Code 67 shows as Delete while 112 shows as Forward Delete. Code 255 is
// valid but has no name, unlike 256, which is refused with an error.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyName,
    ::testing::Values(
        NameCase{"unknown", 0, u"Unknown"}, NameCase{"softLeft", 1, u"Soft Left"},
        NameCase{"endCall", 6, u"End Call"}, NameCase{"num0", 7, u"0"}, NameCase{"num9", 16, u"9"},
        NameCase{"star", 17, u"*"}, NameCase{"pound", 18, u"#"}, NameCase{"up", 19, u"Up"},
        NameCase{"center", 23, u"Center"}, NameCase{"volumeDown", 25, u"Volume Down"},
        NameCase{"clear", 28, u"Clear"}, NameCase{"a", 29, u"A"}, NameCase{"m", 41, u"M"},
        NameCase{"z", 54, u"Z"}, NameCase{"comma", 55, u","}, NameCase{"period", 56, u"."},
        NameCase{"altLeft", 57, u"L-Alt"}, NameCase{"shiftRight", 60, u"R-Shift"},
        NameCase{"tab", 61, u"Tab"}, NameCase{"space", 62, u"Space"}, NameCase{"sym", 63, u"SYM"},
        NameCase{"enter", 66, u"Enter"}, NameCase{"del", 67, u"Delete"}, NameCase{"grave", 68, u"`"},
        NameCase{"minus", 69, u"-"}, NameCase{"equals", 70, u"="}, NameCase{"leftBracket", 71, u"["},
        NameCase{"rightBracket", 72, u"]"}, NameCase{"backslash", 73, u"\\"}, NameCase{"semicolon", 74, u";"},
        NameCase{"apostrophe", 75, u"'"}, NameCase{"slash", 76, u"/"}, NameCase{"at", 77, u"@"},
        NameCase{"num", 78, u"Num"}, NameCase{"headsetHook", 79, u"Headset Hook"},
        NameCase{"plus", 81, u"Plus"}, NameCase{"playPause", 85, u"Play/Pause"},
        NameCase{"stop", 86, u"Stop Media"}, NameCase{"prev", 88, u"Prev Media"},
        NameCase{"fastForward", 90, u"Fast Forward"}, NameCase{"pageDown", 93, u"Page Down"},
        NameCase{"pictsymbols", 94, u"PICTSYMBOLS"}, NameCase{"switchCharset", 95, u"SWITCH_CHARSET"},
        NameCase{"buttonA", 96, u"A Button"}, NameCase{"buttonR2", 105, u"R2 Button"},
        NameCase{"thumbL", 106, u"Left Thumb"}, NameCase{"buttonMode", 110, u"Button Mode"},
        NameCase{"escape", 111, u"Escape"}, NameCase{"forwardDel", 112, u"Forward Delete"},
        NameCase{"capsLock", 115, u"Caps Lock"}, NameCase{"scrollLock", 116, u"Scroll Lock"},
        NameCase{"print", 120, u"Print"}, NameCase{"pause", 121, u"Pause"}, NameCase{"end", 123, u"End"},
        NameCase{"insert", 124, u"Insert"}, NameCase{"ctrlLeft", 129, u"L-Ctrl"},
        NameCase{"ctrlRight", 130, u"R-Ctrl"}, NameCase{"f1", 131, u"F1"}, NameCase{"f12", 142, u"F12"},
        NameCase{"numLock", 143, u"Num Lock"}, NameCase{"numpad0", 144, u"Numpad 0"},
        NameCase{"numpad9", 153, u"Numpad 9"}, NameCase{"numpadDivide", 154, u"Num /"},
        NameCase{"numpadDot", 158, u"Num ."}, NameCase{"numpadComma", 159, u"Num ,"},
        NameCase{"numpadEnter", 160, u"Num Enter"}, NameCase{"numpadRightParen", 163, u"Num )"},
        NameCase{"f13", 183, u"F13"}, NameCase{"f24", 194, u"F24"}, NameCase{"colon", 243, u":"},
        NameCase{"unnamed113", 113, nullptr}, NameCase{"unnamed114", 114, nullptr},
        NameCase{"unnamed117", 117, nullptr}, NameCase{"unnamed122", 122, nullptr},
        NameCase{"unnamed128", 128, nullptr}, NameCase{"unnamed164", 164, nullptr},
        NameCase{"unnamed182", 182, nullptr}, NameCase{"unnamed195", 195, nullptr},
        NameCase{"unnamed242", 242, nullptr}, NameCase{"unnamed244", 244, nullptr},
        NameCase{"unnamed254", 254, nullptr}, NameCase{"buttonCircle", 255, nullptr}),
    [](const ::testing::TestParamInfo<NameCase>& param) { return std::string(param.param.name); });

// Codes without a name, as ranges; every other code in 0..255 has one.
bool unnamed(int32_t code)
{
    // The ranges add up to 2 + 3 + 1 + 4 + 19 + 48 + 12 = 89 codes, which leaves 167 with a name.
    // A name added to the table for one of these codes needs a change here too.
    return code == 113 || code == 114 || (code >= 117 && code <= 119) || code == 122 ||
           (code >= 125 && code <= 128) || (code >= 164 && code <= 182) || (code >= 195 && code <= 242) ||
           (code >= 244 && code <= 255);
}

TEST(KeyNames, everyCodeInRangeHasANameExactlyWhenTheTableGivesOne)
{
    // Holds copies of the names found so far, to catch two codes sharing one name.
    std::set<std::u16string> seen;
    for (int32_t code = 0; code <= 255; ++code)
    {
        const std::optional<std::u16string_view> name = Keys::toString(code);
        // Checks both directions: a missing name and an unexpected one both fail, with the code
        // printed.
        EXPECT_EQ(name.has_value(), !unnamed(code)) << code;
        if (name)
        {
            // An unnamed code must give no value at all, so an empty text counts as an error.
            EXPECT_FALSE(name->empty()) << code;
            // insert() reports false in its second part when the text is already in the set.
            EXPECT_TRUE(seen.insert(std::u16string(*name)).second) << "name used twice: " << toUtf8(*name);
        }
    }
}

TEST(KeyNames, runsFollowTheirCodes)
{
    for (int32_t i = 0; i < 26; ++i)
    {
        // The letters follow one another without gaps: A is 29, so i = 3 looks up 32 and expects
        // D.
        EXPECT_EQ(*Keys::toString(Keys::A + i), std::u16string(1, static_cast<char16_t>(u'A' + i)));
    }
    for (int32_t i = 0; i < 10; ++i)
    {
        // Digits of the main row start at 7 and those of the number pad at 144, so i = 9 checks
        // codes 16 and 153.
        EXPECT_EQ(*Keys::toString(Keys::NUM_0 + i), std::u16string(1, static_cast<char16_t>(u'0' + i)));
        EXPECT_EQ(*Keys::toString(Keys::NUMPAD_0 + i),
                  u"Numpad " + std::u16string(1, static_cast<char16_t>(u'0' + i)));
    }
    for (int32_t i = 0; i < 12; ++i)
    {
        // The function keys form two separate runs, F1 to F12 at 131 to 142 and F13 to F24 at 183
        // to 194. Code 143, right after F12, is Num Lock, so one loop from F1 to F24 would go
        // wrong.
        EXPECT_EQ(*Keys::toString(Keys::F1 + i), fromUtf8("F" + std::to_string(i + 1)));
        EXPECT_EQ(*Keys::toString(Keys::F13 + i), fromUtf8("F" + std::to_string(i + 13)));
    }
}

// A code outside the valid range, with the full text of the error it must raise.
struct RefusalCase
{
    const char* name;
    int32_t code;
    const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class KeyNameRefusal : public ::testing::TestWithParam<RefusalCase>
{
};

TEST_P(KeyNameRefusal, raisesArgumentErrorWithExactMessage)
{
    const RefusalCase& c = GetParam();
    try
    {
        Keys::toString(c.code);
        // Reached when the lookup returns normally. FAIL records the failure and leaves the test;
        // an exception of another type passes the handler below and is reported by googletest as a
        // failure too.
        FAIL() << "no error";
    }
    catch (const ArgumentError& e)
    {
        // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(e.what(), c.message);
    }
}

// Takes the first code outside each end, −1 and 256, and the extremes of the integer type. −1 is
// also the value of ANY_KEY, so that constant cannot be passed to the name lookup.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyNameRefusal,
    ::testing::Values(RefusalCase{"minusOne", -1, "keycode cannot be negative, keycode: -1"},
                      RefusalCase{"intMin", std::numeric_limits<int32_t>::min(),
                                  "keycode cannot be negative, keycode: -2147483648"},
                      RefusalCase{"twoFiftySix", 256, "keycode cannot be greater than 255, keycode: 256"},
                      RefusalCase{"intMax", std::numeric_limits<int32_t>::max(),
                                  "keycode cannot be greater than 255, keycode: 2147483647"}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) { return std::string(param.param.name); });

// Pairs a constant with its number as a literal, so that renumbering a constant fails here even if
// the rest of the code still agrees with itself.
struct ConstantCase
{
    const char* name;
    int32_t constant;
    int32_t code;
};

void PrintTo(const ConstantCase& c, std::ostream* out)
{
    *out << c.name;
}

class KeyConstants : public ::testing::TestWithParam<ConstantCase>
{
};

TEST_P(KeyConstants, haveTheirCodes)
{
    EXPECT_EQ(GetParam().constant, GetParam().code);
}

// Several constants share a code on purpose of the table: UP and DPAD_UP are both 19, DEL and
// BACKSPACE both 67, BUTTON_CIRCLE and MAX_KEYCODE both 255. DEL is thus the backspace key, and
// FORWARD_DEL at 112 is the other one. Button numbers start again at 0 and are separate from key
// codes.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyConstants,
    ::testing::Values(
        ConstantCase{"ANY_KEY", Keys::ANY_KEY, -1}, ConstantCase{"UNKNOWN", Keys::UNKNOWN, 0},
        ConstantCase{"HOME", Keys::HOME, 3}, ConstantCase{"NUM_0", Keys::NUM_0, 7},
        ConstantCase{"NUM_9", Keys::NUM_9, 16}, ConstantCase{"DPAD_UP", Keys::DPAD_UP, 19},
        ConstantCase{"UP", Keys::UP, 19}, ConstantCase{"DPAD_DOWN", Keys::DPAD_DOWN, 20},
        ConstantCase{"DOWN", Keys::DOWN, 20}, ConstantCase{"DPAD_LEFT", Keys::DPAD_LEFT, 21},
        ConstantCase{"LEFT", Keys::LEFT, 21}, ConstantCase{"DPAD_RIGHT", Keys::DPAD_RIGHT, 22},
        ConstantCase{"RIGHT", Keys::RIGHT, 22}, ConstantCase{"DPAD_CENTER", Keys::DPAD_CENTER, 23},
        ConstantCase{"CENTER", Keys::CENTER, 23}, ConstantCase{"A", Keys::A, 29},
        ConstantCase{"W", Keys::W, 51}, ConstantCase{"Z", Keys::Z, 54}, ConstantCase{"DEL", Keys::DEL, 67},
        ConstantCase{"BACKSPACE", Keys::BACKSPACE, 67}, ConstantCase{"ENTER", Keys::ENTER, 66},
        ConstantCase{"SYM", Keys::SYM, 63}, ConstantCase{"ESCAPE", Keys::ESCAPE, 111},
        ConstantCase{"FORWARD_DEL", Keys::FORWARD_DEL, 112},
        ConstantCase{"CONTROL_LEFT", Keys::CONTROL_LEFT, 129}, ConstantCase{"F1", Keys::F1, 131},
        ConstantCase{"F12", Keys::F12, 142}, ConstantCase{"NUM_LOCK", Keys::NUM_LOCK, 143},
        ConstantCase{"NUMPAD_0", Keys::NUMPAD_0, 144}, ConstantCase{"NUMPAD_ENTER", Keys::NUMPAD_ENTER, 160},
        ConstantCase{"NUMPAD_RIGHT_PAREN", Keys::NUMPAD_RIGHT_PAREN, 163},
        ConstantCase{"F13", Keys::F13, 183}, ConstantCase{"F24", Keys::F24, 194},
        ConstantCase{"COLON", Keys::COLON, 243}, ConstantCase{"BUTTON_CIRCLE", Keys::BUTTON_CIRCLE, 255},
        ConstantCase{"MAX_KEYCODE", Keys::MAX_KEYCODE, 255},
        ConstantCase{"Buttons_LEFT", Input::Buttons::LEFT, 0},
        ConstantCase{"Buttons_RIGHT", Input::Buttons::RIGHT, 1},
        ConstantCase{"Buttons_MIDDLE", Input::Buttons::MIDDLE, 2},
        ConstantCase{"Buttons_BACK", Input::Buttons::BACK, 3},
        ConstantCase{"Buttons_FORWARD", Input::Buttons::FORWARD, 4}),
    [](const ::testing::TestParamInfo<ConstantCase>& param) { return std::string(param.param.name); });

// Each constant's display name ties the constant to its row of the name table.
TEST(KeyConstants, nameTheirRow)
{
    // Checked by name and not by number: a constant moved to another row would give that row's
    // text.
    EXPECT_EQ(*Keys::toString(Keys::SHIFT_LEFT), u"L-Shift");
    EXPECT_EQ(*Keys::toString(Keys::ALT_RIGHT), u"R-Alt");
    EXPECT_EQ(*Keys::toString(Keys::PAGE_UP), u"Page Up");
    EXPECT_EQ(*Keys::toString(Keys::INSERT), u"Insert");
    EXPECT_EQ(*Keys::toString(Keys::END), u"End");
    EXPECT_EQ(*Keys::toString(Keys::CAPS_LOCK), u"Caps Lock");
    EXPECT_EQ(*Keys::toString(Keys::PRINT_SCREEN), u"Print");
    EXPECT_EQ(*Keys::toString(Keys::NUMPAD_DOT), u"Num .");
    EXPECT_EQ(*Keys::toString(Keys::NUMPAD_EQUALS), u"Num =");
    EXPECT_EQ(*Keys::toString(Keys::MENU), u"Menu");
    EXPECT_EQ(*Keys::toString(Keys::GRAVE), u"`");
    EXPECT_EQ(*Keys::toString(Keys::MEDIA_PREVIOUS), u"Prev Media");
    EXPECT_EQ(*Keys::toString(Keys::BUTTON_SELECT), u"Select");
}

// One GLFW key number and the engine code expected for it; 0 is expected where no engine code
// exists.
struct MappingCase
{
    const char* name;
    // Any integer is allowed here, including numbers that GLFW assigns to no key.
    int32_t glfwKey;
    int32_t code;
};

void PrintTo(const MappingCase& c, std::ostream* out)
{
    *out << c.name;
}

class GlfwKeyMapping : public ::testing::TestWithParam<MappingCase>
{
};

TEST_P(GlfwKeyMapping, givesTheEngineCode)
{
    // The mapping is called on the class itself, so the test needs neither a window nor an
    // initialised GLFW.
    EXPECT_EQ(DefaultDesktopInput::getZidKeyCode(GetParam().glfwKey), GetParam().code);
}

// Backspace gives 67 and delete gives 112, and both super keys give 63. GLFW numbers F1 to F25 in
// one run from 290 to 314, while the engine's codes jump after F12 and end at F24, so F25 gives 0.
// The gap cases lie between or beside assigned GLFW keys; 97 is one because GLFW uses the
// upper-case values 65 to 90 for letters. The integer extremes must give 0 as well.
INSTANTIATE_TEST_SUITE_P(
    Table, GlfwKeyMapping,
    ::testing::Values(
        MappingCase{"space", GLFW_KEY_SPACE, Keys::SPACE},
        MappingCase{"apostrophe", GLFW_KEY_APOSTROPHE, Keys::APOSTROPHE},
        MappingCase{"comma", GLFW_KEY_COMMA, Keys::COMMA}, MappingCase{"minus", GLFW_KEY_MINUS, Keys::MINUS},
        MappingCase{"period", GLFW_KEY_PERIOD, Keys::PERIOD},
        MappingCase{"slash", GLFW_KEY_SLASH, Keys::SLASH}, MappingCase{"key0", GLFW_KEY_0, 7},
        MappingCase{"key5", GLFW_KEY_5, 12}, MappingCase{"key9", GLFW_KEY_9, 16},
        MappingCase{"semicolon", GLFW_KEY_SEMICOLON, Keys::SEMICOLON},
        MappingCase{"equal", GLFW_KEY_EQUAL, Keys::EQUALS}, MappingCase{"a", GLFW_KEY_A, 29},
        MappingCase{"w", 87, 51}, MappingCase{"z", GLFW_KEY_Z, 54},
        MappingCase{"leftBracket", GLFW_KEY_LEFT_BRACKET, Keys::LEFT_BRACKET},
        MappingCase{"backslash", GLFW_KEY_BACKSLASH, Keys::BACKSLASH},
        MappingCase{"rightBracket", GLFW_KEY_RIGHT_BRACKET, Keys::RIGHT_BRACKET},
        MappingCase{"grave", GLFW_KEY_GRAVE_ACCENT, Keys::GRAVE}, MappingCase{"world1", GLFW_KEY_WORLD_1, 0},
        MappingCase{"world2", GLFW_KEY_WORLD_2, 0}, MappingCase{"escape", GLFW_KEY_ESCAPE, Keys::ESCAPE},
        MappingCase{"enter", GLFW_KEY_ENTER, 66}, MappingCase{"tab", GLFW_KEY_TAB, Keys::TAB},
        MappingCase{"backspace", GLFW_KEY_BACKSPACE, 67},
        MappingCase{"insert", GLFW_KEY_INSERT, Keys::INSERT}, MappingCase{"delete", GLFW_KEY_DELETE, 112},
        MappingCase{"right", GLFW_KEY_RIGHT, 22}, MappingCase{"left", GLFW_KEY_LEFT, 21},
        MappingCase{"down", GLFW_KEY_DOWN, 20}, MappingCase{"up", GLFW_KEY_UP, 19},
        MappingCase{"pageUp", GLFW_KEY_PAGE_UP, 92}, MappingCase{"pageDown", GLFW_KEY_PAGE_DOWN, 93},
        MappingCase{"home", GLFW_KEY_HOME, 3}, MappingCase{"end", GLFW_KEY_END, 123},
        MappingCase{"capsLock", GLFW_KEY_CAPS_LOCK, 115},
        MappingCase{"scrollLock", GLFW_KEY_SCROLL_LOCK, 116}, MappingCase{"numLock", 282, 143},
        MappingCase{"printScreen", GLFW_KEY_PRINT_SCREEN, 120}, MappingCase{"pause", GLFW_KEY_PAUSE, 121},
        MappingCase{"f1", GLFW_KEY_F1, 131}, MappingCase{"f12", GLFW_KEY_F12, 142},
        MappingCase{"f13", GLFW_KEY_F13, 183}, MappingCase{"f24", GLFW_KEY_F24, 194},
        MappingCase{"f25", 314, 0}, MappingCase{"kp0", GLFW_KEY_KP_0, 144},
        MappingCase{"kp9", GLFW_KEY_KP_9, 153}, MappingCase{"kpDecimal", GLFW_KEY_KP_DECIMAL, 158},
        MappingCase{"kpDivide", GLFW_KEY_KP_DIVIDE, 154},
        MappingCase{"kpMultiply", GLFW_KEY_KP_MULTIPLY, 155},
        MappingCase{"kpSubtract", GLFW_KEY_KP_SUBTRACT, 156}, MappingCase{"kpAdd", GLFW_KEY_KP_ADD, 157},
        MappingCase{"kpEnter", 335, 160}, MappingCase{"kpEqual", GLFW_KEY_KP_EQUAL, 161},
        MappingCase{"leftShift", GLFW_KEY_LEFT_SHIFT, 59},
        MappingCase{"leftControl", GLFW_KEY_LEFT_CONTROL, 129}, MappingCase{"leftAlt", GLFW_KEY_LEFT_ALT, 57},
        MappingCase{"leftSuper", 343, 63}, MappingCase{"rightShift", GLFW_KEY_RIGHT_SHIFT, 60},
        MappingCase{"rightControl", GLFW_KEY_RIGHT_CONTROL, 130},
        MappingCase{"rightAlt", GLFW_KEY_RIGHT_ALT, 58}, MappingCase{"rightSuper", 347, 63},
        MappingCase{"menu", GLFW_KEY_MENU, 82}, MappingCase{"glfwUnknown", GLFW_KEY_UNKNOWN, 0},
        MappingCase{"zero", 0, 0}, MappingCase{"below32", 31, 0}, MappingCase{"gap33", 33, 0},
        MappingCase{"gap58", 58, 0}, MappingCase{"gap94", 94, 0}, MappingCase{"gap97", 97, 0},
        MappingCase{"gap163", 163, 0}, MappingCase{"gap255", 255, 0}, MappingCase{"gap270", 270, 0},
        MappingCase{"gap285", 285, 0}, MappingCase{"gap289", 289, 0}, MappingCase{"gap315", 315, 0},
        MappingCase{"gap337", 337, 0}, MappingCase{"gap349", 349, 0},
        MappingCase{"intMax", std::numeric_limits<int32_t>::max(), 0},
        MappingCase{"intMin", std::numeric_limits<int32_t>::min(), 0}),
    [](const ::testing::TestParamInfo<MappingCase>& param) { return std::string(param.param.name); });

// No GLFW key produces these codes.
TEST(GlfwKeyMapping, neverProducesTheHandsetAndPadCodes)
{
    // Codes that exist in the engine but must not come from a desktop keyboard. Adding a mapping
    // to one of them means removing it from this set.
    const std::set<int32_t> never = {Keys::NUMPAD_COMMA,
                                     Keys::NUMPAD_LEFT_PAREN,
                                     Keys::NUMPAD_RIGHT_PAREN,
                                     Keys::COLON,
                                     Keys::AT,
                                     Keys::PLUS,
                                     Keys::STAR,
                                     Keys::POUND,
                                     Keys::CALL,
                                     Keys::MEDIA_NEXT,
                                     Keys::BUTTON_A,
                                     Keys::BUTTON_CIRCLE};
    // Starts at −1, the value of GLFW_KEY_UNKNOWN, and runs ten past the last key, so unassigned
    // numbers are tried along with the real ones.
    for (int32_t key = -1; key <= GLFW_KEY_LAST + 10; ++key)
    {
        const int32_t code = DefaultDesktopInput::getZidKeyCode(key);
        // Together with the upper bound this keeps each result inside the range that the name
        // lookup accepts without throwing.
        EXPECT_GE(code, 0);
        EXPECT_LE(code, 255);
        // count() on a set gives 0 or 1, so 0 means that the code is not among the excluded ones.
        EXPECT_EQ(never.count(code), 0u) << "GLFW key " << key << " gave " << code;
    }
}

} // namespace
} // namespace zid
