#pragma once

// Vertices in a GL array buffer, uploaded whole (glBufferData of exactly the used bytes) at the
// first bind after a change, or at once while bound. No GL storage exists before the first
// upload. The client copy is native memory owned by the store.

#include "graphics/glutils/VertexData.hpp"

namespace zid
{

class VertexBufferObject final : public VertexData
{
public:
    VertexBufferObject(bool isStatic, int32_t numVertices, const VertexAttributes& attributes);

    int32_t getNumVertices() const override { return data.numVertices(); }
    int32_t getNumMaxVertices() const override;
    const VertexAttributes& getAttributes() const override { return data.attributes; }
    void setVertices(std::span<const float> vertices, int32_t offset, int32_t count) override;
    // ZidRuntimeException "VertexBufferObject cannot be used after it has been disposed." once
    // disposed, before any GL call.
    void bind(ShaderProgram& shader) override;
    void unbind(ShaderProgram& shader) override;
    void dispose() override;

    int32_t getBufferHandle() const noexcept { return bufferHandle; }
    bool isDirty() const noexcept { return isDirty_; }
    bool isBound() const noexcept { return isBound_; }

private:
    detail::VertexClientCopy data;
    int32_t bufferHandle;
    int32_t usage;
    bool isDirty_ = false;
    bool isBound_ = false;
};

} // namespace zid
