#pragma once

// JSON text as a stream of calls: open an object or array, write a member name, write a value,
// close. The writer checks that the calls form a well-built document and writes no blanks and no
// line breaks. OutputType holds the quoting rules shared with the value tree's text forms:
// - json quotes every name and string, escapes every control character and writes NaN and the
//   infinities as strings, so that any JSON reader takes the text;
// - javascript leaves plain identifier names bare;
// - minimal leaves names and string values bare wherever JsonReader reads them back unchanged.
//
// Ownership: a JsonWriter does not own the text writer it writes to; close() closes it.
// Threads: a writer is used by one thread at a time.

#include "utils/Array.hpp"
#include "utils/Streams.hpp"
#include "utils/StringBuilder.hpp"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace zid
{

class JsonWriter : public Writer
{
public:
    // The quoting rules; the free functions after the class apply them.
    enum class OutputType : uint8_t
    {
        json,
        javascript,
        minimal
    };

    // The patterns that decide where minimal and javascript leave a text bare, each matched
    // against a whole text (in ECMAScript regular-expression syntax).
    static constexpr const char* javascriptPattern = "^[a-zA-Z_$][a-zA-Z_$0-9]*$";
    static constexpr const char* minimalNamePattern = "^[^\":,}/ ][^:]*$";
    static constexpr const char* minimalValuePattern = "^[^\":,{\\[\\]/ ][^}\\],]*$";
    static bool matchesJavascript(std::u16string_view text) noexcept;
    static bool matchesMinimalName(std::u16string_view text) noexcept;
    static bool matchesMinimalValue(std::u16string_view text) noexcept;

    // One open container.
    struct JsonObject
    {
        bool array = false;
        // An item has been written, so the next one needs a comma.
        bool needsComma = false;

        bool operator==(const JsonObject&) const = default;
    };

    // A writer onto `writer` (not owned) with output type json and long values unquoted.
    explicit JsonWriter(Writer& writer);
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    Writer& getWriter() const noexcept { return writer; }
    void setOutputType(OutputType type) noexcept { outputType = type; }
    OutputType getOutputType() const noexcept { return outputType; }
    // Writes 64-bit integers and doubles as texts.
    void setQuoteLongValues(bool quote) noexcept { quoteLongValues = quote; }

    // Writes a member name. Throws StateError "Current item must be an object." when
    // no object is the innermost open container.
    JsonWriter& name(std::u16string_view memberName);
    // Open a container. Throw StateError "Name must be set." inside an object when no
    // name waits for its value.
    JsonWriter& object();
    JsonWriter& array();

    // Write a value; the same error as object() inside an object without a name.
    JsonWriter& value(std::nullptr_t);
    JsonWriter& value(std::u16string_view text);
    // An absent (null) text writes null.
    JsonWriter& value(const char16_t* text);
    JsonWriter& value(const std::optional<std::u16string>& text);
    // Named apart from value so that a text literal can never turn into a boolean.
    JsonWriter& valueBoolean(bool flag);
    JsonWriter& value(bool) = delete;
    JsonWriter& value(int32_t number);
    JsonWriter& value(int64_t number);
    JsonWriter& value(float number);
    JsonWriter& value(double number);
    // Other integer types: 32-bit rules when the type fits in int32_t, 64-bit rules otherwise.
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, int32_t> && !std::same_as<T, int64_t>)
    JsonWriter& value(T number)
    {
        if constexpr (std::is_signed_v<T> ? sizeof(T) <= 4 : sizeof(T) < 4)
        {
            return value(static_cast<int32_t>(number));
        }
        else
        {
            return value(static_cast<int64_t>(number));
        }
    }

    // name(name) then value(v).
    template <typename T> JsonWriter& set(std::u16string_view memberName, const T& v)
    {
        name(memberName);
        return value(v);
    }
    JsonWriter& setBoolean(std::u16string_view memberName, bool flag)
    {
        name(memberName);
        return valueBoolean(flag);
    }

    // Closes the innermost container. Throws StateError "Expected an object, array, or
    // value since a name was set." when a name waits, "Array is empty." when nothing is open.
    JsonWriter& pop();
    // Closes every open container, then the text writer.
    void close() override;

    // Text handed to a JsonWriter as a plain writer goes straight to the text writer.
    void write(std::u16string_view text) override { writer.write(text); }
    void flush() override { writer.flush(); }

private:
    // The check and comma before each value, object or array.
    void requireCommaOrName();
    void open(bool isArray);
    void writeScratch();
    void writeNumber(double number, bool isFloat);

    Writer& writer;
    // The open containers, outermost first; the innermost is the current one.
    Array<JsonObject> stack;
    // A name has been written and waits for its value.
    bool named = false;
    OutputType outputType = OutputType::json;
    bool quoteLongValues = false;
    // Names and texts are escaped and quoted here before they are written; keeps its capacity.
    StringBuilder scratch;
};

// "json", "javascript" or "minimal".
std::string_view toString(JsonWriter::OutputType type) noexcept;

// The quoted form of a text value: escaped (backslash, CR, LF, tab; under json every control
// character), then bare under minimal when the reader reads it back as the same text (or as a
// number whose text it is), else between double quotes.
std::u16string quoteValue(JsonWriter::OutputType type, std::u16string_view text);
// An absent value: null, bare.
inline std::u16string quoteValue(JsonWriter::OutputType, std::nullptr_t)
{
    return u"null";
}
// Numbers in their shortest text, bare; under json NaN and the infinities are quoted.
std::u16string quoteValue(JsonWriter::OutputType type, double value);
std::u16string quoteValue(JsonWriter::OutputType type, float value);
std::u16string quoteValue(JsonWriter::OutputType type, int64_t value);
inline std::u16string quoteValue(JsonWriter::OutputType type, int32_t value)
{
    return quoteValue(type, static_cast<int64_t>(value));
}
inline std::u16string quoteValueBoolean(JsonWriter::OutputType, bool value)
{
    return value ? u"true" : u"false";
}
// The quoted form of a member name.
std::u16string quoteName(JsonWriter::OutputType type, std::u16string_view memberName);

// The same forms appended to a builder, without a temporary text.
void appendQuotedValue(JsonWriter::OutputType type, StringBuilder& out, std::u16string_view text);
void appendQuotedName(JsonWriter::OutputType type, StringBuilder& out, std::u16string_view memberName);
// A double or float already converted to double; `isFloat` picks the shortest text among
// single-precision values.
void appendNumber(JsonWriter::OutputType type, StringBuilder& out, double value, bool isFloat);

} // namespace zid
