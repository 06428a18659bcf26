/*
 * Turns filter and wrap choices into GL parameters, keeps a local record of them per texture, and
 * moves image data into the texture that is currently bound. The enum helpers go through tables
 * indexed by enum value, and the setters use them to translate before calling GL. The unsafe
 * setters compare against the recorded state to skip redundant calls, so that record must stay in
 * step with what GL holds. The anisotropy maximum is shared by all textures and is queried lazily.
 * Uploading is static and touches no texture object's state, so the caller must bind the
 * destination first.
 */
#include "graphics/GLTexture.hpp"

#include "Zid.hpp"
#include "graphics/GL20.hpp"
#include "graphics/TextureData.hpp"
#include "graphics/glutils/GLCapabilities.hpp"
#include "graphics/glutils/MipMapGenerator.hpp"
#include "utils/BufferUtils.hpp"
#include "utils/Buffers.hpp"
#include "utils/Errors.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

namespace zid
{

namespace
{
// Indexed by the enum's numeric value, so the order must match both TextureFilter and
// ALL_TEXTURE_FILTERS; reordering one alone would make names resolve to the wrong filter.
constexpr std::array<std::u16string_view, 7> FILTER_NAMES = {
    u"Nearest",
    u"Linear",
    u"MipMap",
    u"MipMapNearestNearest",
    u"MipMapLinearNearest",
    u"MipMapNearestLinear",
    u"MipMapLinearLinear",
};
// Runs parallel to FILTER_NAMES. Entries 2 and 6 hold the same GL value, so a GL value can't be
// mapped back to a single filter.
constexpr std::array<int32_t, 7> FILTER_GL = {
    GL20::GL_NEAREST,
    GL20::GL_LINEAR,
    GL20::GL_LINEAR_MIPMAP_LINEAR,
    GL20::GL_NEAREST_MIPMAP_NEAREST,
    GL20::GL_LINEAR_MIPMAP_NEAREST,
    GL20::GL_NEAREST_MIPMAP_LINEAR,
    GL20::GL_LINEAR_MIPMAP_LINEAR,
};

constexpr std::array<std::u16string_view, 3> WRAP_NAMES = {u"MirroredRepeat", u"ClampToEdge", u"Repeat"};
constexpr std::array<int32_t, 3> WRAP_GL = {GL20::GL_MIRRORED_REPEAT, GL20::GL_CLAMP_TO_EDGE,
                                            GL20::GL_REPEAT};

// An enum with a fixed underlying type can hold any int32_t, so table lookups are guarded here.
// With N = 7, -1 fails the first test and 7 fails the second, while 0 to 6 pass.
template <typename E, size_t N> bool inRange(E value) noexcept
{
    return static_cast<int32_t>(value) >= 0 && static_cast<size_t>(value) < N;
}
} // namespace

int32_t glEnum(TextureFilter filter) noexcept
{
    return inRange<TextureFilter, 7>(filter) ? FILTER_GL[static_cast<size_t>(filter)] : 0;
}

bool isMipMap(TextureFilter filter) noexcept
{
    const int32_t gl = glEnum(filter);
    return gl != GL20::GL_NEAREST && gl != GL20::GL_LINEAR;
}

std::u16string_view toString(TextureFilter filter) noexcept
{
    return inRange<TextureFilter, 7>(filter) ? FILTER_NAMES[static_cast<size_t>(filter)] : u"unknown";
}

TextureFilter textureFilterFromName(std::u16string_view name)
{
    // The index found in the name table is reused in ALL_TEXTURE_FILTERS, which works only while
    // both share one order.
    for (size_t i = 0; i < ALL_TEXTURE_FILTERS.size(); ++i)
    {
        if (FILTER_NAMES[i] == name)
        {
            return ALL_TEXTURE_FILTERS[i];
        }
    }
    throw ArgumentError(u"Unknown texture filter: " + std::u16string(name));
}

int32_t glEnum(TextureWrap wrap) noexcept
{
    return inRange<TextureWrap, 3>(wrap) ? WRAP_GL[static_cast<size_t>(wrap)] : 0;
}

std::u16string_view toString(TextureWrap wrap) noexcept
{
    return inRange<TextureWrap, 3>(wrap) ? WRAP_NAMES[static_cast<size_t>(wrap)] : u"unknown";
}

TextureWrap textureWrapFromName(std::u16string_view name)
{
    for (size_t i = 0; i < ALL_TEXTURE_WRAPS.size(); ++i)
    {
        if (WRAP_NAMES[i] == name)
        {
            return ALL_TEXTURE_WRAPS[i];
        }
    }
    throw ArgumentError(u"Unknown texture wrap: " + std::u16string(name));
}

GLTexture::GLTexture(int32_t target, int32_t handle) noexcept : glTarget(target), glHandle(handle)
{
}

void GLTexture::bind()
{
    Zid::gl->glBindTexture(glTarget, glHandle);
}

void GLTexture::unsafeSetWrap(std::optional<TextureWrap> u, std::optional<TextureWrap> v, bool force)
{
    // An empty optional leaves that axis alone. The recorded value is changed only alongside the
    // GL call, so calling this with another texture bound would leave the record describing state
    // this texture never received.
    if (u && (force || *u != uWrap))
    {
        Zid::gl->glTexParameteri(glTarget, GL20::GL_TEXTURE_WRAP_S, glEnum(*u));
        uWrap = *u;
    }
    if (v && (force || *v != vWrap))
    {
        Zid::gl->glTexParameteri(glTarget, GL20::GL_TEXTURE_WRAP_T, glEnum(*v));
        vWrap = *v;
    }
}

void GLTexture::setWrap(TextureWrap u, TextureWrap v)
{
    uWrap = u;
    vWrap = v;
    // glTexParameteri acts on whatever texture is bound to the target, so the bind has to come
    // before both sends. Nothing is compared here, so both values are sent even when unchanged.
    bind();
    Zid::gl->glTexParameteri(glTarget, GL20::GL_TEXTURE_WRAP_S, glEnum(u));
    Zid::gl->glTexParameteri(glTarget, GL20::GL_TEXTURE_WRAP_T, glEnum(v));
}

void GLTexture::unsafeSetFilter(std::optional<TextureFilter> minification,
                                std::optional<TextureFilter> magnification, bool force)
{
    // The two filters are handled independently; passing one with the other empty sends at most
    // one parameter.
    if (minification && (force || *minification != minFilter))
    {
        Zid::gl->glTexParameteri(glTarget, GL20::GL_TEXTURE_MIN_FILTER, glEnum(*minification));
        minFilter = *minification;
    }
    if (magnification && (force || *magnification != magFilter))
    {
        Zid::gl->glTexParameteri(glTarget, GL20::GL_TEXTURE_MAG_FILTER, glEnum(*magnification));
        magFilter = *magnification;
    }
}

void GLTexture::setFilter(TextureFilter minification, TextureFilter magnification)
{
    minFilter = minification;
    magFilter = magnification;
    bind();
    Zid::gl->glTexParameteri(glTarget, GL20::GL_TEXTURE_MIN_FILTER, glEnum(minification));
    Zid::gl->glTexParameteri(glTarget, GL20::GL_TEXTURE_MAG_FILTER, glEnum(magnification));
}

float GLTexture::unsafeSetAnisotropicFilter(float level, bool force)
{
    const float max = getMaxAnisotropicFilterLevel();
    // Exact float comparison works here because the fallback caches the literal 1.0f.
    if (max == 1.0f)
    {
        return 1.0f;
    }
    level = std::min(level, max);
    // Clamping comes first, so the comparison uses the level that would really be sent. With a
    // maximum of 8 and a stored level of 1, a request for 16 becomes 8 and is sent; asking for 16
    // again gives a difference of 0 and returns 8 with no GL call.
    if (!force && std::fabs(level - anisotropicFilterLevel) <= 0.1f)
    {
        return anisotropicFilterLevel;
    }
    // The anisotropy parameter belongs to 2-D textures, whatever this texture's target.
    Zid::gl20->glTexParameterf(GL20::GL_TEXTURE_2D, GL20::GL_TEXTURE_MAX_ANISOTROPY_EXT, level);
    anisotropicFilterLevel = level;
    return level;
}

float GLTexture::getMaxAnisotropicFilterLevel()
{
    // Zero marks "not asked yet", so either outcome below, including the fallback of 1, is looked
    // up only once until the cache is forgotten.
    if (maxAnisotropicFilterLevel > 0.0f)
    {
        return maxAnisotropicFilterLevel;
    }
    if (GLCapabilities::current().supportsExtension(u"GL_EXT_texture_filter_anisotropic"))
    {
        const std::shared_ptr<FloatBuffer> buffer = BufferUtils::newFloatBuffer(16);
        buffer->position(0);
        buffer->limit(buffer->capacity());
        Zid::gl20->glGetFloatv(GL20::GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, *buffer);
        maxAnisotropicFilterLevel = buffer->get(0);
        return maxAnisotropicFilterLevel;
    }
    maxAnisotropicFilterLevel = 1.0f;
    return 1.0f;
}

void GLTexture::forgetMaxAnisotropicFilterLevel() noexcept
{
    maxAnisotropicFilterLevel = 0.0f;
}

void GLTexture::delete_()
{
    // Clearing the name after deletion makes a second call do nothing, and keeps a name that GL
    // may hand out again from being deleted twice.
    if (glHandle != 0)
    {
        Zid::gl->glDeleteTexture(glHandle);
        glHandle = 0;
    }
}

void GLTexture::dispose()
{
    delete_();
}

void GLTexture::uploadImageData(int32_t target, TextureData* data, int32_t mipLevel)
{
    if (data == nullptr)
    {
        return;
    }
    // Preparation must come before the data is asked for its type or pixmap.
    if (!data->isPrepared())
    {
        data->prepare();
    }
    if (data->getType() == TextureData::TextureDataType::Custom)
    {
        data->consumeCustomData(target);
        return;
    }

    Pixmap* pixmap = &data->consumePixmap();
    bool disposeAfter = data->disposePixmap();
    // A converted copy lives here until the upload is done.
    std::optional<Pixmap> converted;
    const Pixmap::Format wanted = data->getFormat();
    // Compared by storage, so that Intensity, which is stored as Alpha, converts nothing.
    if (toZid2DPixmapFormat(wanted) != toZid2DPixmapFormat(pixmap->getFormat()))
    {
        converted.emplace(pixmap->getWidth(), pixmap->getHeight(), wanted);
        // With blending off, the draw replaces the new pixmap's pixels instead of mixing the
        // source with them.
        converted->setBlending(Pixmap::Blending::None);
        converted->drawPixmap(*pixmap, 0, 0, 0, 0, pixmap->getWidth(), pixmap->getHeight());
        if (data->disposePixmap())
        {
            // The source is no longer needed once copied, so it is released before the upload, if
            // the data allows that. From here on, pixmap points at the copy, and disposeAfter
            // refers to the copy alone.
            pixmap->dispose();
        }
        pixmap = &*converted;
        disposeAfter = true;
    }

    try
    {
        // Rows are read as tightly packed. A row of 5 pixels at 3 bytes each is 15 bytes; GL's
        // default alignment of 4 would step 16 bytes per row and skew the image. The setting is
        // context state and remains in force afterwards.
        Zid::gl->glPixelStorei(GL20::GL_UNPACK_ALIGNMENT, 1);
        if (data->useMipMaps())
        {
            MipMapGenerator::generateMipMap(target, *pixmap, pixmap->getWidth(), pixmap->getHeight());
        }
        else
        {
            Zid::gl->glTexImage2D(target, mipLevel, pixmap->getGLInternalFormat(), pixmap->getWidth(),
                                  pixmap->getHeight(), 0, pixmap->getGLFormat(), pixmap->getGLType(),
                                  pixmap->getPixels().get());
        }
    }
    catch (...)
    {
        // The pixmap may already have been disposed when the exception arrives, hence the check
        // before releasing it and rethrowing.
        if (disposeAfter && !pixmap->isDisposed())
        {
            pixmap->dispose();
        }
        throw;
    }
    if (disposeAfter)
    {
        pixmap->dispose();
    }
}

} // namespace zid
