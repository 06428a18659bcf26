/*
 * Pins down how typed buffers over a memory block keep position, limit and capacity, and the exact
 * message of refused calls. Most tests allocate a ByteBuffer, move its position or limit and
 * compare the state through expectState, while failing calls run inside messageOf, which turns the
 * thrown error into text. Two parameterized suites push tables of bad arguments through one body
 * and check that state and memory stay as they were. The later tests cover views that share a byte
 * buffer's memory, memory the buffer does not own, and access after the block is marked released.
 */
#include "utils/Buffers.hpp"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

// Only an E, or a type derived from it, is caught, so a matching text also proves the error type.
// Another exception escapes and fails the test, and a call that throws nothing returns a marker
// that shows up in the failed comparison.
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

// The checks are non-fatal, so one call reports every one of the three values that differs.
void expectState(const Buffer& b, int32_t position, int32_t limit, int32_t capacity)
{
    EXPECT_EQ(b.position(), position);
    EXPECT_EQ(b.limit(), limit);
    EXPECT_EQ(b.capacity(), capacity);
}

TEST(Buffer, newByteBufferIsZeroedWithFullLimit)
{
    auto b = ByteBuffer::allocate(64);
    expectState(*b, 0, 64, 64);
    EXPECT_EQ(b->remaining(), 64);
    EXPECT_EQ(b->elementSize(), 1);
    EXPECT_EQ(b->order(), nativeByteOrder());
    for (int32_t i = 0; i < 64; ++i)
    {
        ASSERT_EQ(b->get(i), 0) << i;
    }
}

TEST(Buffer, positionLimitClearFlipRewind)
{
    auto b = ByteBuffer::allocate(16);
    b->put(uint8_t{1}).put(uint8_t{2}).put(uint8_t{3});
    expectState(*b, 3, 16, 16);
    // The limit takes the old position, 3, and the position returns to 0, so exactly the three
    // bytes written can be read.
    b->flip();
    expectState(*b, 0, 3, 16);
    EXPECT_EQ(b->get(), 1);
    b->rewind();
    expectState(*b, 0, 3, 16);
    b->position(2);
    b->limit(1);
    // The position follows a limit moved below it.
    expectState(*b, 1, 1, 16);
    b->clear();
    expectState(*b, 0, 16, 16);
    // Index 2 is readable here only because clear raised the limit from 1 back to 16.
    EXPECT_EQ(b->get(2), 3) << "clear keeps the contents";
}

struct SetterCase
{
    const char* name;
    // True passes value to limit(), false passes it to position().
    bool setLimit;
    int32_t value;
    const char* message;
};

class BufferSetterError : public ::testing::TestWithParam<SetterCase>
{
};

TEST_P(BufferSetterError, raisesAndLeavesTheBufferUnchanged)
{
    const SetterCase& c = GetParam();
    auto b = ByteBuffer::allocate(16);
    // Limit 10, position 4 and capacity 16 all differ, so the message shows which bound was
    // compared: 11 is refused as a position although it is below the capacity.
    b->limit(10);
    b->position(4);
    const std::string message = messageOf<ArgumentError>(
        [&]
        {
            if (c.setLimit)
            {
                b->limit(c.value);
            }
            else
            {
                b->position(c.value);
            }
        });
    EXPECT_EQ(message, c.message);
    expectState(*b, 4, 10, 16);
}

// The name field becomes the test name suffix, so it must be unique within the suite and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Buffer, BufferSetterError,
    ::testing::Values(SetterCase{"limitAboveCapacity", true, 17, "limit can't be > capacity: 17 > 16"},
                      SetterCase{"limitNegative", true, -1, "limit can't be < 0: -1"},
                      SetterCase{"positionAboveLimit", false, 11, "position can't be > limit: 11 > 10"},
                      SetterCase{"positionNegative", false, -1, "position can't be < 0: -1"}),
    [](const ::testing::TestParamInfo<SetterCase>& param) { return param.param.name; });

TEST(Buffer, limitAtCapacityAndPositionAtLimitAreAccepted)
{
    auto b = ByteBuffer::allocate(8);
    b->limit(8);
    b->position(8);
    expectState(*b, 8, 8, 8);
    EXPECT_FALSE(b->hasRemaining());
    // Lowering the limit to 0 pulls the position down from 8, since the position may equal the
    // limit but not pass it.
    b->limit(0);
    expectState(*b, 0, 0, 8);
}

TEST(Buffer, relativeAccessStopsAtTheLimit)
{
    auto b = ByteBuffer::allocate(4);
    b->limit(2);
    b->put(uint8_t{7}).put(uint8_t{8});
    // Two bytes of capacity are still free, but the position has reached limit 2, and the limit is
    // what stops relative access.
    EXPECT_EQ(messageOf<IndexError>([&] { b->put(uint8_t{9}); }), "position can't be >= limit: 2 >= 2");
    b->flip();
    EXPECT_EQ(b->get(), 7);
    EXPECT_EQ(b->get(), 8);
    EXPECT_EQ(messageOf<IndexError>([&] { b->get(); }), "position can't be >= limit: 2 >= 2");
    EXPECT_EQ(b->position(), 2);
    EXPECT_EQ(b->get(0), 7) << "absolute reads still work at the limit";
}

TEST(Buffer, absoluteAccessIsCheckedAgainstTheLimit)
{
    auto b = ByteBuffer::allocate(8);
    b->limit(4);
    b->put(3, uint8_t{42});
    EXPECT_EQ(b->get(3), 42);
    EXPECT_EQ(b->position(), 0) << "absolute access leaves the position";
    EXPECT_EQ(messageOf<IndexError>([&] { b->get(4); }), "index can't be >= limit: 4 >= 4");
    EXPECT_EQ(messageOf<IndexError>([&] { b->put(4, uint8_t{1}); }), "index can't be >= limit: 4 >= 4");
    EXPECT_EQ(messageOf<IndexError>([&] { b->get(-1); }), "index can't be < 0: -1");
    EXPECT_EQ(messageOf<IndexError>([&] { b->put(-1, uint8_t{1}); }), "index can't be < 0: -1");
    // Index 4 could not be read under limit 4, so the limit is raised to look at the byte the
    // refused put aimed at.
    b->limit(8);
    EXPECT_EQ(b->get(4), 0) << "the refused put wrote nothing";
}

struct BulkCase
{
    const char* name;
    int32_t offset;
    int32_t length;
    const char* message;
};

class FloatBufferBulkError : public ::testing::TestWithParam<BulkCase>
{
};

TEST_P(FloatBufferBulkError, putAndGetRefuseWithoutCopying)
{
    const BulkCase& c = GetParam();
    auto bytes = ByteBuffer::allocate(16);
    auto floats = bytes->asFloatBuffer(); // 4 floats
    floats->position(1);                  // 3 remaining
    // Five elements against three remaining keep the two length checks apart: offset 0 with length
    // 4 fits this array but not the buffer.
    std::array<float, 5> values{1, 2, 3, 4, 5};
    EXPECT_EQ(messageOf<IndexError>([&] { floats->put(std::span<const float>(values), c.offset, c.length); }),
              c.message);
    EXPECT_EQ(floats->position(), 1);
    // The source values are all non-zero and the fresh memory is zero, so even a partly done copy
    // would show here.
    for (int32_t i = 0; i < 16; ++i)
    {
        ASSERT_EQ(bytes->get(i), 0) << i;
    }
    // The buffer holds zeros, so a copied element would turn one of these nines into 0.
    std::array<float, 5> out{9, 9, 9, 9, 9};
    EXPECT_EQ(messageOf<IndexError>([&] { floats->get(std::span<float>(out), c.offset, c.length); }),
              c.message);
    EXPECT_EQ(floats->position(), 1);
    EXPECT_EQ(out, (std::array<float, 5>{9, 9, 9, 9, 9}));
}

// Each case trips a single check. For rangePastArray, length 3 fits the 3 remaining, but 3 + 3 = 6
// passes the array length 5. In hugeRangeDoesNotWrap the sum does not fit in int32_t; wrapped to a
// negative number it would look smaller than 5 and be let through.
INSTANTIATE_TEST_SUITE_P(
    Buffer, FloatBufferBulkError,
    ::testing::Values(BulkCase{"negativeOffset", -1, 1, "offset can't be < 0: -1"},
                      BulkCase{"negativeLength", 0, -2, "length can't be < 0: -2"},
                      BulkCase{"rangePastArray", 3, 3, "offset + length can't be > array length: 3 + 3 > 5"},
                      BulkCase{"hugeRangeDoesNotWrap", 2147483647, 2,
                               "offset + length can't be > array length: 2147483647 + 2 > 5"},
                      BulkCase{"moreThanRemaining", 0, 4, "length can't be > remaining: 4 > 3"}),
    [](const ::testing::TestParamInfo<BulkCase>& param) { return param.param.name; });

TEST(Buffer, bulkPutAndGetMoveThePosition)
{
    auto ints = ByteBuffer::allocate(20)->asIntBuffer();
    const std::vector<int32_t> values{10, -20, 30, 2147483647, -2147483647 - 1};
    // Offset 1 and length 3 refer to the array, not the buffer: -20, 30 and 2147483647 land in
    // slots 0 to 2. The next put appends values[4] at slot 3, and flip then leaves four ints to
    // read.
    ints->put(std::span<const int32_t>(values), 1, 3);
    EXPECT_EQ(ints->position(), 3);
    ints->put(std::span<const int32_t>(values), 4, 1);
    ints->flip();
    std::vector<int32_t> out(4, 0);
    ints->get(std::span<int32_t>(out));
    EXPECT_EQ(out, (std::vector<int32_t>{-20, 30, 2147483647, -2147483647 - 1}));
    EXPECT_EQ(ints->remaining(), 0);
    // Empty ranges are fine, even at the limit.
    ints->get(std::span<int32_t>(out), 4, 0);
    // Position and limit are both 4, so nothing remains, and a length of 0 is still not greater
    // than that.
    ints->put(std::span<const int32_t>(), 0, 0);
}

// Views of a byte buffer start at its position and cover its remaining bytes, and share memory.
TEST(Buffer, viewsShareTheBlockFromThePosition)
{
    auto bytes = ByteBuffer::allocate(19);
    bytes->position(3); // 16 remaining
    auto floats = bytes->asFloatBuffer();
    auto shorts = bytes->asShortBuffer();
    auto ints = bytes->asIntBuffer();
    auto doubles = bytes->asDoubleBuffer();
    expectState(*floats, 0, 4, 4);
    expectState(*shorts, 0, 8, 8);
    expectState(*ints, 0, 4, 4);
    expectState(*doubles, 0, 2, 2);
    EXPECT_EQ(floats->positionAddress(), bytes->positionAddress());
    EXPECT_EQ(floats->address(), bytes->positionAddress());

    floats->put(1, 1.5f);
    float viaBytes = 0;
    // The view starts at byte 3 and element 1 lies 4 bytes further. memcpy is used because a float
    // at such an offset need not be aligned.
    std::memcpy(&viaBytes, static_cast<uint8_t*>(bytes->address()) + 3 + 4, 4);
    EXPECT_EQ(viaBytes, 1.5f);
    int32_t bits = 0;
    std::memcpy(&bits, &viaBytes, 4);
    EXPECT_EQ(ints->get(1), bits) << "int and float views read the same bytes";

    doubles->put(1, -2.25);
    EXPECT_EQ(doubles->get(1), -2.25);
    shorts->put(0, int16_t{-2});
    // int16_t -2 is 0xFFFE, and the low byte comes first in little-endian order.
    EXPECT_EQ(bytes->get(3), 0xFE);
    EXPECT_EQ(bytes->get(4), 0xFF);

    // A remainder that is not a whole element is left out.
    bytes->position(4);
    // From position 4, 15 bytes remain: 15 / 4 gives 3 floats and 15 / 8 gives 1 double.
    EXPECT_EQ(bytes->asFloatBuffer()->capacity(), 3);
    EXPECT_EQ(bytes->asDoubleBuffer()->capacity(), 1);
    // Two bytes are less than one int, which gives an empty view and not an error.
    bytes->limit(6);
    EXPECT_EQ(bytes->asIntBuffer()->capacity(), 0);
}

TEST(Buffer, viewKeepsOwnedMemoryAliveAfterTheByteBufferGoes)
{
    // Declared outside the inner scope so that the view alone is left to hold the block when the
    // byte buffer is destroyed.
    std::shared_ptr<FloatBuffer> floats;
    {
        auto bytes = ByteBuffer::allocate(8);
        floats = bytes->asFloatBuffer();
    }
    floats->put(0, 3.0f).put(1, 4.0f);
    EXPECT_EQ(floats->get(0) + floats->get(1), 7.0f);
}

TEST(Buffer, positionAddressFollowsTheElementSize)
{
    auto doubles = ByteBuffer::allocate(32)->asDoubleBuffer();
    doubles->position(3);
    // Three doubles of 8 bytes make 24. The casts are needed because void pointers cannot be
    // subtracted.
    EXPECT_EQ(static_cast<uint8_t*>(doubles->positionAddress()) - static_cast<uint8_t*>(doubles->address()),
              24);
    EXPECT_EQ(doubles->data(), doubles->address());
}

TEST(Buffer, unownedBufferViewsForeignMemory)
{
    std::array<uint8_t, 8> memory{1, 2, 3, 4, 5, 6, 7, 8};
    auto b = ByteBuffer::wrapUnowned(memory.data(), 8);
    EXPECT_FALSE(b->block()->ownsMemory());
    EXPECT_EQ(b->get(7), 8);
    b->put(0, uint8_t{9});
    EXPECT_EQ(memory[0], 9);
    EXPECT_EQ(messageOf<ArgumentError>([] { ByteBuffer::wrapUnowned(nullptr, 1); }), "address can't be null");
    // A null address is accepted when the capacity is 0, as there is no byte to reach.
    EXPECT_EQ(ByteBuffer::wrapUnowned(nullptr, 0)->capacity(), 0);
}

TEST(Buffer, releasedMemoryIsNeverReached)
{
    std::array<uint8_t, 8> memory{};
    auto b = ByteBuffer::wrapUnowned(memory.data(), 8);
    auto floats = b->asFloatBuffer();
    // The flag sits on the block that b and floats share, so both refuse from here on. The array
    // itself is still alive, which lets the last check confirm that the refused put wrote nothing.
    b->block()->markReleased();
    const char* expected = "Buffer memory has been released";
    EXPECT_EQ(messageOf<StateError>([&] { b->get(0); }), expected);
    EXPECT_EQ(messageOf<StateError>([&] { b->put(uint8_t{1}); }), expected);
    EXPECT_EQ(messageOf<StateError>([&] { floats->get(); }), expected);
    EXPECT_EQ(messageOf<StateError>([&] { b->address(); }), expected);
    EXPECT_EQ(messageOf<StateError>([&] { b->asIntBuffer(); }), expected);
    EXPECT_EQ(memory, (std::array<uint8_t, 8>{}));
}

TEST(Buffer, negativeCapacityAndForeignOrderAreRefused)
{
    EXPECT_EQ(messageOf<ArgumentError>([] { ByteBuffer::allocate(-1); }), "capacity can't be < 0: -1");
    auto b = ByteBuffer::allocate(0);
    expectState(*b, 0, 0, 0);
    // Picks the order this machine does not use, so the refusal is tested on either kind of host.
    const ByteOrder other =
        nativeByteOrder() == ByteOrder::LITTLE_ENDIAN_ ? ByteOrder::BIG_ENDIAN_ : ByteOrder::LITTLE_ENDIAN_;
    EXPECT_THROW(b->order(other), UnsupportedOperationError);
    EXPECT_NO_THROW(b->order(nativeByteOrder()));
}

} // namespace
} // namespace zid
