/*
 * Lays attributes out one after another in a vertex and lets callers compare, hash, print and walk
 * the result. Both public list constructors end in layOut, which sets the offsets and vertexSize
 * that the vertex stores use for their GL pointers and capacities. The usage mask and the iterator
 * pair are made on first request and then kept. Callers get const references to the stored
 * attributes, so the cached mask keeps matching them.
 */
#include "graphics/glutils/VertexAttributes.hpp"

#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"
#include "utils/StringBuilder.hpp"

namespace zid
{

namespace
{
constexpr const char* NESTED = "#iterator() cannot be used nested.";
}

VertexAttributes::VertexAttributes(std::span<const VertexAttribute> attributes_)
    : attributes(attributes_.begin(), attributes_.end())
{
    if (attributes.empty())
    {
        throw ArgumentError("attributes must be >= 1");
    }
    layOut();
}

VertexAttributes::VertexAttributes(std::initializer_list<VertexAttribute> attributes_)
    : VertexAttributes(std::span<const VertexAttribute>(attributes_.begin(), attributes_.size()))
{
}

// The copied attributes already carry their offsets, so layOut is not run again. The iterators
// stay behind because they hold a reference to the layout they were made for, and the copy makes
// its own when asked.
VertexAttributes::VertexAttributes(const VertexAttributes& other)
    : vertexSize(other.vertexSize), attributes(other.attributes), mask(other.mask)
{
}

void VertexAttributes::layOut()
{
    int32_t count = 0;
    for (VertexAttribute& attribute : attributes)
    {
        const int32_t bytes = attribute.getSizeInBytes();
        // A size of zero or less would leave the next attribute at the same offset or an earlier
        // one.
        if (bytes <= 0) // public fields may have been changed after construction
        {
            throw ArgumentError("Unsupported vertex attribute type: " + std::to_string(attribute.type));
        }
        // Each attribute starts where the previous one ended: three floats, four unsigned bytes
        // and two floats get offsets 0, 12 and 16, and vertexSize becomes 24.
        attribute.offset = count;
        count = wrapAdd(count, bytes);
    }
    vertexSize = count;
}

const VertexAttribute& VertexAttributes::get(int32_t index) const
{
    if (index < 0 || index >= size())
    {
        throw IndexError("index can't be >= size: " + std::to_string(index) +
                         " >= " + std::to_string(size()));
    }
    return attributes[static_cast<size_t>(index)];
}

int64_t VertexAttributes::getMask() const noexcept
{
    // -1 marks a mask not yet computed; the field is mutable so that this const method can store
    // it.
    if (mask == -1)
    {
        int64_t result = 0;
        for (const VertexAttribute& attribute : attributes)
        {
            result |= static_cast<int64_t>(attribute.usage);
        }
        mask = result;
    }
    return mask;
}

int32_t VertexAttributes::compareTo(const VertexAttributes& other) const noexcept
{
    // Settling differing counts first also keeps the loop below within both lists.
    if (attributes.size() != other.attributes.size())
    {
        return size() - other.size();
    }
    const int64_t m1 = getMask();
    const int64_t m2 = other.getMask();
    if (m1 != m2)
    {
        // The 64-bit masks are compared rather than subtracted, so nothing is lost in narrowing to
        // the 32-bit result.
        return m1 < m2 ? -1 : 1;
    }
    // The test reads i before lowering it, so the unsigned index stops after 0 instead of
    // wrapping. A result of 0 does not imply equals, which also compares aliases.
    for (size_t i = attributes.size(); i-- > 0;)
    {
        const VertexAttribute& a = attributes[i];
        const VertexAttribute& b = other.attributes[i];
        if (a.usage != b.usage)
        {
            return wrapAdd(a.usage, -b.usage);
        }
        if (a.unit != b.unit)
        {
            return wrapAdd(a.unit, -b.unit);
        }
        if (a.numComponents != b.numComponents)
        {
            return wrapAdd(a.numComponents, -b.numComponents);
        }
        if (a.normalized != b.normalized)
        {
            return a.normalized ? 1 : -1;
        }
        if (a.type != b.type)
        {
            return wrapAdd(a.type, -b.type);
        }
    }
    return 0;
}

bool VertexAttributes::equals(const VertexAttributes& other) const noexcept
{
    if (this == &other)
    {
        return true;
    }
    if (attributes.size() != other.attributes.size())
    {
        return false;
    }
    for (size_t i = 0; i < attributes.size(); ++i)
    {
        if (!attributes[i].equals(other.attributes[i]))
        {
            return false;
        }
    }
    return true;
}

int32_t VertexAttributes::hashCode() const noexcept
{
    // Seeded with the count, so two attributes start from 122; multiplying by 61 before each
    // addition makes the order of attributes matter.
    int64_t r = wrapMul64(61, static_cast<int64_t>(attributes.size()));
    for (const VertexAttribute& attribute : attributes)
    {
        r = wrapAdd64(wrapMul64(r, 61), static_cast<int64_t>(attribute.hashCode()));
    }
    // Folds the upper half into the lower so that both affect the 32-bit result.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(r ^ (r >> 32))));
}

std::u16string VertexAttributes::toString() const
{
    StringBuilder text(64);
    text.append(u'[');
    for (const VertexAttribute& attribute : attributes)
    {
        text.append(u'(');
        text.append(attribute.alias);
        text.append(u", ");
        text.append(attribute.usage);
        text.append(u", ");
        text.append(attribute.numComponents);
        text.append(u", ");
        text.append(attribute.offset);
        text.append(u')');
        text.append(u'\n');
    }
    text.append(u']');
    return text.toString();
}

VertexAttributes::ReadonlyIterator& VertexAttributes::iterator()
{
    if (!iterable)
    {
        iterable = std::make_unique<ReadonlyIterable>(*this);
    }
    return iterable->iterator();
}

VertexAttributes::ReadonlyIterable::ReadonlyIterable(const VertexAttributes& owner)
    : first(owner), second(owner)
{
}

VertexAttributes::ReadonlyIterator& VertexAttributes::ReadonlyIterable::iterator()
{
    // Both iterators start out valid, so the first call falls through and hands out second, the
    // next call hands out first, and so on in turn. A third call therefore returns the same object
    // as the first, rewound to 0. Two loops over one layout cannot be nested, since starting the
    // inner one invalidates the outer.
    if (!first.valid)
    {
        first.index = 0;
        first.valid = true;
        second.valid = false;
        return first;
    }
    second.index = 0;
    second.valid = true;
    first.valid = false;
    return second;
}

bool VertexAttributes::ReadonlyIterator::hasNext() const
{
    if (!valid)
    {
        throw ZidRuntimeException(NESTED);
    }
    return index < owner.size();
}

const VertexAttribute& VertexAttributes::ReadonlyIterator::next()
{
    // The end is tested before validity, so an exhausted iterator reports the end even when a
    // newer one has replaced it.
    if (index >= owner.size())
    {
        throw NoSuchElementError(std::to_string(index));
    }
    if (!valid)
    {
        throw ZidRuntimeException(NESTED);
    }
    // Returns the layout's own element by reference, then steps on.
    return owner.attributes[static_cast<size_t>(index++)];
}

void VertexAttributes::ReadonlyIterator::remove()
{
    throw ZidRuntimeException("Remove not allowed.");
}

} // namespace zid
