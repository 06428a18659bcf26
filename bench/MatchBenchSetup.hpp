#pragma once

// A local match of seven a side and the frisbee for the match benchmarks, stepped as the match
// frame steps it: the keys of the step (scripted), the frisbee leaving the field, the duel's steps
// and the members' act.

#include "game/rules/MatchModel.hpp"

#include <array>
#include <vector>

namespace skyloftball::rules::bench
{

struct BenchMatch
{
    MatchModel& model;
    StepInput input;
    MemberId frisbee = NO_MEMBER;
    int frame = 0;

    explicit BenchMatch(MatchModel& model_) : model(model_)
    {
        model.clearMembers();
        input.scene = 15;
        input.scoreLimit = 5;
        model.seed(5);
        const int n = 7;
        auto build = [this](std::vector<MemberId>& team, float columnX, float backX)
        {
            for (int k = 0; k < n - 1; ++k)
            {
                team.push_back(
                    model.addMember(columnX, 20.0f + static_cast<float>(k * (55 + 20 * (10 - n)))));
            }
            team.insert(team.begin(), model.addMember(backX, 300));
        };
        build(model.team1, 143, 43);
        build(model.team2, 497, 597);
        frisbee = model.addMember(43, 300);
        model.frisbeePossesed = frisbee;
        model.numMembers = 2 * n;
        model.resetPositions = model.numMembers;
        model.line1 = 103;
        model.line2 = 537;
        model.millisecs = 60;
        model.beginning = true;
        model.player = model.team1[0];
        model.player2 = model.team2[0];
    }

    // One match step: the keys of this step, the frisbee leaving the field, the duel's steps and
    // the members' act, in the match frame's order.
    void step()
    {
        static constexpr std::array<RuleKey, 8> keys = {RuleKey::W, RuleKey::D, RuleKey::I, RuleKey::J,
                                                        RuleKey::Q, RuleKey::A, RuleKey::L, RuleKey::E};
        input.held = KeySet{};
        input.held.add(keys[static_cast<size_t>(frame / 40) % keys.size()]);
        input.pressed = KeySet{};
        if (frame % 70 == 0)
        {
            input.pressed.add(keys[static_cast<size_t>(frame / 70) % keys.size()]);
        }
        ++frame;
        model.beginStep(input);
        Member& f = model.member(frisbee);
        model.outOfBounds = f.y >= 480 || f.y <= -16 || f.x >= 640 || f.x <= -18;
        if (model.direction != Direction::Empty)
        {
            model.stallPhase = false;
        }
        if (model.outOfBounds)
        {
            model.direction = Direction::Empty;
            if (model.lastPlayer != NO_MEMBER)
            {
                const MemberId receiver = model.lastPlayer == model.player ? model.player2 : model.player;
                model.playerWithFrisbee = receiver;
                model.member(receiver).x = f.x = 310;
                model.member(receiver).y = f.y = 300;
            }
        }
        if (!model.stallPhase)
        {
            model.duelReset();
        }
        model.runStallSteps();
        model.actMembers();
    }
};

} // namespace skyloftball::rules::bench
