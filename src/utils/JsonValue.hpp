#pragma once

// The engine's JSON document in memory: one node type for objects, arrays, strings, numbers,
// booleans and null, linked into a tree that JsonReader builds and the object mapper and the skin
// reader walk.
//
// Ownership: a tree built by JsonReader is one document: the root (handed to the caller as a
// std::unique_ptr) owns an arena that holds every other node of the document, in document order.
// The chain child -> next -> ... and the back links parent and prev are plain pointers into that
// arena, which also holds the texts of the document's strings and numbers (names are the nodes'
// own). Destroying the root destroys the document's nodes with one flat sweep over the arena, so
// a tree of any depth is freed without recursion. A child removed through an iterator stays
// allocated (with its links unchanged) until its document is destroyed. Nodes made by the
// constructors stand alone: they have no children. Nodes are neither copied nor moved.
//
// Invariants of an object or array: the chain from `child` has exactly `size` nodes in document
// order; the first has no prev, the last no next, each has `parent` set to the container. Members
// of an object have a name (names need not be unique: the first match wins); array elements have
// none. A stringValue node always has a text.
//
// Member lookup by name is a linear scan of the children, ignoring case. Rendering (toString,
// prettyPrint) walks the tree with an explicit stack, never the call stack, twice: once to
// measure the text (a run of indentation counts as one addition) and once to write it into a
// string of exactly that length, so a rendering costs time and memory in proportion to the text
// it gives, however deep the tree (indentation grows with depth, so that text can be large).
// Threads: a tree is used by one thread at a time.

#include "utils/JsonWriter.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zid
{

class JsonReader;
class StringBuilder;
namespace detail
{
class JsonNodeArena;
}

class JsonValue
{
public:
    // The order is the numbering 0 to 6; the text form of a type is its name.
    enum class ValueType : uint8_t
    {
        object,
        array,
        stringValue,
        doubleValue,
        longValue,
        booleanValue,
        nullValue
    };

    struct PrettyPrintSettings
    {
        // Quoting rules for names and string values; must be set before printing.
        std::optional<JsonWriter::OutputType> outputType;
        // Width in characters up to which a container of plain values stays on one line.
        int32_t singleLineColumns = 0;
        // When false, an array whose elements are all numbers never wraps.
        bool wrapNumericArrays = false;
    };

    // Iteration over a node's children that can remove the child it returned last. Also usable
    // in a range-for: for (JsonValue* c : node.iterator()).
    class JsonIterator
    {
    public:
        explicit JsonIterator(JsonValue& node) noexcept : entry(node.child), iterated(&node) {}

        bool hasNext() const noexcept { return entry != nullptr; }
        // The next child. Throws NoSuchElementError past the end.
        JsonValue* next();
        // Unlinks the child that next() returned last from the iterated node and returns it; it
        // keeps its own links and stays owned by its document. Iteration goes on with the child
        // after it. Throws StateError "next must be called before remove." when next()
        // was not called since the last removal.
        JsonValue* remove();
        JsonIterator& iterator() noexcept { return *this; }

        struct Sentinel
        {
        };
        class Cursor
        {
        public:
            explicit Cursor(JsonIterator& it) noexcept : iter(&it) {}
            bool operator!=(Sentinel) const noexcept { return iter->hasNext(); }
            JsonValue* operator*() const { return iter->next(); }
            Cursor& operator++() noexcept { return *this; }

        private:
            JsonIterator* iter;
        };
        Cursor begin() noexcept { return Cursor(*this); }
        Sentinel end() const noexcept { return {}; }

        // The node the next call of next() returns.
        JsonValue* entry = nullptr;
        // The node next() returned last; none before the first call and after a removal.
        JsonValue* current = nullptr;
        JsonValue* iterated = nullptr;
    };

    // A node of that type without payload or children (objects and arrays).
    explicit JsonValue(ValueType type) noexcept;
    // set(text): a string, or a nullValue node when the text is absent.
    explicit JsonValue(std::optional<std::u16string> text);
    explicit JsonValue(const char16_t* text);
    // set(value, text).
    explicit JsonValue(double value, std::optional<std::u16string> text = std::nullopt);
    explicit JsonValue(int64_t value, std::optional<std::u16string> text = std::nullopt);
    explicit JsonValue(bool value) noexcept;
    // A narrow text would silently become a boolean.
    explicit JsonValue(const char*) = delete;
    JsonValue(const JsonValue&) = delete;
    JsonValue& operator=(const JsonValue&) = delete;
    ~JsonValue();

    // stringValue = text; type = stringValue, or nullValue when the text is absent. The number
    // fields stay as they are.
    void set(std::optional<std::u16string> text);
    void set(const char16_t* text);
    void set(const char*) = delete;
    // type = doubleValue; longValue = the value truncated toward zero, NaN 0, saturated.
    void set(double value, std::optional<std::u16string> text);
    // type = longValue; doubleValue = the value as a double.
    void set(int64_t value, std::optional<std::u16string> text);
    // type = booleanValue; longValue = 1 or 0.
    void set(bool value) noexcept;

    ValueType type() const noexcept { return type_; }
    const std::optional<std::u16string>& name() const noexcept { return name_; }
    void setName(std::optional<std::u16string> newName) { name_ = std::move(newName); }

    bool isObject() const noexcept { return type_ == ValueType::object; }
    bool isArray() const noexcept { return type_ == ValueType::array; }
    bool isString() const noexcept { return type_ == ValueType::stringValue; }
    bool isDouble() const noexcept { return type_ == ValueType::doubleValue; }
    bool isLong() const noexcept { return type_ == ValueType::longValue; }
    bool isBoolean() const noexcept { return type_ == ValueType::booleanValue; }
    bool isNull() const noexcept { return type_ == ValueType::nullValue; }
    bool isNumber() const noexcept { return isDouble() || isLong(); }
    // Any plain value; false for objects and arrays.
    bool isValue() const noexcept { return !isObject() && !isArray(); }

    // The first child whose name equals `name` ignoring case; none when there is none or the name
    // is absent. Children without a name are skipped.
    JsonValue* get(std::optional<std::u16string_view> childName) const noexcept;
    bool has(std::optional<std::u16string_view> childName) const noexcept
    {
        return get(childName) != nullptr;
    }
    // The first child of get(name); none when there is no such child or it has no children.
    JsonValue* getChild(std::optional<std::u16string_view> childName) const noexcept;
    // asString() of get(name), or defaultValue when it is missing, an object or array, or null.
    std::optional<std::u16string> getString(std::optional<std::u16string_view> childName,
                                            std::optional<std::u16string> defaultValue) const;

    // Conversions. Objects and arrays, and null for all but asString, throw StateError
    // "Value cannot be converted to <kind>: " + the type's name; a text that does not read as the
    // number asked for throws ArgumentError (a number-format error).
    // A string's text; a number's text when it has one, else its shortest decimal form; "true" or
    // "false"; none for null.
    std::optional<std::u16string> asString() const;
    float asFloat() const;
    double asDouble() const;
    int64_t asLong() const;
    int32_t asInt() const;
    int16_t asShort() const;
    int8_t asByte() const;
    bool asBoolean() const;
    // A string value's text in place, without a copy (valid while the document lives); empty for
    // any other type.
    std::u16string_view stringView() const noexcept { return isString() ? text() : std::u16string_view(); }

    JsonIterator iterator() noexcept { return JsonIterator(*this); }

    // The path from the root: "{}" or "[]" for the root container, then ".name", ".\"a.b\"" for
    // names holding a full stop, and "[index]" for array elements.
    std::u16string trace() const;
    // A plain value as its text (with "name: " before it when named); a container as
    // prettyPrint(minimal, 0), with "name: " before it when named.
    std::u16string toString() const;
    // The characters of a value that error messages quote.
    static constexpr int32_t EXCERPT_LENGTH = 200;
    // toString() when it has at most maxLength characters, else its first maxLength characters
    // followed by "...". Rendering stops soon after the cut, so a deep or wide tree costs about
    // maxLength characters, not its full text.
    std::u16string excerpt(int32_t maxLength = EXCERPT_LENGTH) const;
    std::u16string prettyPrint(JsonWriter::OutputType outputType, int32_t singleLineColumns) const;
    // Throws ArgumentError "outputType cannot be null." when the settings have none.
    std::u16string prettyPrint(const PrettyPrintSettings& settings) const;

    // The member name; absent for array elements and the root.
    std::optional<std::u16string> name_;
    // First child of an object or array; the chain continues through next.
    JsonValue* child = nullptr;
    // The containing object or array; none for the root.
    JsonValue* parent = nullptr;
    JsonValue* next = nullptr;
    JsonValue* prev = nullptr;
    // Number of children.
    int32_t size = 0;

private:
    friend class JsonReader;

    [[noreturn]] void throwNotConvertible(const char* kind) const;
    // A new node of this root's document, made in its arena.
    JsonValue* newDocumentNode(ValueType type);
    // Renders into a sink of JsonValue.cpp; stops once the sink holds more than `limit` characters
    // of settled text (what follows the first `limit` characters is then left unspecified).
    template <typename Sink>
    void renderTree(Sink& out, const PrettyPrintSettings& settings, int64_t limit) const;
    // The whole text, with "name: " before it when `withName` and named: measured first, then
    // written into a string of exactly that length. Time and memory follow the text's length.
    std::u16string renderWhole(const PrettyPrintSettings& settings, bool withName) const;
    // toString() rendered up to `limit` characters as above.
    void render(StringBuilder& out, int32_t limit) const;

    // stringValue: a string's text; for a number the text it was read from, when any. Held as
    // characters in the document's arena for nodes the reader made, else in storage of the node's
    // own (ownsText).
    std::u16string_view text() const noexcept { return {textData, textSize}; }
    void setText(std::optional<std::u16string_view> newText);
    // The text for a node of `document` (its root): copied into the document's arena.
    void setTextIn(JsonValue& document, std::u16string_view newText);

    // Kept next to the public `size` so that the node packs into fewer bytes.
    ValueType type_;
    bool hasText = false;
    bool ownsText = false;
    uint32_t textSize = 0;
    const char16_t* textData = nullptr;
    // The number: doubleValue for doubleValue nodes, longValue for longValue and booleanValue
    // nodes (1 or 0); the other form is converted when it is asked for.
    union
    {
        double doubleValue = 0;
        int64_t longValue;
    };
    // The root of a document holds the document's other nodes here; none for any other node.
    std::unique_ptr<detail::JsonNodeArena> arena;
};

// The name of a value type ("object", "stringValue", ...), as used in messages.
const char* toString(JsonValue::ValueType type) noexcept;

namespace detail
{

// Number reading from text, shared by the value tree's conversions and the reader's typing.
// Integers: an optional "+" or "-" and one or more ASCII digits whose value lies in [min, max].
bool readLong(std::u16string_view text, int64_t min, int64_t max, int64_t& out) noexcept;
// Floating-point literals: optional sign, decimal digits with an optional point and exponent, or
// a hexadecimal significand with a "p" exponent, an optional type letter f, F, d or D; "NaN" and
// "Infinity" with an optional sign; characters up to U+0020 around the text are ignored. A value
// beyond the range gives an infinity, one below the smallest subnormal a zero.
bool readDouble(std::u16string_view text, double& out) noexcept;
bool readFloat(std::u16string_view text, float& out) noexcept;

} // namespace detail

} // namespace zid
