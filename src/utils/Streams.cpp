/*
 * Serves byte reads from an owned vector and gathers byte writes into a growing one. A read copies
 * from the current position and advances it, so successive reads walk the bytes once until -1
 * marks the end. A write makes room first, copies behind the bytes already counted, and raises the
 * count last. The output stream's methods take its mutex around the shared buffer and count, while
 * the input stream has no lock.
 */
#include "utils/Streams.hpp"

#include "utils/Errors.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace zid
{
namespace
{

// Rejects negative values only; the caller must supply an array that really holds offset + length
// bytes.
void checkRange(int32_t offset, int32_t length)
{
    if (offset < 0 || length < 0)
    {
        throw IndexError("offset " + std::to_string(offset) + ", length " + std::to_string(length));
    }
}

} // namespace

ByteArrayInputStream::ByteArrayInputStream(std::vector<uint8_t> bytes_) noexcept : bytes(std::move(bytes_))
{
}

ByteArrayInputStream::ByteArrayInputStream(const uint8_t* data, int32_t size)
{
    if (size < 0)
    {
        throw ArgumentError("Negative size: " + std::to_string(size));
    }
    bytes.assign(data, data + size);
}

int32_t ByteArrayInputStream::read(uint8_t* buffer, int32_t offset, int32_t length)
{
    checkRange(offset, length);
    if (length == 0)
    {
        return 0;
    }
    // Testing with >= also covers a position beyond the size, where the subtraction below would
    // wrap to a huge unsigned value.
    if (position >= bytes.size())
    {
        return -1;
    }
    const size_t n = std::min(bytes.size() - position, static_cast<size_t>(length));
    std::memcpy(buffer + offset, bytes.data() + position, n);
    position += n;
    return static_cast<int32_t>(n);
}

int32_t ByteArrayInputStream::available() const noexcept
{
    // A moved-from stream has no bytes but may keep its position.
    return position < bytes.size() ? static_cast<int32_t>(bytes.size() - position) : 0;
}

ByteArrayOutputStream::ByteArrayOutputStream(int32_t initialCapacity)
{
    if (initialCapacity < 0)
    {
        throw ArgumentError("Negative initial size: " + std::to_string(initialCapacity));
    }
    buffer.resize(static_cast<size_t>(initialCapacity));
}

// Runs under the non-recursive lock, so an override must not call size() or capacity(), which take
// it again.
int64_t ByteArrayOutputStream::grownCapacity(int64_t needed) const noexcept
{
    return std::max(needed, static_cast<int64_t>(buffer.size()) * 2);
}

void ByteArrayOutputStream::write(const uint8_t* data, int32_t offset, int32_t length)
{
    checkRange(offset, length);
    if (length == 0)
    {
        return;
    }
    const std::lock_guard<std::mutex> guard(lock);
    constexpr int64_t limit = std::numeric_limits<int32_t>::max();
    const int64_t needed = static_cast<int64_t>(count) + length;
    if (needed > limit)
    {
        throw IoError("Stream contents exceed 2147483647 bytes");
    }
    if (needed > static_cast<int64_t>(buffer.size()))
    {
        // With capacity 32, a write needing 33 bytes gets 64 and one needing 100 gets 100.
        // Allocating before the swap keeps the contents intact if memory runs out.
        std::vector<uint8_t> grown(static_cast<size_t>(std::min(grownCapacity(needed), limit)));
        std::copy(buffer.begin(), buffer.begin() + count, grown.begin());
        buffer.swap(grown);
    }
    std::memcpy(buffer.data() + count, data + offset, static_cast<size_t>(length));
    count += length;
}

std::vector<uint8_t> ByteArrayOutputStream::toByteArray()
{
    const std::lock_guard<std::mutex> guard(lock);
    return std::vector<uint8_t>(buffer.begin(), buffer.begin() + count);
}

int32_t ByteArrayOutputStream::size() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return count;
}

int32_t ByteArrayOutputStream::capacity() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return static_cast<int32_t>(buffer.size());
}

void ByteArrayOutputStream::reset()
{
    const std::lock_guard<std::mutex> guard(lock);
    count = 0;
}

} // namespace zid
