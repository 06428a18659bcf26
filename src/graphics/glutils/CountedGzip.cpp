/*
 * Packs a byte array into a gzip stream behind a four-byte length, and unpacks it again. Reading
 * inflates in fixed steps and takes the length from the first four bytes, checking the growing
 * output against it after each step. Writing builds the length and payload in one buffer and
 * compresses it in a single call. Failures reported by zlib surface as IoError.
 */
#include "graphics/glutils/CountedGzip.hpp"

#include "utils/Errors.hpp"

#include <array>
#include <string>
#include <zlib.h>

namespace zid::detail
{

namespace
{
// Inflated bytes per step, as the readers copy the stream.
constexpr size_t CHUNK = 10240;
// gzip framing for zlib's window bits.
constexpr int GZIP_WINDOW = 15 + 16;
} // namespace

std::vector<uint8_t> readCountedGzip(std::span<const uint8_t> gzipped)
{
    // Zeroed because inflateInit2 reads the allocator and input fields; null allocators select
    // zlib's own.
    z_stream stream{};
    if (inflateInit2(&stream, GZIP_WINDOW) != Z_OK)
    {
        throw IoError("zlib cannot start");
    }
    // Calls inflateEnd on every way out, including the throws inside the loop.
    struct End
    {
        z_stream* s;
        ~End() { inflateEnd(s); }
    } end{&stream};
    stream.next_in = const_cast<Bytef*>(gzipped.data());
    stream.avail_in = static_cast<uInt>(gzipped.size());

    std::vector<uint8_t> out;
    std::array<uint8_t, CHUNK> chunk{};
    // -1 means that the count has not been read yet.
    int64_t declared = -1;
    bool finished = false;
    while (!finished)
    {
        stream.next_out = chunk.data();
        stream.avail_out = static_cast<uInt>(chunk.size());
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END)
        {
            finished = true;
        }
        else if (result == Z_BUF_ERROR && stream.avail_in == 0)
        {
            // zlib could make no progress and has no input left, so the data stops before the gzip
            // trailer.
            throw IoError("Unexpected end of ZLIB input stream");
        }
        else if (result != Z_OK)
        {
            throw IoError(std::string("Corrupt GZIP stream: ") +
                          (stream.msg != nullptr ? stream.msg : "unknown error"));
        }
        const size_t produced = chunk.size() - stream.avail_out;
        out.insert(out.end(), chunk.data(), chunk.data() + produced);
        if (declared < 0 && out.size() >= 4)
        {
            // The cast to a signed int is what lets the test below see a negative count: FF FF FF
            // FF becomes -1.
            declared = static_cast<int32_t>(
                (static_cast<uint32_t>(out[0]) << 24) | (static_cast<uint32_t>(out[1]) << 16) |
                (static_cast<uint32_t>(out[2]) << 8) | static_cast<uint32_t>(out[3]));
            if (declared < 0)
            {
                throw IoError("Negative byte count " + std::to_string(declared));
            }
        }
        // Checked after each step, so the output exceeds the declared size by less than one chunk
        // before it is refused.
        if (declared >= 0 && static_cast<int64_t>(out.size()) - 4 > declared)
        {
            throw IoError("More than the declared " + std::to_string(declared) + " bytes");
        }
    }
    if (declared < 0)
    {
        throw IoError("No byte count");
    }
    // Only too few bytes can get here: a count of 5 followed by 3 bytes reports "Declared 5 bytes,
    // found 3".
    if (static_cast<int64_t>(out.size()) - 4 != declared)
    {
        throw IoError("Declared " + std::to_string(declared) + " bytes, found " +
                      std::to_string(out.size() - 4));
    }
    out.erase(out.begin(), out.begin() + 4);
    return out;
}

std::vector<uint8_t> writeCountedGzip(std::span<const uint8_t> payload)
{
    std::vector<uint8_t> raw;
    raw.reserve(payload.size() + 4);
    const auto n = static_cast<uint32_t>(payload.size());
    // Most significant byte first: a payload of 300 bytes starts with 0, 0, 1, 44.
    raw.push_back(static_cast<uint8_t>(n >> 24));
    raw.push_back(static_cast<uint8_t>(n >> 16));
    raw.push_back(static_cast<uint8_t>(n >> 8));
    raw.push_back(static_cast<uint8_t>(n));
    raw.insert(raw.end(), payload.begin(), payload.end());

    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, GZIP_WINDOW, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    {
        throw IoError("zlib cannot start");
    }
    // deflateBound needs the initialised stream. A buffer of that size lets one deflate call with
    // Z_FINISH complete, so no loop is needed.
    std::vector<uint8_t> out(deflateBound(&stream, static_cast<uLong>(raw.size())));
    stream.next_in = raw.data();
    stream.avail_in = static_cast<uInt>(raw.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    const size_t written = out.size() - stream.avail_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
    {
        throw IoError("zlib cannot compress");
    }
    out.resize(written);
    return out;
}

} // namespace zid::detail
