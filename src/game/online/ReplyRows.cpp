#include "game/online/ReplyRows.hpp"

#include "game/online/WebProtocol.hpp"

#include <algorithm>
#include <limits>

namespace skyloftball
{

namespace
{

enum class Form : uint8_t
{
    Text,
    Number,
    Id,
};

constexpr Form ONLINE_FORMS[] = {Form::Number, Form::Text, Form::Number, Form::Number, Form::Number};
constexpr Form YOUR_MATCHES_FORMS[] = {Form::Number, Form::Number, Form::Text, Form::Id,
                                       Form::Text,   Form::Text,   Form::Text, Form::Text};

const Form* formsOf(BoardKind kind) noexcept
{
    return kind == BoardKind::YourMatches ? YOUR_MATCHES_FORMS : ONLINE_FORMS;
}

bool fits(std::u16string_view field, Form form) noexcept
{
    switch (form)
    {
    case Form::Text:
        return true;
    case Form::Number:
        return readNumber32(field).has_value();
    case Form::Id:
        return readNumber64(field).has_value();
    }
    return false;
}

} // namespace

namespace
{

// Empty pieces at the end are the separators at the end: taking those off first leaves a text
// that splits without any. Nothing but separators leaves nothing, so no piece at all.
std::u16string_view withoutTrailingSeparators(std::u16string_view text, char16_t separator, bool& none) noexcept
{
    none = false;
    if (text.find(separator) == std::u16string_view::npos)
    {
        return text;
    }
    size_t end = text.size();
    while (end > 0 && text[end - 1] == separator)
    {
        --end;
    }
    none = end == 0;
    return text.substr(0, end);
}

// Calls `piece` for each piece of `text` (already without trailing separators); stops early when
// it returns false and then returns false itself.
template <typename Piece>
bool eachPiece(std::u16string_view text, char16_t separator, Piece&& piece)
{
    size_t from = 0;
    for (;;)
    {
        const size_t at = text.find(separator, from);
        if (at == std::u16string_view::npos)
        {
            return piece(text.substr(from));
        }
        if (!piece(text.substr(from, at - from)))
        {
            return false;
        }
        from = at + 1;
    }
}

} // namespace

std::vector<std::u16string_view> cutPieces(std::u16string_view text, char16_t separator)
{
    std::vector<std::u16string_view> pieces;
    bool none = false;
    text = withoutTrailingSeparators(text, separator, none);
    if (!none)
    {
        eachPiece(text, separator,
                  [&](std::u16string_view piece)
                  {
                      pieces.push_back(piece);
                      return true;
                  });
    }
    return pieces;
}

std::optional<int64_t> readNumber64(std::u16string_view text) noexcept
{
    return readWholeNumber(text);
}

std::optional<int32_t> readNumber32(std::u16string_view text) noexcept
{
    const std::optional<int64_t> value = readWholeNumber(text);
    if (!value || *value < std::numeric_limits<int32_t>::min() || *value > std::numeric_limits<int32_t>::max())
    {
        return std::nullopt;
    }
    return static_cast<int32_t>(*value);
}

bool readFlag(std::u16string_view text) noexcept
{
    constexpr std::u16string_view word = u"true";
    if (text.size() != word.size())
    {
        return false;
    }
    for (size_t i = 0; i < word.size(); ++i)
    {
        const char16_t c = text[i];
        const char16_t lower = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
        if (lower != word[i])
        {
            return false;
        }
    }
    return true;
}

std::optional<zid::Color> readColour(std::u16string_view text)
{
    try
    {
        return zid::Color::valueOf(text);
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

size_t fieldCount(BoardKind kind) noexcept
{
    return kind == BoardKind::Online ? std::size(ONLINE_FORMS) : std::size(YOUR_MATCHES_FORMS);
}

std::optional<Rows> readRows(std::u16string_view body, BoardKind kind)
{
    const Form* forms = formsOf(kind);
    const size_t count = fieldCount(kind);
    Rows rows;
    bool none = false;
    body = withoutTrailingSeparators(body, u';', none);
    // The service answers an empty board with an empty body. By the cutting rule that would be
    // one row of one empty field, which no board can show: it is a board without rows.
    if (none || body.empty())
    {
        return rows;
    }
    rows.reserve(static_cast<size_t>(std::count(body.begin(), body.end(), u';')) + 1);
    const bool allFit = eachPiece(
        body, u';',
        [&](std::u16string_view row)
        {
            bool noField = false;
            row = withoutTrailingSeparators(row, u',', noField);
            if (noField)
            {
                return false;
            }
            std::vector<std::u16string>& fields = rows.emplace_back();
            fields.reserve(count);
            return eachPiece(row, u',',
                             [&](std::u16string_view field)
                             {
                                 if (fields.size() == count || !fits(field, forms[fields.size()]))
                                 {
                                     return false;
                                 }
                                 fields.emplace_back(field);
                                 return true;
                             }) &&
                   fields.size() == count;
        });
    if (!allFit)
    {
        return std::nullopt;
    }
    return rows;
}

std::optional<NextOpponent> readNextOpponent(std::u16string_view body)
{
    const std::vector<std::u16string_view> fields = cutPieces(body, u',');
    if (fields.size() < 6)
    {
        return std::nullopt;
    }
    const std::optional<int64_t> matchId = readNumber64(fields[1]);
    const std::optional<int32_t> teamSize = readNumber32(fields[3]);
    const std::optional<int32_t> scoreLimit = readNumber32(fields[4]);
    if (!matchId || !teamSize || !scoreLimit)
    {
        return std::nullopt;
    }
    NextOpponent next;
    next.opponent = fields[0];
    next.matchId = *matchId;
    next.host = fields[2];
    next.teamSize = *teamSize;
    next.scoreLimit = *scoreLimit;
    next.player1Starts = readFlag(fields[5]);
    return next;
}

} // namespace skyloftball
