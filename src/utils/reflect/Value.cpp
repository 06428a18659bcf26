/*
 * Implements a tagged value that holds nothing, a basic kind, text, an enum constant or a shared
 * reference. The factories set the tag and the one store that belongs to it: `bits_` for numbers
 * and enums, `text_` for text, `object_` for references. The accessors check the tag before
 * reading that store, and getClass maps the tag back to a registered type.
 */
#include "utils/reflect/Value.hpp"

#include "utils/Errors.hpp"
#include "utils/reflect/Class.hpp"

#include <bit>

namespace zid
{

Value Value::ofFloat(float v) noexcept
{
    // Keeps the bit pattern, not the number: 1.0f is stored as 0x3F800000, and floatValue turns it
    // back without rounding.
    return Value(Tag::Float, std::bit_cast<uint32_t>(v));
}

Value Value::ofDouble(double v) noexcept
{
    return Value(Tag::Double, static_cast<int64_t>(std::bit_cast<uint64_t>(v)));
}

Value Value::ofText(std::u16string text)
{
    Value v(Tag::Text, 0);
    // The text is immutable and held by shared pointer, so copies of that pointer can share one
    // string.
    v.text_ = std::make_shared<const std::u16string>(std::move(text));
    return v;
}

Value Value::ofEnum(const Class* type, int64_t underlying) noexcept
{
    Value v(Tag::Enum, underlying);
    v.type_ = type;
    return v;
}

Value Value::ofReference(const Class* type, std::shared_ptr<void> object) noexcept
{
    // A null object becomes none, so a value tagged Reference has an object behind it. `type` is
    // not checked, and castTo dereferences it later.
    if (object == nullptr)
    {
        return Value();
    }
    Value v(Tag::Reference, 0);
    v.type_ = type;
    v.object_ = std::move(object);
    return v;
}

const Class* Value::getClass() const noexcept
{
    switch (tag_)
    {
    case Tag::None:
        return nullptr;
    case Tag::Boolean:
        // Basic kinds report their object form, so a held int gives the object form of Int and not
        // the primitive type.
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

// The match is exact, with no widening: longValue on a value made as Int throws StateError.
void Value::expect(Tag tag) const
{
    if (tag_ != tag)
    {
        throw StateError("Value holds another kind");
    }
}

bool Value::booleanValue() const
{
    expect(Tag::Boolean);
    return bits_ != 0;
}
int8_t Value::byteValue() const
{
    expect(Tag::Byte);
    return static_cast<int8_t>(bits_);
}
int16_t Value::shortValue() const
{
    expect(Tag::Short);
    return static_cast<int16_t>(bits_);
}
int32_t Value::intValue() const
{
    expect(Tag::Int);
    return static_cast<int32_t>(bits_);
}
int64_t Value::longValue() const
{
    expect(Tag::Long);
    return bits_;
}
char16_t Value::charValue() const
{
    expect(Tag::Char);
    return static_cast<char16_t>(bits_);
}
float Value::floatValue() const
{
    expect(Tag::Float);
    return std::bit_cast<float>(static_cast<uint32_t>(bits_));
}
double Value::doubleValue() const
{
    expect(Tag::Double);
    return std::bit_cast<double>(static_cast<uint64_t>(bits_));
}
// The reference points into the shared string, so it is valid only while some value still holds
// that string.
const std::u16string& Value::textValue() const
{
    expect(Tag::Text);
    return *text_;
}
int64_t Value::enumValue() const
{
    expect(Tag::Enum);
    return bits_;
}

void* Value::castTo(const Class* target) const noexcept
{
    if (tag_ != Tag::Reference)
    {
        return nullptr;
    }
    return type_->castTo(target, object_.get());
}

const Class* Value::classOfDynamic(const std::type_info& type) noexcept
{
    return Class::find(type);
}

bool operator==(const Value& a, const Value& b) noexcept
{
    // Different kinds are unequal even for the same number, so Int 1 is not equal to Long 1.
    if (a.tag_ != b.tag_)
    {
        return false;
    }
    switch (a.tag_)
    {
    case Value::Tag::Text:
        return *a.text_ == *b.text_;
    case Value::Tag::Reference:
        // References compare by identity, not content, and `type_` plays no part.
        return a.object_.get() == b.object_.get();
    case Value::Tag::Enum:
        return a.type_ == b.type_ && a.bits_ == b.bits_;
    default:
        // Comparing bits differs from comparing floating-point numbers: 0.0 and -0.0 are unequal,
        // while a NaN equals another with the same bits.
        return a.bits_ == b.bits_;
    }
}

} // namespace zid
