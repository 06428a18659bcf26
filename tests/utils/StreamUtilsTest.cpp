/*
 * Tests the stream helpers and in-memory streams against scripted fakes. A replaced global
 * operator new logs allocation sizes while a recorder object is active, which lets a test tell a
 * handed-over buffer from a copy. A scripted input chooses read sizes and the point of failure, a
 * recording output keeps what reaches it, and both count closes. Copies run from one to the other,
 * or into a byte array or string, and are compared with the source bytes or with a decode of the
 * whole input. The log is global state, so only one recording can be active at a time.
 */
#include "utils/StreamUtils.hpp"

#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Records the sizes of the allocations made while `recording` is set, so tests can tell whether a
// result is the stream's own buffer or a trailing copy, and how the buffer grew.
namespace
{
// Constant-initialized, so an allocation made during static initialization, before main, already
// finds recording switched off.
std::atomic<bool> recording{false};
std::atomic<int> recordedCount{0};
// A plain array rather than a growing container, which would allocate and so call operator new
// again from inside itself.
size_t recordedSizes[64];
} // namespace

// Replaces the allocator for the whole program, not just this test, and so does little more than
// malloc unless recording is on.
[[gnu::noinline]] void* operator new(size_t size)
{
    if (recording.load(std::memory_order_relaxed))
    {
        // fetch_add gives each allocation its own slot. The count keeps rising past 64, but sizes
        // beyond the array are dropped.
        const int i = recordedCount.fetch_add(1, std::memory_order_relaxed);
        if (i < 64)
        {
            recordedSizes[i] = size;
        }
    }
    // malloc(0) may return null, which would look like running out of memory here, while new must
    // return a valid pointer even for size zero.
    if (void* p = std::malloc(size == 0 ? 1 : size))
    {
        return p;
    }
    throw std::bad_alloc();
}

// Not inlined, so the compiler does not pair new-expressions with the free() inside.
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}
// The sized form must be replaced along with the plain one, so that memory from malloc goes back
// through free whichever form the compiler picks.
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

namespace
{

using zid::StreamUtils;

// Scopes a recording. The destructor switches it off even if the code under test throws, so later
// allocations are not logged by accident. Copying is deleted because the destruction of a copy
// would end the recording early.
class AllocationRecorder
{
public:
    AllocationRecorder()
    {
        // The count is reset before the flag is set, so the first recorded allocation lands in
        // slot 0.
        recordedCount = 0;
        recording = true;
    }
    ~AllocationRecorder() { recording = false; }
    AllocationRecorder(const AllocationRecorder&) = delete;
    AllocationRecorder& operator=(const AllocationRecorder&) = delete;

    std::vector<size_t> stop()
    {
        // Recording ends before the result vector is built, so that vector's own allocation is not
        // logged.
        recording = false;
        // The count can exceed the array, so it is clamped to the 64 slots that hold sizes.
        const int n = std::min(recordedCount.load(), 64);
        return std::vector<size_t>(recordedSizes, recordedSizes + n);
    }
};

std::vector<uint8_t> pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
    {
        // The values repeat every 251 bytes, which does not divide 4096, so a chunk that is
        // repeated, skipped or swapped shows up: byte 0 is 3, while byte 4096 is 61.
        bytes[i] = static_cast<uint8_t>((i * 7 + 3) % 251);
    }
    return bytes;
}

std::vector<uint8_t> bytesOf(std::string_view text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Delivers its bytes in reads of the given sizes (cycling; an empty list gives what each read
// asks for), can fail once a position is reached, and counts reads and closes.
class ChunkedInput : public zid::InputStream
{
public:
    ChunkedInput(std::vector<uint8_t> bytes, std::vector<int32_t> chunkSizes, size_t failAt = SIZE_MAX)
        : data(std::move(bytes)), chunks(std::move(chunkSizes)), failPosition(failAt)
    {
    }

    int32_t read(uint8_t* buffer, int32_t offset, int32_t length) override
    {
        ++reads;
        // Checked before the end of data, so a failure position equal to the data size throws
        // instead of reporting the end.
        if (position >= failPosition)
        {
            throw zid::IoError("read failed");
        }
        if (position == data.size())
        {
            return -1;
        }
        // The chunk index advances only on reads that deliver data, and wraps: with {1, 7, 4000,
        // 3} the fifth read gives 1 byte again.
        size_t n = chunks.empty() ? static_cast<size_t>(length)
                                  : static_cast<size_t>(chunks[nextChunk++ % chunks.size()]);
        // The read is cut at the failure position, so the bytes before it are delivered first and
        // the next call throws. With 10000 bytes failing at 5000, reads of 4096 give 4096, then
        // 904, then the error.
        n = std::min({n, static_cast<size_t>(length), data.size() - position, failPosition - position});
        std::memcpy(buffer + offset, data.data() + position, n);
        position += n;
        return static_cast<int32_t>(n);
    }

    void close() override { ++closes; }

    int reads = 0;
    int closes = 0;

private:
    std::vector<uint8_t> data;
    std::vector<int32_t> chunks;
    size_t failPosition;
    size_t position = 0;
    size_t nextChunk = 0;
};

// Keeps every write's size and bytes; can fail on a given write.
class RecordingOutput : public zid::OutputStream
{
public:
    explicit RecordingOutput(int failOnWrite = -1) : failOn(failOnWrite) {}

    void write(const uint8_t* buffer, int32_t offset, int32_t length) override
    {
        // Compares against the writes completed so far, so 1 fails the second write and the
        // default -1 never matches. A failing write records nothing.
        if (static_cast<int>(writes.size()) == failOn)
        {
            throw zid::IoError("write failed");
        }
        writes.push_back(length);
        bytes.insert(bytes.end(), buffer + offset, buffer + offset + length);
    }
    void close() override { ++closes; }

    std::vector<int32_t> writes;
    std::vector<uint8_t> bytes;
    int closes = 0;

private:
    int failOn;
};

// ---- copyStream --------------------------------------------------------------------------------

TEST(StreamUtils, copyStreamWritesEachReadAsItCame)
{
    const std::vector<uint8_t> data = pattern(10000);
    ChunkedInput input(data, {});
    RecordingOutput output;
    StreamUtils::copyStream(input, output);
    // With no chunk list each read gets what it asks for, so these sizes reveal the copy's
    // 4096-byte chunk: 4096 + 4096 + 1808 = 10000.
    EXPECT_EQ(output.writes, (std::vector<int32_t>{4096, 4096, 1808}));
    EXPECT_EQ(output.bytes, data);
    // copyStream closes neither stream; that stays with the caller.
    EXPECT_EQ(input.closes, 0);
    EXPECT_EQ(output.closes, 0);

    ChunkedInput irregular(data, {1, 7, 4000, 3});
    RecordingOutput second;
    StreamUtils::copyStream(irregular, second);
    EXPECT_EQ(second.bytes, data);
    // Short reads are passed on at once, not gathered into full chunks. The fifth size is the
    // chunk list starting over.
    EXPECT_EQ(std::vector<int32_t>(second.writes.begin(), second.writes.begin() + 5),
              (std::vector<int32_t>{1, 7, 4000, 3, 1}));
}

TEST(StreamUtils, failuresPropagateAndKeepWhatWasWritten)
{
    ChunkedInput failingInput(pattern(10000), {}, 5000);
    RecordingOutput output;
    EXPECT_THROW(StreamUtils::copyStream(failingInput, output), zid::IoError);
    EXPECT_EQ(output.writes, (std::vector<int32_t>{4096, 904}));
    EXPECT_EQ(failingInput.closes, 0);

    ChunkedInput input(pattern(10000), {});
    RecordingOutput failingOutput(1);
    // EXPECT_THROW would check only the type; the explicit try also checks that the output's own
    // message arrives unchanged.
    try
    {
        StreamUtils::copyStream(input, failingOutput);
        FAIL() << "no error";
    }
    catch (const zid::IoError& e)
    {
        EXPECT_STREQ(e.what(), "write failed");
    }
    EXPECT_EQ(failingOutput.writes, (std::vector<int32_t>{4096}));

    // A failure halfway must surface as an exception, not as a shortened result.
    ChunkedInput failsInBytes(pattern(100), {}, 50);
    EXPECT_THROW((void)StreamUtils::copyStreamToByteArray(failsInBytes, 100), zid::IoError);
    ChunkedInput failsInText(pattern(100), {}, 50);
    EXPECT_THROW((void)StreamUtils::copyStreamToString(failsInText, 100), zid::IoError);
}

// A read that reports more bytes than were asked for (or a count below -1) would make the copy
// read past its chunk buffer; it is refused instead.
TEST(StreamUtils, refusesImpossibleReadCounts)
{
    struct Lying : zid::InputStream
    {
        int32_t result;
        explicit Lying(int32_t r) : result(r) {}
        int32_t read(uint8_t*, int32_t, int32_t) override { return result; }
    };
    // These are the nearest invalid values: one above the 4096 bytes asked for, and one below -1,
    // which means end of stream.
    for (const int32_t count : {4097, -2})
    {
        Lying input(count);
        RecordingOutput output;
        EXPECT_THROW(StreamUtils::copyStream(input, output), zid::IoError) << count;
        EXPECT_TRUE(output.writes.empty());
        Lying textInput(count);
        EXPECT_THROW((void)StreamUtils::copyStreamToString(textInput, 0), zid::IoError) << count;
    }
}

// ---- copyStreamToByteArray ---------------------------------------------------------------------

struct ByteArrayCase
{
    // Becomes part of the generated test's name, so it must be unique in its suite and made of
    // characters gtest accepts, such as letters and digits.
    const char* name;
    size_t size;
    std::vector<int32_t> chunks;
    int32_t estimate;
    // Every allocation made while reading, in order: the buffer's growth steps, then the trailing
    // copy when the buffer was not filled exactly.
    std::vector<size_t> allocations;
};

class ToByteArray : public testing::TestWithParam<ByteArrayCase>
{
};

TEST_P(ToByteArray, readsEverythingWithTheExpectedAllocations)
{
    const ByteArrayCase& c = GetParam();
    const std::vector<uint8_t> data = pattern(c.size);
    ChunkedInput input(data, c.chunks);
    // Declared outside the recorded scope, and compared after it, so that only the copy's
    // allocations are logged. Any extra heap use in the copy, such as a chunk buffer from new,
    // would change the expected lists.
    std::vector<uint8_t> result;
    std::vector<size_t> allocations;
    {
        AllocationRecorder recorder;
        result = StreamUtils::copyStreamToByteArray(input, c.estimate);
        allocations = recorder.stop();
    }
    EXPECT_EQ(result, data);
    EXPECT_EQ(allocations, c.allocations);
    EXPECT_EQ(input.closes, 0);
}

constexpr size_t MIB = 1 << 20;

// Growth takes the larger of the need and twice the capacity. From 512, the first 4096-byte write
// needs 4096, the second doubles to 8192, and the last doubles to 16384; 10000 bytes do not fill
// that, so a copy of 10000 follows. An empty copy allocates nothing. For the 3 MiB estimate,
// doubling 2 MiB would give 4 MiB, but growth stops at 3 MiB.
INSTANTIATE_TEST_SUITE_P(
    StreamUtils, ToByteArray,
    testing::Values(
        ByteArrayCase{"exactEstimateIsTheOwnBuffer", 10000, {}, 10000, {10000}},
        ByteArrayCase{
            "smallEstimateGrowsByDoublingThenCopies", 10000, {}, 512, {512, 4096, 8192, 16384, 10000}},
        ByteArrayCase{"emptyInputWithZeroEstimateAllocatesNothing", 0, {}, 0, {}},
        ByteArrayCase{"emptyInputWithEstimateIsAnEmptyCopy", 0, {}, 512, {512}},
        ByteArrayCase{"firstWriteSizesAZeroBufferExactly", 3000, {3000}, 0, {3000}},
        ByteArrayCase{"negativeEstimateCountsAsZero", 3000, {3000}, -1, {3000}},
        ByteArrayCase{"growthEndingExactlyFullIsTheOwnBuffer", 8192, {4096}, 1024, {1024, 4096, 8192}},
        ByteArrayCase{"smallReadsIntoExactEstimate", 5000, {1, 13, 700}, 5000, {5000}},
        // A huge estimate from a header is not allocated up front: the buffer starts at
        // 1 MiB and, as the data falls short, the result is a copy of what came.
        ByteArrayCase{"untrustedHugeEstimateIsCapped", 10, {}, 0x7fffffff, {MIB, 10}},
        // A large exact estimate still ends in the own buffer: growth stops at the estimate.
        ByteArrayCase{"largeExactEstimateGrowsTowardsIt", 3 * MIB, {}, 3 * MIB, {MIB, 2 * MIB, 3 * MIB}}),
    [](const testing::TestParamInfo<ByteArrayCase>& param) { return std::string(param.param.name); });

TEST(StreamUtils, optimizedStreamHandsOutItsOwnBufferOnlyWhenFull)
{
    const std::vector<uint8_t> data = pattern(10000);

    StreamUtils::OptimizedByteArrayOutputStream exact(10000);
    exact.write(data.data(), 0, 4096);
    exact.write(data.data(), 4096, 5904);
    const uint8_t* own = exact.bufferData();
    const std::vector<uint8_t> handedOut = exact.toByteArray();
    // Equal pointers prove that the buffer was moved out, since a copy would live at another
    // address.
    EXPECT_EQ(handedOut.data(), own);
    EXPECT_EQ(handedOut, data);
    // The stream gave its buffer away; later writes cannot touch the handed-out bytes.
    EXPECT_EQ(exact.size(), 0);
    EXPECT_EQ(exact.capacity(), 0);
    const uint8_t more[] = {1, 2};
    // The stream stays usable after giving its buffer away: this write starts a fresh one.
    exact.write(more, 0, 2);
    EXPECT_EQ(exact.toByteArray(), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(handedOut, data);

    StreamUtils::OptimizedByteArrayOutputStream growing(512);
    std::vector<int32_t> capacities;
    for (int32_t offset = 0; offset < 10000; offset += 4096)
    {
        growing.write(data.data(), offset, std::min(4096, 10000 - offset));
        capacities.push_back(growing.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{4096, 8192, 16384}));
    const std::vector<uint8_t> copy = growing.toByteArray();
    // 10000 bytes in a capacity of 16384 is not full, so the result is a copy and the stream keeps
    // its contents, as the size below confirms.
    EXPECT_NE(copy.data(), growing.bufferData());
    EXPECT_EQ(copy, data);
    EXPECT_EQ(growing.size(), 10000);
}

// ---- copyStreamToString ------------------------------------------------------------------------

struct TextCase
{
    const char* name;
    std::string utf8;
    std::u16string text;
};

class ToText : public testing::TestWithParam<TextCase>
{
};

TEST_P(ToText, decodesUtf8)
{
    ChunkedInput input(bytesOf(GetParam().utf8), {});
    EXPECT_EQ(StreamUtils::copyStreamToString(input, -1, "UTF8"), GetParam().text);
    EXPECT_EQ(input.closes, 0);
}

// Malformed input becomes U+FFFD instead of an error. A sequence cut off by the end gives a single
// one, however many of its bytes arrived: both E2 82 and a lone F0 yield one.
INSTANTIATE_TEST_SUITE_P(StreamUtils, ToText,
                         testing::Values(TextCase{"empty", "", u""}, TextCase{"ascii", "plain", u"plain"},
                                         TextCase{"eAcute", "\xC3\xA9", u"\u00E9"},
                                         TextCase{"loneFF", "\xFF", u"\uFFFD"},
                                         TextCase{"supplementary", "\xF0\x9F\x98\x80", u"\U0001F600"},
                                         TextCase{"truncatedAtEnd", "ok\xE2\x82", u"ok\uFFFD"},
                                         TextCase{"leadAtEnd", "ok\xF0", u"ok\uFFFD"}),
                         [](const testing::TestParamInfo<TextCase>& param)
                         { return std::string(param.param.name); });

// Each kind of sequence, placed to straddle the boundary of the 4096-byte reads at every offset,
// decodes exactly as the whole input does.
TEST(StreamUtils, sequencesSplitBetweenReadsDecodeAsWhole)
{
    // The literal before "A" is split because A is a hex digit and would otherwise be read as part
    // of the \x82 escape.
    const std::vector<std::string> sequences = {
        "\xC3\xA9",
        "\xE2\x82\xAC",
        "\xF0\x9F\x98\x80",
        "\xE2\x82"
        "A", // broken by ASCII
        "\xF0\x9F\x98"
        "\xC3\xA9",         // broken by a lead
        "\x80\x80\x80\x80", // stray continuations
        "\xED\xA0\x80",     // encoded surrogate
    };
    for (const std::string& sequence : sequences)
    {
        // At the lowest value the sequence ends exactly at byte 4096, at the highest it starts
        // there, and between them it is split at each inner position. For two bytes that means
        // 4094, 4095 and 4096.
        for (size_t before = 4096 - sequence.size(); before <= 4096; ++before)
        {
            const std::string utf8 = std::string(before, 'a') + sequence + "z";
            ChunkedInput input(bytesOf(utf8), {});
            // The expected text comes from decoding the whole input at once, so this checks that
            // splitting changes nothing; the table of decoded cases above checks the values
            // themselves.
            EXPECT_EQ(StreamUtils::copyStreamToString(input, 0), zid::fromUtf8(utf8))
                << "sequence of " << sequence.size() << " bytes after " << before;
        }
    }
}

TEST(StreamUtils, textFromTinyReadsDecodesAsWhole)
{
    std::string utf8;
    for (int i = 0; i < 500; ++i)
    {
        // Each round is 13 bytes and ends in an incomplete sequence, which the next round's "a"
        // breaks off. As 13 shares no factor with 2 or 3, reads of those sizes end at every
        // position within a round.
        utf8 += "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF\xE2\x82";
    }
    // Leaves an unfinished four-byte sequence at the very end, so leftover bytes must still be
    // decoded once the input stops.
    utf8 += "\xF0\x9F";
    for (const std::vector<int32_t>& chunks : {std::vector<int32_t>{1}, {2}, {3}, {5, 1, 4090}, {4095}})
    {
        ChunkedInput input(bytesOf(utf8), chunks);
        EXPECT_EQ(StreamUtils::copyStreamToString(input, 100), zid::fromUtf8(utf8)) << chunks.front();
    }
}

TEST(StreamUtils, characterSetNames)
{
    // Letter case and the hyphen make no difference to the name.
    for (const char* name : {"UTF8", "utf-8", "Utf8", ""})
    {
        ChunkedInput input(bytesOf("\xC3\xA9"), {});
        EXPECT_EQ(StreamUtils::copyStreamToString(input, 1, name), u"\u00E9") << name;
    }
    ChunkedInput input(bytesOf("abc"), {});
    try
    {
        (void)StreamUtils::copyStreamToString(input, 3, "Latin-7");
        FAIL() << "no error";
    }
    catch (const zid::IoError& e)
    {
        EXPECT_STREQ(e.what(), "Unsupported character set: Latin-7");
    }
    // The name is checked before the first read, so a rejected call consumes nothing from the
    // stream.
    EXPECT_EQ(input.reads, 0);
}

// ---- closeQuietly ------------------------------------------------------------------------------

TEST(StreamUtils, closeQuietlySwallowsEveryFailure)
{
    // A null pointer is accepted and ignored.
    StreamUtils::closeQuietly(nullptr);

    struct Failing : zid::Closeable
    {
        int kind;
        int closes = 0;
        explicit Failing(int k) : kind(k) {}
        void close() override
        {
            // Counted before throwing, so the test can tell that close was really called, and only
            // once.
            ++closes;
            if (kind == 0)
            {
                throw zid::IoError("close failed");
            }
            if (kind == 1)
            {
                throw std::bad_alloc();
            }
            // An int is not derived from std::exception, so only a catch-all handler can swallow
            // it.
            throw 42;
        }
    };
    for (int kind = 0; kind < 3; ++kind)
    {
        Failing closeable(kind);
        EXPECT_NO_THROW(StreamUtils::closeQuietly(&closeable)) << kind;
        EXPECT_EQ(closeable.closes, 1);
    }
    ChunkedInput input(pattern(3), {});
    StreamUtils::closeQuietly(&input);
    EXPECT_EQ(input.closes, 1);
}

// ---- in-memory streams -------------------------------------------------------------------------

TEST(ByteArrayStreams, inputReadsToItsEnd)
{
    zid::ByteArrayInputStream input(pattern(5));
    uint8_t buffer[8] = {};
    // A zero-length read returns 0 while data remains, which keeps it distinct from the -1 at the
    // end.
    EXPECT_EQ(input.read(buffer, 0, 0), 0);
    EXPECT_EQ(input.read(buffer, 2, 3), 3);
    EXPECT_EQ(input.available(), 2);
    // Asks for 3 with 2 left and gets a short read; only the following call reports the end.
    EXPECT_EQ(input.read(buffer, 5, 3), 2);
    EXPECT_EQ(input.read(buffer, 0, 3), -1);
    EXPECT_EQ(std::vector<uint8_t>(buffer + 2, buffer + 7), pattern(5));
    EXPECT_THROW(input.read(buffer, -1, 1), zid::IndexError);
    EXPECT_THROW(input.read(buffer, 0, -1), zid::IndexError);

    const uint8_t raw[] = {9, 8};
    zid::ByteArrayInputStream copied(raw, 2);
    EXPECT_EQ(StreamUtils::copyStreamToByteArray(copied, 2), (std::vector<uint8_t>{9, 8}));
}

TEST(ByteArrayStreams, outputGrowsToTheLargerOfNeedAndDouble)
{
    zid::ByteArrayOutputStream output(0);
    const std::vector<uint8_t> data = pattern(135);
    output.write(data.data(), 0, 30);
    EXPECT_EQ(output.capacity(), 30);
    output.write(data.data(), 30, 5);
    // 35 bytes are needed and twice 30 is 60, so doubling wins. The next write needs 135, more
    // than twice 60, so the need wins.
    EXPECT_EQ(output.capacity(), 60);
    output.write(data.data(), 35, 100);
    EXPECT_EQ(output.capacity(), 135);
    EXPECT_EQ(output.size(), 135);
    EXPECT_EQ(output.toByteArray(), data);
    // The base stream always copies and keeps its contents.
    EXPECT_EQ(output.toByteArray(), data);
    output.reset();
    EXPECT_EQ(output.size(), 0);
    // reset drops the contents but keeps the buffer for reuse.
    EXPECT_EQ(output.capacity(), 135);
    EXPECT_TRUE(output.toByteArray().empty());
    EXPECT_THROW(output.write(data.data(), 0, -1), zid::IndexError);

    try
    {
        zid::ByteArrayOutputStream negative(-4);
        FAIL() << "no error";
    }
    catch (const zid::ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "Negative initial size: -4");
    }
    EXPECT_TRUE(StreamUtils::EMPTY_BYTES.empty());
}

} // namespace
