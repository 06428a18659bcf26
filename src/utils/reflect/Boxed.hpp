#pragma once

// Boxed: a value boxed as the type registry passes it. It is none, a plain basic value in the object
// form of its kind, a text, an enumeration constant, or a shared reference to an object together
// with the object's actual registered type. A reference always points at the object of its actual
// type (the most derived one), so the registry can cast it to any registered base.
//
// Values are small and copied freely; a reference shares ownership of its object (a reference to
// a member of an object shares ownership of the enclosing object).

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

namespace zid
{

class Class;

class Boxed
{
public:
    enum class Tag : uint8_t
    {
        None,
        Boolean,
        Byte,
        Short,
        Int,
        Long,
        Char,
        Float,
        Double,
        Text,
        Enum,
        Reference
    };

    Boxed() noexcept = default;

    static Boxed ofBoolean(bool v) noexcept { return Boxed(Tag::Boolean, static_cast<int64_t>(v)); }
    static Boxed ofByte(int8_t v) noexcept { return Boxed(Tag::Byte, v); }
    static Boxed ofShort(int16_t v) noexcept { return Boxed(Tag::Short, v); }
    static Boxed ofInt(int32_t v) noexcept { return Boxed(Tag::Int, v); }
    static Boxed ofLong(int64_t v) noexcept { return Boxed(Tag::Long, v); }
    static Boxed ofChar(char16_t v) noexcept { return Boxed(Tag::Char, static_cast<int64_t>(v)); }
    static Boxed ofFloat(float v) noexcept;
    static Boxed ofDouble(double v) noexcept;
    static Boxed ofText(std::u16string text);
    // A constant of the registered enumeration type `type`, by its underlying value.
    static Boxed ofEnum(const Class* type, int64_t underlying) noexcept;
    // A reference to `object`, whose actual type is `type`; `object` must point at that type.
    // A null object gives none.
    static Boxed ofReference(const Class* type, std::shared_ptr<void> object) noexcept;
    // A reference to a C++ object; the actual type is found from its dynamic type when T is
    // polymorphic and that type is registered, else it is T.
    template <typename T> static Boxed of(const std::shared_ptr<T>& object);

    Tag tag() const noexcept { return tag_; }
    bool isNone() const noexcept { return tag_ == Tag::None; }
    // The actual type: the object form for a plain basic value; nullptr for none.
    const Class* getClass() const noexcept;

    // The carried value; each throws StateError when the tag differs.
    bool booleanValue() const;
    int8_t byteValue() const;
    int16_t shortValue() const;
    int32_t intValue() const;
    int64_t longValue() const;
    char16_t charValue() const;
    float floatValue() const;
    double doubleValue() const;
    const std::u16string& textValue() const;
    // The underlying value of an enumeration constant.
    int64_t enumValue() const;
    // The object of a reference (pointing at its actual type); null for every other tag.
    const std::shared_ptr<void>& pointer() const noexcept { return object_; }
    // The object seen as `target` (a registered base of its actual type), or nullptr.
    void* castTo(const Class* target) const noexcept;
    template <typename T> T* as() const noexcept;

    // Same tag and same content; references compare by identity.
    friend bool operator==(const Boxed& a, const Boxed& b) noexcept;

private:
    Boxed(Tag tag, int64_t bits) noexcept : tag_(tag), bits_(bits) {}
    void expect(Tag tag) const;
    static const Class* classOfDynamic(const std::type_info& type) noexcept;
    template <typename T> static const Class* classOfStatic() noexcept;

    Tag tag_ = Tag::None;
    int64_t bits_ = 0;            // integers, flag, character, float/double bit patterns, enum values
    const Class* type_ = nullptr; // enumeration constants and references
    std::shared_ptr<void> object_;
    std::shared_ptr<const std::u16string> text_;
};

} // namespace zid
