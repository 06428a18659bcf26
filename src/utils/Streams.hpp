#pragma once

// The engine's streams: the abstract byte input and output streams that file handles and the
// HTTP client implement, in-memory byte streams over a byte vector, and the character reader and
// writer of 16-bit text that the JSON, properties and file-handle readers share.
//
// Read and write failures are reported as IoError. A stream belongs to one thread at a time,
// except ByteArrayOutputStream, whose writes and reads of its contents take the stream's own lock.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zid
{

// Something that holds a resource released by close().
class Closeable
{
public:
    virtual ~Closeable() = default;
    // Releases the resource. May throw IoError.
    virtual void close() = 0;
};

class InputStream : public Closeable
{
public:
    // Reads up to `length` bytes into buffer[offset, offset + length). Returns the number of bytes
    // read (at least 1 when length > 0, 0 when length is 0), or -1 at the end of the stream.
    // Throws IoError when reading fails, IndexError for a negative offset or length.
    virtual int32_t read(uint8_t* buffer, int32_t offset, int32_t length) = 0;
    // Does nothing unless a stream holds a resource.
    void close() override {}
};

class OutputStream : public Closeable
{
public:
    // Writes buffer[offset, offset + length). Throws IoError when writing fails,
    // IndexError for a negative offset or length.
    virtual void write(const uint8_t* buffer, int32_t offset, int32_t length) = 0;
    // Pushes buffered bytes on; does nothing unless a stream buffers.
    virtual void flush() {}
    void close() override {}
};

// A source of 16-bit text.
class Reader : public Closeable
{
public:
    // Reads up to `length` characters into buffer[offset, offset + length). Returns the number
    // read, or -1 at the end of the text. Throws IoError when reading fails.
    virtual int32_t read(char16_t* buffer, int32_t offset, int32_t length) = 0;
    void close() override {}
};

// A sink of 16-bit text. Failures are reported as IoError.
class Writer : public Closeable
{
public:
    virtual void write(std::u16string_view text) = 0;
    // Pushes buffered text on; does nothing unless a writer buffers.
    virtual void flush() {}
    void close() override {}
};

// Collects the text written into `buffer`.
class StringWriter : public Writer
{
public:
    void write(std::u16string_view text) override { buffer.append(text); }
    const std::u16string& toString() const noexcept { return buffer; }

    std::u16string buffer;
};

// Reads the bytes it was given, which it owns.
class ByteArrayInputStream : public InputStream
{
public:
    explicit ByteArrayInputStream(std::vector<uint8_t> bytes) noexcept;
    ByteArrayInputStream(const uint8_t* bytes, int32_t size);

    int32_t read(uint8_t* buffer, int32_t offset, int32_t length) override;
    // Bytes not read yet.
    int32_t available() const noexcept;

private:
    std::vector<uint8_t> bytes;
    size_t position = 0;
};

// Collects written bytes in a growable buffer. When a write needs more room than the capacity,
// the new capacity is max(needed, 2 x capacity), so a buffer of capacity 0 grows to exactly the
// size of the first write. The buffer never shrinks, except when toByteArray of a subclass hands
// it out. Not copyable or movable: its lock is part of it.
class ByteArrayOutputStream : public OutputStream
{
public:
    // Throws ArgumentError "Negative initial size: " + size for a negative size.
    explicit ByteArrayOutputStream(int32_t initialCapacity = 32);
    ByteArrayOutputStream(const ByteArrayOutputStream&) = delete;
    ByteArrayOutputStream& operator=(const ByteArrayOutputStream&) = delete;

    // Throws IoError when the contents would pass 2147483647 bytes.
    void write(const uint8_t* buffer, int32_t offset, int32_t length) override;
    // A copy of the bytes written so far.
    virtual std::vector<uint8_t> toByteArray();
    // Bytes written so far.
    int32_t size() const;
    // The buffer's size.
    int32_t capacity() const;
    // Forgets the contents; keeps the buffer.
    void reset();

protected:
    // Capacity for at least `needed` bytes; the caller holds the lock.
    virtual int64_t grownCapacity(int64_t needed) const noexcept;

    // Guards buffer and count.
    mutable std::mutex lock;
    // Storage; its size is the capacity.
    std::vector<uint8_t> buffer;
    // Bytes written, at the front of buffer.
    int32_t count = 0;
};

} // namespace zid
