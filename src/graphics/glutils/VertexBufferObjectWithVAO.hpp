#pragma once

// Vertices in a GL array buffer behind a vertex array object (GL 3 entry points, Zid::gl30). The
// object keeps the attribute pointers, so a bind sets them only when the shader's attribute
// locations differ from the ones cached at the last setting; uploads are as for
// VertexBufferObject. The client copy is native memory owned by the store.

#include "graphics/glutils/VertexData.hpp"
#include "utils/IntArray.hpp"

namespace zid
{

class VertexBufferObjectWithVAO final : public VertexData
{
public:
    // Throws StateError when the GL 3 entry points are absent (Zid::gl30 null).
    VertexBufferObjectWithVAO(bool isStatic, int32_t numVertices, const VertexAttributes& attributes);

    int32_t getNumVertices() const override { return data.numVertices(); }
    int32_t getNumMaxVertices() const override;
    const VertexAttributes& getAttributes() const override { return data.attributes; }
    void setVertices(std::span<const float> vertices, int32_t offset, int32_t count) override;
    // ZidRuntimeException "VertexBufferObjectWithVAO cannot be used after it has been disposed." once
    // disposed, before any GL call.
    void bind(ShaderProgram& shader) override;
    void unbind(ShaderProgram& shader) override;
    void dispose() override;

    int32_t getBufferHandle() const noexcept { return bufferHandle; }
    int32_t getVaoHandle() const noexcept { return vaoHandle; }
    bool isDirty() const noexcept { return isDirty_; }
    bool isBound() const noexcept { return isBound_; }

private:
    detail::VertexClientCopy data;
    int32_t bufferHandle;
    int32_t usage;
    bool isDirty_ = false;
    bool isBound_ = false;
    int32_t vaoHandle = -1;
    // One location per attribute (negative ones included) as last set; empty before that.
    IntArray cachedLocations;
};

} // namespace zid
