// The scissor stack: normalising, intersecting, refusing, and the GL scissor state that follows
// the stack (recorded GL calls, no context), and the scissor rectangle of a transformed area.

#include "scene/utils/ScissorStack.hpp"

#include "Zid.hpp"
#include "backends/desktop/DesktopGL20.hpp"
#include "graphics/GL20.hpp"
#include "graphics/OrthographicCamera.hpp"
#include "math/Matrix4.hpp"
#include "math/Rectangle.hpp"
#include "support/FakeGraphics.hpp"
#include "support/RecordingGLFunctions.hpp"
#include "utils/Errors.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

// Returned by value so a rectangle can be written inside a case table or an expectation. One that
// gets pushed needs a named variable, because the stack hands back the address it was given.
Rectangle rect(float x, float y, float width, float height)
{
    Rectangle r;
    r.set(x, y, width, height);
    return r;
}

class ScissorStackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Zid::graphics = &graphics;
        Zid::gl = &gl;
    }
    void TearDown() override
    {
        // The stack is reached through static calls and is not part of the fixture, so rectangles
        // left by a test that stopped early would still be there for the next one. Popping issues
        // GL calls, so it has to come before the globals are cleared.
        while (ScissorStack::peekScissors() != nullptr)
        {
            ScissorStack::popScissors();
        }
        Zid::graphics = nullptr;
        Zid::gl = nullptr;
    }

    // The calls since the last look, as "enable", "disable" or "box x,y,w,h".
    std::vector<std::string> takeCalls()
    {
        std::vector<std::string> out;
        // Starts at the first call not yet reported, so each expectation covers just the calls
        // made since the previous look.
        for (size_t i = seen; i < recording.calls.size(); ++i)
        {
            const auto& call = recording.calls[i];
            // Enabling or disabling any other capability is skipped, as the first argument must be
            // the scissor test.
            if (call.id == GLFunctionId::glEnable && call.ints.at(0) == GL20::GL_SCISSOR_TEST)
            {
                out.push_back("enable");
            }
            else if (call.id == GLFunctionId::glDisable && call.ints.at(0) == GL20::GL_SCISSOR_TEST)
            {
                out.push_back("disable");
            }
            else if (call.id == GLFunctionId::glScissor)
            {
                out.push_back("box " + std::to_string(call.ints.at(0)) + "," +
                              std::to_string(call.ints.at(1)) + "," + std::to_string(call.ints.at(2)) + "," +
                              std::to_string(call.ints.at(3)));
            }
        }
        // Moves the mark past skipped calls too, so they are not scanned again.
        seen = recording.calls.size();
        return out;
    }

    testing::FakeGraphics graphics;
    testing::RecordingGLFunctions recording;
    DesktopGL20 gl;
    size_t seen = 0;
};

struct FirstPushCase
{
    // Becomes the suffix of the generated test name, so it must be unique in the table and made of
    // letters and digits.
    const char* name;
    Rectangle in;
    bool accepted;
    // Compared when the push is accepted; the refused cases carry a zero rectangle that is not
    // looked at.
    Rectangle stored;
};

class ScissorFirstPush : public ScissorStackTest, public ::testing::WithParamInterface<FirstPushCase>
{
};

TEST_P(ScissorFirstPush, normalisesAndSwitchesTheTestOn)
{
    const FirstPushCase& c = GetParam();
    // The parameter is const and a push rewrites its rectangle in place, so the case is copied
    // first.
    Rectangle r = c.in;
    EXPECT_EQ(ScissorStack::pushScissors(&r), c.accepted);
    if (c.accepted)
    {
        EXPECT_EQ(r, c.stored);
        // Same address, not just equal values: the stack holds the caller's rectangle, which must
        // therefore live until it is popped.
        EXPECT_EQ(ScissorStack::peekScissors(), &r);
        // The casts give the text takeCalls() builds from GL's integers; a float would print as
        // "11.000000".
        const std::string box = "box " + std::to_string(static_cast<int>(c.stored.x)) + "," +
                                std::to_string(static_cast<int>(c.stored.y)) + "," +
                                std::to_string(static_cast<int>(c.stored.width)) + "," +
                                std::to_string(static_cast<int>(c.stored.height));
        EXPECT_EQ(takeCalls(), (std::vector<std::string>{"enable", box}));
        EXPECT_EQ(ScissorStack::popScissors(), &r);
        // With nothing below, the pop switches the test off and sets no box.
        EXPECT_EQ(takeCalls(), std::vector<std::string>{"disable"});
    }
    else
    {
        EXPECT_EQ(ScissorStack::peekScissors(), nullptr);
        EXPECT_TRUE(takeCalls().empty());
    }
}

// Edges and sizes are rounded: 10.5 gives 11 and 100.4 gives 100. A negative size moves the
// origin, so x 20 with width -10 becomes x 10 with width 10. A width of 0.4 rounds to 0 and is
// refused.
INSTANTIATE_TEST_SUITE_P(
    ScissorStack, ScissorFirstPush,
    ::testing::Values(
        FirstPushCase{"roundsHalvesUp", rect(10.5f, 20.5f, 100.4f, 50.5f), true, rect(11, 21, 100, 51)},
        FirstPushCase{"negativeHalfToZero", rect(-0.5f, 0, 10, 10), true, rect(0, 0, 10, 10)},
        FirstPushCase{"negativeWidthTurnsAround", rect(20, 5, -10, 30), true, rect(10, 5, 10, 30)},
        FirstPushCase{"negativeHeightTurnsAround", rect(0, 40, 5, -30), true, rect(0, 10, 5, 30)},
        FirstPushCase{"tooNarrow", rect(0, 0, 0.4f, 10), false, rect(0, 0, 0, 0)},
        FirstPushCase{"tooLow", rect(0, 0, 10, 0), false, rect(0, 0, 0, 0)}),
    [](const ::testing::TestParamInfo<FirstPushCase>& param) { return std::string(param.param.name); });

TEST_F(ScissorStackTest, nestedPushesIntersectAndPopsRestoreTheBoxBelow)
{
    Rectangle outer = rect(0, 0, 100, 100);
    Rectangle inner = rect(50, 50, 100, 100);
    ASSERT_TRUE(ScissorStack::pushScissors(&outer));
    ASSERT_TRUE(ScissorStack::pushScissors(&inner));
    // The inner right edge, 50 + 100 = 150, is cut to the outer one at 100, which leaves a width
    // of 50; the height goes the same way.
    EXPECT_EQ(inner, rect(50, 50, 50, 50));
    // The test is enabled once, by the first push; the second only sets a box.
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"enable", "box 0,0,100,100", "box 50,50,50,50"}));
    EXPECT_EQ(ScissorStack::popScissors(), &inner);
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"box 0,0,100,100"});
    EXPECT_EQ(ScissorStack::popScissors(), &outer);
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"disable"});
}

TEST_F(ScissorStackTest, aRectangleThatOnlyTouchesTheClipIsRefused)
{
    Rectangle outer = rect(0, 0, 100, 100);
    // Starts at x 100, exactly where the outer rectangle ends, so the overlap has zero width.
    Rectangle touching = rect(100, 0, 50, 50);
    Rectangle above = rect(0, 100, 50, 50);
    ASSERT_TRUE(ScissorStack::pushScissors(&outer));
    // Drops the outer push's calls, so that the check below sees those of the refused pushes
    // alone.
    takeCalls();
    EXPECT_FALSE(ScissorStack::pushScissors(&touching));
    EXPECT_FALSE(ScissorStack::pushScissors(&above));
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_EQ(ScissorStack::peekScissors(), &outer);
}

TEST_F(ScissorStackTest, poppingAnEmptyStackIsAStateError)
{
    try
    {
        ScissorStack::popScissors();
        ADD_FAILURE() << "no error";
    }
    catch (const StateError& e)
    {
        EXPECT_STREQ(e.what(), "Array is empty.");
    }
    EXPECT_TRUE(takeCalls().empty());
}

TEST_F(ScissorStackTest, calculateScissorsProjectsTheTwoCornersThroughTheTransform)
{
    OrthographicCamera camera;
    camera.viewportWidth = 640;
    camera.viewportHeight = 480;
    // Half the viewport size, which puts world (0, 0) at the lower left corner with one unit per
    // pixel.
    camera.position.set(320, 240, 0);
    camera.update();
    Matrix4 transform;
    transform.translate(10, 20, 0);
    Rectangle scissor;
    ScissorStack::calculateScissors(camera, 0, 0, 640, 480, transform, rect(5, 5, 100, 50), scissor);
    // 5 + 10 = 15 and 5 + 20 = 25; a translation leaves the size as it was.
    EXPECT_NEAR(scissor.x, 15, 1e-3f);
    EXPECT_NEAR(scissor.y, 25, 1e-3f);
    EXPECT_NEAR(scissor.width, 100, 1e-3f);
    EXPECT_NEAR(scissor.height, 50, 1e-3f);

    // Mirrored: a negative width, which the push turns around.
    Matrix4 mirror;
    // The flip applies after the translation, so x maps to 200 - x: the corners at 0 and 100 land
    // on 200 and 100, and the width is 100 - 200 = -100.
    mirror.val[Matrix4::M00] = -1;
    mirror.translate(-200, 0, 0);
    ScissorStack::calculateScissors(camera, 0, 0, 640, 480, mirror, rect(0, 0, 100, 50), scissor);
    EXPECT_NEAR(scissor.width, -100, 1e-3f);
    ASSERT_TRUE(ScissorStack::pushScissors(&scissor));
    // The push moves x from 200 to 200 - 100 = 100 and rounds, so an exact comparison holds here.
    EXPECT_EQ(scissor, rect(100, 0, 100, 50));
}

} // namespace
} // namespace zid
