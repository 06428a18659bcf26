#pragma once

// What a notice dialog says and where its buttons stand, worked out from the notice record alone
// (no GL, no shared state), and the two web-service bodies the notice screens read: the match
// information behind "Enter Match" and the notification settings. Any thread.

#include "game/link/LinkState.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skyloftball::notices
{

// The eleven dialogs, in the order in which the head record's keys are tested.
enum class NoticeKind
{
    BlockedMatch,
    MatchDefaultWinner,
    MatchWarning,
    MatchRequest,
    MatchConfirmation,
    NewLevel,
    Beaten,
    TourneyDefaultWinner,
    TourneyAdvance,
    TourneyWinner,
    TourneyOpponent,
};

// The builder's own name, for logs and test names.
std::u16string_view nameOf(NoticeKind kind) noexcept;

// The dialog a record selects by the keys it holds (values do not matter); none when it holds
// no marker key.
std::optional<NoticeKind> kindOf(const link::NoticeRecord& record);

enum class NoticeButtonKind
{
    Okay,
    EnterMatch,
    Busy,
};

// A button's place relative to the dialog's bottom-left corner, y up.
struct NoticeButton
{
    NoticeButtonKind kind = NoticeButtonKind::Okay;
    float x = 0;
    float y = 0;
};

struct NoticeLayout
{
    std::u16string message;
    float topPad = 0;
    std::array<NoticeButton, 2> buttons{};
    size_t buttonCount = 0;
    // "independent" or "tournament": the match type that "Enter Match" carries.
    std::u16string_view matchType;
};

// The message, title pad and buttons of `kind` for `record`. A key the message needs that the
// record lacks is written as nothing.
NoticeLayout layoutOf(NoticeKind kind, const link::NoticeRecord& record);

// A value in its message form: texts unchanged, integers in decimal, flags as "true"/"false";
// nothing for an absent key.
std::u16string textOf(const link::NoticeRecord& record, std::u16string_view key);

// The match information body: host's name, team size, score limit, whether the host starts.
struct MatchInfo
{
    std::u16string host;
    int32_t teamSize = 0;
    int32_t scoreLimit = 0;
    // 1 when the fourth field is "true" in any letter case, else 2.
    int32_t startingPlayer = 2;
};

// None when the body has fewer than four fields or the second or third is not a whole 32-bit
// number (an optional sign and decimal digits, nothing else).
std::optional<MatchInfo> readMatchInfo(std::u16string_view body);

// The notification settings body: one value per field cut at ",", empty fields at the end
// dropped (an empty body is one empty field); a field is on when it is "true" in any letter case,
// nothing trimmed.
std::vector<bool> readNotificationSettings(std::u16string_view body);

// The body's fields as the web service's split gives them: cut at every ",", empty fields at
// the end dropped, an empty body one empty field.
std::vector<std::u16string_view> splitFields(std::u16string_view body);

bool equalsTrueIgnoringCase(std::u16string_view field) noexcept;

} // namespace skyloftball::notices
