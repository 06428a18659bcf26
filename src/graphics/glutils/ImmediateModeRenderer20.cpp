/*
 * Collects vertices in a float array and draws them as one batch through a mesh and a shader
 * program. The static builders derive the attribute layout and the matching shader texts from the
 * same three settings, so a change to one must be carried to the others. For each vertex, color()
 * fills a slot ahead of the write position, and vertex() then stores the position and moves on.
 * flush() uploads the filled part with the matrix and primitive last given to begin(), then
 * rewinds, so begin() has to come before the first flush of queued vertices.
 */
#include "graphics/glutils/ImmediateModeRenderer20.hpp"

#include "graphics/Color.hpp"
#include "graphics/Mesh.hpp"
#include "graphics/glutils/ShaderProgram.hpp"
#include "graphics/glutils/VertexAttributes.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <utility>

namespace zid
{
namespace
{

std::u16string number(int32_t value)
{
    return fromLatin1(std::to_string(value));
}

float clampUnit(float value) noexcept
{
    return std::clamp(value, 0.0f, 1.0f);
}

} // namespace

// The program is compiled while the arguments are evaluated, before the private constructor checks
// the counts; that constructor therefore has to release it on failure.
ImmediateModeRenderer20::ImmediateModeRenderer20(int32_t maxVertices_, bool hasNormals, bool hasColors,
                                                 int32_t numTexCoords_)
    : ImmediateModeRenderer20(maxVertices_, hasNormals, hasColors, numTexCoords_,
                              createDefaultShader(hasNormals, hasColors, numTexCoords_), nullptr)
{
    ownsShader = true;
}

ImmediateModeRenderer20::ImmediateModeRenderer20(int32_t maxVertices_, bool hasNormals, bool hasColors,
                                                 int32_t numTexCoords_, ShaderProgram& shader_)
    : ImmediateModeRenderer20(maxVertices_, hasNormals, hasColors, numTexCoords_, nullptr, &shader_)
{
}

// Members are initialised in the order of their declaration, and shader reads ownedShader, so
// ownedShader must stay declared before shader. At most one of the two program arguments is set.
ImmediateModeRenderer20::ImmediateModeRenderer20(int32_t maxVertices_, bool hasNormals, bool hasColors,
                                                 int32_t numTexCoords_, std::unique_ptr<ShaderProgram> owned,
                                                 ShaderProgram* shader_)
    : maxVertices(maxVertices_), ownedShader(std::move(owned)),
      shader(ownedShader ? ownedShader.get() : shader_), numTexCoords(numTexCoords_)
{
    if (maxVertices < 0)
    {
        // No destructor runs for a renderer whose construction fails, and the caller gets no
        // object to dispose, so an owned program is disposed here before the throw. A caller's
        // program leaves ownedShader empty and is not touched.
        if (ownedShader)
        {
            ownedShader->dispose();
        }
        throw ArgumentError(u"maxVertices must be >= 0: " + number(maxVertices));
    }
    if (numTexCoords < 0)
    {
        if (ownedShader)
        {
            ownedShader->dispose();
        }
        throw ArgumentError(u"numTexCoords must be >= 0: " + number(numTexCoords));
    }
    const std::vector<VertexAttribute> attributes =
        buildVertexAttributes(hasNormals, hasColors, numTexCoords);
    try
    {
        mesh = std::make_unique<Mesh>(false, maxVertices, 0, std::span<const VertexAttribute>(attributes));
    }
    catch (...)
    {
        if (ownedShader)
        {
            ownedShader->dispose();
        }
        throw;
    }
    // Attribute sizes and offsets are in bytes, while the array is indexed in floats. With
    // normals, colours and one texture coordinate set a vertex takes 12 + 12 + 4 + 8 = 36 bytes,
    // so vertexSize is 9 and colorOffset is 24 / 4 = 6.
    vertexSize = mesh->getVertexAttributes().vertexSize / 4;
    vertices.assign(static_cast<size_t>(maxVertices) * static_cast<size_t>(vertexSize), 0.0f);
    const VertexAttribute* colorAttribute = mesh->getVertexAttribute(VertexAttributes::Usage::ColorPacked);
    // Without a colour attribute the offset is 0, so color() writes into the x slot, which the
    // following vertex() overwrites.
    colorOffset = colorAttribute != nullptr ? colorAttribute->offset / 4 : 0;
    shaderUniformNames.reserve(static_cast<size_t>(numTexCoords));
    for (int32_t i = 0; i < numTexCoords; ++i)
    {
        // The names are built once here so that flush() does not have to build strings.
        shaderUniformNames.push_back(u"u_sampler" + number(i));
    }
}

ImmediateModeRenderer20::~ImmediateModeRenderer20() = default;

std::vector<VertexAttribute> ImmediateModeRenderer20::buildVertexAttributes(bool hasNormals, bool hasColors,
                                                                            int32_t numTexCoords)
{
    using Usage = VertexAttributes::Usage;
    std::vector<VertexAttribute> attributes;
    // The order of these entries sets the offsets within a vertex. The position must stay first,
    // because vertex() writes it at the start of the vertex.
    attributes.emplace_back(Usage::Position, 3, ShaderProgram::POSITION_ATTRIBUTE);
    if (hasNormals)
    {
        attributes.emplace_back(Usage::Normal, 3, ShaderProgram::NORMAL_ATTRIBUTE);
    }
    if (hasColors)
    {
        attributes.emplace_back(Usage::ColorPacked, 4, ShaderProgram::COLOR_ATTRIBUTE);
    }
    for (int32_t i = 0; i < numTexCoords; ++i)
    {
        attributes.emplace_back(Usage::TextureCoordinates, 2,
                                std::u16string(ShaderProgram::TEXCOORD_ATTRIBUTE) + number(i));
    }
    return attributes;
}

std::u16string ImmediateModeRenderer20::createVertexShader(bool hasNormals, bool hasColors,
                                                           int32_t numTexCoords)
{
    std::u16string text = u"attribute vec4 a_position;\n";
    if (hasNormals)
    {
        text += u"attribute vec3 a_normal;\n";
    }
    if (hasColors)
    {
        text += u"attribute vec4 a_color;\n";
    }
    for (int32_t i = 0; i < numTexCoords; ++i)
    {
        text += u"attribute vec2 a_texCoord" + number(i) + u";\n";
    }
    text += u"uniform mat4 u_projModelView;\n";
    if (hasColors)
    {
        text += u"varying vec4 v_col;\n";
    }
    for (int32_t i = 0; i < numTexCoords; ++i)
    {
        text += u"varying vec2 v_tex" + number(i) + u";\n";
    }
    text += u"void main() {\n"
            u"   gl_Position = u_projModelView * a_position;\n";
    if (hasColors)
    {
        // An alpha byte of 254 arrives as 254 / 255, and this factor brings it back to 1.0.
        text += u"   v_col = a_color;\n"
                u"   v_col.a *= 255.0 / 254.0;\n";
    }
    for (int32_t i = 0; i < numTexCoords; ++i)
    {
        text += u"   v_tex" + number(i) + u" = a_texCoord" + number(i) + u";\n";
    }
    text += u"   gl_PointSize = 1.0;\n"
            u"}\n";
    return text;
}

std::u16string ImmediateModeRenderer20::createFragmentShader(bool /*hasNormals*/, bool hasColors,
                                                             int32_t numTexCoords)
{
    std::u16string text = u"#ifdef GL_ES\n"
                          u"precision mediump float;\n"
                          u"#endif\n";
    // These varyings must match the vertex shader's in name and type, or the program does not
    // link.
    if (hasColors)
    {
        text += u"varying vec4 v_col;\n";
    }
    for (int32_t i = 0; i < numTexCoords; ++i)
    {
        text += u"varying vec2 v_tex" + number(i) + u";\n";
        text += u"uniform sampler2D u_sampler" + number(i) + u";\n";
    }
    text += u"void main() {\n"
            u"   gl_FragColor = ";
    text += hasColors ? u"v_col" : u"vec4(1, 1, 1, 1)";
    // The factors form one product: with colours and two sets it is v_col times the sample of
    // u_sampler0 times the sample of u_sampler1. The loop adds a star after each sample but the
    // last, so the expression never ends in an operator.
    if (numTexCoords > 0)
    {
        text += u" * ";
    }
    for (int32_t i = 0; i < numTexCoords; ++i)
    {
        text += u" texture2D(u_sampler" + number(i) + u",  v_tex" + number(i) + u")";
        if (i < numTexCoords - 1)
        {
            text += u" *";
        }
    }
    text += u";\n}";
    return text;
}

std::unique_ptr<ShaderProgram> ImmediateModeRenderer20::createDefaultShader(bool hasNormals, bool hasColors,
                                                                            int32_t numTexCoords)
{
    auto program = std::make_unique<ShaderProgram>(createVertexShader(hasNormals, hasColors, numTexCoords),
                                                   createFragmentShader(hasNormals, hasColors, numTexCoords));
    if (!program->isCompiled())
    {
        // The log is copied before the program is disposed, since the exception text needs it
        // afterwards.
        const std::u16string log = program->getLog();
        program->dispose();
        throw ZidRuntimeException(u"Error compiling shader: " + log);
    }
    return program;
}

void ImmediateModeRenderer20::begin(const Matrix4& projModelView_, int32_t primitiveType_)
{
    // Vertices already queued are drawn with the new matrix and primitive too, so flush first if
    // they belong to the old ones.
    projModelView.set(projModelView_);
    primitiveType = primitiveType_;
}

void ImmediateModeRenderer20::flush()
{
    if (numVertices == 0)
    {
        return;
    }
    shader->bind();
    shader->setUniformMatrix(u"u_projModelView", projModelView);
    for (int32_t i = 0; i < numTexCoords; ++i)
    {
        // Sampler i reads texture unit i; no texture is bound here, so the caller binds them to
        // units 0 upwards before the flush.
        shader->setUniformi(shaderUniformNames[static_cast<size_t>(i)], i);
    }
    // The count is in floats, not vertices: 3 vertices of size 4 upload 12 floats.
    mesh->setVertices(vertices, 0, vertexIdx);
    mesh->render(*shader, primitiveType);
    // Only the counters go back to zero; the array keeps its old contents, colours included.
    vertexIdx = 0;
    numVertices = 0;
}

void ImmediateModeRenderer20::budgetExceeded() const
{
    throw StateError(u"Vertex budget exceeded: " + number(maxVertices) +
                     u" vertices are queued; flush before adding more.");
}

void ImmediateModeRenderer20::color(float r, float g, float b, float a)
{
    color(Color::toFloatBits(clampUnit(r), clampUnit(g), clampUnit(b), clampUnit(a)));
}

void ImmediateModeRenderer20::color(float colorBits)
{
    if (numVertices >= maxVertices)
    {
        budgetExceeded();
    }
    // The colour is stored for one vertex only and does not carry over. A vertex queued without
    // its own color() call shows whatever its slot last held, which is zero or a colour of an
    // earlier batch.
    vertices[static_cast<size_t>(vertexIdx + colorOffset)] = colorBits;
}

void ImmediateModeRenderer20::vertex(float x, float y, float z)
{
    // The check comes before the write, because with a full queue vertexIdx already equals the
    // array size. With a budget of 0 the first call throws.
    if (numVertices >= maxVertices)
    {
        budgetExceeded();
    }
    float* at = vertices.data() + vertexIdx;
    at[0] = x;
    at[1] = y;
    at[2] = z;
    // This steps over the whole vertex, so normals and texture coordinates in between keep their
    // initial zeros.
    vertexIdx += vertexSize;
    ++numVertices;
}

void ImmediateModeRenderer20::end()
{
    flush();
}

void ImmediateModeRenderer20::dispose()
{
    if (disposed)
    {
        return;
    }
    disposed = true;
    if (ownsShader && ownedShader)
    {
        ownedShader->dispose();
    }
    mesh->dispose();
}

} // namespace zid
