/*
 * Prepares what the object mapper needs to know about a type: its tag, serializer, serialized
 * fields and default values. Field lists and prototype values are built on first request and kept
 * in per-type maps for the mapper's lifetime. getDefaultValues drives the rest: it creates a
 * prototype through newInstance, then reads it in the order getFields settled. convertToString
 * stands apart and gives the text form of a single value.
 */
#include "utils/Json.hpp"

// The object mapper's set-up and type metadata; writing and reading have files of their own.

#include "utils/JsonMapperSupport.hpp"

namespace zid
{

using namespace detail::jsonmapper;

// ---- set-up and type metadata ----

Json::FieldMetadata::FieldMetadata(Field registryField) : field(std::move(registryField))
{
    // Reads the member `field`, since the parameter has already been moved from.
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
    // The registrations run once per process behind a function-local static; later mappers pay
    // only for the check.
    registerMapperTypes();
}

Json::~Json() = default;

void Json::addClassTag(std::u16string tag, const Class* type)
{
    // The tag is copied here and moved on the next line, so the two puts cannot be swapped as
    // written. Two tags given to one type both resolve to it, while getTag answers the later one.
    tagToClass.put(tag, type);
    classToTag.put(type, std::move(tag));
}

const Class* Json::getClass(std::u16string_view tag) const
{
    return tagToClass.get(std::u16string(tag), nullptr);
}

std::optional<std::u16string> Json::getTag(const Class* type) const
{
    // Testing for the key first keeps a type without a tag distinct from one whose tag is empty
    // text.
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
    // The map keeps its share of ownership, so don't hold the raw pointer across a setSerializer
    // call for the same type.
    return type == nullptr ? nullptr : classToSerializer.get(type, nullptr).get();
}

const Json::FieldList& Json::getFields(const Class* type)
{
    if (const std::shared_ptr<FieldList> cached = typeToFields.get(type, nullptr); cached != nullptr)
    {
        // The reference outlives the local pointer because typeToFields holds the same list.
        return *cached;
    }
    std::vector<const Class*> chain;
    // Collected from the type upwards and then walked backwards, so inherited fields come first:
    // for C extending B extending A, the order is A, B, C. The root object class is left out.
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
        // Copied before `f` is moved into its metadata.
        const std::u16string name = f.getName();
        list->put(name, std::make_shared<FieldMetadata>(std::move(f)));
    }
    // Ordering precedes caching, so an override that throws leaves no entry and the next call
    // builds the list again.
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

Boxed Json::newInstance(const Class* type)
{
    // Keeps the failure of the plain attempt. It becomes the cause of the specific messages below,
    // since the second attempt only makes the constructor accessible and tries again.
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
        // An enumeration type has no usable constructor, so its first constant stands in. A type
        // that lists no constants itself but has an enumeration as superclass takes the first
        // constant of that superclass.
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
                return Boxed::ofEnum(listed, listed->getEnumConstants().front().value);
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
        // Reached when the constructor was found but failed with something other than a
        // ReflectionException; that failure, not `first`, is the cause.
        throw SerializationException(u"Error constructing instance of class: " + name,
                                     std::current_exception());
    }
}

std::shared_ptr<const std::vector<Boxed>> Json::getDefaultValues(const Class* type)
{
    if (!usePrototypes)
    {
        return nullptr;
    }
    // Tests for the key rather than a null value, because null is a stored answer: a type whose
    // prototype failed is not constructed again on each call.
    if (classToDefaultValues.containsKey(type))
    {
        return classToDefaultValues.get(type);
    }
    Boxed prototype;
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
    auto values = std::make_shared<std::vector<Boxed>>();
    values->reserve(static_cast<size_t>(fields.size));
    const Array<std::u16string>& names = fields.orderedKeys();
    for (int32_t i = 0; i < names.size; ++i)
    {
        const FieldMetadata& metadata = *fields.get(names.items[i]);
        // Skipped fields leave no placeholder. With fields a, b, c and b deprecated, the values
        // are those of a and c, so whoever pairs values with fields by position must skip the same
        // ones.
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
            // Wraps the failure and adds the field and type as a trace, so the message shows where
            // reading the prototype stopped.
            SerializationException ex(std::current_exception());
            ex.addTrace(withType(u"", fieldName, type));
            throw ex;
        }
    }
    classToDefaultValues.put(type, values);
    return values;
}

std::u16string Json::convertToString(const Boxed& object) const
{
    if (object.tag() == Boxed::Tag::None)
    {
        return u"null";
    }
    if (object.tag() == Boxed::Tag::Text)
    {
        return object.textValue();
    }
    StringBuilder text(16);
    const bool basic = visitBasic(object,
                                  [&text](auto v)
                                  {
                                      // Chosen at compile time by exact type, so a bool goes to
                                      // appendBoolean and never into the overloads of append; byte
                                      // and short arrive here as int32_t.
                                      if constexpr (std::is_same_v<decltype(v), bool>)
                                      {
                                          text.appendBoolean(v);
                                      }
                                      else
                                      {
                                          text.append(v);
                                      }
                                  });
    if (basic)
    {
        return text.toString();
    }
    if (object.tag() == Boxed::Tag::Enum)
    {
        // enumNames on or off, the text form of a constant is its declared name.
        for (const Class::EnumConstant& constant : object.getClass()->getEnumConstants())
        {
            if (constant.value == object.enumValue())
            {
                return constant.name;
            }
        }
        // A value matching no declared constant falls back to its number.
        text.append(object.enumValue());
        return text.toString();
    }
    if (const auto* node = object.as<JsonValue>(); node != nullptr)
    {
        return node->toString();
    }
    // Other references give only their type's name, not their contents.
    return object.getClass()->getName();
}

} // namespace zid
