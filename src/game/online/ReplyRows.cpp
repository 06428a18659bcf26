/*
 * Cuts the service's replies into rows and fields and turns fields into numbers, flags, colours
 * and board kinds. A constant table for each board gives the form of its fields in order: readRows
 * trims a body, walks its rows and holds each against that table, while readNextOpponent reads one
 * line by position. The row check uses the same number readers that are offered to callers, so a
 * field that passed it reads later too. Nothing is shared between calls; the work is done on views
 * into the caller's text, and only what is kept is copied.
 */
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

// Entry i is the form of field i, and the length of the array is the least number of fields a row
// needs. Adding an entry therefore drops rows that were long enough before.
constexpr Form TIME_FORMS[] = {Form::Text, Form::Text, Form::Number};
constexpr Form LEVEL_FORMS[] = {Form::Text, Form::Text, Form::Text};
constexpr Form ONLINE_FORMS[] = {Form::Number, Form::Text, Form::Number, Form::Number, Form::Number};
constexpr Form MATCHES_FORMS[] = {Form::Number, Form::Number, Form::Text, Form::Id, Form::Text};
constexpr Form YOUR_MATCHES_FORMS[] = {Form::Number, Form::Number, Form::Text, Form::Id,
                                       Form::Text,   Form::Text,   Form::Text, Form::Text};
// Only the id is checked as a number here: unlike in the match boards, the first two fields pass
// with any text.
constexpr Form TOURNAMENTS_FORMS[] = {Form::Text, Form::Text, Form::Text, Form::Id, Form::Text};
constexpr Form YOUR_TOURNAMENTS_FORMS[] = {Form::Id, Form::Text, Form::Text, Form::Text};

struct Forms
{
    const Form* forms;
    size_t count;
};

// N comes from the array itself, so the count follows when a table grows.
template <size_t N> constexpr Forms formsOf(const Form (&forms)[N]) noexcept
{
    return {forms, N};
}

Forms formsOf(BoardKind kind) noexcept
{
    switch (kind)
    {
    case BoardKind::Time:
        return formsOf(TIME_FORMS);
    case BoardKind::Level:
        return formsOf(LEVEL_FORMS);
    case BoardKind::Online:
        return formsOf(ONLINE_FORMS);
    case BoardKind::Matches:
        return formsOf(MATCHES_FORMS);
    case BoardKind::YourMatches:
        return formsOf(YOUR_MATCHES_FORMS);
    case BoardKind::Tournaments:
        return formsOf(TOURNAMENTS_FORMS);
    case BoardKind::YourTournaments:
        return formsOf(YOUR_TOURNAMENTS_FORMS);
    }
    // The switch names every kind, so only a value outside the enumeration gets here; it is
    // treated as three text fields.
    return formsOf(LEVEL_FORMS);
}

// For example, "2147483648" is one too high for Number but passes as Id. Text accepts even an
// empty field.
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
std::u16string_view withoutTrailingSeparators(std::u16string_view text, char16_t separator,
                                              bool& none) noexcept
{
    none = false;
    if (text.find(separator) == std::u16string_view::npos)
    {
        return text;
    }
    size_t end = text.size();
    // "a,,b,," goes from end 6 to 4 and leaves "a,,b"; the empty piece inside stays.
    while (end > 0 && text[end - 1] == separator)
    {
        --end;
    }
    // Tells ",," from "": both leave an empty view, but only the first has no piece. The empty
    // text returned above with the flag false, and counts as one empty piece.
    none = end == 0;
    return text.substr(0, end);
}

// Calls `piece` for each piece of `text` (already without trailing separators); stops early when
// it returns false and then returns false itself.
template <typename Piece> bool eachPiece(std::u16string_view text, char16_t separator, Piece&& piece)
{
    size_t from = 0;
    for (;;)
    {
        const size_t at = text.find(separator, from);
        if (at == std::u16string_view::npos)
        {
            // The last piece has no separator behind it. A text without any separator comes here
            // at once, so `piece` is called at least once, even for an empty text.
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
    // The range must be checked before the cast, which would otherwise turn a larger value into a
    // different number.
    if (!value || *value < std::numeric_limits<int32_t>::min() ||
        *value > std::numeric_limits<int32_t>::max())
    {
        return std::nullopt;
    }
    return static_cast<int32_t>(*value);
}

bool readFlag(std::u16string_view text) noexcept
{
    constexpr std::u16string_view word = u"true";
    // Equal lengths keep text[i] in bounds below and rule out longer words that begin with "true".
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
        // A text that valueOf rejects by throwing becomes an empty result, so callers need no
        // handler of their own.
        return zid::Color::valueOf(text);
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

std::optional<BoardKind> boardKindOf(std::u16string_view mode) noexcept
{
    static constexpr struct
    {
        std::u16string_view word;
        BoardKind kind;
    } KINDS[] = {{u"time", BoardKind::Time},
                 {u"level", BoardKind::Level},
                 {u"online", BoardKind::Online},
                 {u"matches", BoardKind::Matches},
                 {u"yourmatches", BoardKind::YourMatches},
                 {u"tournaments", BoardKind::Tournaments},
                 {u"yourtournaments", BoardKind::YourTournaments}};
    for (const auto& k : KINDS)
    {
        // The comparison is exact and minds case: "Time" is no board.
        if (k.word == mode)
        {
            return k.kind;
        }
    }
    return std::nullopt;
}

bool hasOwnRow(BoardKind kind) noexcept
{
    return kind == BoardKind::Time || kind == BoardKind::Level || kind == BoardKind::Online;
}

size_t fieldCount(BoardKind kind) noexcept
{
    return formsOf(kind).count;
}

CheckedRows readRows(std::u16string_view body, BoardKind kind)
{
    const Forms forms = formsOf(kind);
    CheckedRows out;
    bool none = false;
    body = withoutTrailingSeparators(body, u';', none);
    // The service answers an empty board with an empty body. By the cutting rule that would be
    // one row of one empty field, which no board can show: it is a board without rows.
    if (none || body.empty())
    {
        return out;
    }
    Rows& rows = out.rows;
    // With the end trimmed, separators plus one is the number of rows: "a;;b" gives three. Dropped
    // rows only leave room unused.
    rows.reserve(static_cast<size_t>(std::count(body.begin(), body.end(), u';')) + 1);
    eachPiece(body, u';',
              [&](std::u16string_view row)
              {
                  bool noField = false;
                  // A row of nothing but commas sets noField. An empty row between two semicolons
                  // does not: it counts as one empty field and fails on the count, since each
                  // board needs at least three.
                  row = withoutTrailingSeparators(row, u',', noField);
                  // Checked in place first, so a dropped row costs no copy.
                  size_t fields = 0;
                  // The count is compared last because the walk is what fills `fields`. Trimming
                  // comes first, so a level row "1,Ann," has two fields and is dropped, although
                  // an empty text would fit its third form.
                  const bool fit =
                      !noField &&
                      eachPiece(row, u',',
                                [&](std::u16string_view field)
                                {
                                    // The bound is tested before the table is indexed; fields
                                    // beyond the table pass unchecked but are counted, so that the
                                    // copy below has room for them.
                                    if (fields < forms.count && !fits(field, forms.forms[fields]))
                                    {
                                        return false;
                                    }
                                    ++fields;
                                    return true;
                                }) &&
                      fields >= forms.count;
                  if (!fit)
                  {
                      ++out.dropped;
                      // True moves on to the next row; false would end the walk over the whole
                      // body.
                      return true;
                  }
                  std::vector<std::u16string>& kept = rows.emplace_back();
                  kept.reserve(fields);
                  eachPiece(row, u',',
                            [&](std::u16string_view field)
                            {
                                kept.emplace_back(field);
                                return true;
                            });
                  return true;
              });
    return out;
}

std::optional<NextOpponent> readNextOpponent(std::u16string_view body)
{
    const std::vector<std::u16string_view> fields = cutPieces(body, u',');
    // Empty fields at the end are already gone, so "x,1,y,2,3," has five fields and gives no
    // opponent.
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
    // Unlike the numbers, the flag cannot fail: a word other than "true" reads as false and the
    // answer is still used.
    next.player1Starts = readFlag(fields[5]);
    return next;
}

} // namespace skyloftball
