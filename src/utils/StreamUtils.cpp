#include "utils/StreamUtils.hpp"

#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <cstring>

namespace zid
{
namespace
{

int32_t checkedCount(int32_t n, int32_t requested)
{
    if (n < -1 || n > requested)
    {
        throw IoError("Stream read returned " + std::to_string(n) + " for " + std::to_string(requested) +
                      " bytes requested");
    }
    return n;
}

bool isUtf8Name(std::string_view name) noexcept
{
    auto equalsIgnoreCase = [name](std::string_view other)
    {
        return std::equal(name.begin(), name.end(), other.begin(), other.end(),
                          [](char a, char b) { return (a >= 'a' && a <= 'z' ? a - 32 : a) == b; });
    };
    return name.empty() || equalsIgnoreCase("UTF8") || equalsIgnoreCase("UTF-8");
}

// How many bytes at the end of data[0, end) start a UTF-8 sequence that is still incomplete and
// must wait for the next read. Cutting just before a byte that is not a continuation byte never
// changes the decoding: the decoder always starts a new sequence at such a byte.
int32_t incompleteTail(const uint8_t* data, int32_t end) noexcept
{
    for (int32_t back = 1; back <= 3 && back <= end; ++back)
    {
        const uint8_t b = data[end - back];
        if ((b & 0xC0) == 0x80)
        {
            continue;
        }
        const int32_t sequenceLength = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return sequenceLength > back ? back : 0;
    }
    return 0;
}

void appendDecoded(std::u16string& out, const uint8_t* data, int32_t length)
{
    if (length > 0)
    {
        out += fromUtf8(std::string_view(reinterpret_cast<const char*>(data), static_cast<size_t>(length)));
    }
}

} // namespace

const std::vector<uint8_t> StreamUtils::EMPTY_BYTES;

StreamUtils::OptimizedByteArrayOutputStream::OptimizedByteArrayOutputStream(int32_t initialCapacity)
    : ByteArrayOutputStream(initialCapacity)
{
}

StreamUtils::OptimizedByteArrayOutputStream::OptimizedByteArrayOutputStream(int32_t initialCapacity,
                                                                            int32_t expectedSize_)
    : ByteArrayOutputStream(initialCapacity), expectedSize(expectedSize_)
{
}

int64_t StreamUtils::OptimizedByteArrayOutputStream::grownCapacity(int64_t needed) const noexcept
{
    const int64_t grown = ByteArrayOutputStream::grownCapacity(needed);
    return needed <= expectedSize ? std::min(grown, expectedSize) : grown;
}

std::vector<uint8_t> StreamUtils::OptimizedByteArrayOutputStream::toByteArray()
{
    const std::lock_guard<std::mutex> guard(lock);
    if (static_cast<size_t>(count) == buffer.size())
    {
        std::vector<uint8_t> own;
        own.swap(buffer);
        count = 0;
        return own;
    }
    return std::vector<uint8_t>(buffer.begin(), buffer.begin() + count);
}

const uint8_t* StreamUtils::OptimizedByteArrayOutputStream::bufferData() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return buffer.data();
}

void StreamUtils::copyStream(InputStream& input, OutputStream& output)
{
    uint8_t chunk[DEFAULT_BUFFER_SIZE];
    for (;;)
    {
        const int32_t n = checkedCount(input.read(chunk, 0, DEFAULT_BUFFER_SIZE), DEFAULT_BUFFER_SIZE);
        if (n == -1)
        {
            return;
        }
        output.write(chunk, 0, n);
    }
}

std::vector<uint8_t> StreamUtils::copyStreamToByteArray(InputStream& input, int32_t estimatedSize)
{
    const int32_t estimate = std::max(0, estimatedSize);
    OptimizedByteArrayOutputStream stream(std::min(estimate, MAX_TRUSTED_ESTIMATE), estimate);
    copyStream(input, stream);
    return stream.toByteArray();
}

std::u16string StreamUtils::copyStreamToString(InputStream& input, int32_t estimatedSize,
                                               std::string_view charset)
{
    if (!isUtf8Name(charset))
    {
        throw IoError("Unsupported character set: " + std::string(charset));
    }
    std::u16string text;
    text.reserve(static_cast<size_t>(std::clamp(estimatedSize, 0, MAX_TRUSTED_ESTIMATE)));
    // Room for a chunk behind the up to three bytes of a sequence carried over from the last read.
    uint8_t chunk[DEFAULT_BUFFER_SIZE + 3];
    int32_t carried = 0;
    for (;;)
    {
        const int32_t n = checkedCount(input.read(chunk, carried, DEFAULT_BUFFER_SIZE), DEFAULT_BUFFER_SIZE);
        if (n == -1)
        {
            break;
        }
        const int32_t end = carried + n;
        const int32_t keep = incompleteTail(chunk, end);
        appendDecoded(text, chunk, end - keep);
        std::memmove(chunk, chunk + end - keep, static_cast<size_t>(keep));
        carried = keep;
    }
    // A sequence still incomplete at the end is malformed; the decoder replaces it.
    appendDecoded(text, chunk, carried);
    return text;
}

void StreamUtils::closeQuietly(Closeable* closeable) noexcept
{
    if (closeable == nullptr)
    {
        return;
    }
    try
    {
        closeable->close();
    }
    catch (...)
    {
        // Deliberately ignored: the caller is already done with the stream or is handling
        // another failure.
    }
}

} // namespace zid
