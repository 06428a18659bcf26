// The sprite batch in a real context: its flush rule seen through the counting GL layer, its
// vertices, its state errors and the GL state it leaves, and a golden image of batched tinted
// rotated sprites.

#include "G2dGLSupport.hpp"
#include "graphics/g2d/SpriteBatch.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "graphics/glutils/ShaderProgram.hpp"
#include "math/Matrix4.hpp"
#include "support/CountingGLFunctions.hpp"
#include "support/RecordingGLFunctions.hpp"
#include "utils/BufferUtils.hpp"
#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using testing::CountingGLFunctions;

// Pixel colours have red in the highest byte and alpha in the lowest. The packed vertex colours
// below run the other way: red is 0xFF0000FF here and 0xFE0000FF when packed.
constexpr uint32_t RED = 0xFF0000FFu;
constexpr uint32_t GREEN = 0x00FF00FFu;
constexpr uint32_t BLUE = 0x0000FFFFu;
constexpr uint32_t WHITE = 0xFFFFFFFFu;

// Packed colours are compared by their bits, since as numbers they carry no meaning and a mismatch
// would be hard to read.
uint32_t bitsOf(float packed)
{
    return static_cast<uint32_t>(floatToRawIntBits(packed));
}

// Base of the tests here: it hands out batches and textures, disposes the batches after each test
// and asks GL directly for state that the batch changes.
class SpriteBatchGL : public testing::G2dGLTest
{
protected:
    void TearDown() override
    {
        // Batches release their GL objects before the base class tears down, and before the
        // objects themselves are destroyed.
        for (SpriteBatch* batch : batches)
        {
            batch->dispose();
        }
        batches.clear();
        owned.clear();
        G2dGLTest::TearDown();
    }

    SpriteBatch& makeBatch(int32_t size = SpriteBatch::DEFAULT_SIZE)
    {
        // Each batch lives in its own allocation, so references handed out earlier stay valid when
        // the vector grows.
        owned.push_back(std::make_unique<SpriteBatch>(size));
        batches.push_back(owned.back().get());
        return *owned.back();
    }

    Texture& plainTexture(uint32_t rgba = WHITE)
    {
        return makeTexture(4, 4, [rgba](int32_t, int32_t) { return rgba; });
    }

    int32_t currentProgram()
    {
        // Asks GL itself and not the batch, so the answer does not depend on what the batch
        // believes is bound. The query yields a single value, found at index 0.
        const std::shared_ptr<IntBuffer> value = BufferUtils::newIntBuffer(16);
        gl->glGetIntegerv(GL20::GL_CURRENT_PROGRAM, *value);
        return value->get(0);
    }

    bool depthWrites()
    {
        const std::shared_ptr<ByteBuffer> value = BufferUtils::newByteBuffer(16);
        gl->glGetBooleanv(GL20::GL_DEPTH_WRITEMASK, *value);
        return value->get(0) != 0;
    }

    // Keeps the batches alive until the end of the test.
    std::vector<std::unique_ptr<SpriteBatch>> owned;
    // The batches that TearDown still has to dispose. A test that disposes its batch itself clears
    // this list.
    std::vector<SpriteBatch*> batches;
};

TEST_F(SpriteBatchGL, sizeIsBoundedBySixteenBitIndices)
{
    // Four vertices per sprite make 8191 * 4 = 32764 vertices, which stays within the largest
    // signed 16-bit value, 32767; 8192 sprites would need 32768.
    SpriteBatch& largest = makeBatch(8191);
    EXPECT_EQ(largest.getQueuedFloats(), 0);
    struct Case
    {
        int32_t size;
        const char* message;
    };
    for (const Case& c : {Case{8192, "Can't have more than 8191 sprites per batch: 8192"},
                          Case{0, "Sprite batch size must be positive: 0"},
                          Case{-5, "Sprite batch size must be positive: -5"}})
    {
        try
        {
            SpriteBatch batch(c.size);
            // Reached if the constructor wrongly accepts the size; the GL objects are then
            // released before the failure is reported.
            batch.dispose();
            ADD_FAILURE() << "no error for " << c.size;
        }
        catch (const ArgumentError& e)
        {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST_F(SpriteBatchGL, usesVertexArrayObjectsWhenGL30IsPresent)
{
    EXPECT_EQ(makeBatch().getVertexDataType(), Mesh::VertexDataType::VertexBufferObjectWithVAO);
    // The kind of vertex data is chosen when a batch is built, so clearing the GL 3 pointer
    // affects the second batch and not the first. The checks in between do not abort the test, so
    // the pointer is restored even if one of them fails.
    Zid::gl30 = nullptr;
    EXPECT_EQ(makeBatch().getVertexDataType(), Mesh::VertexDataType::VertexBufferObject);
    // The first batch's vertex array object needs the GL 3 entry points to be disposed.
    Zid::gl30 = gl.get();
}

TEST_F(SpriteBatchGL, fullArrayFlushesOnlyWhenTheNextSpriteArrives)
{
    SpriteBatch& batch = makeBatch(1000);
    Texture& texture = plainTexture();
    batch.begin();
    CountingGLFunctions counting;
    // Fills the batch to its capacity exactly. A full array alone causes no draw; the 1001st
    // sprite flushes the first 1000, and end sends the one that remains.
    for (int i = 0; i < 1000; ++i)
    {
        batch.draw(texture, 0.0f, 0.0f, 1.0f, 1.0f);
    }
    EXPECT_EQ(counting.drawCalls(), 0);
    batch.draw(texture, 0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(counting.drawCalls(), 1);
    batch.end();
    EXPECT_EQ(counting.drawCalls(), 2);
    EXPECT_EQ(batch.renderCalls, 2);
    EXPECT_EQ(batch.totalRenderCalls, 2);
    EXPECT_EQ(batch.maxSpritesInBatch, 1000);

    // renderCalls counts per batch, totalRenderCalls since construction.
    batch.begin();
    batch.draw(texture, 0.0f, 0.0f, 1.0f, 1.0f);
    batch.end();
    // The second begin starts renderCalls at 0 again, while the total goes from 2 to 3 and the
    // largest batch seen stays at 1000.
    EXPECT_EQ(batch.renderCalls, 1);
    EXPECT_EQ(batch.totalRenderCalls, 3);
    EXPECT_EQ(batch.maxSpritesInBatch, 1000);
}

// A sequence of sprites and the number of draw calls it must cost.
struct RunCase
{
    const char* name;
    const char* textures; // one letter per sprite
    int64_t draws;
};

class SpriteBatchTextureRuns : public SpriteBatchGL, public ::testing::WithParamInterface<RunCase>
{
};

TEST_P(SpriteBatchTextureRuns, oneDrawPerRunOfOneTexture)
{
    SpriteBatch& batch = makeBatch();
    Texture& a = plainTexture();
    Texture& b = plainTexture();
    const TextureRegion regionOfB(&b);
    batch.begin();
    CountingGLFunctions counting;
    // Each letter goes through a different draw overload, so the texture check is exercised for
    // whole textures, explicit coordinates and regions.
    for (const char* t = GetParam().textures; *t != '\0'; ++t)
    {
        switch (*t)
        {
        case 'A':
            batch.draw(a, 0.0f, 0.0f, 1.0f, 1.0f);
            break;
        case 'B':
            batch.draw(b, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f);
            break;
        default: // 'b': a region of B
            batch.draw(regionOfB, 0.0f, 0.0f, 1.0f, 1.0f);
            break;
        }
    }
    batch.end();
    EXPECT_EQ(counting.drawCalls(), GetParam().draws);
    EXPECT_EQ(batch.renderCalls, GetParam().draws);
}

// A new run starts wherever the texture differs from the one before. "ABbBA" splits into A, BbB
// and A, thus 3 draws: a region counts as its texture and does not break a run. The empty string
// checks that begin and end alone draw nothing.
INSTANTIATE_TEST_SUITE_P(SpriteBatch, SpriteBatchTextureRuns,
                         ::testing::Values(RunCase{"alternating", "ABA", 3}, RunCase{"grouped", "AABB", 2},
                                           RunCase{"regionSharesItsTexture", "ABbBA", 3},
                                           RunCase{"single", "A", 1}, RunCase{"none", "", 0}),
                         [](const ::testing::TestParamInfo<RunCase>& param)
                         { return std::string(param.param.name); });

TEST_F(SpriteBatchGL, emptyFlushMakesNoGLCall)
{
    SpriteBatch& batch = makeBatch();
    Texture& texture = plainTexture();
    batch.begin();
    batch.draw(texture, 0.0f, 0.0f, 1.0f, 1.0f);
    // Sends the one sprite, so that the next flush finds an empty queue.
    batch.flush();
    const int32_t renderCalls = batch.renderCalls;
    const int32_t total = batch.totalRenderCalls;
    {
        CountingGLFunctions counting;
        batch.flush();
        // Counts GL calls of every kind and not just draws, so binding a texture or shader for
        // nothing would fail here too.
        EXPECT_EQ(counting.total(), 0);
    }
    EXPECT_EQ(batch.renderCalls, renderCalls);
    EXPECT_EQ(batch.totalRenderCalls, total);
    batch.end();
}

TEST_F(SpriteBatchGL, endRestoresDepthWritesAndDisablesBlendingEvenWhenEmpty)
{
    SpriteBatch& batch = makeBatch();
    Texture& texture = plainTexture();
    batch.begin();
    EXPECT_FALSE(depthWrites());
    batch.draw(texture, 0.0f, 0.0f, 1.0f, 1.0f);
    batch.flush();
    // Blending is looked at after a flush and before end, because end switches it off again.
    EXPECT_TRUE(gl->glIsEnabled(GL20::GL_BLEND));
    batch.end();
    EXPECT_TRUE(depthWrites());
    EXPECT_FALSE(gl->glIsEnabled(GL20::GL_BLEND));

    // Blending is switched on by hand and nothing is drawn, so no flush can have touched it. If it
    // is off afterwards, end itself did that, whether or not sprites were queued.
    gl->glEnable(GL20::GL_BLEND);
    batch.begin();
    EXPECT_FALSE(depthWrites());
    {
        CountingGLFunctions counting;
        batch.end();
        EXPECT_EQ(counting.drawCalls(), 0);
    }
    EXPECT_TRUE(depthWrites());
    EXPECT_FALSE(gl->glIsEnabled(GL20::GL_BLEND));
    // The shader stays bound after end.
    EXPECT_EQ(currentProgram(), batch.getShader()->getProgram());
}

// A forbidden sequence of calls and the exact message of the error it must raise.
struct MisuseCase
{
    const char* name;
    std::function<void(SpriteBatch&, Texture&)> step;
    const char* message;
};

class SpriteBatchMisuse : public SpriteBatchGL, public ::testing::WithParamInterface<MisuseCase>
{
};

TEST_P(SpriteBatchMisuse, raisesStateErrorAndQueuesNothing)
{
    SpriteBatch& batch = makeBatch();
    Texture& texture = plainTexture();
    try
    {
        GetParam().step(batch, texture);
        FAIL() << "no error";
    }
    catch (const StateError& e)
    {
        EXPECT_STREQ(e.what(), GetParam().message);
    }
    // Holds for every case: a refused draw leaves no floats behind, and in the case that did draw
    // before, end has already emptied the queue.
    EXPECT_EQ(batch.getQueuedFloats(), 0);
}

const char* const DRAW_FIRST = "SpriteBatch.begin must be called before draw.";
// Twenty floats, the size of one sprite. Their values do not matter, because the draw is refused
// for being outside begin and end.
const float QUAD[20] = {};

INSTANTIATE_TEST_SUITE_P(
    SpriteBatch, SpriteBatchMisuse,
    ::testing::Values(
        MisuseCase{"beginTwice",
                   [](SpriteBatch& b, Texture&)
                   {
                       // The second begin must fail without ending the first. The inner handler
                       // checks that, closes the batch so that it is idle at teardown, and throws
                       // the error on for the test to compare its message.
                       b.begin();
                       try
                       {
                           b.begin();
                       }
                       catch (...)
                       {
                           EXPECT_TRUE(b.isDrawing());
                           b.end();
                           throw;
                       }
                   },
                   "SpriteBatch.end must be called before begin."},
        MisuseCase{"endWhileIdle", [](SpriteBatch& b, Texture&) { b.end(); },
                   "SpriteBatch.begin must be called before end."},
        MisuseCase{"textureDrawWhileIdle", [](SpriteBatch& b, Texture& tex) { b.draw(tex, 0, 0, 1, 1); },
                   DRAW_FIRST},
        MisuseCase{"coordinateDrawWhileIdle",
                   [](SpriteBatch& b, Texture& tex) { b.draw(tex, 0, 0, 1, 1, 0, 0, 1, 1); }, DRAW_FIRST},
        MisuseCase{"vertexDrawWhileIdle", [](SpriteBatch& b, Texture& tex) { b.draw(tex, QUAD, 0, 20); },
                   DRAW_FIRST},
        MisuseCase{"regionDrawWhileIdle",
                   [](SpriteBatch& b, Texture& tex) { b.draw(TextureRegion(&tex), 0, 0, 1, 1); }, DRAW_FIRST},
        MisuseCase{"rotatedDrawWhileIdle",
                   [](SpriteBatch& b, Texture& tex)
                   { b.draw(TextureRegion(&tex), 0, 0, 0, 0, 1, 1, 1, 1, 30); },
                   DRAW_FIRST},
        MisuseCase{"drawAfterEnd",
                   [](SpriteBatch& b, Texture& tex)
                   {
                       // One complete round first, to show that end really returns the batch to
                       // its idle state.
                       b.begin();
                       b.draw(tex, 0, 0, 1, 1);
                       b.end();
                       b.draw(tex, 0, 0, 1, 1);
                   },
                   DRAW_FIRST}),
    [](const ::testing::TestParamInfo<MisuseCase>& param) { return std::string(param.param.name); });

TEST_F(SpriteBatchGL, regionWithoutTextureIsRefused)
{
    SpriteBatch& batch = makeBatch();
    // The batch is drawing, so the error can only come from the missing texture and not from the
    // state check.
    batch.begin();
    const TextureRegion empty;
    EXPECT_THROW(batch.draw(empty, 0, 0, 1, 1), ArgumentError);
    EXPECT_EQ(batch.getQueuedFloats(), 0);
    batch.end();
}

// The 20 floats of the one queued quad.
std::vector<float> queued(const SpriteBatch& batch)
{
    // Returns a copy, so the floats can still be compared after the batch flushes or queues
    // something else.
    const std::span<const float> v = batch.getQueuedVertices();
    return {v.begin(), v.end()};
}

TEST_F(SpriteBatchGL, quadOverloadsWriteCornersAndTextureCoordinates)
{
    SpriteBatch& batch = makeBatch();
    Texture& texture = makeTexture(64, 32, [](int32_t, int32_t) { return WHITE; });
    // The u range is 16 / 64 to 32 / 64 and the v range 8 / 32 to 16 / 32.
    const TextureRegion region(&texture, 16, 8, 16, 8); // u 0.25..0.5, v 0.25..0.5
    batch.setColor(0.0f, 1.0f, 0.0f, 1.0f);
    const float c = batch.getPackedColor();
    struct Case
    {
        const char* name;
        std::function<void()> draw;
        std::vector<float> expected;
    };
    // The vertices run bottom-left, top-left, top-right, bottom-right, each as x, y, colour, u, v.
    // For whole textures and regions the bottom vertices carry the larger v, which shows the image
    // upright. With explicit coordinates the first v goes to the bottom as given. In the quarter
    // turn the origin is (16, 8): the corner (0, 0) lies at (-16, -8) from it, turns to (8, -16)
    // and ends at (24, -8).
    const Case cases[] = {
        {"whole texture", [&] { batch.draw(texture, 1, 2, 3, 4); }, {1, 2, c, 0, 1, 1, 6, c, 0, 0,
                                                                     4, 6, c, 1, 0, 4, 2, c, 1, 1}},
        {"explicit coordinates",
         [&] { batch.draw(texture, 1, 2, 3, 4, 0.1f, 0.2f, 0.3f, 0.4f); },
         {1, 2, c, 0.1f, 0.2f, 1, 6, c, 0.1f, 0.4f, 4, 6, c, 0.3f, 0.4f, 4, 2, c, 0.3f, 0.2f}},
        {"region", [&] { batch.draw(region, 1, 2, 3, 4); }, {1, 2, c, 0.25f, 0.5f,  1, 6, c, 0.25f, 0.25f,
                                                             4, 6, c, 0.5f,  0.25f, 4, 2, c, 0.5f,  0.5f}},
        {"region about origin, turned a quarter",
         [&] { batch.draw(region, 0, 0, 16, 8, 32, 16, 1, 1, 90); },
         {24, -8, c, 0.25f, 0.5f, 8, -8, c, 0.25f, 0.25f, 8, 24, c, 0.5f, 0.25f, 24, 24, c, 0.5f, 0.5f}},
        {"region scaled about origin",
         [&] { batch.draw(region, 0, 0, 5, 5, 10, 10, 2, 2, 0); },
         {-5, -5, c, 0.25f, 0.5f, -5, 15, c, 0.25f, 0.25f, 15, 15, c, 0.5f, 0.25f, 15, -5, c, 0.5f, 0.5f}},
    };
    batch.begin();
    for (const Case& cs : cases)
    {
        cs.draw();
        const std::vector<float> actual = queued(batch);
        ASSERT_EQ(actual.size(), 20u) << cs.name;
        for (size_t i = 0; i < 20; ++i)
        {
            // Every fifth float from index 2 is the packed colour and is compared by its bits; the
            // others are ordinary numbers and may differ by rounding.
            if (i % 5 == 2)
            {
                EXPECT_EQ(bitsOf(actual[i]), bitsOf(cs.expected[i])) << cs.name << " float " << i;
            }
            else
            {
                EXPECT_FLOAT_EQ(actual[i], cs.expected[i]) << cs.name << " float " << i;
            }
        }
        // Empties the queue, so the next case again finds exactly its own 20 floats.
        batch.flush();
    }
    batch.end();
}

TEST_F(SpriteBatchGL, untransformedRegionDrawEqualsPlainRegionDraw)
{
    SpriteBatch& batch = makeBatch();
    Texture& texture = plainTexture();
    const TextureRegion region(&texture, 1, 1, 2, 3);
    batch.begin();
    batch.draw(region, 3.5f, -2.0f, 7.0f, 9.0f);
    const std::vector<float> plain = queued(batch);
    batch.flush();
    // The origin, scale and rotation given here change nothing, so the longer overload must yield
    // exactly the same floats as the plain one.
    batch.draw(region, 3.5f, -2.0f, 0.0f, 0.0f, 7.0f, 9.0f, 1.0f, 1.0f, 0.0f);
    EXPECT_EQ(queued(batch), plain);
    batch.end();
}

TEST_F(SpriteBatchGL, rotatedDrawCompletesTheParallelogram)
{
    SpriteBatch& batch = makeBatch();
    Texture& texture = plainTexture();
    const TextureRegion region(&texture);
    batch.begin();
    batch.draw(region, 3.0f, 4.0f, 1.0f, 2.0f, 10.0f, 6.0f, 1.5f, 0.5f, 33.0f);
    const std::vector<float> v = queued(batch);
    // The fourth corner must follow from the other three by this very arithmetic. The comparison
    // is exact on purpose: rotating the corner separately by 33 degrees could differ in the last
    // bits.
    EXPECT_EQ(v[Batch::X4], v[Batch::X1] + (v[Batch::X3] - v[Batch::X2]));
    EXPECT_EQ(v[Batch::Y4], v[Batch::Y3] - (v[Batch::Y2] - v[Batch::Y1]));
    batch.end();
}

TEST_F(SpriteBatchGL, vertexArrayDrawFillsFlushesAndQueuesTheRest)
{
    SpriteBatch& batch = makeBatch(1000);
    Texture& texture = plainTexture();
    std::vector<float> source(25000);
    // Every float holds its own index, so the rest in the queue shows which part of the source it
    // came from. Whole numbers of this size are exact in a float.
    for (size_t i = 0; i < source.size(); ++i)
    {
        source[i] = static_cast<float>(i);
    }
    batch.begin();
    // Puts 100 sprites in the queue first. The next draw has the same texture and must top up the
    // array from there: 20,000 - 2,000 leaves room for 18,000 floats.
    batch.draw(texture, std::span<const float>(source).first(2000), 0, 2000);
    CountingGLFunctions counting;
    batch.draw(texture, source, 0, 25000);
    // 18,000 floats fill the array and go out; 25,000 - 18,000 stay queued.
    EXPECT_EQ(counting.drawCalls(), 1);
    EXPECT_EQ(batch.maxSpritesInBatch, 1000);
    ASSERT_EQ(batch.getQueuedFloats(), 7000);
    const std::vector<float> rest = queued(batch);
    EXPECT_EQ(rest, std::vector<float>(source.begin() + 18000, source.end()));
    batch.end();
    EXPECT_EQ(counting.drawCalls(), 2);
}

TEST_F(SpriteBatchGL, vertexArrayDrawLargerThanTwoArraysFlushesEachChunk)
{
    SpriteBatch& batch = makeBatch(10);
    Texture& texture = plainTexture();
    const std::vector<float> source(20 * 25, 0.0f);
    batch.begin();
    CountingGLFunctions counting;
    // The array holds 10 * 20 = 200 floats, so 500 go out as two full chunks and leave 100 for the
    // flush in end, the third render call.
    batch.draw(texture, source, 0, 500);
    EXPECT_EQ(counting.drawCalls(), 2);
    EXPECT_EQ(batch.getQueuedFloats(), 100);
    batch.end();
    EXPECT_EQ(batch.renderCalls, 3);
}

TEST_F(SpriteBatchGL, vertexArrayDrawOutsideItsArrayIsRefused)
{
    SpriteBatch& batch = makeBatch();
    Texture& texture = plainTexture();
    const std::vector<float> source(40, 0.0f);
    batch.begin();
    // The arguments are offset and count. Here 20 + 40 runs past the 40 floats; the next two lines
    // try a negative offset and a negative count. All must be refused before anything is queued.
    EXPECT_THROW(batch.draw(texture, source, 20, 40), IndexError);
    EXPECT_THROW(batch.draw(texture, source, -20, 20), IndexError);
    EXPECT_THROW(batch.draw(texture, source, 0, -20), IndexError);
    EXPECT_EQ(batch.getQueuedFloats(), 0);
    batch.end();
}

TEST_F(SpriteBatchGL, colourSettersPackClampedAndNeverFlush)
{
    SpriteBatch& batch = makeBatch();
    Texture& texture = plainTexture();
    // White packs to 0xFE and not 0xFF in the alpha byte. With the lowest alpha bit cleared, the
    // pattern never has all exponent bits set, so the float cannot be a NaN.
    EXPECT_EQ(bitsOf(batch.getPackedColor()), 0xFEFFFFFFu);
    batch.setColor(1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(bitsOf(batch.getPackedColor()), 0xFEFFFFFFu);
    batch.setColor(2.0f, -1.0f, 0.5f, 1.0f);
    // From the top byte down: alpha 1 gives FE, blue 0.5 gives 7F, green is raised from -1 to 00
    // and red lowered from 2 to FF.
    EXPECT_EQ(bitsOf(batch.getPackedColor()), 0xFE7F00FFu);
    EXPECT_TRUE(batch.getColor().equals(Color(1.0f, 0.0f, 0.5f, 1.0f)));

    // A colour object is copied as it is; its packing is clamped.
    Color over;
    over.r = 3.0f;
    over.a = 1.0f;
    batch.setColor(over);
    EXPECT_EQ(batch.getColor().r, 3.0f);
    EXPECT_EQ(bitsOf(batch.getPackedColor()), 0xFE0000FFu);

    const float blue = Color(0.0f, 0.0f, 1.0f, 1.0f).toFloatBits();
    // Setting the packed value must also update the colour object. Alpha is stored as FE and still
    // has to read back as exactly 1.
    batch.setPackedColor(blue);
    EXPECT_EQ(batch.getPackedColor(), blue);
    EXPECT_TRUE(batch.getColor().equals(Color::BLUE));
    EXPECT_EQ(batch.getColor().a, 1.0f);

    batch.begin();
    batch.draw(texture, 0, 0, 1, 1);
    CountingGLFunctions counting;
    batch.setColor(Color::RED);
    batch.setColor(0.5f, 0.5f, 0.5f, 0.5f);
    batch.setPackedColor(blue);
    // Colours are stored in the vertices, so changing them needs no flush and no GL call.
    EXPECT_EQ(counting.total(), 0);
    batch.draw(texture, 0, 0, 1, 1);
    const std::vector<float> v = queued(batch);
    // Blue was set before the first sprite and again before the second, so both carry it; the
    // colours set in between leave no trace on the sprite already queued. The second sprite starts
    // 20 floats on.
    EXPECT_EQ(bitsOf(v[Batch::C1]), bitsOf(blue));
    EXPECT_EQ(bitsOf(v[Batch::C1 + 20]), bitsOf(blue));
    batch.end();
}

TEST_F(SpriteBatchGL, setShaderFlushesOnlyOnChange)
{
    SpriteBatch& batch = makeBatch();
    Texture& texture = plainTexture();
    // Built from the same source as the batch's own shader, but a separate program, so the switch
    // can be told apart by program number.
    std::unique_ptr<ShaderProgram> custom = SpriteBatch::createDefaultShader();
    const int32_t defaultProgram = batch.getShader()->getProgram();

    batch.begin();
    batch.draw(texture, 0, 0, 1, 1);
    {
        CountingGLFunctions counting;
        // Null selects the batch's own shader. As that is already in use, the queued sprite stays
        // queued.
        batch.setShader(nullptr); // already the default
        EXPECT_EQ(counting.total(), 0);
    }
    EXPECT_EQ(batch.getQueuedFloats(), 20);

    {
        CountingGLFunctions counting;
        // The queued sprite belongs to the old shader, so it must be drawn before the new one
        // takes over.
        batch.setShader(custom.get());
        EXPECT_EQ(counting.drawCalls(), 1);
    }
    EXPECT_EQ(batch.getShader(), custom.get());
    EXPECT_EQ(currentProgram(), custom->getProgram());
    batch.draw(texture, 0, 0, 1, 1);
    {
        CountingGLFunctions counting;
        // Although a sprite is queued, setting the shader already in use does nothing.
        batch.setShader(custom.get());
        EXPECT_EQ(counting.total(), 0);
    }
    {
        CountingGLFunctions counting;
        batch.setShader(nullptr);
        EXPECT_EQ(counting.drawCalls(), 1);
        // The default shader is bound again with its uniforms.
        EXPECT_EQ(counting.count(GLFunctionId::glUseProgram), 1);
        EXPECT_EQ(counting.count(GLFunctionId::glUniformMatrix4fv), 1);
        EXPECT_EQ(counting.count(GLFunctionId::glUniform1i), 1);
    }
    EXPECT_EQ(currentProgram(), defaultProgram);
    batch.end();

    // The custom shader is the caller's: disposing the batch leaves it alive.
    batch.dispose();
    // The batch is already disposed, so TearDown has nothing left to do for it.
    batches.clear();
    EXPECT_FALSE(custom->isDisposed());
    custom->dispose();
}

// The default shader with two used uniforms ahead of the batch's, so that its "u_projTrans" and
// "u_texture" land at other locations than in the default shader.
std::pair<std::u16string_view, std::u16string_view> shiftedShaderSource()
{
    // The extra uniforms take part in the result, because the linker may drop unused ones and the
    // locations would then not move. Uniforms start at zero after linking, so adding u_aaShift
    // leaves the colour as it was.
    return {
        u"attribute vec4 a_position;\n"
        u"attribute vec4 a_color;\n"
        u"attribute vec2 a_texCoord0;\n"
        u"uniform vec4 u_aaShift[3];\n"
        u"uniform mat4 u_projTrans;\n"
        u"varying vec4 v_color;\n"
        u"varying vec2 v_texCoords;\n"
        u"void main()\n"
        u"{\n"
        u"   v_color = a_color + u_aaShift[0] + u_aaShift[1] + u_aaShift[2];\n"
        u"   v_texCoords = a_texCoord0;\n"
        u"   gl_Position = u_projTrans * a_position;\n"
        u"}\n",
        u"#ifdef GL_ES\n"
        u"precision mediump float;\n"
        u"#endif\n"
        u"varying vec4 v_color;\n"
        u"varying vec2 v_texCoords;\n"
        u"uniform sampler2D u_aaOther;\n"
        u"uniform sampler2D u_texture;\n"
        u"void main()\n"
        u"{\n"
        u"  gl_FragColor = v_color * texture2D(u_texture, v_texCoords) * texture2D(u_aaOther, v_texCoords);\n"
        u"}"};
}

std::unique_ptr<ShaderProgram> shiftedShader()
{
    const auto [vertex, fragment] = shiftedShaderSource();
    auto program = std::make_unique<ShaderProgram>(vertex, fragment);
    // On failure the compiler log is part of the message. The caller disposes the program before
    // the context goes away.
    EXPECT_TRUE(program->isCompiled()) << toUtf8(program->getLog());
    return program;
}

// The program a begin bound and the locations it wrote the matrix and the texture unit to.
struct UniformSets
{
    int64_t program = 0;
    int64_t projTrans = 0;
    int64_t texture = 0;
};

// One begin and end with GL recorded instead of run: the program bound and the locations of the
// two uniform sets.
UniformSets recordBegin(SpriteBatch& batch)
{
    // While this object lives, GL calls are noted and not carried out, so the recorded numbers are
    // exactly what the batch passed on.
    testing::RecordingGLFunctions recording;
    batch.begin();
    batch.end();
    const auto uses = recording.callsOf(GLFunctionId::glUseProgram);
    const auto matrices = recording.callsOf(GLFunctionId::glUniformMatrix4fv);
    const auto ints = recording.callsOf(GLFunctionId::glUniform1i);
    EXPECT_EQ(uses.size(), 1u);
    EXPECT_EQ(matrices.size(), 1u);
    EXPECT_EQ(ints.size(), 1u);
    // The checks above report a wrong count but let the function go on, so this keeps the lines
    // below from indexing an empty list.
    if (uses.size() != 1 || matrices.size() != 1 || ints.size() != 1)
    {
        return {};
    }
    // The first integer argument is the program for glUseProgram and the location for both uniform
    // calls.
    return {uses[0].ints.at(0), matrices[0].ints.at(0), ints[0].ints.at(0)};
}

UniformSets expectedSets(ShaderProgram& shader)
{
    // Asks the shader for its locations independently of the batch. This has to run against real
    // GL, outside any recording.
    return {shader.getProgram(), shader.fetchUniformLocation(u"u_projTrans", true),
            shader.fetchUniformLocation(u"u_texture", true)};
}

void expectSets(const UniformSets& actual, const UniformSets& expected)
{
    EXPECT_EQ(actual.program, expected.program);
    EXPECT_EQ(actual.projTrans, expected.projTrans);
    EXPECT_EQ(actual.texture, expected.texture);
}

TEST_F(SpriteBatchGL, beginAfterAShaderChangeUsesTheNewShadersLocations)
{
    SpriteBatch& batch = makeBatch();
    std::unique_ptr<ShaderProgram> shifted = shiftedShader();
    const UniformSets defaults = expectedSets(*batch.getShader());
    const UniformSets moved = expectedSets(*shifted);
    // If both shaders had the same locations, a batch that kept using the old ones would pass
    // unnoticed.
    ASSERT_NE(defaults.projTrans, moved.projTrans);
    ASSERT_NE(defaults.texture, moved.texture);

    // Each shader is begun twice, since the first begin has to find the locations and the second
    // may reuse them; both must write to the same places.
    expectSets(recordBegin(batch), defaults);
    expectSets(recordBegin(batch), defaults);
    batch.setShader(shifted.get());
    expectSets(recordBegin(batch), moved);
    expectSets(recordBegin(batch), moved);
    batch.setShader(nullptr);
    expectSets(recordBegin(batch), defaults);

    // Changed while drawing: the new shader is set up at once, and the next begin keeps it.
    {
        testing::RecordingGLFunctions recording;
        batch.begin();
        batch.setShader(shifted.get());
        const auto matrices = recording.callsOf(GLFunctionId::glUniformMatrix4fv);
        // One matrix from begin, at the default shader's location, and one from setShader, at the
        // location in the new shader.
        ASSERT_EQ(matrices.size(), 2u);
        EXPECT_EQ(matrices[0].ints.at(0), defaults.projTrans);
        EXPECT_EQ(matrices[1].ints.at(0), moved.projTrans);
        batch.end();
    }
    expectSets(recordBegin(batch), moved);
    batch.setShader(nullptr);
    shifted->dispose();
}

TEST_F(SpriteBatchGL, shaderRebuiltAtTheSameAddressIsLookedUpAfresh)
{
    SpriteBatch& batch = makeBatch();
    // The same storage holds first one program and then another, as after a delete and a new
    // that the allocator serves from the freed block.
    std::optional<ShaderProgram> custom;
    // Has no uniforms besides the batch's two, so its locations differ from those of the shifted
    // shader that later takes its place.
    custom.emplace(std::u16string(u"attribute vec4 a_position;\n"
                                  u"uniform mat4 u_projTrans;\n"
                                  u"void main() { gl_Position = u_projTrans * a_position; }\n"),
                   std::u16string(u"uniform sampler2D u_texture;\n"
                                  u"void main() { gl_FragColor = texture2D(u_texture, vec2(0.5)); }\n"));
    ASSERT_TRUE(custom->isCompiled());
    ShaderProgram* const address = &*custom;
    batch.setShader(address);
    const UniformSets first = expectedSets(*custom);
    expectSets(recordBegin(batch), first);

    custom->dispose();
    // From here until the storage is filled again the batch holds a pointer to a destroyed shader,
    // so it must not be used in between.
    custom.reset();
    // A separate shifted program is built just to learn its locations and to confirm that they
    // differ from the first ones.
    std::unique_ptr<ShaderProgram> shifted = shiftedShader();
    const UniformSets moved = expectedSets(*shifted);
    shifted->dispose();
    ASSERT_NE(first.projTrans, moved.projTrans);
    custom.emplace(shiftedShaderSource().first, shiftedShaderSource().second);
    ASSERT_TRUE(custom->isCompiled());
    // The test depends on the address being the same; otherwise setShader would see an ordinary
    // change.
    ASSERT_EQ(&*custom, address);

    batch.setShader(address); // the same pointer: no change seen here
    // The address cannot reveal the exchange, so begin has to notice by other means that the
    // program behind it is a new one.
    expectSets(recordBegin(batch), expectedSets(*custom));
    // Takes the shader away from the batch before its storage goes, as custom is destroyed before
    // the fixture disposes the batch.
    batch.setShader(nullptr);
    custom->dispose();
}

TEST_F(SpriteBatchGL, cachedLocationsMakeTheSameGLCallsAsTheFirstFrame)
{
    SpriteBatch& batch = makeBatch();
    Texture& texture = plainTexture();
    std::unique_ptr<ShaderProgram> shifted = shiftedShader();
    // The calls of one frame; the first bind of the mesh with a shader also points GL at its
    // vertex attributes, a step of the mesh and not of the batch's state, so those are left out.
    const auto frame = [&]
    {
        testing::RecordingGLFunctions recording;
        batch.begin();
        batch.draw(texture, 0, 0, 1, 1);
        batch.end();
        std::vector<std::pair<GLFunctionId, std::vector<int64_t>>> calls;
        for (const testing::RecordedCall& call : recording.calls)
        {
            // Buffer binds are left out together with the attribute calls; everything else is kept
            // in order with its integer arguments.
            if (call.id != GLFunctionId::glEnableVertexAttribArray &&
                call.id != GLFunctionId::glVertexAttribPointer && call.id != GLFunctionId::glBindBuffer)
            {
                calls.emplace_back(call.id, call.ints);
            }
        }
        return calls;
    };
    // Runs once with the batch's own shader, chosen by null, and once with the shifted one. The
    // cast gives both list entries the same type.
    for (ShaderProgram* shader : {static_cast<ShaderProgram*>(nullptr), shifted.get()})
    {
        batch.setShader(shader);
        const auto first = frame();
        // Makes sure that a sprite was really drawn, since two empty recordings would be equal as
        // well.
        EXPECT_EQ(std::count_if(first.begin(), first.end(),
                                [](const auto& call) { return call.first == GLFunctionId::glDrawElements; }),
                  1);
        // The later frames can use remembered locations, yet must make the same calls in the same
        // order as the frame in which they were looked up.
        EXPECT_EQ(frame(), first);
        EXPECT_EQ(frame(), first);
    }
    batch.setShader(nullptr);
    shifted->dispose();
}

TEST_F(SpriteBatchGL, matricesAreCopiedAndTakeEffectAtBegin)
{
    SpriteBatch& batch = makeBatch();
    Texture& texture = plainTexture();
    // Projected by the window at construction: (0, 0)..(64, 64) onto the whole framebuffer.
    Matrix4 expected;
    expected.setToOrtho2D(0, 0, 64, 64);
    EXPECT_EQ(std::vector<float>(std::begin(batch.getProjectionMatrix().val),
                                 std::end(batch.getProjectionMatrix().val)),
              std::vector<float>(std::begin(expected.val), std::end(expected.val)));

    Matrix4 projection;
    projection.setToOrtho2D(0, 0, 8, 8);
    {
        CountingGLFunctions counting;
        batch.setProjectionMatrix(projection);
        batch.setTransformMatrix(Matrix4());
        // Outside begin and end the setters just store the matrices; GL receives them at the next
        // begin.
        EXPECT_EQ(counting.total(), 0);
    }
    projection.setToOrtho2D(0, 0, 1000, 1000); // the batch keeps its own copy

    // An 8 x 8 world fills the 64 x 64 framebuffer, so a 1 x 1 quad at (4, 4) covers its upper
    // right quarter's corner block.
    batch.begin();
    // One world unit is 64 / 8 = 8 pixels, so this quad covers pixels 32 to 64 on both axes: (40,
    // 40) lies inside it and (20, 20) shows the background.
    batch.draw(texture, 4, 4, 4, 4);
    batch.end();
    EXPECT_EQ(pixelAt(40, 40), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(20, 20), (std::array<int, 4>{0, 0, 0, 255}));

    // While drawing, a new transform flushes what is queued under the old one.
    batch.begin();
    batch.draw(texture, 0, 0, 1, 1);
    Matrix4 shift;
    shift.val[12] = 2.0f; // translate x by 2
    CountingGLFunctions counting;
    batch.setTransformMatrix(shift);
    // The queued sprite goes out under the old matrix first, and then the new one is uploaded
    // once. In the other order the sprite would move by 2.
    EXPECT_EQ(counting.drawCalls(), 1);
    EXPECT_EQ(counting.count(GLFunctionId::glUniformMatrix4fv), 1);
    batch.end();
    // Changing the caller's matrix afterwards must not reach the batch, which still reports 2.
    shift.val[12] = 0.0f;
    EXPECT_EQ(batch.getTransformMatrix().val[12], 2.0f);
}

TEST_F(SpriteBatchGL, texturesAreDrawnUprightAndTinted)
{
    SpriteBatch& batch = makeBatch();
    // Top row of the image red, bottom row blue.
    Texture& texture = makeTexture(2, 2, [](int32_t, int32_t y) { return y == 0 ? RED : BLUE; });
    batch.begin();
    // Fills the left half of the framebuffer. Pixels are counted from the bottom, so the red image
    // row is expected at y = 50 and the blue one at y = 10.
    batch.draw(texture, 0, 0, 32, 64);
    batch.setColor(0.0f, 1.0f, 0.0f, 1.0f);
    // A white texel times the green tint gives pure green, and the new texture also forces the
    // first sprite out.
    batch.draw(makeTexture(1, 1, [](int32_t, int32_t) { return WHITE; }), 32, 0, 32, 64);
    batch.end();
    EXPECT_EQ(pixelAt(10, 50), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(10, 10), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(50, 30), (std::array<int, 4>{0, 255, 0, 255}));
}

TEST_F(SpriteBatchGL, halfAlphaBlendsOverTheBackground)
{
    SpriteBatch& batch = makeBatch();
    Texture& texture = plainTexture();
    batch.setColor(1.0f, 1.0f, 1.0f, 0.5f);
    batch.begin();
    batch.draw(texture, 0, 0, 64, 64);
    batch.end();
    const std::array<int, 4> p = pixelAt(30, 30);
    // Alpha 0.5 packs to 127 and the shader's 255/254 correction keeps it near half.
    EXPECT_NEAR(p[0], 128, 2);
    EXPECT_NEAR(p[1], 128, 2);
}

TEST_F(SpriteBatchGL, goldenTintedRotatedSprites)
{
    SpriteBatch& batch = makeBatch();
    // A 16 x 16 image: white with a red top row and a green left column, so orientation shows.
    Texture& texture = makeTexture(16, 16,
                                   [](int32_t x, int32_t y)
                                   {
                                       if (y < 3)
                                       {
                                           return RED;
                                       }
                                       if (x < 3)
                                       {
                                           return GREEN;
                                       }
                                       return WHITE;
                                   });
    const TextureRegion region(&texture);
    batch.begin();
    // Nine sprites on a 3 x 3 grid, 20 units apart. A 16 x 16 square turned by 45 degrees reaches
    // about 11.3 from its centre, and the outer centres lie 12 from the edge, so no sprite is cut
    // off.
    const float angles[] = {0.0f, 30.0f, 90.0f, 135.0f, 200.0f, 270.0f, 315.0f, 45.0f, 10.0f};
    const Color tints[] = {Color::WHITE, Color::YELLOW, Color::CYAN, Color::MAGENTA, Color::ORANGE,
                           Color::SKY,   Color::WHITE,  Color::PINK, Color::LIME};
    for (int i = 0; i < 9; ++i)
    {
        const float x = 4.0f + static_cast<float>(i % 3) * 20.0f;
        const float y = 4.0f + static_cast<float>(i / 3) * 20.0f;
        batch.setColor(tints[i]);
        // Each sprite turns about its own centre, (8, 8). The middle one is also narrowed to three
        // quarters, so the image covers scaling together with rotation.
        batch.draw(region, x, y, 8.0f, 8.0f, 16.0f, 16.0f, i == 4 ? 0.75f : 1.0f, 1.0f, angles[i]);
    }
    CountingGLFunctions counting;
    batch.end();
    // Tint, rotation and scale are worked into the vertices, so sprites that differ in all three
    // still share one draw.
    EXPECT_EQ(counting.drawCalls(), 1);
    expectGolden("sprite_batch_tinted_rotated");
}

TEST_F(SpriteBatchGL, disposeIsIdempotent)
{
    SpriteBatch& batch = makeBatch();
    // Fetched before the dispose, to show that the batch takes its own shader down with it.
    ShaderProgram* shader = batch.getShader();
    batch.dispose();
    EXPECT_TRUE(shader->isDisposed());
    // The second call must pass without an error or a second release of the same GL objects.
    batch.dispose();
    batches.clear();
}

} // namespace
} // namespace zid
