/*
 * Walks an object graph and sends it to a JsonWriter as objects, arrays and values. toJson
 * installs the writer, runs writeValue on the root and closes the writer on the way out; the
 * writing methods reach it through out(). writeValue picks a form from the value's actual class
 * and the type its surroundings expect, then recurses into elements, map entries and fields,
 * partly through writeMapMembers and writeFields. writeObjectStart adds a type name where those
 * two types differ or the expected one is unknown, and writeFields leaves out fields that equal
 * their defaults.
 */
#include "utils/Json.hpp"

// The object mapper's writing: object graphs to JSON text.

#include "utils/JsonMapperSupport.hpp"

namespace zid
{

using namespace detail::jsonmapper;

// ---- writing ----

JsonWriter& Json::out()
{
    if (writer == nullptr)
    {
        throw StateError("The mapper is not writing.");
    }
    return *writer;
}

std::u16string Json::toJson(const Boxed& object)
{
    StringWriter buffer;
    // Passing the object's own class as the known type keeps a type name off the root.
    toJson(object, object.getClass(), nullptr, buffer);
    return buffer.buffer;
}

// The text writer is closed when this returns or throws, because closing a JsonWriter closes the
// writer beneath it. A caller cannot append to it afterwards.
void Json::toJson(const Boxed& object, const Class* knownType, const Class* elementType, Writer& textWriter)
{
    setWriter(textWriter);
    // Cleanup sits in a destructor so that it also runs when writeValue throws. The order matters:
    // writer may point at the object held by ownedWriter, so it is closed and cleared before that
    // object is destroyed.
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

// Uses a JsonWriter passed by the caller directly, since wrapping it in another would hide its
// open containers and pending name. Any other writer gets a JsonWriter that toJson later discards.
// In both cases the mapper's own output type and long quoting replace the settings of the
// JsonWriter.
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

// Writes a single token with no type name and no wrapping object, so the caller must know that the
// reader will expect this type.
void Json::writeBasic(const Boxed& value)
{
    JsonWriter& w = out();
    io(
        [&]
        {
            if (value.tag() == Boxed::Tag::None)
            {
                w.value(nullptr);
                return;
            }
            if (value.tag() == Boxed::Tag::Text)
            {
                w.value(std::u16string_view(value.textValue()));
                return;
            }
            const bool basic = visitBasic(value,
                                          [&w](auto v)
                                          {
                                              using T = decltype(v);
                                              if constexpr (std::is_same_v<T, bool>)
                                              {
                                                  // A boolean needs its own call because JsonWriter
                                                  // deletes value(bool).
                                                  w.valueBoolean(v);
                                              }
                                              else if constexpr (std::is_same_v<T, char16_t>)
                                              {
                                                  // A character is written as a text of length one;
                                                  // the view of v is used up before the call returns.
                                                  w.value(std::u16string_view(&v, 1));
                                              }
                                              else
                                              {
                                                  w.value(v);
                                              }
                                          });
            // For a value that visitBasic does not handle, the converted text is written. The
            // temporary string lives until the end of the statement, by which time value() has
            // written it.
            if (!basic)
            {
                w.value(std::u16string_view(convertToString(value)));
            }
        });
}

// The order of the tests sets their priority: null, expected basic type, basic value in an untyped
// place, Serializable, registered serializer, container, array, enum, and last the plain fields.
// knownType is what a reader would assume at this spot, or null if nothing is known; elementType
// is the same for the elements inside.
void Json::writeValue(const Boxed& value, const Class* knownType, const Class* elementType)
{
    // Comes first because a null has no contents to inspect, whatever type was expected.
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
    // A basic value where no basic type was expected, such as a number in a list of unknown
    // element type, is wrapped as an object with a value member. The null known type asks for the
    // type name beside it; when type names are off, the wrapper remains without one. The named
    // writeValue passes the value's own class, so the inner call ends in writeBasic instead of
    // wrapping again.
    if (isBasic(actualType))
    {
        writeObjectStart(actualType, nullptr);
        writeValue(u"value", value);
        writeObjectEnd();
        return;
    }
    // The object writes only its members; the braces and type name are added around them. This
    // test precedes the serializer lookup, so a serializer registered for a Serializable class is
    // not consulted here.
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
        // A serializer is responsible for its whole output: no braces or type name are written for
        // it, which is why it receives knownType.
        serializer->write(*this, value, knownType);
        return;
    }
    if (const ContainerInfo* info = actualType->container(); info != nullptr)
    {
        // An element type declared by the caller wins; otherwise the container's own is used, if
        // it has one.
        if (elementType == nullptr)
        {
            elementType = ownElementType(*info);
        }
        void* container = value.pointer().get();
        switch (info->kind)
        {
        case ContainerKind::Array:
            // This form is a bare JSON array with no place for a type name, so an actual type that
            // differs from the expected one would be lost on reading. It is refused instead,
            // unless the container info is marked exact.
            if (knownType != nullptr && actualType != knownType && !info->exact)
            {
                throw SerializationException(
                    u"Serialization of an Array other than the known type is not supported.\nKnown type: " +
                    knownType->description() + u"\nActual type: " + actualType->description());
            }
            [[fallthrough]];
        case ContainerKind::Queue:
            writeArrayStart();
            // Elements get a null elementType, so a container nested in this one falls back on its
            // own element type.
            info->forEach(container, value.pointer(),
                          [&](const Boxed&, const Boxed& element)
                          { writeValue(element, elementType, nullptr); });
            writeArrayEnd();
            return;
        case ContainerKind::Collection:
            // A bare array cannot carry a type name, so a collection whose type would not be known
            // on reading is wrapped in an object with an items member. With type names off, for
            // growable lists, or when the known type matches, the plain array is enough.
            if (typeName.has_value() && !info->growableList &&
                (knownType == nullptr || knownType != actualType))
            {
                writeObjectStart(actualType, knownType);
                writeArrayStart(u"items");
                info->forEach(container, value.pointer(),
                              [&](const Boxed&, const Boxed& element)
                              { writeValue(element, elementType, nullptr); });
                writeArrayEnd();
                writeObjectEnd();
            }
            else
            {
                writeArrayStart();
                info->forEach(container, value.pointer(),
                              [&](const Boxed&, const Boxed& element)
                              { writeValue(element, elementType, nullptr); });
                writeArrayEnd();
            }
            return;
        default:
            // With no expected type, the default for this kind stands in, so a map of exactly that
            // class gets no type name.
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
        // Nested arrays resolve level by level: for int[][] the component type int[] becomes the
        // known type of each row, and the row then finds int from its own class.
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
    if (value.tag() == Boxed::Tag::Enum)
    {
        // An enum constant in a field of its own type is just a text; elsewhere it needs an object
        // that names its class beside the value member. With type names off the text form is used
        // everywhere.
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
    // Last resort for a class that none of the cases above claimed: its fields become the members.
    writeObjectStart(actualType, knownType);
    writeFields(value);
    writeObjectEnd();
}

// Expects the enclosing object to be open already and leaves it open for the caller. Sets have no
// keys to serve as member names, so their elements go into an array named values; maps write one
// member for each entry.
void Json::writeMapMembers(const Boxed& map, const ContainerInfo& info, const Class* elementType)
{
    void* container = map.pointer().get();
    switch (info.kind)
    {
    case ContainerKind::ObjectSet:
    case ContainerKind::IntSet:
        writeArrayStart(u"values");
        info.forEach(container, map.pointer(),
                     [&](const Boxed&, const Boxed& element)
                     {
                         // The elements are known to be basic, so writeBasic avoids the wrapping
                         // that writeValue would add for an unknown element type. The number maps
                         // below do likewise.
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
                     [&](const Boxed& key, const Boxed& number)
                     {
                         io([&] { out().name(convertToString(key)); });
                         writeBasic(number);
                     });
        return;
    default:
        info.forEach(container, map.pointer(),
                     [&](const Boxed& key, const Boxed& entry)
                     {
                         // Member names are texts, so a key loses its type here: an integer key 5
                         // is written as the name 5 in text form.
                         io([&] { out().name(convertToString(key)); });
                         writeValue(entry, elementType, nullptr);
                     });
        return;
    }
}

// Treats the value's own class as the known type, so no type name is written for the value itself,
// even if the reader might expect something else.
void Json::writeValue(std::u16string_view name, const Boxed& value)
{
    io([&] { out().name(name); });
    writeValue(value, value.getClass(), nullptr);
}

// Decides whether a field still holds its default. A false answer for equal contents only costs an
// extra member in the output, while a wrong true would drop data.
bool Json::valuesEqual(const Boxed& a, const Boxed& b) const
{
    if (a.tag() != b.tag())
    {
        return false;
    }
    switch (a.tag())
    {
    case Boxed::Tag::Float:
    case Boxed::Tag::Double:
        // Plain == would call NaN unequal to itself and 0.0 equal to -0.0, which would keep an
        // unchanged NaN and drop a changed sign.
        return sameBits(a, b);
    case Boxed::Tag::Reference:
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
        // Arrays compare by content, element by element, with the length checked first so that the
        // loop stays in range for both.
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
        // Other objects are equal only if they are the same instance, so a separate copy with the
        // same contents is written out.
        return false;
    }
    default:
        return a == b;
    }
}

void Json::writeFields(const Boxed& object)
{
    const Class* type = object.getClass();
    // The shared pointer keeps the list alive through the loop, during which nested writeValue
    // calls may ask for the defaults of further classes. A null list means that no field is left
    // out.
    const std::shared_ptr<const std::vector<Boxed>> defaults = getDefaultValues(type);
    const FieldList& fields = getFields(type);
    size_t slot = 0;
    const Array<std::u16string>& names = fields.orderedKeys();
    for (int32_t i = 0; i < names.size; ++i)
    {
        const FieldMetadata& metadata = *fields.get(names.items[i]);
        // A skipped field does not advance slot, so the default list must leave out the same
        // fields. With a, a deprecated b and c, the defaults of a and c are at 0 and 1.
        if (ignoreDeprecated && metadata.deprecated)
        {
            continue;
        }
        const std::u16string& fieldName = metadata.field.getName();
        try
        {
            const Boxed value = metadata.field.get(object);
            if (defaults != nullptr && slot < defaults->size())
            {
                // slot advances before any comparison, so it stays in step whether the field is
                // then skipped or written.
                const Boxed& defaultValue = (*defaults)[slot++];
                if (value.isNone() && defaultValue.isNone())
                {
                    continue;
                }
                // If just one side is null, the field has changed and is written, possibly as an
                // explicit null.
                if (!value.isNone() && !defaultValue.isNone())
                {
                    equals1 = value;
                    equals2 = defaultValue;
                    const bool same = valuesEqual(equals1, equals2);
                    // Cleared at once so that the mapper does not hold on to the two values after
                    // comparing them.
                    equals1 = Boxed();
                    equals2 = Boxed();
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
            // Each enclosing writeFields adds its own field as the exception passes, so the trace
            // gives the path to the value that failed. The bare throw sends on the same exception
            // with the entries gathered so far.
            ex.addTrace(withType(u"", fieldName, type));
            throw;
        }
        catch (const std::exception&)
        {
            // Other errors are wrapped once, at the innermost field; the outer levels then see a
            // SerializationException and only add to its trace.
            SerializationException ex(std::current_exception());
            ex.addTrace(withType(u"", fieldName, type));
            throw ex;
        }
    }
}

// The type name goes in right after the opening brace, so it is the first member. Passing null for
// knownType asks for it unconditionally, though writeType still leaves it out when type names are
// off.
void Json::writeObjectStart(const Class* actualType, const Class* knownType)
{
    io([&] { out().object(); });
    if (knownType == nullptr || knownType != actualType)
    {
        writeType(actualType);
    }
}

// Must pair with a writeObjectStart. JsonWriter picks the closing bracket from its stack, so an
// unbalanced call would close some other container.
void Json::writeObjectEnd()
{
    io([&] { out().pop(); });
}

void Json::writeArrayStart()
{
    io([&] { out().array(); });
}

// For an array that is a member of the open object: the name must directly precede the opening
// bracket, which uses it up.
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
    // An empty optional turns type names off for the whole output.
    if (!typeName.has_value())
    {
        return;
    }
    // A tag registered for the class takes the place of its full name. The local keeps the string
    // alive while the view below refers to it.
    const std::optional<std::u16string> tag = getTag(type);
    io([&] { out().set(*typeName, std::u16string_view(tag.has_value() ? *tag : type->getName())); });
}

} // namespace zid
