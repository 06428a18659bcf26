#include "utils/Json.hpp"

// Sections: registered mapper types and kind tests; set-up and type metadata; writing; reading.

#include "files/FileHandle.hpp"
#include "utils/ArraySort.hpp"
#include "utils/JsonReader.hpp"
#include "utils/SerializationException.hpp"
#include "utils/StreamUtils.hpp"
#include "utils/StringBuilder.hpp"
#include "utils/reflect/ArrayReflection.hpp"
#include "utils/reflect/ContainerReflection.hpp"
#include "utils/reflect/ReflectionException.hpp"

#include <cmath>
#include <limits>

namespace zid
{

namespace
{

using ObjectMapType = ObjectMap<std::u16string, Value>;
using ObjectIntMapType = ObjectIntMap<std::u16string>;
using ObjectFloatMapType = ObjectFloatMap<std::u16string>;
using ObjectSetType = ObjectSet<std::u16string>;
using ArrayMapType = ArrayMap<std::u16string, Value>;
using HashMapType = std::unordered_map<std::u16string, Value>;

void registerMapperTypes()
{
    static const bool done = []
    {
        registerContainer<Array<Value>>(u"zid.utils.Array");
        registerContainer<Queue<Value>>(u"zid.utils.Queue");
        registerContainer<ObjectMapType>(u"zid.utils.ObjectMap");
        registerContainer<OrderedMap<std::u16string, Value>>(u"zid.utils.OrderedMap").base<ObjectMapType>();
        registerContainer<ObjectIntMapType>(u"zid.utils.ObjectIntMap");
        registerContainer<ObjectFloatMapType>(u"zid.utils.ObjectFloatMap");
        registerContainer<ObjectSetType>(u"zid.utils.ObjectSet");
        registerContainer<IntMap<Value>>(u"zid.utils.IntMap");
        registerContainer<LongMap<Value>>(u"zid.utils.LongMap");
        registerContainer<IntSet>(u"zid.utils.IntSet");
        registerContainer<ArrayMapType>(u"zid.utils.ArrayMap");
        registerContainer<std::vector<Value>>(u"zid.lang.ArrayList");
        registerContainer<HashMapType>(u"zid.lang.HashMap");
        ClassBuilder<JsonValue>(u"zid.utils.JsonValue");
        ClassBuilder<Json::Serializable>(u"zid.utils.Json$Serializable").interface_().member(true);
        return true;
    }();
    (void)done;
}

const Class* objectClass()
{
    return &Class::objectClass();
}

const Class* textClass()
{
    return &Class::of<std::u16string>();
}

// The basic kind of a plain kind or its object form; None for every other type.
PrimitiveKind basicKind(const Class* type)
{
    if (type == nullptr)
    {
        return PrimitiveKind::None;
    }
    return type->isPrimitive() ? type->primitiveKind() : type->boxedKind();
}

bool isBasic(const Class* type)
{
    return type != nullptr && (type == textClass() || basicKind(type) != PrimitiveKind::None);
}

ContainerKind kindOf(const Class* type)
{
    const ContainerInfo* info = type == nullptr ? nullptr : type->container();
    return info == nullptr ? ContainerKind::None : info->kind;
}

bool isListKind(ContainerKind kind)
{
    return kind == ContainerKind::Array || kind == ContainerKind::Queue || kind == ContainerKind::Collection;
}

bool isMapOrSetKind(ContainerKind kind)
{
    return kind != ContainerKind::None && !isListKind(kind);
}

// The type a map or set is expected as when the reader is given no type.
const Class* defaultKnownType(ContainerKind kind)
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
        return &Class::of<IntMap<Value>>();
    case ContainerKind::LongMap:
        return &Class::of<LongMap<Value>>();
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
// (its value type for maps). Value elements have none.
const Class* ownElementType(const ContainerInfo& info)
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
bool accepts(const Class* requested, const Class* found)
{
    if (found->derivesFrom(requested))
    {
        return true;
    }
    // A plain basic field takes the object form of its kind.
    return requested->isPrimitive() && found->boxedKind() == requested->primitiveKind();
}

std::u16string withType(std::u16string_view head, std::u16string_view text, const Class* type)
{
    std::u16string message(head);
    message += text;
    message += u" (";
    message += type->getName();
    message += u")";
    return message;
}

[[noreturn]] void throwUnconvertible(const JsonValue& value, const Class* type)
{
    throw SerializationException(
        withType(u"Unable to convert value to required type: ", value.excerpt(), type));
}

bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b)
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

bool sameBits(const Value& a, const Value& b)
{
    if (a.tag() == Value::Tag::Float)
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

} // namespace

// ---- set-up and type metadata ----

Json::FieldMetadata::FieldMetadata(Field registryField) : field(std::move(registryField))
{
    const ContainerKind kind = kindOf(field.getType());
    // Maps name their value type second; ArrayMap does too (its key type is not the element type).
    const int32_t position =
        (kind == ContainerKind::ObjectMap || kind == ContainerKind::Map || kind == ContainerKind::ArrayMap)
            ? 1
            : 0;
    elementType = field.getElementType(position);
    deprecated = field.isDeprecated();
}

Json::Json()
{
    registerMapperTypes();
}

Json::~Json() = default;

void Json::addClassTag(std::u16string tag, const Class* type)
{
    tagToClass.put(tag, type);
    classToTag.put(type, std::move(tag));
}

const Class* Json::getClass(std::u16string_view tag) const
{
    return tagToClass.get(std::u16string(tag), nullptr);
}

std::optional<std::u16string> Json::getTag(const Class* type) const
{
    if (!classToTag.containsKey(type))
    {
        return std::nullopt;
    }
    return classToTag.get(type);
}

void Json::setSerializer(const Class* type, std::shared_ptr<Serializer> serializer)
{
    classToSerializer.put(type, std::move(serializer));
}

Json::Serializer* Json::getSerializer(const Class* type) const
{
    return type == nullptr ? nullptr : classToSerializer.get(type, nullptr).get();
}

const Json::FieldList& Json::getFields(const Class* type)
{
    if (const std::shared_ptr<FieldList> cached = typeToFields.get(type, nullptr); cached != nullptr)
    {
        return *cached;
    }
    std::vector<const Class*> chain;
    for (const Class* c = type; c != nullptr && c != objectClass(); c = c->getSuperclass())
    {
        chain.push_back(c);
    }
    std::vector<Field> all;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        for (Field& f : ClassReflection::getDeclaredFields(*it))
        {
            all.push_back(std::move(f));
        }
    }
    auto list = std::make_shared<FieldList>(static_cast<int32_t>(all.size()));
    for (Field& f : all)
    {
        if (f.isTransient() || f.isStatic() || f.isSynthetic())
        {
            continue;
        }
        if (!f.isAccessible())
        {
            try
            {
                f.setAccessible(true);
            }
            catch (const std::exception&)
            {
                continue; // a field the registry keeps closed is not serialized
            }
        }
        const std::u16string name = f.getName();
        list->put(name, std::make_shared<FieldMetadata>(std::move(f)));
    }
    sortFields(type, list->orderedKeys());
    typeToFields.put(type, list);
    return *list;
}

void Json::sortFields(const Class*, Array<std::u16string>& fieldNames)
{
    if (sortFields_)
    {
        fieldNames.sort();
    }
}

Value Json::newInstance(const Class* type)
{
    std::exception_ptr first;
    try
    {
        return ClassReflection::newInstance(type);
    }
    catch (...)
    {
        first = std::current_exception();
    }
    const std::u16string& name = type->getName();
    try
    {
        Constructor constructor = ClassReflection::getDeclaredConstructor(type);
        constructor.setAccessible(true);
        return constructor.newInstance();
    }
    catch (const ReflectionException&)
    {
        if (type->isEnum())
        {
            const Class* listed = type;
            if (listed->getEnumConstants().empty() && listed->getSuperclass() != nullptr &&
                listed->getSuperclass()->isEnum())
            {
                listed = listed->getSuperclass();
            }
            if (!listed->getEnumConstants().empty())
            {
                return Value::ofEnum(listed, listed->getEnumConstants().front().value);
            }
        }
        if (type->isArray())
        {
            throw SerializationException(u"Encountered JSON object when expected array of type: " + name,
                                         first);
        }
        if (type->isMemberClass() && !type->isStaticClass())
        {
            throw SerializationException(u"Class cannot be created (non-static member class): " + name,
                                         first);
        }
        throw SerializationException(u"Class cannot be created (missing no-arg constructor): " + name, first);
    }
    catch (...)
    {
        throw SerializationException(u"Error constructing instance of class: " + name,
                                     std::current_exception());
    }
}

std::shared_ptr<const std::vector<Value>> Json::getDefaultValues(const Class* type)
{
    if (!usePrototypes)
    {
        return nullptr;
    }
    if (classToDefaultValues.containsKey(type))
    {
        return classToDefaultValues.get(type);
    }
    Value prototype;
    try
    {
        prototype = newInstance(type);
    }
    catch (const std::exception&)
    {
        classToDefaultValues.put(type, nullptr);
        return nullptr;
    }
    const FieldList& fields = getFields(type);
    auto values = std::make_shared<std::vector<Value>>();
    values->reserve(static_cast<size_t>(fields.size));
    const Array<std::u16string>& names = fields.orderedKeys();
    for (int32_t i = 0; i < names.size; ++i)
    {
        const FieldMetadata& metadata = *fields.get(names.items[i]);
        if (ignoreDeprecated && metadata.deprecated)
        {
            continue;
        }
        const std::u16string& fieldName = metadata.field.getName();
        // Nothing is cached until every field has been read, so a prototype that fails half-way
        // is tried again by the next write rather than compared against a partial list.
        try
        {
            values->push_back(metadata.field.get(prototype));
        }
        catch (const ReflectionException&)
        {
            throw SerializationException(withType(u"Error accessing field: ", fieldName, type),
                                         std::current_exception());
        }
        catch (const std::exception&)
        {
            SerializationException ex(std::current_exception());
            ex.addTrace(withType(u"", fieldName, type));
            throw ex;
        }
    }
    classToDefaultValues.put(type, values);
    return values;
}

std::u16string Json::convertToString(const Value& object) const
{
    StringBuilder text(16);
    switch (object.tag())
    {
    case Value::Tag::None:
        return u"null";
    case Value::Tag::Text:
        return object.textValue();
    case Value::Tag::Enum:
        // enumNames on or off, the text form of a constant is its declared name.
        for (const Class::EnumConstant& constant : object.getClass()->getEnumConstants())
        {
            if (constant.value == object.enumValue())
            {
                return constant.name;
            }
        }
        text.append(object.enumValue());
        break;
    case Value::Tag::Boolean:
        text.appendBoolean(object.booleanValue());
        break;
    case Value::Tag::Byte:
        text.append(static_cast<int32_t>(object.byteValue()));
        break;
    case Value::Tag::Short:
        text.append(static_cast<int32_t>(object.shortValue()));
        break;
    case Value::Tag::Int:
        text.append(object.intValue());
        break;
    case Value::Tag::Long:
        text.append(object.longValue());
        break;
    case Value::Tag::Char:
        text.append(object.charValue());
        break;
    case Value::Tag::Float:
        text.append(object.floatValue());
        break;
    case Value::Tag::Double:
        text.append(object.doubleValue());
        break;
    case Value::Tag::Reference:
        if (const auto* node = object.as<JsonValue>(); node != nullptr)
        {
            return node->toString();
        }
        return object.getClass()->getName();
    }
    return text.toString();
}

// ---- writing ----

JsonWriter& Json::out()
{
    if (writer == nullptr)
    {
        throw StateError("The mapper is not writing.");
    }
    return *writer;
}

std::u16string Json::toJson(const Value& object)
{
    StringWriter buffer;
    toJson(object, object.getClass(), nullptr, buffer);
    return buffer.buffer;
}

void Json::toJson(const Value& object, const Class* knownType, const Class* elementType, Writer& textWriter)
{
    setWriter(textWriter);
    struct Finish
    {
        Json& json;
        ~Finish()
        {
            StreamUtils::closeQuietly(json.writer);
            json.writer = nullptr;
            json.ownedWriter.reset();
        }
    } finish{*this};
    mapperErrorsOnly([&] { writeValue(object, knownType, elementType); });
}

void Json::setWriter(Writer& textWriter)
{
    if (auto* jsonWriter = dynamic_cast<JsonWriter*>(&textWriter); jsonWriter != nullptr)
    {
        ownedWriter.reset();
        writer = jsonWriter;
    }
    else
    {
        ownedWriter = std::make_unique<JsonWriter>(textWriter);
        writer = ownedWriter.get();
    }
    writer->setOutputType(outputType);
    writer->setQuoteLongValues(quoteLongValues);
}

void Json::writeBasic(const Value& value)
{
    JsonWriter& w = out();
    io(
        [&]
        {
            switch (value.tag())
            {
            case Value::Tag::None:
                w.value(nullptr);
                break;
            case Value::Tag::Boolean:
                w.valueBoolean(value.booleanValue());
                break;
            case Value::Tag::Byte:
                w.value(static_cast<int32_t>(value.byteValue()));
                break;
            case Value::Tag::Short:
                w.value(static_cast<int32_t>(value.shortValue()));
                break;
            case Value::Tag::Int:
                w.value(value.intValue());
                break;
            case Value::Tag::Long:
                w.value(value.longValue());
                break;
            case Value::Tag::Float:
                w.value(value.floatValue());
                break;
            case Value::Tag::Double:
                w.value(value.doubleValue());
                break;
            case Value::Tag::Text:
                w.value(std::u16string_view(value.textValue()));
                break;
            default:
                w.value(std::u16string_view(convertToString(value)));
                break;
            }
        });
}

void Json::writeValue(const Value& value, const Class* knownType, const Class* elementType)
{
    if (value.isNone())
    {
        io([&] { out().value(nullptr); });
        return;
    }
    if (isBasic(knownType))
    {
        writeBasic(value);
        return;
    }
    // Writing recurses once per nesting level of the graph; a graph that refers back to itself
    // would otherwise recurse until the stack runs out.
    if (writeDepth >= MAX_WRITE_DEPTH)
    {
        throw SerializationException("Object nesting exceeds " + std::to_string(MAX_WRITE_DEPTH) +
                                     " levels.");
    }
    const DepthGuard depth(writeDepth);
    const Class* actualType = value.getClass();
    if (isBasic(actualType))
    {
        writeObjectStart(actualType, nullptr);
        writeValue(u"value", value);
        writeObjectEnd();
        return;
    }
    if (auto* serializable = static_cast<Serializable*>(value.castTo(&Class::of<Serializable>()));
        serializable != nullptr)
    {
        writeObjectStart(actualType, knownType);
        serializable->write(*this);
        writeObjectEnd();
        return;
    }
    if (Serializer* serializer = getSerializer(actualType); serializer != nullptr)
    {
        serializer->write(*this, value, knownType);
        return;
    }
    if (const ContainerInfo* info = actualType->container(); info != nullptr)
    {
        if (elementType == nullptr)
        {
            elementType = ownElementType(*info);
        }
        void* container = value.pointer().get();
        switch (info->kind)
        {
        case ContainerKind::Array:
            if (knownType != nullptr && actualType != knownType && !info->exact)
            {
                throw SerializationException(
                    u"Serialization of an Array other than the known type is not supported.\nKnown type: " +
                    knownType->description() + u"\nActual type: " + actualType->description());
            }
            [[fallthrough]];
        case ContainerKind::Queue:
            writeArrayStart();
            info->forEach(container, value.pointer(),
                          [&](const Value&, const Value& element)
                          { writeValue(element, elementType, nullptr); });
            writeArrayEnd();
            return;
        case ContainerKind::Collection:
            if (typeName.has_value() && !info->growableList &&
                (knownType == nullptr || knownType != actualType))
            {
                writeObjectStart(actualType, knownType);
                writeArrayStart(u"items");
                info->forEach(container, value.pointer(),
                              [&](const Value&, const Value& element)
                              { writeValue(element, elementType, nullptr); });
                writeArrayEnd();
                writeObjectEnd();
            }
            else
            {
                writeArrayStart();
                info->forEach(container, value.pointer(),
                              [&](const Value&, const Value& element)
                              { writeValue(element, elementType, nullptr); });
                writeArrayEnd();
            }
            return;
        default:
            if (knownType == nullptr)
            {
                knownType = defaultKnownType(info->kind);
            }
            writeObjectStart(actualType, knownType);
            writeMapMembers(value, *info, elementType);
            writeObjectEnd();
            return;
        }
    }
    if (actualType->isArray())
    {
        if (elementType == nullptr)
        {
            elementType = actualType->getComponentType();
        }
        writeArrayStart();
        const int32_t length = ArrayReflection::getLength(value);
        for (int32_t i = 0; i < length; ++i)
        {
            writeValue(ArrayReflection::get(value, i), elementType, nullptr);
        }
        writeArrayEnd();
        return;
    }
    if (value.tag() == Value::Tag::Enum)
    {
        if (typeName.has_value() && (knownType == nullptr || knownType != actualType))
        {
            writeObjectStart(actualType, nullptr);
            io([&] { out().set(u"value", std::u16string_view(convertToString(value))); });
            writeObjectEnd();
        }
        else
        {
            io([&] { out().value(std::u16string_view(convertToString(value))); });
        }
        return;
    }
    writeObjectStart(actualType, knownType);
    writeFields(value);
    writeObjectEnd();
}

void Json::writeMapMembers(const Value& map, const ContainerInfo& info, const Class* elementType)
{
    void* container = map.pointer().get();
    switch (info.kind)
    {
    case ContainerKind::ObjectSet:
    case ContainerKind::IntSet:
        writeArrayStart(u"values");
        info.forEach(container, map.pointer(),
                     [&](const Value&, const Value& element)
                     {
                         if (info.kind == ContainerKind::IntSet)
                         {
                             writeBasic(element);
                         }
                         else
                         {
                             writeValue(element, elementType, nullptr);
                         }
                     });
        writeArrayEnd();
        return;
    case ContainerKind::ObjectIntMap:
    case ContainerKind::ObjectFloatMap:
        info.forEach(container, map.pointer(),
                     [&](const Value& key, const Value& number)
                     {
                         io([&] { out().name(convertToString(key)); });
                         writeBasic(number);
                     });
        return;
    default:
        info.forEach(container, map.pointer(),
                     [&](const Value& key, const Value& entry)
                     {
                         io([&] { out().name(convertToString(key)); });
                         writeValue(entry, elementType, nullptr);
                     });
        return;
    }
}

void Json::writeValue(std::u16string_view name, const Value& value)
{
    io([&] { out().name(name); });
    writeValue(value, value.getClass(), nullptr);
}

bool Json::valuesEqual(const Value& a, const Value& b) const
{
    if (a.tag() != b.tag())
    {
        return false;
    }
    switch (a.tag())
    {
    case Value::Tag::Float:
    case Value::Tag::Double:
        return sameBits(a, b);
    case Value::Tag::Reference:
    {
        if (a.pointer() == b.pointer())
        {
            return true;
        }
        const Class* type = a.getClass();
        if (type != b.getClass())
        {
            return false;
        }
        if (type->isArray())
        {
            const int32_t length = ArrayReflection::getLength(a);
            if (length != ArrayReflection::getLength(b))
            {
                return false;
            }
            for (int32_t i = 0; i < length; ++i)
            {
                if (!valuesEqual(ArrayReflection::get(a, i), ArrayReflection::get(b, i)))
                {
                    return false;
                }
            }
            return true;
        }
        if (const ContainerInfo* info = type->container(); info != nullptr && info->equals != nullptr)
        {
            return info->equals(a.pointer().get(), b.pointer().get());
        }
        return false;
    }
    default:
        return a == b;
    }
}

void Json::writeFields(const Value& object)
{
    const Class* type = object.getClass();
    const std::shared_ptr<const std::vector<Value>> defaults = getDefaultValues(type);
    const FieldList& fields = getFields(type);
    size_t slot = 0;
    const Array<std::u16string>& names = fields.orderedKeys();
    for (int32_t i = 0; i < names.size; ++i)
    {
        const FieldMetadata& metadata = *fields.get(names.items[i]);
        if (ignoreDeprecated && metadata.deprecated)
        {
            continue;
        }
        const std::u16string& fieldName = metadata.field.getName();
        try
        {
            const Value value = metadata.field.get(object);
            if (defaults != nullptr && slot < defaults->size())
            {
                const Value& defaultValue = (*defaults)[slot++];
                if (value.isNone() && defaultValue.isNone())
                {
                    continue;
                }
                if (!value.isNone() && !defaultValue.isNone())
                {
                    equals1 = value;
                    equals2 = defaultValue;
                    const bool same = valuesEqual(equals1, equals2);
                    equals1 = Value();
                    equals2 = Value();
                    if (same)
                    {
                        continue;
                    }
                }
            }
            io([&] { out().name(fieldName); });
            writeValue(value, metadata.field.getType(), metadata.elementType);
        }
        catch (const ReflectionException&)
        {
            throw SerializationException(withType(u"Error accessing field: ", fieldName, type),
                                         std::current_exception());
        }
        catch (SerializationException& ex)
        {
            ex.addTrace(withType(u"", fieldName, type));
            throw;
        }
        catch (const std::exception&)
        {
            SerializationException ex(std::current_exception());
            ex.addTrace(withType(u"", fieldName, type));
            throw ex;
        }
    }
}

void Json::writeObjectStart(const Class* actualType, const Class* knownType)
{
    io([&] { out().object(); });
    if (knownType == nullptr || knownType != actualType)
    {
        writeType(actualType);
    }
}

void Json::writeObjectEnd()
{
    io([&] { out().pop(); });
}

void Json::writeArrayStart()
{
    io([&] { out().array(); });
}

void Json::writeArrayStart(std::u16string_view name)
{
    io(
        [&]
        {
            out().name(name);
            out().array();
        });
}

void Json::writeArrayEnd()
{
    io([&] { out().pop(); });
}

void Json::writeType(const Class* type)
{
    if (!typeName.has_value())
    {
        return;
    }
    const std::optional<std::u16string> tag = getTag(type);
    io([&] { out().set(*typeName, std::u16string_view(tag.has_value() ? *tag : type->getName())); });
}

// ---- reading ----

Value Json::fromJson(const Class* type, const FileHandle& file)
{
    try
    {
        std::unique_ptr<InputStream> input = file.read();
        JsonReader reader;
        std::unique_ptr<JsonValue> root = reader.parse(*input);
        if (root == nullptr)
        {
            return Value();
        }
        std::shared_ptr<JsonValue> previous =
            std::exchange(document, std::shared_ptr<JsonValue>(std::move(root)));
        struct Restore
        {
            Json& json;
            std::shared_ptr<JsonValue> previous;
            ~Restore() { json.document = std::move(previous); }
        } restore{*this, std::move(previous)};
        return readValue(type, nullptr, document.get());
    }
    catch (...)
    {
        throw SerializationException(u"Error reading file: " + file.toString(), std::current_exception());
    }
}

Value Json::fromJson(const Class* type, std::u16string_view json)
{
    return mapperErrorsOnly([&] { return readDocument(type, json); });
}

Value Json::readDocument(const Class* type, std::u16string_view json)
{
    JsonReader reader;
    std::unique_ptr<JsonValue> root = reader.parse(json);
    if (root == nullptr)
    {
        return Value();
    }
    std::shared_ptr<JsonValue> previous =
        std::exchange(document, std::shared_ptr<JsonValue>(std::move(root)));
    struct Restore
    {
        Json& json;
        std::shared_ptr<JsonValue> previous;
        ~Restore() { json.document = std::move(previous); }
    } restore{*this, std::move(previous)};
    return readValue(type, nullptr, document.get());
}

Value Json::treeValue(JsonValue* node) const
{
    // A node of the document being read shares the document's ownership; a node of a tree the
    // caller holds is only referenced.
    std::shared_ptr<void> held = document != nullptr ? std::shared_ptr<void>(document, node)
                                                     : std::shared_ptr<void>(node, [](void*) {});
    return Value::ofReference(&Class::of<JsonValue>(), std::move(held));
}

Value Json::readValue(std::u16string_view name, const Class* type, JsonValue* jsonMap)
{
    return readValue(type, nullptr, jsonMap == nullptr ? nullptr : jsonMap->get(name));
}

Value Json::readValue(std::u16string_view name, const Class* type, const Value& defaultValue,
                      JsonValue* jsonMap)
{
    JsonValue* member = jsonMap == nullptr ? nullptr : jsonMap->get(name);
    if (member == nullptr)
    {
        return defaultValue;
    }
    return readValue(type, nullptr, member);
}

Value Json::readValue(const Class* type, const Class* elementType, JsonValue* jsonData)
{
    if (jsonData == nullptr)
    {
        return Value();
    }
    // Reading recurses once per nesting level of the tree; outside input may nest without bound.
    if (readDepth >= MAX_READ_DEPTH)
    {
        throw SerializationException("JSON nesting exceeds " + std::to_string(MAX_READ_DEPTH) + " levels.");
    }
    const DepthGuard depth(readDepth);
    if (jsonData->isObject())
    {
        if (typeName.has_value())
        {
            if (const std::optional<std::u16string> className = jsonData->getString(*typeName, std::nullopt);
                className.has_value())
            {
                const Class* found = getClass(*className);
                if (found == nullptr)
                {
                    try
                    {
                        found = ClassReflection::forName(*className);
                    }
                    catch (const ReflectionException&)
                    {
                        throw SerializationException(std::current_exception());
                    }
                }
                // The input chooses among the types the caller can take, never beyond them.
                if (type != nullptr && !accepts(type, found))
                {
                    throwUnconvertible(*jsonData, type);
                }
                type = found;
            }
        }
        if (type == nullptr)
        {
            return treeValue(jsonData);
        }
        if (typeName.has_value() && kindOf(type) == ContainerKind::Collection)
        {
            JsonValue* items = jsonData->get(u"items");
            if (items == nullptr)
            {
                throw SerializationException(
                    withType(u"Unable to convert object to collection: ", jsonData->excerpt(), type));
            }
            jsonData = items;
        }
        else
        {
            if (Serializer* serializer = getSerializer(type); serializer != nullptr)
            {
                return serializer->read(*this, jsonData, type);
            }
            if (type == textClass() || type->boxedKind() != PrimitiveKind::None || type->isEnum())
            {
                return readValue(u"value", type, jsonData);
            }
            Value object = newInstance(type);
            if (auto* serializable = static_cast<Serializable*>(object.castTo(&Class::of<Serializable>()));
                serializable != nullptr)
            {
                serializable->read(*this, jsonData);
                return object;
            }
            const Class* made = object.getClass();
            if (const ContainerInfo* info = made == nullptr ? nullptr : made->container();
                info != nullptr && isMapOrSetKind(info->kind))
            {
                return readContainer(made, object, *info, elementType, jsonData);
            }
            readFields(object, jsonData);
            return object;
        }
    }
    if (type != nullptr)
    {
        if (Serializer* serializer = getSerializer(type); serializer != nullptr)
        {
            return serializer->read(*this, jsonData, type);
        }
        if (type->derivesFrom(&Class::of<Serializable>()))
        {
            Value object = newInstance(type);
            if (auto* serializable = static_cast<Serializable*>(object.castTo(&Class::of<Serializable>()));
                serializable != nullptr)
            {
                serializable->read(*this, jsonData);
            }
            return object;
        }
    }
    if (jsonData->isArray())
    {
        return readArray(type, elementType, jsonData);
    }
    if (jsonData->isNumber())
    {
        switch (type == nullptr ? PrimitiveKind::Float : basicKind(type))
        {
        case PrimitiveKind::Float:
            return Value::ofFloat(jsonData->asFloat());
        case PrimitiveKind::Int:
            return Value::ofInt(jsonData->asInt());
        case PrimitiveKind::Long:
            return Value::ofLong(jsonData->asLong());
        case PrimitiveKind::Double:
            return Value::ofDouble(jsonData->asDouble());
        case PrimitiveKind::Short:
            return Value::ofShort(jsonData->asShort());
        case PrimitiveKind::Byte:
            return Value::ofByte(jsonData->asByte());
        default:
            break;
        }
        if (type == textClass())
        {
            return Value::ofText(jsonData->asString().value_or(u""));
        }
        JsonValue text(jsonData->asString());
        return readString(type, &text);
    }
    if (jsonData->isBoolean())
    {
        if (type == nullptr || basicKind(type) == PrimitiveKind::Boolean)
        {
            return Value::ofBoolean(jsonData->asBoolean());
        }
        JsonValue text(jsonData->asBoolean() ? u"true" : u"false");
        return readString(type, &text);
    }
    if (jsonData->isString())
    {
        return readString(type, jsonData);
    }
    return Value();
}

Value Json::readString(const Class* type, JsonValue* jsonData)
{
    const std::u16string s = jsonData->asString().value_or(u"");
    if (type == nullptr || type == textClass())
    {
        return Value::ofText(s);
    }
    int64_t whole = 0;
    switch (basicKind(type))
    {
    case PrimitiveKind::Int:
        if (detail::readLong(s, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                             whole))
        {
            return Value::ofInt(static_cast<int32_t>(whole));
        }
        break;
    case PrimitiveKind::Float:
        if (float f = 0; detail::readFloat(s, f))
        {
            return Value::ofFloat(f);
        }
        break;
    case PrimitiveKind::Long:
        if (detail::readLong(s, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                             whole))
        {
            return Value::ofLong(whole);
        }
        break;
    case PrimitiveKind::Double:
        if (double d = 0; detail::readDouble(s, d))
        {
            return Value::ofDouble(d);
        }
        break;
    case PrimitiveKind::Short:
        if (detail::readLong(s, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max(),
                             whole))
        {
            return Value::ofShort(static_cast<int16_t>(whole));
        }
        break;
    case PrimitiveKind::Byte:
        if (detail::readLong(s, std::numeric_limits<int8_t>::min(), std::numeric_limits<int8_t>::max(),
                             whole))
        {
            return Value::ofByte(static_cast<int8_t>(whole));
        }
        break;
    case PrimitiveKind::Boolean:
        return Value::ofBoolean(equalsIgnoreCase(s, u"true"));
    case PrimitiveKind::Char:
        if (s.empty())
        {
            throw IndexError("String index out of range: 0");
        }
        return Value::ofChar(s.front());
    case PrimitiveKind::None:
        break;
    }
    if (type->isEnum())
    {
        const Class* listed = type;
        if (listed->getEnumConstants().empty() && listed->getSuperclass() != nullptr &&
            listed->getSuperclass()->isEnum())
        {
            listed = listed->getSuperclass();
        }
        for (const Class::EnumConstant& constant : listed->getEnumConstants())
        {
            if (constant.name == s)
            {
                return Value::ofEnum(listed, constant.value);
            }
        }
    }
    if (type == &Class::of<CharSequence>())
    {
        return Value::ofText(s);
    }
    throwUnconvertible(*jsonData, type);
}

Value Json::readArray(const Class* type, const Class* elementType, JsonValue* jsonData)
{
    if (type == nullptr || type == objectClass())
    {
        type = &Class::of<Array<Value>>();
    }
    const ContainerInfo* info = type->container();
    if (info != nullptr && isListKind(info->kind))
    {
        if (elementType == nullptr)
        {
            elementType = ownElementType(*info);
        }
        Value instance = newInstance(type);
        void* container = instance.pointer().get();
        for (JsonValue* child = jsonData->child; child != nullptr; child = child->next)
        {
            if (!info->add(container, readValue(elementType, nullptr, child)))
            {
                throwUnconvertible(*child, type);
            }
        }
        return instance;
    }
    if (type->isArray())
    {
        const Class* component = type->getComponentType();
        if (elementType == nullptr)
        {
            elementType = component;
        }
        Value array = ArrayReflection::newInstance(component, jsonData->size);
        int32_t i = 0;
        for (JsonValue* child = jsonData->child; child != nullptr; child = child->next)
        {
            ArrayReflection::set(array, i++, readValue(elementType, nullptr, child));
        }
        return array;
    }
    throwUnconvertible(*jsonData, type);
}

Value Json::readContainer(const Class* type, const Value& instance, const ContainerInfo& info,
                          const Class* elementType, JsonValue* jsonData)
{
    void* container = instance.pointer().get();
    if (elementType == nullptr)
    {
        elementType = ownElementType(info);
    }
    if (info.kind == ContainerKind::ObjectSet || info.kind == ContainerKind::IntSet)
    {
        if (JsonValue* values = jsonData->get(u"values"); values != nullptr)
        {
            for (JsonValue* child = values->child; child != nullptr; child = child->next)
            {
                const Value element = info.kind == ContainerKind::IntSet
                                          ? Value::ofInt(child->asInt())
                                          : readValue(elementType, nullptr, child);
                if (!info.add(container, element))
                {
                    throwUnconvertible(*child, type);
                }
            }
        }
        return instance;
    }
    for (JsonValue* child = jsonData->child; child != nullptr; child = child->next)
    {
        const std::u16string name = child->name().value_or(u"");
        // The type member tells what was written, never an entry (the writer adds it to maps of a
        // derived type, such as an OrderedMap where an ObjectMap was expected).
        if (typeName.has_value() && name == *typeName)
        {
            continue;
        }
        Value key;
        Value entry;
        int64_t number = 0;
        switch (info.kind)
        {
        case ContainerKind::ObjectIntMap:
            key = Value::ofText(name);
            entry = readValue(&Class::objectForm(PrimitiveKind::Int), nullptr, child);
            break;
        case ContainerKind::ObjectFloatMap:
            key = Value::ofText(name);
            entry = readValue(&Class::objectForm(PrimitiveKind::Float), nullptr, child);
            break;
        case ContainerKind::IntMap:
            if (!detail::readLong(name, std::numeric_limits<int32_t>::min(),
                                  std::numeric_limits<int32_t>::max(), number))
            {
                throw ArgumentError(u"Not a number: \"" + name + u"\"");
            }
            key = Value::ofInt(static_cast<int32_t>(number));
            entry = readValue(elementType, nullptr, child);
            break;
        case ContainerKind::LongMap:
            if (!detail::readLong(name, std::numeric_limits<int64_t>::min(),
                                  std::numeric_limits<int64_t>::max(), number))
            {
                throw ArgumentError(u"Not a number: \"" + name + u"\"");
            }
            key = Value::ofLong(number);
            entry = readValue(elementType, nullptr, child);
            break;
        default:
            key = Value::ofText(name);
            entry = readValue(elementType, nullptr, child);
            break;
        }
        if (!info.put(container, key, entry))
        {
            throwUnconvertible(*child, type);
        }
    }
    return instance;
}

bool Json::ignoreUnknownField(const Class*, std::u16string_view)
{
    return false;
}

void Json::readFields(const Value& object, JsonValue* jsonMap)
{
    const Class* type = object.getClass();
    const FieldList& fields = getFields(type);
    for (JsonValue* child = jsonMap->child; child != nullptr; child = child->next)
    {
        const std::u16string name = child->name().value_or(u"");
        std::u16string key = name;
        for (char16_t& c : key)
        {
            if (c == u' ')
            {
                c = u'_';
            }
        }
        const std::shared_ptr<FieldMetadata> metadata = fields.get(key, nullptr);
        if (metadata == nullptr)
        {
            if (typeName.has_value() && name == *typeName)
            {
                continue;
            }
            if (ignoreUnknownFields || ignoreUnknownField(type, name))
            {
                continue;
            }
            SerializationException ex(withType(u"Field not found: ", name, type));
            ex.addTrace(child->trace());
            throw ex;
        }
        if (ignoreDeprecated && !readDeprecated && metadata->deprecated)
        {
            continue;
        }
        const std::u16string& fieldName = metadata->field.getName();
        try
        {
            metadata->field.set(object, readValue(metadata->field.getType(), metadata->elementType, child));
        }
        catch (const ReflectionException&)
        {
            throw SerializationException(withType(u"Error accessing field: ", fieldName, type),
                                         std::current_exception());
        }
        catch (SerializationException& ex)
        {
            ex.addTrace(withType(u"", fieldName, type));
            throw;
        }
        catch (const std::exception&)
        {
            SerializationException ex(std::current_exception());
            ex.addTrace(child->trace());
            ex.addTrace(withType(u"", fieldName, type));
            throw ex;
        }
    }
}

void Json::copyFields(const Value& from, const Value& to)
{
    const FieldList& fromFields = getFields(from.getClass());
    const FieldList& toFields = getFields(to.getClass());
    const Array<std::u16string>& names = fromFields.orderedKeys();
    for (int32_t i = 0; i < names.size; ++i)
    {
        const std::u16string& name = names.items[i];
        const std::shared_ptr<FieldMetadata> target = toFields.get(name, nullptr);
        if (target == nullptr)
        {
            throw SerializationException(u"To object is missing field: " + name);
        }
        try
        {
            target->field.set(to, fromFields.get(name)->field.get(from));
        }
        catch (const ReflectionException&)
        {
            throw SerializationException(u"Error copying field: " + name, std::current_exception());
        }
    }
}

} // namespace zid
