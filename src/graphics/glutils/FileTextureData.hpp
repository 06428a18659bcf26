#pragma once

// Texture data of an image file (PNG, JPEG, BMP) or a CIM file, decoded into a pixmap. The
// factory decodes the file once and hands the pixmap in; prepare only marks it ready, and the file
// is read again only when the data is prepared after its pixmap was consumed (the texture
// disposes every consumed pixmap after the upload). Managed. Main thread only.

#include "graphics/TextureData.hpp"

#include <memory>
#include <optional>
#include <string>

namespace zid
{

class FileTextureData : public TextureData
{
public:
    // Copies the handle. With a pixmap, width and height are its size and a missing format
    // becomes its format; the data owns the pixmap until it is consumed.
    FileTextureData(const FileHandle& file, std::optional<Pixmap> pixmap,
                    std::optional<Pixmap::Format> format, bool useMipMaps);
    ~FileTextureData() override;

    TextureDataType getType() const override { return TextureDataType::Pixmap; }
    bool isPrepared() const override { return prepared; }
    // Throws "Already prepared" when prepared. Without a pixmap (consumed before) reads the file
    // again (readCIM for the extension "cim", else the image decoder) and takes its size, and its
    // format when none was requested; decoding errors pass unchanged.
    void prepare() override;
    // Throws "Call prepare() before calling getPixmap()" when not prepared. Marks the data not
    // prepared and hands the pixmap over; it stays valid (and owned here) until the next prepare.
    Pixmap& consumePixmap() override;
    bool disposePixmap() override { return true; }
    // Throws "This TextureData implementation does not upload data itself".
    void consumeCustomData(int32_t target) override;
    int32_t getWidth() const override { return width; }
    int32_t getHeight() const override { return height; }
    // The requested format, else the decoded pixmap's (RGBA8888 before anything was decoded).
    Pixmap::Format getFormat() const override;
    bool useMipMaps() const override { return useMipMaps_; }
    bool isManaged() const override { return true; }
    // The file's path.
    std::u16string toString() const override;

    const FileHandle& getFileHandle() const noexcept { return *file; }

private:
    std::unique_ptr<FileHandle> file;
    int32_t width = 0;
    int32_t height = 0;
    std::optional<Pixmap::Format> format;
    // The decoded image waiting to be consumed.
    std::optional<Pixmap> pixmap;
    // The last consumed image; kept so that the reference handed out stays valid.
    std::optional<Pixmap> consumed;
    bool useMipMaps_ = false;
    bool prepared = false;
};

} // namespace zid
