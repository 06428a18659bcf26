#pragma once

// Where a texture's image comes from: the contract that says whether the image comes as a pixmap
// or uploads itself, whether it must be prepared first, its size and format, whether mip maps are
// wanted and whether the texture can be re-created from it (file-based data). The factory picks
// an implementation by file name. Main thread only.
//
// Errors of the contract's misuse are ZidRuntimeException with the messages given below.

#include "graphics/Pixmap.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zid
{

class FileHandle;

class TextureData
{
public:
    enum class TextureDataType
    {
        // The data hands over a pixmap that the texture uploads.
        Pixmap,
        // The data uploads itself (compressed files).
        Custom,
    };

    TextureData() = default;
    virtual ~TextureData() = default;
    TextureData(const TextureData&) = delete;
    TextureData& operator=(const TextureData&) = delete;

    virtual TextureDataType getType() const = 0;
    // Whether the image is ready to be consumed.
    virtual bool isPrepared() const = 0;
    // Makes the image ready (may read the file); called only when isPrepared() is false.
    virtual void prepare() = 0;
    // For type Pixmap: hands over the image. The reference stays valid until the next prepare or
    // consume, or until the data goes away; whether the texture disposes it says disposePixmap().
    virtual Pixmap& consumePixmap() = 0;
    // Whether the texture must dispose the consumed pixmap after uploading it.
    virtual bool disposePixmap() = 0;
    // For type Custom: uploads the image to the texture bound to `target`.
    virtual void consumeCustomData(int32_t target) = 0;
    virtual int32_t getWidth() const = 0;
    virtual int32_t getHeight() const = 0;
    // The format the texture is uploaded in; a consumed pixmap in another format is converted.
    virtual Pixmap::Format getFormat() const = 0;
    virtual bool useMipMaps() const = 0;
    // Whether the texture could be re-created from this data (file-based data).
    virtual bool isManaged() const = 0;
    // The text form; by default a generic identity text ("TextureData@" + hexadecimal address).
    virtual std::u16string toString() const;

    class Factory
    {
    public:
        Factory() = delete;

        // By the file's name, case-sensitive: ".cim" → FileTextureData of PixmapIO::readCIM;
        // ".etc1" → ETC1TextureData; ".ktx" or ".zktx" → KTXTextureData (the format is not
        // passed to either); anything else → FileTextureData of the decoded image (decoded now).
        // A missing format means the decoded image's own. Decoding errors pass unchanged
        // ("Couldn't load file: " + path, "Couldn't read Pixmap from file '" + path + "'").
        static std::unique_ptr<TextureData>
        loadFromFile(const FileHandle& file, std::optional<Pixmap::Format> format, bool useMipMaps);
    };
};

} // namespace zid
