#pragma once

// Texture data of a .etc1 file: the blocks go to the GL unchanged when the context offers
// "GL_OES_compressed_ETC1_RGB8_texture", else they are decoded into an RGB565 pixmap that is
// uploaded instead. Every preparation reads the file again; each upload frees the compressed
// bytes. Managed. Main thread only.

#include "graphics/TextureData.hpp"
#include "graphics/glutils/ETC1.hpp"

#include <memory>

namespace zid
{

class ETC1TextureData : public TextureData
{
public:
    // Copies the handle; nothing is read yet.
    ETC1TextureData(const FileHandle& file, bool useMipMaps);
    // Data already read; it can be uploaded once ("Can only load once from ETC1Data" afterwards).
    ETC1TextureData(std::unique_ptr<ETC1::ETC1Data> encodedImage, bool useMipMaps);
    ~ETC1TextureData() override;

    TextureDataType getType() const override { return TextureDataType::Custom; }
    bool isPrepared() const override { return prepared; }
    // Throws "Already prepared" when prepared, "Can only load once from ETC1Data" without a file
    // or data; the file's errors pass unchanged.
    void prepare() override;
    // Throws "This TextureData implementation does not return a Pixmap".
    Pixmap& consumePixmap() override;
    bool disposePixmap() override;
    // Throws "Call prepare() before calling consumeCompressedData()" when not prepared, the
    // decoder's errors when the blocks do not cover the image; frees the data in every case once
    // prepared.
    void consumeCustomData(int32_t target) override;
    int32_t getWidth() const override { return width; }
    int32_t getHeight() const override { return height; }
    Pixmap::Format getFormat() const override { return Pixmap::Format::RGB565; }
    bool useMipMaps() const override { return useMipMaps_; }
    bool isManaged() const override { return true; }

private:
    std::unique_ptr<FileHandle> file;
    std::unique_ptr<ETC1::ETC1Data> data;
    bool useMipMaps_;
    int32_t width = 0;
    int32_t height = 0;
    bool prepared = false;
};

} // namespace zid
