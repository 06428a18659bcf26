#pragma once

// A 2-D GL texture made from texture data: an image file decoded into a pixmap, a pixmap built in
// memory, or a compressed texture file. Construction creates the GL object, uploads the image and
// applies the sampling state (Nearest / Nearest, ClampToEdge both ways, anisotropy 1), leaving no
// texture bound.
//
// The texture owns its GL object and its texture data. It never disposes a pixmap the caller
// handed in; pixmaps decoded or converted for an upload are released by the upload. Textures of
// managed data (every file-based texture) stand in `managedTextures` under the application that
// was current when they were made, until they are disposed or destroyed; a texture is registered
// by address, so it is neither copied nor moved. The destructor makes no GL call: the owner calls
// dispose() while the context lives.
//
// Main thread only, with the GL context current.

#include "graphics/GLTexture.hpp"
#include "graphics/Pixmap.hpp"
#include "graphics/TextureData.hpp"
#include "utils/Array.hpp"
#include "utils/ObjectMap.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zid
{

class Application;
class FileHandle;

class Texture : public GLTexture
{
public:
    using TextureFilter = zid::TextureFilter;
    using TextureWrap = zid::TextureWrap;

    // Every live texture of managed data, per application. A texture made while no application is
    // set is not recorded.
    static inline ObjectMap<Application*, Array<Texture*>> managedTextures;

    // The internal file of that path (Zid::files), no format, no mip maps.
    explicit Texture(std::u16string_view internalPath);
    // No format, no mip maps.
    explicit Texture(const FileHandle& file);
    Texture(const FileHandle& file, bool useMipMaps);
    // TextureData::Factory::loadFromFile(file, format, useMipMaps): the file is decoded before the
    // GL object is generated, and its errors reach the caller unchanged.
    Texture(const FileHandle& file, std::optional<Pixmap::Format> format, bool useMipMaps);
    // A PixmapTextureData of the caller's pixmap (the pixmap's format, no mip maps, not disposed,
    // not managed). The caller keeps the pixmap and may dispose it right after.
    explicit Texture(Pixmap& pixmap);
    Texture(Pixmap& pixmap, std::optional<Pixmap::Format> format, bool useMipMaps);
    // GL_TEXTURE_2D with a new GL name. Throws ArgumentError "data cannot be null."
    // for null data.
    explicit Texture(std::unique_ptr<TextureData> data);
    // Leaves the managed list; no GL call.
    ~Texture() override;

    // Uploads `data` into the texture's GL object: prepares it when needed, binds, uploads level 0
    // (and the mip levels the data asks for), sends the stored sampling state and unbinds. Throws
    // ZidRuntimeException "New data must have the same managed status as the old data" when the
    // texture already has data whose managed flag differs; the texture keeps its old data then.
    void load(std::unique_ptr<TextureData> data);
    TextureData& getTextureData() noexcept { return *data; }
    const TextureData& getTextureData() const noexcept { return *data; }

    // The data's size in pixels.
    int32_t getWidth() const override;
    int32_t getHeight() const override;
    // 0.
    int32_t getDepth() const override;
    // The data's managed flag.
    bool isManaged() const override;

    // Idempotent: deletes the GL object, then leaves the managed list. The data and any pixmap
    // the caller handed in stay undisposed. A disposed texture must not be bound or drawn again.
    void dispose() override;

    // The data's text (the file's path) for file-based data, else "Texture@" + hexadecimal address.
    std::u16string toString() const;

protected:
    // Records target and name, loads `data`, then records the texture among the managed ones when
    // its data is managed. When the upload fails the GL name is released before the error leaves.
    Texture(int32_t glTarget, int32_t glHandle, std::unique_ptr<TextureData> data);

private:
    static void addManagedTexture(Application* application, Texture* texture);
    void leaveManagedList();

    std::unique_ptr<TextureData> data;
    // The application whose list holds this texture, null when none does.
    Application* registeredApp = nullptr;
};

} // namespace zid
