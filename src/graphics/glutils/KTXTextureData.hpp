#pragma once

// Texture data of a KTX 1.1 file, plain (".ktx") or gzip-compressed (".zktx": a big-endian
// 32-bit count N and N bytes of a KTX file). Preparation reads the file into native memory and
// checks the header and every level's image sizes against the bytes present; the upload walks
// levels and faces into glCompressedTexImage2D or glTexImage2D, decoding ETC1 images when the
// context lacks the ETC1 extension. Only 2-D textures and cube maps. Managed. Main thread only.
//
// Every failure is a ZidRuntimeException. A preparation that failed leaves the data unprepared,
// so it can be prepared again.

#include "graphics/TextureData.hpp"
#include "utils/Buffers.hpp"

#include <memory>
#include <vector>

namespace zid
{

class KTXTextureData : public TextureData
{
public:
    // Copies the handle; sizes -1; nothing is read yet.
    KTXTextureData(const FileHandle& file, bool genMipMaps);
    ~KTXTextureData() override;

    TextureDataType getType() const override { return TextureDataType::Custom; }
    bool isPrepared() const override { return compressedData != nullptr; }
    // Throws "Already prepared"; "Couldn't load zktx file '" + path + "'" with the cause for an
    // unreadable or corrupt ".zktx" file; the file handle's error for a plain file that cannot be
    // read; "Invalid KTX Header" for a wrong identifier or endianness; "KTX data ends early: " +
    // detail when the header, the key/value data or a level's images reach past the bytes present.
    void prepare() override;
    // Throws "This TextureData implementation does not return a Pixmap".
    Pixmap& consumePixmap() override;
    bool disposePixmap() override;
    // Throws "Call prepare() before calling consumeCompressedData()" and the kind and target
    // errors before anything reaches the GL; frees the data once the kind and target are checked.
    void consumeCustomData(int32_t target) override;
    // -1 before the first preparation.
    int32_t getWidth() const override { return pixelWidth; }
    int32_t getHeight() const override { return pixelHeight; }
    // Throws "This TextureData implementation directly handles texture formats.".
    Pixmap::Format getFormat() const override;
    bool useMipMaps() const override { return useMipMaps_; }
    bool isManaged() const override { return true; }

    int32_t getGlType() const noexcept { return glType; }
    int32_t getGlInternalFormat() const noexcept { return glInternalFormat; }
    int32_t getNumberOfFaces() const noexcept { return numberOfFaces; }
    int32_t getNumberOfMipMapLevels() const noexcept { return numberOfMipmapLevels; }

private:
    // Reads and checks the bytes; fills the header fields; the result holds the file from its
    // first byte (cut after the last level for a plain file).
    void readHeader(const std::vector<uint8_t>& bytes, bool zipped);
    void release();

    std::unique_ptr<FileHandle> file;
    int32_t glType = 0;
    int32_t glTypeSize = 0;
    int32_t glFormat = 0;
    int32_t glInternalFormat = 0;
    int32_t glBaseInternalFormat = 0;
    int32_t pixelWidth = -1;
    int32_t pixelHeight = -1;
    int32_t pixelDepth = -1;
    int32_t numberOfArrayElements = 0;
    int32_t numberOfFaces = 0;
    int32_t numberOfMipmapLevels = 0;
    int32_t imagePos = 0;
    std::shared_ptr<ByteBuffer> compressedData;
    bool bigEndian = true;
    bool useMipMaps_;
};

} // namespace zid
