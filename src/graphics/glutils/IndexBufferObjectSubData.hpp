#pragma once

// Indices in a GL element buffer with storage for the full capacity from construction, updated
// with glBufferSubData at the first bind after a change, or at once while bound. A new store is
// dirty. A store made for 0 indices has capacity 0. The client copy is a plain buffer released
// with the store.

#include "graphics/glutils/IndexData.hpp"

namespace zid
{

class IndexBufferObjectSubData final : public IndexData
{
public:
    IndexBufferObjectSubData(bool isStatic, int32_t maxIndices);

    int32_t getNumIndices() const override { return data.buffer->limit(); }
    int32_t getNumMaxIndices() const override { return data.buffer->capacity(); }
    void setIndices(std::span<const int16_t> indices, int32_t offset, int32_t count) override;
    ShortBuffer& getBuffer(bool forWriting) override;
    // ZidRuntimeException "IndexBufferObject cannot be used after it has been disposed." once
    // disposed, before any GL call.
    void bind() override;
    void unbind() override;
    void dispose() override;

    int32_t getBufferHandle() const noexcept { return bufferHandle; }
    bool isDirty() const noexcept { return isDirty_; }
    bool isBound() const noexcept { return isBound_; }

private:
    detail::IndexClientCopy data;
    int32_t bufferHandle = 0;
    int32_t usage;
    bool isDirty_ = true;
    bool isBound_ = false;
};

} // namespace zid
