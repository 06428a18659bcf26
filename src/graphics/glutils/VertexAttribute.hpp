#pragma once

// One attribute of an interleaved vertex: its usage bit, component count and GL type, the shader
// attribute it feeds and its byte offset inside the vertex. A plain value: the set that lays
// attributes out (VertexAttributes) keeps copies of its own and writes offsets only into those.

#include <cstdint>
#include <string>
#include <string_view>

namespace zid
{

class VertexAttribute final
{
public:
    // Usage ColorPacked gives GL_UNSIGNED_BYTE, normalized; every other usage GL_FLOAT, not
    // normalized; unit 0.
    VertexAttribute(int32_t usage, int32_t numComponents, std::u16string_view alias);
    // Throws ArgumentError "Unsupported vertex attribute type: " + type for a type
    // outside GL_FLOAT, GL_FIXED, GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT and GL_UNSIGNED_SHORT, since
    // such an attribute has no size and would overlap its neighbour.
    VertexAttribute(int32_t usage, int32_t numComponents, int32_t type, bool normalized,
                    std::u16string_view alias, int32_t unit = 0);

    // Bytes per component of a GL type; 0 for a type outside the table above.
    static int32_t bytesPerComponent(int32_t type) noexcept;

    // Usage, component count, type, normalisation, alias and unit; the offset is not compared.
    bool equals(const VertexAttribute& other) const noexcept;
    bool operator==(const VertexAttribute& other) const noexcept { return equals(other); }
    // 541 x key + numComponents, then 541 x that + the text hash of the alias, wrapping.
    int32_t hashCode() const noexcept;
    // (usageIndex << 8) + (unit & 255).
    int32_t getKey() const noexcept;
    int32_t getSizeInBytes() const noexcept;

    int32_t usage;
    int32_t numComponents;
    bool normalized;
    int32_t type;
    int32_t offset = 0;
    std::u16string alias;
    int32_t unit;

private:
    int32_t usageIndex;
};

} // namespace zid
