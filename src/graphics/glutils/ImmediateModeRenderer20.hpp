#pragma once

// The immediate-mode renderer on the GL 2.0 shader pipeline. Vertices are queued in one client-side
// float array allocated at construction (maxVertices x vertexSize floats, all zero when built) and
// uploaded to a dynamic mesh with one draw call per flush. The layout is a position (3 floats),
// an optional normal (3 floats), an optional packed colour (1 float) and two floats per texture
// coordinate set, in that order; only positions and colours are ever written.
//
// The renderer owns its mesh and, when it generated it, its shader program (ownsShader). Queuing
// a vertex is a few array stores; nothing allocates per vertex or per flush. Writing a colour or a
// vertex while the queue already holds maxVertices vertices raises an StateError
// instead of writing past the array.
//
// Main thread only, with the GL context current. The destructor makes no GL call: the owner calls
// dispose() while the context lives. Neither copied nor moved (the mesh is registered by address).

#include "graphics/glutils/ImmediateModeRenderer.hpp"
#include "graphics/glutils/VertexAttribute.hpp"
#include "math/Matrix4.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zid
{

class Mesh;
class ShaderProgram;

class ImmediateModeRenderer20 final : public ImmediateModeRenderer
{
public:
    // Generates the shader program for the layout first (createDefaultShader), so a failed
    // compile raises ZidRuntimeException "Error compiling shader: " + log before any mesh exists;
    // the renderer then owns the program. Throws ArgumentError for a negative budget.
    ImmediateModeRenderer20(int32_t maxVertices, bool hasNormals, bool hasColors, int32_t numTexCoords);
    // Draws with the caller's shader program, which must outlive the renderer; not owned.
    ImmediateModeRenderer20(int32_t maxVertices, bool hasNormals, bool hasColors, int32_t numTexCoords,
                            ShaderProgram& shader);
    ~ImmediateModeRenderer20() override;
    ImmediateModeRenderer20(const ImmediateModeRenderer20&) = delete;
    ImmediateModeRenderer20& operator=(const ImmediateModeRenderer20&) = delete;

    // The attribute layout of a vertex, in order.
    static std::vector<VertexAttribute> buildVertexAttributes(bool hasNormals, bool hasColors,
                                                              int32_t numTexCoords);
    static std::u16string createVertexShader(bool hasNormals, bool hasColors, int32_t numTexCoords);
    static std::u16string createFragmentShader(bool hasNormals, bool hasColors, int32_t numTexCoords);
    // Compiles the generated texts. Throws ZidRuntimeException "Error compiling shader: " + log
    // when they do not compile (the failed program is released first).
    static std::unique_ptr<ShaderProgram> createDefaultShader(bool hasNormals, bool hasColors,
                                                              int32_t numTexCoords);

    void begin(const Matrix4& projModelView, int32_t primitiveType) override;
    // Binds the shader, sets "u_projModelView" and the samplers, uploads the used part of the array
    // and draws it; with nothing queued it makes no GL call at all.
    void flush() override;
    // Both colour forms write the colour slot of the vertex about to be written; the four
    // components are clamped to 0..1 before packing.
    void color(float r, float g, float b, float a) override;
    void color(float colorBits) override;
    void vertex(float x, float y, float z) override;
    void end() override;
    int32_t getNumVertices() const override { return numVertices; }
    int32_t getMaxVertices() const override { return maxVertices; }
    // Idempotent: disposes the owned shader program, then the mesh.
    void dispose() override;

    ShaderProgram& getShader() noexcept { return *shader; }
    Mesh& getMesh() noexcept { return *mesh; }
    int32_t getVertexSize() const noexcept { return vertexSize; }
    int32_t getColorOffset() const noexcept { return colorOffset; }
    // The queued vertex data (maxVertices x vertexSize floats).
    const std::vector<float>& getVertices() const noexcept { return vertices; }

private:
    ImmediateModeRenderer20(int32_t maxVertices, bool hasNormals, bool hasColors, int32_t numTexCoords,
                            std::unique_ptr<ShaderProgram> owned, ShaderProgram* shader);
    [[noreturn]] void budgetExceeded() const;

    int32_t primitiveType = 0;
    int32_t vertexIdx = 0;
    const int32_t maxVertices;
    int32_t numVertices = 0;
    std::unique_ptr<Mesh> mesh;
    std::unique_ptr<ShaderProgram> ownedShader;
    ShaderProgram* shader = nullptr;
    bool ownsShader = false;
    const int32_t numTexCoords;
    int32_t vertexSize = 0;
    int32_t colorOffset = 0;
    Matrix4 projModelView;
    std::vector<float> vertices;
    std::vector<std::u16string> shaderUniformNames;
    bool disposed = false;
};

} // namespace zid
