#pragma once

// What two clients would send for a local match's keys: each human's movement bits and its
// presses, numbered and repeated ten at a time as a client does. The guest writes every letter
// with the other hand (I for W, and so on), so the server's folding of both hands is exercised.

#include "game/rules/MatchModel.hpp"
#include "match/MatchInput.hpp"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace skyloftball::server::test
{

struct PlayerInput
{
    int keys = 0;
    std::vector<Press> presses; // the newest ten, oldest first
};

class LiveInputs
{
public:
    // The inputs of both players for one step of the local match in `m` with `held` held and
    // `pressed` just pressed.
    std::array<PlayerInput, 2> next(const rules::MatchModel& m, rules::KeySet held, rules::KeySet pressed)
    {
        using rules::RuleKey;
        static constexpr std::array<RuleKey, 8> LEFT = {RuleKey::W, RuleKey::A, RuleKey::S, RuleKey::D,
                                                        RuleKey::Q, RuleKey::E, RuleKey::Z, RuleKey::C};
        static constexpr std::array<RuleKey, 8> RIGHT = {RuleKey::I, RuleKey::J, RuleKey::K, RuleKey::L,
                                                         RuleKey::U, RuleKey::O, RuleKey::N, RuleKey::PERIOD};
        static constexpr std::string_view LEFT_LETTERS = "WASDQEZC";
        static constexpr std::string_view RIGHT_LETTERS = "IJKLUON.";
        std::array<PlayerInput, 2> out;
        for (int side = 0; side < 2; ++side)
        {
            const bool leftSide = (side == 0) == m.evenTotal();
            const auto& set = leftSide ? LEFT : RIGHT;
            PlayerInput& p = out[static_cast<size_t>(side)];
            p.keys = (held.has(set[0]) ? 1 : 0) | (held.has(set[2]) ? 2 : 0) | (held.has(set[1]) ? 4 : 0) |
                     (held.has(set[3]) ? 8 : 0);
            // The host writes with the hand of its side, the guest with the other.
            const bool leftHand = side == 0 ? leftSide : !leftSide;
            for (size_t meaning = 0; meaning < 8; ++meaning)
            {
                if (pressed.has(set[meaning]))
                {
                    recent_[side].push_back(
                        Press{++numbers_[side], (leftHand ? LEFT_LETTERS : RIGHT_LETTERS)[meaning]});
                    if (recent_[side].size() > MAX_PRESSES)
                    {
                        recent_[side].pop_front();
                    }
                }
            }
            p.presses.assign(recent_[side].begin(), recent_[side].end());
        }
        return out;
    }

    // The input datagram's text of a player (the client's template, compact).
    static std::string text(const std::string& lumcode, const std::string& user, int64_t match,
                            const PlayerInput& p)
    {
        std::string out = "{\"lumcode\": \"" + lumcode + "\", \"user\": \"" + user +
                          "\", \"game\": \"skyloftball\", \"match_id\": " + std::to_string(match) +
                          ", \"keys\": " + std::to_string(p.keys) + ", \"presses\": [";
        for (size_t i = 0; i < p.presses.size(); ++i)
        {
            if (i != 0)
            {
                out += ", ";
            }
            out += "[" + std::to_string(p.presses[i].number) + ", \"" + p.presses[i].letter + "\"]";
        }
        return out + "]}";
    }

private:
    std::array<int64_t, 2> numbers_{};
    std::array<std::deque<Press>, 2> recent_;
};

} // namespace skyloftball::server::test
