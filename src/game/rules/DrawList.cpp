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

} // namespace skyloftball::rules
