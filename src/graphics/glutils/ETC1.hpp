#pragma once

// The ETC1 RGB8 texture codec (4 x 4 texel blocks of 8 bytes, big-endian bit fields), the PKM
// header that precedes the blocks in a file, and the .etc1 file: one gzip stream holding a
// big-endian 32-bit byte count N and N bytes (PKM header + blocks).
//
// Every decode checks the block bytes present against the image size before it writes a pixel,
// so short or lying data fails with an error instead of reading past its buffer. Main thread
// only (no shared state).

#include "graphics/Pixmap.hpp"
#include "utils/Buffers.hpp"
#include "utils/Disposable.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace zid
{

class FileHandle;

class ETC1
{
public:
    ETC1() = delete;

    static constexpr int32_t PKM_HEADER_SIZE = 16;
    static constexpr int32_t ETC1_RGB8_OES = 0x8D64;
    static constexpr int32_t ENCODED_BLOCK_SIZE = 8;

    // Compressed bytes in native memory with the image size. Owns its buffer until dispose.
    class ETC1Data : public Disposable
    {
    public:
        // Reads a .etc1 file: width and height from the PKM header's image-size fields, data
        // offset 16. Throws ZidRuntimeException "Couldn't load pkm file '" + path + "'" with the
        // cause for an unreadable file, bad gzip data, a negative count, a count that differs
        // from the bytes that follow it, or a payload shorter than the PKM header. Prints the
        // power-of-two warning for sizes that are not powers of two.
        explicit ETC1Data(const FileHandle& pkmFile);
        // Wraps blocks already in a buffer that the data then owns (allocated with
        // BufferUtils::newUnsafeByteBuffer); dataOffset is 16 with a PKM header, else 0. Runs the
        // power-of-two check.
        ETC1Data(int32_t width, int32_t height, std::shared_ptr<ByteBuffer> compressedData,
                 int32_t dataOffset);
        ~ETC1Data() override;
        ETC1Data(const ETC1Data&) = delete;
        ETC1Data& operator=(const ETC1Data&) = delete;

        bool hasPKMHeader() const noexcept { return dataOffset == 16; }
        // Writes the data as a .etc1 file (gzip of N + the bytes from 0 to capacity). Throws
        // ZidRuntimeException "Couldn't write PKM file to '" + path + "'" with the cause.
        void write(const FileHandle& file) const;
        // Frees the buffer; idempotent.
        void dispose() override;
        // "valid" / "invalid" + " pkm [" + w + "x" + h + "], compressed: " + bytes with a header,
        // "raw [" + w + "x" + h + "], compressed: " + bytes without.
        std::u16string toString() const;

        int32_t width;
        int32_t height;
        // Null once disposed.
        std::shared_ptr<ByteBuffer> compressedData;
        int32_t dataOffset;

    private:
        void checkPowerOfTwo() const;
    };

    // 2 for RGB565, 3 for RGB888; ZidRuntimeException "Can only handle RGB565 or RGB888 images"
    // for any other format.
    static int32_t getPixelSize(Pixmap::Format format);
    // Bytes of blocks that cover width x height texels: ceil(w / 4) x ceil(h / 4) x 8 (0 for
    // negative sizes).
    static int64_t getCompressedDataSize(int32_t width, int32_t height) noexcept;

    // Decodes the data into a new RGB565 or RGB888 pixmap owned by the caller. Throws "Can only
    // handle RGB565 or RGB888 images" before anything is allocated, and ZidRuntimeException "ETC1
    // data holds " + n + " bytes, " + m + " needed for " + w + "x" + h when the blocks present do
    // not cover the image.
    static Pixmap decodeImage(const ETC1Data& etc1Data, Pixmap::Format format);
    // Encodes the pixmap (any format; read as RGB) into raw blocks, data offset 0.
    static std::unique_ptr<ETC1Data> encodeImage(const Pixmap& pixmap);
    // As encodeImage, with a PKM header in front (data offset 16).
    static std::unique_ptr<ETC1Data> encodeImagePKM(const Pixmap& pixmap);

    // PKM header fields of header[offset, offset + 16); IndexError when those
    // bytes are not all in the buffer.
    static int32_t getWidthPKM(const ByteBuffer& header, int32_t offset);
    static int32_t getHeightPKM(const ByteBuffer& header, int32_t offset);
    // Magic "PKM ", version "10", type 0, w <= padded w <= w + 3, h <= padded h <= h + 3.
    static bool isValidPKM(const ByteBuffer& header, int32_t offset);
    // Writes a PKM header for the image size into header[offset, offset + 16).
    static void formatHeader(ByteBuffer& header, int32_t offset, int32_t width, int32_t height);

    // Decodes width x height texels from the blocks in compressed[offset, ...) into rows of
    // width x pixelSize bytes at decoded[decodedOffset, ...). Throws ZidRuntimeException when
    // either buffer is too short (nothing written then) or pixelSize is not 2 or 3.
    static void decodeImage(const ByteBuffer& compressed, int32_t offset, ByteBuffer& decoded,
                            int32_t decodedOffset, int32_t width, int32_t height, int32_t pixelSize);

    // One block: 8 bytes to 16 RGB888 texels (row by row: texel (x, y) at (y * 4 + x) * 3).
    static void decodeBlock(std::span<const uint8_t, 8> block, std::span<uint8_t, 48> rgb) noexcept;
    // 16 RGB888 texels (row by row) to the 8 bytes that decode closest among the candidates the
    // encoder tries (both subblock layouts, individual and differential colours, every table).
    static void encodeBlock(std::span<const uint8_t, 48> rgb, std::span<uint8_t, 8> block) noexcept;
};

} // namespace zid
