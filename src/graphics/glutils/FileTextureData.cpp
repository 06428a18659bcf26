/*
 * Supplies a texture's pixels from an image file, or from a pixmap handed over at construction.
 * prepare() makes sure a pixmap is loaded and consumePixmap() hands it out, after which the next
 * prepare() decodes the file again.
 */
#include "graphics/glutils/FileTextureData.hpp"

#include "files/FileHandle.hpp"
#include "graphics/PixmapIO.hpp"
#include "utils/Errors.hpp"

#include <utility>

namespace zid
{

FileTextureData::FileTextureData(const FileHandle& fileHandle, std::optional<Pixmap> decoded,
                                 std::optional<Pixmap::Format> requested, bool mipMaps)
    : file(fileHandle.copy()), format(requested), pixmap(std::move(decoded)), useMipMaps_(mipMaps)
{
    // A pixmap given up front makes the size known before prepare(); its own format counts only
    // when none was requested.
    if (pixmap)
    {
        width = pixmap->getWidth();
        height = pixmap->getHeight();
        if (!format)
        {
            format = pixmap->getFormat();
        }
    }
}

FileTextureData::~FileTextureData() = default;

void FileTextureData::prepare()
{
    if (prepared)
    {
        throw ZidRuntimeException("Already prepared");
    }
    if (!pixmap)
    {
        if (file->extension() == u"cim")
        {
            pixmap.emplace(PixmapIO::readCIM(*file));
        }
        else
        {
            pixmap.emplace(*file);
        }
        width = pixmap->getWidth();
        height = pixmap->getHeight();
        if (!format)
        {
            format = pixmap->getFormat();
        }
    }
    prepared = true;
}

Pixmap& FileTextureData::consumePixmap()
{
    if (!prepared)
    {
        throw ZidRuntimeException("Call prepare() before calling getPixmap()");
    }
    prepared = false;
    consumed = std::move(pixmap);
    // A moved-from optional still holds a value, so without the reset the next prepare() would
    // skip loading and keep an emptied pixmap. The returned reference points into consumed and
    // lasts until the next call replaces it.
    pixmap.reset();
    return *consumed;
}

void FileTextureData::consumeCustomData(int32_t)
{
    throw ZidRuntimeException("This TextureData implementation does not upload data itself");
}

Pixmap::Format FileTextureData::getFormat() const
{
    // The fallback applies only until the first load, when no format was requested.
    return format.value_or(Pixmap::Format::RGBA8888);
}

std::u16string FileTextureData::toString() const
{
    return file->toString();
}

} // namespace zid
