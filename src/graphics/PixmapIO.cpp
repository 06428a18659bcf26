/*
 * Reads and writes pixmaps as CIM: one zlib stream holding width, height and native format number
 * as big-endian 32-bit integers, followed by the raw pixel bytes. Reading inflates the 12 header
 * bytes, creates the pixmap they describe, then copies the remainder into it chunk by chunk
 * through a shared, locked buffer. Writing assembles header and pixels in memory, compresses them
 * in one go and writes the file last. Errors derived from std::exception are rethrown with the
 * file name and the original as cause.
 */
#include "graphics/PixmapIO.hpp"

#include "files/FileHandle.hpp"
#include "utils/Buffers.hpp"
#include "utils/Errors.hpp"

#include <array>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>
#include <zlib.h>

namespace zid
{

namespace
{
constexpr size_t CHUNK = 32000;

// One read buffer for every CIM reader, for the whole run.
std::mutex bufferLock;
std::array<uint8_t, CHUNK> readBuffer;

// Each byte is widened to unsigned before the shift, since a byte of 0x80 or more shifted by 24
// would not fit a signed int. The bytes 0, 0, 1, 0 give 256.
int32_t bigEndianInt(const uint8_t* bytes) noexcept
{
    return static_cast<int32_t>((static_cast<uint32_t>(bytes[0]) << 24) |
                                (static_cast<uint32_t>(bytes[1]) << 16) |
                                (static_cast<uint32_t>(bytes[2]) << 8) | static_cast<uint32_t>(bytes[3]));
}

// The exact inverse of bigEndianInt: 256 is appended as 0, 0, 1, 0.
void putBigEndianInt(std::vector<uint8_t>& out, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// Pull-style reader over a zlib stream in memory. It borrows the input without copying it, so the
// vector must outlive the reader and stay unchanged. Copying is disabled because two objects would
// otherwise end the same zlib state.
class Inflater
{
public:
    explicit Inflater(const std::vector<uint8_t>& input)
    {
        if (inflateInit(&stream) != Z_OK)
        {
            throw IoError("zlib cannot start");
        }
        stream.next_in = const_cast<Bytef*>(input.data());
        stream.avail_in = static_cast<uInt>(input.size());
    }
    ~Inflater() { inflateEnd(&stream); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Inflates up to `length` bytes into `out`; 0 at the end of the stream. Throws IoError
    // for corrupt or truncated data.
    size_t read(uint8_t* out, size_t length)
    {
        // Once the end has been seen, further reads return 0 without calling zlib again.
        if (finished || length == 0)
        {
            return 0;
        }
        stream.next_out = out;
        stream.avail_out = static_cast<uInt>(length);
        // One inflate call may fill only part of the output, so it repeats until the request is
        // met or the stream ends.
        while (stream.avail_out > 0)
        {
            const int result = inflate(&stream, Z_NO_FLUSH);
            if (result == Z_STREAM_END)
            {
                finished = true;
                break;
            }
            // zlib reports this when it can make no progress; with the input used up, the stream
            // was cut off before its end marker.
            if (result == Z_BUF_ERROR && stream.avail_in == 0)
            {
                throw IoError("Unexpected end of ZLIB input stream");
            }
            if (result != Z_OK)
            {
                throw IoError(std::string("Corrupt ZLIB stream: ") +
                              (stream.msg != nullptr ? stream.msg : "unknown error"));
            }
        }
        // What is left in avail_out was not filled: 12 requested with 4 left means 8 bytes were
        // delivered.
        return length - stream.avail_out;
    }

private:
    z_stream stream{};
    bool finished = false;
};

Pixmap readCIMBytes(const std::vector<uint8_t>& compressed)
{
    Inflater inflater(compressed);
    std::array<uint8_t, 12> header{};
    size_t got = 0;
    while (got < header.size())
    {
        const size_t n = inflater.read(header.data() + got, header.size() - got);
        if (n == 0)
        {
            throw IoError("CIM header ends early");
        }
        got += n;
    }
    // The header fields sit at bytes 0, 4 and 8. An unknown format number raises in the
    // conversion, before any pixels are allocated.
    const int32_t width = bigEndianInt(header.data());
    const int32_t height = bigEndianInt(header.data() + 4);
    const Pixmap::Format format = fromZid2DPixmapFormat(bigEndianInt(header.data() + 8));
    // Starts out zeroed, so if the stream ends before filling the pixmap, the remaining bytes stay
    // 0.
    Pixmap pixmap(width, height, format);

    const std::shared_ptr<ByteBuffer>& pixels = pixmap.getPixels();
    auto* target = static_cast<uint8_t*>(pixels->address());
    const auto capacity = static_cast<size_t>(pixels->capacity());
    size_t written = 0;
    // Held until the function returns, because the chunks below pass through the one shared
    // buffer. The header needed no lock, as it was read into a local array.
    std::lock_guard<std::mutex> guard(bufferLock);
    for (;;)
    {
        const size_t n = inflater.read(readBuffer.data(), readBuffer.size());
        if (n == 0)
        {
            break;
        }
        // written never exceeds capacity, so the subtraction cannot wrap. With capacity 100 and 90
        // written, a chunk of 20 is refused before it is copied.
        if (n > capacity - written)
        {
            throw IoError("CIM pixel data exceeds " + std::to_string(capacity) + " bytes");
        }
        std::memcpy(target + written, readBuffer.data(), n);
        written += n;
    }
    return pixmap;
}
} // namespace

Pixmap PixmapIO::readCIM(const FileHandle& file)
{
    try
    {
        return readCIMBytes(file.readBytes());
    }
    catch (const std::exception&)
    {
        throw ZidRuntimeException(u"Couldn't read Pixmap from file '" + file.toString() + u"'",
                                  std::current_exception());
    }
}

void PixmapIO::writeCIM(const FileHandle& file, const Pixmap& pixmap)
{
    try
    {
        std::vector<uint8_t> raw;
        putBigEndianInt(raw, pixmap.getWidth());
        putBigEndianInt(raw, pixmap.getHeight());
        // Stores the native number rather than the Format value, matching the conversion the
        // reader applies.
        putBigEndianInt(raw, toZid2DPixmapFormat(pixmap.getFormat()));
        const std::shared_ptr<ByteBuffer>& pixels = pixmap.getPixels();
        const auto* source = static_cast<const uint8_t*>(pixels->address());
        raw.insert(raw.end(), source, source + pixels->capacity());
        // The bound is the worst-case size. compress then overwrites size with the length really
        // used, and the vector is cut to that before it is written.
        uLongf size = compressBound(static_cast<uLong>(raw.size()));
        std::vector<uint8_t> compressed(size);
        if (compress(compressed.data(), &size, raw.data(), static_cast<uLong>(raw.size())) != Z_OK)
        {
            throw IoError("zlib cannot compress");
        }
        compressed.resize(size);
        // The file is touched only here, so a failure while collecting or compressing leaves it as
        // it was.
        file.writeBytes(compressed, false);
    }
    catch (const std::exception&)
    {
        throw ZidRuntimeException(u"Couldn't write Pixmap to file '" + file.toString() + u"'",
                                  std::current_exception());
    }
}

} // namespace zid
