#pragma once

// Json: the object mapper. It converts between object graphs of registered types (the type
// registry, utils/reflect) and JSON: writing turns a Boxed into text through a JsonWriter, reading
// turns a JsonValue tree into instances of requested types. Records are read and written field by
// field; the engine's containers, the standard collections, fixed arrays, enumerations and the
// basic kinds have forms of their own. A member named by `typeName` ("class" at first) carries an
// object's type where the reader could not otherwise know it.
//
// Registered types the mapper knows by name:
//   "zid.utils.Array", "zid.utils.Queue", "zid.utils.ObjectMap", "zid.utils.OrderedMap",
//   "zid.utils.ObjectIntMap", "zid.utils.ObjectFloatMap", "zid.utils.ObjectSet",
//   "zid.utils.IntMap", "zid.utils.LongMap", "zid.utils.IntSet", "zid.utils.ArrayMap" (each with
//   text keys and Boxed elements where the container has them), "zid.lang.ArrayList"
//   (std::vector<Boxed>), "zid.lang.HashMap" (std::unordered_map<std::u16string, Boxed>) and
//   "zid.utils.JsonValue". Other instantiations are registered with registerContainer.
//
// Ownership: the mapper owns its caches, serializers and, during one toJson call, its JsonWriter.
// Values returned by reading own what they reference. A JSON object returned as itself (no type
// known) keeps the document of fromJson alive; one from a tree the caller passed to readValue
// does not, and lives only as long as that tree.
//
// Reading fails with "JSON nesting exceeds 200 levels." beyond that depth of nested values;
// writing fails with "Object nesting exceeds 200 levels." beyond that depth of nested objects, so
// a cyclic object graph is refused instead of recursing without end.
//
// Threads: a mapper serves one thread at a time; separate mappers share nothing.

#include "utils/JsonValue.hpp"
#include "utils/JsonWriter.hpp"
#include "utils/ObjectMap.hpp"
#include "utils/OrderedMap.hpp"
#include "utils/Streams.hpp"
#include "utils/reflect/Boxed.hpp"
#include "utils/reflect/ClassReflection.hpp"
#include "utils/reflect/Field.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zid
{

class FileHandle;

class Json
{
public:
    // Takes over the whole JSON form of one exact type.
    class Serializer
    {
    public:
        virtual ~Serializer() = default;
        // Writes the whole form of `object` through the mapper's writing operations; `knownType`
        // is the type the reader will expect, or nullptr.
        virtual void write(Json& json, const Boxed& object, const Class* knownType) = 0;
        // The instance for `jsonData`, requested as `type`.
        virtual Boxed read(Json& json, JsonValue* jsonData, const Class* type) = 0;
    };

    // A serializer that only reads; its write does nothing.
    class ReadOnlySerializer : public Serializer
    {
    public:
        void write(Json&, const Boxed&, const Class*) override {}
    };

    // A registered type that writes and reads its own JSON form (register it with
    // implements<Json::Serializable>()).
    class Serializable
    {
    public:
        virtual ~Serializable() = default;
        // Writes the members of the object the mapper has opened.
        virtual void write(Json& json) = 0;
        // Fills this instance, which the mapper has created, from `jsonData`.
        virtual void read(Json& json, JsonValue* jsonData) = 0;
    };

    // One serialized field.
    class FieldMetadata
    {
    public:
        explicit FieldMetadata(Field registryField);

        Field field;
        // Element type of a container field (the value type for maps); nullptr when none.
        const Class* elementType = nullptr;
        bool deprecated = false;
    };

    using FieldList = OrderedMap<std::u16string, std::shared_ptr<FieldMetadata>>;

    Json();
    virtual ~Json();
    Json(const Json&) = delete;
    Json& operator=(const Json&) = delete;

    // Deepest nesting of values that reading accepts.
    static constexpr int32_t MAX_READ_DEPTH = 200;
    // Deepest nesting of values that writing accepts.
    static constexpr int32_t MAX_WRITE_DEPTH = 200;

    // Settings.
    void setTypeName(std::optional<std::u16string> name) { typeName = std::move(name); }
    void setUsePrototypes(bool use) noexcept { usePrototypes = use; }

    // Class tags.
    void addClassTag(std::u16string tag, const Class* type);
    // The type of a tag, or nullptr.
    const Class* getClass(std::u16string_view tag) const;
    // The tag of a type, or none.
    std::optional<std::u16string> getTag(const Class* type) const;

    // Registers the serializer for exactly `type`, replacing an earlier one.
    void setSerializer(const Class* type, std::shared_ptr<Serializer> serializer);
    // The serializer of exactly `type`, or nullptr.
    Serializer* getSerializer(const Class* type) const;

    // The ordered serialized fields of a type, built once and cached. Throws SerializationException
    // only through a failing sortFields override.
    const FieldList& getFields(const Class* type);
    // Orders a field list before it is cached; sorts by name when sortFields_ is on.
    virtual void sortFields(const Class* type, Array<std::u16string>& fieldNames);
    // Creates an instance of a type. Throws SerializationException with the messages "Class
    // cannot be created (missing no-arg constructor): ", "Class cannot be created (non-static
    // member class): ", "Encountered JSON object when expected array of type: " or "Error
    // constructing instance of class: " followed by the full name.
    virtual Boxed newInstance(const Class* type);
    // The text form of a map key or enumeration constant: an enumeration constant by its declared
    // name, a text as itself, numbers in decimal, none as "null".
    std::u16string convertToString(const Boxed& object) const;

    // Writing. Each throws SerializationException; the writer is always closed afterwards.
    // The JSON text of `object`, written with its own type as known type.
    std::u16string toJson(const Boxed& object);
    void toJson(const Boxed& object, const Class* knownType, const Class* elementType, Writer& writer);
    template <typename T> std::u16string toJson(const std::shared_ptr<T>& object)
    {
        return toJson(Boxed::of(object));
    }
    // Wraps `writer` (not owned) in a JsonWriter with the mapper's output settings.
    void setWriter(Writer& writer);
    // The JsonWriter of the toJson call in progress, or nullptr.
    JsonWriter* getWriter() const noexcept { return writer; }
    void writeValue(const Boxed& value, const Class* knownType, const Class* elementType);
    void writeValue(std::u16string_view name, const Boxed& value);
    void writeFields(const Boxed& object);
    void writeObjectStart(const Class* actualType, const Class* knownType);
    void writeObjectEnd();
    void writeArrayStart();
    void writeArrayStart(std::u16string_view name);
    void writeArrayEnd();
    void writeType(const Class* type);

    // Reading. Each throws SerializationException.
    // The instance read from a file; failures become "Error reading file: " + the path.
    Boxed fromJson(const Class* type, const FileHandle& file);
    // The instance read from a text; none for an empty text.
    Boxed fromJson(const Class* type, std::u16string_view json);
    template <typename T> std::shared_ptr<T> fromJson(std::u16string_view json)
    {
        const Boxed read = fromJson(&Class::of<T>(), json);
        T* object = read.as<T>();
        return object == nullptr ? nullptr : std::shared_ptr<T>(read.pointer(), object);
    }
    // Every nested read goes through this form, so an override sees each value of the tree (an
    // override hides the other forms: bring them back with `using Json::readValue;`).
    virtual Boxed readValue(const Class* type, const Class* elementType, JsonValue* jsonData);
    Boxed readValue(const Class* type, JsonValue* jsonData) { return readValue(type, nullptr, jsonData); }
    // The member `name` (matched ignoring case) of `jsonMap`; none when it is missing.
    Boxed readValue(std::u16string_view name, const Class* type, JsonValue* jsonMap);
    // The same, but `defaultValue` when the member is missing.
    Boxed readValue(std::u16string_view name, const Class* type, const Boxed& defaultValue,
                    JsonValue* jsonMap);
    virtual void readFields(const Boxed& object, JsonValue* jsonMap);
    virtual bool ignoreUnknownField(const Class* type, std::u16string_view fieldName);
    // Copies every serialized field of `from` into the same-named field of `to` (shallow).
    void copyFields(const Boxed& from, const Boxed& to);

protected:
    // The prototype values of a type, or nullptr when prototypes are off or none could be made.
    std::shared_ptr<const std::vector<Boxed>> getDefaultValues(const Class* type);

private:
    void writeBasic(const Boxed& value);
    void writeMapMembers(const Boxed& map, const ContainerInfo& info, const Class* elementType);
    Boxed readContainer(const Class* type, const Boxed& instance, const ContainerInfo& info,
                        const Class* elementType, JsonValue* jsonData);
    Boxed readArray(const Class* type, const Class* elementType, JsonValue* jsonData);
    Boxed readString(const Class* type, JsonValue* jsonData);
    Boxed readDocument(const Class* type, std::u16string_view json);
    Boxed treeValue(JsonValue* node) const;
    bool valuesEqual(const Boxed& a, const Boxed& b) const;
    JsonWriter& out();

    JsonWriter* writer = nullptr;
    std::unique_ptr<JsonWriter> ownedWriter;
    std::optional<std::u16string> typeName = u"class";
    bool usePrototypes = true;
    JsonWriter::OutputType outputType = JsonWriter::OutputType::minimal;
    bool quoteLongValues = false;
    bool ignoreUnknownFields = false;
    bool ignoreDeprecated = false;
    bool readDeprecated = false;
    bool enumNames = true;
    bool sortFields_ = false;
    ObjectMap<const Class*, std::shared_ptr<FieldList>> typeToFields;
    ObjectMap<std::u16string, const Class*> tagToClass;
    ObjectMap<const Class*, std::u16string> classToTag;
    ObjectMap<const Class*, std::shared_ptr<Serializer>> classToSerializer;
    // A present entry holding nullptr records a type whose prototype cannot be made.
    ObjectMap<const Class*, std::shared_ptr<const std::vector<Boxed>>> classToDefaultValues;
    // Scratch holders of the value and the default while comparing arrays.
    Boxed equals1;
    Boxed equals2;
    // The document of the fromJson call in progress; trees returned as values share it.
    std::shared_ptr<JsonValue> document;
    // Nesting of the readValue calls in progress, bounded so that deep input cannot exhaust the
    // stack.
    int32_t readDepth = 0;
    // Nesting of the writeValue calls in progress, bounded for the same reason and so that a
    // cycle in the object graph ends in an error.
    int32_t writeDepth = 0;
};

} // namespace zid
