#pragma once

// What the three files of the object mapper (Json.cpp: set-up and type metadata, JsonWriting.cpp,
// JsonReading.cpp) share: the registered container types, kind tests, message helpers and the
// guards of a nested call. Internal to the mapper; nothing outside utils/Json*.cpp includes it.

#include "files/FileHandle.hpp"
#include "utils/ArraySort.hpp"
#include "utils/Json.hpp"
#include "utils/JsonReader.hpp"
#include "utils/SerializationException.hpp"
#include "utils/StreamUtils.hpp"
#include "utils/StringBuilder.hpp"
#include "utils/reflect/ArrayReflection.hpp"
#include "utils/reflect/ContainerReflection.hpp"
#include "utils/reflect/ReflectionException.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>
#include <unordered_map>

namespace zid::detail::jsonmapper
{

using ObjectMapType = ObjectMap<std::u16string, Boxed>;
using ObjectIntMapType = ObjectIntMap<std::u16string>;
using ObjectFloatMapType = ObjectFloatMap<std::u16string>;
using ObjectSetType = ObjectSet<std::u16string>;
using ArrayMapType = ArrayMap<std::u16string, Boxed>;
using HashMapType = std::unordered_map<std::u16string, Boxed>;

inline void registerMapperTypes()
{
    static const bool done = []
    {
        registerContainer<Array<Boxed>>(u"zid.utils.Array");
        registerContainer<Queue<Boxed>>(u"zid.utils.Queue");
        registerContainer<ObjectMapType>(u"zid.utils.ObjectMap");
        registerContainer<OrderedMap<std::u16string, Boxed>>(u"zid.utils.OrderedMap").base<ObjectMapType>();
        registerContainer<ObjectIntMapType>(u"zid.utils.ObjectIntMap");
        registerContainer<ObjectFloatMapType>(u"zid.utils.ObjectFloatMap");
        registerContainer<ObjectSetType>(u"zid.utils.ObjectSet");
        registerContainer<IntMap<Boxed>>(u"zid.utils.IntMap");
        registerContainer<LongMap<Boxed>>(u"zid.utils.LongMap");
        registerContainer<IntSet>(u"zid.utils.IntSet");
        registerContainer<ArrayMapType>(u"zid.utils.ArrayMap");
        registerContainer<std::vector<Boxed>>(u"zid.lang.ArrayList");
        registerContainer<HashMapType>(u"zid.lang.HashMap");
        ClassBuilder<JsonValue>(u"zid.utils.JsonValue");
        ClassBuilder<Json::Serializable>(u"zid.utils.Json$Serializable").interface_().member(true);
        return true;
    }();
    (void)done;
}

inline const Class* objectClass()
{
    return &Class::objectClass();
}

inline const Class* textClass()
{
    return &Class::of<std::u16string>();
}

// The basic kind of a plain kind or its object form; None for every other type.
inline PrimitiveKind basicKind(const Class* type)
{
    if (type == nullptr)
    {
        return PrimitiveKind::None;
    }
    return type->isPrimitive() ? type->primitiveKind() : type->boxedKind();
}

inline bool isBasic(const Class* type)
{
    return type != nullptr && (type == textClass() || basicKind(type) != PrimitiveKind::None);
}

inline ContainerKind kindOf(const Class* type)
{
    const ContainerInfo* info = type == nullptr ? nullptr : type->container();
    return info == nullptr ? ContainerKind::None : info->kind;
}

inline bool isListKind(ContainerKind kind)
{
    return kind == ContainerKind::Array || kind == ContainerKind::Queue || kind == ContainerKind::Collection;
}

inline bool isMapOrSetKind(ContainerKind kind)
{
    return kind != ContainerKind::None && !isListKind(kind);
}

// The type a map or set is expected as when the reader is given no type.
inline const Class* defaultKnownType(ContainerKind kind)
{
    switch (kind)
    {
    case ContainerKind::ObjectMap:
        return &Class::of<ObjectMapType>();
    case ContainerKind::ObjectIntMap:
        return &Class::of<ObjectIntMapType>();
    case ContainerKind::ObjectFloatMap:
        return &Class::of<ObjectFloatMapType>();
    case ContainerKind::ObjectSet:
        return &Class::of<ObjectSetType>();
    case ContainerKind::IntMap:
        return &Class::of<IntMap<Boxed>>();
    case ContainerKind::LongMap:
        return &Class::of<LongMap<Boxed>>();
    case ContainerKind::IntSet:
        return &Class::of<IntSet>();
    case ContainerKind::ArrayMap:
        return &Class::of<ArrayMapType>();
    case ContainerKind::Map:
        return &Class::of<HashMapType>();
    default:
        return nullptr;
    }
}

// The element type of a container when the caller names none: the container's own type argument
// (its value type for maps). Boxed elements have none.
inline const Class* ownElementType(const ContainerInfo& info)
{
    const size_t position = (info.kind == ContainerKind::ObjectMap || info.kind == ContainerKind::ArrayMap ||
                             info.kind == ContainerKind::Map)
                                ? 1
                                : 0;
    if (info.kind == ContainerKind::ObjectIntMap || info.kind == ContainerKind::ObjectFloatMap ||
        info.kind == ContainerKind::IntSet || position >= info.typeArguments.size())
    {
        return nullptr;
    }
    return info.typeArguments[position];
}

// Whether a type member naming `found` may stand where `requested` was asked for.
inline bool accepts(const Class* requested, const Class* found)
{
    if (found->derivesFrom(requested))
    {
        return true;
    }
    // A plain basic field takes the object form of its kind.
    return requested->isPrimitive() && found->boxedKind() == requested->primitiveKind();
}

inline std::u16string withType(std::u16string_view head, std::u16string_view text, const Class* type)
{
    std::u16string message(head);
    message += text;
    message += u" (";
    message += type->getName();
    message += u")";
    return message;
}

[[noreturn]] inline void throwUnconvertible(const JsonValue& value, const Class* type)
{
    throw SerializationException(
        withType(u"Unable to convert value to required type: ", value.excerpt(), type));
}

inline bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
    {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i)
    {
        char16_t x = a[i];
        char16_t y = b[i];
        if (x >= u'A' && x <= u'Z')
        {
            x = static_cast<char16_t>(x + 32);
        }
        if (y >= u'A' && y <= u'Z')
        {
            y = static_cast<char16_t>(y + 32);
        }
        if (x != y)
        {
            return false;
        }
    }
    return true;
}

inline bool sameBits(const Boxed& a, const Boxed& b)
{
    if (a.tag() == Boxed::Tag::Float)
    {
        const float x = a.floatValue();
        const float y = b.floatValue();
        return (std::isnan(x) && std::isnan(y)) || floatToRawIntBits(x) == floatToRawIntBits(y);
    }
    const double x = a.doubleValue();
    const double y = b.doubleValue();
    return (std::isnan(x) && std::isnan(y)) || std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y);
}

// Counts one level of nested reading or writing for as long as it lives.
class DepthGuard
{
public:
    explicit DepthGuard(int32_t& counter) noexcept : depth(counter) { ++depth; }
    ~DepthGuard() { --depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int32_t& depth;
};

// Runs a call of the JsonWriter; an input/output failure becomes a SerializationException with
// the empty message.
template <typename F> void io(F&& call)
{
    try
    {
        call();
    }
    catch (const IoError&)
    {
        throw SerializationException(std::current_exception());
    }
}

// Runs a mapper call so that only the engine's errors leave it: a standard-library failure inside
// (memory, a length limit) becomes the cause of a SerializationException.
template <typename F> auto mapperErrorsOnly(F&& call) -> decltype(call())
{
    try
    {
        return call();
    }
    catch (const Error&)
    {
        throw;
    }
    catch (const std::exception&)
    {
        throw SerializationException(std::current_exception());
    }
}

// Calls f with a value of a plain kind as its C++ type (byte and short widened to int32_t, as the
// text form and the writer both take them) and returns true; returns false, calling nothing, for
// none, text, enum constants and references, which each caller treats in its own way. The one
// switch over the value tag that the text form and the writer share.
template <typename F> bool visitBasic(const Boxed& value, F&& f)
{
    switch (value.tag())
    {
    case Boxed::Tag::Boolean:
        f(value.booleanValue());
        return true;
    case Boxed::Tag::Byte:
        f(static_cast<int32_t>(value.byteValue()));
        return true;
    case Boxed::Tag::Short:
        f(static_cast<int32_t>(value.shortValue()));
        return true;
    case Boxed::Tag::Int:
        f(value.intValue());
        return true;
    case Boxed::Tag::Long:
        f(value.longValue());
        return true;
    case Boxed::Tag::Char:
        f(value.charValue());
        return true;
    case Boxed::Tag::Float:
        f(value.floatValue());
        return true;
    case Boxed::Tag::Double:
        f(value.doubleValue());
        return true;
    case Boxed::Tag::None:
    case Boxed::Tag::Text:
    case Boxed::Tag::Enum:
    case Boxed::Tag::Reference:
        break;
    }
    return false;
}

} // namespace zid::detail::jsonmapper
