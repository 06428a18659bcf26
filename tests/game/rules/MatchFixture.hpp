#pragma once

// A small match for the rule tests: the two-player formation of a local match, and the offline
// match frame's rule steps around the members' act, in the frame's order.

#include "game/rules/MatchModel.hpp"

#include <algorithm>
#include <vector>

namespace skyloftball::rules::test
{

struct MatchFixture
{
    MatchModel model;
    StepInput input;
    MemberId frisbee = NO_MEMBER;

    MatchFixture()
    {
        input.scene = 15;
        input.scoreLimit = 5;
        model.seed(42);
    }

    // Two teams of n in the formation of a local match (back member first in each list, the
    // column after it), the frisbee added last, on element 0 of team 1 or team 2.
    void formation(int n, int kickoffTeam = 1)
    {
        model.clearMembers();
        auto build = [this, n](std::vector<MemberId>& team, float columnX, float backX)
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
        const Member& kick = model.member(kickoffTeam == 1 ? model.team1[0] : model.team2[0]);
        frisbee = model.addMember(kick.x, kick.y);
        model.frisbeePossesed = frisbee;
        model.numMembers = 2 * n;
        model.resetPositions = model.numMembers;
        model.line1 = 103;
        model.line2 = 537;
        model.millisecs = 60;
        model.team1Score = model.team2Score = 0;
        model.beginning = true;
        model.direction = Direction::Empty;
        model.player = model.team1[0];
        model.player2 = model.team2[0];
        model.gameContinues = true;
    }

    // The frisbee held by `holder`, lying on it; the pull over.
    void give(MemberId holder)
    {
        place(frisbee, model.member(holder).x, model.member(holder).y);
        model.playerWithFrisbee = holder;
        model.beginning = false;
        if (std::find(model.team1.begin(), model.team1.end(), holder) != model.team1.end())
        {
            model.player = holder;
        }
        else
        {
            model.player2 = holder;
        }
    }

    void place(MemberId m, float x, float y)
    {
        model.member(m).x = x;
        model.member(m).y = y;
    }

    // One offline match frame: the frisbee leaving the field goes to the other human at
    // (310, 300), a flight ends a stall, the duel's reset while no stall runs, the stall steps,
    // then the members act. Presses count for this frame only.
    void frame()
    {
        model.beginStep(input);
        const Member& f = model.member(frisbee);
        model.outOfBounds = f.y >= 480 || f.y <= -16 || f.x >= 640 || f.x <= -18;
        if (model.direction != Direction::Empty)
        {
            model.stallPhase = false;
        }
        if (model.outOfBounds)
        {
            model.direction = Direction::Empty;
            const MemberId receiver = model.lastPlayer == model.player ? model.player2
                                      : model.lastPlayer != NO_MEMBER  ? model.player
                                                                       : NO_MEMBER;
            if (receiver != NO_MEMBER)
            {
                model.playerWithFrisbee = receiver;
                place(receiver, 310, 300);
                place(frisbee, 310, 300);
            }
        }
        if (!model.stallPhase)
        {
            model.duelReset();
        }
        model.runStallSteps();
        model.actMembers();
        input.pressed.clear();
    }

    // One step of the members alone.
    void step()
    {
        model.step(input);
        input.pressed.clear();
    }

    void press(RuleKey key) { input.pressed.add(key); }

    int soundCount(SoundEvent event) const
    {
        const auto& s = model.sounds();
        return static_cast<int>(
            std::count_if(s.begin(), s.end(), [event](const SoundEntry& e) { return e.event == event; }));
    }

    const DrawEntry* entryOf(MemberId owner, DrawKind kind = DrawKind::Member) const
    {
        for (const DrawEntry& e : model.drawList())
        {
            if (e.owner == owner && e.kind == kind)
            {
                return &e;
            }
        }
        return nullptr;
    }

    const DrawEntry* firstOf(DrawKind kind) const { return entryOf(NO_MEMBER, kind); }

    const DrawEntry* duelBox(int team) const
    {
        for (const DrawEntry& e : model.drawList())
        {
            if (e.kind == DrawKind::DuelBox && e.value == team)
            {
                return &e;
            }
        }
        return nullptr;
    }
};

} // namespace skyloftball::rules::test
