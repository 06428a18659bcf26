/*
 * Turns sound events, duel outcomes and frame counts into text. The lookups are plain switches
 * returning views of literals, so those results stay valid for the whole run, while the clock text
 * is a view into the caller's array and lasts only as long as that array is kept unchanged.
 */
#include "game/rules/DrawList.hpp"

namespace skyloftball::rules
{

std::string_view soundFile(SoundEvent event) noexcept
{
    switch (event)
    {
    case SoundEvent::Catch:
        return "Catch.ogg";
    case SoundEvent::Cheer:
        return "Cheer.ogg";
    case SoundEvent::Toss:
        return "Toss.ogg";
    case SoundEvent::Success:
        return "Player Success.wav";
    case SoundEvent::Fail:
        return "Player Fail.wav";
    case SoundEvent::Pause:
        return "pause.ogg";
    }
    return {};
}

std::string_view soundEventName(SoundEvent event) noexcept
{
    switch (event)
    {
    case SoundEvent::Catch:
        return "catch";
    case SoundEvent::Cheer:
        return "goal";
    case SoundEvent::Toss:
        return "toss";
    case SoundEvent::Success:
        return "success";
    case SoundEvent::Fail:
        return "fail";
    case SoundEvent::Pause:
        return "pause";
    }
    return {};
}

std::u16string_view duelText(int team, DuelOutcome outcome) noexcept
{
    // Any team other than 1 reads as player 2.
    const bool one = team == 1;
    switch (outcome)
    {
    case DuelOutcome::Succeeds:
        return one ? u"PLAYER 1\nSUCCEEDS" : u"PLAYER 2\nSUCCEEDS";
    case DuelOutcome::Blocks:
        return one ? u"PLAYER 1\nBLOCKS" : u"PLAYER 2\nBLOCKS";
    case DuelOutcome::Fails:
        return one ? u"PLAYER 1\nFAILS" : u"PLAYER 2\nFAILS";
    }
    return {};
}

int digitCount(int value) noexcept
{
    int digits = 1;
    // 345 goes to 34 and then 3, giving 3 digits; zero and negative values skip the loop and count
    // as 1.
    for (int64_t v = value; v >= 10; v /= 10)
    {
        ++digits;
    }
    return digits;
}

std::u16string_view clockText(int32_t frames, std::array<char16_t, 16>& out) noexcept
{
    const int32_t left = frames < 0 ? 0 : frames;
    // 21900 frames give 6 minutes and 365 % 60 = 5 seconds, so 6:05.
    const int32_t minutes = left / 3600;
    const int32_t seconds = (left / 60) % 60;
    // At most ten digits of minutes, the colon and two digits: always inside the buffer.
    std::array<char16_t, 12> digits{};
    size_t n = 0;
    int32_t v = minutes;
    // Runs at least once, so zero minutes still yield a 0; the digits arrive lowest first and are
    // copied out in reverse.
    do
    {
        digits[n++] = static_cast<char16_t>(u'0' + v % 10);
        v /= 10;
    } while (v > 0);
    size_t at = 0;
    while (n > 0)
    {
        out[at++] = digits[--n];
    }
    out[at++] = u':';
    out[at++] = static_cast<char16_t>(u'0' + seconds / 10);
    out[at++] = static_cast<char16_t>(u'0' + seconds % 10);
    return {out.data(), at};
}

} // namespace skyloftball::rules
