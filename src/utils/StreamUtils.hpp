#pragma once

// Stateless operations on byte streams: copy one stream into another, read a stream to its end
// into bytes or text, close a stream ignoring failures. They run on any thread (the HTTP workers
// use them too). Read and write failures propagate unchanged; no stream is ever closed here.

#include "utils/Streams.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zid
{

class StreamUtils
{
public:
    StreamUtils() = delete;

    // Bytes per chunk of a copy.
    static constexpr int32_t DEFAULT_BUFFER_SIZE = 4096;
    // A shared empty byte array.
    static const std::vector<uint8_t> EMPTY_BYTES;

    // An in-memory output stream whose toByteArray hands out its own buffer, without a copy, when
    // the bytes written fill it exactly (the size was known in advance).
    class OptimizedByteArrayOutputStream : public ByteArrayOutputStream
    {
    public:
        explicit OptimizedByteArrayOutputStream(int32_t initialCapacity);
        // Starts at initialCapacity; while the contents stay within expectedSize the buffer grows
        // no further than expectedSize, so that contents of exactly that size end up filling it.
        OptimizedByteArrayOutputStream(int32_t initialCapacity, int32_t expectedSize);

        // When the count equals the buffer's size, the buffer itself: it is moved out and the
        // stream is left empty with capacity 0, so later writes never touch the handed-out bytes.
        // Otherwise a new array of the first count bytes, and the stream keeps its contents.
        std::vector<uint8_t> toByteArray() override;
        // The start of the current buffer; the array from toByteArray starts here when it is the
        // buffer itself.
        const uint8_t* bufferData() const;

    protected:
        int64_t grownCapacity(int64_t needed) const noexcept override;

    private:
        int64_t expectedSize = 0;
    };

    // Reads chunks of up to DEFAULT_BUFFER_SIZE bytes and writes each to the output until the
    // input ends. Throws IoError when the input reports a count outside -1..chunk size.
    static void copyStream(InputStream& input, OutputStream& output);

    // All remaining bytes of the input. A negative estimate counts as 0. With an exact estimate
    // the result is the one buffer filled by the reads, with no final copy.
    static std::vector<uint8_t> copyStreamToByteArray(InputStream& input, int32_t estimatedSize);

    // The remaining bytes decoded as text, each malformed sequence becoming U+FFFD; sequences
    // split between reads decode as if read at once. `estimatedSize` (characters, negative counts
    // as 0) sizes the result. The character set is named "UTF8" or "UTF-8" (any case) or left
    // empty for UTF-8, the only one supported; another name throws IoError
    // "Unsupported character set: " + name before anything is read.
    static std::u16string copyStreamToString(InputStream& input, int32_t estimatedSize,
                                             std::string_view charset = {});

    // Closes the closeable when present; every failure of the close is swallowed.
    static void closeQuietly(Closeable* closeable) noexcept;

private:
    // Up-front allocation taken on trust from an estimate. Estimates come from headers of outside
    // data (a sound's data-chunk size, an HTTP content length); beyond this the buffer grows
    // towards the estimate as data actually arrives.
    static constexpr int32_t MAX_TRUSTED_ESTIMATE = 1 << 20;
};

} // namespace zid
