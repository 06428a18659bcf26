#pragma once

// Vertices in a GL array buffer that holds storage for the full capacity from construction. A bind
// after a change re-specifies the storage with exactly the used bytes (glBufferData); a change
// while bound goes in with glBufferSubData, or with glBufferData when it no longer fits the
// storage of the last upload. The client copy is a plain buffer released with the store.

#include "graphics/glutils/VertexData.hpp"

namespace zid
{

class VertexBufferObjectSubData final : public VertexData
{
public:
    VertexBufferObjectSubData(bool isStatic, int32_t numVertices, const VertexAttributes& attributes);

    int32_t getNumVertices() const override { return data.numVertices(); }
    int32_t getNumMaxVertices() const override;
    const VertexAttributes& getAttributes() const override { return data.attributes; }
    void setVertices(std::span<const float> vertices, int32_t offset, int32_t count) override;
    // ZidRuntimeException "VertexBufferObjectSubData cannot be used after it has been disposed." once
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
    // Bytes of GL storage behind bufferHandle.
    int32_t storageBytes = 0;
    bool isDirty_ = false;
    bool isBound_ = false;
};

} // namespace zid
