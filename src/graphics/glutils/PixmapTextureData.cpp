/*
 * Presents a pixmap already in memory as texture data, so nothing has to be loaded: consumers take
 * the pixmap directly, and the two calls meant for other kinds of data only throw.
 */
#include "graphics/glutils/PixmapTextureData.hpp"

#include "utils/Errors.hpp"

#include <utility>

namespace zid
{

PixmapTextureData::PixmapTextureData(Pixmap& image, std::optional<Pixmap::Format> requested, bool mipMaps,
                                     bool disposeAfterUpload, bool isManagedData)
    : pixmap(&image), format(requested.value_or(image.getFormat())), width(image.getWidth()),
      height(image.getHeight()), useMipMaps_(mipMaps), disposePixmap_(disposeAfterUpload),
      managed(isManagedData)
{
}

PixmapTextureData::PixmapTextureData(std::unique_ptr<Pixmap> image, std::optional<Pixmap::Format> requested,
                                     bool mipMaps, bool disposeAfterUpload, bool isManagedData)
    : PixmapTextureData(*image, requested, mipMaps, disposeAfterUpload, isManagedData)
{
    // Moving the unique_ptr leaves the Pixmap at its address, so the pointer stored by the
    // delegated constructor stays valid. The argument must not be null, as it is dereferenced
    // before this line.
    owned = std::move(image);
}

void PixmapTextureData::prepare()
{
    throw ZidRuntimeException(
        "prepare() must not be called on a PixmapTextureData instance as it is already prepared.");
}

void PixmapTextureData::consumeCustomData(int32_t)
{
    throw ZidRuntimeException("This TextureData implementation does not upload data itself");
}

} // namespace zid
