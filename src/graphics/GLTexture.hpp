#pragma once

// The base of GL textures: the GL target and texture name, the sampling state (filters, wraps,
// anisotropy) and the upload that turns texture data into GL image levels. Texture is the 2-D
// texture built on it.
//
// The texture owns its GL texture object and releases it in delete_ / dispose (idempotent); the
// destructor makes no GL call, since the context may be gone. Main thread only, with the GL
// context current; every GL call goes through Zid::gl (Zid::gl20 for anisotropy).
//
// The filter and wrap enumerations are declared here, outside Texture, because GLTexture stores
// them; Texture names them Texture::TextureFilter and Texture::TextureWrap.

#include "utils/Disposable.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zid
{

class TextureData;

// Minification and magnification filters, in declared order. MipMap and MipMapLinearLinear share
// one GL value. The member names are the words texture atlas files use for page filters.
enum class TextureFilter : int32_t
{
    Nearest,
    Linear,
    MipMap,
    MipMapNearestNearest,
    MipMapLinearNearest,
    MipMapNearestLinear,
    MipMapLinearLinear,
};

// Every filter in declared order.
inline constexpr std::array<TextureFilter, 7> ALL_TEXTURE_FILTERS = {
    TextureFilter::Nearest,
    TextureFilter::Linear,
    TextureFilter::MipMap,
    TextureFilter::MipMapNearestNearest,
    TextureFilter::MipMapLinearNearest,
    TextureFilter::MipMapNearestLinear,
    TextureFilter::MipMapLinearLinear,
};

// GL_NEAREST, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST_MIPMAP_NEAREST,
// GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR; 0 outside the members.
int32_t glEnum(TextureFilter filter) noexcept;
// True for every filter whose GL value is neither GL_NEAREST nor GL_LINEAR.
bool isMipMap(TextureFilter filter) noexcept;
// The member name ("MipMapLinearNearest"); "unknown" outside the members.
std::u16string_view toString(TextureFilter filter) noexcept;
// Lookup by member name, case-sensitive. Throws ArgumentError "Unknown texture filter: " + name
// for any other word.
TextureFilter textureFilterFromName(std::u16string_view name);

// Texture coordinate wrapping, in declared order.
enum class TextureWrap : int32_t
{
    MirroredRepeat,
    ClampToEdge,
    Repeat,
};

inline constexpr std::array<TextureWrap, 3> ALL_TEXTURE_WRAPS = {
    TextureWrap::MirroredRepeat, TextureWrap::ClampToEdge, TextureWrap::Repeat};

// GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE, GL_REPEAT; 0 outside the members.
int32_t glEnum(TextureWrap wrap) noexcept;
std::u16string_view toString(TextureWrap wrap) noexcept;
// Lookup by member name, case-sensitive. Throws ArgumentError "Unknown texture wrap: " + name.
TextureWrap textureWrapFromName(std::u16string_view name);

class GLTexture : public Disposable
{
public:
    // Records the target and name; no GL call. Sampling state starts as Nearest / Nearest,
    // ClampToEdge both ways, anisotropy 1.
    GLTexture(int32_t glTarget, int32_t glHandle) noexcept;
    ~GLTexture() override = default;
    // A texture is registered by address in managed lists, so it is neither copied nor moved.
    GLTexture(const GLTexture&) = delete;
    GLTexture& operator=(const GLTexture&) = delete;

    virtual int32_t getWidth() const = 0;
    virtual int32_t getHeight() const = 0;
    virtual int32_t getDepth() const = 0;
    virtual bool isManaged() const = 0;

    // glBindTexture(glTarget, glHandle).
    virtual void bind();

    TextureFilter getMinFilter() const noexcept { return minFilter; }
    TextureFilter getMagFilter() const noexcept { return magFilter; }
    TextureWrap getUWrap() const noexcept { return uWrap; }
    TextureWrap getVWrap() const noexcept { return vWrap; }
    float getAnisotropicFilterLevel() const noexcept { return anisotropicFilterLevel; }
    // The GL texture name; 0 once deleted.
    int32_t getTextureObjectHandle() const noexcept { return glHandle; }

    // For the texture already bound (no bind here): each given wrap is sent with glTexParameteri
    // and stored when `force` is set or it differs from the stored one; otherwise no GL call.
    virtual void unsafeSetWrap(std::optional<TextureWrap> u, std::optional<TextureWrap> v,
                               bool force = false);
    // Stores both, binds, sends both. The texture stays bound.
    virtual void setWrap(TextureWrap u, TextureWrap v);
    // As unsafeSetWrap, with GL_TEXTURE_MIN_FILTER and GL_TEXTURE_MAG_FILTER.
    virtual void unsafeSetFilter(std::optional<TextureFilter> minification,
                                 std::optional<TextureFilter> magnification, bool force = false);
    // Stores both, binds, sends both. The texture stays bound.
    virtual void setFilter(TextureFilter minification, TextureFilter magnification);
    // For the texture already bound. Returns 1 without a GL call when the context's maximum is
    // exactly 1 (no anisotropic filtering); otherwise clamps `level` to the maximum and, unless
    // `force` is false and it is within 0.1 of the stored level, sends and stores it. Returns the
    // level in force.
    virtual float unsafeSetAnisotropicFilter(float level, bool force = false);

    // The context's maximum anisotropy, asked once and cached: the GL's answer when the context
    // offers "GL_EXT_texture_filter_anisotropic" (through GLCapabilities), else 1.
    static float getMaxAnisotropicFilterLevel();
    // Forgets the cached maximum, so that the next query asks again (a new context, tests).
    static void forgetMaxAnisotropicFilterLevel() noexcept;

    // glDeleteTexture(glHandle) and glHandle = 0, when glHandle is not 0.
    virtual void delete_();
    // Deletes the GL object; idempotent.
    void dispose() override;

    // Uploads `data` to the texture bound to `target` at `mipLevel`: prepares it when needed;
    // custom data uploads itself; a pixmap is converted to the data's format when it differs,
    // uploaded with an unpack alignment of 1 (through MipMapGenerator when the data wants mip
    // maps), and disposed afterwards when the data says so (a converted copy always is). Null data
    // does nothing. Errors of the data pass unchanged.
    static void uploadImageData(int32_t target, TextureData* data, int32_t mipLevel = 0);

    // Fixed at construction (GL_TEXTURE_2D for every texture here).
    const int32_t glTarget;

protected:
    int32_t glHandle;
    TextureFilter minFilter = TextureFilter::Nearest;
    TextureFilter magFilter = TextureFilter::Nearest;
    TextureWrap uWrap = TextureWrap::ClampToEdge;
    TextureWrap vWrap = TextureWrap::ClampToEdge;
    float anisotropicFilterLevel = 1.0f;

    // 0 until first queried.
    static inline float maxAnisotropicFilterLevel = 0.0f;
};

} // namespace zid
