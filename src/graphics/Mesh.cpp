/*
 * Pairs a vertex store with an index store and draws ranges of them through GL. The public
 * constructors funnel into one private constructor, which picks the concrete stores and then
 * enters the mesh in the per-application list. Data comes in through the setters, and the shorter
 * render overloads lead to one that checks the range, binds, draws and unbinds. Whether a draw
 * reads indices or plain vertices depends on the number of indices set, and bind, unbind and
 * render rely on the same test.
 */
#include "graphics/Mesh.hpp"

#include "Zid.hpp"
#include "graphics/GL20.hpp"
#include "graphics/glutils/IndexArray.hpp"
#include "graphics/glutils/IndexBufferObject.hpp"
#include "graphics/glutils/IndexBufferObjectSubData.hpp"
#include "graphics/glutils/ShaderProgram.hpp"
#include "graphics/glutils/VertexArray.hpp"
#include "graphics/glutils/VertexBufferObject.hpp"
#include "graphics/glutils/VertexBufferObjectSubData.hpp"
#include "graphics/glutils/VertexBufferObjectWithVAO.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <string>

namespace zid
{

namespace
{
// Builds the message for both range checks in render; store is the word "index" or "vertex" that
// goes into the text.
[[noreturn]] void throwOutside(const char* store, int32_t count, int32_t offset, int32_t max)
{
    throw ZidRuntimeException(std::string("Mesh attempting to access memory outside of the ") + store +
                              " buffer (count: " + std::to_string(count) +
                              ", offset: " + std::to_string(offset) + ", max: " + std::to_string(max) + ")");
}

// The sum is taken in 64 bits, because a large offset plus count would overflow int32_t and could
// slip under max. With max 10, offset 4 and count 6 give 10 and pass, while offset 5 gives 11 and
// is refused.
bool outside(int32_t offset, int32_t count, int32_t max) noexcept
{
    return offset < 0 || count < 0 || static_cast<int64_t>(offset) + count > max;
}
} // namespace

// The type handed on here is not used: with the last argument true, the private constructor looks
// at the context instead.
Mesh::Mesh(bool isStatic, int32_t maxVertices, int32_t maxIndices,
           std::initializer_list<VertexAttribute> attributes)
    : Mesh(VertexDataType::VertexBufferObject, isStatic, maxVertices, maxIndices,
           VertexAttributes(attributes), true)
{
}

Mesh::Mesh(bool isStatic, int32_t maxVertices, int32_t maxIndices,
           std::span<const VertexAttribute> attributes)
    : Mesh(VertexDataType::VertexBufferObject, isStatic, maxVertices, maxIndices,
           VertexAttributes(attributes), true)
{
}

Mesh::Mesh(VertexDataType type, bool isStatic, int32_t maxVertices, int32_t maxIndices,
           std::initializer_list<VertexAttribute> attributes)
    : Mesh(type, isStatic, maxVertices, maxIndices, VertexAttributes(attributes), false)
{
}

Mesh::Mesh(VertexDataType type, bool isStatic, int32_t maxVertices, int32_t maxIndices,
           const VertexAttributes& attributes)
    : Mesh(type, isStatic, maxVertices, maxIndices, attributes, false)
{
}

// isVertexArray is const, so it is settled here, before the stores exist. It is true just for an
// explicitly requested VertexArray, and render uses it to choose between a client buffer and a
// byte offset.
Mesh::Mesh(VertexDataType type, bool isStatic, int32_t maxVertices, int32_t maxIndices,
           const VertexAttributes& attributes, bool chooseByContext)
    : isVertexArray(!chooseByContext && type == VertexDataType::VertexArray)
{
    if (chooseByContext)
    {
        if (Zid::gl30 != nullptr)
        {
            vertices = std::make_unique<VertexBufferObjectWithVAO>(isStatic, maxVertices, attributes);
        }
        else
        {
            vertices = std::make_unique<VertexBufferObject>(isStatic, maxVertices, attributes);
        }
        indices = std::make_unique<IndexBufferObject>(isStatic, maxIndices);
    }
    else
    {
        switch (type)
        {
        case VertexDataType::VertexBufferObject:
            vertices = std::make_unique<VertexBufferObject>(isStatic, maxVertices, attributes);
            indices = std::make_unique<IndexBufferObject>(isStatic, maxIndices);
            break;
        case VertexDataType::VertexBufferObjectSubData:
            vertices = std::make_unique<VertexBufferObjectSubData>(isStatic, maxVertices, attributes);
            indices = std::make_unique<IndexBufferObjectSubData>(isStatic, maxIndices);
            break;
        // An explicit request pairs the VAO store with the sub-data index store, whereas the
        // context-based choice above pairs it with IndexBufferObject.
        case VertexDataType::VertexBufferObjectWithVAO:
            vertices = std::make_unique<VertexBufferObjectWithVAO>(isStatic, maxVertices, attributes);
            indices = std::make_unique<IndexBufferObjectSubData>(isStatic, maxIndices);
            break;
        // Client-side stores take no isStatic, so the flag has no effect for this type.
        case VertexDataType::VertexArray:
            vertices = std::make_unique<VertexArray>(maxVertices, attributes);
            indices = std::make_unique<IndexArray>(maxIndices);
            break;
        }
    }
    // Comes last, so that a store constructor that throws leaves no address of a half-built mesh
    // in the list.
    registerMesh();
}

Mesh::~Mesh()
{
    // Looks up the application remembered at registration, not the current one, which may have
    // changed since. After dispose() the pointer is null and nothing is left to do here.
    if (registeredApp != nullptr && meshes.containsKey(registeredApp))
    {
        // The local list is a copy, so the change takes effect only once it is put back.
        Array<Mesh*> list = meshes.get(registeredApp);
        list.removeValue(this, true);
        meshes.put(registeredApp, std::move(list));
    }
}

void Mesh::registerMesh()
{
    if (Zid::app == nullptr)
    {
        return;
    }
    // The empty array is the fallback for the first mesh of an application.
    Array<Mesh*> list = meshes.get(Zid::app, Array<Mesh*>());
    list.add(this);
    meshes.put(Zid::app, std::move(list));
    registeredApp = Zid::app;
}

Mesh& Mesh::setVertices(std::span<const float> data, int32_t offset, int32_t count)
{
    vertices->setVertices(data, offset, count);
    return *this;
}

Mesh& Mesh::setIndices(std::span<const int16_t> data)
{
    // Takes the whole span; an empty one asks the store for zero indices.
    indices->setIndices(data, 0, static_cast<int32_t>(data.size()));
    return *this;
}

const VertexAttribute* Mesh::getVertexAttribute(int32_t usage) const
{
    const VertexAttributes& attributes = vertices->getAttributes();
    for (int32_t i = 0; i < attributes.size(); ++i)
    {
        // Compares the full usage value for equality, so a mask of several usages matches no
        // attribute that carries just one of them.
        if (attributes.get(i).usage == usage)
        {
            // Points into the attributes held by the vertex store, so the pointer must not outlive
            // the mesh.
            return &attributes.get(i);
        }
    }
    return nullptr;
}

void Mesh::bind(ShaderProgram& shader)
{
    // The vertex store goes first: in GL the element buffer binding belongs to the bound vertex
    // array object, so the index buffer has to be bound after it.
    vertices->bind(shader);
    if (indices->getNumIndices() > 0)
    {
        indices->bind();
    }
}

void Mesh::unbind(ShaderProgram& shader)
{
    vertices->unbind(shader);
    if (indices->getNumIndices() > 0)
    {
        indices->unbind();
    }
}

void Mesh::render(ShaderProgram& shader, int32_t primitiveType)
{
    // Capacity decides here, not the number set: a mesh with room for indices but none set yet
    // gets a count of 0 and draws nothing, rather than falling back to its vertices.
    const int32_t count = indices->getNumMaxIndices() > 0 ? getNumIndices() : getNumVertices();
    render(shader, primitiveType, 0, count, autoBind);
}

void Mesh::render(ShaderProgram& shader, int32_t primitiveType, int32_t offset, int32_t count)
{
    render(shader, primitiveType, offset, count, autoBind);
}

void Mesh::render(ShaderProgram& shader, int32_t primitiveType, int32_t offset, int32_t count, bool bindFirst)
{
    // Returns ahead of the range check, so the offset is not examined when the count is 0.
    if (count == 0)
    {
        return;
    }
    const int32_t numIndices = indices->getNumIndices();
    // Checked against what is set, not the capacity: a buffer store holds GL storage only for the
    // indices set, and a client store would be read past its data. Nothing is bound yet, so a
    // refused draw leaves GL as it was.
    if (numIndices > 0)
    {
        if (outside(offset, count, numIndices))
        {
            throwOutside("index", count, offset, numIndices);
        }
    }
    else if (outside(offset, count, getNumVertices()))
    {
        throwOutside("vertex", count, offset, getNumVertices());
    }

    // With bindFirst false, the caller must have called bind() itself and remains responsible for
    // unbind().
    if (bindFirst)
    {
        bind(shader);
    }
    GL20& gl = *Zid::gl;
    if (numIndices > 0)
    {
        if (isVertexArray)
        {
            // A client buffer is read from its position, so the offset is applied by moving the
            // position, which is put back after the draw for the buffer's other users.
            ShortBuffer& buffer = indices->getBuffer(false);
            const int32_t oldPosition = buffer.position();
            buffer.position(offset);
            gl.glDrawElements(primitiveType, count, GL20::GL_UNSIGNED_SHORT, &buffer);
            buffer.position(oldPosition);
        }
        else
        {
            // The last argument is a byte offset into the bound index buffer, and each index takes
            // 2 bytes: offset 6 starts at byte 12.
            gl.glDrawElements(primitiveType, count, GL20::GL_UNSIGNED_SHORT, offset * 2);
        }
    }
    else
    {
        gl.glDrawArrays(primitiveType, offset, count);
    }
    if (bindFirst)
    {
        unbind(shader);
    }
}

std::u16string Mesh::toString() const
{
    // Tested first, so that the stores are not asked for counts after they have been disposed.
    if (disposed)
    {
        return u"Mesh (disposed)";
    }
    return u"Mesh " + fromUtf8(std::to_string(getNumVertices())) + u"/" +
           fromUtf8(std::to_string(getNumIndices()));
}

void Mesh::dispose()
{
    if (disposed)
    {
        return;
    }
    // Set before the stores are released, so a repeated call returns at the test above and they
    // are disposed only once.
    disposed = true;
    if (Zid::app != nullptr && meshes.containsKey(Zid::app))
    {
        Array<Mesh*> list = meshes.get(Zid::app);
        list.removeValue(this, true);
        meshes.put(Zid::app, std::move(list));
    }
    // Tells the destructor that there is no list left to leave.
    registeredApp = nullptr;
    vertices->dispose();
    indices->dispose();
}

} // namespace zid
