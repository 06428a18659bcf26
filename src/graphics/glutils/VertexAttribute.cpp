/*
 * Describes one vertex attribute and derives its byte size, sort key and hash from its fields. The
 * short constructor picks type and normalisation from the usage and delegates to the full one,
 * which rejects types without a known size. The size computed here is what a layout adds up to
 * place attributes.
 */
#include "graphics/glutils/VertexAttribute.hpp"

#include "graphics/GL20.hpp"
#include "graphics/glutils/VertexAttributes.hpp"
#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"
#include "utils/Text.hpp"

#include <bit>

namespace zid
{

VertexAttribute::VertexAttribute(int32_t usage_, int32_t numComponents_, std::u16string_view alias_)
    : VertexAttribute(usage_, numComponents_,
                      usage_ == VertexAttributes::Usage::ColorPacked ? GL20::GL_UNSIGNED_BYTE
                                                                     : GL20::GL_FLOAT,
                      usage_ == VertexAttributes::Usage::ColorPacked, alias_, 0)
{
}

// usageIndex is the position of the lowest set usage bit, so usage 16 gives 4.
VertexAttribute::VertexAttribute(int32_t usage_, int32_t numComponents_, int32_t type_, bool normalized_,
                                 std::u16string_view alias_, int32_t unit_)
    : usage(usage_), numComponents(numComponents_), normalized(normalized_), type(type_), alias(alias_),
      unit(unit_), usageIndex(std::countr_zero(static_cast<uint32_t>(usage_)))
{
    if (bytesPerComponent(type_) == 0)
    {
        throw ArgumentError("Unsupported vertex attribute type: " + std::to_string(type_));
    }
}

int32_t VertexAttribute::bytesPerComponent(int32_t glType) noexcept
{
    switch (glType)
    {
    case GL20::GL_FLOAT:
    case GL20::GL_FIXED:
        return 4;
    case GL20::GL_BYTE:
    case GL20::GL_UNSIGNED_BYTE:
        return 1;
    case GL20::GL_SHORT:
    case GL20::GL_UNSIGNED_SHORT:
        return 2;
    // Zero marks an unsupported type, which the constructor turns into an error.
    default:
        return 0;
    }
}

bool VertexAttribute::equals(const VertexAttribute& other) const noexcept
{
    return usage == other.usage && numComponents == other.numComponents && type == other.type &&
           normalized == other.normalized && alias == other.alias && unit == other.unit;
}

int32_t VertexAttribute::getKey() const noexcept
{
    // Usage index 4 with unit 1 gives 4 * 256 + 1 = 1025; the mask keeps the unit from spilling
    // into the usage part.
    return wrapAdd(shiftLeft(usageIndex, 8), unit & 255);
}

int32_t VertexAttribute::hashCode() const noexcept
{
    // Type and normalisation are left out, so attributes differing just in those share a hash and
    // equals tells them apart.
    int32_t h = wrapAdd(wrapMul(541, getKey()), numComponents);
    return wrapAdd(wrapMul(541, h), textHash(alias));
}

int32_t VertexAttribute::getSizeInBytes() const noexcept
{
    // Three floats take 12 bytes, four unsigned bytes take 4.
    return wrapMul(bytesPerComponent(type), numComponents);
}

} // namespace zid
