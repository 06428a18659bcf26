/*
 * Turns a key code into its display name through a table of 256 UTF-16 views built at compile
 * time. makeNames fills the table by code, NAMES holds the result, and Input::Keys::toString
 * checks the range, reads one slot and tells a named code from an unnamed one. The positions
 * repeat by hand the numbers of the constants in Input.hpp, so a code changed on one side must be
 * changed on the other.
 */
#include "Input.hpp"

#include "utils/Errors.hpp"
#include "utils/StringBuilder.hpp"

#include <array>

namespace zid
{
namespace
{

using Names = std::array<std::u16string_view, 256>;

// Codes without a name keep a null view (data() == nullptr), which toString reports as absent.
constexpr Names makeNames()
{
    // Value initialisation gives all 256 views a null pointer, so a code that gets no assignment
    // below stays absent: 113, 114 and 255, for example.
    Names n{};
    n[0] = u"Unknown";
    n[1] = u"Soft Left";
    n[2] = u"Soft Right";
    n[3] = u"Home";
    n[4] = u"Back";
    n[5] = u"Call";
    n[6] = u"End Call";
    constexpr std::u16string_view digits = u"0123456789";
    // Digit d sits at 7 + d, so code 12 shows "5". The one-character views point into the literal,
    // which outlives this function.
    for (size_t d = 0; d < 10; ++d)
    {
        n[7 + d] = digits.substr(d, 1);
    }
    n[17] = u"*";
    n[18] = u"#";
    n[19] = u"Up";
    n[20] = u"Down";
    n[21] = u"Left";
    n[22] = u"Right";
    n[23] = u"Center";
    n[24] = u"Volume Up";
    n[25] = u"Volume Down";
    n[26] = u"Power";
    n[27] = u"Camera";
    n[28] = u"Clear";
    constexpr std::u16string_view letters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Letter l sits at 29 + l: l = 25 fills code 54 with "Z".
    for (size_t l = 0; l < 26; ++l)
    {
        n[29 + l] = letters.substr(l, 1);
    }
    n[55] = u",";
    n[56] = u".";
    n[57] = u"L-Alt";
    n[58] = u"R-Alt";
    n[59] = u"L-Shift";
    n[60] = u"R-Shift";
    n[61] = u"Tab";
    n[62] = u"Space";
    n[63] = u"SYM";
    n[64] = u"Explorer";
    n[65] = u"Envelope";
    n[66] = u"Enter";
    n[67] = u"Delete";
    n[68] = u"`";
    n[69] = u"-";
    n[70] = u"=";
    n[71] = u"[";
    n[72] = u"]";
    n[73] = u"\\";
    n[74] = u";";
    n[75] = u"'";
    n[76] = u"/";
    n[77] = u"@";
    n[78] = u"Num";
    n[79] = u"Headset Hook";
    n[80] = u"Focus";
    n[81] = u"Plus";
    n[82] = u"Menu";
    n[83] = u"Notification";
    n[84] = u"Search";
    n[85] = u"Play/Pause";
    n[86] = u"Stop Media";
    n[87] = u"Next Media";
    n[88] = u"Prev Media";
    n[89] = u"Rewind";
    n[90] = u"Fast Forward";
    n[91] = u"Mute";
    n[92] = u"Page Up";
    n[93] = u"Page Down";
    n[94] = u"PICTSYMBOLS";
    n[95] = u"SWITCH_CHARSET";
    n[96] = u"A Button";
    n[97] = u"B Button";
    n[98] = u"C Button";
    n[99] = u"X Button";
    n[100] = u"Y Button";
    n[101] = u"Z Button";
    n[102] = u"L1 Button";
    n[103] = u"R1 Button";
    n[104] = u"L2 Button";
    n[105] = u"R2 Button";
    n[106] = u"Left Thumb";
    n[107] = u"Right Thumb";
    n[108] = u"Start";
    n[109] = u"Select";
    n[110] = u"Button Mode";
    n[111] = u"Escape";
    n[112] = u"Forward Delete";
    n[115] = u"Caps Lock";
    n[116] = u"Scroll Lock";
    n[120] = u"Print";
    n[121] = u"Pause";
    n[123] = u"End";
    n[124] = u"Insert";
    n[129] = u"L-Ctrl";
    n[130] = u"R-Ctrl";
    constexpr std::array<std::u16string_view, 24> functionKeys = {
        u"F1",  u"F2",  u"F3",  u"F4",  u"F5",  u"F6",  u"F7",  u"F8",  u"F9",  u"F10", u"F11", u"F12",
        u"F13", u"F14", u"F15", u"F16", u"F17", u"F18", u"F19", u"F20", u"F21", u"F22", u"F23", u"F24"};
    // The function keys lie in two separate runs: f = 0 sets 131 (F1) and 183 (F13), f = 11 sets
    // 142 (F12) and 194 (F24).
    for (size_t f = 0; f < 12; ++f)
    {
        n[131 + f] = functionKeys[f];
        n[183 + f] = functionKeys[12 + f];
    }
    n[143] = u"Num Lock";
    constexpr std::array<std::u16string_view, 10> numpad = {
        u"Numpad 0", u"Numpad 1", u"Numpad 2", u"Numpad 3", u"Numpad 4",
        u"Numpad 5", u"Numpad 6", u"Numpad 7", u"Numpad 8", u"Numpad 9"};
    for (size_t d = 0; d < 10; ++d)
    {
        n[144 + d] = numpad[d];
    }
    n[154] = u"Num /";
    n[155] = u"Num *";
    n[156] = u"Num -";
    n[157] = u"Num +";
    n[158] = u"Num .";
    n[159] = u"Num ,";
    n[160] = u"Num Enter";
    n[161] = u"Num =";
    n[162] = u"Num (";
    n[163] = u"Num )";
    n[243] = u":";
    return n;
}

constexpr Names NAMES = makeNames();

[[noreturn]] void throwKeycode(std::u16string_view message, int32_t keycode)
{
    StringBuilder text(48);
    text.append(message);
    text.append(keycode);
    throw ArgumentError(text.toString());
}

} // namespace

std::optional<std::u16string_view> Input::Keys::toString(int32_t keycode)
{
    // Both limits are tested before the index is formed, since a negative code cast to size_t
    // would land far past the table.
    if (keycode < 0)
    {
        throwKeycode(u"keycode cannot be negative, keycode: ", keycode);
    }
    if (keycode > MAX_KEYCODE)
    {
        throwKeycode(u"keycode cannot be greater than 255, keycode: ", keycode);
    }
    const std::u16string_view name = NAMES[static_cast<size_t>(keycode)];
    // Code 0 passes this test because it has the name "Unknown"; 255 is in range but has no name,
    // so it yields nullopt.
    if (name.data() == nullptr)
    {
        return std::nullopt;
    }
    return name;
}

} // namespace zid
