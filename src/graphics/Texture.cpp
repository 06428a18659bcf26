/*
 * Turns texture data into an uploaded GL texture. The public constructors reduce their arguments
 * to one TextureData and end in the protected constructor, which obtains a GL name, runs load()
 * and then registers a texture of managed data under the current application. load() can be called
 * again later to replace the image under the same GL name. dispose() and the destructor both leave
 * the registry, but only dispose() deletes the GL object.
 */
#include "graphics/Texture.hpp"

#include "Files.hpp"
#include "Zid.hpp"
#include "files/FileHandle.hpp"
#include "graphics/GL20.hpp"
#include "graphics/glutils/FileTextureData.hpp"
#include "graphics/glutils/PixmapTextureData.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <cstdio>
#include <utility>

namespace zid
{

namespace
{
std::unique_ptr<TextureData> requireData(std::unique_ptr<TextureData> data)
{
    if (!data)
    {
        throw ArgumentError("data cannot be null.");
    }
    return data;
}

std::unique_ptr<FileHandle> internalFile(std::u16string_view path)
{
    if (Zid::files == nullptr)
    {
        throw ZidRuntimeException("No file service to open an internal file");
    }
    return Zid::files->internal(path);
}
} // namespace

Texture::Texture(std::u16string_view internalPath) : Texture(*internalFile(internalPath), std::nullopt, false)
{
}

Texture::Texture(const FileHandle& file) : Texture(file, std::nullopt, false)
{
}

Texture::Texture(const FileHandle& file, bool useMipMaps) : Texture(file, std::nullopt, useMipMaps)
{
}

Texture::Texture(const FileHandle& file, std::optional<Pixmap::Format> format, bool useMipMaps)
    : Texture(TextureData::Factory::loadFromFile(file, format, useMipMaps))
{
}

Texture::Texture(Pixmap& pixmap) : Texture(pixmap, std::nullopt, false)
{
}

Texture::Texture(Pixmap& pixmap, std::optional<Pixmap::Format> format, bool useMipMaps)
    : Texture(std::make_unique<PixmapTextureData>(pixmap, format, useMipMaps, false, false))
{
}

Texture::Texture(std::unique_ptr<TextureData> textureData)
    : Texture(GL20::GL_TEXTURE_2D, 0, requireData(std::move(textureData)))
{
}

Texture::Texture(int32_t target, int32_t handle, std::unique_ptr<TextureData> textureData)
    : GLTexture(target, handle)
{
    textureData = requireData(std::move(textureData));
    // Handle 0 asks for a new name; any other value is adopted, and is released too if the upload
    // fails.
    if (glHandle == 0)
    {
        // The name is generated only once the data exists, so that a file that cannot be decoded
        // never costs a GL object.
        glHandle = Zid::gl->glGenTexture();
    }
    try
    {
        load(std::move(textureData));
    }
    catch (...)
    {
        // The destructor does not run for a constructor that throws, so the GL name has to be
        // released here.
        delete_();
        throw;
    }
    // Registered last, so that a failed upload leaves no dangling pointer in the list.
    if (data->isManaged())
    {
        addManagedTexture(Zid::app, this);
    }
}

Texture::~Texture()
{
    leaveManagedList();
}

void Texture::load(std::unique_ptr<TextureData> newData)
{
    newData = requireData(std::move(newData));
    // Checked before the move, so a refusal keeps the old data. Registration happens only in the
    // constructor and would not follow a changed flag.
    if (data && newData->isManaged() != data->isManaged())
    {
        throw ZidRuntimeException("New data must have the same managed status as the old data");
    }
    data = std::move(newData);
    if (!data->isPrepared())
    {
        data->prepare();
    }
    // The upload and the sampling state act on the bound texture, so binding comes first.
    bind();
    uploadImageData(GL20::GL_TEXTURE_2D, data.get(), 0);
    unsafeSetFilter(minFilter, magFilter, true);
    unsafeSetWrap(uWrap, vWrap, true);
    unsafeSetAnisotropicFilter(anisotropicFilterLevel, true);
    Zid::gl->glBindTexture(glTarget, 0);
}

int32_t Texture::getWidth() const
{
    return data->getWidth();
}

int32_t Texture::getHeight() const
{
    return data->getHeight();
}

int32_t Texture::getDepth() const
{
    return 0;
}

bool Texture::isManaged() const
{
    return data->isManaged();
}

void Texture::dispose()
{
    if (glHandle == 0)
    {
        return;
    }
    delete_();
    leaveManagedList();
}

std::u16string Texture::toString() const
{
    if (dynamic_cast<const FileTextureData*>(data.get()) != nullptr)
    {
        return data->toString();
    }
    // 8 characters of prefix, up to 16 hexadecimal digits and the terminator make 25, which fits.
    char text[32];
    std::snprintf(text, sizeof text, "Texture@%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
    return fromLatin1(text);
}

void Texture::addManagedTexture(Application* application, Texture* texture)
{
    if (application == nullptr)
    {
        return;
    }
    // The list is copied out, extended and put back, which also creates an application's first
    // entry.
    Array<Texture*> list = managedTextures.get(application, Array<Texture*>());
    list.add(texture);
    managedTextures.put(application, std::move(list));
    // Remembered so that leaving finds the right list even after Zid::app has changed.
    texture->registeredApp = application;
}

void Texture::leaveManagedList()
{
    if (registeredApp != nullptr && managedTextures.containsKey(registeredApp))
    {
        Array<Texture*> list = managedTextures.get(registeredApp);
        list.removeValue(this, true);
        managedTextures.put(registeredApp, std::move(list));
    }
    registeredApp = nullptr;
}

} // namespace zid
