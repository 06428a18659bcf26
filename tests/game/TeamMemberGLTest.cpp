// The team-member view in a real GL context under Xvfb: a 640×480 game stage, the real batch,
// fonts and shape renderers, the members drawing the match model's steps from their act, compared
// with golden images; sounds on OpenAL Soft's null output, counted.

#include "Zid.hpp"
#include "files/FileHandle.hpp"
#include "game/GameGLSupport.hpp"
#include "game/TeamMember.hpp"
#include "graphics/Camera.hpp"
#include "graphics/Color.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/BitmapFontCache.hpp"
#include "graphics/g2d/SpriteBatch.hpp"
#include "graphics/glutils/ShapeRenderer.hpp"
#include "scene/Actor.hpp"
#include "scene/Stage.hpp"
#include "support/CountingGLFunctions.hpp"
#include "utils/viewport/StretchViewport.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

using namespace rules;

using Member = Skyloftball::TeamMember;

// The draw calls that `draw` makes.
template <typename Draw> int64_t drawCallsOf(Draw&& draw)
{
    zid::testing::CountingGLFunctions counting;
    draw();
    return counting.drawCalls();
}

class TeamMemberGL : public testing::GameGLTest
{
protected:
    void SetUp() override
    {
        GameGLTest::SetUp();
        stallFont = std::make_unique<zid::BitmapFont>(*files.internal(u"StallFont.fnt"));
        scoreFont = std::make_unique<zid::BitmapFont>(*files.internal(u"score.fnt"));
        Skyloftball::text = std::make_unique<zid::BitmapFontCache>(*stallFont);
        Skyloftball::text2 = std::make_unique<zid::BitmapFontCache>(*scoreFont);
        Skyloftball::canvas = std::make_unique<zid::SpriteBatch>();
        viewport = std::make_unique<zid::StretchViewport>(640.0f, 480.0f);
        stage = std::make_unique<zid::Stage>(viewport.get(), Skyloftball::canvas.get());
        viewport->update(640, 480, true);
        Skyloftball::screen2 = stage.get();
        Skyloftball::col = zid::Color::RED;
        Skyloftball::col2 = zid::Color::BLUE;
        Skyloftball::col3 = zid::Color::YELLOW;
        Skyloftball::col4 = zid::Color::CYAN;
        Skyloftball::frisbeeCol = zid::Color::ORANGE;
        Skyloftball::muted = false;
        input.scene = 15;
        input.scoreLimit = 5;
        Skyloftball::matchModel = MatchModel{};
    }

    void TearDown() override
    {
        stage->clear();
        for (auto& m : views)
        {
            m->dispose();
        }
        views.clear();
        Member::releaseShared();
        Skyloftball::img = nullptr;
        Skyloftball::screen2 = nullptr;
        stage.reset();
        viewport.reset();
        Skyloftball::canvas->dispose();
        Skyloftball::canvas.reset();
        Skyloftball::text.reset();
        Skyloftball::text2.reset();
        stallFont->dispose();
        scoreFont->dispose();
        stallFont.reset();
        scoreFont.reset();
        Skyloftball::matchModel = MatchModel{};
        GameGLTest::TearDown();
    }

    MatchModel& model() { return Skyloftball::matchModel; }

    // One a side and the frisbee: team 1's human holds it at (200, 240), team 2's human at
    // (420, 240); each with a view on the stage, in stage order.
    void oneASide()
    {
        MatchModel& m = model();
        const MemberId a = m.addMember(200, 240);
        const MemberId b = m.addMember(420, 240);
        frisbee = m.addMember(200, 240);
        m.team1 = {a};
        m.team2 = {b};
        m.player = a;
        m.player2 = b;
        m.frisbeePossesed = frisbee;
        m.playerWithFrisbee = a;
        m.numMembers = m.resetPositions = 2;
        m.line1 = 103;
        m.line2 = 537;
        for (MemberId id : m.stageOrder)
        {
            views.push_back(std::make_unique<Member>(id));
            stage->addActor(views.back().get());
        }
    }

    // The frame as the game draws it: the members act (and draw), then the match frame's entries.
    void drawFrame()
    {
        gl->glClearColor(0.1f, 0.3f, 0.1f, 1);
        gl->glClear(zid::GL20::GL_COLOR_BUFFER_BIT);
        stage->act(0);
        Member::drawMatchFrame();
    }

    std::unique_ptr<zid::BitmapFont> stallFont;
    std::unique_ptr<zid::BitmapFont> scoreFont;
    std::unique_ptr<zid::StretchViewport> viewport;
    std::unique_ptr<zid::Stage> stage;
    std::vector<std::unique_ptr<Member>> views;
    StepInput input;
    MemberId frisbee = NO_MEMBER;
};

// A holder with three rings, its held frisbee in front and its picture; the other human with
// its number, from one model step.
TEST_F(TeamMemberGL, goldenHolderWithRingsFrisbeeAndPicture)
{
    oneASide();
    Skyloftball::img.reset(std::make_unique<zid::Texture>(*files.internal(u"MyLogo.png")));
    input.hasImg = true;
    model().member(model().player).ring = 45;
    model().step(input);
    ASSERT_EQ(model().drawList().size(), 2u);
    EXPECT_EQ(model().drawList()[0].rings, 3);
    drawFrame();
    expectGolden("member_holder");
}

class TeamMemberArrowGL : public TeamMemberGL, public ::testing::WithParamInterface<int>
{
};

// The arrow in each of its eight placements, tinted with the frisbee colour.
TEST_P(TeamMemberArrowGL, goldenArrowPlacement)
{
    oneASide();
    input.online = true;
    model().beginStep(input);
    model().randDir = GetParam();
    model().declareDir();
    ASSERT_EQ(model().drawList().size(), 1u);
    drawFrame();
    expectGolden("duel_arrow_" + std::to_string(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Placements, TeamMemberArrowGL, ::testing::Range(0, 8));

// Both duel boxes (SUCCEEDS and BLOCKS) and the stall count over the holder.
TEST_F(TeamMemberGL, goldenDuelBoxesAndStallCount)
{
    oneASide();
    MatchModel& m = model();
    m.stallPhase = true;
    m.secs = 5;
    m.millisecs = 300;
    m.successfulPlayers = {m.player, m.player2};
    m.beginStep(input);
    m.stallClock();
    m.duelBoxes();
    ASSERT_EQ(m.drawList().size(), 3u);
    drawFrame();
    expectGolden("duel_boxes");
}

// The stall count of a holder at the window's edges is drawn whole: as many pixels in its colour
// as the count of a holder in the middle of the field.
TEST_F(TeamMemberGL, stallCountOfAHolderAtTheEdgesIsDrawnWhole)
{
    oneASide();
    MatchModel& m = model();
    auto countPixels = [&](float x, float y)
    {
        m.member(m.player).x = x;
        m.member(m.player).y = y;
        m.stallPhase = true;
        m.secs = 5;
        m.millisecs = 300;
        m.beginStep(input);
        m.stallClock();
        drawFrame();
        const zid::testing::FramebufferPixels frame = readFramebuffer();
        int n = 0;
        for (int32_t py = 0; py < frame.height; ++py)
        {
            for (int32_t px = 0; px < frame.width; ++px)
            {
                const auto c = frame.pixel(px, py);
                n += c[0] > 200 && c[1] > 200 && c[2] < 80 ? 1 : 0;
            }
        }
        return n;
    };
    const int middle = countPixels(300, 300);
    ASSERT_GT(middle, 50);
    for (const auto& [x, y] : {std::pair{300.0f, 465.0f}, std::pair{630.0f, 465.0f},
                               std::pair{-10.0f, 478.0f}, std::pair{630.0f, 5.0f}})
    {
        EXPECT_EQ(countPixels(x, y), middle) << "holder at " << x << ", " << y;
    }
}

// A level's player shows its health: 0 stands at x - 4, 125 at x - 18.
TEST_F(TeamMemberGL, goldenLevelHealthLabels)
{
    oneASide();
    MatchModel& m = model();
    m.hasFrisbeeRain = true;
    m.beginStep(input);
    m.playerHealth = 0;
    m.member(m.player).x = 150;
    m.begin(m.player, ColorRole::Col, PictureRole::None, false, true, 25);
    m.playerHealth = 125;
    m.member(m.player).x = 400;
    m.begin(m.player, ColorRole::Col, PictureRole::None, false, true, 25);
    ASSERT_FLOAT_EQ(m.drawList()[0].labelX, 146);
    ASSERT_FLOAT_EQ(m.drawList()[1].labelX, 382);
    drawFrame();
    expectGolden("level_labels");
}

// On the main menu and in the lobby no "1" or "2" is drawn: the picture equals the same entries
// drawn without labels; in a match it does not.
TEST_F(TeamMemberGL, noNumbersOnTheMainMenuOrInTheLobby)
{
    oneASide();
    auto framesWithAndWithout = [this](int scene)
    {
        input.scene = scene;
        model().member(model().player).ring = 0;
        model().beginStep(input);
        model().actMembers();
        drawFrame();
        const std::vector<uint8_t> drawn = readFramebuffer().topDown();
        gl->glClear(zid::GL20::GL_COLOR_BUFFER_BIT);
        zid::ShapeRenderer shapes;
        for (DrawEntry e : model().drawList())
        {
            e.label = LabelKind::None;
            Member::drawEntry(e, shapes);
        }
        shapes.dispose();
        return drawn == readFramebuffer().topDown();
    };
    EXPECT_TRUE(framesWithAndWithout(1));
    EXPECT_TRUE(framesWithAndWithout(23));
    EXPECT_FALSE(framesWithAndWithout(15));
}

// An actor after the members that draws from its act: a white bar across the holder's disc.
class BarActor : public zid::Actor
{
public:
    void act(float) override
    {
        shapes.setProjectionMatrix(Skyloftball::screen2->getCamera().combined);
        shapes.begin(zid::ShapeRenderer::ShapeType::Filled);
        shapes.setColor(zid::Color::WHITE);
        shapes.rect(150, 235, 300, 10);
        shapes.end();
    }
    zid::ShapeRenderer shapes;
};

// Three a side and the frisbee, the holder with three rings, on the menu (no labels), overlapping
// discs and a drawing actor after them: the members' shapes go out in one run, three draw calls
// (the holder's disc; its rings; its frisbee with everybody else's discs) where each shape took one,
// and the picture is the one of every entry drawn alone, in order, with the bar over it.
TEST_F(TeamMemberGL, membersInARowDrawTheirShapesInOneRunWithTheSamePicture)
{
    MatchModel& m = model();
    const MemberId a = m.addMember(200, 240);
    const MemberId a2 = m.addMember(230, 250);
    const MemberId a3 = m.addMember(260, 230);
    const MemberId b = m.addMember(420, 240);
    const MemberId b2 = m.addMember(400, 250);
    const MemberId b3 = m.addMember(380, 230);
    frisbee = m.addMember(200, 240);
    m.team1 = {a, a2, a3};
    m.team2 = {b, b2, b3};
    m.player = a;
    m.player2 = b;
    m.frisbeePossesed = frisbee;
    m.playerWithFrisbee = a;
    m.numMembers = m.resetPositions = 6;
    for (MemberId id : m.stageOrder)
    {
        views.push_back(std::make_unique<Member>(id));
        stage->addActor(views.back().get());
    }
    input.scene = 1;
    m.member(a).ring = 45;
    m.beginStep(input);
    m.actMembers();
    const auto& list = m.drawList();
    ASSERT_GE(std::count_if(list.begin(), list.end(),
                            [](const DrawEntry& e) { return e.kind == DrawKind::Member; }),
              6);
    ASSERT_EQ(list[0].owner, a);
    ASSERT_EQ(list[0].rings, 3);
    BarActor bar;
    stage->addActor(&bar);

    gl->glClearColor(0.1f, 0.3f, 0.1f, 1);
    gl->glClear(zid::GL20::GL_COLOR_BUFFER_BIT);
    const int64_t rowDraws = drawCallsOf([&] { stage->act(0); });
    const std::vector<uint8_t> row = readFramebuffer().topDown();

    gl->glClear(zid::GL20::GL_COLOR_BUFFER_BIT);
    zid::ShapeRenderer shapes;
    const int64_t aloneDraws = drawCallsOf(
        [&]
        {
            for (const DrawEntry& e : list)
            {
                if (e.owner != NO_MEMBER)
                {
                    Member::drawEntry(e, shapes);
                }
            }
            bar.act(0);
        });
    shapes.dispose();
    EXPECT_TRUE(row == readFramebuffer().topDown());
    EXPECT_EQ(rowDraws, 3 + 1);
    EXPECT_GT(aloneDraws, rowDraws + 4);
    stage->clear();
    bar.shapes.dispose();
}

// The attract menu's title: its eight texts in one font go out in one begin and end of the
// canvas, one draw call, with the picture of each text drawn alone.
TEST_F(TeamMemberGL, consecutiveFrameTextsShareOneBatchWithTheSamePicture)
{
    oneASide();
    input.scene = 1;
    input.internetConnection = true;
    input.signedIn = false;
    model().twoPlayerGame(input);
    const auto& list = model().drawList();
    const auto texts =
        std::count_if(list.begin(), list.end(),
                      [](const DrawEntry& e) { return e.owner == NO_MEMBER && e.kind == DrawKind::Text; });
    ASSERT_EQ(texts, 8);

    gl->glClearColor(0.1f, 0.3f, 0.1f, 1);
    gl->glClear(zid::GL20::GL_COLOR_BUFFER_BIT);
    const int64_t frameDraws = drawCallsOf([&] { Member::drawMatchFrame(); });
    const std::vector<uint8_t> frame = readFramebuffer().topDown();

    gl->glClear(zid::GL20::GL_COLOR_BUFFER_BIT);
    zid::ShapeRenderer shapes;
    const int64_t aloneDraws = drawCallsOf(
        [&]
        {
            for (const DrawEntry& e : list)
            {
                if (e.owner == NO_MEMBER)
                {
                    Member::drawEntry(e, shapes);
                }
            }
        });
    shapes.dispose();
    EXPECT_TRUE(frame == readFramebuffer().topDown());
    EXPECT_EQ(aloneDraws - frameDraws, 7);
}

struct TitleCase
{
    const char* name;
    bool online;
    // Each line of the menu as one text and where it starts.
    std::vector<std::pair<const char16_t*, std::array<float, 2>>> lines;
    // The golden region around the lines: x, y, width, height.
    std::array<int, 4> area;
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const TitleCase& c, std::ostream* out)
{
    *out << c.name;
}

class TitleLines : public TeamMemberGL, public ::testing::WithParamInterface<TitleCase>
{
};

// The attract menu's lines read as one run of text each, in the font's own letter spacing and one
// space between words: with the four colours alike, their pieces draw exactly the picture of each
// line drawn as one text from its first piece's x. In their own colours, against golden images.
TEST_P(TitleLines, readAsOneRunOfTextEach)
{
    const TitleCase& c = GetParam();
    oneASide();
    input.scene = 1;
    input.internetConnection = c.online;
    input.signedIn = false;
    model().twoPlayerGame(input);
    for (auto* colour : {&Skyloftball::col, &Skyloftball::col2, &Skyloftball::col3, &Skyloftball::col4})
    {
        *colour = zid::Color::WHITE;
    }
    gl->glClearColor(0.1f, 0.3f, 0.1f, 1);
    gl->glClear(zid::GL20::GL_COLOR_BUFFER_BIT);
    Member::drawMatchFrame();
    const std::vector<uint8_t> pieces = readFramebuffer().topDown();

    gl->glClear(zid::GL20::GL_COLOR_BUFFER_BIT);
    Skyloftball::text2->setColor(zid::Color::WHITE);
    for (const auto& [line, at] : c.lines)
    {
        Skyloftball::outputText(*Skyloftball::text2, line, at[0], at[1], 1);
    }
    const std::vector<uint8_t> whole = readFramebuffer().topDown();
    EXPECT_TRUE(pieces == whole);

    Skyloftball::col = zid::Color::RED;
    Skyloftball::col2 = zid::Color::BLUE;
    Skyloftball::col3 = zid::Color::YELLOW;
    Skyloftball::col4 = zid::Color::CYAN;
    gl->glClear(zid::GL20::GL_COLOR_BUFFER_BIT);
    Member::drawMatchFrame();
    expectGoldenRegion(std::string("attract_") + c.name, c.area[0], c.area[1], c.area[2], c.area[3]);
}

INSTANTIATE_TEST_SUITE_P(
    Menu, TitleLines,
    ::testing::Values(TitleCase{"title_signed_out",
                                true,
                                {{u"SKYLOFTBALL", {208, 405}}, {u"ENTER LUMCODE TO PLAY", {108, 455}}},
                                {100, 370, 440, 110}},
                      TitleCase{
                          "no_connection", false, {{u"NO CONNECTION", {208, 435}}}, {200, 400, 250, 40}}),
    [](const ::testing::TestParamInfo<TitleCase>& param) { return std::string(param.param.name); });

// A match frame's two end-zone lines follow one another in its draw list: they go out in one draw
// call, on the first line's renderer, with the picture of each line drawn alone with its own.
TEST_F(TeamMemberGL, theEndZoneLinesShareOneDrawWithTheSamePicture)
{
    oneASide();
    Skyloftball::lineShape1 = std::make_unique<zid::ShapeRenderer>();
    Skyloftball::lineShape2 = std::make_unique<zid::ShapeRenderer>();
    model().twoPlayerGame(input);
    const auto& list = model().drawList();
    const auto line =
        std::find_if(list.begin(), list.end(), [](const DrawEntry& e) { return e.kind == DrawKind::Line; });
    ASSERT_NE(line, list.end());
    ASSERT_NE(std::next(line), list.end());
    ASSERT_EQ(std::next(line)->kind, DrawKind::Line);
    const auto first = static_cast<size_t>(line - list.begin());

    gl->glClearColor(0.1f, 0.3f, 0.1f, 1);
    gl->glClear(zid::GL20::GL_COLOR_BUFFER_BIT);
    const int64_t frameDraws = drawCallsOf([&] { Member::drawFrameEntries(first, first + 2); });
    const zid::testing::FramebufferPixels frame = readFramebuffer();

    gl->glClear(zid::GL20::GL_COLOR_BUFFER_BIT);
    zid::ShapeRenderer shapes;
    const int64_t aloneDraws = drawCallsOf(
        [&]
        {
            Member::drawEntry(list[first], shapes);
            Member::drawEntry(list[first + 1], shapes);
        });
    shapes.dispose();
    EXPECT_TRUE(frame.topDown() == readFramebuffer().topDown());
    EXPECT_EQ(frameDraws, 1);
    EXPECT_EQ(aloneDraws, 2);
    // Both lines are in the picture, one pixel wide, each in its team's colour.
    auto inRow = [&frame](std::array<int, 4> colour)
    {
        int n = 0;
        for (int32_t x = 0; x < frame.width; ++x)
        {
            n += frame.pixel(x, 240) == colour ? 1 : 0;
        }
        return n;
    };
    EXPECT_EQ(inRow({255, 0, 0, 255}), 1);
    EXPECT_EQ(inRow({0, 0, 255, 255}), 1);
    Skyloftball::lineShape1->dispose();
    Skyloftball::lineShape2->dispose();
    Skyloftball::lineShape1.reset();
    Skyloftball::lineShape2.reset();
}

// Each sound event of a step plays once, each sound is made once, and nothing plays muted.
TEST_F(TeamMemberGL, soundsOncePerEventNoneMuted)
{
    oneASide();
    input.pressed.add(RuleKey::W);
    model().step(input);
    ASSERT_EQ(model().sounds().size(), 1u);
    Member::playSounds();
    EXPECT_EQ(audio.plays, 1);
    // The next throw plays the same sound again, made only once.
    model().playerWithFrisbee = model().player;
    model().lastPlayer = NO_MEMBER;
    model().direction = Direction::Empty;
    model().member(frisbee).x = 200;
    model().step(input);
    Member::playSounds();
    EXPECT_EQ(audio.plays, 2);
    EXPECT_EQ(audio.soundsMade, 1);
    Skyloftball::muted = true;
    model().playerWithFrisbee = model().player;
    model().lastPlayer = NO_MEMBER;
    model().member(frisbee).x = 200;
    model().step(input);
    ASSERT_EQ(model().sounds().size(), 1u);
    Member::playSounds();
    EXPECT_EQ(audio.plays, 2);
}

// The match frame's pause sound beside the members' five: it plays once as the pause opens,
// not again while paused, and again after a resume from the sound made the first time.
TEST_F(TeamMemberGL, pauseSoundOfTheMatchFramePlaysOncePerOpening)
{
    model().seed(3);
    model().setGame(2);
    input.pressed.add(RuleKey::P);
    model().twoPlayerGame(input);
    input.pause = model().input().pause;
    ASSERT_TRUE(input.pause);
    Member::playSounds();
    EXPECT_EQ(audio.plays, 1);
    input.pressed = {};
    input.pressed.add(RuleKey::ESCAPE);
    model().twoPlayerGame(input);
    Member::playSounds();
    EXPECT_EQ(audio.plays, 1);
    input.pause = false;
    input.pressed = {};
    input.pressed.add(RuleKey::P);
    model().twoPlayerGame(input);
    Member::playSounds();
    EXPECT_EQ(audio.plays, 2);
    EXPECT_EQ(audio.soundsMade, 1);
}

} // namespace
} // namespace skyloftball
