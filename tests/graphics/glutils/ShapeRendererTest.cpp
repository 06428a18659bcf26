// The shape renderer's batching, type checks and geometry, through a sink that records what it is
// given instead of drawing: no GL context is needed.

#include "graphics/glutils/ShapeRenderer.hpp"

#include "Zid.hpp"
#include "graphics/glutils/ImmediateModeRenderer.hpp"
#include "support/FakeGraphics.hpp"
#include "utils/AllocationCounter.hpp"
#include "utils/Errors.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using ShapeType = ShapeRenderer::ShapeType;

// One vertex as the sink received it. The colour is the packed four-channel value held in a float,
// so it is compared through bits() and not as a number.
struct Vertex
{
    float x;
    float y;
    float z;
    float color;
};

// A snapshot of one non-empty flush. The matrix and vertices are copies, so a later begin or flush
// leaves earlier records as they were.
struct Draw
{
    int32_t primitiveType;
    Matrix4 matrix;
    std::vector<Vertex> vertices;
};

// Keeps every begin and every non-empty flush. Writing past the budget is a test failure, since
// the shape renderer must have made room first.
class RecordingRenderer final : public ImmediateModeRenderer
{
public:
    explicit RecordingRenderer(int32_t maxVertices_) : maxVertices(maxVertices_) {}

    void begin(const Matrix4& projModelView, int32_t primitiveType_) override
    {
        // Overwrites the state without touching the queue. Vertices still queued at this point
        // would be recorded with the new matrix and type, so the shape renderer must flush before
        // it begins again.
        matrix.set(projModelView);
        primitiveType = primitiveType_;
        ++begins;
    }
    void flush() override
    {
        // Empty flushes leave no record, which lets the tests read draws.size() as the number of
        // real draws.
        if (queue.empty())
        {
            return;
        }
        draws.push_back(Draw{primitiveType, matrix, queue});
        queue.clear();
    }
    // Both overloads set the colour for the vertices that follow; this one packs its channels
    // first.
    void color(float r, float g, float b, float a) override { pending = Color::toFloatBits(r, g, b, a); }
    void color(float colorBits) override { pending = colorBits; }
    void vertex(float x, float y, float z) override
    {
        // The vertex that would go over is reported and dropped, so the queue never grows past
        // maxVertices and the counts checked later stay meaningful.
        if (static_cast<int32_t>(queue.size()) >= maxVertices)
        {
            ADD_FAILURE() << "vertex written past the budget of " << maxVertices;
            return;
        }
        queue.push_back(Vertex{x, y, z, pending});
    }
    void end() override { flush(); }
    // Taken from the queue, so it falls to 0 after a flush without separate bookkeeping.
    int32_t getNumVertices() const override { return static_cast<int32_t>(queue.size()); }
    int32_t getMaxVertices() const override { return maxVertices; }
    // Counts the calls and releases nothing, so a second dispose by the owner shows up as 2.
    void dispose() override { ++disposals; }

    const int32_t maxVertices;
    // Stays in force from one vertex to the next until a new colour is given, and flushing does
    // not reset it.
    float pending = 0.0f;
    Matrix4 matrix;
    // -1 matches none of the primitive values used here (0, 1 and 4), so a batch that was never
    // begun can be recognised.
    int32_t primitiveType = -1;
    // Rises on each begin, including those made to restart a batch after a change. The error tests
    // compare it to show that no restart took place.
    int32_t begins = 0;
    int32_t disposals = 0;
    std::vector<Vertex> queue;
    std::vector<Draw> draws;
};

// Compares the 16 cells exactly, with no tolerance. That works because the expected matrices are
// built from the same inputs with the same matrix operations.
bool sameMatrix(const Matrix4& a, const Matrix4& b)
{
    for (int i = 0; i < 16; ++i)
    {
        if (a.val[i] != b.val[i])
        {
            return false;
        }
    }
    return true;
}

// Gives each test a shape renderer that writes into a recording sink. The tests drive shapes and
// read the outcome from sink.
class ShapeRendererSink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to be set before the shape renderer is built, since its constructor takes the
        // projection from the window size.
        Zid::graphics = &graphics;
        auto owned = std::make_unique<RecordingRenderer>(ShapeRenderer::MAX_VERTICES);
        // The raw pointer is taken before the move, after which owned is empty. The shape renderer
        // owns the sink, so this pointer is valid only as long as shapes lives.
        sink = owned.get();
        shapes = std::make_unique<ShapeRenderer>(std::move(owned));
    }
    // The fake graphics is a member of the fixture; clearing the global keeps it from pointing at
    // a destroyed object.
    void TearDown() override { Zid::graphics = nullptr; }

    // Everything drawn so far plus what is still queued, in order.
    std::vector<Vertex> allVertices() const
    {
        std::vector<Vertex> all;
        for (const Draw& d : sink->draws)
        {
            all.insert(all.end(), d.vertices.begin(), d.vertices.end());
        }
        all.insert(all.end(), sink->queue.begin(), sink->queue.end());
        return all;
    }

    static void expectAt(const Vertex& v, float x, float y, const char* what)
    {
        // Accepts a difference of a few units in the last place. Points reached by stepping round
        // a circle need the wider EXPECT_NEAR.
        EXPECT_FLOAT_EQ(v.x, x) << what;
        EXPECT_FLOAT_EQ(v.y, y) << what;
    }

    testing::FakeGraphics graphics;
    RecordingRenderer* sink = nullptr;
    std::unique_ptr<ShapeRenderer> shapes;
};

// ---- errors ----

struct ErrorCase
{
    // Becomes the last part of the test name, so it must be unique in the table and use letters,
    // digits or underscores.
    const char* name;
    bool autoShapeType;
    bool open;
    // Read only when open is true; the rows without a batch still have to give some value.
    ShapeType openType;
    // A plain function pointer, so the lambdas in the table cannot capture anything and must work
    // on the renderer they are given.
    void (*act)(ShapeRenderer&);
    // Selects the expected class: true for ArgumentError, false for StateError. The message alone
    // would not tell them apart.
    bool argumentError;
    const char* message;
};

class ShapeRendererErrors : public ShapeRendererSink, public ::testing::WithParamInterface<ErrorCase>
{
};

// Each row prepares a batch, makes one bad call and compares the state before and after. A call
// that fails must not queue, draw or restart anything, so the caller can go on with the same
// batch.
TEST_P(ShapeRendererErrors, raiseTheirMessageAndLeaveTheBatchAsItWas)
{
    const ErrorCase& c = GetParam();
    shapes->setAutoShapeType(c.autoShapeType);
    if (c.open)
    {
        shapes->begin(c.openType);
        // A rectangle is not allowed in a Point batch and would raise an error here, before the
        // call under test. Those rows start with an empty queue.
        if (c.openType != ShapeType::Point)
        {
            shapes->rect(0, 0, 4, 4);
        }
    }
    // Taken after the preparation, so the rectangle's own vertices and the first begin are part of
    // the baseline.
    const size_t queued = sink->queue.size();
    const int32_t begins = sink->begins;
    try
    {
        c.act(*shapes);
        FAIL() << "no error raised";
    }
    catch (const ArgumentError& e)
    {
        EXPECT_TRUE(c.argumentError) << "argument error instead of state error";
        EXPECT_STREQ(e.what(), c.message);
    }
    catch (const StateError& e)
    {
        EXPECT_FALSE(c.argumentError) << "state error instead of argument error";
        EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(sink->queue.size(), queued);
    // A check made after a flush would empty the queue into a draw; this shows that the checks
    // come first.
    EXPECT_TRUE(sink->draws.empty());
    EXPECT_EQ(sink->begins, begins);
    EXPECT_EQ(shapes->isDrawing(), c.open);
    if (c.open)
    {
        // With autoShapeType on, a rejected call must not leave the batch switched to another type
        // either.
        EXPECT_EQ(shapes->getCurrentType(), c.openType);
    }
}

// The budget rows follow from what a circle reserves: an outline 2 * (segments + 1), so 2500 gives
// 5002, and a filled one 3 * (segments + 1), so 1666 gives 5001. The largest int32 gives 3 *
// 2147483648 = 6442450944, which needs 64-bit arithmetic; in 32 bits it would wrap and might pass
// the check. The row with -3 segments has no batch open and still expects the segment message, so
// that check comes before the batch check.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShapeRendererErrors,
    ::testing::Values(
        ErrorCase{"beginWithoutAutoShapeType", false, false, ShapeType::Line,
                  [](ShapeRenderer& s) { s.begin(); }, false,
                  "autoShapeType must be true to use this method."},
        ErrorCase{"beginWhileOpen", true, true, ShapeType::Line,
                  [](ShapeRenderer& s) { s.begin(ShapeType::Filled); }, false,
                  "Call end() before beginning a new shape batch."},
        ErrorCase{"setWithoutBatch", true, false, ShapeType::Line,
                  [](ShapeRenderer& s) { s.set(ShapeType::Filled); }, false, "begin must be called first."},
        ErrorCase{"setOtherTypeWithoutAutoShapeType", false, true, ShapeType::Line,
                  [](ShapeRenderer& s) { s.set(ShapeType::Filled); }, false,
                  "autoShapeType must be enabled."},
        ErrorCase{"rectWithoutBatch", true, false, ShapeType::Line,
                  [](ShapeRenderer& s) { s.rect(0, 0, 1, 1); }, false, "begin must be called first."},
        ErrorCase{"lineWithoutBatch", false, false, ShapeType::Line,
                  [](ShapeRenderer& s) { s.line(0, 0, 1, 1, Color::WHITE, Color::WHITE); }, false,
                  "begin must be called first."},
        ErrorCase{"lineInPointBatch", false, true, ShapeType::Point,
                  [](ShapeRenderer& s) { s.line(0, 0, 1, 1, Color::WHITE, Color::WHITE); }, false,
                  "Must call begin(ShapeType.Line)."},
        ErrorCase{"rectInPointBatch", false, true, ShapeType::Point,
                  [](ShapeRenderer& s) { s.rect(0, 0, 1, 1); }, false,
                  "Must call begin(ShapeType.Line) or begin(ShapeType.Filled)."},
        ErrorCase{"rotatedRectInPointBatch", false, true, ShapeType::Point,
                  [](ShapeRenderer& s) { s.rect(0, 0, 0, 0, 1, 1, 1, 1, 45); }, false,
                  "Must call begin(ShapeType.Line) or begin(ShapeType.Filled)."},
        ErrorCase{"rectLineInPointBatch", false, true, ShapeType::Point,
                  [](ShapeRenderer& s) { s.rectLine(0, 0, 1, 1, 2, Color::WHITE, Color::WHITE); }, false,
                  "Must call begin(ShapeType.Line) or begin(ShapeType.Filled)."},
        ErrorCase{"circleInPointBatch", false, true, ShapeType::Point,
                  [](ShapeRenderer& s) { s.circle(0, 0, 5); }, false,
                  "Must call begin(ShapeType.Line) or begin(ShapeType.Filled)."},
        ErrorCase{"circleOfNoSegments", false, true, ShapeType::Line,
                  [](ShapeRenderer& s) { s.circle(0, 0, 5, 0); }, true, "segments must be > 0."},
        ErrorCase{"circleOfNegativeSegmentsWithoutBatch", false, false, ShapeType::Line,
                  [](ShapeRenderer& s) { s.circle(0, 0, 5, -3); }, true, "segments must be > 0."},
        ErrorCase{"outlineLargerThanTheBudget", false, true, ShapeType::Line,
                  [](ShapeRenderer& s) { s.circle(0, 0, 5, 2500); }, true,
                  "A primitive of 5002 vertices does not fit the vertex budget of 5000."},
        ErrorCase{"filledCircleLargerThanTheBudget", false, true, ShapeType::Filled,
                  [](ShapeRenderer& s) { s.circle(0, 0, 5, 1666); }, true,
                  "A primitive of 5001 vertices does not fit the vertex budget of 5000."},
        ErrorCase{"circleOfTheLargestSegmentCount", true, true, ShapeType::Filled,
                  [](ShapeRenderer& s) { s.circle(0, 0, 5, std::numeric_limits<int32_t>::max()); }, true,
                  "A primitive of 6442450944 vertices does not fit the vertex budget of 5000."}),
    [](const ::testing::TestParamInfo<ErrorCase>& param) { return param.param.name; });

TEST(ShapeRendererShapeType, eachTypeHasItsPrimitiveAndName)
{
    // GL_POINTS, GL_LINES, GL_TRIANGLES.
    const struct
    {
        ShapeType type;
        int32_t gl;
        std::u16string_view name;
    } cases[] = {
        {ShapeType::Point, 0, u"Point"}, {ShapeType::Line, 1, u"Line"}, {ShapeType::Filled, 4, u"Filled"}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(glType(c.type), c.gl);
        EXPECT_EQ(toString(c.type), c.name);
    }
    // 3 lies outside the three types. The name function must still return text for it instead of
    // failing.
    EXPECT_EQ(toString(static_cast<ShapeType>(3)), u"unknown");
}

// ---- vertex counts per batch type ----

struct CountCase
{
    const char* name;
    ShapeType type;
    void (*act)(ShapeRenderer&);
    // The number of vertices the call writes, which can be lower than the number it reserves, as
    // with a filled circle.
    size_t vertices;
};

class ShapeRendererCounts : public ShapeRendererSink, public ::testing::WithParamInterface<CountCase>
{
};

// Runs one shape in a batch of the given type and checks that end sends it as a single draw. The
// type must not change on the way, even for shapes that accept several.
TEST_P(ShapeRendererCounts, writeTheirVerticesIntoOneDrawOfTheBatchPrimitive)
{
    const CountCase& c = GetParam();
    shapes->begin(c.type);
    c.act(*shapes);
    shapes->end();
    ASSERT_EQ(sink->draws.size(), 1u);
    EXPECT_EQ(sink->draws[0].vertices.size(), c.vertices);
    // The table holds Line and Filled rows only, so anything that is not Line must be triangles.
    EXPECT_EQ(sink->draws[0].primitiveType, c.type == ShapeType::Line ? 1 : 4);
    EXPECT_FALSE(shapes->isDrawing());
}

// An outline of four edges takes 4 * 2 = 8 vertices and its filled form two triangles, 6. A circle
// of radius 13 gets 14 segments: as an outline 14 chords and a closing line, 15 * 2 = 30, and
// filled 14 triangles, 14 * 3 = 42. One segment gives 4 and 3 by the same sums.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShapeRendererCounts,
    ::testing::Values(
        CountCase{"lineInLine", ShapeType::Line,
                  [](ShapeRenderer& s) { s.line(0, 0, 5, 5, Color::RED, Color::BLUE); }, 2},
        CountCase{"lineInFilledIsAThickLine", ShapeType::Filled,
                  [](ShapeRenderer& s) { s.line(0, 0, 5, 5, Color::RED, Color::BLUE); }, 6},
        CountCase{"rectInLine", ShapeType::Line, [](ShapeRenderer& s) { s.rect(0, 0, 5, 5); }, 8},
        CountCase{"rectInFilled", ShapeType::Filled, [](ShapeRenderer& s) { s.rect(0, 0, 5, 5); }, 6},
        CountCase{"rotatedRectInLine", ShapeType::Line,
                  [](ShapeRenderer& s) { s.rect(0, 0, 1, 1, 5, 5, 2, 2, 30); }, 8},
        CountCase{"rotatedRectInFilled", ShapeType::Filled,
                  [](ShapeRenderer& s) { s.rect(0, 0, 1, 1, 5, 5, 2, 2, 30); }, 6},
        CountCase{"rectLineInLine", ShapeType::Line,
                  [](ShapeRenderer& s) { s.rectLine(0, 0, 5, 5, 2, Color::RED, Color::RED); }, 8},
        CountCase{"rectLineInFilled", ShapeType::Filled,
                  [](ShapeRenderer& s) { s.rectLine(0, 0, 5, 5, 2, Color::RED, Color::RED); }, 6},
        CountCase{"circleOfRadius13InLine", ShapeType::Line, [](ShapeRenderer& s) { s.circle(0, 0, 13); },
                  30},
        CountCase{"circleOfRadius13InFilled", ShapeType::Filled, [](ShapeRenderer& s) { s.circle(0, 0, 13); },
                  42},
        CountCase{"circleOfOneSegmentInLine", ShapeType::Line, [](ShapeRenderer& s) { s.circle(0, 0, 3, 1); },
                  4},
        CountCase{"circleOfOneSegmentInFilled", ShapeType::Filled,
                  [](ShapeRenderer& s) { s.circle(0, 0, 3, 1); }, 3}),
    [](const ::testing::TestParamInfo<CountCase>& param) { return param.param.name; });

struct SegmentCase
{
    const char* name;
    float radius;
    int32_t segments;
};

class ShapeRendererSegments : public ::testing::TestWithParam<SegmentCase>
{
};

// The rows match 6 times the cube root of the radius, cut to a whole number and at least 1. For
// 0.5 the product is about 4.76, giving 4; for 13 it is about 14.1, giving 14.
TEST_P(ShapeRendererSegments, growWithTheCubeRootOfTheRadius)
{
    EXPECT_EQ(ShapeRenderer::segmentsFor(GetParam().radius), GetParam().segments);
}

// Negative, zero and NaN radii must still give 1, since circle rejects a segment count below 1.
// The cubes 8, 27, 64, 125 and 1000 sit exactly on a step, where a root rounded slightly down
// would lose a segment.
INSTANTIATE_TEST_SUITE_P(Cases, ShapeRendererSegments,
                         ::testing::Values(SegmentCase{"negative", -8.0f, 1}, SegmentCase{"zero", 0.0f, 1},
                                           SegmentCase{"half", 0.5f, 4}, SegmentCase{"one", 1.0f, 6},
                                           SegmentCase{"eight", 8.0f, 12}, SegmentCase{"thirteen", 13.0f, 14},
                                           SegmentCase{"twentySeven", 27.0f, 18},
                                           SegmentCase{"sixtyFour", 64.0f, 24},
                                           SegmentCase{"hundredTwentyFive", 125.0f, 30},
                                           SegmentCase{"thousand", 1000.0f, 60},
                                           SegmentCase{"nan", std::nanf(""), 1}),
                         [](const ::testing::TestParamInfo<SegmentCase>& param) { return param.param.name; });

// ---- geometry ----

uint32_t bits(float f)
{
    return std::bit_cast<uint32_t>(f);
}

TEST_F(ShapeRendererSink, axisAlignedRectGivesEdgesInLineAndTwoTrianglesInFilled)
{
    shapes->setColor(Color::ORANGE);
    shapes->begin(ShapeType::Line);
    shapes->rect(10, 20, 30, 40);
    shapes->end();
    shapes->begin(ShapeType::Filled);
    shapes->rect(10, 20, 30, 40);
    shapes->end();
    ASSERT_EQ(sink->draws.size(), 2u);
    // The last two arguments of rect are a size, not a corner: 10 + 30 = 40 and 20 + 40 = 60.
    const float bl[2] = {10, 20};
    const float br[2] = {40, 20};
    const float tr[2] = {40, 60};
    const float tl[2] = {10, 60};
    // For lines each pair of entries is one edge, so every corner appears twice. The triangles
    // share the diagonal from bl to tr, which is why those two are the repeated corners there.
    const std::vector<const float*> edges{bl, br, br, tr, tr, tl, tl, bl};
    const std::vector<const float*> triangles{bl, br, tr, tr, tl, bl};
    for (size_t i = 0; i < edges.size(); ++i)
    {
        const Vertex& v = sink->draws[0].vertices[i];
        // Exact comparison is fine, because the coordinates are small whole numbers that floats
        // hold without rounding.
        EXPECT_EQ(v.x, edges[i][0]) << "edge vertex " << i;
        EXPECT_EQ(v.y, edges[i][1]) << "edge vertex " << i;
        EXPECT_EQ(v.z, 0.0f);
        EXPECT_EQ(bits(v.color), bits(Color::ORANGE.toFloatBits()));
    }
    for (size_t i = 0; i < triangles.size(); ++i)
    {
        const Vertex& v = sink->draws[1].vertices[i];
        EXPECT_EQ(v.x, triangles[i][0]) << "triangle vertex " << i;
        EXPECT_EQ(v.y, triangles[i][1]) << "triangle vertex " << i;
    }
}

TEST_F(ShapeRendererSink, scaledRectAboutItsOriginWithoutRotation)
{
    // Origin (5, 5) of a 10 x 10 rectangle at (10, 20), scale 2: corners 10 units from the centre.
    shapes->begin(ShapeType::Filled);
    // The origin counts from the rectangle's own corner, so the fixed point is (15, 25). The
    // corners lie 5 units from it on each axis and scale 2 makes that 10: x runs from 5 to 25 and
    // y from 15 to 35.
    shapes->rect(10, 20, 5, 5, 10, 10, 2, 2, 0);
    // Read while the batch is open; end would move these vertices into draws and leave the queue
    // empty.
    const std::vector<Vertex>& q = sink->queue;
    ASSERT_EQ(q.size(), 6u);
    expectAt(q[0], 5, 15, "corner 1");
    expectAt(q[1], 25, 15, "corner 2");
    expectAt(q[2], 25, 35, "corner 3");
    expectAt(q[3], 25, 35, "corner 3");
    expectAt(q[4], 5, 35, "corner 4");
    expectAt(q[5], 5, 15, "corner 1");
}

TEST_F(ShapeRendererSink, rotatedRectTurnsCounterClockwiseWithOneColourPerCorner)
{
    const Color c1(1, 0, 0, 1);
    const Color c2(0, 1, 0, 1);
    const Color c3(0, 0, 1, 1);
    // Half alpha on the fourth corner also shows that the alpha channel reaches the vertices.
    const Color c4(1, 1, 0, 0.5f);
    shapes->begin(ShapeType::Line);
    shapes->rect(0, 0, 0, 0, 10, 20, 1, 1, 90, c1, c2, c3, c4);
    const std::vector<Vertex>& q = sink->queue;
    ASSERT_EQ(q.size(), 8u);
    // A quarter turn about the first corner: x runs up, y runs left.
    const float expected[8][2] = {{0, 0}, {0, 10}, {0, 10}, {-20, 10}, {-20, 10}, {-20, 0}, {-20, 0}, {0, 0}};
    // Each edge carries the colours of its two corners, so the list runs c1 c2, c2 c3, c3 c4, c4
    // c1. A colour tied to the edge instead of the corner would break the pairs.
    const Color* colours[8] = {&c1, &c2, &c2, &c3, &c3, &c4, &c4, &c1};
    for (size_t i = 0; i < 8; ++i)
    {
        // The tolerance allows for rounding in the sine and cosine of the quarter turn. The
        // colours pass through no such arithmetic and must match bit for bit.
        EXPECT_NEAR(q[i].x, expected[i][0], 1e-3) << "vertex " << i;
        EXPECT_NEAR(q[i].y, expected[i][1], 1e-3) << "vertex " << i;
        EXPECT_EQ(bits(q[i].color), bits(colours[i]->toFloatBits())) << "vertex " << i;
    }
}

TEST_F(ShapeRendererSink, thickLineOffsetsBothEndsAlongItsNormal)
{
    const float red = Color::RED.toFloatBits();
    const float blue = Color::BLUE.toFloatBits();
    shapes->begin(ShapeType::Filled);
    // The same call goes into both batch types, so the order of the corners can be compared for
    // triangles and for lines.
    shapes->rectLine(0, 0, 10, 0, 2, Color::RED, Color::BLUE);
    shapes->end();
    shapes->begin(ShapeType::Line);
    shapes->rectLine(0, 0, 10, 0, 2, Color::RED, Color::BLUE);
    shapes->end();
    ASSERT_EQ(sink->draws.size(), 2u);
    // Normal (0, -1) for a line to the right, half width 1: A+ (0, -1), A- (0, 1), B+ (10, -1), B- (10, 1).
    struct Expected
    {
        float x, y, color;
    };
    // The triangles are A+ A- B+ and B- B+ A-, sharing the diagonal from A- to B+. The colour
    // belongs to the end, so red fades into blue along the line.
    const Expected filled[6] = {{0, -1, red},  {0, 1, red},    {10, -1, blue},
                                {10, 1, blue}, {10, -1, blue}, {0, 1, red}};
    // Read in pairs: the cap at A, the cap at B, the side from B+ to A+ and the side from B- to
    // A-.
    const Expected outline[8] = {{0, -1, red},   {0, 1, red},  {10, -1, blue}, {10, 1, blue},
                                 {10, -1, blue}, {0, -1, red}, {10, 1, blue},  {0, 1, red}};
    for (size_t i = 0; i < 6; ++i)
    {
        const Vertex& v = sink->draws[0].vertices[i];
        EXPECT_EQ(v.x, filled[i].x) << "filled vertex " << i;
        EXPECT_EQ(v.y, filled[i].y) << "filled vertex " << i;
        EXPECT_EQ(bits(v.color), bits(filled[i].color)) << "filled vertex " << i;
    }
    for (size_t i = 0; i < 8; ++i)
    {
        const Vertex& v = sink->draws[1].vertices[i];
        EXPECT_EQ(v.x, outline[i].x) << "outline vertex " << i;
        EXPECT_EQ(v.y, outline[i].y) << "outline vertex " << i;
        EXPECT_EQ(bits(v.color), bits(outline[i].color)) << "outline vertex " << i;
    }
}

// Equal ends have no direction, and dividing by their zero length would give NaN. The expected
// result has no offset at all, and a NaN would fail here because it equals nothing.
TEST_F(ShapeRendererSink, thickLineWithEqualEndsCollapsesToItsEndPoint)
{
    shapes->begin(ShapeType::Filled);
    shapes->rectLine(5, 7, 5, 7, 4, Color::WHITE, Color::WHITE);
    // The vertices are still written in full, so the count does not depend on the length.
    ASSERT_EQ(sink->queue.size(), 6u);
    for (const Vertex& v : sink->queue)
    {
        EXPECT_EQ(v.x, 5.0f);
        EXPECT_EQ(v.y, 7.0f);
    }
}

// A line in a Filled batch becomes a thick line of width 0.75, half of it on each side: 0.375. It
// points up, so its normal is (1, 0) and A+ lies to the right. No type switch is needed, which is
// why autoShapeType can stay off.
TEST_F(ShapeRendererSink, lineInAFilledBatchIsThreeQuartersWideEvenWithoutAutoShapeType)
{
    shapes->begin(ShapeType::Filled);
    shapes->line(0, 0, 0, 10, Color::RED, Color::GREEN);
    ASSERT_EQ(sink->queue.size(), 6u);
    expectAt(sink->queue[0], 0.375f, 0, "A+");
    expectAt(sink->queue[1], -0.375f, 0, "A-");
    expectAt(sink->queue[2], 0.375f, 10, "B+");
    EXPECT_EQ(bits(sink->queue[0].color), bits(Color::RED.toFloatBits()));
    EXPECT_EQ(bits(sink->queue[2].color), bits(Color::GREEN.toFloatBits()));
    // The batch keeps its type, so the line shares a draw with the filled shapes around it.
    EXPECT_EQ(shapes->getCurrentType(), ShapeType::Filled);
}

TEST_F(ShapeRendererSink, lineKeepsItsDepthAndEndColours)
{
    shapes->begin(ShapeType::Line);
    // In this overload the first three numbers are one end and the next three the other, so the
    // depths are 3 and 6.
    shapes->line(1, 2, 3, 4, 5, 6, Color::RED, Color::GREEN);
    ASSERT_EQ(sink->queue.size(), 2u);
    EXPECT_EQ(sink->queue[0].z, 3.0f);
    EXPECT_EQ(sink->queue[1].x, 4.0f);
    EXPECT_EQ(sink->queue[1].z, 6.0f);
    EXPECT_EQ(bits(sink->queue[0].color), bits(Color::RED.toFloatBits()));
    EXPECT_EQ(bits(sink->queue[1].color), bits(Color::GREEN.toFloatBits()));
}

TEST_F(ShapeRendererSink, circleOutlineChainsItsChordsAndClosesOnTheStartingPoint)
{
    shapes->begin(ShapeType::Line);
    shapes->circle(100, 50, 10, 4);
    const std::vector<Vertex>& q = sink->queue;
    // Four chords of 2 vertices and one closing line: 4 * 2 + 2 = 10.
    ASSERT_EQ(q.size(), 10u);
    expectAt(q[0], 110, 50, "start");
    // A quarter turn from (110, 50) gives (100, 60), then (90, 50). These points are reached by
    // repeated rotation steps, whose rounding adds up, so they are compared with a tolerance.
    EXPECT_NEAR(q[1].x, 100, 1e-2);
    EXPECT_NEAR(q[1].y, 60, 1e-2);
    EXPECT_NEAR(q[3].x, 90, 1e-2);
    // The pairs are 1 and 2, 3 and 4, 5 and 6: the end of a chord and the start of the next. They
    // must be equal exactly, since any difference would be a gap. The limit of 8 keeps the closing
    // line out.
    for (size_t i = 1; i + 1 < 8; i += 2)
    {
        EXPECT_EQ(q[i].x, q[i + 1].x) << "chord " << i / 2 << " ends where the next starts";
        EXPECT_EQ(q[i].y, q[i + 1].y);
    }
    // The closing line runs from where the steps ended to the exact start.
    EXPECT_EQ(q[8].x, q[7].x);
    EXPECT_EQ(q[8].y, q[7].y);
    expectAt(q[9], 110, 50, "closing point");
}

TEST_F(ShapeRendererSink, filledCircleFansFromTheCentreAndClosesOnTheStartingPoint)
{
    shapes->setColor(Color::CYAN);
    shapes->begin(ShapeType::Filled);
    shapes->circle(100, 50, 10, 4);
    const std::vector<Vertex>& q = sink->queue;
    // One triangle per segment, 4 * 3 = 12, each starting with the centre.
    ASSERT_EQ(q.size(), 12u);
    for (size_t i = 0; i < 12; i += 3)
    {
        expectAt(q[i], 100, 50, "centre");
    }
    expectAt(q[1], 110, 50, "first rim point");
    EXPECT_NEAR(q[2].y, 60, 1e-2);
    // The second triangle starts on the rim point where the first ended, so the fan has no gap.
    EXPECT_EQ(q[4].x, q[2].x);
    // The last triangle ends on the exact starting point and not on the result of the last
    // rotation, which would be slightly off.
    expectAt(q[11], 110, 50, "closing point");
    for (const Vertex& v : q)
    {
        EXPECT_EQ(bits(v.color), bits(Color::CYAN.toFloatBits()));
    }
}

// ---- colours ----

TEST_F(ShapeRendererSink, colourChangesBetweenPrimitivesNeedNoFlushAndOutOfRangeChannelsClamp)
{
    shapes->begin(ShapeType::Filled);
    shapes->setColor(Color::RED);
    shapes->rect(0, 0, 1, 1);
    Color bright;
    bright.r = 2.0f; // field writes are not clamped
    bright.g = -1.0f;
    bright.b = 0.5f;
    bright.a = 1.0f;
    // Packing has to clamp here: red 2 becomes 1 and green -1 becomes 0. Unclamped values would
    // spill into the bits of other channels.
    shapes->setColor(bright);
    shapes->rect(0, 0, 1, 1);
    // The colour is stored with each vertex, so two colours can share one draw.
    EXPECT_TRUE(sink->draws.empty());
    ASSERT_EQ(sink->queue.size(), 12u);
    EXPECT_EQ(bits(sink->queue[0].color), bits(Color::RED.toFloatBits()));
    // Index 6 is the first vertex of the second rectangle; the first one takes 0 to 5 and keeps
    // its red.
    EXPECT_EQ(bits(sink->queue[6].color), bits(Color(1.0f, 0.0f, 0.5f, 1.0f).toFloatBits()));
}

// ---- budget ----

TEST_F(ShapeRendererSink, primitiveThatDoesNotFitDrawsTheQueueFirstAndGoesWholeIntoTheNext)
{
    shapes->begin(ShapeType::Line);
    // 2496 lines of 2 vertices make 4992, which leaves room for exactly one outlined rectangle of
    // 8.
    for (int i = 0; i < 2496; ++i)
    {
        shapes->line(0, 0, 1, 1, Color::WHITE, Color::WHITE);
    }
    shapes->rect(0, 0, 1, 1); // 4992 + 8 = 5000: still fits
    EXPECT_TRUE(sink->draws.empty());
    EXPECT_EQ(sink->queue.size(), 5000u);
    // 5000 + 2 goes over the budget, so the queue is drawn first and the line starts the next one.
    // It is not split between the two draws.
    shapes->line(0, 0, 1, 1, Color::WHITE, Color::WHITE);
    ASSERT_EQ(sink->draws.size(), 1u);
    EXPECT_EQ(sink->draws[0].vertices.size(), 5000u);
    EXPECT_EQ(sink->queue.size(), 2u);
    // The batch reopens with the primitive it had, so the caller does not notice the draw in
    // between.
    EXPECT_EQ(sink->primitiveType, 1);
    EXPECT_EQ(shapes->getCurrentType(), ShapeType::Line);
}

TEST_F(ShapeRendererSink, largestCirclesFillTheWholeBudgetOfAnEmptyBatch)
{
    shapes->begin(ShapeType::Line);
    // 2 * (2499 + 1) = 5000, exactly the budget; one segment more is the error row with 5002.
    shapes->circle(0, 0, 100, 2499);
    EXPECT_EQ(sink->queue.size(), 5000u);
    shapes->end();
    shapes->begin(ShapeType::Filled);
    // Reserves 3 * 1666 = 4998, which fits, but writes 3 * 1665 = 4995. The next count, 1666, is
    // rejected although its triangles alone would take 4998.
    shapes->circle(0, 0, 100, 1665);
    EXPECT_EQ(sink->queue.size(), 4995u);
    // That one draw is the outline sent by end; the filled circle is still queued.
    ASSERT_EQ(sink->draws.size(), 1u);
}

// ---- matrices ----

TEST_F(ShapeRendererSink, projectionCoversTheWindowAtConstructionOnly)
{
    shapes->begin(ShapeType::Line);
    shapes->end();
    Matrix4 ortho;
    // The fake window supplies 640 by 480, which the constructor used for its projection.
    ortho.setToOrtho2D(0, 0, 640, 480);
    EXPECT_TRUE(sameMatrix(sink->matrix, ortho));
    EXPECT_TRUE(sameMatrix(shapes->getProjectionMatrix(), ortho));

    // The size changes after construction. A program that wants the new size must set a projection
    // matrix itself.
    graphics.width = 100;
    shapes->begin(ShapeType::Line);
    shapes->end();
    EXPECT_TRUE(sameMatrix(sink->matrix, ortho)) << "a resize alone changes nothing";
}

TEST_F(ShapeRendererSink, combinedMatrixIsProjectionTimesTransform)
{
    Matrix4 projection;
    projection.setToOrtho2D(0, 0, 200, 100);
    Matrix4 transform;
    transform.translate(5, 7, 0);
    shapes->setProjectionMatrix(projection);
    shapes->setTransformMatrix(transform);
    // If the renderer held a reference to this matrix, the extra 100 would show up in the check
    // below.
    transform.translate(100, 0, 0); // the renderer keeps its own copy
    shapes->begin(ShapeType::Line);
    Matrix4 expected;
    // translate multiplies from the right, so this is projection times translation. The opposite
    // order would scale the offset differently and fail.
    expected.setToOrtho2D(0, 0, 200, 100).translate(5, 7, 0);
    EXPECT_TRUE(sameMatrix(sink->matrix, expected));
    EXPECT_TRUE(sameMatrix(shapes->getTransformMatrix(), Matrix4().translate(5, 7, 0)));
}

TEST_F(ShapeRendererSink, matrixChangeDrawsQueuedVerticesWithTheOldMatrix)
{
    shapes->begin(ShapeType::Filled);
    shapes->rect(0, 0, 1, 1);
    // A copy, because the sink's matrix is overwritten when the batch begins again.
    const Matrix4 before = sink->matrix;
    Matrix4 projection;
    projection.setToOrtho2D(0, 0, 10, 10);
    shapes->setProjectionMatrix(projection);
    EXPECT_TRUE(sink->draws.empty()) << "the change waits for the next primitive";
    // This primitive finds the matrix changed: it draws the first rectangle with the old one,
    // begins again with the new one and then adds its own vertices.
    shapes->rect(0, 0, 1, 1);
    ASSERT_EQ(sink->draws.size(), 1u);
    EXPECT_TRUE(sameMatrix(sink->draws[0].matrix, before));
    EXPECT_EQ(sink->draws[0].vertices.size(), 6u);
    shapes->end();
    ASSERT_EQ(sink->draws.size(), 2u);
    // No transform was set, so the combined matrix equals the projection.
    EXPECT_TRUE(sameMatrix(sink->draws[1].matrix, projection));
    EXPECT_EQ(sink->draws[1].primitiveType, 4);
}

TEST_F(ShapeRendererSink, flushAppliesAChangedTransformAndKeepsTheType)
{
    shapes->begin(ShapeType::Filled);
    shapes->rect(0, 0, 1, 1);
    Matrix4 transform;
    transform.translate(3, 0, 0);
    shapes->setTransformMatrix(transform);
    // flush draws what is queued and picks up the new transform at once, without waiting for the
    // next primitive as in the test before.
    shapes->flush();
    ASSERT_EQ(sink->draws.size(), 1u);
    EXPECT_TRUE(shapes->isDrawing());
    EXPECT_EQ(sink->primitiveType, 4);
    Matrix4 expected;
    expected.setToOrtho2D(0, 0, 640, 480).translate(3, 0, 0);
    // The sink has already been begun again with the new matrix, so what comes next is drawn moved
    // by 3.
    EXPECT_TRUE(sameMatrix(sink->matrix, expected));
}

// ---- batch states ----

TEST_F(ShapeRendererSink, endAndFlushWithoutBatchDoNothing)
{
    // end may be called without an open batch, unlike set or a primitive, which raise "begin must
    // be called first."
    EXPECT_NO_THROW(shapes->end());
    shapes->flush();
    EXPECT_EQ(sink->begins, 0);
    EXPECT_FALSE(shapes->isDrawing());
}

TEST_F(ShapeRendererSink, setOfTheOpenTypeReturnsEvenWithoutAutoShapeType)
{
    shapes->begin(ShapeType::Line);
    shapes->rect(0, 0, 1, 1);
    // A request for the type already open returns before the autoShapeType check. It also neither
    // draws nor begins again, so the queued rectangle stays in the same draw.
    EXPECT_NO_THROW(shapes->set(ShapeType::Line));
    EXPECT_TRUE(sink->draws.empty());
    EXPECT_EQ(sink->begins, 1);
}

TEST_F(ShapeRendererSink, autoShapeTypeSwitchesTypesByDrawingTheQueue)
{
    shapes->setAutoShapeType(true);
    shapes->begin();
    EXPECT_EQ(shapes->getCurrentType(), ShapeType::Line);
    shapes->rect(0, 0, 1, 1);
    // The outline has to go out as lines before the type changes, or its vertices would be read as
    // triangles.
    shapes->set(ShapeType::Filled);
    ASSERT_EQ(sink->draws.size(), 1u);
    EXPECT_EQ(sink->draws[0].primitiveType, 1);
    shapes->circle(0, 0, 2, 3);
    shapes->rect(0, 0, 1, 1); // Filled is an accepted type of rect: no switch
    EXPECT_EQ(sink->draws.size(), 1u);
    // The circle's 3 triangles give 9 vertices and the rectangle 6, together 15 in the same queue.
    EXPECT_EQ(sink->queue.size(), 15u);
    shapes->end();
    ASSERT_EQ(sink->draws.size(), 2u);
    EXPECT_EQ(sink->draws[1].primitiveType, 4);
}

TEST_F(ShapeRendererSink, primitivesInAPointBatchSwitchToLineWithAutoShapeType)
{
    shapes->setAutoShapeType(true);
    shapes->begin(ShapeType::Point);
    // 0 is the point primitive: the batch really opens as Point, and the switch happens at the
    // first shape.
    EXPECT_EQ(sink->primitiveType, 0);
    shapes->line(0, 0, 1, 1, Color::WHITE, Color::WHITE);
    EXPECT_EQ(shapes->getCurrentType(), ShapeType::Line);
    EXPECT_EQ(sink->primitiveType, 1);
    EXPECT_EQ(sink->queue.size(), 2u);
    shapes->end();
    shapes->begin(ShapeType::Point);
    shapes->circle(0, 0, 5, 6); // reserved as filled, drawn as the outline of the batch it switched to
    EXPECT_EQ(shapes->getCurrentType(), ShapeType::Line);
    // The outline of 6 segments writes 2 * (6 + 1) = 14 vertices. The closed batch left none
    // behind, so the queue holds this circle alone.
    EXPECT_EQ(sink->queue.size(), 14u);
}

TEST_F(ShapeRendererSink, disposeReleasesTheSinkOnce)
{
    shapes->dispose();
    shapes->dispose();
    // The second call must not reach the sink again, which would release its resources twice.
    EXPECT_EQ(sink->disposals, 1);
}

TEST_F(ShapeRendererSink, primitivesAndColourChangesAllocateNothing)
{
    sink->queue.reserve(ShapeRenderer::MAX_VERTICES); // the recording itself must not allocate
    // Opening the batch comes before counting starts, so the count covers just the shapes and
    // colours.
    shapes->begin(ShapeType::Filled);
    long allocations = 0;
    {
        alloccount::CountAllocations counting;
        // A round writes 6 + 36 + 6 + 6 + 6 = 60 vertices, the circle of radius 8 having 12
        // segments. Forty rounds make 2400, below the budget of 5000. More rounds could force a
        // flush, in which the recorder copies its queue and allocates.
        for (int i = 0; i < 40; ++i)
        {
            shapes->setColor(Color::RED);
            shapes->rect(1, 1, 10, 10);
            shapes->circle(30, 30, 8);
            shapes->rectLine(0, 0, 20, 40, 2, Color::GREEN, Color::BLUE);
            shapes->line(0, 0, 60, 60, Color::WHITE, Color::RED);
            shapes->setColor(Color::BLUE);
            shapes->rect(5, 5, 2, 2, 4, 4, 1.5f, 1, 30, Color::RED, Color::GREEN, Color::BLUE, Color::WHITE);
        }
        // Read inside the scope, since the counter ends with it; the check comes later, so the
        // test macros are not counted.
        allocations = counting.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(sink->draws.empty());
    // Guards against passing with nothing drawn: 2400 vertices are expected to be waiting.
    EXPECT_GT(sink->queue.size(), 2000u);
}

TEST(ShapeRendererWithoutWindow, projectionStaysTheIdentity)
{
    // With no graphics there is no window size to build a projection from, and the constructor
    // must accept that. The renderer's small budget has no effect, since nothing is drawn.
    Zid::graphics = nullptr;
    auto owned = std::make_unique<RecordingRenderer>(10);
    ShapeRenderer shapes(std::move(owned));
    EXPECT_TRUE(sameMatrix(shapes.getProjectionMatrix(), Matrix4()));
}

} // namespace
} // namespace zid
