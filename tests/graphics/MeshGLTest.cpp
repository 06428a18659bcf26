// Meshes and their vertex and index stores against a real context: each store kind draws a quad
// that is read back, and the counting layer shows the uploads, pointer settings and draw calls a
// step makes.

#include "graphics/Mesh.hpp"
#include "graphics/glutils/IndexArray.hpp"
#include "graphics/glutils/IndexBufferObject.hpp"
#include "graphics/glutils/IndexBufferObjectSubData.hpp"
#include "graphics/glutils/ShaderProgram.hpp"
#include "graphics/glutils/VertexArray.hpp"
#include "graphics/glutils/VertexBufferObject.hpp"
#include "graphics/glutils/VertexBufferObjectSubData.hpp"
#include "graphics/glutils/VertexBufferObjectWithVAO.hpp"
#include "support/CountingGLFunctions.hpp"
#include "support/GLContextFixture.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <array>
#include <bit>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zid
{
namespace
{

using testing::CountingGLFunctions;
using Usage = VertexAttributes::Usage;
using Pixel = std::array<int, 4>;

// The attribute names must match the aliases in colouredLayout(), because stores look up shader
// locations by name. Positions pass straight through as clip coordinates, so -1..1 spans the
// viewport.
const char16_t* const VERTEX =
    u"#version 120\n"
    u"attribute vec2 a_position;\n"
    u"attribute vec4 a_color;\n"
    u"varying vec4 v_color;\n"
    u"void main() { v_color = a_color; gl_Position = vec4(a_position, 0.0, 1.0); }\n";
const char16_t* const FRAGMENT = u"#version 120\n"
                                 u"varying vec4 v_color;\n"
                                 u"void main() { gl_FragColor = v_color; }\n";
// Uses only the position: its colour comes from a uniform.
const char16_t* const PLAIN_VERTEX = u"#version 120\n"
                                     u"attribute vec2 a_position;\n"
                                     u"void main() { gl_Position = vec4(a_position, 0.0, 1.0); }\n";
const char16_t* const PLAIN_FRAGMENT = u"#version 120\n"
                                       u"uniform vec4 u_color;\n"
                                       u"void main() { gl_FragColor = u_color; }\n";

// What the tests expect from a pixel that no draw has touched.
constexpr Pixel BLACK{0, 0, 0, 255};

// RGBA bytes in memory order, seen as the float that carries them.
float packed(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    // Red lands in the lowest byte, which comes first in memory on a little-endian machine:
    // packed(255, 0, 0, 255) is 0xFF0000FF. Some colours form a NaN pattern, such as opaque blue
    // at 0xFFFF0000, so these floats are meant to be copied, not compared or used in arithmetic.
    return std::bit_cast<float>(r | (g << 8) | (b << 16) | (a << 24));
}

// Two position floats and one float holding the packed colour make 3 floats, or 12 bytes, per
// vertex. The float counts passed to setVertices in these tests rely on that.
VertexAttributes colouredLayout()
{
    return VertexAttributes{VertexAttribute(Usage::Position, 2, u"a_position"),
                            VertexAttribute(Usage::ColorPacked, 4, u"a_color")};
}

// The left half of the viewport, 4 vertices of 3 floats.
std::vector<float> leftHalf(float colour)
{
    // Corners run round the edge from the lower left, the order QUAD_INDICES expects.
    return {-1, -1, colour, 0, -1, colour, 0, 1, colour, -1, 1, colour};
}
// The same quad as a triangle strip.
std::vector<float> leftHalfStrip(float colour)
{
    // The last two corners are swapped against leftHalf(), because a strip builds its second
    // triangle from vertices 1, 2 and 3. In the other order the two triangles would overlap and
    // leave part of the quad empty.
    return {-1, -1, colour, 0, -1, colour, -1, 1, colour, 0, 1, colour};
}
// Two triangles sharing the diagonal between vertices 0 and 2: the first three indices cover the
// lower right, the last three the upper left.
const std::vector<int16_t> QUAD_INDICES{0, 1, 2, 2, 3, 0};

// Gives each test a compiled and bound shader on top of the context that the base fixture sets up.
class MeshGL : public testing::GLContextTest
{
protected:
    void SetUp() override
    {
        // The base goes first, since compiling a shader needs a current context.
        GLContextTest::SetUp();
        shader = std::make_unique<ShaderProgram>(VERTEX, FRAGMENT);
        ASSERT_TRUE(shader->isCompiled()) << toUtf8(shader->getLog());
        shader->bind();
    }
    void TearDown() override
    {
        // The program is deleted while the context still exists, so this has to come before the
        // base's TearDown.
        shader->dispose();
        GLContextTest::TearDown();
    }

    // Asks GL for the size in bytes of the buffer bound to the target, so a test must call it
    // between a store's bind and unbind. With no buffer bound there, the query is a GL error.
    int32_t boundBufferSize(int32_t target)
    {
        const std::shared_ptr<IntBuffer> size = BufferUtils::newIntBuffer(1);
        gl->glGetBufferParameteriv(target, GL20::GL_BUFFER_SIZE, *size);
        return size->get(0);
    }

    std::unique_ptr<ShaderProgram> shader;
};

struct KindCase
{
    const char* name;
    Mesh::VertexDataType type;
};

// Runs the same expectations on all the vertex data types, so a mesh must draw alike whichever
// store is behind it.
class MeshKinds : public MeshGL, public ::testing::WithParamInterface<KindCase>
{
};

TEST_P(MeshKinds, indexedQuadReadsBackWithOneDrawCall)
{
    Mesh mesh(GetParam().type, false, 4, 6, colouredLayout());
    mesh.setVertices(leftHalf(packed(255, 0, 0, 255)), 0, 12);
    mesh.setIndices(QUAD_INDICES);
    {
        // The counter lives in this inner block, so the pixel reads below are not part of what it
        // observes.
        CountingGLFunctions counting;
        mesh.render(*shader, GL20::GL_TRIANGLES);
        EXPECT_EQ(counting.drawCalls(), 1);
    }
    // The quad ends at x = 0, the middle of the viewport: column 1 lies inside it and column 6
    // outside.
    EXPECT_EQ(pixel(1, 4), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixel(6, 4), BLACK);
    mesh.dispose();
}

TEST_P(MeshKinds, quadWithoutIndicesReadsBackAndRedrawsAfterAChange)
{
    // An index capacity of 0 makes the mesh draw its vertices directly, in the order they are
    // stored, hence the strip layout.
    Mesh mesh(GetParam().type, false, 4, 0, colouredLayout());
    EXPECT_EQ(mesh.getMaxIndices(), 0);
    mesh.setVertices(leftHalfStrip(packed(0, 255, 0, 255)), 0, 12);
    mesh.render(*shader, GL20::GL_TRIANGLE_STRIP);
    EXPECT_EQ(pixel(2, 2), (Pixel{0, 255, 0, 255}));
    // New vertices (the right half, blue) reach GL at the next draw.
    std::vector<float> right = leftHalfStrip(packed(0, 0, 255, 255));
    // Steps over 3 floats at a time to reach each x: -1 becomes 0 and 0 becomes 1, while y and the
    // packed colour stay as they were.
    for (size_t i = 0; i < right.size(); i += 3)
    {
        right[i] += 1.0f;
    }
    mesh.setVertices(right, 0, 12);
    mesh.render(*shader, GL20::GL_TRIANGLE_STRIP);
    EXPECT_EQ(pixel(6, 2), (Pixel{0, 0, 255, 255}));
    // Nothing clears the target between the draws, so the first quad is still there beside the
    // second.
    EXPECT_EQ(pixel(2, 2), (Pixel{0, 255, 0, 255}));
    mesh.dispose();
}

// Offset and count are given in indices, not bytes: 3 and 3 select the indices 2, 3, 0.
TEST_P(MeshKinds, indexRangeOffsetDrawsTheSecondTriangleOnly)
{
    Mesh mesh(GetParam().type, false, 4, 6, colouredLayout());
    mesh.setVertices(leftHalf(packed(255, 255, 255, 255)), 0, 12);
    mesh.setIndices(QUAD_INDICES);
    mesh.render(*shader, GL20::GL_TRIANGLES, 3, 3); // (0,1), (-1,1), (-1,-1): the upper-left triangle
    EXPECT_EQ(pixel(0, 6), (Pixel{255, 255, 255, 255}));
    // Lies in the lower right corner of the quad, which belongs to the first triangle, so it must
    // stay undrawn.
    EXPECT_EQ(pixel(3, 0), BLACK);
    mesh.dispose();
}

TEST_P(MeshKinds, disposeTwiceMakesNoSecondGLCall)
{
    Mesh mesh(GetParam().type, true, 4, 6, colouredLayout());
    mesh.dispose();
    // Created after the first dispose, so just the second one is counted. Repeating it must not
    // delete GL objects again.
    CountingGLFunctions counting;
    mesh.dispose();
    EXPECT_EQ(counting.total(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MeshKinds,
    ::testing::Values(KindCase{"VertexArray", Mesh::VertexDataType::VertexArray},
                      KindCase{"VertexBufferObject", Mesh::VertexDataType::VertexBufferObject},
                      KindCase{"VertexBufferObjectSubData", Mesh::VertexDataType::VertexBufferObjectSubData},
                      KindCase{"VertexBufferObjectWithVAO", Mesh::VertexDataType::VertexBufferObjectWithVAO}),
    [](const ::testing::TestParamInfo<KindCase>& param) { return param.param.name; });

// A mesh built without a data type picks its vertex store from the context: the vertex array
// object store when Zid::gl30 is set, the plain buffer store when it is null. A mesh built with a
// type gets the store it names.
TEST_F(MeshGL, storeKindsFollowTheConstructor)
{
    Mesh byContext(false, 4, 6, {VertexAttribute(Usage::Position, 2, u"a_position")});
    EXPECT_NE(dynamic_cast<VertexBufferObjectWithVAO*>(&byContext.getVertexData()), nullptr);
    EXPECT_NE(dynamic_cast<IndexBufferObject*>(&byContext.getIndexData()), nullptr);
    EXPECT_FALSE(byContext.isVertexArray);

    // Changes a global that the stores consult, so it has to be put back before the next mesh that
    // needs a vertex array object; that store's constructor raises StateError while the pointer is
    // null.
    Zid::gl30 = nullptr;
    Mesh withoutGL30(false, 4, 6, {VertexAttribute(Usage::Position, 2, u"a_position")});
    EXPECT_NE(dynamic_cast<VertexBufferObject*>(&withoutGL30.getVertexData()), nullptr);
    EXPECT_THROW(VertexBufferObjectWithVAO(false, 4, colouredLayout()), StateError);
    Zid::gl30 = gl.get();

    Mesh typed(Mesh::VertexDataType::VertexBufferObjectWithVAO, false, 4, 6, colouredLayout());
    // The typed constructor pairs buffer-backed vertices with the sub-data index store, unlike the
    // constructor above, which uses IndexBufferObject.
    EXPECT_NE(dynamic_cast<IndexBufferObjectSubData*>(&typed.getIndexData()), nullptr);
    Mesh client(Mesh::VertexDataType::VertexArray, false, 4, 6, colouredLayout());
    EXPECT_TRUE(client.isVertexArray);
    EXPECT_NE(dynamic_cast<IndexArray*>(&client.getIndexData()), nullptr);

    for (Mesh* mesh : {&byContext, &withoutGL30, &typed, &client})
    {
        mesh->dispose();
    }
}

// A zero count returns before the vertex or index store is bound, so even a mesh full of data
// makes no GL call.
TEST_F(MeshGL, countZeroBindsAndDrawsNothing)
{
    Mesh mesh(Mesh::VertexDataType::VertexBufferObject, false, 4, 6, colouredLayout());
    mesh.setVertices(leftHalf(packed(255, 0, 0, 255)), 0, 12);
    mesh.setIndices(QUAD_INDICES);
    {
        CountingGLFunctions counting;
        mesh.render(*shader, GL20::GL_TRIANGLES, 0, 0);
        EXPECT_EQ(counting.total(), 0);
    }
    mesh.dispose();
}

// Having index capacity commits the mesh to indexed drawing. With no indices set the count is 0,
// and it must not fall back to drawing the four vertices.
TEST_F(MeshGL, indexCapacityWithoutIndicesDrawsNothing)
{
    Mesh mesh(Mesh::VertexDataType::VertexBufferObject, false, 4, 6, colouredLayout());
    mesh.setVertices(leftHalf(packed(255, 0, 0, 255)), 0, 12);
    CountingGLFunctions counting;
    mesh.render(*shader, GL20::GL_TRIANGLES);
    EXPECT_EQ(counting.total(), 0);
    mesh.dispose();
}

// The opposite of the case above: with capacity 0 the vertices are drawn through glDrawArrays, and
// glDrawElements is not called.
TEST_F(MeshGL, meshWithoutIndexCapacityNeverBindsItsIndexStore)
{
    Mesh mesh(false, 4, 0,
              {VertexAttribute(Usage::Position, 2, u"a_position"),
               VertexAttribute(Usage::ColorPacked, 4, u"a_color")});
    mesh.setVertices(leftHalfStrip(packed(255, 0, 0, 255)), 0, 12);
    CountingGLFunctions counting;
    mesh.render(*shader, GL20::GL_TRIANGLE_STRIP);
    EXPECT_EQ(counting.count(GLFunctionId::glDrawArrays), 1);
    EXPECT_EQ(counting.count(GLFunctionId::glDrawElements), 0);
    EXPECT_EQ(pixel(1, 1), (Pixel{255, 0, 0, 255}));
    mesh.dispose();
}

struct RangeCase
{
    const char* name;
    Mesh::VertexDataType type;
    // Index capacity the mesh is created with; 0 makes the range apply to vertices instead.
    int32_t capacity;
    // Number of indices actually filled in, which may be less than the capacity. Ranges are
    // checked against this number.
    int32_t set;
    int32_t offset;
    int32_t count;
    const char* message;
};

class MeshRange : public MeshGL, public ::testing::WithParamInterface<RangeCase>
{
};

// The range check has to come before any binding, so a refused draw leaves the GL state alone; the
// zero call count proves it.
TEST_P(MeshRange, refusedBeforeAnythingIsBound)
{
    const RangeCase& c = GetParam();
    Mesh mesh(c.type, false, 4, c.capacity, colouredLayout());
    mesh.setVertices(leftHalf(packed(255, 0, 0, 255)), 0, 12);
    std::vector<int16_t> indices(static_cast<size_t>(c.set));
    for (size_t i = 0; i < indices.size(); ++i)
    {
        // Repeats the quad's indices so that the values stay within the four vertices and the
        // range is the sole thing wrong.
        indices[i] = QUAD_INDICES[i % QUAD_INDICES.size()];
    }
    mesh.setIndices(indices);
    CountingGLFunctions counting;
    try
    {
        mesh.render(*shader, GL20::GL_TRIANGLES, c.offset, c.count);
        FAIL() << "range accepted";
    }
    catch (const ZidRuntimeException& e)
    {
        // The message is compared whole, because its numbers show which limit was applied.
        EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(counting.total(), 0);
    mesh.dispose();
}

// Sums decide most rows: 6 + 6000 exceeds 6000, 3 + 6 = 9 exceeds the 6 indices set although 12
// would fit, and 1 + 4 = 5 exceeds 4 vertices. The negative offset needs a check of its own, as -3
// + 3 = 0 would pass a test on the sum. The rows use different stores, so the check can't depend
// on one kind.
INSTANTIATE_TEST_SUITE_P(
    Ranges, MeshRange,
    ::testing::Values(
        RangeCase{"pastCapacity", Mesh::VertexDataType::VertexBufferObject, 6000, 6000, 6, 6000,
                  "Mesh attempting to access memory outside of the index buffer (count: 6000, offset: 6, "
                  "max: 6000)"},
        RangeCase{
            "withinCapacityPastIndicesSet", Mesh::VertexDataType::VertexBufferObjectSubData, 12, 6, 0, 12,
            "Mesh attempting to access memory outside of the index buffer (count: 12, offset: 0, max: 6)"},
        RangeCase{
            "clientIndices", Mesh::VertexDataType::VertexArray, 12, 6, 3, 6,
            "Mesh attempting to access memory outside of the index buffer (count: 6, offset: 3, max: 6)"},
        RangeCase{
            "negativeOffset", Mesh::VertexDataType::VertexBufferObjectWithVAO, 6, 6, -3, 3,
            "Mesh attempting to access memory outside of the index buffer (count: 3, offset: -3, max: 6)"},
        RangeCase{
            "verticesPastTheSet", Mesh::VertexDataType::VertexArray, 0, 0, 1, 4,
            "Mesh attempting to access memory outside of the vertex buffer (count: 4, offset: 1, max: 4)"}),
    [](const ::testing::TestParamInfo<RangeCase>& param) { return param.param.name; });

// The accepted counterpart of the ranges above: 0 + 6000 ends exactly at the number of indices
// set, so the limit is inclusive.
TEST_F(MeshGL, indexedRenderWithinTheSetDraws)
{
    Mesh mesh(Mesh::VertexDataType::VertexBufferObject, false, 4, 6000, colouredLayout());
    mesh.setVertices(leftHalf(packed(255, 0, 0, 255)), 0, 12);
    std::vector<int16_t> indices(6000);
    for (size_t i = 0; i < indices.size(); ++i)
    {
        indices[i] = QUAD_INDICES[i % 6];
    }
    mesh.setIndices(indices);
    CountingGLFunctions counting;
    mesh.render(*shader, GL20::GL_TRIANGLES, 0, 6000);
    EXPECT_EQ(counting.drawCalls(), 1);
    mesh.dispose();
}

TEST_F(MeshGL, findsAttributesByUsage)
{
    Mesh mesh(false, 4, 6,
              {VertexAttribute(Usage::Position, 2, u"a_position"),
               VertexAttribute(Usage::ColorPacked, 4, u"a_color"),
               VertexAttribute(Usage::TextureCoordinates, 2, u"a_texCoord0")});
    const VertexAttribute* texCoords = mesh.getVertexAttribute(Usage::TextureCoordinates);
    ASSERT_NE(texCoords, nullptr);
    EXPECT_EQ(toUtf8(texCoords->alias), "a_texCoord0");
    // Offsets are in bytes: two position floats take 8 and the packed colour 4, so the texture
    // coordinates begin at 12. Their own 8 bytes bring the vertex size to 20.
    EXPECT_EQ(texCoords->offset, 12);
    // A usage that the layout lacks gives null and not an error.
    EXPECT_EQ(mesh.getVertexAttribute(Usage::Normal), nullptr);
    EXPECT_EQ(mesh.getVertexAttributes().vertexSize, 20);
    mesh.dispose();
}

TEST_F(MeshGL, disposeUnlistsOnlyThatMesh)
{
    Mesh first(false, 4, 6, {VertexAttribute(Usage::Position, 2, u"a_position")});
    Mesh second(false, 4, 6, {VertexAttribute(Usage::Position, 2, u"a_position")});
    first.dispose();
    // Live meshes are listed under the application they belong to; the second argument is the
    // fallback when that application has no entry. A negative index means the mesh is not in the
    // list.
    const Array<Mesh*> list = Mesh::meshes.get(&app, Array<Mesh*>());
    EXPECT_LT(list.indexOf(&first, true), 0);
    EXPECT_GE(list.indexOf(&second, true), 0);
    second.dispose();
    EXPECT_LT(Mesh::meshes.get(&app, Array<Mesh*>()).indexOf(&second, true), 0);
}

// Vertex stores on their own.

using VertexFactory =
    std::function<std::unique_ptr<VertexData>(int32_t numVertices, const VertexAttributes&)>;

struct VertexCase
{
    const char* name;
    // Builds a fresh store per test for a given capacity in vertices, so one body can serve
    // constructors of different classes.
    VertexFactory make;
    // The entry point that sends a change made while bound.
    GLFunctionId boundUpload;
};

class VertexStores : public MeshGL, public ::testing::WithParamInterface<VertexCase>
{
};

// A new vertex store has nothing to send, so its first bind uploads nothing. After setVertices the
// upload waits for the next bind and covers the floats in use, not the capacity; binding again
// without a change sends nothing.
TEST_P(VertexStores, newStoreIsEmptyAndCleanThenUploadsTheUsedBytesOnce)
{
    const VertexAttributes layout{VertexAttribute(Usage::Position, 2, u"a_position"),
                                  VertexAttribute(Usage::ColorPacked, 4, u"a_color"),
                                  VertexAttribute(Usage::TextureCoordinates, 2, u"a_texCoord0")};
    std::unique_ptr<VertexData> store = GetParam().make(8, layout);
    EXPECT_EQ(store->getNumVertices(), 0);
    {
        CountingGLFunctions counting;
        store->bind(*shader);
        EXPECT_EQ(counting.count(GLFunctionId::glBufferData), 0);
        store->unbind(*shader);
    }
    // The layout takes 5 floats per vertex, so 40 floats would fill all 8 vertices. The test sets
    // 20, which is 4 vertices.
    const std::vector<float> vertices(40, 0.5f);
    store->setVertices(vertices, 0, 20);
    EXPECT_EQ(store->getNumVertices(), 4);
    {
        CountingGLFunctions counting;
        store->bind(*shader);
        EXPECT_EQ(counting.count(GLFunctionId::glBufferData), 1);
        // 20 floats of 4 bytes are 80 bytes; uploading the full capacity would show 160. The query
        // has to run while the store is bound.
        EXPECT_EQ(boundBufferSize(GL20::GL_ARRAY_BUFFER), 80);
        store->unbind(*shader);
        counting.reset();
        store->bind(*shader);
        EXPECT_EQ(counting.count({GLFunctionId::glBufferData, GLFunctionId::glBufferSubData}), 0);
        store->unbind(*shader);
    }
    store->setVertices(vertices, 0, 23);
    EXPECT_EQ(store->getNumVertices(), 4); // whole vertices only
    store->dispose();
}

// With the store bound, setVertices can't wait for the next bind, as a draw may follow straight
// away, so it uploads itself. That must also clear the dirty state, or the following bind would
// send the same data twice.
TEST_P(VertexStores, changeWhileBoundIsSentAtOnce)
{
    std::unique_ptr<VertexData> store = GetParam().make(4, colouredLayout());
    const std::vector<float> vertices = leftHalf(packed(1, 2, 3, 4));
    store->setVertices(vertices, 0, 12);
    store->bind(*shader);
    {
        CountingGLFunctions counting;
        // Fewer floats than before: 9 make 3 vertices, and the count must shrink with them.
        store->setVertices(vertices, 0, 9);
        EXPECT_EQ(counting.count(GetParam().boundUpload), 1);
        EXPECT_EQ(store->getNumVertices(), 3);
    }
    store->unbind(*shader);
    CountingGLFunctions counting;
    store->bind(*shader);
    EXPECT_EQ(counting.count({GLFunctionId::glBufferData, GLFunctionId::glBufferSubData}), 0);
    store->unbind(*shader);
    store->dispose();
}

// Capacity is 4 vertices of 3 floats, so 13 floats are one too many and raise ArgumentError.
// Reading 6 floats from position 20 runs past the source's 24 and raises IndexError. Both are
// refused before the store changes, so the 2 vertices from the first call remain.
TEST_P(VertexStores, overCapacityIsRefusedAndKeepsTheContents)
{
    std::unique_ptr<VertexData> store = GetParam().make(4, colouredLayout());
    const std::vector<float> vertices(24, 0.0f);
    store->setVertices(vertices, 0, 6);
    EXPECT_THROW(store->setVertices(vertices, 0, 13), ArgumentError);
    EXPECT_THROW(store->setVertices(vertices, 20, 6), IndexError);
    EXPECT_EQ(store->getNumVertices(), 2);
    store->dispose();
}

// The counter starts after the first dispose, so a total of 0 means that the second one made no GL
// call.
TEST_P(VertexStores, disposeIsIdempotent)
{
    std::unique_ptr<VertexData> store = GetParam().make(4, colouredLayout());
    store->dispose();
    CountingGLFunctions counting;
    store->dispose();
    EXPECT_EQ(counting.total(), 0);
}

// The stores differ in how a change made while bound is sent: the sub-data kind overwrites its
// existing storage, the other two send the data again with glBufferData.
INSTANTIATE_TEST_SUITE_P(
    Kinds, VertexStores,
    ::testing::Values(VertexCase{"VertexBufferObject",
                                 [](int32_t n, const VertexAttributes& a)
                                 { return std::make_unique<VertexBufferObject>(false, n, a); },
                                 GLFunctionId::glBufferData},
                      VertexCase{"VertexBufferObjectSubData",
                                 [](int32_t n, const VertexAttributes& a)
                                 { return std::make_unique<VertexBufferObjectSubData>(false, n, a); },
                                 GLFunctionId::glBufferSubData},
                      VertexCase{"VertexBufferObjectWithVAO",
                                 [](int32_t n, const VertexAttributes& a)
                                 { return std::make_unique<VertexBufferObjectWithVAO>(false, n, a); },
                                 GLFunctionId::glBufferData}),
    [](const ::testing::TestParamInfo<VertexCase>& param) { return param.param.name; });

// Vertex data stays in client memory and GL gets a pointer to it per attribute, so no buffer is
// bound or filled. Unbinding must disable both attributes again, because this store has no vertex
// array object to keep them in.
TEST_F(MeshGL, clientStoreSetsPointersAndUploadsNothing)
{
    VertexArray store(4, colouredLayout());
    store.setVertices(leftHalf(packed(255, 0, 0, 255)), 0, 12);
    CountingGLFunctions counting;
    store.bind(*shader);
    EXPECT_EQ(counting.count(GLFunctionId::glVertexAttribPointer), 2);
    EXPECT_EQ(counting.count(
                  {GLFunctionId::glBufferData, GLFunctionId::glBufferSubData, GLFunctionId::glBindBuffer}),
              0);
    store.unbind(*shader);
    EXPECT_EQ(counting.count(GLFunctionId::glDisableVertexAttribArray), 2);
    // The limit counts floats: 4 vertices of 3.
    EXPECT_EQ(store.getBuffer().limit(), 12);
    store.dispose();
}

// The vertex array object remembers enabled attributes and their pointers, so the store compares
// the shader's attribute locations with those it last used and touches GL state when they differ.
// Four binds follow: first use, same shader, a shader without the colour, and another shader with
// the same locations.
TEST_F(MeshGL, vaoStoreSetsPointersOnlyWhenLocationsChange)
{
    ShaderProgram plain(PLAIN_VERTEX, PLAIN_FRAGMENT);
    ShaderProgram plainToo(PLAIN_VERTEX, PLAIN_FRAGMENT);
    ASSERT_TRUE(plain.isCompiled());
    // These checks guard the setup: -1 marks an attribute the shader doesn't have, and both plain
    // shaders must place the position alike, or the last step could not expect reuse.
    ASSERT_EQ(plain.getAttributeLocation(u"a_color"), -1);
    ASSERT_EQ(plain.getAttributeLocation(u"a_position"), plainToo.getAttributeLocation(u"a_position"));
    ASSERT_NE(shader->getAttributeLocation(u"a_position"), -1);

    VertexBufferObjectWithVAO store(false, 4, colouredLayout());
    store.setVertices(leftHalf(packed(255, 0, 0, 255)), 0, 12);
    CountingGLFunctions counting;
    store.bind(*shader);
    // One enable and one pointer for each of the two attributes in the layout.
    EXPECT_EQ(counting.count(GLFunctionId::glEnableVertexAttribArray), 2);
    EXPECT_EQ(counting.count(GLFunctionId::glVertexAttribPointer), 2);
    store.unbind(*shader);
    EXPECT_EQ(counting.count(GLFunctionId::glDisableVertexAttribArray), 0); // they stay in the object

    counting.reset();
    store.bind(*shader);
    store.unbind(*shader);
    EXPECT_EQ(counting.count({GLFunctionId::glEnableVertexAttribArray, GLFunctionId::glVertexAttribPointer}),
              0);

    // A shader without the colour: both old locations are disabled, only the position is set.
    counting.reset();
    // The old locations have to be disabled before the new one is set, or the colour array would
    // stay enabled for a shader that doesn't use it.
    store.bind(plain);
    EXPECT_EQ(counting.count(GLFunctionId::glDisableVertexAttribArray), 2);
    EXPECT_EQ(counting.count(GLFunctionId::glEnableVertexAttribArray), 1);
    EXPECT_EQ(counting.count(GLFunctionId::glVertexAttribPointer), 1);
    store.unbind(plain);

    // Another shader with the same locations (colour missing too) reuses the pointers.
    counting.reset();
    store.bind(plainToo);
    store.unbind(plainToo);
    // Reuse depends on the locations and not on which program is bound, so switching between such
    // shaders costs no attribute calls.
    EXPECT_EQ(counting.count({GLFunctionId::glEnableVertexAttribArray, GLFunctionId::glVertexAttribPointer,
                              GLFunctionId::glDisableVertexAttribArray}),
              0);
    store.dispose();
    plain.dispose();
    plainToo.dispose();
}

// Bind has to notice the disposed state before it calls GL, so the error leaves no buffer half
// bound.
TEST_F(MeshGL, disposedBufferStoresRefuseToBind)
{
    VertexBufferObject store(false, 4, colouredLayout());
    store.dispose();
    CountingGLFunctions counting;
    EXPECT_THROW(store.bind(*shader), ZidRuntimeException);
    EXPECT_EQ(counting.total(), 0);
}

// Index stores on their own.

using IndexFactory = std::function<std::unique_ptr<IndexData>(int32_t maxIndices)>;

struct IndexCase
{
    const char* name;
    IndexFactory make;
    // Entry point expected when a pending change is sent by bind.
    GLFunctionId upload;
    // Entry point expected when indices change while the store is bound.
    GLFunctionId boundUpload;
    const char* disposedMessage;
};

class IndexStores : public MeshGL, public ::testing::WithParamInterface<IndexCase>
{
};

// Index stores begin dirty, unlike the vertex stores above, so the first bind sends data even
// though nothing was set. From then on a change costs one upload: at the next bind if the store
// was unbound, or immediately if it was bound.
TEST_P(IndexStores, newStoreIsDirtyAndUploadsOncePerChange)
{
    const IndexCase& c = GetParam();
    std::unique_ptr<IndexData> store = c.make(6000);
    CountingGLFunctions counting;
    store->bind();
    EXPECT_EQ(counting.count(c.upload), 1); // never filled, still sent once
    store->unbind();

    std::vector<int16_t> indices(6000, 3);
    // Set while unbound, so the upload is left to the next bind; the counter is reset after this
    // call so that it counts just that bind.
    store->setIndices(indices, 0, 6000);
    counting.reset();
    store->bind();
    EXPECT_EQ(counting.count(c.upload), 1);
    // 6000 indices of 16 bits each take 12000 bytes.
    EXPECT_EQ(boundBufferSize(GL20::GL_ELEMENT_ARRAY_BUFFER), 12000);
    store->unbind();
    counting.reset();
    store->bind();
    EXPECT_EQ(counting.count({GLFunctionId::glBufferData, GLFunctionId::glBufferSubData}), 0);

    // While bound a change goes out at once, and the next bind sends nothing.
    counting.reset();
    store->setIndices(indices, 0, 12);
    EXPECT_EQ(counting.count(c.boundUpload), 1);
    store->unbind();
    counting.reset();
    store->bind();
    EXPECT_EQ(counting.count({GLFunctionId::glBufferData, GLFunctionId::glBufferSubData}), 0);
    store->unbind();

    // Writing through the buffer marks it dirty.
    store->getBuffer(true);
    // Asking for the buffer with true is enough to cause a new upload, whether or not anything is
    // written to it, so readers should pass false.
    counting.reset();
    store->bind();
    EXPECT_EQ(counting.count(c.upload), 1);
    store->unbind();
    // Still the 12 indices from the last setIndices; marking the store dirty changes neither the
    // count nor the capacity.
    EXPECT_EQ(store->getNumIndices(), 12);
    EXPECT_EQ(store->getNumMaxIndices(), 6000);
    store->dispose();
}

// Five indices exceed the capacity of 4 and raise ArgumentError; three read from position 4 run
// past the 6 in the source and raise IndexError. The three set earlier must survive both.
TEST_P(IndexStores, refusedSetKeepsThePreviousIndices)
{
    std::unique_ptr<IndexData> store = GetParam().make(4);
    const std::vector<int16_t> indices{0, 1, 2, 3, 4, 5};
    store->setIndices(indices, 0, 3);
    EXPECT_THROW(store->setIndices(indices, 0, 5), ArgumentError);
    EXPECT_THROW(store->setIndices(indices, 4, 3), IndexError);
    EXPECT_EQ(store->getNumIndices(), 3);
    EXPECT_EQ(store->getBuffer(false).get(2), 2);
    store->dispose();
}

// The counter covers the second dispose and the failed bind together, so a total of 0 shows that
// neither reached GL.
TEST_P(IndexStores, bindAfterDisposeGivesTheKindsMessageWithoutAGLCall)
{
    const IndexCase& c = GetParam();
    std::unique_ptr<IndexData> store = c.make(6);
    store->dispose();
    CountingGLFunctions counting;
    store->dispose();
    try
    {
        store->bind();
        FAIL() << "bind after dispose accepted";
    }
    catch (const ZidRuntimeException& e)
    {
        // The two kinds word this error differently, so the expected text is part of the row.
        EXPECT_EQ(std::string(e.what()), c.disposedMessage);
    }
    EXPECT_EQ(counting.total(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, IndexStores,
    ::testing::Values(IndexCase{"IndexBufferObject",
                                [](int32_t n) { return std::make_unique<IndexBufferObject>(false, n); },
                                GLFunctionId::glBufferData, GLFunctionId::glBufferData,
                                "No buffer allocated!"},
                      IndexCase{"IndexBufferObjectSubData",
                                [](int32_t n) { return std::make_unique<IndexBufferObjectSubData>(true, n); },
                                GLFunctionId::glBufferSubData, GLFunctionId::glBufferSubData,
                                "IndexBufferObject cannot be used after it has been disposed."}),
    [](const ::testing::TestParamInfo<IndexCase>& param) { return param.param.name; });

// With capacity 0 the kinds part ways. IndexBufferObject and IndexArray accept a set call without
// complaint and go on reporting no indices, while the sub-data store raises ArgumentError yet can
// still be bound, with a buffer of 0 bytes.
TEST_F(MeshGL, emptyIndexStoresReportNothing)
{
    const std::vector<int16_t> one{7};
    IndexBufferObject buffer(false, 0);
    buffer.setIndices(one, 0, 1);
    EXPECT_EQ(buffer.getNumIndices(), 0);
    EXPECT_EQ(buffer.getNumMaxIndices(), 0);
    IndexArray client(0);
    client.setIndices(one, 0, 1);
    EXPECT_EQ(client.getNumIndices(), 0);
    EXPECT_EQ(client.getNumMaxIndices(), 0);

    IndexBufferObjectSubData subData(false, 0);
    EXPECT_EQ(subData.getNumMaxIndices(), 0);
    EXPECT_THROW(subData.setIndices(one, 0, 1), ArgumentError);
    subData.bind();
    EXPECT_EQ(boundBufferSize(GL20::GL_ELEMENT_ARRAY_BUFFER), 0);
    subData.unbind();
    // The element type is spelled out because the three addresses have different pointer types,
    // from which a braced list can't deduce a common one.
    for (IndexData* store : std::initializer_list<IndexData*>{&buffer, &client, &subData})
    {
        store->dispose();
    }
}

} // namespace
} // namespace zid
