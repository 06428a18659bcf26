#pragma once

// Drawable geometry: a vertex store laid out by a VertexAttributes set, an index store of unsigned
// 16-bit indices, and the draw of a range of it with a shader program. The mesh owns both stores.
// Live meshes stand in the managed list of the application current at construction until they are
// disposed; a mesh is registered by address, so it is neither copied nor moved.
//
// Main thread only, with the GL context current. The caller binds the shader before render().
// The destructor makes no GL call: the owner calls dispose() while the context lives.

#include "graphics/glutils/IndexData.hpp"
#include "graphics/glutils/VertexAttributes.hpp"
#include "graphics/glutils/VertexData.hpp"
#include "utils/Array.hpp"
#include "utils/Disposable.hpp"
#include "utils/ObjectMap.hpp"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>

namespace zid
{

class Application;
class ShaderProgram;

class Mesh : public Disposable
{
public:
    enum class VertexDataType
    {
        VertexArray,
        VertexBufferObject,
        VertexBufferObjectSubData,
        VertexBufferObjectWithVAO,
    };

    // Live meshes per application. A mesh built while no application is set is not recorded.
    static inline ObjectMap<Application*, Array<Mesh*>> meshes;

    // VertexBufferObjectWithVAO when Zid::gl30 is present, else VertexBufferObject; indices in an
    // IndexBufferObject.
    Mesh(bool isStatic, int32_t maxVertices, int32_t maxIndices,
         std::initializer_list<VertexAttribute> attributes);
    Mesh(bool isStatic, int32_t maxVertices, int32_t maxIndices, std::span<const VertexAttribute> attributes);
    Mesh(VertexDataType type, bool isStatic, int32_t maxVertices, int32_t maxIndices,
         std::initializer_list<VertexAttribute> attributes);
    Mesh(VertexDataType type, bool isStatic, int32_t maxVertices, int32_t maxIndices,
         const VertexAttributes& attributes);
    // Makes no GL call; a mesh never disposed only leaves the managed list, so that the list
    // never holds a destroyed object.
    ~Mesh() override;
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    Mesh& setVertices(std::span<const float> vertices, int32_t offset, int32_t count);
    Mesh& setIndices(std::span<const int16_t> indices);

    IndexData& getIndexData() noexcept { return *indices; }
    VertexData& getVertexData() noexcept { return *vertices; }
    ShortBuffer& getIndicesBuffer(bool forWriting) { return indices->getBuffer(forWriting); }
    const VertexAttributes& getVertexAttributes() const { return vertices->getAttributes(); }
    // The first attribute in layout order with this usage bit; null when there is none.
    const VertexAttribute* getVertexAttribute(int32_t usage) const;
    int32_t getNumVertices() const { return vertices->getNumVertices(); }
    int32_t getNumIndices() const { return indices->getNumIndices(); }
    int32_t getMaxVertices() const { return vertices->getNumMaxVertices(); }
    int32_t getMaxIndices() const { return indices->getNumMaxIndices(); }

    void bind(ShaderProgram& shader);
    void unbind(ShaderProgram& shader);

    // The whole mesh: the indices set when the index store has capacity, else the vertices set.
    void render(ShaderProgram& shader, int32_t primitiveType);
    void render(ShaderProgram& shader, int32_t primitiveType, int32_t offset, int32_t count);
    // offset and count count indices when the mesh holds indices, else vertices. A count of 0
    // binds and draws nothing. The range is checked before anything is bound: with indices it
    // must lie within the indices set, ZidRuntimeException "Mesh attempting to access memory
    // outside of the index buffer (count: C, offset: O, max: M)" otherwise (M the indices set);
    // without indices within the vertices set, "Mesh attempting to access memory outside of the
    // vertex buffer (count: C, offset: O, max: M)" otherwise.
    void render(ShaderProgram& shader, int32_t primitiveType, int32_t offset, int32_t count, bool autoBind);

    // Idempotent: leaves the managed list, then disposes the vertex and index stores.
    void dispose() override;

    // "Mesh " + vertices set + "/" + indices set, the text form in lists.
    std::u16string toString() const;

    bool autoBind = true;
    const bool isVertexArray;

private:
    Mesh(VertexDataType type, bool isStatic, int32_t maxVertices, int32_t maxIndices,
         const VertexAttributes& attributes, bool chooseByContext);
    void registerMesh();

    std::unique_ptr<VertexData> vertices;
    std::unique_ptr<IndexData> indices;
    bool disposed = false;
    // The application whose list holds this mesh, null when none does.
    Application* registeredApp = nullptr;
};

} // namespace zid
