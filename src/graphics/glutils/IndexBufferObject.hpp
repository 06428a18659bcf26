#pragma once

// Indices in a GL element buffer, uploaded whole (glBufferData of the values set) at the first bind
// after a change, or at once while bound. A new store is dirty, so its first bind uploads even
// when no index was set. A store made for 0 indices holds room for one and reports 0 for both
// counts. The client copy is native memory owned by the store.

#include "graphics/glutils/IndexData.hpp"

namespace zid
{

class IndexBufferObject final : public IndexData
{
public:
    IndexBufferObject(bool isStatic, int32_t maxIndices);

    int32_t getNumIndices() const override { return data.empty ? 0 : data.buffer->limit(); }
    int32_t getNumMaxIndices() const override { return data.empty ? 0 : data.buffer->capacity(); }
    void setIndices(std::span<const int16_t> indices, int32_t offset, int32_t count) override;
    ShortBuffer& getBuffer(bool forWriting) override;
    // ZidRuntimeException "No buffer allocated!" once disposed, before any GL call.
    void bind() override;
    void unbind() override;
    void dispose() override;

    int32_t getBufferHandle() const noexcept { return bufferHandle; }
    bool isDirty() const noexcept { return isDirty_; }
    bool isBound() const noexcept { return isBound_; }

private:
    detail::IndexClientCopy data;
    int32_t bufferHandle;
    int32_t usage;
    bool isDirty_ = true;
    bool isBound_ = false;
};

} // namespace zid
