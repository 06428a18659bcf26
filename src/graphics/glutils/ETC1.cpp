/*
 * Compresses images to ETC1 and back, and reads and writes them as PKM data inside a counted gzip
 * container. An image is cut into 4 x 4 blocks stored row by row, eight bytes each, optionally
 * behind a PKM header. Encoding copies the image to RGB888, gathers 48 bytes per block and lets
 * encodeBlock search for the closest representation; decoding runs decodeBlock and crops the
 * blocks at the right and bottom edges. ETC1Data owns the buffer between these steps, and its
 * dataOffset says where the blocks begin. Encoder and decoder share the same modifier, expansion
 * and subblock helpers, so a change to one of these affects both directions.
 */
#include "graphics/glutils/ETC1.hpp"

#include "files/FileHandle.hpp"
#include "graphics/glutils/CountedGzip.hpp"
#include "math/MathUtils.hpp"
#include "utils/BufferUtils.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace zid
{

namespace
{
// The modifier pairs (a, b) of the eight tables; texel index 0 is +a, 1 is +b, 2 is -a, 3 is -b.
constexpr std::array<std::array<int, 2>, 8> TABLES = {{
    {2, 8},
    {5, 17},
    {9, 29},
    {13, 42},
    {18, 60},
    {24, 80},
    {33, 106},
    {47, 183},
}};

// Bit 0 of the index picks the column and bit 1 the sign: table 2 with index 3 gives -29.
int modifier(int table, int index) noexcept
{
    const int magnitude = TABLES[static_cast<size_t>(table)][static_cast<size_t>(index & 1)];
    return (index & 2) != 0 ? -magnitude : magnitude;
}

int clampByte(int v) noexcept
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Repeats the four bits so that the range ends map exactly: 0 gives 0, 8 gives 136 and 15 gives
// 255.
int expand4(int v) noexcept
{
    return (v << 4) | v;
}

// Fills the three low bits with the top bits of the value, so 16 gives 132 and 31 gives 255.
int expand5(int v) noexcept
{
    return (v << 3) | (v >> 2);
}

// A 3-bit two's complement field.
int signed3(int v) noexcept
{
    // Maps 0..3 to themselves and 4..7 to -4..-1; encodeBlock writes the field with & 7, which
    // this undoes.
    return v >= 4 ? v - 8 : v;
}

uint32_t bigEndian32(const uint8_t* p) noexcept
{
    // Each byte is widened to unsigned before the shift, so a first byte of 128 or more does not
    // land in an int's sign bit.
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

void putBigEndian32(uint8_t* p, uint32_t v) noexcept
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

int bigEndian16(const uint8_t* p) noexcept
{
    return (p[0] << 8) | p[1];
}

void putBigEndian16(uint8_t* p, int v) noexcept
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// Whether texel (x, y) belongs to the second subblock.
bool inSecond(bool flip, int x, int y) noexcept
{
    // With flip the halves lie one above the other, each 4 wide and 2 high; without it they stand
    // side by side, each 2 wide and 4 high.
    return flip ? y >= 2 : x >= 2;
}

// The encoder's best choice for one subblock with a given base colour.
struct SubblockFit
{
    // Starts above any real error, which is at most 8 texels x 3 channels x 255 x 255 = 1560600,
    // so the first table tried always replaces it.
    int error = std::numeric_limits<int>::max();
    int table = 0;
    // Ordered by x * 4 + y, as in the block's index bits. Entries for texels of the other subblock
    // stay 0 and carry no meaning.
    std::array<int, 16> indices{};
};

// Tries all eight tables. Within a table each texel picks its nearest index independently, so the
// result is the smallest squared error possible for this base colour. The base must already be
// expanded to 0..255. On a tie the lower table and the lower index win.
SubblockFit fitSubblock(std::span<const uint8_t, 48> rgb, bool flip, bool second,
                        const std::array<int, 3>& base)
{
    SubblockFit best;
    for (int table = 0; table < 8; ++table)
    {
        SubblockFit fit;
        fit.error = 0;
        fit.table = table;
        for (int y = 0; y < 4; ++y)
        {
            for (int x = 0; x < 4; ++x)
            {
                if (inSecond(flip, x, y) != second)
                {
                    continue;
                }
                // Colours are stored row by row but indices column by column: texel x = 1, y = 2
                // has its colour at byte 27 and its index at entry 6.
                const size_t at = static_cast<size_t>((y * 4 + x) * 3);
                int bestError = std::numeric_limits<int>::max();
                int bestIndex = 0;
                for (int index = 0; index < 4; ++index)
                {
                    const int m = modifier(table, index);
                    int e = 0;
                    for (size_t c = 0; c < 3; ++c)
                    {
                        // Clamped as decodeBlock clamps, so the error measured is that of the
                        // colour which will really be decoded.
                        const int d = clampByte(base[c] + m) - rgb[at + c];
                        e += d * d;
                    }
                    if (e < bestError)
                    {
                        bestError = e;
                        bestIndex = index;
                    }
                }
                fit.error += bestError;
                fit.indices[static_cast<size_t>(x * 4 + y)] = bestIndex;
            }
        }
        if (fit.error < best.error)
        {
            best = fit;
        }
    }
    return best;
}

// Mean colour of one subblock, used as the starting point for its base colour.
std::array<int, 3> average(std::span<const uint8_t, 48> rgb, bool flip, bool second)
{
    std::array<int, 3> sum{};
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 4; ++x)
        {
            if (inSecond(flip, x, y) == second)
            {
                for (size_t c = 0; c < 3; ++c)
                {
                    sum[c] += rgb[static_cast<size_t>((y * 4 + x) * 3) + c];
                }
            }
        }
    }
    for (int& s : sum)
    {
        // A subblock has eight texels whichever way the block is split; adding 4 rounds to the
        // nearest value.
        s = (s + 4) / 8;
    }
    return sum;
}

// Scales 0..255 to 0..maxLevel, rounding to the nearest level: 100 with maxLevel 31 gives 3227 /
// 255 = 12, and 255 gives 31.
int quantize(int value, int maxLevel) noexcept
{
    return (value * maxLevel + 127) / 255;
}

void checkBlockBytes(int64_t present, int32_t width, int32_t height)
{
    const int64_t needed = ETC1::getCompressedDataSize(width, height);
    // The signs need their own test because the size function returns 0 for negative dimensions,
    // which any amount of data would satisfy. An image with a zero side needs no bytes and passes.
    if (width < 0 || height < 0 || present < needed)
    {
        throw ZidRuntimeException("ETC1 data holds " + std::to_string(present) + " bytes, " +
                                  std::to_string(needed) + " needed for " + std::to_string(width) + "x" +
                                  std::to_string(height));
    }
}

// The PKM accessors get their pointer here, so the whole header is known to lie within the
// buffer's capacity before a field is read or written. The sum is 64-bit so that a large offset
// cannot wrap past the test.
const uint8_t* headerBytes(const ByteBuffer& header, int32_t offset)
{
    if (offset < 0 || static_cast<int64_t>(offset) + ETC1::PKM_HEADER_SIZE > header.capacity())
    {
        throw IndexError("PKM header at " + std::to_string(offset) + " outside a buffer of " +
                         std::to_string(header.capacity()) + " bytes");
    }
    return static_cast<const uint8_t*>(header.address()) + offset;
}

// Shared by encodeImage and encodeImagePKM. The header, when wanted, takes the first bytes and the
// blocks follow it; the same offset is handed to ETC1Data, which takes over the buffer.
std::unique_ptr<ETC1::ETC1Data> encode(const Pixmap& pixmap, bool withHeader)
{
    const int32_t width = pixmap.getWidth();
    const int32_t height = pixmap.getHeight();
    const int64_t blockBytes = ETC1::getCompressedDataSize(width, height);
    const int32_t offset = withHeader ? ETC1::PKM_HEADER_SIZE : 0;
    // Tested in 64 bits, before the size is narrowed to the int that the buffer allocation takes.
    if (blockBytes + offset > std::numeric_limits<int32_t>::max())
    {
        throw ZidRuntimeException("Image too large for ETC1: " + std::to_string(width) + "x" +
                                  std::to_string(height));
    }
    std::shared_ptr<ByteBuffer> buffer =
        BufferUtils::newUnsafeByteBuffer(static_cast<int32_t>(blockBytes) + offset);
    auto* out = static_cast<uint8_t*>(buffer->address());
    if (withHeader)
    {
        ETC1::formatHeader(*buffer, 0, width, height);
    }
    // Texels are read as RGB through an RGB888 copy, so every source format works.
    Pixmap rgb(width, height, Pixmap::Format::RGB888);
    // The copy must replace the new pixmap's pixels; blending would mix in what they held before.
    rgb.setBlending(Pixmap::Blending::None);
    rgb.drawPixmap(pixmap, 0, 0);
    const auto* source = static_cast<const uint8_t*>(rgb.getPixels()->address());
    std::array<uint8_t, 48> texels{};
    std::array<uint8_t, 8> block{};
    uint8_t* at = out + offset;
    for (int32_t by = 0; by < height; by += 4)
    {
        for (int32_t bx = 0; bx < width; bx += 4)
        {
            // Texels beyond the image repeat the last row and column.
            for (int y = 0; y < 4; ++y)
            {
                // For an image 5 wide, the block at bx = 4 reads column 4 four times. Repeating
                // real texels keeps invented colours out of the block's averages.
                const int32_t sy = std::min(by + y, height - 1);
                for (int x = 0; x < 4; ++x)
                {
                    const int32_t sx = std::min(bx + x, width - 1);
                    const size_t from =
                        (static_cast<size_t>(sy) * static_cast<size_t>(width) + static_cast<size_t>(sx)) * 3;
                    std::memcpy(&texels[static_cast<size_t>((y * 4 + x) * 3)], source + from, 3);
                }
            }
            // The blocks go out left to right and top to bottom, the order in which decodeImage
            // consumes them.
            ETC1::encodeBlock(texels, block);
            std::memcpy(at, block.data(), block.size());
            at += block.size();
        }
    }
    rgb.dispose();
    return std::make_unique<ETC1::ETC1Data>(width, height, std::move(buffer), offset);
}
} // namespace

// Inflates the file, keeps header and blocks together in one buffer, and takes the dimensions from
// the header.
ETC1::ETC1Data::ETC1Data(const FileHandle& pkmFile) : width(0), height(0), dataOffset(PKM_HEADER_SIZE)
{
    try
    {
        const std::vector<uint8_t> payload = detail::readCountedGzip(pkmFile.readBytes());
        // Without this many bytes the width and height fields read below would not be there.
        if (payload.size() < static_cast<size_t>(PKM_HEADER_SIZE))
        {
            throw IoError("PKM payload of " + std::to_string(payload.size()) +
                          " bytes is shorter than its header");
        }
        // The narrowing loses nothing, since readCountedGzip returns exactly as many bytes as a
        // signed 32-bit count declared.
        compressedData = BufferUtils::newUnsafeByteBuffer(static_cast<int32_t>(payload.size()));
        std::memcpy(compressedData->address(), payload.data(), payload.size());
    }
    catch (const std::exception&)
    {
        // Whatever failed, from reading the file to inflating it, is kept as the cause, while the
        // message names the file.
        throw ZidRuntimeException(u"Couldn't load pkm file '" + pkmFile.toString() + u"'",
                                  std::current_exception());
    }
    width = getWidthPKM(*compressedData, 0);
    height = getHeightPKM(*compressedData, 0);
    // Leaves the buffer's position at the first block, past the header.
    compressedData->position(dataOffset);
    checkPowerOfTwo();
}

// Takes charge of the buffer: dispose will release it even if other copies of the shared_ptr
// exist. The offset is where the blocks start, 0 for data without a header.
ETC1::ETC1Data::ETC1Data(int32_t imageWidth, int32_t imageHeight, std::shared_ptr<ByteBuffer> data,
                         int32_t offset)
    : width(imageWidth), height(imageHeight), compressedData(std::move(data)), dataOffset(offset)
{
    checkPowerOfTwo();
}

ETC1::ETC1Data::~ETC1Data()
{
    // Native memory, not a GL object: safe to release here.
    dispose();
}

// Prints a warning only; data of other sizes stays usable.
void ETC1::ETC1Data::checkPowerOfTwo() const
{
    if (!MathUtils::isPowerOfTwo(width) || !MathUtils::isPowerOfTwo(height))
    {
        std::printf(
            "ETC1Data warning: non-power-of-two ETC1 textures may crash the driver of PowerVR GPUs\n");
    }
}

void ETC1::ETC1Data::dispose()
{
    if (compressedData)
    {
        BufferUtils::disposeUnsafeByteBuffer(*compressedData);
        // A null buffer is the mark of disposed data, which write, decodeImage and toString test.
        // It also makes a second dispose, such as the one from the destructor, do nothing.
        compressedData.reset();
    }
}

// Stores the whole buffer from its first byte, header included, in the container that the file
// constructor reads.
void ETC1::ETC1Data::write(const FileHandle& file) const
{
    try
    {
        if (!compressedData)
        {
            // Thrown inside the try block, so the caller receives it as the cause of the "Couldn't
            // write PKM file" error.
            throw StateError("ETC1Data already disposed");
        }
        const auto* bytes = static_cast<const uint8_t*>(compressedData->address());
        file.writeBytes(detail::writeCountedGzip({bytes, static_cast<size_t>(compressedData->capacity())}),
                        false);
    }
    catch (const std::exception&)
    {
        throw ZidRuntimeException(u"Couldn't write PKM file to '" + file.toString() + u"'",
                                  std::current_exception());
    }
}

std::u16string ETC1::ETC1Data::toString() const
{
    const int32_t capacity = compressedData ? compressedData->capacity() : 0;
    const std::string bytes = std::to_string(capacity - dataOffset);
    std::string text;
    // The PKM form reads its dimensions from the header bytes and so needs a live buffer;
    // otherwise the stored fields are printed.
    if (hasPKMHeader() && compressedData)
    {
        text = std::string(isValidPKM(*compressedData, 0) ? "valid" : "invalid") + " pkm [" +
               std::to_string(getWidthPKM(*compressedData, 0)) + "x" +
               std::to_string(getHeightPKM(*compressedData, 0)) + "], compressed: " + bytes;
    }
    else
    {
        text = "raw [" + std::to_string(width) + "x" + std::to_string(height) + "], compressed: " + bytes;
    }
    return fromUtf8(text);
}

int32_t ETC1::getPixelSize(Pixmap::Format format)
{
    if (format == Pixmap::Format::RGB565)
    {
        return 2;
    }
    if (format == Pixmap::Format::RGB888)
    {
        return 3;
    }
    throw ZidRuntimeException("Can only handle RGB565 or RGB888 images");
}

int64_t ETC1::getCompressedDataSize(int32_t width, int32_t height) noexcept
{
    if (width <= 0 || height <= 0)
    {
        return 0;
    }
    // Partly covered blocks count in full: 5 x 9 texels need 2 x 3 = 6 blocks. The 64-bit
    // arithmetic holds the result for any pair of int dimensions.
    return ((static_cast<int64_t>(width) + 3) / 4) * ((static_cast<int64_t>(height) + 3) / 4) *
           ENCODED_BLOCK_SIZE;
}

Pixmap ETC1::decodeImage(const ETC1Data& etc1Data, Pixmap::Format format)
{
    // Asked first, so an unsupported format throws before anything is allocated.
    const int32_t pixelSize = getPixelSize(format);
    if (!etc1Data.compressedData)
    {
        throw ZidRuntimeException("ETC1Data already disposed");
    }
    int32_t offset = 0;
    int32_t width = etc1Data.width;
    int32_t height = etc1Data.height;
    // When a header is present its dimensions are used, not the width and height fields.
    if (etc1Data.hasPKMHeader())
    {
        offset = PKM_HEADER_SIZE;
        width = getWidthPKM(*etc1Data.compressedData, 0);
        height = getHeightPKM(*etc1Data.compressedData, 0);
    }
    // Runs before the pixmap is created, so dimensions that the data cannot fill do not cause a
    // large allocation.
    checkBlockBytes(static_cast<int64_t>(etc1Data.compressedData->capacity()) - offset, width, height);
    Pixmap pixmap(width, height, format);
    decodeImage(*etc1Data.compressedData, offset, *pixmap.getPixels(), 0, width, height, pixelSize);
    return pixmap;
}

std::unique_ptr<ETC1::ETC1Data> ETC1::encodeImage(const Pixmap& pixmap)
{
    return encode(pixmap, false);
}

std::unique_ptr<ETC1::ETC1Data> ETC1::encodeImagePKM(const Pixmap& pixmap)
{
    return encode(pixmap, true);
}

// Bytes 12 and 13 hold the width of the image itself; the width rounded up to whole blocks is at
// byte 8.
int32_t ETC1::getWidthPKM(const ByteBuffer& header, int32_t offset)
{
    return bigEndian16(headerBytes(header, offset) + 12);
}

int32_t ETC1::getHeightPKM(const ByteBuffer& header, int32_t offset)
{
    return bigEndian16(headerBytes(header, offset) + 14);
}

bool ETC1::isValidPKM(const ByteBuffer& header, int32_t offset)
{
    const uint8_t* h = headerBytes(header, offset);
    // The header opens with the six characters "PKM 10", followed by a 16-bit field that must be
    // 0.
    if (std::memcmp(h, "PKM 10", 6) != 0 || bigEndian16(h + 6) != 0)
    {
        return false;
    }
    const int paddedWidth = bigEndian16(h + 8);
    const int paddedHeight = bigEndian16(h + 10);
    const int width = bigEndian16(h + 12);
    const int height = bigEndian16(h + 14);
    // The padded size may exceed the real one by at most 3: a width of 5 accepts a padded width of
    // 8 but not 9.
    return width <= paddedWidth && paddedWidth <= width + 3 && height <= paddedHeight &&
           paddedHeight <= height + 3;
}

void ETC1::formatHeader(ByteBuffer& header, int32_t offset, int32_t width, int32_t height)
{
    // Goes through headerBytes for its bounds check. Casting const away is allowed because the
    // buffer was passed in as mutable.
    auto* h = const_cast<uint8_t*>(headerBytes(header, offset));
    std::memcpy(h, "PKM 10", 6);
    putBigEndian16(h + 6, 0);
    // Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
    putBigEndian16(h + 8, (width + 3) & ~3);
    putBigEndian16(h + 10, (height + 3) & ~3);
    putBigEndian16(h + 12, width);
    putBigEndian16(h + 14, height);
}

// Decodes between plain buffers. All range checks come first, because the loops below work on raw
// pointers.
void ETC1::decodeImage(const ByteBuffer& compressed, int32_t offset, ByteBuffer& decoded,
                       int32_t decodedOffset, int32_t width, int32_t height, int32_t pixelSize)
{
    if (pixelSize != 2 && pixelSize != 3)
    {
        throw ZidRuntimeException("Can only handle RGB565 or RGB888 images");
    }
    if (offset < 0 || offset > compressed.capacity())
    {
        throw ZidRuntimeException("ETC1 data offset " + std::to_string(offset) + " outside its buffer");
    }
    // Has to precede the size calculation below: it refuses negative dimensions, and by tying them
    // to the bytes present it keeps the 64-bit product from overflowing.
    checkBlockBytes(static_cast<int64_t>(compressed.capacity()) - offset, width, height);
    const int64_t outBytes = static_cast<int64_t>(width) * height * pixelSize;
    if (decodedOffset < 0 || static_cast<int64_t>(decodedOffset) + outBytes > decoded.capacity())
    {
        throw ZidRuntimeException("ETC1 output of " + std::to_string(outBytes) + " bytes at " +
                                  std::to_string(decodedOffset) + " exceeds a buffer of " +
                                  std::to_string(decoded.capacity()) + " bytes");
    }
    const auto* in = static_cast<const uint8_t*>(compressed.address()) + offset;
    auto* out = static_cast<uint8_t*>(decoded.address()) + decodedOffset;
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(pixelSize);
    std::array<uint8_t, 48> texels{};
    for (int32_t by = 0; by < height; by += 4)
    {
        for (int32_t bx = 0; bx < width; bx += 4)
        {
            decodeBlock(std::span<const uint8_t, 8>(in, 8), texels);
            in += ENCODED_BLOCK_SIZE;
            // Crops blocks that reach past the edge: at width 5 the block at bx = 4 writes one
            // column. Its full eight bytes are still consumed.
            const int32_t rows = std::min(4, height - by);
            const int32_t columns = std::min(4, width - bx);
            for (int32_t y = 0; y < rows; ++y)
            {
                uint8_t* row =
                    out + static_cast<size_t>(by + y) * stride + static_cast<size_t>(bx) * pixelSize;
                for (int32_t x = 0; x < columns; ++x)
                {
                    const uint8_t* t = &texels[static_cast<size_t>((y * 4 + x) * 3)];
                    if (pixelSize == 3)
                    {
                        std::memcpy(row + x * 3, t, 3);
                    }
                    else
                    {
                        // Drops the low bits of each channel: (255, 128, 8) becomes 31, 32 and 1,
                        // packed as 64513.
                        const auto v =
                            static_cast<uint16_t>(((t[0] >> 3) << 11) | ((t[1] >> 2) << 5) | (t[2] >> 3));
                        // Copied bytewise because an odd decodedOffset leaves the row unaligned
                        // for 16-bit writes. The value is stored in the machine's own byte order.
                        std::memcpy(row + x * 2, &v, 2);
                    }
                }
            }
        }
    }
}

// The first word holds the base colours, two table numbers and two mode bits; the second holds a
// 2-bit index for each texel. Every bit pattern decodes to something, so there is no failure
// result.
void ETC1::decodeBlock(std::span<const uint8_t, 8> block, std::span<uint8_t, 48> rgb) noexcept
{
    const uint32_t high = bigEndian32(block.data());
    const uint32_t low = bigEndian32(block.data() + 4);
    const bool flip = (high & 1u) != 0;
    std::array<int, 3> base1{};
    std::array<int, 3> base2{};
    if ((high & 2u) != 0)
    {
        for (size_t c = 0; c < 3; ++c)
        {
            // The 5-bit bases sit at bits 27, 19 and 11 for red, green and blue, each with its
            // 3-bit difference directly below. A base of 10 with difference bits 7 (-1) gives a
            // second base of 9, so the channel values are 82 and 74.
            const int shift = 27 - static_cast<int>(c) * 8;
            const int b = static_cast<int>((high >> shift) & 31u);
            const int d = signed3(static_cast<int>((high >> (shift - 3)) & 7u));
            base1[c] = expand5(b);
            // Sums outside 0..31 are not valid ETC1; they wrap instead of reading anything else.
            base2[c] = expand5((b + d) & 31);
        }
    }
    else
    {
        for (size_t c = 0; c < 3; ++c)
        {
            // Here both bases are independent 4-bit values, the first at bits 28, 20 and 12 and
            // the second four bits lower.
            const int shift = 28 - static_cast<int>(c) * 8;
            base1[c] = expand4(static_cast<int>((high >> shift) & 15u));
            base2[c] = expand4(static_cast<int>((high >> (shift - 4)) & 15u));
        }
    }
    const int table1 = static_cast<int>((high >> 5) & 7u);
    const int table2 = static_cast<int>((high >> 2) & 7u);
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 4; ++x)
        {
            const int k = x * 4 + y;
            // The index is split over two halves of the word: its high bit is at 16 + k and its
            // low bit at k. Texel x = 1, y = 2 has k = 6 and uses bits 22 and 6.
            const int index = static_cast<int>((((low >> (16 + k)) & 1u) << 1) | ((low >> k) & 1u));
            const bool second = inSecond(flip, x, y);
            const int m = modifier(second ? table2 : table1, index);
            const std::array<int, 3>& base = second ? base2 : base1;
            for (size_t c = 0; c < 3; ++c)
            {
                rgb[static_cast<size_t>((y * 4 + x) * 3) + c] = static_cast<uint8_t>(clampByte(base[c] + m));
            }
        }
    }
}

// Tries both splits, each with independent 4-bit bases and with 5-bit bases plus a difference, and
// keeps the candidate with the least squared error. The bases are only the quantised averages;
// neighbouring base colours are not searched.
void ETC1::encodeBlock(std::span<const uint8_t, 48> rgb, std::span<uint8_t, 8> block) noexcept
{
    int bestError = std::numeric_limits<int>::max();
    uint32_t bestHigh = 0;
    uint32_t bestLow = 0;
    for (int flip = 0; flip < 2; ++flip)
    {
        const std::array<int, 3> avg1 = average(rgb, flip != 0, false);
        const std::array<int, 3> avg2 = average(rgb, flip != 0, true);
        for (int differential = 0; differential < 2; ++differential)
        {
            std::array<int, 3> q1{};
            std::array<int, 3> q2{};
            std::array<int, 3> base1{};
            std::array<int, 3> base2{};
            bool representable = true;
            for (size_t c = 0; c < 3; ++c)
            {
                if (differential != 0)
                {
                    q1[c] = quantize(avg1[c], 31);
                    q2[c] = quantize(avg2[c], 31);
                    const int d = q2[c] - q1[c];
                    // The difference must fit a 3-bit two's complement field. The independent mode
                    // has no such limit, so each split yields at least one candidate.
                    if (d < -4 || d > 3)
                    {
                        representable = false;
                    }
                    base1[c] = expand5(q1[c]);
                    base2[c] = expand5(q2[c]);
                }
                else
                {
                    q1[c] = quantize(avg1[c], 15);
                    q2[c] = quantize(avg2[c], 15);
                    base1[c] = expand4(q1[c]);
                    base2[c] = expand4(q2[c]);
                }
            }
            if (!representable)
            {
                continue;
            }
            const SubblockFit fit1 = fitSubblock(rgb, flip != 0, false, base1);
            const SubblockFit fit2 = fitSubblock(rgb, flip != 0, true, base2);
            const int error = fit1.error + fit2.error;
            // A tie keeps the earlier candidate, so independent bases win over differential ones
            // and the unflipped split over the flipped one.
            if (error >= bestError)
            {
                continue;
            }
            bestError = error;
            uint32_t high = 0;
            for (size_t c = 0; c < 3; ++c)
            {
                if (differential != 0)
                {
                    const int shift = 27 - static_cast<int>(c) * 8;
                    high |= static_cast<uint32_t>(q1[c]) << shift;
                    // The mask turns a negative difference into its 3-bit form, for example -1
                    // into 7, and keeps its sign bits out of the neighbouring fields.
                    high |= static_cast<uint32_t>((q2[c] - q1[c]) & 7) << (shift - 3);
                }
                else
                {
                    const int shift = 28 - static_cast<int>(c) * 8;
                    high |= static_cast<uint32_t>(q1[c]) << shift;
                    high |= static_cast<uint32_t>(q2[c]) << (shift - 4);
                }
            }
            // These shifts mirror the ones in decodeBlock; the two have to change together.
            high |= static_cast<uint32_t>(fit1.table) << 5;
            high |= static_cast<uint32_t>(fit2.table) << 2;
            high |= static_cast<uint32_t>(differential) << 1;
            high |= static_cast<uint32_t>(flip);
            uint32_t low = 0;
            for (int y = 0; y < 4; ++y)
            {
                for (int x = 0; x < 4; ++x)
                {
                    const int k = x * 4 + y;
                    // Each fit holds valid indices only for its own half, so the texel's position
                    // decides which one is read.
                    const int index = inSecond(flip != 0, x, y) ? fit2.indices[static_cast<size_t>(k)]
                                                                : fit1.indices[static_cast<size_t>(k)];
                    low |= static_cast<uint32_t>((index >> 1) & 1) << (16 + k);
                    low |= static_cast<uint32_t>(index & 1) << k;
                }
            }
            bestHigh = high;
            bestLow = low;
        }
    }
    putBigEndian32(block.data(), bestHigh);
    putBigEndian32(block.data() + 4, bestLow);
}

} // namespace zid
