#pragma once

// The fixed, ordered attribute layout of one vertex. The set keeps its own copies of the given
// attributes and writes the byte offsets into those copies only, so an attribute value used in two
// layouts never carries the offset of the other one. Main thread only.

#include "graphics/glutils/VertexAttribute.hpp"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zid
{

class VertexAttributes final
{
public:
    // One bit per attribute usage; a layout's mask is their union.
    struct Usage
    {
        static constexpr int32_t Position = 1;
        static constexpr int32_t ColorUnpacked = 2;
        static constexpr int32_t ColorPacked = 4;
        static constexpr int32_t Normal = 8;
        static constexpr int32_t TextureCoordinates = 16;
        static constexpr int32_t Generic = 32;
        static constexpr int32_t BoneWeight = 64;
        static constexpr int32_t Tangent = 128;
        static constexpr int32_t BiNormal = 256;
    };

    class ReadonlyIterable;

    // Walks a layout's attributes in order. Only the iterator handed out last by the layout is
    // valid; an older one raises ZidRuntimeException "#iterator() cannot be used nested.".
    class ReadonlyIterator
    {
    public:
        bool hasNext() const;
        // NoSuchElementError carrying the index at the end.
        const VertexAttribute& next();
        // Always ZidRuntimeException "Remove not allowed.".
        [[noreturn]] void remove();
        ReadonlyIterator& iterator() noexcept { return *this; }

    private:
        friend class ReadonlyIterable;
        explicit ReadonlyIterator(const VertexAttributes& owner_) : owner(owner_) {}

        const VertexAttributes& owner;
        int32_t index = 0;
        bool valid = true;
    };

    // Two iterators made on first use and handed out in turn, so iteration allocates nothing.
    class ReadonlyIterable
    {
    public:
        explicit ReadonlyIterable(const VertexAttributes& owner);
        ReadonlyIterator& iterator();

    private:
        ReadonlyIterator first;
        ReadonlyIterator second;
    };

    // Throws ArgumentError "attributes must be >= 1" for no attributes.
    explicit VertexAttributes(std::span<const VertexAttribute> attributes);
    VertexAttributes(std::initializer_list<VertexAttribute> attributes);
    // Copies carry the layout, not the iterators handed out by the original.
    VertexAttributes(const VertexAttributes& other);
    VertexAttributes& operator=(const VertexAttributes&) = delete;

    int32_t size() const noexcept { return static_cast<int32_t>(attributes.size()); }
    // IndexError outside 0..size-1.
    const VertexAttribute& get(int32_t index) const;
    // The union of the usage bits, computed on first request.
    int64_t getMask() const noexcept;

    // Count, then mask, then usage, unit, component count, normalisation and type from the last
    // attribute down; aliases and offsets play no part.
    int32_t compareTo(const VertexAttributes& other) const noexcept;
    bool equals(const VertexAttributes& other) const noexcept;
    int32_t hashCode() const noexcept;
    // "[" + "(alias, usage, numComponents, offset)\n" per attribute + "]".
    std::u16string toString() const;

    // The layout's iterator; invalidates the one handed out before.
    ReadonlyIterator& iterator();

    // Bytes per vertex, the sum of the attribute sizes.
    int32_t vertexSize = 0;

private:
    void layOut();

    std::vector<VertexAttribute> attributes;
    mutable int64_t mask = -1;
    std::unique_ptr<ReadonlyIterable> iterable;
};

} // namespace zid
