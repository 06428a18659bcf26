// The factory of texture data by file name. It names the data kinds of graphics/glutils, which
// build on TextureData themselves, so it sits in the textures module above them.

#include "files/FileHandle.hpp"
#include "graphics/PixmapIO.hpp"
#include "graphics/TextureData.hpp"
#include "graphics/glutils/ETC1TextureData.hpp"
#include "graphics/glutils/FileTextureData.hpp"
#include "graphics/glutils/KTXTextureData.hpp"

namespace zid
{

namespace
{
bool endsWith(std::u16string_view text, std::u16string_view suffix) noexcept
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
} // namespace

std::unique_ptr<TextureData> TextureData::Factory::loadFromFile(const FileHandle& file,
                                                                std::optional<Pixmap::Format> format,
                                                                bool useMipMaps)
{
    const std::u16string name = file.name();
    if (endsWith(name, u".cim"))
    {
        return std::make_unique<FileTextureData>(file, PixmapIO::readCIM(file), format, useMipMaps);
    }
    if (endsWith(name, u".etc1"))
    {
        return std::make_unique<ETC1TextureData>(file, useMipMaps);
    }
    if (endsWith(name, u".ktx") || endsWith(name, u".zktx"))
    {
        return std::make_unique<KTXTextureData>(file, useMipMaps);
    }
    return std::make_unique<FileTextureData>(file, Pixmap(file), format, useMipMaps);
}

} // namespace zid
