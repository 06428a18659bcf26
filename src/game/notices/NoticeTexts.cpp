/*
 * Turns a notice record, a map from text keys to typed values, into what a dialog shows, and reads
 * two comma-separated reply bodies. The keys a record holds decide its kind, and that kind then
 * selects the message, padding and buttons, with the message filled in from the same record. A
 * missing value never stops this: it becomes empty text or false. The body readers share one field
 * splitter and one test for "true". Nothing is kept between calls, so each result depends on the
 * arguments alone.
 */
#include "game/notices/NoticeTexts.hpp"

#include "utils/Text.hpp"

#include <charconv>
#include <string>
#include <type_traits>
#include <variant>

namespace skyloftball::notices
{

namespace
{

// Tests presence only. A key whose value is false or empty text still counts, which is what lets a
// record be classified by its keys.
bool has(const link::NoticeRecord& record, std::u16string_view key)
{
    return record.values.find(key) != record.values.end();
}

// A flag that is absent or of another type counts as false.
bool flag(const link::NoticeRecord& record, std::u16string_view key)
{
    const auto found = record.values.find(key);
    if (found == record.values.end())
    {
        return false;
    }
    // get_if gives null when the value holds another type, so the text "true" counts as false here
    // just as a missing key does.
    const bool* value = std::get_if<bool>(&found->second);
    return value != nullptr && *value;
}

// Whether the value of `key` is the text `expected` (exact, case-sensitive).
bool textIs(const link::NoticeRecord& record, std::u16string_view key, std::u16string_view expected)
{
    const auto found = record.values.find(key);
    if (found == record.values.end())
    {
        return false;
    }
    const std::u16string* value = std::get_if<std::u16string>(&found->second);
    return value != nullptr && *value == expected;
}

// Two values of `record` compared as the notice screens compare them: equal variants.
bool sameValue(const link::NoticeRecord& record, std::u16string_view first, std::u16string_view second)
{
    const auto a = record.values.find(first);
    const auto b = record.values.find(second);
    if (a == record.values.end() || b == record.values.end())
    {
        // With a key missing, the iterators are equal only when both are at the end: two absent
        // values count as the same, one absent and one present as different. Below, values of
        // different types are unequal too, so the number 5 does not match the text "5".
        return a == b;
    }
    return a->second == b->second;
}

template <typename Integer> std::u16string decimal(Integer value)
{
    // A 64-bit integer needs at most 20 characters with its sign, so the conversion cannot run out
    // of room. to_chars writes no terminator, hence the length is taken from the end pointer.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return zid::fromUtf8(std::string_view(digits, static_cast<size_t>(end - digits)));
}

// The quotation marks belong to the displayed text; the record value compared elsewhere is No
// Contest without them.
constexpr std::u16string_view QUOTED_NO_CONTEST = u"\"No Contest\"";

// Callers match the padding to the number of lines in the message: 65 for two lines, 85 for three,
// 115 for four. A reworded message with another line count needs its numbers changed as well. The
// match type stays at its default, since no button here enters a match.
NoticeLayout okayOnly(std::u16string message, float topPad, float x, float y)
{
    NoticeLayout layout;
    layout.message = std::move(message);
    layout.topPad = topPad;
    layout.buttons[0] = {NoticeButtonKind::Okay, x, y};
    layout.buttonCount = 1;
    return layout;
}

NoticeLayout blockedMatch(const link::NoticeRecord& r)
{
    const std::u16string opponent = textOf(r, u"blocked_opponent");
    // A tournament that has ended is reported first, whatever "blocked_match" says, so the three
    // outcomes further down apply only while this flag is false or absent.
    if (flag(r, u"tourney_ended"))
    {
        std::u16string reason;
        // The mutual flag is tested first and so wins when both flags are set. With neither set,
        // the text says that the opponent did the blocking.
        if (flag(r, u"blocked_each_other"))
        {
            reason = u"because you and " + opponent + u"\nblocked each other.";
        }
        else if (flag(r, u"blocked_by_you"))
        {
            reason = u"because you blocked\n" + opponent + u".";
        }
        else
        {
            reason = u"because " + opponent + u"\nblocked you.";
        }
        return okayOnly(u"Tournament " + textOf(r, u"tourney_id") + u"\nhas ended in " +
                            std::u16string(QUOTED_NO_CONTEST) + u"\n" + reason,
                        115, 140, 13);
    }
    std::u16string match;
    // Without the independent flag the match is named by its tournament. An independent match gets
    // its number only if the record has one, so an absent "match_order" gives "independent match"
    // with no trailing space.
    if (!flag(r, u"independent_match"))
    {
        match = u"match in tournament " + textOf(r, u"tourney_id");
    }
    else if (has(r, u"match_order"))
    {
        match = u"independent match " + textOf(r, u"match_order");
    }
    else
    {
        match = u"independent match";
    }
    if (textIs(r, u"blocked_match", u"no_contest"))
    {
        return okayOnly(u"Your " + match + u"\nhas ended in " + std::u16string(QUOTED_NO_CONTEST) +
                            u"\nbecause you and " + opponent + u"\nblocked each other.",
                        115, 140, 13);
    }
    if (textIs(r, u"blocked_match", u"won"))
    {
        return okayOnly(opponent + u" blocked you,\nso you have won your\n" + match + u"\nby forfeit.", 115,
                        140, 13);
    }
    // The fallback: a "blocked_match" value other than the texts "no_contest" and "won", even one
    // of another type, is shown as a loss.
    return okayOnly(u"You blocked " + opponent + u",\nso you have lost your\n" + match + u"\nby forfeit.",
                    115, 140, 13);
}

// Returns a view of a literal, so a layout can keep it after the record is gone. An absent flag
// reads as a tournament match.
std::u16string_view typeOf(const link::NoticeRecord& r)
{
    return flag(r, u"independent_match") ? u"independent" : u"tournament";
}

NoticeLayout matchDefaultWinner(const link::NoticeRecord& r)
{
    const std::u16string type(typeOf(r));
    const std::u16string order = textOf(r, u"match_order");
    // "No Contest" is tested before the comparison with the player's own name.
    if (textIs(r, u"default_winner", u"No Contest"))
    {
        return okayOnly(u"Your " + type + u" match " + order + u"\nhas ended in " +
                            std::u16string(QUOTED_NO_CONTEST) + u"\nbecause of lack of activity.",
                        85, 140, 35);
    }
    // The record carries the player's own name as "user". If "default_winner" and "user" hold the
    // same text, the player is told of a win; otherwise the winner is named.
    if (!sameValue(r, u"default_winner", u"user"))
    {
        return okayOnly(textOf(r, u"default_winner") + u"\nhas won your " + type + u"\nmatch " + order +
                            u"\nbecause of lack of activity.",
                        115, 140, 13);
    }
    return okayOnly(u"You have won your\n" + type + u" match " + order +
                        u"\nbecause of your opponent's\nlack of activity.",
                    115, 140, 13);
}

NoticeLayout tourneyDefaultWinner(const link::NoticeRecord& r)
{
    const std::u16string tourney = textOf(r, u"tourney_id");
    // As for single matches, "No Contest" must be ruled out before the names are compared, or it
    // would be printed as the name of a winner.
    if (textIs(r, u"default_winner", u"No Contest"))
    {
        return okayOnly(u"Tournament " + tourney + u"\nhas ended in " + std::u16string(QUOTED_NO_CONTEST) +
                            u"\nbecause of lack of activity.",
                        85, 140, 35);
    }
    if (!sameValue(r, u"default_winner", u"user"))
    {
        return okayOnly(u"Tournament " + tourney + u"\n" + textOf(r, u"default_winner") +
                            u"\nhas won tournament because\nof lack of activity.",
                        115, 140, 15);
    }
    return okayOnly(u"Tournament " + tourney +
                        u"\nYou have won the tournament\nbecause of your opponent's\nlack of activity.",
                    115, 140, 15);
}

} // namespace

// The texts are the names of the NoticeScreens methods that build each kind, and they do not
// always follow the enumerator: MatchRequest gives addMatchNotification. The empty text is reached
// only by a value outside the listed kinds.
std::u16string_view nameOf(NoticeKind kind) noexcept
{
    switch (kind)
    {
    case NoticeKind::BlockedMatch:
        return u"addBlockedMatchNotice";
    case NoticeKind::MatchDefaultWinner:
        return u"addMatchDefaultWinnerNotice";
    case NoticeKind::MatchWarning:
        return u"addMatchWarning";
    case NoticeKind::MatchRequest:
        return u"addMatchNotification";
    case NoticeKind::MatchConfirmation:
        return u"addMatchConfirmation";
    case NoticeKind::NewLevel:
        return u"addNewLevelNotice";
    case NoticeKind::Beaten:
        return u"addBeatenNotice";
    case NoticeKind::TourneyDefaultWinner:
        return u"addTourneyDefaultWinnerNotice";
    case NoticeKind::TourneyAdvance:
        return u"addTourneyAdvanceNotice";
    case NoticeKind::TourneyWinner:
        return u"addTourneyWinnerNotice";
    case NoticeKind::TourneyOpponent:
        return u"addTourneyOpponentNotice";
    }
    return u"";
}

// The first key found decides, and its value is not looked at: "coming" set to false still makes a
// confirmation. A record with none of these keys has no kind.
std::optional<NoticeKind> kindOf(const link::NoticeRecord& record)
{
    // Blocked-match records also hold "match_id", and match default-winner records hold
    // "default_winner" as the tournament ones do: the order decides.
    if (has(record, u"blocked_match"))
    {
        return NoticeKind::BlockedMatch;
    }
    if (has(record, u"match_id"))
    {
        // These tests stay inside the "match_id" branch so that a record with both "match_id" and
        // "default_winner" becomes a match notice and not the tournament one tested later. A match
        // record with neither extra key is a request to play.
        if (has(record, u"default_winner"))
        {
            return NoticeKind::MatchDefaultWinner;
        }
        if (has(record, u"warn_player"))
        {
            return NoticeKind::MatchWarning;
        }
        return NoticeKind::MatchRequest;
    }
    if (has(record, u"coming"))
    {
        return NoticeKind::MatchConfirmation;
    }
    if (has(record, u"new_hspl"))
    {
        return NoticeKind::NewLevel;
    }
    if (has(record, u"check_beaten"))
    {
        return NoticeKind::Beaten;
    }
    if (has(record, u"default_winner"))
    {
        return NoticeKind::TourneyDefaultWinner;
    }
    if (has(record, u"tourney_match_bracket_advance"))
    {
        return NoticeKind::TourneyAdvance;
    }
    if (has(record, u"winner"))
    {
        return NoticeKind::TourneyWinner;
    }
    if (has(record, u"opponent"))
    {
        return NoticeKind::TourneyOpponent;
    }
    return std::nullopt;
}

// An absent key and an empty text give the same result, so callers that must tell them apart test
// for the key first.
std::u16string textOf(const link::NoticeRecord& record, std::u16string_view key)
{
    const auto found = record.values.find(key);
    if (found == record.values.end())
    {
        return {};
    }
    // std::visit needs the same return type for every alternative, so the lambda states it;
    // otherwise the flag branch would yield a pointer to a literal.
    return std::visit(
        [](const auto& value) -> std::u16string
        {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::u16string>)
            {
                return value;
            }
            else if constexpr (std::is_same_v<T, bool>)
            {
                // Flags need their own branch before the numeric one, because std::to_chars has
                // its bool overload deleted.
                return value ? u"true" : u"false";
            }
            else
            {
                return decimal(value);
            }
        },
        found->second);
}

// Expects the kind that belongs to the record and does not check it: keys the record lacks simply
// leave gaps in the message.
NoticeLayout layoutOf(NoticeKind kind, const link::NoticeRecord& r)
{
    switch (kind)
    {
    case NoticeKind::BlockedMatch:
        return blockedMatch(r);
    case NoticeKind::MatchDefaultWinner:
        return matchDefaultWinner(r);
    case NoticeKind::MatchWarning:
    {
        NoticeLayout layout;
        // Set before the message, which reads it back, so the wording and the type kept in the
        // layout cannot differ.
        layout.matchType = typeOf(r);
        // "days_left" goes in as it stands, with no unit added: a value of 3 gives "3 left before
        // your".
        layout.message = textOf(r, u"days_left") + u" left before your\n" + std::u16string(layout.matchType) +
                         u" match " + textOf(r, u"match_order") + u"\nis expired.";
        layout.topPad = 115;
        layout.buttons = {NoticeButton{NoticeButtonKind::Okay, 40, 20},
                          NoticeButton{NoticeButtonKind::EnterMatch, 150, 20}};
        layout.buttonCount = 2;
        return layout;
    }
    case NoticeKind::MatchRequest:
    {
        NoticeLayout layout;
        layout.matchType = typeOf(r);
        // Here "user" is the other player, unlike in the default-winner notices, where it is the
        // player reading the dialog.
        layout.message = textOf(r, u"user") + u"\nis ready to face\nyou in your " +
                         std::u16string(layout.matchType) + u"\nmatch " + textOf(r, u"match_order") + u".";
        layout.topPad = 115;
        layout.buttons = {NoticeButton{NoticeButtonKind::EnterMatch, 10, 20},
                          NoticeButton{NoticeButtonKind::Busy, 270, 20}};
        layout.buttonCount = 2;
        return layout;
    }
    case NoticeKind::MatchConfirmation:
        // An absent or non-boolean "coming" reads as busy.
        return okayOnly(textOf(r, u"user") +
                            (flag(r, u"coming") ? u"\nis coming to face you." : u"\nis busy right now."),
                        65, 140, 40);
    case NoticeKind::NewLevel:
        return okayOnly(u"Level " + textOf(r, u"level") + u"\n" + textOf(r, u"user") +
                            u"\nhas beaten the level in\n" + textOf(r, u"time") + u".",
                        115, 140, 15);
    case NoticeKind::Beaten:
        return okayOnly(u"Level " + textOf(r, u"level") + u"\n" + textOf(r, u"user") +
                            u"\nhas beaten your time\nby " + textOf(r, u"time") + u".",
                        115, 140, 15);
    case NoticeKind::TourneyDefaultWinner:
        return tourneyDefaultWinner(r);
    case NoticeKind::TourneyAdvance:
        return okayOnly(u"Tournament " + textOf(r, u"tourney_id") +
                            u"\nYou've moved up a bracket\nbecause of lack of activity.",
                        85, 140, 35);
    case NoticeKind::TourneyWinner:
        return okayOnly(u"Tournament " + textOf(r, u"tourney_id") + u"\n" + textOf(r, u"winner") +
                            u"\nhas won the tournament.",
                        85, 140, 35);
    case NoticeKind::TourneyOpponent:
        return okayOnly(u"Tournament " + textOf(r, u"tourney_id") + u"\n" + textOf(r, u"opponent") +
                            u"\nis your next opponent.",
                        85, 140, 35);
    }
    return {};
}

// The fields are views into the body, which must outlive them. Empty fields in the middle are kept
// so that positions hold: "a,,b,," gives "a", "" and "b". A body of "," alone gives no fields at
// all.
std::vector<std::u16string_view> splitFields(std::u16string_view body)
{
    std::vector<std::u16string_view> fields;
    size_t start = 0;
    while (true)
    {
        const size_t comma = body.find(u',', start);
        if (comma == std::u16string_view::npos)
        {
            // When the body ends in a comma, start equals its length; substr allows that and gives
            // an empty last field.
            fields.push_back(body.substr(start));
            break;
        }
        fields.push_back(body.substr(start, comma - start));
        start = comma + 1;
    }
    // An empty body stays one empty field; otherwise empty fields at the end go.
    if (!body.empty())
    {
        while (!fields.empty() && fields.back().empty())
        {
            fields.pop_back();
        }
    }
    return fields;
}

// Folds only the letters A to Z and trims nothing: "TRUE" matches, while " true" fails on its
// length.
bool equalsTrueIgnoringCase(std::u16string_view field) noexcept
{
    constexpr std::u16string_view word = u"true";
    if (field.size() != word.size())
    {
        return false;
    }
    for (size_t i = 0; i < word.size(); ++i)
    {
        char16_t c = field[i];
        if (c >= u'A' && c <= u'Z')
        {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
        if (c != word[i])
        {
            return false;
        }
    }
    return true;
}

namespace
{

// A whole 32-bit number: an optional sign, then at least one decimal digit, nothing else.
std::optional<int32_t> wholeNumber(std::u16string_view field)
{
    size_t i = 0;
    bool negative = false;
    if (!field.empty() && (field[0] == u'-' || field[0] == u'+'))
    {
        negative = field[0] == u'-';
        i = 1;
    }
    // Rejects an empty field and a lone sign, which would otherwise pass the loop and read as 0.
    if (i == field.size())
    {
        return std::nullopt;
    }
    int64_t value = 0;
    for (; i < field.size(); ++i)
    {
        const char16_t c = field[i];
        if (c < u'0' || c > u'9')
        {
            return std::nullopt;
        }
        value = value * 10 + (c - u'0');
        // Checked after each digit so that a long run of digits cannot overflow the 64-bit value.
        // The bound is 2147483648, one above the largest int32_t, because the sign is applied
        // later: -2147483648 is accepted, and the same digits without the minus are refused below.
        if (value > int64_t{1} << 31)
        {
            return std::nullopt;
        }
    }
    value = negative ? -value : value;
    if (value > INT32_MAX || value < INT32_MIN)
    {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

} // namespace

// Takes host, team size, score limit and starting flag in that order and ignores further fields.
// The numbers are checked for form and 32-bit range only, so zero and negative values pass.
std::optional<MatchInfo> readMatchInfo(std::u16string_view body)
{
    const std::vector<std::u16string_view> fields = splitFields(body);
    // Trailing empty fields are already gone here, so "h,2,5," has three fields and is refused,
    // while "h,2,5,x" is accepted.
    if (fields.size() < 4)
    {
        return std::nullopt;
    }
    const std::optional<int32_t> teamSize = wholeNumber(fields[1]);
    const std::optional<int32_t> scoreLimit = wholeNumber(fields[2]);
    if (!teamSize || !scoreLimit)
    {
        return std::nullopt;
    }
    MatchInfo info;
    // Copied, because the field is only a view into the body.
    info.host = std::u16string(fields[0]);
    info.teamSize = *teamSize;
    info.scoreLimit = *scoreLimit;
    // Any text but "true" makes player 2 start.
    info.startingPlayer = equalsTrueIgnoringCase(fields[3]) ? 1 : 2;
    return info;
}

// The result has one entry per field, so its length follows the body and callers must check it
// before indexing: "true,,TRUE," gives true, false, true, an empty body gives a single false, and
// "," gives an empty list.
std::vector<bool> readNotificationSettings(std::u16string_view body)
{
    std::vector<bool> values;
    for (const std::u16string_view field : splitFields(body))
    {
        values.push_back(equalsTrueIgnoringCase(field));
    }
    return values;
}

} // namespace skyloftball::notices
