/*
 * Loads a texture container in two stages. Preparation unpacks the file if needed, works out its
 * byte order, reads the header fields and walks the levels to prove that their images fit, then
 * copies the bytes to native memory. The upload refuses kinds and targets it can't handle, walks
 * the same layout again without bounds checks of its own, and frees the bytes at the end. The two
 * walks must therefore agree on the padding and on the order of levels and faces. While uploading,
 * two scope guards put back the GL unpack alignment and release the data, even on an exception.
 */
#include "graphics/glutils/KTXTextureData.hpp"

#include "Zid.hpp"
#include "files/FileHandle.hpp"
#include "graphics/GL20.hpp"
#include "graphics/glutils/CountedGzip.hpp"
#include "graphics/glutils/ETC1.hpp"
#include "graphics/glutils/GLCapabilities.hpp"
#include "utils/BufferUtils.hpp"
#include "utils/Errors.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace zid
{

namespace
{
constexpr std::array<uint8_t, 12> IDENTIFIER = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31,
                                                0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
// 12 identifier bytes and 13 words of 4 bytes, the last at offset 60; the key/value data follow.
constexpr int32_t HEADER_SIZE = 64;
// The six face targets have consecutive values in GL, so a face index is added to or subtracted
// from the first.
constexpr int32_t CUBE_FACE_FIRST = GL20::GL_TEXTURE_CUBE_MAP_POSITIVE_X;
constexpr int32_t CUBE_FACE_LAST = GL20::GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;

// Builds the word by shifts, so neither the host's byte order nor the alignment of p matters. The
// bytes 04 03 02 01 give 0x04030201 when read big-endian and 0x01020304 otherwise.
uint32_t readWord(const uint8_t* p, bool bigEndian) noexcept
{
    if (bigEndian)
    {
        return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
               (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
    }
    return (static_cast<uint32_t>(p[3]) << 24) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[1]) << 8) | static_cast<uint32_t>(p[0]);
}

// Rounds up to a multiple of 4: 10 becomes 13, then 12 once the low two bits are cleared, while 8
// stays 8. The 64-bit sum keeps sizes near 2^32 from wrapping to 0.
int64_t paddedSize(uint32_t imageSize) noexcept
{
    return (static_cast<int64_t>(imageSize) + 3) & ~int64_t{3};
}

[[noreturn]] void endsEarly(const std::string& what, int64_t needed, size_t present)
{
    throw ZidRuntimeException("KTX data ends early: " + what + " needs " + std::to_string(needed) +
                              " bytes, the file holds " + std::to_string(present));
}

std::string hex(int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
    return text;
}

// The length test comes first, since the subtraction would wrap for a text shorter than the
// suffix.
bool endsWith(std::u16string_view text, std::u16string_view suffix) noexcept
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
} // namespace

KTXTextureData::KTXTextureData(const FileHandle& fileHandle, bool genMipMaps)
    : file(fileHandle.copy()), useMipMaps_(genMipMaps)
{
}

KTXTextureData::~KTXTextureData()
{
    // Native memory, not a GL object: safe to release here.
    release();
}

void KTXTextureData::release()
{
    if (compressedData)
    {
        BufferUtils::disposeUnsafeByteBuffer(*compressedData);
        // Dropping the pointer makes isPrepared false again and turns a second release into a
        // no-op.
        compressedData.reset();
    }
}

void KTXTextureData::prepare()
{
    if (compressedData)
    {
        throw ZidRuntimeException("Already prepared");
    }
    if (!file)
    {
        throw ZidRuntimeException("Need a file to load from");
    }
    if (endsWith(file->name(), u".zktx"))
    {
        std::vector<uint8_t> bytes;
        try
        {
            bytes = detail::readCountedGzip(file->readBytes());
        }
        catch (const std::exception&)
        {
            throw ZidRuntimeException(u"Couldn't load zktx file '" + file->toString() + u"'",
                                      std::current_exception());
        }
        // Outside the try block, so a header error keeps its own message instead of being wrapped
        // as a failed load.
        readHeader(bytes, true);
    }
    else
    {
        readHeader(file->readBytes(), false);
    }
}

void KTXTextureData::readHeader(const std::vector<uint8_t>& bytes, bool zipped)
{
    // A zipped file's payload is read in the platform's order (little-endian), a plain file
    // big-endian, until the endianness field says otherwise.
    bool order = !zipped;
    const size_t present = bytes.size();
    // Compared byte by byte, so a short file with a wrong byte is reported as an invalid header,
    // and one that matches as far as it goes is reported as ending early.
    for (size_t i = 0; i < IDENTIFIER.size(); ++i)
    {
        if (i >= present)
        {
            endsEarly("the identifier", static_cast<int64_t>(IDENTIFIER.size()), present);
        }
        if (bytes[i] != IDENTIFIER[i])
        {
            throw ZidRuntimeException("Invalid KTX Header");
        }
    }
    if (present < static_cast<size_t>(HEADER_SIZE))
    {
        endsEarly("the header", HEADER_SIZE, present);
    }
    // Read in the assumed order: 0x04030201 confirms it, while 0x01020304 is the same mark
    // reversed, so the order is switched for the fields and level sizes that follow.
    const uint32_t endianness = readWord(bytes.data() + 12, order);
    if (endianness == 0x01020304u)
    {
        order = !order;
    }
    else if (endianness != 0x04030201u)
    {
        throw ZidRuntimeException("Invalid KTX Header");
    }
    const auto field = [&](int32_t offset)
    { return static_cast<int32_t>(readWord(bytes.data() + offset, order)); };
    glType = field(16);
    glTypeSize = field(20);
    glFormat = field(24);
    glInternalFormat = field(28);
    glBaseInternalFormat = field(32);
    pixelWidth = field(36);
    pixelHeight = field(40);
    pixelDepth = field(44);
    numberOfArrayElements = field(48);
    numberOfFaces = field(52);
    numberOfMipmapLevels = field(56);
    // A count of 0 stands for one stored level with the rest to be generated after the upload,
    // whatever the constructor was told.
    if (numberOfMipmapLevels == 0)
    {
        numberOfMipmapLevels = 1;
        useMipMaps_ = true;
    }
    // Kept unsigned and added in 64 bits, so a length with its top bit set can't turn negative and
    // pass the check below.
    const uint32_t keyValueBytes = readWord(bytes.data() + 60, order);
    const int64_t firstLevel = HEADER_SIZE + static_cast<int64_t>(keyValueBytes);
    if (firstLevel > static_cast<int64_t>(present) || firstLevel > INT32_MAX)
    {
        endsEarly("the key/value data", firstLevel, present);
    }
    imagePos = static_cast<int32_t>(firstLevel);

    // Every level's images must lie in the bytes present before anything is kept; the upload
    // then reads only checked spans.
    const auto faces = static_cast<uint32_t>(numberOfFaces);
    int64_t end = firstLevel;
    // A count with its sign bit set is taken as a large unsigned one. The loop still ends, because
    // each level uses up at least the 4 bytes of its size word.
    for (int64_t level = 0; level < static_cast<uint32_t>(numberOfMipmapLevels); ++level)
    {
        if (end + 4 > static_cast<int64_t>(present))
        {
            endsEarly("the size of level " + std::to_string(level), end + 4, present);
        }
        const int64_t padded = paddedSize(readWord(bytes.data() + end, order));
        end += 4;
        const int64_t left = static_cast<int64_t>(present) - end;
        // Divides instead of multiplying, as faces * padded could overflow. With 70 bytes left and
        // 6 faces of 12, 70 / 12 is 5, so the level is refused. Empty images skip the test, which
        // would divide by 0.
        if (padded != 0 && static_cast<int64_t>(faces) > left / padded)
        {
            // Sizes read from the file can reach 2^64: the figure in the message saturates.
            const int64_t room = INT64_MAX - end;
            const int64_t needed = static_cast<int64_t>(faces) > room / padded
                                       ? INT64_MAX
                                       : end + padded * static_cast<int64_t>(faces);
            endsEarly("level " + std::to_string(level), needed, present);
        }
        end += padded * static_cast<int64_t>(faces);
    }
    const size_t kept = zipped ? present : static_cast<size_t>(end);
    bigEndian = order;
    // Allocated only after the checks have passed, because a non-null buffer is what marks the
    // data as prepared.
    compressedData = BufferUtils::newUnsafeByteBuffer(static_cast<int32_t>(kept));
    std::memcpy(compressedData->address(), bytes.data(), kept);
}

Pixmap& KTXTextureData::consumePixmap()
{
    throw ZidRuntimeException("This TextureData implementation does not return a Pixmap");
}

bool KTXTextureData::disposePixmap()
{
    throw ZidRuntimeException("This TextureData implementation does not return a Pixmap");
}

Pixmap::Format KTXTextureData::getFormat() const
{
    throw ZidRuntimeException("This TextureData implementation directly handles texture formats.");
}

void KTXTextureData::consumeCustomData(int32_t target)
{
    if (!compressedData)
    {
        throw ZidRuntimeException("Call prepare() before calling consumeCompressedData()");
    }
    bool compressed = false;
    // A zero type or format marks compressed images. If just one is zero, the sum equals the other
    // and the mix is refused.
    if (glType == 0 || glFormat == 0)
    {
        if (glType + glFormat != 0)
        {
            throw ZidRuntimeException("either both or none of glType, glFormat must be zero");
        }
        compressed = true;
    }
    // Derived from the header: no height leaves 1, a depth gives 3, and array elements give 4, a
    // value that merely has to fail the test for 2 below.
    int dimensions = 1;
    int32_t fileTarget = GL20::GL_TEXTURE_2D;
    if (pixelHeight > 0)
    {
        dimensions = 2;
    }
    if (pixelDepth > 0)
    {
        dimensions = 3;
    }
    bool cube = false;
    if (numberOfFaces == 6)
    {
        if (dimensions != 2)
        {
            throw ZidRuntimeException("cube map needs 2D faces");
        }
        cube = true;
        fileTarget = GL20::GL_TEXTURE_CUBE_MAP;
    }
    else if (numberOfFaces != 1)
    {
        throw ZidRuntimeException("numberOfFaces must be either 1 or 6");
    }
    if (numberOfArrayElements > 0)
    {
        if (cube)
        {
            throw ZidRuntimeException("No API for 3D and cube arrays yet");
        }
        dimensions = 4;
    }
    if (dimensions != 2)
    {
        throw ZidRuntimeException(
            "Unsupported texture format (only 2D texture are supported in Velmora for the time being)");
    }
    // A file with a single face may also go to one side of a cube map, so face targets are
    // accepted for plain 2D files too.
    const bool faceTarget = target >= CUBE_FACE_FIRST && target <= CUBE_FACE_LAST;
    // The face uploaded alone, or -1 for every face.
    int32_t singleFace = -1;
    if (cube)
    {
        if (target != GL20::GL_TEXTURE_CUBE_MAP)
        {
            if (!faceTarget)
            {
                throw ZidRuntimeException("You must specify either GL_TEXTURE_CUBE_MAP to bind all 6 faces "
                                          "of the cube or the requested "
                                          "face GL_TEXTURE_CUBE_MAP_POSITIVE_X and followings.");
            }
            // GL_TEXTURE_CUBE_MAP_NEGATIVE_X, for instance, gives 1, the second image of each
            // level.
            singleFace = target - CUBE_FACE_FIRST;
        }
    }
    else if (target != fileTarget && !faceTarget)
    {
        throw ZidRuntimeException("Invalid target requested : 0x" + hex(target) + ", expecting : 0x" +
                                  hex(fileTarget));
    }

    // From here on the buffer is released however the upload ends.
    std::shared_ptr<ByteBuffer> bytes = compressedData;
    // The release also resets the prepared state, so another upload needs a new prepare.
    struct Release
    {
        KTXTextureData& data;
        ~Release() { data.release(); }
    } releaseAfter{*this};

    const std::shared_ptr<IntBuffer> previous = BufferUtils::newIntBuffer(16);
    Zid::gl->glGetIntegerv(GL20::GL_UNPACK_ALIGNMENT, *previous);
    // The levels go up under an alignment of 4; whatever was in force before is put back when
    // they are done, also when an image is refused half way (the ETC1 fallback switches to 1 for
    // its tightly packed rows, so then 4 is put back). 0: nothing to put back.
    const int32_t previousAlignment = previous->get(0);
    int32_t restoreTo = 0;
    // Holds a reference, so it acts on the value restoreTo has when the scope ends, not on the 0
    // it starts with.
    struct Restore
    {
        int32_t& alignment;
        ~Restore()
        {
            if (alignment != 0)
            {
                Zid::gl->glPixelStorei(GL20::GL_UNPACK_ALIGNMENT, alignment);
            }
        }
    } restoreOnError{restoreTo};
    if (previousAlignment != 4)
    {
        Zid::gl->glPixelStorei(GL20::GL_UNPACK_ALIGNMENT, 4);
        restoreTo = previousAlignment;
    }
    // Without the extension GL can't take these blocks, so each image is decoded to RGB888 before
    // its upload.
    const bool decodeEtc1 =
        compressed && glInternalFormat == ETC1::ETC1_RGB8_OES &&
        !GLCapabilities::current().supportsExtension(u"GL_OES_compressed_ETC1_RGB8_texture");
    const auto* base = static_cast<const uint8_t*>(bytes->address());
    int32_t pos = imagePos;
    const auto faces = numberOfFaces;
    for (int32_t level = 0; level < numberOfMipmapLevels; ++level)
    {
        // Each level halves the size but never goes below 1: 16 x 4 at level 3 is 2 x 1. From
        // level 31 on the answer is 1 without a shift, since shifting an int32_t by 32 or more is
        // undefined.
        const int32_t width = level >= 31 ? 1 : std::max(1, pixelWidth >> level);
        const int32_t height = level >= 31 ? 1 : std::max(1, pixelHeight >> level);
        const uint32_t imageSize = readWord(base + pos, bigEndian);
        // The position advances by the padded size, while the compressed upload is told the stored
        // one: an image of 10 bytes is passed as 10 and stepped over as 12.
        const auto padded = static_cast<int32_t>(paddedSize(imageSize));
        pos += 4;
        // The step sits in the loop header so that the continue statements below advance as well.
        // For single face 2 with 12-byte images, the two skipped faces move pos on by 24.
        for (int32_t face = 0; face < faces; ++face, pos += padded)
        {
            if (singleFace >= 0 && face != singleFace)
            {
                continue;
            }
            int32_t faceTargetOut = target;
            if (cube && singleFace < 0)
            {
                faceTargetOut = CUBE_FACE_FIRST + face;
            }
            if (decodeEtc1)
            {
                // The face gets a buffer of its own, handed over to the ETC1 data, so the limit
                // and position of the prepared bytes aren't touched.
                std::shared_ptr<ByteBuffer> blocks = BufferUtils::newUnsafeByteBuffer(padded);
                std::memcpy(blocks->address(), base + pos, static_cast<size_t>(padded));
                ETC1::ETC1Data etc1(width, height, std::move(blocks), 0);
                Pixmap pixmap = ETC1::decodeImage(etc1, Pixmap::Format::RGB888);
                // Decoded rows are tightly packed (3 bytes a texel).
                const int32_t restoreAfterLevels = restoreTo;
                // Arms the guard for the time the alignment is 1. If it was 4 at first, restoreTo
                // goes from 0 to 4 and back to 0; if it was 8, it stays 8 throughout.
                if (restoreTo == 0)
                {
                    restoreTo = 4;
                }
                // A row 2 texels wide has 6 bytes; under an alignment of 4, GL would step 8 bytes
                // to the next row.
                Zid::gl->glPixelStorei(GL20::GL_UNPACK_ALIGNMENT, 1);
                Zid::gl->glTexImage2D(faceTargetOut, level, pixmap.getGLInternalFormat(), pixmap.getWidth(),
                                      pixmap.getHeight(), 0, pixmap.getGLFormat(), pixmap.getGLType(),
                                      pixmap.getPixels().get());
                Zid::gl->glPixelStorei(GL20::GL_UNPACK_ALIGNMENT, 4);
                restoreTo = restoreAfterLevels;
                pixmap.dispose();
                continue;
            }
            // Frames this face alone: pos 68 with 12 padded bytes spans 68 up to 80.
            bytes->limit(pos + padded);
            bytes->position(pos);
            if (compressed)
            {
                Zid::gl->glCompressedTexImage2D(faceTargetOut, level, glInternalFormat, width, height, 0,
                                                static_cast<int32_t>(imageSize), bytes.get());
            }
            else
            {
                Zid::gl->glTexImage2D(faceTargetOut, level, glInternalFormat, width, height, 0, glFormat,
                                      glType, bytes.get());
            }
            bytes->limit(bytes->capacity());
        }
    }
    if (restoreTo != 0)
    {
        Zid::gl->glPixelStorei(GL20::GL_UNPACK_ALIGNMENT, restoreTo);
        // Disarms the guard, which would otherwise set the alignment a second time.
        restoreTo = 0;
    }
    if (useMipMaps_)
    {
        // Generation works on a whole texture, so an upload to a single face names the cube map
        // here.
        Zid::gl20->glGenerateMipmap(cube || faceTarget ? GL20::GL_TEXTURE_CUBE_MAP : GL20::GL_TEXTURE_2D);
    }
}

} // namespace zid
