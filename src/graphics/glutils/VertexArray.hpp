#pragma once

// Vertices in client memory only: GL reads them from the client copy when the mesh draws, so
// nothing is uploaded and no GL object is made. The memory comes from the native library.

#include "graphics/glutils/VertexData.hpp"

namespace zid
{

class VertexArray final : public VertexData
{
public:
    VertexArray(int32_t numVertices, const VertexAttributes& attributes);

    int32_t getNumVertices() const override { return data.numVertices(); }
    int32_t getNumMaxVertices() const override;
    const VertexAttributes& getAttributes() const override { return data.attributes; }
    void setVertices(std::span<const float> vertices, int32_t offset, int32_t count) override;
    void bind(ShaderProgram& shader) override;
    void unbind(ShaderProgram& shader) override;
    void dispose() override { data.release(); }

    // The client copy as floats; its limit is the number of floats set.
    FloatBuffer& getBuffer() { return *data.buffer; }

private:
    detail::VertexClientCopy data;
};

} // namespace zid
