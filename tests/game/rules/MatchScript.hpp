#pragma once

// A whole local match from a seed and a key script, shared by the headless test and the test in
// the window: the script lists keys going down and up at given steps, and the checkpoints the
// match must pass (the end of the pull, the first stall, the scores after each point, the end).
//
// File format, one record a line ('#' starts a comment):
//   seed <n> | teamSize <n> | scoreLimit <n>
//   key <step> down|up <key name>          (names: W A S D Q E Z C I J K L U O N PERIOD P ESCAPE)
//   expect <step> pullEnd|stall|score <team1> <team2>|end <team1> <team2> <winner>
// The driver below chooses keys from the state each step; recording its keys gives a script.
// The scripts lie under the test data folder, ZID_TEST_DATA_DIR (support/TestPaths.hpp).

#include "game/rules/MatchModel.hpp"
#include "support/TestPaths.hpp"

#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace skyloftball::rules::test
{

inline constexpr std::array<const char*, RULE_KEY_COUNT> RULE_KEY_NAMES = {
    "W", "A", "S", "D", "Q",      "E",  "Z",    "C",    "I",     "J", "K",
    "L", "U", "O", "N", "PERIOD", "UP", "DOWN", "LEFT", "RIGHT", "P", "ESCAPE"};

struct KeyEvent
{
    int step = 0;
    bool down = false;
    RuleKey key = RuleKey::W;
};

struct Checkpoint
{
    int step = 0;
    std::string what;
    int team1 = 0;
    int team2 = 0;
    int winner = 0;

    bool operator==(const Checkpoint&) const = default;
};

struct MatchScript
{
    int64_t seed = 0;
    int teamSize = 3;
    int scoreLimit = 2;
    std::vector<KeyEvent> keys;
    std::vector<Checkpoint> expected;

    static MatchScript read(const std::string& path)
    {
        std::ifstream in(path);
        if (!in)
        {
            throw std::runtime_error("cannot read " + path);
        }
        MatchScript s;
        std::string line;
        int number = 0;
        while (std::getline(in, line))
        {
            ++number;
            std::istringstream words(line);
            std::string word;
            if (!(words >> word) || word[0] == '#')
            {
                continue;
            }
            bool ok = true;
            if (word == "seed")
            {
                ok = static_cast<bool>(words >> s.seed);
            }
            else if (word == "teamSize")
            {
                ok = static_cast<bool>(words >> s.teamSize);
            }
            else if (word == "scoreLimit")
            {
                ok = static_cast<bool>(words >> s.scoreLimit);
            }
            else if (word == "key")
            {
                KeyEvent e;
                std::string upDown;
                std::string name;
                ok = static_cast<bool>(words >> e.step >> upDown >> name) &&
                     (upDown == "down" || upDown == "up");
                e.down = upDown == "down";
                ok = ok && keyOf(name, e.key);
                s.keys.push_back(e);
            }
            else if (word == "expect")
            {
                Checkpoint c;
                ok = static_cast<bool>(words >> c.step >> c.what);
                if (ok && (c.what == "score" || c.what == "end"))
                {
                    ok = static_cast<bool>(words >> c.team1 >> c.team2);
                }
                if (ok && c.what == "end")
                {
                    ok = static_cast<bool>(words >> c.winner);
                }
                s.expected.push_back(c);
            }
            else
            {
                ok = false;
            }
            if (!ok)
            {
                throw std::runtime_error(path + ":" + std::to_string(number) + ": bad line: " + line);
            }
        }
        return s;
    }

    static bool keyOf(const std::string& name, RuleKey& key)
    {
        for (int k = 0; k < RULE_KEY_COUNT; ++k)
        {
            if (name == RULE_KEY_NAMES[static_cast<size_t>(k)])
            {
                key = static_cast<RuleKey>(k);
                return true;
            }
        }
        return false;
    }
};

// Follows a match step by step and notes its checkpoints: the step the pull ends (the kick-off
// caught by the other team), the step the first stall starts, every change of the score and the end.
struct CheckpointLog
{
    std::vector<Checkpoint> seen;
    bool pulled = false;
    bool stalled = false;
    int team1 = 0;
    int team2 = 0;
    bool ended = false;

    void after(int step, const MatchModel& m)
    {
        // The pull ends when the receiving team catches the kick-off.
        if (!pulled && !m.beginning)
        {
            pulled = true;
            seen.push_back({step, "pullEnd"});
        }
        if (!stalled && m.stallPhase)
        {
            stalled = true;
            seen.push_back({step, "stall"});
        }
        if (m.team1Score != team1 || m.team2Score != team2)
        {
            team1 = m.team1Score;
            team2 = m.team2Score;
            seen.push_back({step, "score", team1, team2});
        }
        if (!ended && !m.gameContinues)
        {
            ended = true;
            seen.push_back({step, "end", m.team1Score, m.team2Score, m.winner()});
        }
    }
};

// Plays a match from a script or from the driver, one frame per step, noting the checkpoints.
struct MatchRun
{
    MatchModel model;
    StepInput input;
    KeySet held;
    CheckpointLog log;
    std::vector<KeyEvent> recorded;
    int steps = 0;

    explicit MatchRun(const MatchScript& s)
    {
        model.seed(s.seed);
        input.scene = 15;
        input.scoreLimit = s.scoreLimit;
        model.setGame(s.teamSize);
    }

    // One step with the given keys held; records the changes as key events.
    void step(KeySet next)
    {
        KeySet pressed;
        pressed.bits = next.bits & ~held.bits;
        for (int k = 0; k < RULE_KEY_COUNT; ++k)
        {
            const auto key = static_cast<RuleKey>(k);
            if (next.has(key) != held.has(key))
            {
                recorded.push_back({steps, next.has(key), key});
            }
        }
        held = next;
        input.held = held;
        input.pressed = pressed;
        model.twoPlayerGame(input);
        input.pause = model.input().pause;
        log.after(steps, model);
        ++steps;
    }
};

// A simple player for both humans: walk to a loose frisbee, throw at once towards the other
// end line, mark the opposing holder. Reads only the state, so it drives the window the same.
struct MatchDriver
{
    // The keys to hold at the next step, given those held now (a key newly held counts as
    // pressed, so a throw key still held from walking is let go for a step first).
    static KeySet choose(const MatchModel& m, KeySet heldNow)
    {
        KeySet keys;
        for (int team : {1, 2})
        {
            steer(m, team, heldNow, keys);
        }
        return keys;
    }

    static void steer(const MatchModel& m, int team, KeySet heldNow, KeySet& keys)
    {
        const MemberId self = team == 1 ? m.player : m.player2;
        if (self == NO_MEMBER || m.frisbeePossesed == NO_MEMBER)
        {
            return;
        }
        const bool leftSide = (team == 1) == m.evenTotal();
        const RuleKey up = leftSide ? RuleKey::W : RuleKey::I;
        const RuleKey left = leftSide ? RuleKey::A : RuleKey::J;
        const RuleKey down = leftSide ? RuleKey::S : RuleKey::K;
        const RuleKey right = leftSide ? RuleKey::D : RuleKey::L;
        auto press = [&heldNow, &keys](RuleKey key)
        {
            // A key held from the step before would not count as pressed.
            if (!heldNow.has(key))
            {
                keys.add(key);
            }
        };
        if (m.playerWithFrisbee == self)
        {
            if (m.stallPhase)
            {
                // Answer the arrow: its pair of placements asks for one key of each side.
                static constexpr std::array<RuleKey, 4> LEFT = {RuleKey::W, RuleKey::Q, RuleKey::A,
                                                                RuleKey::E};
                static constexpr std::array<RuleKey, 4> RIGHT = {RuleKey::I, RuleKey::O, RuleKey::J,
                                                                 RuleKey::U};
                if (m.randDir >= 0 && m.randDir < 8 && m.member(self).directionWhenActive == Direction::Empty)
                {
                    press((leftSide ? LEFT : RIGHT)[static_cast<size_t>(m.randDir / 2)]);
                }
                return;
            }
            // Throw along the field (the up key of each side) or along a diagonal at a team-mate
            // that stands on that line ahead.
            if (m.beginning)
            {
                // The pull goes long at once.
                press(up);
                return;
            }
            const std::vector<MemberId>& own = team == 1 ? m.team1 : m.team2;
            const Member& me = m.member(self);
            const float ahead = leftSide ? 1.0f : -1.0f;
            for (MemberId t : own)
            {
                if (t == self)
                {
                    continue;
                }
                const float dx = (m.member(t).x - me.x) * ahead;
                const float dy = m.member(t).y - me.y;
                if (dx <= 30)
                {
                    continue;
                }
                if (std::fabs(dy) < 12)
                {
                    press(up);
                    return;
                }
                if (std::fabs(dx - dy) < 12)
                {
                    press(leftSide ? RuleKey::Q : RuleKey::O);
                    return;
                }
                if (std::fabs(dx + dy) < 12)
                {
                    press(leftSide ? RuleKey::E : RuleKey::U);
                    return;
                }
            }
            return;
        }
        if (m.direction != Direction::Empty)
        {
            return;
        }
        const MemberId goal = m.playerWithFrisbee == NO_MEMBER ? m.frisbeePossesed : m.playerWithFrisbee;
        const bool ownHolder =
            m.playerWithFrisbee != NO_MEMBER && (team == 1 ? m.inTeam1(goal) : m.inTeam2(goal));
        if (ownHolder)
        {
            return;
        }
        const Member& me = m.member(self);
        const Member& to = m.member(goal);
        if (to.x > me.x + 2)
        {
            keys.add(right);
        }
        else if (to.x < me.x - 2)
        {
            keys.add(left);
        }
        if (to.y > me.y + 2)
        {
            keys.add(up);
        }
        else if (to.y < me.y - 2)
        {
            keys.add(down);
        }
    }
};

} // namespace skyloftball::rules::test
