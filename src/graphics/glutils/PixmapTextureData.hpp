#pragma once

// Texture data of a pixmap in memory: always prepared, never changing. The caller's pixmap is
// referred to, not owned (unless handed over as a unique_ptr); width, height and format are taken
// at construction, so they keep answering after the caller disposed the pixmap. Main thread only.

#include "graphics/TextureData.hpp"

#include <memory>
#include <optional>

namespace zid
{

class PixmapTextureData : public TextureData
{
public:
    // A missing format means the pixmap's own. The pixmap must outlive the data's uploads.
    PixmapTextureData(Pixmap& pixmap, std::optional<Pixmap::Format> format, bool useMipMaps,
                      bool disposePixmap, bool managed = false);
    // The data owns the pixmap object (its native memory is released by dispose as usual).
    PixmapTextureData(std::unique_ptr<Pixmap> pixmap, std::optional<Pixmap::Format> format, bool useMipMaps,
                      bool disposePixmap, bool managed = false);

    TextureDataType getType() const override { return TextureDataType::Pixmap; }
    bool isPrepared() const override { return true; }
    // Throws "prepare() must not be called on a PixmapTextureData instance as it is already
    // prepared.".
    void prepare() override;
    // The same pixmap every time.
    Pixmap& consumePixmap() override { return *pixmap; }
    bool disposePixmap() override { return disposePixmap_; }
    // Throws "This TextureData implementation does not upload data itself".
    void consumeCustomData(int32_t target) override;
    int32_t getWidth() const override { return width; }
    int32_t getHeight() const override { return height; }
    Pixmap::Format getFormat() const override { return format; }
    bool useMipMaps() const override { return useMipMaps_; }
    bool isManaged() const override { return managed; }

private:
    std::unique_ptr<Pixmap> owned;
    Pixmap* pixmap;
    Pixmap::Format format;
    int32_t width;
    int32_t height;
    bool useMipMaps_;
    bool disposePixmap_;
    bool managed;
};

} // namespace zid
