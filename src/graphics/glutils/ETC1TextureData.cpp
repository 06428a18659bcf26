/*
 * Uploads an ETC1 image to the GL in two steps: prepare() obtains the blocks and their size, then
 * consumeCustomData() sends them to the texture target and frees them. After an upload a
 * file-backed object can be prepared again, since it still has its handle, while one built from
 * ready data cannot.
 */
#include "graphics/glutils/ETC1TextureData.hpp"

#include "Zid.hpp"
#include "files/FileHandle.hpp"
#include "graphics/GL20.hpp"
#include "graphics/glutils/GLCapabilities.hpp"
#include "graphics/glutils/MipMapGenerator.hpp"
#include "utils/Errors.hpp"

#include <utility>

namespace zid
{

ETC1TextureData::ETC1TextureData(const FileHandle& fileHandle, bool mipMaps)
    : file(fileHandle.copy()), useMipMaps_(mipMaps)
{
}

ETC1TextureData::ETC1TextureData(std::unique_ptr<ETC1::ETC1Data> encodedImage, bool mipMaps)
    : data(std::move(encodedImage)), useMipMaps_(mipMaps)
{
}

ETC1TextureData::~ETC1TextureData() = default;

void ETC1TextureData::prepare()
{
    if (prepared)
    {
        throw ZidRuntimeException("Already prepared");
    }
    if (!file && !data)
    {
        throw ZidRuntimeException("Can only load once from ETC1Data");
    }
    // With a file, the data is read anew on each call; if that read throws, prepared stays false
    // and the call can be repeated.
    if (file)
    {
        data = std::make_unique<ETC1::ETC1Data>(*file);
    }
    width = data->width;
    height = data->height;
    prepared = true;
}

Pixmap& ETC1TextureData::consumePixmap()
{
    throw ZidRuntimeException("This TextureData implementation does not return a Pixmap");
}

bool ETC1TextureData::disposePixmap()
{
    throw ZidRuntimeException("This TextureData implementation does not return a Pixmap");
}

void ETC1TextureData::consumeCustomData(int32_t target)
{
    if (!prepared)
    {
        throw ZidRuntimeException("Call prepare() before calling consumeCompressedData()");
    }
    // The data is released and the state reset however the upload ends.
    std::unique_ptr<ETC1::ETC1Data> current = std::move(data);
    prepared = false;
    // Destroyed before current, as locals go in reverse order, so the reference is still valid
    // when dispose() runs, on return as well as on a throw.
    struct Release
    {
        ETC1::ETC1Data& d;
        ~Release() { d.dispose(); }
    } release{*current};

    if (GLCapabilities::current().supportsExtension(u"GL_OES_compressed_ETC1_RGB8_texture"))
    {
        ByteBuffer& bytes = *current->compressedData;
        const int64_t present = static_cast<int64_t>(bytes.capacity()) - current->dataOffset;
        // Whole 4 x 4 blocks count: 10x6 texels take 3 x 2 blocks, 48 bytes, so a buffer with a
        // 16-byte header needs a capacity of at least 64.
        const int64_t needed = ETC1::getCompressedDataSize(width, height);
        if (present < needed)
        {
            throw ZidRuntimeException("ETC1 data holds " + std::to_string(present) + " bytes, " +
                                      std::to_string(needed) + " needed for " + std::to_string(width) + "x" +
                                      std::to_string(height));
        }
        bytes.limit(bytes.capacity());
        bytes.position(current->dataOffset);
        Zid::gl->glCompressedTexImage2D(target, 0, ETC1::ETC1_RGB8_OES, width, height, 0,
                                        static_cast<int32_t>(present), &bytes);
        if (useMipMaps_)
        {
            Zid::gl20->glGenerateMipmap(GL20::GL_TEXTURE_2D);
        }
        return;
    }

    // The decoder does its own check of the block bytes, so short data throws here before any GL
    // call.
    Pixmap pixmap = ETC1::decodeImage(*current, Pixmap::Format::RGB565);
    // Decoded rows are tightly packed.
    Zid::gl->glPixelStorei(GL20::GL_UNPACK_ALIGNMENT, 1);
    // An RGB565 row of 5 texels is 10 bytes; under GL's default alignment of 4 it would be read as
    // 12 and the rows would shear.
    Zid::gl->glTexImage2D(target, 0, pixmap.getGLInternalFormat(), pixmap.getWidth(), pixmap.getHeight(), 0,
                          pixmap.getGLFormat(), pixmap.getGLType(), pixmap.getPixels().get());
    if (useMipMaps_)
    {
        MipMapGenerator::generateMipMap(target, pixmap, pixmap.getWidth(), pixmap.getHeight());
    }
    pixmap.dispose();
    useMipMaps_ = false;
}

} // namespace zid
