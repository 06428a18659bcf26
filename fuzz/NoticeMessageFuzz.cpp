// Notice records of arbitrary keys and values turned into every dialog's message: whatever a
// record holds or lacks, each builder gives a message, a title pad of 65, 85 or 115 and one or two
// buttons inside the 400 x 165 dialog.

#include "game/notices/NoticeTexts.hpp"
#include "utils/Text.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace
{

// Cuts the input into key and value pairs, gathers them in one record and has a layout built from
// it for one notice kind after another, aborting when a layout breaks its limits. Keys come mostly
// from this table, so that random bytes often hit a name listed here. Input hands out the bytes in
// order and the pairs are read until none are left; the layouts come after that, so even an empty
// record is laid out.
constexpr std::array<std::u16string_view, 24> KEYS = {u"blocked_match",
                                                      u"match_id",
                                                      u"default_winner",
                                                      u"warn_player",
                                                      u"coming",
                                                      u"new_hspl",
                                                      u"check_beaten",
                                                      u"tourney_match_bracket_advance",
                                                      u"winner",
                                                      u"opponent",
                                                      u"user",
                                                      u"match_order",
                                                      u"independent_match",
                                                      u"tourney_ended",
                                                      u"tourney_id",
                                                      u"blocked_opponent",
                                                      u"blocked_by_you",
                                                      u"blocked_each_other",
                                                      u"days_left",
                                                      u"time",
                                                      u"level",
                                                      u"No Contest",
                                                      u"",
                                                      u"won"};

// Reads bytes from the front of the input; zero once it is used up.
struct Input
{
    const uint8_t* data;
    size_t size;
    uint8_t byte()
    {
        if (size == 0)
        {
            return 0;
        }
        --size;
        return *data++;
    }
    // Takes eight bytes, the highest first. If the input ends early the low bytes are zero: a lone
    // last byte 1 gives 1 << 56, not 1.
    int64_t wide()
    {
        uint64_t value = 0;
        for (int i = 0; i < 8; ++i)
        {
            value = value << 8 | byte();
        }
        int64_t out = 0;
        std::memcpy(&out, &value, sizeof out);
        return out;
    }
    std::u16string text()
    {
        // std::min takes size by reference, so it compares with what is left after the length byte
        // is taken; the slice of at most 23 bytes can't run past the end.
        const size_t length = std::min<size_t>(byte() % 24, size);
        std::u16string out = zid::fromUtf8(std::string_view(reinterpret_cast<const char*>(data), length));
        data += length;
        size -= length;
        return out;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace skyloftball;
    Input in{data, size};
    link::NoticeRecord record;
    while (in.size > 0)
    {
        const uint8_t pick = in.byte();
        // A set high bit takes the key from the input; otherwise 25, say, gives 25 % 24 = 1,
        // "match_id".
        std::u16string key = pick & 0x80 ? in.text() : std::u16string(KEYS[pick % KEYS.size()]);
        link::NoticeValue value;
        // The value's type is picked without regard to the key, so a builder may meet a bool where
        // it looks for text. Input ending here reads 0 and stores an empty text.
        switch (in.byte() % 4)
        {
        case 0:
            value = in.text();
            break;
        case 1:
            value = in.wide();
            break;
        case 2:
            value = static_cast<int32_t>(in.wide());
            break;
        default:
            value = (in.byte() & 1) != 0;
            break;
        }
        // A repeated key keeps its last value, which may be of another type.
        record.values.insert_or_assign(std::move(key), std::move(value));
    }
    static_cast<void>(notices::kindOf(record));
    // The kinds are cast from plain numbers, so one numbered above TourneyOpponent would not be
    // reached.
    for (int kind = 0; kind <= static_cast<int>(notices::NoticeKind::TourneyOpponent); ++kind)
    {
        const notices::NoticeLayout layout =
            notices::layoutOf(static_cast<notices::NoticeKind>(kind), record);
        // The button count must pass before the loop below uses it as an index limit.
        if (layout.message.empty() || layout.buttonCount < 1 || layout.buttonCount > 2 ||
            (layout.topPad != 65 && layout.topPad != 85 && layout.topPad != 115))
        {
            std::abort();
        }
        for (size_t i = 0; i < layout.buttonCount; ++i)
        {
            if (layout.buttons[i].x < 0 || layout.buttons[i].x > 400 || layout.buttons[i].y < 0 ||
                layout.buttons[i].y > 165)
            {
                std::abort();
            }
        }
    }
    return 0;
}
