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
// nothing.

#include "graphics/Color.hpp"
#include "graphics/GL20.hpp"
#include "graphics/Mesh.hpp"
#include "graphics/g2d/Batch.hpp"
#include "math/Matrix4.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zid
{

class ShaderProgram;
class Texture;
class TextureRegion;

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
    void setPackedColor(float packedColor) override;
    float getPackedColor() const override { return colorPacked; }

    void draw(Texture& texture, float x, float y, float width, float height, float u, float v, float u2,
              float v2) override;
    void draw(Texture& texture, float x, float y, float width, float height) override;
    void draw(Texture& texture, std::span<const float> spriteVertices, int32_t offset,
              int32_t count) override;
    void draw(const TextureRegion& region, float x, float y, float width, float height) override;
    void draw(const TextureRegion& region, float x, float y, float originX, float originY, float width,
              float height, float scaleX, float scaleY, float rotation) override;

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
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    float colorPacked = Color::WHITE_FLOAT_BITS;
};

} // namespace zid
