/*
 * Queues quads as floats in a main-memory array and turns them into few GL draws. begin() binds
 * the shader and sets its uniforms, the draw overloads append at idx, and flush() uploads the
 * filled part and renders it with an index list built once in the constructor; end() sends the
 * rest. Quad draws get their space from reserveQuad(), which falls back to makeRoom() for a
 * texture change or a full array. Everything queued shares one texture, shader and matrix, so a
 * change to one of these must flush before the new value is stored.
 */
#include "graphics/g2d/SpriteBatch.hpp"

#include "Graphics.hpp"
#include "Zid.hpp"
#include "graphics/GL20.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "graphics/glutils/ShaderProgram.hpp"
#include "graphics/glutils/VertexAttribute.hpp"
#include "graphics/glutils/VertexAttributes.hpp"
#include "math/MathUtils.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <string>

namespace zid
{

namespace
{

constexpr int32_t SPRITE_FLOATS = 20;

// The factor 255/254 makes up for a packed alpha whose full value is 254: 254/255 x 255/254 = 1,
// so an opaque tint stays fully opaque. Only x and y are supplied for a_position; GL fills in z =
// 0 and w = 1.
constexpr std::u16string_view VERTEX_SHADER = u"attribute vec4 a_position;\n"
                                              u"attribute vec4 a_color;\n"
                                              u"attribute vec2 a_texCoord0;\n"
                                              u"uniform mat4 u_projTrans;\n"
                                              u"varying vec4 v_color;\n"
                                              u"varying vec2 v_texCoords;\n"
                                              u"\n"
                                              u"void main()\n"
                                              u"{\n"
                                              u"   v_color = a_color;\n"
                                              u"   v_color.a = v_color.a * (255.0/254.0);\n"
                                              u"   v_texCoords = a_texCoord0;\n"
                                              u"   gl_Position =  u_projTrans * a_position;\n"
                                              u"}\n";

constexpr std::u16string_view FRAGMENT_SHADER =
    u"#ifdef GL_ES\n"
    u"#define LOWP lowp\n"
    u"precision mediump float;\n"
    u"#else\n"
    u"#define LOWP \n"
    u"#endif\n"
    u"varying LOWP vec4 v_color;\n"
    u"varying vec2 v_texCoords;\n"
    u"uniform sampler2D u_texture;\n"
    u"void main()\n"
    u"{\n"
    u"  gl_FragColor = v_color * texture2D(u_texture, v_texCoords);\n"
    u"}";

constexpr const char16_t* DRAW_BEFORE_BEGIN = u"SpriteBatch.begin must be called before draw.";

} // namespace

SpriteBatch::SpriteBatch(int32_t size)
{
    if (size > MAX_SIZE)
    {
        throw ArgumentError("Can't have more than 8191 sprites per batch: " + std::to_string(size));
    }
    if (size < 1)
    {
        throw ArgumentError("Sprite batch size must be positive: " + std::to_string(size));
    }
    currentDataType = Zid::gl30 != nullptr ? Mesh::VertexDataType::VertexBufferObjectWithVAO
                                           : Mesh::VertexDataType::VertexBufferObject;
    // Attribute order and sizes must match what putVertex() writes. The packed colour counts as
    // four components but fills one float, so a vertex is 5 floats; the default of 1000 sprites
    // gives 4000 vertices and 6000 indices.
    mesh = std::make_unique<Mesh>(
        currentDataType, false, size * 4, size * 6,
        std::initializer_list<VertexAttribute>{
            VertexAttribute(VertexAttributes::Usage::Position, 2, ShaderProgram::POSITION_ATTRIBUTE),
            VertexAttribute(VertexAttributes::Usage::ColorPacked, 4, ShaderProgram::COLOR_ATTRIBUTE),
            VertexAttribute(VertexAttributes::Usage::TextureCoordinates, 2, u"a_texCoord0")});

    if (Zid::graphics != nullptr)
    {
        projectionMatrix.setToOrtho2D(0.0f, 0.0f, static_cast<float>(Zid::graphics->getWidth()),
                                      static_cast<float>(Zid::graphics->getHeight()));
    }

    // Sized once and not grown afterwards. Being a multiple of 20, the length is met exactly by
    // whole quads, so testing idx == capacity is enough to spot a full array.
    vertices.assign(static_cast<size_t>(size) * SPRITE_FLOATS, 0.0f);
    capacity = size * SPRITE_FLOATS;

    // Two triangles per quad: bottom-left, top-left, top-right and top-right, bottom-right,
    // bottom-left. Built once; 8191 x 4 - 1 is the largest index and fits 16 bits unsigned.
    std::vector<int16_t> indices(static_cast<size_t>(size) * 6);
    // i steps by indices and j by vertices: the second quad has i = 6, j = 4 and gets 4, 5, 6, 6,
    // 7, 4.
    for (size_t i = 0, j = 0; i < indices.size(); i += 6, j += 4)
    {
        const auto index = [j](size_t k) { return static_cast<int16_t>(static_cast<uint16_t>(j + k)); };
        indices[i] = index(0);
        indices[i + 1] = index(1);
        indices[i + 2] = index(2);
        indices[i + 3] = index(2);
        indices[i + 4] = index(3);
        indices[i + 5] = index(0);
    }
    mesh->setIndices(indices);

    try
    {
        shader = createDefaultShader();
    }
    catch (...)
    {
        // A constructor that throws leaves no object to call dispose() on, so the mesh is released
        // here before the error goes on.
        mesh->dispose();
        throw;
    }
    ownsShader = true;

    // Uploads the indices now rather than at the first draw.
    mesh->getIndexData().bind();
    mesh->getIndexData().unbind();
}

SpriteBatch::~SpriteBatch() = default;

std::unique_ptr<ShaderProgram> SpriteBatch::createDefaultShader()
{
    auto program = std::make_unique<ShaderProgram>(VERTEX_SHADER, FRAGMENT_SHADER);
    if (!program->isCompiled())
    {
        const std::u16string log = program->getLog();
        program->dispose();
        throw ArgumentError(u"Error compiling shader: " + log);
    }
    return program;
}

void SpriteBatch::begin()
{
    if (drawing)
    {
        throw StateError(u"SpriteBatch.end must be called before begin.");
    }
    renderCalls = 0;
    Zid::gl->glDepthMask(false);
    activeShader().bind();
    setupMatrices();
    // Set last: if a uniform lookup raises, the batch is still idle and begin() can be called
    // again.
    drawing = true;
}

void SpriteBatch::end()
{
    if (!drawing)
    {
        throw StateError(u"SpriteBatch.begin must be called before end.");
    }
    if (idx > 0)
    {
        flush();
    }
    // Cleared only after the flush, which binds it. Null sends the next reserveQuad() to
    // makeRoom(), where a draw outside begin() and end() is refused.
    lastTexture = nullptr;
    drawing = false;
    GL20& gl = *Zid::gl;
    gl.glDepthMask(true);
    gl.glDisable(GL20::GL_BLEND);
}

void SpriteBatch::setColor(const Color& tint)
{
    color.set(tint);
    // Packed from clamped components, so an out-of-range channel cannot carry into its
    // neighbour's byte; `color` keeps the values as given.
    colorPacked = Color(tint.r, tint.g, tint.b, tint.a).toFloatBits();
}

void SpriteBatch::setColor(float r, float g, float b, float a)
{
    color.set(r, g, b, a);
    colorPacked = color.toFloatBits();
}

void SpriteBatch::makeRoom(Texture* texture)
{
    if (!drawing)
    {
        throwDrawBeforeBegin();
    }
    if (texture == nullptr)
    {
        throwNullTexture();
    }
    // A switch empties the array as well, so the full case needs testing only for an unchanged
    // texture. Either way idx is below capacity on return.
    if (texture != lastTexture)
    {
        switchTexture(texture);
    }
    else if (idx == capacity)
    {
        flush();
    }
}

void SpriteBatch::throwDrawBeforeBegin()
{
    throw StateError(DRAW_BEFORE_BEGIN);
}

void SpriteBatch::throwNullTexture()
{
    throw ArgumentError(u"texture cannot be null.");
}

void SpriteBatch::draw(Texture& texture, float x, float y, float width, float height, float u, float v,
                       float u2, float v2)
{
    float* at = reserveQuad(&texture);
    const float fx2 = x + width;
    const float fy2 = y + height;
    const float c = colorPacked;
    putVertex(at, x, y, c, u, v);
    putVertex(at + 5, x, fy2, c, u, v2);
    putVertex(at + 10, fx2, fy2, c, u2, v2);
    putVertex(at + 15, fx2, y, c, u2, v);
}

void SpriteBatch::draw(Texture& texture, float x, float y, float width, float height)
{
    float* at = reserveQuad(&texture);
    const float fx2 = x + width;
    const float fy2 = y + height;
    const float c = colorPacked;
    putVertex(at, x, y, c, 0.0f, 1.0f);
    putVertex(at + 5, x, fy2, c, 0.0f, 0.0f);
    putVertex(at + 10, fx2, fy2, c, 1.0f, 0.0f);
    putVertex(at + 15, fx2, y, c, 1.0f, 1.0f);
}

void SpriteBatch::draw(Texture& texture, std::span<const float> spriteVertices, int32_t offset, int32_t count)
{
    if (!drawing)
    {
        throwDrawBeforeBegin();
    }
    // The count is compared with what remains after offset, since offset + count could overflow
    // int32_t; the preceding size test keeps that subtraction from wrapping.
    if (offset < 0 || count < 0 || static_cast<size_t>(offset) > spriteVertices.size() ||
        static_cast<size_t>(count) > spriteVertices.size() - static_cast<size_t>(offset))
    {
        throw IndexError("Sprite vertices out of range (offset: " + std::to_string(offset) + ", count: " +
                         std::to_string(count) + ", length: " + std::to_string(spriteVertices.size()) + ")");
    }
    int32_t room = capacity;
    if (&texture != lastTexture)
    {
        switchTexture(&texture);
    }
    else
    {
        room = capacity - idx;
        if (room == 0)
        {
            flush();
            room = capacity;
        }
    }
    int32_t n = std::min(room, count);
    std::copy_n(spriteVertices.data() + offset, n, vertices.data() + idx);
    idx += n;
    count -= n;
    // Anything left means the array is full. With capacity 20000, idx 19980 and count 60, the
    // first copy takes 20 floats; the loop then moves offset on by 20, flushes and copies the
    // other 40 to the start of the array.
    while (count > 0)
    {
        offset += n;
        flush();
        n = std::min(capacity, count);
        std::copy_n(spriteVertices.data() + offset, n, vertices.data());
        idx += n;
        count -= n;
    }
}

void SpriteBatch::draw(const TextureRegion& region, float x, float y, float width, float height)
{
    float* at = reserveQuad(region.getTexture());
    const float fx2 = x + width;
    const float fy2 = y + height;
    const float u = region.getU();
    // Here v means the bottom edge, which is the region's V2, and v2 the top edge.
    const float v = region.getV2();
    const float u2 = region.getU2();
    const float v2 = region.getV();
    const float c = colorPacked;
    putVertex(at, x, y, c, u, v);
    putVertex(at + 5, x, fy2, c, u, v2);
    putVertex(at + 10, fx2, fy2, c, u2, v2);
    putVertex(at + 15, fx2, y, c, u2, v);
}

void SpriteBatch::flush()
{
    if (idx == 0)
    {
        return;
    }
    ++renderCalls;
    ++totalRenderCalls;
    const int32_t spritesInBatch = idx / SPRITE_FLOATS;
    maxSpritesInBatch = std::max(maxSpritesInBatch, spritesInBatch);
    const int32_t count = spritesInBatch * 6;

    // Not null here, since floats are queued only after a texture has been made current.
    lastTexture->bind();
    mesh->setVertices(vertices, 0, idx);
    GL20& gl = *Zid::gl;
    // Set at each flush rather than in begin(), so the blend state is the batch's own even if
    // other GL code ran between draws.
    gl.glEnable(GL20::GL_BLEND);
    gl.glBlendFuncSeparate(blendSrcFunc, blendDstFunc, blendSrcFuncAlpha, blendDstFuncAlpha);
    mesh->render(activeShader(), GL20::GL_TRIANGLES, 0, count);

    idx = 0;
}

void SpriteBatch::setProjectionMatrix(const Matrix4& projection)
{
    if (drawing)
    {
        // Queued quads were placed for the old matrix and must be drawn with it. When idle,
        // storing is enough, because begin() sends the matrices.
        flush();
    }
    projectionMatrix.set(projection);
    if (drawing)
    {
        setupMatrices();
    }
}

void SpriteBatch::setTransformMatrix(const Matrix4& transform)
{
    if (drawing)
    {
        flush();
    }
    transformMatrix.set(transform);
    if (drawing)
    {
        setupMatrices();
    }
}

void SpriteBatch::setupMatrices()
{
    // Applied to a column vector, so the transform acts first and the projection second. Computed
    // only here: an edit through getTransformMatrix() has no effect on drawing until the next
    // setupMatrices().
    combinedMatrix.set(projectionMatrix).mul(transformMatrix);
    ShaderProgram& active = activeShader();
    if (&active == locationsShader && active.getSerial() == locationsSerial)
    {
        // The values are sent even for a known shader, as the matrix may have changed; only the
        // lookups by name are saved.
        active.setUniformMatrix(projTransLocation, combinedMatrix);
        active.setUniformi(textureLocation, 0);
        return;
    }
    // A shader not seen last time: look both names up, in the order and with the GL calls of a
    // set by name, so that a missing uniform raises at the same point. The cache is stamped only
    // once both lookups succeeded; a lookup that raised is asked again at the next begin.
    locationsShader = nullptr;
    projTransLocation = active.fetchUniformLocation(u"u_projTrans", ShaderProgram::pedantic);
    active.setUniformMatrix(projTransLocation, combinedMatrix);
    textureLocation = active.fetchUniformLocation(u"u_texture", ShaderProgram::pedantic);
    active.setUniformi(textureLocation, 0);
    locationsShader = &active;
    locationsSerial = active.getSerial();
}

void SpriteBatch::setShader(ShaderProgram* newShader)
{
    if (newShader == customShader)
    {
        return;
    }
    if (drawing)
    {
        // flush() renders with activeShader(), so it must run while customShader is still the old
        // one.
        flush();
    }
    customShader = newShader;
    if (drawing)
    {
        activeShader().bind();
        setupMatrices();
    }
}

ShaderProgram* SpriteBatch::getShader()
{
    return customShader != nullptr ? customShader : shader.get();
}

void SpriteBatch::switchTexture(Texture* texture)
{
    // Must precede the assignment: flush() binds lastTexture for the quads already queued.
    flush();
    lastTexture = texture;
}

void SpriteBatch::dispose()
{
    if (mesh != nullptr)
    {
        mesh->dispose();
    }
    // Looks at shader alone, so a custom shader still set is left undisposed.
    if (ownsShader && shader != nullptr)
    {
        shader->dispose();
    }
}

} // namespace zid
