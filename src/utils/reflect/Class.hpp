#pragma once

// Class: the registry's descriptor of one type. `Class::of<T>()` is the identity of the C++ type T
// (one descriptor per type, compared by address); it exists for every T but only a type that has
// been registered with a ClassBuilder has names, a kind, a base, constructors and fields, and only
// registered types are found by name.
//
// Built-in types, registered on first use of the registry:
// - the root object type "zid.lang.Object", whose C++ form is Boxed (a field declared as Boxed is
//   a field of the root object type);
// - the plain basic kinds bool, int8_t, int16_t, int32_t, int64_t, char16_t, float, double
//   ("boolean", "byte", "short", "int", "long", "char", "float", "double") and their object forms
//   std::optional<kind> ("zid.lang.Boolean", "zid.lang.Byte", ..., "zid.lang.Double");
// - text std::u16string "zid.lang.String", which implements the character-sequence interface
//   CharSequence "zid.lang.CharSequence". A plain std::u16string field does not take none;
//   std::optional<std::u16string> is the text field that does.
//
// Registration happens once per type, on the main thread at start-up, before any lookup;
// afterwards the registry is only read, from any thread.

#include "utils/reflect/Boxed.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

namespace zid
{

// Marker type of the character-sequence interface that text implements.
struct CharSequence
{
};

enum class PrimitiveKind : uint8_t
{
    None,
    Boolean,
    Byte,
    Short,
    Int,
    Long,
    Char,
    Float,
    Double
};

// Flags of a registered field, all but `isPublic` off by default.
struct FieldFlags
{
    bool isPublic = true;
    bool transient = false;  // excluded from serialization
    bool synthetic = false;  // generated rather than declared
    bool deprecated = false; // carries the deprecation mark
};

// The engine's containers and the platform's collections and maps, as the object mapper tells
// them apart. A type derived from one of them has the kind of the container it derives from.
enum class ContainerKind : uint8_t
{
    None,
    Array,
    Queue,
    ObjectMap, // the insertion-ordered map counts as one
    ObjectIntMap,
    ObjectFloatMap,
    ObjectSet,
    IntMap,
    LongMap,
    IntSet,
    ArrayMap,
    Collection, // a list or set of the standard library
    Map         // a map of the standard library
};

// How the registry reaches into a container type: its kind, its type arguments and operations on
// an instance (`container` points at the registered type's object). Elements and values pass in
// the registry's Boxed form, keys too. The operations never keep a Boxed beyond the call; `owner`
// keeps the container alive for references to elements held by value.
struct ContainerInfo
{
    using Visitor = std::function<void(const Boxed& key, const Boxed& value)>;

    ContainerKind kind = ContainerKind::None;
    // True for an engine container itself, false for a type derived from one.
    bool exact = true;
    // True for the standard library's growable list.
    bool growableList = false;
    // Element type of a list or set; key type then value type of a map (nullptr: the root object
    // type, or a kind without that argument).
    std::vector<const Class*> typeArguments;
    // Visits each element (key none) or entry in the container's iteration order.
    void (*forEach)(void* container, const std::shared_ptr<void>& owner, const Visitor& visit) = nullptr;
    // Adds an element at the end (lists, queues, sets); false when the value does not fit.
    bool (*add)(void* container, const Boxed& element) = nullptr;
    // Stores an entry (maps); false when key or value does not fit.
    bool (*put)(void* container, const Boxed& key, const Boxed& value) = nullptr;
    // The container's own equality of contents.
    bool (*equals)(const void* a, const void* b) = nullptr;
};

// One registered field. `get` and `set` receive the enclosing object already cast to the
// declaring type (nullptr for a class-wide field) and its owner (for references to members);
// `set` answers false when the value does not fit and then leaves the field unchanged.
struct FieldInfo
{
    std::u16string name;
    const Class* type = nullptr;
    const Class* declaringClass = nullptr;
    // Type arguments of the declared type: plain or raw types; nullptr where the argument is a
    // type variable, a wildcard or an array of a parameterised type.
    std::vector<const Class*> typeArguments;
    bool isStatic = false;
    FieldFlags flags;
    std::function<Boxed(void* object, const std::shared_ptr<void>& owner)> get;
    std::function<bool(void* object, const Boxed& value)> set;
};

class Class
{
public:
    struct EnumConstant
    {
        std::u16string name;
        int64_t value = 0;
    };

    Class(const Class&) = delete;
    Class& operator=(const Class&) = delete;

    // The identity of the C++ type T.
    template <typename T> static Class& of() noexcept
    {
        static Class type(typeid(T));
        return type;
    }
    // The registered type of that exact full name, or nullptr.
    static const Class* find(std::u16string_view fullName);
    // The registered type whose C++ type is `type`, or nullptr.
    static const Class* find(const std::type_info& type);
    static const Class& objectClass();
    // The object form of a plain basic kind.
    static const Class& objectForm(PrimitiveKind kind);

    bool isRegistered() const noexcept { return registered; }
    const std::u16string& getName() const noexcept { return name; }
    const std::u16string& getSimpleName() const noexcept { return simpleName; }
    // "class " + full name, "interface " + full name, or the bare name of a primitive kind.
    std::u16string description() const;
    const Class* getSuperclass() const noexcept { return base; }
    bool isPrimitive() const noexcept { return primitive != PrimitiveKind::None; }
    PrimitiveKind primitiveKind() const noexcept { return primitive; }
    // The plain kind this type is the object form of; None for other types.
    PrimitiveKind boxedKind() const noexcept { return boxed; }
    bool isArray() const noexcept { return component != nullptr; }
    // The component type of an array type, else nullptr.
    const Class* getComponentType() const noexcept { return component; }
    // The array type with that component type (made on first use, from any thread; its full name
    // is the component's full name followed by "[]"; it is not found by name).
    static const Class& arrayOf(const Class& componentType);
    bool isInterface() const noexcept { return interface_; }
    bool isAbstract() const noexcept { return abstract_; }
    bool isEnum() const noexcept { return enum_; }
    bool isMemberClass() const noexcept { return member; }
    bool isStaticClass() const noexcept { return member && staticMember; }
    // Constants in declaration order; empty for every type that is not an enumeration.
    const std::vector<EnumConstant>& getEnumConstants() const noexcept { return constants; }
    const std::vector<FieldInfo>& declaredFields() const noexcept { return fields; }
    // The container description of an engine container or platform collection type, else nullptr.
    const ContainerInfo* container() const noexcept { return containerInfo.get(); }
    // Whether this is `other` or derives from it through bases and interfaces.
    bool derivesFrom(const Class* other) const noexcept;
    // `object` (of this type) seen as `target`, or nullptr when this type does not derive from it.
    // The root object type has no sub-object: for it the object's own address comes back.
    void* castTo(const Class* target, void* object) const noexcept;
    const std::type_info& cppType() const noexcept { return *cpp; }

private:
    template <typename T> friend class ClassBuilder;
    friend class ClassReflection;
    friend class Constructor;

    struct Supertype
    {
        const Class* type;
        void* (*cast)(void*);
    };

    explicit Class(const std::type_info& type) noexcept : cpp(&type) {}
    void define(std::u16string fullName);
    static void ensureBuiltins();
    static void registerBuiltins();
    template <typename P>
    static void registerPrimitive(const char16_t* plain, const char16_t* object, PrimitiveKind kind);

    const std::type_info* cpp;
    bool registered = false;
    std::u16string name;
    std::u16string simpleName;
    const Class* base = nullptr;
    void* (*toBase)(void*) = nullptr;
    std::vector<Supertype> interfaces;
    PrimitiveKind primitive = PrimitiveKind::None;
    PrimitiveKind boxed = PrimitiveKind::None;
    const Class* component = nullptr;
    bool interface_ = false;
    bool abstract_ = false;
    bool enum_ = false;
    bool member = false;
    bool staticMember = false;
    std::vector<EnumConstant> constants;
    std::vector<FieldInfo> fields;
    // The constructor without parameters, the only one the engine asks for.
    std::shared_ptr<void> (*create)() = nullptr;
    bool createPublic = false;
    std::shared_ptr<const ContainerInfo> containerInfo;
};

namespace detail
{

// How a field of C++ type U is read into and written from a Boxed.
template <typename U> struct FieldCodec;

template <typename U> constexpr PrimitiveKind primitiveKindOf()
{
    if constexpr (std::is_same_v<U, bool>)
    {
        return PrimitiveKind::Boolean;
    }
    else if constexpr (std::is_same_v<U, int8_t>)
    {
        return PrimitiveKind::Byte;
    }
    else if constexpr (std::is_same_v<U, int16_t>)
    {
        return PrimitiveKind::Short;
    }
    else if constexpr (std::is_same_v<U, int32_t>)
    {
        return PrimitiveKind::Int;
    }
    else if constexpr (std::is_same_v<U, int64_t>)
    {
        return PrimitiveKind::Long;
    }
    else if constexpr (std::is_same_v<U, char16_t>)
    {
        return PrimitiveKind::Char;
    }
    else if constexpr (std::is_same_v<U, float>)
    {
        return PrimitiveKind::Float;
    }
    else if constexpr (std::is_same_v<U, double>)
    {
        return PrimitiveKind::Double;
    }
    else
    {
        return PrimitiveKind::None;
    }
}

template <typename U> Boxed boxPrimitive(U v) noexcept
{
    constexpr PrimitiveKind kind = primitiveKindOf<U>();
    if constexpr (kind == PrimitiveKind::Boolean)
    {
        return Boxed::ofBoolean(v);
    }
    else if constexpr (kind == PrimitiveKind::Byte)
    {
        return Boxed::ofByte(v);
    }
    else if constexpr (kind == PrimitiveKind::Short)
    {
        return Boxed::ofShort(v);
    }
    else if constexpr (kind == PrimitiveKind::Int)
    {
        return Boxed::ofInt(v);
    }
    else if constexpr (kind == PrimitiveKind::Long)
    {
        return Boxed::ofLong(v);
    }
    else if constexpr (kind == PrimitiveKind::Char)
    {
        return Boxed::ofChar(v);
    }
    else if constexpr (kind == PrimitiveKind::Float)
    {
        return Boxed::ofFloat(v);
    }
    else
    {
        return Boxed::ofDouble(v);
    }
}

// Only the object form of the field's own kind fits a plain basic field.
template <typename U> bool unboxPrimitive(const Boxed& value, U& out)
{
    constexpr PrimitiveKind kind = primitiveKindOf<U>();
    if (value.getClass() != &Class::objectForm(kind))
    {
        return false;
    }
    if constexpr (kind == PrimitiveKind::Boolean)
    {
        out = value.booleanValue();
    }
    else if constexpr (kind == PrimitiveKind::Byte)
    {
        out = value.byteValue();
    }
    else if constexpr (kind == PrimitiveKind::Short)
    {
        out = value.shortValue();
    }
    else if constexpr (kind == PrimitiveKind::Int)
    {
        out = value.intValue();
    }
    else if constexpr (kind == PrimitiveKind::Long)
    {
        out = value.longValue();
    }
    else if constexpr (kind == PrimitiveKind::Char)
    {
        out = value.charValue();
    }
    else if constexpr (kind == PrimitiveKind::Float)
    {
        out = value.floatValue();
    }
    else
    {
        out = value.doubleValue();
    }
    return true;
}

template <typename U> struct FieldCodec
{
    static const Class* type() { return &Class::of<U>(); }

    static Boxed get(U& field, const std::shared_ptr<void>& owner)
    {
        if constexpr (primitiveKindOf<U>() != PrimitiveKind::None)
        {
            (void)owner;
            return boxPrimitive(field);
        }
        else if constexpr (std::is_enum_v<U>)
        {
            (void)owner;
            return Boxed::ofEnum(type(), static_cast<int64_t>(field));
        }
        else
        {
            // A record held by value: a reference to the member that keeps its owner alive.
            return Boxed::ofReference(type(), std::shared_ptr<void>(owner, &field));
        }
    }

    static bool set(U& field, const Boxed& value)
    {
        if constexpr (primitiveKindOf<U>() != PrimitiveKind::None)
        {
            return unboxPrimitive(value, field);
        }
        else if constexpr (std::is_enum_v<U>)
        {
            if (value.tag() != Boxed::Tag::Enum || value.getClass() != type())
            {
                return false;
            }
            field = static_cast<U>(value.enumValue());
            return true;
        }
        else
        {
            static_assert(std::is_copy_assignable_v<U>, "a record field held by value must be copyable");
            U* source = static_cast<U*>(value.castTo(type()));
            if (source == nullptr)
            {
                return false;
            }
            if (source != &field)
            {
                field = *source;
            }
            return true;
        }
    }
};

template <> struct FieldCodec<std::u16string>
{
    static const Class* type() { return &Class::of<std::u16string>(); }
    static Boxed get(std::u16string& field, const std::shared_ptr<void>&) { return Boxed::ofText(field); }
    static bool set(std::u16string& field, const Boxed& value)
    {
        if (value.tag() != Boxed::Tag::Text)
        {
            return false;
        }
        field = value.textValue();
        return true;
    }
};

template <> struct FieldCodec<Boxed>
{
    static const Class* type() { return &Class::objectClass(); }
    static Boxed get(Boxed& field, const std::shared_ptr<void>&) { return field; }
    static bool set(Boxed& field, const Boxed& value)
    {
        field = value;
        return true;
    }
};

// Object forms (std::optional of a plain kind, or of text): nullable.
template <typename P> struct FieldCodec<std::optional<P>>
{
    static const Class* type()
    {
        if constexpr (std::is_same_v<P, std::u16string>)
        {
            return &Class::of<std::u16string>();
        }
        else
        {
            return &Class::of<std::optional<P>>();
        }
    }
    static Boxed get(std::optional<P>& field, const std::shared_ptr<void>& owner)
    {
        if (!field.has_value())
        {
            return Boxed();
        }
        return FieldCodec<P>::get(*field, owner);
    }
    static bool set(std::optional<P>& field, const Boxed& value)
    {
        if (value.isNone())
        {
            field.reset();
            return true;
        }
        P v{};
        if (!FieldCodec<P>::set(v, value))
        {
            return false;
        }
        field = std::move(v);
        return true;
    }
};

// A shared reference to a registered type: may be none; takes any registered derived type.
template <typename T> struct FieldCodec<std::shared_ptr<T>>
{
    static const Class* type() { return &Class::of<T>(); }
    static Boxed get(std::shared_ptr<T>& field, const std::shared_ptr<void>&) { return Boxed::of(field); }
    static bool set(std::shared_ptr<T>& field, const Boxed& value)
    {
        if (value.isNone())
        {
            field.reset();
            return true;
        }
        T* target = static_cast<T*>(value.castTo(type()));
        if (target == nullptr)
        {
            return false;
        }
        field = std::shared_ptr<T>(value.pointer(), target);
        return true;
    }
};

// A plain pointer to a registered type that the record refers to without owning it (style
// records hold their fonts, colours and drawables so): may be none; takes any registered derived
// type. The reference it reads out shares no ownership, so whoever set it keeps the object alive.
template <typename T> struct FieldCodec<T*>
{
    static const Class* type() { return &Class::of<T>(); }
    static Boxed get(T*& field, const std::shared_ptr<void>&)
    {
        return Boxed::of(std::shared_ptr<T>(std::shared_ptr<void>(), field));
    }
    static bool set(T*& field, const Boxed& value)
    {
        if (value.isNone())
        {
            field = nullptr;
            return true;
        }
        T* target = static_cast<T*>(value.castTo(type()));
        if (target == nullptr)
        {
            return false;
        }
        field = target;
        return true;
    }
};

} // namespace detail

// Registers T under its full name (dotted package path, then "$"-separated enclosing types) and
// describes it. Every call returns the builder so a registration reads as one expression:
//
//   ClassBuilder<Style>(u"zid.scene.ui.Label$LabelStyle").member(true).constructor()
//       .field(u"font", &Style::font).field(u"fontColor", &Style::fontColor);
//
// Fields are recorded in the order of the calls, which is their declaration order.
template <typename T> class ClassBuilder
{
public:
    explicit ClassBuilder(std::u16string fullName) : type(Class::of<T>())
    {
        type.define(std::move(fullName));
        if constexpr (std::is_enum_v<T>)
        {
            type.enum_ = true;
        }
    }

    // The direct base type (default: the root object type).
    template <typename B> ClassBuilder& base()
    {
        static_assert(std::is_base_of_v<B, T>);
        type.base = &Class::of<B>();
        type.toBase = [](void* object) -> void* { return static_cast<B*>(static_cast<T*>(object)); };
        return *this;
    }
    template <typename I> ClassBuilder& implements()
    {
        static_assert(std::is_base_of_v<I, T>);
        type.interfaces.push_back({&Class::of<I>(), [](void* object) -> void* {
                                       return static_cast<I*>(static_cast<T*>(object));
                                   }});
        return *this;
    }
    // An interface: no base type, never instantiated.
    ClassBuilder& interface_()
    {
        type.interface_ = true;
        type.base = nullptr;
        type.toBase = nullptr;
        return *this;
    }
    ClassBuilder& abstract_()
    {
        type.abstract_ = true;
        return *this;
    }
    // A nested type; `isStatic` when it needs no enclosing object.
    ClassBuilder& member(bool isStatic)
    {
        type.member = true;
        type.staticMember = isStatic;
        return *this;
    }
    // The constructor without parameters, `new T()`.
    ClassBuilder& constructor(bool isPublic = true)
    {
        static_assert(std::is_default_constructible_v<T>,
                      "pass a factory for a type whose default constructor is not public");
        return constructor([] { return std::make_shared<T>(); }, isPublic);
    }
    // The constructor without parameters as a function with the access it needs.
    ClassBuilder& constructor(std::shared_ptr<T> (*factory)(), bool isPublic)
    {
        // A captureless function cannot hold `factory`; keep it in a per-type slot.
        factorySlot() = factory;
        type.create = []() -> std::shared_ptr<void>
        {
            std::shared_ptr<T> made = factorySlot()();
            return std::shared_ptr<void>(made, made.get());
        };
        type.createPublic = isPublic;
        return *this;
    }
    // Marks the type as a container (see ContainerReflection.hpp, which builds the description).
    ClassBuilder& container(ContainerInfo info)
    {
        type.containerInfo = std::make_shared<const ContainerInfo>(std::move(info));
        return *this;
    }
    // The constants of an enumeration, in declaration order.
    ClassBuilder& constant(std::u16string name, T value)
    {
        static_assert(std::is_enum_v<T>);
        type.constants.push_back({std::move(name), static_cast<int64_t>(value)});
        return *this;
    }
    template <typename U, typename C>
    ClassBuilder& field(std::u16string name, U C::*member_, FieldFlags flags = {},
                        std::vector<const Class*> typeArguments = {})
    {
        static_assert(std::is_same_v<C, T>, "register a field with the type that declares it");
        FieldInfo info;
        info.name = std::move(name);
        info.type = detail::FieldCodec<U>::type();
        info.declaringClass = &type;
        info.typeArguments = std::move(typeArguments);
        info.flags = flags;
        info.get = [member_](void* object, const std::shared_ptr<void>& owner)
        { return detail::FieldCodec<U>::get(static_cast<T*>(object)->*member_, owner); };
        info.set = [member_](void* object, const Boxed& value)
        { return detail::FieldCodec<U>::set(static_cast<T*>(object)->*member_, value); };
        type.fields.push_back(std::move(info));
        return *this;
    }
    // A class-wide field held in `variable`.
    template <typename U> ClassBuilder& staticField(std::u16string name, U* variable, FieldFlags flags = {})
    {
        FieldInfo info;
        info.name = std::move(name);
        info.type = detail::FieldCodec<U>::type();
        info.declaringClass = &type;
        info.isStatic = true;
        info.flags = flags;
        info.get = [variable](void*, const std::shared_ptr<void>&)
        { return detail::FieldCodec<U>::get(*variable, nullptr); };
        info.set = [variable](void*, const Boxed& value)
        { return detail::FieldCodec<U>::set(*variable, value); };
        type.fields.push_back(std::move(info));
        return *this;
    }

    const Class& get() const noexcept { return type; }

private:
    static std::shared_ptr<T> (*&factorySlot())()
    {
        static std::shared_ptr<T> (*slot)() = nullptr;
        return slot;
    }

    Class& type;
};

template <typename T> const Class* Boxed::classOfStatic() noexcept
{
    return &Class::of<T>();
}

template <typename T> Boxed Boxed::of(const std::shared_ptr<T>& object)
{
    if (object == nullptr)
    {
        return Boxed();
    }
    auto* raw = const_cast<std::remove_cv_t<T>*>(object.get());
    if constexpr (std::is_polymorphic_v<T>)
    {
        if (const Class* dynamic = classOfDynamic(typeid(*object)); dynamic != nullptr)
        {
            return ofReference(dynamic, std::shared_ptr<void>(object, dynamic_cast<void*>(raw)));
        }
    }
    return ofReference(classOfStatic<T>(), std::shared_ptr<void>(object, raw));
}

template <typename T> T* Boxed::as() const noexcept
{
    // The root object type has no sub-object to point at.
    static_assert(!std::is_same_v<T, Boxed>, "a reference is not a Boxed object");
    return static_cast<T*>(castTo(&Class::of<T>()));
}

} // namespace zid
