/*
 * Turns JSON text or a file into boxed values by walking the parsed tree recursively. Both
 * fromJson overloads end up parsing into a tree, parking it in document for the length of the call
 * and handing its root to readValue, which picks a branch from the wanted type and the shape of
 * the node. Arrays, maps and sets, plain objects and text-like values go on to readArray,
 * readContainer, readFields and readString; the first three come back to readValue for nested
 * nodes. A null type means "take what is there", and an empty Boxed stands for no value.
 */
#include "utils/Json.hpp"

// The object mapper's reading: JSON text to object graphs.

#include "utils/JsonMapperSupport.hpp"

namespace zid
{

using namespace detail::jsonmapper;

// ---- reading ----

Boxed Json::fromJson(const Class* type, const FileHandle& file)
{
    // Covers opening, parsing and mapping alike, so whatever goes wrong reaches the caller as one
    // SerializationException that names the file and carries the original as its cause.
    try
    {
        std::unique_ptr<InputStream> input = file.read();
        JsonReader reader;
        std::unique_ptr<JsonValue> root = reader.parse(*input);
        if (root == nullptr)
        {
            return Boxed();
        }
        // The parse is finished before document changes, so a syntax error leaves it alone. The
        // old value is kept because a Serializer receives this same Json and may start another
        // read in the middle of an outer one.
        std::shared_ptr<JsonValue> previous =
            std::exchange(document, std::shared_ptr<JsonValue>(std::move(root)));
        // Puts the outer document back on return and on a throw alike. It runs after the result is
        // built, so boxes made by treeValue during the read already hold their own share of the
        // tree.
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

Boxed Json::fromJson(const Class* type, std::u16string_view json)
{
    return mapperErrorsOnly([&] { return readDocument(type, json); });
}

// Does the same work as the file overload on text in memory, but lets errors out as they were
// raised; fromJson calls it inside mapperErrorsOnly. Empty box when the parser gives no root.
Boxed Json::readDocument(const Class* type, std::u16string_view json)
{
    JsonReader reader;
    std::unique_ptr<JsonValue> root = reader.parse(json);
    if (root == nullptr)
    {
        return Boxed();
    }
    // Swapped in only after the parse succeeded, and undone by Restore below, so nested reads on
    // one Json unwind in order.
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

// The first form uses the aliasing constructor of shared_ptr: the box points at the inner node but
// counts as an owner of the whole tree, so it stays valid after fromJson returns. The second form
// has a deleter that does nothing, so there the caller's tree must outlive the box.
Boxed Json::treeValue(JsonValue* node) const
{
    // A node of the document being read shares the document's ownership; a node of a tree the
    // caller holds is only referenced.
    std::shared_ptr<void> held = document != nullptr ? std::shared_ptr<void>(document, node)
                                                     : std::shared_ptr<void>(node, [](void*) {});
    return Boxed::ofReference(&Class::of<JsonValue>(), std::move(held));
}

// A null map or an absent member both become a null node, which readValue answers with an empty
// box.
Boxed Json::readValue(std::u16string_view name, const Class* type, JsonValue* jsonMap)
{
    return readValue(type, nullptr, jsonMap == nullptr ? nullptr : jsonMap->get(name));
}

// The default stands in only for a member that is absent (or a null map). A member that exists is
// read, and its result is returned even when that is an empty box.
Boxed Json::readValue(std::u16string_view name, const Class* type, const Boxed& defaultValue,
                      JsonValue* jsonMap)
{
    JsonValue* member = jsonMap == nullptr ? nullptr : jsonMap->get(name);
    if (member == nullptr)
    {
        return defaultValue;
    }
    return readValue(type, nullptr, member);
}

// The order of the tests is the contract: a type member in the JSON may first replace the wanted
// type, then a Serializer, then Serializable, and only then the built-in conversions get their
// turn. elementType matters only for arrays and containers, where it overrides the element type
// they declare themselves.
Boxed Json::readValue(const Class* type, const Class* elementType, JsonValue* jsonData)
{
    if (jsonData == nullptr)
    {
        return Boxed();
    }
    // Reading recurses once per nesting level of the tree; outside input may nest without bound.
    if (readDepth >= MAX_READ_DEPTH)
    {
        throw SerializationException("JSON nesting exceeds " + std::to_string(MAX_READ_DEPTH) + " levels.");
    }
    // Built only after the check passed, so reads run at depths 0 to MAX_READ_DEPTH - 1. Wrapper
    // forms such as the "value" object below call readValue again and so use up a level too.
    const DepthGuard depth(readDepth);
    if (jsonData->isObject())
    {
        if (typeName.has_value())
        {
            // Only a type member that yields a string counts; without one the wanted type stays in
            // force.
            if (const std::optional<std::u16string> className = jsonData->getString(*typeName, std::nullopt);
                className.has_value())
            {
                // Names known to getClass win; anything else is looked up as a class name, and a
                // failed lookup leaves as a SerializationException with the reflection error as
                // its cause.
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
                // From here on the written class decides, so a derived object stored where its
                // base was expected is rebuilt as the derived class.
                type = found;
            }
        }
        // Nothing says what to build, so the object is handed back as its tree node, unconverted.
        if (type == nullptr)
        {
            return treeValue(jsonData);
        }
        // A collection that needed a type member was written as an object with its elements under
        // "items". This is the one path through the object branch that neither returns nor throws:
        // jsonData now points at the elements and goes on to the tests below, normally ending in
        // readArray.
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
            // Asked before the built-in handling of text, boxed primitives, enums and
            // Serializable, so a registered Serializer takes precedence over all of them.
            if (Serializer* serializer = getSerializer(type); serializer != nullptr)
            {
                return serializer->read(*this, jsonData, type);
            }
            // A scalar can also arrive wrapped in an object, which leaves room for a type member.
            // For Int, {"value": 7} looks up "value" and reads the 7 as a plain number; without
            // that member the result is an empty box.
            if (type == textClass() || type->boxedKind() != PrimitiveKind::None || type->isEnum())
            {
                return readValue(u"value", type, jsonData);
            }
            Boxed object = newInstance(type);
            // A null cast means the object does not read itself. One that does gets the whole
            // node, and no field mapping follows.
            if (auto* serializable = static_cast<Serializable*>(object.castTo(&Class::of<Serializable>()));
                serializable != nullptr)
            {
                serializable->read(*this, jsonData);
                return object;
            }
            // The container kind comes from the class of the instance that was made, not from the
            // type asked for. List kinds are not taken here; an object read as one goes on to
            // readFields.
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
        // Reached by nodes that are not objects and by the unwrapped "items". A Serializer may
        // choose an array or a scalar as its form, so it is asked again before the node's own
        // shape is looked at.
        if (Serializer* serializer = getSerializer(type); serializer != nullptr)
        {
            return serializer->read(*this, jsonData, type);
        }
        // Tested on the class first, so no instance is created for types that the conversions
        // below handle.
        if (type->derivesFrom(&Class::of<Serializable>()))
        {
            Boxed object = newInstance(type);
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
        // Without a wanted type every number becomes a float, whole or not, so 16777217 comes back
        // as 16777216. A caller that needs all digits has to ask for Long or Double.
        switch (type == nullptr ? PrimitiveKind::Float : basicKind(type))
        {
        case PrimitiveKind::Float:
            return Boxed::ofFloat(jsonData->asFloat());
        case PrimitiveKind::Int:
            return Boxed::ofInt(jsonData->asInt());
        case PrimitiveKind::Long:
            return Boxed::ofLong(jsonData->asLong());
        case PrimitiveKind::Double:
            return Boxed::ofDouble(jsonData->asDouble());
        case PrimitiveKind::Short:
            return Boxed::ofShort(jsonData->asShort());
        case PrimitiveKind::Byte:
            return Boxed::ofByte(jsonData->asByte());
        default:
            break;
        }
        if (type == textClass())
        {
            return Boxed::ofText(jsonData->asString().value_or(u""));
        }
        // Other targets, such as Char, Boolean or an enum, go through the number's text form: 5
        // read as Char gives '5', and 1 read as Boolean gives false, because readString accepts
        // only "true" as true.
        JsonValue text(jsonData->asString());
        return readString(type, &text);
    }
    if (jsonData->isBoolean())
    {
        if (type == nullptr || basicKind(type) == PrimitiveKind::Boolean)
        {
            return Boxed::ofBoolean(jsonData->asBoolean());
        }
        // For a text type this gives "true" or "false"; a numeric type fails to parse the word and
        // ends in throwUnconvertible.
        JsonValue text(jsonData->asBoolean() ? u"true" : u"false");
        return readString(type, &text);
    }
    if (jsonData->isString())
    {
        return readString(type, jsonData);
    }
    // A node of no other kind, such as JSON null, gives an empty box whatever the wanted type is.
    return Boxed();
}

// Converts by the wanted type. A number that does not parse breaks out of the switch and falls
// past the enum and CharSequence tests to throwUnconvertible at the end. That last call must not
// return, since no value follows it.
Boxed Json::readString(const Class* type, JsonValue* jsonData)
{
    const std::u16string s = jsonData->asString().value_or(u"");
    if (type == nullptr || type == textClass())
    {
        return Boxed::ofText(s);
    }
    int64_t whole = 0;
    switch (basicKind(type))
    {
    case PrimitiveKind::Int:
        // The bounds given to readLong are what make the narrowing casts in these cases lossless:
        // for Byte they are -128 to 127, so "200" is refused instead of wrapping to -56.
        if (detail::readLong(s, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                             whole))
        {
            return Boxed::ofInt(static_cast<int32_t>(whole));
        }
        break;
    case PrimitiveKind::Float:
        if (float f = 0; detail::readFloat(s, f))
        {
            return Boxed::ofFloat(f);
        }
        break;
    case PrimitiveKind::Long:
        if (detail::readLong(s, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                             whole))
        {
            return Boxed::ofLong(whole);
        }
        break;
    case PrimitiveKind::Double:
        if (double d = 0; detail::readDouble(s, d))
        {
            return Boxed::ofDouble(d);
        }
        break;
    case PrimitiveKind::Short:
        if (detail::readLong(s, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max(),
                             whole))
        {
            return Boxed::ofShort(static_cast<int16_t>(whole));
        }
        break;
    case PrimitiveKind::Byte:
        if (detail::readLong(s, std::numeric_limits<int8_t>::min(), std::numeric_limits<int8_t>::max(),
                             whole))
        {
            return Boxed::ofByte(static_cast<int8_t>(whole));
        }
        break;
    case PrimitiveKind::Boolean:
        // Never fails: any text other than "true", in whatever letter case, reads as false.
        return Boxed::ofBoolean(equalsIgnoreCase(s, u"true"));
    case PrimitiveKind::Char:
        // Only the first UTF-16 unit is used and the rest is dropped, so empty text has nothing to
        // give and is an error.
        if (s.empty())
        {
            throw IndexError("String index out of range: 0");
        }
        return Boxed::ofChar(s.front());
    case PrimitiveKind::None:
        break;
    }
    if (type->isEnum())
    {
        const Class* listed = type;
        // The type may be the class of a single constant, which lists no constants itself; they
        // are then looked up in its enum superclass, and the box carries that class.
        if (listed->getEnumConstants().empty() && listed->getSuperclass() != nullptr &&
            listed->getSuperclass()->isEnum())
        {
            listed = listed->getSuperclass();
        }
        for (const Class::EnumConstant& constant : listed->getEnumConstants())
        {
            // Names must match exactly, letter case included; an unknown one falls through to the
            // error at the end.
            if (constant.name == s)
            {
                return Boxed::ofEnum(listed, constant.value);
            }
        }
    }
    if (type == &Class::of<CharSequence>())
    {
        return Boxed::ofText(s);
    }
    throwUnconvertible(*jsonData, type);
}

// Builds a list container or a plain array, depending on what type is; any other type is refused
// with throwUnconvertible.
Boxed Json::readArray(const Class* type, const Class* elementType, JsonValue* jsonData)
{
    // With nothing more specific than Object asked for, the elements land in an Array<Boxed>.
    if (type == nullptr || type == objectClass())
    {
        type = &Class::of<Array<Boxed>>();
    }
    const ContainerInfo* info = type->container();
    if (info != nullptr && isListKind(info->kind))
    {
        // An element type given by the caller, for example from field metadata, wins over the one
        // the container declares.
        if (elementType == nullptr)
        {
            elementType = ownElementType(*info);
        }
        Boxed instance = newInstance(type);
        // A raw pointer into instance, which must stay alive until the loop is done.
        void* container = instance.pointer().get();
        for (JsonValue* child = jsonData->child; child != nullptr; child = child->next)
        {
            // add reports an element it cannot hold by returning false; the error then quotes that
            // child, not the whole array.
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
        // The array is made with the declared component type, while the elements may be read as a
        // narrower elementType. Its length is taken from size up front, so size has to match the
        // number of children walked below.
        Boxed array = ArrayReflection::newInstance(component, jsonData->size);
        int32_t i = 0;
        for (JsonValue* child = jsonData->child; child != nullptr; child = child->next)
        {
            ArrayReflection::set(array, i++, readValue(elementType, nullptr, child));
        }
        return array;
    }
    throwUnconvertible(*jsonData, type);
}

// Fills the map or set that readValue has just made and returns the same instance. Sets keep their
// elements in one member; maps use each member as an entry.
Boxed Json::readContainer(const Class* type, const Boxed& instance, const ContainerInfo& info,
                          const Class* elementType, JsonValue* jsonData)
{
    void* container = instance.pointer().get();
    if (elementType == nullptr)
    {
        elementType = ownElementType(info);
    }
    if (info.kind == ContainerKind::ObjectSet || info.kind == ContainerKind::IntSet)
    {
        // A set is written as {"values": [...]}; without that member it stays as it was made.
        if (JsonValue* values = jsonData->get(u"values"); values != nullptr)
        {
            for (JsonValue* child = values->child; child != nullptr; child = child->next)
            {
                // IntSet elements are taken straight as ints and do not pass through readValue, so
                // elementType plays no part for them.
                const Boxed element = info.kind == ContainerKind::IntSet
                                          ? Boxed::ofInt(child->asInt())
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
        Boxed key;
        Boxed entry;
        int64_t number = 0;
        // JSON member names are text, so the key is rebuilt according to the map's kind. The int
        // and float maps fix the value type themselves and ignore elementType.
        switch (info.kind)
        {
        case ContainerKind::ObjectIntMap:
            key = Boxed::ofText(name);
            entry = readValue(&Class::objectForm(PrimitiveKind::Int), nullptr, child);
            break;
        case ContainerKind::ObjectFloatMap:
            key = Boxed::ofText(name);
            entry = readValue(&Class::objectForm(PrimitiveKind::Float), nullptr, child);
            break;
        case ContainerKind::IntMap:
            // The name "12" becomes the key 12; a name that is no number, or one outside the
            // 32-bit range, stops the read.
            if (!detail::readLong(name, std::numeric_limits<int32_t>::min(),
                                  std::numeric_limits<int32_t>::max(), number))
            {
                throw ArgumentError(u"Not a number: \"" + name + u"\"");
            }
            key = Boxed::ofInt(static_cast<int32_t>(number));
            entry = readValue(elementType, nullptr, child);
            break;
        case ContainerKind::LongMap:
            if (!detail::readLong(name, std::numeric_limits<int64_t>::min(),
                                  std::numeric_limits<int64_t>::max(), number))
            {
                throw ArgumentError(u"Not a number: \"" + name + u"\"");
            }
            key = Boxed::ofLong(number);
            entry = readValue(elementType, nullptr, child);
            break;
        default:
            key = Boxed::ofText(name);
            entry = readValue(elementType, nullptr, child);
            break;
        }
        // As with add, false means the map cannot hold this key or value, and the error quotes the
        // member concerned.
        if (!info.put(container, key, entry))
        {
            throwUnconvertible(*child, type);
        }
    }
    return instance;
}

// Asked by readFields only while ignoreUnknownFields is off; the false given here makes an unknown
// member an error.
bool Json::ignoreUnknownField(const Class*, std::u16string_view)
{
    return false;
}

// Walks the JSON members, not the class's fields, so a field without a member keeps the value
// newInstance gave it, and a repeated member is set again, the last one winning.
void Json::readFields(const Boxed& object, JsonValue* jsonMap)
{
    const Class* type = object.getClass();
    // Held by reference while nested readValue calls ask getFields for other classes, so getFields
    // must not move a list it has already handed out.
    const FieldList& fields = getFields(type);
    for (JsonValue* child = jsonMap->child; child != nullptr; child = child->next)
    {
        const std::u16string name = child->name().value_or(u"");
        std::u16string key = name;
        // Field names cannot contain blanks, so the member "max speed" is looked up as max_speed.
        // Messages and the hook still get the name as written.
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
            // Tested only after the field lookup failed, so a class that has a field of this very
            // name still gets it filled.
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
        // Deprecated fields are passed over silently, but only after the lookup, so a deprecated
        // name is never reported as unknown.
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
            // Each enclosing readFields adds its own field while the error unwinds, so the trace
            // lists the path from the innermost field outwards. The plain rethrow keeps the same
            // exception object.
            ex.addTrace(withType(u"", fieldName, type));
            throw;
        }
        catch (const std::exception&)
        {
            // Catches what the two handlers above did not, so it has to stay last. The error
            // becomes the cause of a new SerializationException, which starts its trace at the
            // JSON position.
            SerializationException ex(std::current_exception());
            ex.addTrace(child->trace());
            ex.addTrace(withType(u"", fieldName, type));
            throw ex;
        }
    }
}

// Matches fields by name, so the two classes may differ. Every mapped field of from must exist in
// to; extra fields in to are left alone. An error stops the loop with the earlier fields already
// copied.
void Json::copyFields(const Boxed& from, const Boxed& to)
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
