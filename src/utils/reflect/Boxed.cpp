/*
 * Packs values of different kinds into one tagged record and unpacks them again. Numbers, flags,
 * characters and enumeration values travel in bits_, while texts and objects sit behind shared
 * pointers, so copying a Boxed does not copy them. The tag decides which field is meaningful, and
 * therefore the accessors, getClass() and equality consult it first.
 */
#include "utils/reflect/Boxed.hpp"

#include "utils/Errors.hpp"
#include "utils/reflect/Class.hpp"

#include <bit>

namespace zid
{

Boxed Boxed::ofFloat(float v) noexcept
{
    // The 32-bit pattern is zero-extended into bits_, and floatValue() takes the low 32 bits back,
    // so the exact pattern survives, NaN payloads and the sign of zero included.
    return Boxed(Tag::Float, std::bit_cast<uint32_t>(v));
}

Boxed Boxed::ofDouble(double v) noexcept
{
    return Boxed(Tag::Double, static_cast<int64_t>(std::bit_cast<uint64_t>(v)));
}

Boxed Boxed::ofText(std::u16string text)
{
    Boxed v(Tag::Text, 0);
    v.text_ = std::make_shared<const std::u16string>(std::move(text));
    return v;
}

Boxed Boxed::ofEnum(const Class* type, int64_t underlying) noexcept
{
    Boxed v(Tag::Enum, underlying);
    v.type_ = type;
    return v;
}

Boxed Boxed::ofReference(const Class* type, std::shared_ptr<void> object) noexcept
{
    // A null object becomes none instead of a typed null, so isNone() is the one test callers
    // need.
    if (object == nullptr)
    {
        return Boxed();
    }
    Boxed v(Tag::Reference, 0);
    v.type_ = type;
    v.object_ = std::move(object);
    return v;
}

const Class* Boxed::getClass() const noexcept
{
    switch (tag_)
    {
    case Tag::None:
        return nullptr;
    case Tag::Boolean:
        return &Class::objectForm(PrimitiveKind::Boolean);
    case Tag::Byte:
        return &Class::objectForm(PrimitiveKind::Byte);
    case Tag::Short:
        return &Class::objectForm(PrimitiveKind::Short);
    case Tag::Int:
        return &Class::objectForm(PrimitiveKind::Int);
    case Tag::Long:
        return &Class::objectForm(PrimitiveKind::Long);
    case Tag::Char:
        return &Class::objectForm(PrimitiveKind::Char);
    case Tag::Float:
        return &Class::objectForm(PrimitiveKind::Float);
    case Tag::Double:
        return &Class::objectForm(PrimitiveKind::Double);
    case Tag::Text:
        return &Class::of<std::u16string>();
    case Tag::Enum:
    case Tag::Reference:
        return type_;
    }
    return nullptr;
}

// The match is exact and nothing is converted: intValue() on a boxed short throws, although its
// bits would fit.
void Boxed::expect(Tag tag) const
{
    if (tag_ != tag)
    {
        throw StateError("Boxed holds another kind");
    }
}

bool Boxed::booleanValue() const
{
    expect(Tag::Boolean);
    return bits_ != 0;
}
int8_t Boxed::byteValue() const
{
    expect(Tag::Byte);
    return static_cast<int8_t>(bits_);
}
int16_t Boxed::shortValue() const
{
    expect(Tag::Short);
    return static_cast<int16_t>(bits_);
}
int32_t Boxed::intValue() const
{
    expect(Tag::Int);
    return static_cast<int32_t>(bits_);
}
int64_t Boxed::longValue() const
{
    expect(Tag::Long);
    return bits_;
}
char16_t Boxed::charValue() const
{
    expect(Tag::Char);
    return static_cast<char16_t>(bits_);
}
float Boxed::floatValue() const
{
    expect(Tag::Float);
    return std::bit_cast<float>(static_cast<uint32_t>(bits_));
}
double Boxed::doubleValue() const
{
    expect(Tag::Double);
    return std::bit_cast<double>(static_cast<uint64_t>(bits_));
}
const std::u16string& Boxed::textValue() const
{
    expect(Tag::Text);
    return *text_;
}
int64_t Boxed::enumValue() const
{
    expect(Tag::Enum);
    return bits_;
}

void* Boxed::castTo(const Class* target) const noexcept
{
    if (tag_ != Tag::Reference)
    {
        return nullptr;
    }
    // type_ is dereferenced, so a non-null object given to ofReference() needs a non-null type.
    return type_->castTo(target, object_.get());
}

// The header only forward-declares Class, so the lookup that needs its definition is made here.
const Class* Boxed::classOfDynamic(const std::type_info& type) noexcept
{
    return Class::find(type);
}

// Differing tags are unequal even for the same number, such as int 1 and long 1. Enumeration
// constants must also share their type, and references compare by address alone.
bool operator==(const Boxed& a, const Boxed& b) noexcept
{
    if (a.tag_ != b.tag_)
    {
        return false;
    }
    switch (a.tag_)
    {
    case Boxed::Tag::Text:
        return *a.text_ == *b.text_;
    case Boxed::Tag::Reference:
        return a.object_.get() == b.object_.get();
    case Boxed::Tag::Enum:
        return a.type_ == b.type_ && a.bits_ == b.bits_;
    // Floats and doubles compare by bit pattern here, not numerically: 0.0 differs from -0.0, and
    // a NaN equals one with identical bits. Two none values are equal because both keep bits_ at
    // 0.
    default:
        return a.bits_ == b.bits_;
    }
}

} // namespace zid
