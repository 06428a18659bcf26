/*
 * Checks plain and unsafe byte buffers, the copying of floats into them, and the table of native
 * operations behind the unsafe ones. Unsafe buffers go on a shared list when created and leave it
 * on disposal, so the tests compare that list with the buffers they hold. The fixture binds the
 * native table before its tests and empties the list after them. The table and the list outlive a
 * single test, so a test that changes either has to put it back. Failures are checked by exception
 * type and full message text.
 */
#include "utils/BufferUtils.hpp"

#include "utils/NativeOps.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

// E is named by the caller and F is deduced. An exception that is not an E passes through and
// fails the test, so a match proves the type as well as the text. The fallback string makes a
// missing throw show up as a plain text mismatch.
template <typename E, typename F> std::string messageOf(F&& f)
{
    try
    {
        f();
    }
    catch (const E& e)
    {
        return e.what();
    }
    return "<nothing thrown>";
}

const char* const NOT_UNSAFE = "buffer not allocated with newUnsafeByteBuffer or already disposed";

// The native operations linked into this program.
class BufferUtilsTest : public ::testing::Test
{
protected:
    // Binding is repeated before each test because the table is process-wide and another test may
    // have unbound it.
    void SetUp() override { NativeOps::bindStatic(); }
    void TearDown() override
    {
        // Leave no unsafe buffer behind for the next test.
        for (const auto& buffer : BufferUtils::getUnsafeBuffers())
        {
            BufferUtils::disposeUnsafeByteBuffer(*buffer);
        }
    }
};

// Raw addresses make the comparisons test identity and order, not contents. They own nothing and
// serve only for comparing.
std::vector<const ByteBuffer*> unsafeAddresses()
{
    std::vector<const ByteBuffer*> out;
    for (const auto& buffer : BufferUtils::getUnsafeBuffers())
    {
        out.push_back(buffer.get());
    }
    return out;
}

TEST(BufferUtilsPlain, newBuffersAreZeroedViewsOfTheirOwnBlock)
{
    auto floats = BufferUtils::newFloatBuffer(16);
    EXPECT_EQ(floats->capacity(), 16);
    EXPECT_EQ(floats->limit(), 16);
    EXPECT_EQ(floats->position(), 0);
    // The block is measured in bytes, the capacity in elements: 16 floats of 4 bytes give 64.
    EXPECT_EQ(floats->block()->size(), 64u);
    for (int32_t i = 0; i < 16; ++i)
    {
        ASSERT_EQ(floats->get(i), 0.0f) << i;
    }
    auto ints = BufferUtils::newIntBuffer(5);
    EXPECT_EQ(ints->capacity(), 5);
    EXPECT_EQ(ints->block()->size(), 20u);
    EXPECT_EQ(ints->get(4), 0);
    auto bytes = BufferUtils::newByteBuffer(3);
    EXPECT_EQ(bytes->capacity(), 3);
    EXPECT_EQ(bytes->order(), nativeByteOrder());
    EXPECT_TRUE(bytes->block()->ownsMemory());
    // Zero is the smallest accepted count and gives an empty buffer, not an error.
    EXPECT_EQ(BufferUtils::newByteBuffer(0)->capacity(), 0);
}

TEST(BufferUtilsPlain, negativeCountsAreRefused)
{
    EXPECT_EQ(messageOf<ArgumentError>([] { BufferUtils::newByteBuffer(-1); }), "numBytes can't be < 0: -1");
    EXPECT_EQ(messageOf<ArgumentError>([] { BufferUtils::newFloatBuffer(-2); }),
              "numFloats can't be < 0: -2");
    EXPECT_EQ(messageOf<ArgumentError>([] { BufferUtils::newIntBuffer(-3); }), "numInts can't be < 0: -3");
    // Nothing here binds the native operations, so the count must be refused before any native
    // call is tried.
    EXPECT_EQ(messageOf<ArgumentError>([] { BufferUtils::newUnsafeByteBuffer(-4); }),
              "numBytes can't be < 0: -4");
}

TEST_F(BufferUtilsTest, unsafeBufferIsListedUntilDisposed)
{
    auto b = BufferUtils::newUnsafeByteBuffer(32);
    EXPECT_EQ(b->capacity(), 32);
    EXPECT_EQ(b->limit(), 32);
    EXPECT_EQ(b->position(), 0);
    // The block does not free this memory itself; that is left to disposeUnsafeByteBuffer.
    EXPECT_FALSE(b->block()->ownsMemory());
    b->put(31, uint8_t{5});
    EXPECT_EQ(b->get(31), 5);
    EXPECT_EQ(unsafeAddresses(), (std::vector<const ByteBuffer*>{b.get()}));
    BufferUtils::disposeUnsafeByteBuffer(*b);
    EXPECT_TRUE(unsafeAddresses().empty());
    // The freed memory is not reached through the buffer any more.
    EXPECT_THROW(b->get(0), StateError);
}

TEST_F(BufferUtilsTest, disposingTwiceOrAPlainBufferIsRefused)
{
    auto unsafe = BufferUtils::newUnsafeByteBuffer(8);
    // A second listed buffer shows that the refused disposals below remove nothing else from the
    // list.
    auto kept = BufferUtils::newUnsafeByteBuffer(8);
    BufferUtils::disposeUnsafeByteBuffer(*unsafe);
    EXPECT_EQ(messageOf<ArgumentError>([&] { BufferUtils::disposeUnsafeByteBuffer(*unsafe); }), NOT_UNSAFE);
    auto plain = BufferUtils::newByteBuffer(8);
    EXPECT_EQ(messageOf<ArgumentError>([&] { BufferUtils::disposeUnsafeByteBuffer(*plain); }), NOT_UNSAFE);
    plain->put(0, uint8_t{1});
    EXPECT_EQ(plain->get(0), 1) << "the plain buffer's memory was not freed";
    EXPECT_EQ(unsafeAddresses(), (std::vector<const ByteBuffer*>{kept.get()}));
}

TEST_F(BufferUtilsTest, disposingTheMiddleKeepsTheOthersInOrder)
{
    auto a = BufferUtils::newUnsafeByteBuffer(4);
    auto b = BufferUtils::newUnsafeByteBuffer(4);
    auto c = BufferUtils::newUnsafeByteBuffer(4);
    EXPECT_EQ(unsafeAddresses(), (std::vector<const ByteBuffer*>{a.get(), b.get(), c.get()}));
    BufferUtils::disposeUnsafeByteBuffer(*b);
    EXPECT_EQ(unsafeAddresses(), (std::vector<const ByteBuffer*>{a.get(), c.get()}));
}

TEST_F(BufferUtilsTest, disposalFreesFromTheBaseWhateverThePosition)
{
    // Under the address sanitizer a free from any other address than the block's start fails.
    auto b = BufferUtils::newUnsafeByteBuffer(64);
    // With the position at 17, a free that started from the current position would be given the
    // base plus 17.
    b->position(17);
    BufferUtils::disposeUnsafeByteBuffer(*b);
    EXPECT_TRUE(unsafeAddresses().empty());
}

TEST_F(BufferUtilsTest, unsafeBuffersFromManyThreadsAreAllListed)
{
    constexpr int THREADS = 8;
    constexpr int EACH = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
    {
        threads.emplace_back(
            []
            {
                for (int i = 0; i < EACH; ++i)
                {
                    // This handle is gone at the end of each pass, so the final count also shows
                    // that a buffer stays listed without its creator holding it.
                    auto keep = BufferUtils::newUnsafeByteBuffer(16);
                    auto drop = BufferUtils::newUnsafeByteBuffer(16);
                    BufferUtils::disposeUnsafeByteBuffer(*drop);
                }
            });
    }
    for (auto& thread : threads)
    {
        // Joining ends the changes to the list before it is counted, and destroying a thread that
        // was not joined would terminate the program.
        thread.join();
    }
    // Each thread creates 100 buffers and disposes of 50, which leaves 8 * 50 = 400.
    EXPECT_EQ(BufferUtils::getUnsafeBuffers().size(), static_cast<size_t>(THREADS * EACH));
}

TEST_F(BufferUtilsTest, copyWritesAtByteZeroAndPreparesForUpload)
{
    auto dst = BufferUtils::newByteBuffer(400);
    dst->position(100);
    const std::vector<float> src{1.0f, 2.5f, -3.0f, 4.0f, 5.0f};
    // Three floats from source index 1 are 2.5, -3 and 4. They take 3 * 4 = 12 bytes, which
    // becomes the limit, and the old position of 100 plays no part.
    BufferUtils::copy(src, *dst, 3, 1);
    EXPECT_EQ(dst->position(), 0);
    EXPECT_EQ(dst->limit(), 12);
    auto floats = dst->asFloatBuffer();
    ASSERT_EQ(floats->capacity(), 3);
    EXPECT_EQ(floats->get(0), 2.5f);
    EXPECT_EQ(floats->get(1), -3.0f);
    EXPECT_EQ(floats->get(2), 4.0f);
    // Byte 12 lies just past the limit that copy set, so the limit is raised before reading it.
    dst->limit(400);
    EXPECT_EQ(dst->get(12), 0) << "nothing beyond the copied bytes changed";
}

TEST_F(BufferUtilsTest, copyIntoAnUnsafeBuffer)
{
    auto dst = BufferUtils::newUnsafeByteBuffer(8);
    const std::array<float, 2> src{7.0f, 8.0f};
    BufferUtils::copy(src, *dst, 2, 0);
    EXPECT_EQ(dst->asFloatBuffer()->get(1), 8.0f);
}

TEST_F(BufferUtilsTest, copyOfNothingLeavesLimitAndPositionZero)
{
    auto dst = BufferUtils::newByteBuffer(16);
    dst->position(5);
    // A default span has a null data pointer, so a zero count has to work without a source. The
    // old position 5 must also go to 0, as it would lie beyond the new limit.
    BufferUtils::copy(std::span<const float>(), *dst, 0, 0);
    EXPECT_EQ(dst->limit(), 0);
    EXPECT_EQ(dst->position(), 0);
}

struct CopyErrorCase
{
    // Also used as the suffix of the generated test name, so it must be unique and hold only
    // letters, digits or underscores.
    const char* name;
    int32_t numFloats;
    int32_t offset;
    bool argumentError; // else an index error
    const char* message;
};

class BufferUtilsCopyError : public BufferUtilsTest, public ::testing::WithParamInterface<CopyErrorCase>
{
};

TEST_P(BufferUtilsCopyError, leavesTheDestinationUnchanged)
{
    const CopyErrorCase& c = GetParam();
    auto dst = BufferUtils::newByteBuffer(16); // room for 4 floats
    for (int32_t i = 0; i < 16; ++i)
    {
        // Bytes 1 to 16 are distinct and nonzero, so a cleared or shifted byte is noticed.
        dst->put(i, static_cast<uint8_t>(i + 1));
    }
    // Limit 10 and position 3 differ from what a successful copy leaves, so a change made before
    // the error was raised would show.
    dst->limit(10);
    dst->position(3);
    const std::vector<float> src(6, 9.0f);
    const auto copy = [&] { BufferUtils::copy(src, *dst, c.numFloats, c.offset); };
    const std::string message =
        c.argumentError ? messageOf<ArgumentError>(copy) : messageOf<IndexError>(copy);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(dst->position(), 3);
    EXPECT_EQ(dst->limit(), 10);
    dst->limit(16);
    for (int32_t i = 0; i < 16; ++i)
    {
        ASSERT_EQ(dst->get(i), i + 1) << i;
    }
}

// The count 1073741824 times 4 is 2^32, which would wrap to 0 in 32 bits and seem to fit. It also
// exceeds the source, so its message shows that the destination is checked first. Four floats from
// offset 3 fill the 16 bytes exactly, which leaves the source range as the only error.
INSTANTIATE_TEST_SUITE_P(
    BufferUtils, BufferUtilsCopyError,
    ::testing::Values(CopyErrorCase{"moreThanTheDestinationHolds", 5, 0, true,
                                    "limit can't be > capacity: 20 > 16"},
                      CopyErrorCase{"countWhoseByteSizePasses32Bits", 1073741824, 0, true,
                                    "limit can't be > capacity: 4294967296 > 16"},
                      CopyErrorCase{"negativeCount", -1, 0, true, "limit can't be < 0: -4"},
                      CopyErrorCase{"sourceRangePastTheEnd", 4, 3, false,
                                    "offset + length can't be > array length: 3 + 4 > 6"},
                      CopyErrorCase{"negativeOffset", 1, -1, false, "offset can't be < 0: -1"}),
    [](const ::testing::TestParamInfo<CopyErrorCase>& param) { return param.param.name; });

// Process-wide binding state: restored to the static binding afterwards.
TEST(NativeOps, callsBeforeBindingRaiseInsteadOfCallingNull)
{
    NativeOps::unbind();
    EXPECT_FALSE(NativeOps::isBound());
    EXPECT_EQ(messageOf<ZidRuntimeException>([] { BufferUtils::newUnsafeByteBuffer(4); }),
              "Native library \"zid\" not loaded: zid_newDisposableByteBuffer was called before "
              "ZidNativesLoader::load()");
    // A plain buffer can be made while unbound; only the copy needs the table.
    auto dst = BufferUtils::newByteBuffer(8);
    const std::array<float, 2> src{1.0f, 2.0f};
    EXPECT_EQ(messageOf<ZidRuntimeException>([&] { BufferUtils::copy(src, *dst, 2, 0); }),
              "Native library \"zid\" not loaded: zid_copyFloats was called before ZidNativesLoader::load()");
    // The failed creation above must not leave an entry on the list.
    EXPECT_TRUE(BufferUtils::getUnsafeBuffers().empty());
    // The EXPECT checks above do not end the test when they fail, so the rebinding is still
    // reached.
    NativeOps::bindStatic();
    EXPECT_TRUE(NativeOps::isBound());
    EXPECT_EQ(NativeOps::get().copyFloats, &zid_copyFloats);
}

TEST(NativeOps, bindingFromALibraryWithoutTheEntryPointsKeepsTheTable)
{
    // There is no fixture here, so the test sets the table whose survival it checks.
    NativeOps::bindStatic();
    // zlib serves as a real, loadable library that has none of the zid entry points.
    void* zlib = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(zlib, nullptr) << dlerror();
    EXPECT_EQ(messageOf<Error>([&] { NativeOps::bindLibrary(zlib); }),
              "Native library is missing the entry point zid_newDisposableByteBuffer");
    EXPECT_EQ(messageOf<Error>([] { NativeOps::bindLibrary(nullptr); }),
              "Native library is missing the entry point zid_newDisposableByteBuffer");
    // Checked after both failed bindings: the table must still hold the statically linked
    // function, not a partly replaced set.
    EXPECT_EQ(NativeOps::get().freeMemory, &zid_freeMemory);
    dlclose(zlib);
}

} // namespace
} // namespace zid
