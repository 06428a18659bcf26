#pragma once

// The sprite batch: quads collected in one vertex array in main memory and sent to the GPU as one
// indexed triangle draw per run of quads with the same texture.
//
// Flush rule: the queued quads go out on a draw with another texture, on a quad draw into a full
// array (only when the next quad arrives), on each further chunk of a vertex-array draw that does
// not fit, at end(), when a matrix or another shader is set while drawing, and on flush(). A flush
// with nothing queued makes no GL call.
//
// Owns its mesh and its default shader (disposed by dispose()); a custom shader and every texture
// stay the caller's. Construction and dispose() need the window's GL context; the destructor makes
// no GL call. Main thread only. After construction only the first frame with a given shader
// allocates (its location lookups by name fill the shader's maps once); steady frames allocate
// nothing, and a begin with the shader of the last one sets its uniforms at remembered locations.

#include "graphics/Color.hpp"
#include "graphics/GL20.hpp"
#include "graphics/Mesh.hpp"
#include "graphics/g2d/Batch.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "math/MathUtils.hpp"
#include "math/Matrix4.hpp"
#include "utils/Numbers.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zid
{

class ShaderProgram;
class Texture;

class SpriteBatch : public Batch
{
public:
    static constexpr int32_t DEFAULT_SIZE = 1000;
    // The index pattern is 16-bit: 8191 x 4 vertices is the last size whose indices fit.
    static constexpr int32_t MAX_SIZE = 8191;

    // A batch of `size` sprites (1000 by default) with its own default shader and a projection of
    // the current window (Zid::graphics; identity when no window is current). Throws
    // ArgumentError "Can't have more than 8191 sprites per batch: " + size when size
    // exceeds 8191, "Sprite batch size must be positive: " + size when it is below 1, and
    // "Error compiling shader: " + log when the default shader does not build.
    explicit SpriteBatch(int32_t size = DEFAULT_SIZE);
    ~SpriteBatch() override;
    SpriteBatch(const SpriteBatch&) = delete;
    SpriteBatch& operator=(const SpriteBatch&) = delete;

    // Builds the default shader. Throws ArgumentError "Error compiling shader: " + log.
    static std::unique_ptr<ShaderProgram> createDefaultShader();

    void begin() override;
    void end() override;

    // The tint is packed with each component clamped to 0..1; `color` keeps the values as given.
    void setColor(const Color& tint) override;
    void setColor(float r, float g, float b, float a) override;
    Color& getColor() override { return color; }
    // Inline and final, as is the rotated region draw: a call through a SpriteBatch (not through
    // Batch) then binds at compile time, so the per-sprite pair costs no call. (GCC cannot prove
    // the dynamic type of a batch across the opaque begin(), so without final every draw would
    // go through the vtable even on a local batch.)
    void setPackedColor(float packedColor) final;
    float getPackedColor() const override { return colorPacked; }

    void draw(Texture& texture, float x, float y, float width, float height, float u, float v, float u2,
              float v2) override;
    void draw(Texture& texture, float x, float y, float width, float height) override;
    void draw(Texture& texture, std::span<const float> spriteVertices, int32_t offset,
              int32_t count) override;
    void draw(const TextureRegion& region, float x, float y, float width, float height) override;
    void draw(const TextureRegion& region, float x, float y, float originX, float originY, float width,
              float height, float scaleX, float scaleY, float rotation) final;

    void flush() override;

    Matrix4& getTransformMatrix() override { return transformMatrix; }
    const Matrix4& getProjectionMatrix() const noexcept { return projectionMatrix; }
    void setProjectionMatrix(const Matrix4& projection) override;
    void setTransformMatrix(const Matrix4& transform) override;

    void setShader(ShaderProgram* shader) override;
    ShaderProgram* getShader() override;

    bool isDrawing() const noexcept { return drawing; }
    // Floats queued since the last flush.
    int32_t getQueuedFloats() const noexcept { return idx; }
    // The queued floats themselves.
    std::span<const float> getQueuedVertices() const noexcept
    {
        return {vertices.data(), static_cast<size_t>(idx)};
    }
    Mesh::VertexDataType getVertexDataType() const noexcept { return currentDataType; }

    // Idempotent: disposes the mesh and, when the batch owns it, the default shader.
    void dispose() override;

    // GPU draws since the last begin().
    int32_t renderCalls = 0;
    // GPU draws since construction.
    int32_t totalRenderCalls = 0;
    // The most sprites sent in one GPU draw.
    int32_t maxSpritesInBatch = 0;

protected:
    // combinedMatrix = projection x transform, then "u_projTrans" and "u_texture" (unit 0) on the
    // active shader.
    void setupMatrices();
    // Flushes, then makes `texture` the current one.
    void switchTexture(Texture* texture);

private:
    ShaderProgram& activeShader() noexcept { return customShader != nullptr ? *customShader : *shader; }
    // Makes room for one quad of `texture` and returns where its 20 floats go. Inline: it is the
    // per-sprite part of every quad draw. The common case (drawing, same texture, room left) makes
    // no call, so the caller's arguments need not be saved around one. `lastTexture` is null
    // whenever the batch is idle (at construction and after end), so a texture equal to a
    // non-null `lastTexture` also means the batch is drawing: one test covers both.
    float* reserveQuad(Texture* texture)
    {
        if (texture != lastTexture || lastTexture == nullptr || idx == capacity) [[unlikely]]
        {
            makeRoom(texture);
        }
        float* at = vertices.data() + idx;
        idx += 20;
        return at;
    }
    // The uncommon cases of reserveQuad: the state and texture errors, a texture switch, a full
    // array.
    [[gnu::noinline]] void makeRoom(Texture* texture);
    // StateError "SpriteBatch.begin must be called before draw.".
    [[noreturn]] static void throwDrawBeforeBegin();
    // ArgumentError "texture cannot be null.": a region that was never given a texture
    // would otherwise reach the flush, which binds it.
    [[noreturn]] static void throwNullTexture();

    // Writes one vertex: position, packed colour, texture coordinates.
    static void putVertex(float* at, float x, float y, float packedColor, float u, float v) noexcept
    {
        at[0] = x;
        at[1] = y;
        at[2] = packedColor;
        at[3] = u;
        at[4] = v;
    }

    // Byte n of a packed colour as a channel, n / 255 in float, as Color::abgr8888ToColor gives it;
    // the alpha table also widens 254 to 255 first, as the packed colour's reading does. Four
    // reads instead of four divisions and a call per tinted sprite; `color` stays unpacked at
    // once, so a reference taken from getColor() always shows the current tint.
    static constexpr std::array<float, 256> CHANNEL = []
    {
        std::array<float, 256> table{};
        for (uint32_t n = 0; n < 256; ++n)
        {
            table[n] = static_cast<float>(n) / 255.0f;
        }
        return table;
    }();
    static constexpr std::array<float, 256> ALPHA_CHANNEL = []
    {
        std::array<float, 256> table{};
        for (uint32_t n = 0; n < 256; ++n)
        {
            const auto widened = static_cast<uint32_t>(toInt(static_cast<float>(n) * 1.003937005996704f));
            table[n] = static_cast<float>((n | widened) & 0xFFu) / 255.0f;
        }
        return table;
    }();

    Mesh::VertexDataType currentDataType = Mesh::VertexDataType::VertexBufferObject;
    std::unique_ptr<Mesh> mesh;
    std::vector<float> vertices;
    // Length of `vertices`, in floats.
    int32_t capacity = 0;
    int32_t idx = 0;
    Texture* lastTexture = nullptr;
    bool drawing = false;
    Matrix4 transformMatrix;
    Matrix4 projectionMatrix;
    Matrix4 combinedMatrix;
    int32_t blendSrcFunc = GL20::GL_SRC_ALPHA;
    int32_t blendDstFunc = GL20::GL_ONE_MINUS_SRC_ALPHA;
    int32_t blendSrcFuncAlpha = GL20::GL_SRC_ALPHA;
    int32_t blendDstFuncAlpha = GL20::GL_ONE_MINUS_SRC_ALPHA;
    std::unique_ptr<ShaderProgram> shader;
    bool ownsShader = true;
    ShaderProgram* customShader = nullptr;
    // Locations of "u_projTrans" and "u_texture" in the shader last set up, so that a begin with
    // the same shader makes its two uniform sets without a lookup by name. Valid only while the
    // active shader is `locationsShader` with serial `locationsSerial`: a different shader, or a
    // new one built where a disposed one lived, is looked up afresh. Never dereferenced.
    const ShaderProgram* locationsShader = nullptr;
    uint64_t locationsSerial = 0;
    int32_t projTransLocation = -1;
    int32_t textureLocation = -1;
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    float colorPacked = Color::WHITE_FLOAT_BITS;
};

inline void SpriteBatch::setPackedColor(float packedColor)
{
    const auto bits = std::bit_cast<uint32_t>(packedColor);
    color.r = CHANNEL[bits & 0xFFu];
    color.g = CHANNEL[(bits >> 8) & 0xFFu];
    color.b = CHANNEL[(bits >> 16) & 0xFFu];
    color.a = ALPHA_CHANNEL[bits >> 24];
    colorPacked = packedColor;
}

inline void SpriteBatch::draw(const TextureRegion& region, float x, float y, float originX, float originY,
                              float width, float height, float scaleX, float scaleY, float rotation)
{
    float* at = reserveQuad(region.getTexture());

    // Corners relative to the origin.
    const float worldOriginX = x + originX;
    const float worldOriginY = y + originY;
    float fx = -originX;
    float fy = -originY;
    float fx2 = width - originX;
    float fy2 = height - originY;

    // Scaled unconditionally: a product with 1 is exact, so unit scales give the unscaled offsets
    // bit for bit, and four multiplications cost less than testing both scales.
    fx *= scaleX;
    fy *= scaleY;
    fx2 *= scaleX;
    fy2 *= scaleY;

    float x1 = fx;
    float y1 = fy;
    float x2 = fx;
    float y2 = fy2;
    float x3 = fx2;
    float y3 = fy2;
    float x4 = fx2;
    float y4 = fy;

    if (rotation != 0.0f)
    {
        const float cos = MathUtils::cosDeg(rotation);
        const float sin = MathUtils::sinDeg(rotation);
        x1 = cos * fx - sin * fy;
        y1 = sin * fx + cos * fy;
        x2 = cos * fx - sin * fy2;
        y2 = sin * fx + cos * fy2;
        x3 = cos * fx2 - sin * fy2;
        y3 = sin * fx2 + cos * fy2;
        // The fourth corner completes the parallelogram.
        x4 = x1 + (x3 - x2);
        y4 = y3 - (y2 - y1);
    }

    x1 += worldOriginX;
    y1 += worldOriginY;
    x2 += worldOriginX;
    y2 += worldOriginY;
    x3 += worldOriginX;
    y3 += worldOriginY;
    x4 += worldOriginX;
    y4 += worldOriginY;

    const float u = region.getU();
    const float v = region.getV2();
    const float u2 = region.getU2();
    const float v2 = region.getV();
    const float c = colorPacked;
    putVertex(at, x1, y1, c, u, v);
    putVertex(at + 5, x2, y2, c, u, v2);
    putVertex(at + 10, x3, y3, c, u2, v2);
    putVertex(at + 15, x4, y4, c, u2, v);
}

} // namespace zid
