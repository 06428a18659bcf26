#include "game/rules/MatchFixture.hpp"
#include "game/rules/MatchModel.hpp"

#include <gtest/gtest.h>

namespace
{

using namespace skyloftball::rules;
using skyloftball::rules::test::MatchFixture;

struct ProximityCase
{
    const char* name;
    float dx;
    float dy;
    int distance; // 0: the catch distance
    bool bothAxes;
    bool expected;
};

class MemberProximity : public ::testing::TestWithParam<ProximityCase>
{
};

TEST_P(MemberProximity, comparesPositionsWithInclusiveBounds)
{
    const ProximityCase& c = GetParam();
    MatchModel model;
    const MemberId a = model.addMember(100, 100);
    const MemberId b = model.addMember(100 + c.dx, 100 + c.dy);
    const bool near = c.distance == 0 ? model.equals(a, b) : model.equals(a, b, c.distance, c.bothAxes);
    EXPECT_EQ(near, c.expected);
    EXPECT_FALSE(c.distance == 0 ? model.equals(a, NO_MEMBER)
                                 : model.equals(a, NO_MEMBER, c.distance, c.bothAxes));
}

INSTANTIATE_TEST_SUITE_P(Cases, MemberProximity,
                         ::testing::Values(ProximityCase{"catch25Both", 25, 25, 0, true, true},
                                           ProximityCase{"catch25Below", -25, -25, 0, true, true},
                                           ProximityCase{"catchX2501", 25.01f, 0, 0, true, false},
                                           ProximityCase{"catchY2501", 0, 25.01f, 0, true, false},
                                           ProximityCase{"fifty50x25y", 50, 25, 50, false, true},
                                           ProximityCase{"fifty50x26y", 50, 26, 50, false, false},
                                           ProximityCase{"fifty51x0y", -51, 0, 50, false, false},
                                           ProximityCase{"bothAxes35", 35, -35, 35, true, true},
                                           ProximityCase{"bothAxes36y", 0, 36, 35, true, false},
                                           // The attract set-up's spacing: exactly 60 is too close.
                                           ProximityCase{"attract60Both", 60, -60, 60, true, true},
                                           ProximityCase{"attract60x6001y", -60, 60.01f, 60, true, false}),
                         [](const ::testing::TestParamInfo<ProximityCase>& p)
                         { return std::string(p.param.name); });

// A holder whose rings are counted over two cycles: one ring in frames 0-19, two in 20-39, three
// in 40-60, then the cycle starts again; paused offline, the count stands still.
TEST(MemberRings, cycleThroughSixtyOneFramesAndFreezeWhilePaused)
{
    MatchFixture f;
    f.formation(2);
    f.give(f.model.player);
    auto ringsNow = [&f]()
    {
        f.step();
        const DrawEntry* e = f.entryOf(f.model.player);
        return e == nullptr ? -1 : static_cast<int>(e->rings);
    };
    for (int frame = 0; frame < 122; ++frame)
    {
        const int cycle = frame % 61;
        const int expected = cycle < 20 ? 1 : cycle < 40 ? 2 : 3;
        ASSERT_EQ(ringsNow(), expected) << "frame " << frame;
    }
    // Frame 122 is frame 0 of the third cycle: pause at frame 19 and it stays there.
    for (int frame = 0; frame < 19; ++frame)
    {
        ringsNow();
    }
    f.input.pause = true;
    for (int frame = 0; frame < 30; ++frame)
    {
        ASSERT_EQ(ringsNow(), 1);
    }
    f.input.pause = false;
    EXPECT_EQ(ringsNow(), 1);
    EXPECT_EQ(ringsNow(), 2);
    // Online the pause key does not hold the match.
    f.input.pause = true;
    f.input.online = true;
    f.input.matchHost = true;
    for (int frame = 0; frame < 19; ++frame)
    {
        ringsNow();
    }
    EXPECT_EQ(ringsNow(), 3);
}

// The holder draws the held frisbee on its facing side; humans carry their number unless drawn
// with a picture, and nobody carries one on the main menu or in the lobby.
TEST(MemberDrawing, holderFacingAndHumanLabels)
{
    MatchFixture f;
    f.formation(2);
    f.give(f.model.player);
    f.step();
    const DrawEntry* holder = f.entryOf(f.model.player);
    ASSERT_NE(holder, nullptr);
    EXPECT_TRUE(holder->holding);
    EXPECT_TRUE(holder->facingRight);
    EXPECT_EQ(holder->label, LabelKind::One);
    EXPECT_FLOAT_EQ(holder->labelX, holder->x - 4);
    EXPECT_FLOAT_EQ(holder->labelY, holder->y + 11);
    const DrawEntry* two = f.entryOf(f.model.player2);
    ASSERT_NE(two, nullptr);
    EXPECT_FALSE(two->facingRight);
    EXPECT_EQ(two->label, LabelKind::Two);
    EXPECT_EQ(two->labelColor, ColorRole::Col4);
    // The held frisbee is drawn by its holder, the frisbee member draws nothing.
    EXPECT_EQ(f.entryOf(f.frisbee), nullptr);

    f.input.hasImg = true;
    f.step();
    EXPECT_EQ(f.entryOf(f.model.player)->picture, PictureRole::Img);
    EXPECT_EQ(f.entryOf(f.model.player)->label, LabelKind::None);

    for (int scene : {1, 23})
    {
        f.input.hasImg = false;
        f.input.scene = scene;
        f.step();
        EXPECT_EQ(f.entryOf(f.model.player)->label, LabelKind::None) << scene;
        EXPECT_EQ(f.entryOf(f.model.player2)->label, LabelKind::None) << scene;
    }
}

struct HealthCase
{
    const char* name;
    int health;
    float offset;
};

class MemberHealthLabel : public ::testing::TestWithParam<HealthCase>
{
};

// In a level the player's health stands 4 units left of centre per digit, 7 more per further
// digit; values below 1 take one digit's offset.
TEST_P(MemberHealthLabel, standsLeftByItsDigits)
{
    MatchModel model;
    const MemberId p = model.addMember(200, 100);
    model.team1 = {p};
    model.player = p;
    model.hasFrisbeeRain = true;
    model.playerHealth = GetParam().health;
    StepInput input;
    input.scene = 3;
    model.beginStep(input);
    model.begin(p, ColorRole::Col, PictureRole::Img, false, true, 25);
    ASSERT_EQ(model.drawList().size(), 1u);
    const DrawEntry& e = model.drawList().front();
    EXPECT_EQ(e.label, LabelKind::Number);
    EXPECT_EQ(e.labelValue, GetParam().health);
    EXPECT_EQ(e.labelColor, ColorRole::Col3);
    EXPECT_FLOAT_EQ(e.labelX, 200 - GetParam().offset);
    EXPECT_FLOAT_EQ(e.labelY, 111);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MemberHealthLabel,
    ::testing::Values(HealthCase{"zero", 0, 4}, HealthCase{"nine", 9, 4}, HealthCase{"ten", 10, 11},
                      HealthCase{"hundredTwentyFive", 125, 18}, HealthCase{"negative", -5, 4}),
    [](const ::testing::TestParamInfo<HealthCase>& p) { return std::string(p.param.name); });

} // namespace
