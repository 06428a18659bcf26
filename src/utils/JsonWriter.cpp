/*
 * Turns names, texts and numbers into JSON tokens under one of three quoting rules, and places
 * them in a document with the commas and colons between them. The append functions escape into a
 * StringBuilder, then leave the result bare or wrap it in quotes; the quote functions return such
 * tokens as strings. JsonWriter keeps a stack of open containers and a flag for a name that waits
 * for its value. A value call first passes requireCommaOrName and only then writes, so inside an
 * object name() must come before each value or nested container.
 */
#include "utils/JsonWriter.hpp"

#include "utils/Errors.hpp"
#include "utils/JsonStrict.hpp"
#include "utils/Numbers.hpp"

#include <cmath>
#include <string_view>

namespace zid
{
namespace
{

using OutputType = JsonWriter::OutputType;

bool contains(std::u16string_view text, std::u16string_view part) noexcept
{
    return text.find(part) != std::u16string_view::npos;
}

bool hasCommentStart(std::u16string_view text) noexcept
{
    return contains(text, u"//") || contains(text, u"/*");
}

// Characters the reader trims from the end of an unquoted token; a bare text ending in one of
// them would lose it. Tab, CR and LF never reach the end of an escaped text.
bool endsWithTrimmedBlank(std::u16string_view escaped) noexcept
{
    return !escaped.empty() && (escaped.back() == u' ' || escaped.back() == u'\f');
}

// Digits are left out here because an identifier cannot begin with one; matchesJavascript admits
// them from the second character on.
bool isJavascriptStart(char16_t c) noexcept
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'$';
}

// Wraps out[start, length) in double quotes, putting a backslash before each double quote in it.
// Works in place from the end, so the escaped text is not copied to a temporary.
void wrapInQuotes(StringBuilder& out, int32_t start)
{
    int32_t quotes = 0;
    for (int32_t i = start; i < out.length; ++i)
    {
        quotes += out.chars[static_cast<size_t>(i)] == u'"' ? 1 : 0;
    }
    // The old length marks where the unread text ends; setLength moves the end of the builder, so
    // it has to be saved first.
    const int32_t oldLength = out.length;
    out.setLength(oldLength + quotes + 2);
    // Fetched after setLength, which may move the buffer when it grows.
    char16_t* chars = out.chars.data();
    int32_t dst = out.length - 1;
    chars[dst--] = u'"';
    // For a"b at start 0 the length goes from 3 to 6: the closing quote lands at 5, b at 4, the
    // inner quote at 3, its backslash at 2 and a at 1, leaving 0 for the opening quote. The write
    // position stays ahead of the read position by one plus the number of quotes still to come, so
    // no unread character is overwritten.
    for (int32_t i = oldLength - 1; i >= start; --i)
    {
        const char16_t c = chars[i];
        chars[dst--] = c;
        if (c == u'"')
        {
            chars[dst--] = u'\\';
        }
    }
    chars[start] = u'"';
}

// Appends the text with backslash, CR, LF and tab escaped (every control character under json);
// double quotes stay bare until wrapInQuotes.
void appendEscaped(OutputType type, StringBuilder& out, std::u16string_view text)
{
    // The final false leaves double quotes alone. If they were escaped here as well, wrapInQuotes
    // would put a second backslash before each and the text would end too early.
    appendJsonEscaped(
        out, text,
        type == OutputType::json ? JsonControlEscapes::named : JsonControlEscapes::lineBreaksAndTabs, false);
}

} // namespace

std::string_view toString(OutputType type) noexcept
{
    switch (type)
    {
    case OutputType::json:
        return "json";
    case OutputType::javascript:
        return "javascript";
    case OutputType::minimal:
        return "minimal";
    }
    // Reached only by a value that is none of the enumerators, for example one made by a cast.
    return "json";
}

bool JsonWriter::matchesJavascript(std::u16string_view text) noexcept
{
    // An empty text fails, so an empty member name is written as a pair of quotes.
    if (text.empty() || !isJavascriptStart(text[0]))
    {
        return false;
    }
    for (size_t i = 1; i < text.size(); ++i)
    {
        const char16_t c = text[i];
        if (!isJavascriptStart(c) && !(c >= u'0' && c <= u'9'))
        {
            return false;
        }
    }
    return true;
}

// A hand-written form of minimalNamePattern; the two must change together. The first character has
// the stricter test, and after it only a colon is refused, since that ends a name: a,b passes
// while a:b does not.
bool JsonWriter::matchesMinimalName(std::u16string_view text) noexcept
{
    if (text.empty())
    {
        return false;
    }
    switch (text[0])
    {
    case u'"':
    case u':':
    case u',':
    case u'}':
    case u'/':
    case u' ':
        return false;
    default:
        break;
    }
    return text.find(u':', 1) == std::u16string_view::npos;
}

// A hand-written form of minimalValuePattern. After the first character only the marks that can
// end a value are refused, so a:b passes while a,b does not. A leading closing brace passes here,
// as in the pattern, and appendQuotedValue tests for it separately.
bool JsonWriter::matchesMinimalValue(std::u16string_view text) noexcept
{
    if (text.empty())
    {
        return false;
    }
    switch (text[0])
    {
    case u'"':
    case u':':
    case u',':
    case u'{':
    case u'[':
    case u']':
    case u'/':
    case u' ':
        return false;
    default:
        break;
    }
    for (size_t i = 1; i < text.size(); ++i)
    {
        const char16_t c = text[i];
        if (c == u'}' || c == u']' || c == u',')
        {
            return false;
        }
    }
    return true;
}

void appendQuotedValue(OutputType type, StringBuilder& out, std::u16string_view text)
{
    const int32_t start = out.length;
    appendEscaped(type, out, text);
    // The words true, false and null need quotes as texts, or they would read back as a boolean or
    // a null. They are compared before escaping, which does not alter them.
    if (type == OutputType::minimal && text != u"true" && text != u"false" && text != u"null" &&
        !hasCommentStart(text))
    {
        // The patterns judge the escaped form because that is what is written. The view points
        // into the builder's buffer and must not be used once wrapInQuotes has resized it.
        const std::u16string_view escaped(out.chars.data() + start, static_cast<size_t>(out.length - start));
        // A bare text must not begin with "}" (the reader ends the token there, leaving it empty)
        // nor end with a blank the reader trims.
        if (!escaped.empty() && !endsWithTrimmedBlank(escaped) && escaped[0] != u'}' &&
            JsonWriter::matchesMinimalValue(escaped))
        {
            return;
        }
    }
    wrapInQuotes(out, start);
}

void appendQuotedName(OutputType type, StringBuilder& out, std::u16string_view memberName)
{
    const int32_t start = out.length;
    appendEscaped(type, out, memberName);
    const std::u16string_view escaped(out.chars.data() + start, static_cast<size_t>(out.length - start));
    // Unlike a value, a name such as true may stay bare, since a name is always text. With a blank
    // inside, my name is bare under minimal but fails the identifier test below, so javascript
    // quotes it.
    if (type == OutputType::minimal && !hasCommentStart(memberName) && !endsWithTrimmedBlank(escaped) &&
        JsonWriter::matchesMinimalName(escaped))
    {
        return;
    }
    if ((type == OutputType::minimal || type == OutputType::javascript) &&
        JsonWriter::matchesJavascript(escaped))
    {
        return;
    }
    wrapInQuotes(out, start);
}

void appendNumber(OutputType type, StringBuilder& out, double value, bool isFloat)
{
    // JSON has no token for NaN or the infinities, so under json they become strings; the other
    // types write them bare.
    const bool quote = type == OutputType::json && !std::isfinite(value);
    if (quote)
    {
        out.append(u'"');
    }
    if (isFloat)
    {
        // Narrowing back to float matters for the digits: 0.1f widened to double is about
        // 0.10000000149, and printing that double would expose the extra digits.
        out.append(static_cast<float>(value));
    }
    else
    {
        out.append(value);
    }
    if (quote)
    {
        out.append(u'"');
    }
}

std::u16string quoteValue(OutputType type, std::u16string_view text)
{
    // The 16 extra characters leave room for the two quotes and a few escapes.
    StringBuilder out(static_cast<int32_t>(text.size() + 16));
    appendQuotedValue(type, out, text);
    return out.toString();
}

// Goes straight to appendNumber, without the integer form that writeNumber gives to whole numbers.
std::u16string quoteValue(OutputType type, double value)
{
    StringBuilder out;
    appendNumber(type, out, value, false);
    return out.toString();
}

std::u16string quoteValue(OutputType type, float value)
{
    StringBuilder out;
    appendNumber(type, out, static_cast<double>(value), true);
    return out.toString();
}

// The output type is ignored because integers are written bare under all three.
std::u16string quoteValue(OutputType, int64_t value)
{
    StringBuilder out;
    out.append(value);
    return out.toString();
}

std::u16string quoteName(OutputType type, std::u16string_view memberName)
{
    StringBuilder out(static_cast<int32_t>(memberName.size() + 16));
    appendQuotedName(type, out, memberName);
    return out.toString();
}

// Only a reference to the target is kept, so the target must outlive this object.
JsonWriter::JsonWriter(Writer& target) : writer(target), stack(16), scratch(64)
{
}

// Runs before each value or container is written and updates the state of the container around it.
// In an array it writes the comma itself: the first item only sets needsComma, the second finds it
// set, giving [1,2]. In an object name() has already written the comma, so only the waiting name
// is used up. At the top level there is nothing to track.
void JsonWriter::requireCommaOrName()
{
    if (stack.size == 0)
    {
        return;
    }
    JsonObject& current = stack.items[stack.size - 1];
    if (current.array)
    {
        if (current.needsComma)
        {
            writer.write(u",");
        }
        else
        {
            current.needsComma = true;
        }
        return;
    }
    if (!named)
    {
        throw StateError("Name must be set.");
    }
    named = false;
}

void JsonWriter::writeScratch()
{
    writer.write(scratch.view());
}

// Comma, name and colon are gathered in scratch and go out in a single write. A second member b
// thus arrives as ,"b": under json.
JsonWriter& JsonWriter::name(std::u16string_view memberName)
{
    if (stack.size == 0 || stack.items[stack.size - 1].array)
    {
        throw StateError("Current item must be an object.");
    }
    JsonObject& current = stack.items[stack.size - 1];
    scratch.clear();
    if (current.needsComma)
    {
        scratch.append(u',');
    }
    else
    {
        current.needsComma = true;
    }
    appendQuotedName(outputType, scratch, memberName);
    scratch.append(u':');
    writeScratch();
    named = true;
    return *this;
}

void JsonWriter::open(bool isArray)
{
    // Must come before the push: it has to see the parent container, and it clears the waiting
    // name so that the new container starts without one.
    requireCommaOrName();
    writer.write(isArray ? u"[" : u"{");
    stack.add(JsonObject{isArray, false});
}

JsonWriter& JsonWriter::object()
{
    open(false);
    return *this;
}

JsonWriter& JsonWriter::array()
{
    open(true);
    return *this;
}

JsonWriter& JsonWriter::value(std::nullptr_t)
{
    requireCommaOrName();
    writer.write(u"null");
    return *this;
}

JsonWriter& JsonWriter::value(std::u16string_view text)
{
    requireCommaOrName();
    scratch.clear();
    appendQuotedValue(outputType, scratch, text);
    writeScratch();
    return *this;
}

// A null pointer is caught here because building a string view from it would be undefined. The
// explicit view type also selects the text overload rather than this one again.
JsonWriter& JsonWriter::value(const char16_t* text)
{
    return text == nullptr ? value(nullptr) : value(std::u16string_view(text));
}

JsonWriter& JsonWriter::value(const std::optional<std::u16string>& text)
{
    return text ? value(std::u16string_view(*text)) : value(nullptr);
}

JsonWriter& JsonWriter::valueBoolean(bool flag)
{
    requireCommaOrName();
    writer.write(flag ? u"true" : u"false");
    return *this;
}

// Stays unquoted even when quoteLongValues is set, as that flag covers 64-bit integers and
// doubles.
JsonWriter& JsonWriter::value(int32_t number)
{
    requireCommaOrName();
    scratch.clear();
    scratch.append(number);
    writeScratch();
    return *this;
}

JsonWriter& JsonWriter::value(int64_t number)
{
    requireCommaOrName();
    scratch.clear();
    if (quoteLongValues)
    {
        // The digits need a builder of their own because appendQuotedValue writes into scratch
        // while reading them. Under json 12 becomes "12"; under minimal it stays bare, since
        // digits pass the bare-value test.
        StringBuilder text;
        text.append(number);
        appendQuotedValue(outputType, scratch, text.view());
    }
    else
    {
        scratch.append(number);
    }
    writeScratch();
    return *this;
}

void JsonWriter::writeNumber(double number, bool isFloat)
{
    requireCommaOrName();
    scratch.clear();
    // A whole number within range is printed as an integer, so 3.0 gives 3, for floats and doubles
    // alike.
    if (isWholeLong(number))
    {
        scratch.append(static_cast<int64_t>(number));
    }
    else
    {
        appendNumber(outputType, scratch, number, isFloat);
    }
    writeScratch();
}

// Ignores quoteLongValues, unlike the double overload.
JsonWriter& JsonWriter::value(float number)
{
    writeNumber(static_cast<double>(number), true);
    return *this;
}

JsonWriter& JsonWriter::value(double number)
{
    // With quoting on, writeNumber is bypassed, so a whole double keeps the builder's own text for
    // doubles instead of the integer form.
    if (!quoteLongValues)
    {
        writeNumber(number, false);
        return *this;
    }
    requireCommaOrName();
    StringBuilder text;
    text.append(number);
    scratch.clear();
    appendQuotedValue(outputType, scratch, text.view());
    writeScratch();
    return *this;
}

JsonWriter& JsonWriter::pop()
{
    // Closing now would leave a name and colon with no value after them.
    if (named)
    {
        throw StateError("Expected an object, array, or value since a name was set.");
    }
    // The popped entry decides the bracket, so callers need not say which kind of container they
    // close.
    const JsonObject closed = stack.pop();
    writer.write(closed.array ? u"]" : u"}");
    return *this;
}

void JsonWriter::close()
{
    // Works from the innermost container outwards: an object open inside an array is finished with
    // } and then ].
    while (stack.size > 0)
    {
        pop();
    }
    writer.close();
}

} // namespace zid
