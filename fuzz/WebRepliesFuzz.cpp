// Reply bodies and settings text from outside, on arbitrary bytes: a refusal's log lines never
// hold a control character and stay bounded; the readers of rows, numbers, colours and the next
// opponent's fields never throw, and a table they keep holds only rows of its board's shape; a text value
// written into a request body reads back through the engine's JSON reader as the same text; a settings text
// never throws and leaves a positive time-out.

#include "game/online/GameSettings.hpp"
#include "game/online/ReplyRows.hpp"
#include "game/online/WebProtocol.hpp"
#include "utils/JsonReader.hpp"
#include "utils/JsonValue.hpp"
#include "utils/Text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace
{

void checkLine(const std::u16string& line, size_t limit)
{
    if (line.size() > limit)
    {
        std::abort();
    }
    for (const char16_t c : line)
    {
        if (c < 0x20 || c == 0x7F)
        {
            std::abort();
        }
    }
}

void checkReaders(std::u16string_view text)
{
    using namespace skyloftball;
    const auto pieces = cutPieces(text, u',');
    if (pieces.size() > 1 && pieces.back().empty())
    {
        std::abort();
    }
    for (const BoardKind kind : {BoardKind::Online, BoardKind::YourMatches})
    {
        for (const auto& row : readRows(text, kind).rows)
        {
            if (row.size() < fieldCount(kind) || !readNumber32(row[0]))
            {
                std::abort();
            }
        }
    }
    const std::optional<int32_t> small = readNumber32(text);
    const std::optional<int64_t> large = readNumber64(text);
    if (small && (!large || *large != *small))
    {
        std::abort();
    }
    (void)readColour(text);
    (void)readFlag(text);
    if (const auto next = readNextOpponent(text))
    {
        if (cutPieces(text, u',').size() < 6)
        {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::u16string text = zid::fromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));

    const std::u16string_view label = u"teamsize in set";
    // "Error: " or the notice, the body part and " when getting " + label.
    checkLine(skyloftball::readRefusalLine(text, label), 64 + skyloftball::MAX_LOGGED_BODY + label.size());
    checkLine(skyloftball::writeRefusalLine(text), 64 + skyloftball::MAX_LOGGED_BODY);

    checkReaders(text);

    static skyloftball::RequestBody body;
    const std::u16string written(body.begin(u"code").text(u"value", text).finish());
    zid::JsonReader reader;
    const auto tree = reader.parse(written);
    if (tree == nullptr || tree->getString(u"value", std::nullopt) != text)
    {
        std::abort();
    }

    skyloftball::GameSettings settings;
    std::vector<std::u16string> notes;
    settings.apply(text, notes);
    if (settings.webTimeOutMillis <= 0)
    {
        std::abort();
    }
    return 0;
}
