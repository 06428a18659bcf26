// The immediate-mode renderer against a real context: its layout and storage, what a flush sends
// to GL (read back from the 8x8 framebuffer and counted through the counting layer), the vertex
// budget, shader ownership and the compile failure.

#include "graphics/Color.hpp"
#include "graphics/GL20.hpp"
#include "graphics/Mesh.hpp"
#include "graphics/glutils/ImmediateModeRenderer20.hpp"
#include "graphics/glutils/ShaderProgram.hpp"
#include "support/CountingGLFunctions.hpp"
#include "support/GLContextFixture.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace zid
{
namespace
{

using testing::CountingGLFunctions;
using Pixel = std::array<int, 4>;
// What a pixel that no triangle covered is expected to read: black with full alpha.
constexpr Pixel BLACK{0, 0, 0, 255};

class ImmediateModeRendererGL : public testing::GLContextTest
{
protected:
    // One triangle that covers the whole viewport at identity.
    static void coverViewport(ImmediateModeRenderer& renderer, float colorBits)
    {
        // The colour goes into the vertex being built and vertex() then completes it, so color()
        // has to come first for each vertex. The long edge from (3, -1) to (-1, 3) passes through
        // the corner (1, 1), so the whole -1 to 1 square is covered.
        renderer.color(colorBits);
        renderer.vertex(-1, -1, 0);
        renderer.color(colorBits);
        renderer.vertex(3, -1, 0);
        renderer.color(colorBits);
        renderer.vertex(-1, 3, 0);
    }

    // Allows a difference of 1 in each channel, since a component such as 0.5 * 255 = 127.5 may be
    // rounded either way when it is packed or written to the framebuffer.
    static bool near(const Pixel& actual, const Pixel& expected)
    {
        for (size_t i = 0; i < 4; ++i)
        {
            if (std::abs(actual[i] - expected[i]) > 1)
            {
                return false;
            }
        }
        return true;
    }
};

TEST_F(ImmediateModeRendererGL, positionsAndColoursTakeFourZeroedFloatsPerVertex)
{
    ImmediateModeRenderer20 renderer(5000, false, true, 0);
    EXPECT_EQ(renderer.getVertexSize(), 4);
    EXPECT_EQ(renderer.getColorOffset(), 3);
    EXPECT_EQ(renderer.getMaxVertices(), 5000);
    EXPECT_EQ(renderer.getNumVertices(), 0);
    // Three position floats and one packed colour make 4 per vertex, and 5000 * 4 = 20000 floats
    // are reserved up front.
    ASSERT_EQ(renderer.getVertices().size(), 20000u);
    for (float f : renderer.getVertices())
    {
        ASSERT_EQ(f, 0.0f);
    }
    EXPECT_EQ(renderer.getMesh().getMaxVertices(), 5000);
    // No indices are reserved, as the vertices are drawn in the order they were queued.
    EXPECT_EQ(renderer.getMesh().getMaxIndices(), 0);
    renderer.dispose();
}

TEST_F(ImmediateModeRendererGL, normalsAndTextureSetsWidenTheVertexAndMoveTheColour)
{
    ImmediateModeRenderer20 renderer(4, true, true, 2);
    // Three for the position, three for the normal, one for the packed colour and two for each of
    // the two texture sets: 11 floats. The colour follows position and normal, hence offset 6.
    EXPECT_EQ(renderer.getVertexSize(), 3 + 3 + 1 + 2 * 2);
    EXPECT_EQ(renderer.getColorOffset(), 6);
    renderer.dispose();
}

TEST_F(ImmediateModeRendererGL, emptyFlushMakesNoGLCall)
{
    ImmediateModeRenderer20 renderer(16, false, true, 0);
    renderer.begin(Matrix4(), GL20::GL_TRIANGLES);
    // Created after the constructor and begin, so that only the calls of flush and end are
    // counted.
    CountingGLFunctions counting;
    renderer.flush();
    renderer.end();
    EXPECT_EQ(counting.total(), 0);
    renderer.dispose();
}

TEST_F(ImmediateModeRendererGL, opaqueWhiteIsStoredWithoutBit24AndDrawnFullyOpaqueInOneDraw)
{
    ImmediateModeRenderer20 renderer(16, false, true, 0);
    renderer.begin(Matrix4(), GL20::GL_TRIANGLES);
    renderer.color(1, 1, 1, 1);
    // The top byte of the packed value is alpha, and its lowest bit is dropped: 0xFFFFFFFF would
    // be a NaN as a float, while 0xFEFFFFFF is an ordinary finite number. The generated vertex
    // shader multiplies alpha by 255 / 254, so 254 comes back as full opacity. The bits are
    // compared, not the float value.
    EXPECT_EQ(std::bit_cast<uint32_t>(renderer.getVertices()[3]), 0xFEFFFFFFu);
    // No vertex() followed the colour above, so this overwrites the same slot and the count below
    // is 3, not 4.
    coverViewport(renderer, Color::WHITE_FLOAT_BITS);
    EXPECT_EQ(renderer.getNumVertices(), 3);
    {
        CountingGLFunctions counting;
        // end() flushes what is queued, so no separate flush is needed.
        renderer.end();
        EXPECT_EQ(counting.drawCalls(), 1);
        counting.reset();
        renderer.end(); // a second end right after draws nothing
        EXPECT_EQ(counting.total(), 0);
    }
    EXPECT_EQ(renderer.getNumVertices(), 0);
    // Read after the counting scope has closed, which keeps the readback out of the counts.
    EXPECT_EQ(pixel(4, 4), (Pixel{255, 255, 255, 255}));
    renderer.dispose();
}

TEST_F(ImmediateModeRendererGL, componentColoursReachTheFramebuffer)
{
    ImmediateModeRenderer20 renderer(16, false, true, 0);
    renderer.begin(Matrix4(), GL20::GL_TRIANGLES);
    const float bits = Color::toFloatBits(1.0f, 0.5f, 0.25f, 1.0f);
    coverViewport(renderer, bits);
    renderer.flush();
    EXPECT_TRUE(near(pixel(2, 5), Pixel{255, 127, 63, 255}))
        << pixel(2, 5)[0] << " " << pixel(2, 5)[1] << " " << pixel(2, 5)[2] << " " << pixel(2, 5)[3];
    renderer.dispose();
}

TEST_F(ImmediateModeRendererGL, matrixIsCopiedAtBeginAndAppliesToEverythingQueuedAtTheFlush)
{
    ImmediateModeRenderer20 renderer(16, false, true, 0);
    renderer.begin(Matrix4(), GL20::GL_LINES);
    coverViewport(renderer, Color::WHITE_FLOAT_BITS); // queued under another matrix and primitive
    Matrix4 half;
    // Maps x to 0.5 * x - 0.5, and y likewise: -1 stays at -1 and 3 becomes 1.
    half.val[Matrix4::M00] = 0.5f;
    half.val[Matrix4::M11] = 0.5f;
    half.val[Matrix4::M03] = -0.5f;
    half.val[Matrix4::M13] = -0.5f;
    // A second begin replaces matrix and primitive but keeps the three queued vertices. Drawn as
    // GL_LINES they would give a single line along the bottom edge and leave pixel (1, 1) black.
    renderer.begin(half, GL20::GL_TRIANGLES);
    half.idt(); // the caller's later change does not reach the renderer
    renderer.flush();
    // The triangle (-1,-1) (3,-1) (-1,3) scaled by a half about (-1,-1) covers the lower-left half.
    EXPECT_EQ(pixel(1, 1), (Pixel{255, 255, 255, 255}));
    // The centre of pixel (6, 6) lies at (0.625, 0.625), beyond the scaled edge x + y = 0. It
    // would be white if the identity matrix had been used.
    EXPECT_EQ(pixel(6, 6), BLACK);
    renderer.dispose();
}

TEST_F(ImmediateModeRendererGL, writingPastTheBudgetRaisesAndKeepsTheQueue)
{
    ImmediateModeRenderer20 renderer(3, false, true, 0);
    renderer.begin(Matrix4(), GL20::GL_TRIANGLES);
    coverViewport(renderer, Color::WHITE_FLOAT_BITS);
    const char* message = "Vertex budget exceeded: 3 vertices are queued; flush before adding more.";
    try
    {
        renderer.vertex(0, 0, 0);
        FAIL() << "vertex past the budget accepted";
    }
    catch (const StateError& e)
    {
        EXPECT_STREQ(e.what(), message);
    }
    try
    {
        // A colour is refused as well as a position, because it would be written into a fourth
        // vertex: index 3 * 4 + 3 = 15 in an array of 12 floats.
        renderer.color(1, 0, 0, 1);
        FAIL() << "colour past the budget accepted";
    }
    catch (const StateError& e)
    {
        EXPECT_STREQ(e.what(), message);
    }
    // The refused writes leave the count alone, so the triangle can still be drawn whole.
    EXPECT_EQ(renderer.getNumVertices(), 3);
    {
        CountingGLFunctions counting;
        renderer.flush();
        EXPECT_EQ(counting.drawCalls(), 1);
    }
    EXPECT_EQ(pixel(4, 4), (Pixel{255, 255, 255, 255}));
    // After the flush the budget is free again.
    EXPECT_NO_THROW(coverViewport(renderer, Color::WHITE_FLOAT_BITS));
    renderer.dispose();
}

TEST_F(ImmediateModeRendererGL, flushWithTextureSetsSetsTheirSamplers)
{
    ImmediateModeRenderer20 renderer(3, false, true, 2);
    renderer.begin(Matrix4(), GL20::GL_TRIANGLES);
    coverViewport(renderer, Color::WHITE_FLOAT_BITS);
    CountingGLFunctions counting;
    EXPECT_NO_THROW(renderer.flush());
    // One call for each texture set. The counter was created after the shader was built, so these
    // calls come from the flush.
    EXPECT_EQ(counting.count(GLFunctionId::glUniform1i), 2);
    EXPECT_EQ(counting.drawCalls(), 1);
    renderer.dispose();
}

TEST_F(ImmediateModeRendererGL, disposeReleasesAnOwnedShaderOnceAndLeavesAGivenOne)
{
    ImmediateModeRenderer20 owning(4, false, true, 0);
    // The reference is used after dispose(), which relies on the renderer keeping the disposed
    // program object alive as long as it lives itself.
    ShaderProgram& generated = owning.getShader();
    owning.dispose();
    EXPECT_TRUE(generated.isDisposed());
    {
        CountingGLFunctions counting;
        // Disposing again must be harmless: neither the mesh nor the shader may be released a
        // second time.
        owning.dispose();
        EXPECT_EQ(counting.total(), 0);
    }

    std::unique_ptr<ShaderProgram> shader = ImmediateModeRenderer20::createDefaultShader(false, true, 0);
    // The renderer keeps using the caller's program without owning it, so the program has to stay
    // alive and undisposed until the last flush, and the caller disposes it.
    ImmediateModeRenderer20 borrowing(4, false, true, 0, *shader);
    borrowing.begin(Matrix4(), GL20::GL_TRIANGLES);
    coverViewport(borrowing, Color::WHITE_FLOAT_BITS);
    borrowing.flush();
    borrowing.dispose();
    EXPECT_FALSE(shader->isDisposed());
    EXPECT_EQ(pixel(4, 4), (Pixel{255, 255, 255, 255}));
    shader->dispose();
}

TEST_F(ImmediateModeRendererGL, shaderThatDoesNotLinkRaisesBeforeAnyMeshIsMade)
{
    // Far more texture sets than any driver has attributes and varyings for.
    try
    {
        ImmediateModeRenderer20::createDefaultShader(false, true, 64);
        FAIL() << "compiled";
    }
    catch (const ZidRuntimeException& e)
    {
        // rfind with position 0 tests for a prefix. The text after it is the compile log, which
        // differs between drivers.
        EXPECT_EQ(std::string(e.what()).rfind("Error compiling shader: ", 0), 0u) << e.what();
    }
    CountingGLFunctions counting;
    // The constructor builds its shader before its mesh. When the shader throws, no destructor
    // runs for the half-built renderer, so a buffer generated earlier could be left behind; the
    // count of zero below pins that order.
    EXPECT_THROW(ImmediateModeRenderer20(4, false, true, 64), ZidRuntimeException);
    EXPECT_EQ(counting.count(GLFunctionId::glGenBuffers), 0);
}

} // namespace
} // namespace zid
