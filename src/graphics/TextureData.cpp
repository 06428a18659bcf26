#include "graphics/TextureData.hpp"

#include "files/FileHandle.hpp"
#include "graphics/PixmapIO.hpp"
#include "graphics/glutils/ETC1TextureData.hpp"
#include "graphics/glutils/FileTextureData.hpp"
#include "graphics/glutils/KTXTextureData.hpp"
#include "utils/Text.hpp"

#include <cstdio>

namespace zid
{

namespace
{
bool endsWith(std::u16string_view text, std::u16string_view suffix) noexcept
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
} // namespace

std::u16string TextureData::toString() const
{
    char text[40];
    std::snprintf(text, sizeof text, "TextureData@%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
    return fromLatin1(text);
}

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
