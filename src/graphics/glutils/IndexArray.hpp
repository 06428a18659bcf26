#pragma once

// Indices in client memory only: the mesh hands the client copy to the draw call itself, so bind
// and unbind do nothing. A store made for 0 indices holds room for one and reports 0 for both
// counts.

#include "graphics/glutils/IndexData.hpp"

namespace zid
{

class IndexArray final : public IndexData
{
public:
    explicit IndexArray(int32_t maxIndices);

    int32_t getNumIndices() const override { return data.empty ? 0 : data.buffer->limit(); }
    int32_t getNumMaxIndices() const override { return data.empty ? 0 : data.buffer->capacity(); }
    void setIndices(std::span<const int16_t> indices, int32_t offset, int32_t count) override;
    ShortBuffer& getBuffer(bool forWriting) override;
    void bind() override {}
    void unbind() override {}
    void dispose() override { data.release(); }

private:
    detail::IndexClientCopy data;
};

} // namespace zid
