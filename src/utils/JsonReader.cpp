/*
 * Scans JSON text one character at a time and links the nodes it meets into a tree. The UTF-16
 * inputs end in run, which calls scanDocument; parseUtf8 scans the bytes first and goes through
 * run only after a failure. In scan, the state and the character at p pick the step; a name waits
 * in pendingName until the node of its value takes it in addChild. A bad character is not thrown
 * on the spot: stopAt records it, the loop ends, and throwFailure builds the message from the
 * working fields. For that reason reset may run only once the tree is moved out or the message is
 * built.
 */
#include "utils/JsonReader.hpp"

#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"
#include "utils/SerializationException.hpp"
#include "utils/StreamUtils.hpp"
#include "utils/StringBuilder.hpp"
#include "utils/Text.hpp"

#include <limits>
#include <string>
#include <type_traits>

namespace zid
{

namespace
{

// Blanks of the grammar. Form feed is not one.
inline bool isBlank(char16_t c) noexcept
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// What an unquoted token loses at its end.
inline bool isTrimBlank(char16_t c) noexcept
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
}

} // namespace

JsonReader::JsonReader() : elements(8), lastChild(8)
{
    returnStates.reserve(4);
}

std::unique_ptr<JsonValue> JsonReader::parse(std::u16string_view json)
{
    return run(json.data(), 0, json.size());
}

std::unique_ptr<JsonValue> JsonReader::parse(std::span<const char16_t> chars, int32_t offset,
                                             int32_t endPosition)
{
    // The order of the tests matters: once offset is known to be at least 0 and not above
    // endPosition, endPosition cannot be negative either, so the casts to size_t keep their
    // values. An empty range such as 3 to 3 passes and gives a null result.
    if (offset < 0 || offset > endPosition || static_cast<size_t>(endPosition) > chars.size())
    {
        throw IndexError("offset " + std::to_string(offset) + " and end " + std::to_string(endPosition) +
                         " out of bounds for length " + std::to_string(chars.size()));
    }
    return run(chars.data(), static_cast<size_t>(offset), static_cast<size_t>(endPosition));
}

std::unique_ptr<JsonValue> JsonReader::parse(Reader& reader)
{
    std::vector<char16_t> buffer(1024);
    size_t count = 0;
    try
    {
        while (true)
        {
            if (count == buffer.size())
            {
                // The reader takes its offset and room as int32_t, so the buffer size has to stay
                // in that range. A full buffer of 1073741824 characters is not doubled, because
                // 2147483648 is one past the largest int32_t.
                if (buffer.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()) / 2)
                {
                    throw IoError("Input longer than 2147483647 characters.");
                }
                buffer.resize(buffer.size() * 2);
            }
            const auto room = static_cast<int32_t>(buffer.size() - count);
            const int32_t read = reader.read(buffer.data(), static_cast<int32_t>(count), room);
            if (read == -1)
            {
                break;
            }
            // Checked before the count is added: a negative number cast to size_t would become
            // huge, and one above room would put count past the buffer. A read of 0 is accepted
            // and simply leads to another read.
            if (read < -1 || read > room)
            {
                throw IoError("Reader returned " + std::to_string(read) + " characters for room of " +
                              std::to_string(room) + ".");
            }
            count += static_cast<size_t>(read);
        }
    }
    catch (...)
    {
        // The IoErrors thrown above land here too, so a caller sees one exception type with the
        // specific failure as its cause.
        StreamUtils::closeQuietly(&reader);
        throw SerializationException("Error reading input.", std::current_exception());
    }
    // Closed before the parse starts, so a document that fails to parse still leaves the reader
    // closed.
    StreamUtils::closeQuietly(&reader);
    return run(buffer.data(), 0, count);
}

std::unique_ptr<JsonValue> JsonReader::parse(InputStream& input)
{
    std::u16string text;
    try
    {
        text = StreamUtils::copyStreamToString(input, 1024, "UTF-8");
    }
    catch (...)
    {
        StreamUtils::closeQuietly(&input);
        throw SerializationException("Error reading input.", std::current_exception());
    }
    StreamUtils::closeQuietly(&input);
    return parse(text);
}

std::unique_ptr<JsonValue> JsonReader::parseUtf8(std::string_view utf8)
{
    // The bytes are scanned as they are: every character the grammar looks at is ASCII, and a
    // multi-byte sequence never contains an ASCII byte, so only the texts of names and values need
    // decoding. A document that fails is read again as decoded text, so that the message counts
    // positions in characters as for any other text.
    if (scanDocument(utf8.data(), 0, utf8.size()))
    {
        // The root has to leave owner before reset, which destroys whatever owner still holds. For
        // a document without a value no node was made, and the result is null.
        std::unique_ptr<JsonValue> result = std::move(owner);
        reset();
        return result;
    }
    // Drops the partial tree before memory is taken for the decoded text.
    reset();
    std::u16string text;
    try
    {
        widenUtf8(utf8, text);
    }
    catch (...)
    {
        throw SerializationException("Error reading input.", std::current_exception());
    }
    // The second pass fills data, the only text throwFailure reads; after a scan of bytes alone it
    // would have no characters to quote.
    return parse(text);
}

// Appends to text, alternating between a run of ASCII bytes, widened one by one, and a run of
// other bytes, decoded in one call. Since a run of bytes from 0x80 up is passed whole, no
// multi-byte sequence is cut in two. For the bytes 61 C3 A9, the first run is 61 and the second C3
// A9, giving two characters. The byte at i belongs to one of the two runs, so each pass moves
// forward.
void JsonReader::widenUtf8(std::string_view utf8, std::u16string& text)
{
    // UTF-8 never needs more UTF-16 units than it has bytes: one to three bytes give one unit,
    // four bytes give two.
    text.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size())
    {
        size_t j = i;
        while (j < utf8.size() && static_cast<unsigned char>(utf8[j]) < 0x80)
        {
            ++j;
        }
        const size_t asciiEnd = j;
        const size_t base = text.size();
        text.resize(base + (asciiEnd - i));
        for (size_t k = i; k < asciiEnd; ++k)
        {
            text[base + (k - i)] = static_cast<char16_t>(utf8[k]);
        }
        while (j < utf8.size() && static_cast<unsigned char>(utf8[j]) >= 0x80)
        {
            ++j;
        }
        if (j > asciiEnd)
        {
            text += fromUtf8(utf8.substr(asciiEnd, j - asciiEnd));
        }
        i = j;
    }
}

// The stacks, root and current hold plain pointers into the tree that owner keeps alive, so they
// are emptied together with it. The position, the state and the flags are not touched here;
// scanDocument sets them for each scan.
void JsonReader::reset() noexcept
{
    elements.clear();
    lastChild.clear();
    returnStates.clear();
    root = nullptr;
    current = nullptr;
    owner.reset();
    hasPendingName = false;
    pendingName = {};
    stopCause = nullptr;
    endCause = nullptr;
}

// The pointer returned does not own the node: it stays valid only as long as the root in owner
// lives.
JsonValue* JsonReader::newNode(JsonValue::ValueType type)
{
    // The first node of a parse is the root, which owns the arena of all the others.
    if (!owner)
    {
        owner = std::make_unique<JsonValue>(type);
        return owner.get();
    }
    return owner->newDocumentNode(type);
}

// Hangs a finished or just opened node under current, giving it the waiting name if there is one.
// Siblings form a doubly linked list, and lastChild keeps its tail so that appending needs no
// walk. For [1,2], the first node becomes child and is pushed; the second pops it, links next and
// prev, and is pushed in its place.
void JsonReader::addChild(JsonValue* node)
{
    if (hasPendingName)
    {
        node->name_.emplace(pendingName);
        hasPendingName = false;
    }
    // Only a top-level value that is not a container comes here, because startContainer skips this
    // method when nothing is open. It gets no parent and no entry in lastChild.
    if (current == nullptr)
    {
        root = node;
        current = node;
        return;
    }
    node->parent = current;
    if (current->size == 0)
    {
        current->child = node;
    }
    else
    {
        JsonValue* last = lastChild.pop();
        last->next = node;
        node->prev = last;
    }
    lastChild.add(node);
    // Raised last, since the test above reads size as the number of children before this one.
    ++current->size;
}

void JsonReader::startContainer(JsonValue::ValueType type)
{
    JsonValue* node = newNode(type);
    // The node must be linked while current is still the enclosing container; after the assignment
    // below it would become its own parent.
    if (current != nullptr)
    {
        addChild(node);
    }
    hasPendingName = false;
    elements.add(node);
    current = node;
}

void JsonReader::startObject()
{
    startContainer(JsonValue::ValueType::object);
}

void JsonReader::startArray()
{
    startContainer(JsonValue::ValueType::array);
}

// Closes the innermost container and makes the one around it current again. root ends as the
// outermost container, because that one closes last.
void JsonReader::pop()
{
    root = elements.pop();
    // lastChild has an entry only for containers with children, so an empty one must not pop. In
    // {a:[]} the top entry when the array closes is the array itself, as last child of the object,
    // and it has to stay.
    if (root->size > 0)
    {
        lastChild.pop();
    }
    current = elements.size > 0 ? elements.peek() : nullptr;
}

// No text makes a null node, while an empty text makes a string node with empty text.
void JsonReader::string(std::optional<std::u16string_view> text)
{
    JsonValue* node = newNode(text ? JsonValue::ValueType::stringValue : JsonValue::ValueType::nullValue);
    if (text)
    {
        // Relies on newNode having run first: it is what sets owner, and for a top-level value
        // owner and node are the same object.
        node->setTextIn(*owner, *text);
    }
    addChild(node);
}

// The token's own characters are stored beside the converted value, so the spelling of the source,
// such as 1.50, is handed to the node as well.
void JsonReader::number(double value, std::u16string_view text)
{
    JsonValue* node = newNode(JsonValue::ValueType::doubleValue);
    node->doubleValue = value;
    node->setTextIn(*owner, text);
    addChild(node);
}

void JsonReader::number(int64_t value, std::u16string_view text)
{
    JsonValue* node = newNode(JsonValue::ValueType::longValue);
    node->longValue = value;
    node->setTextIn(*owner, text);
    addChild(node);
}

void JsonReader::bool_(bool value)
{
    JsonValue* node = newNode(JsonValue::ValueType::booleanValue);
    // A boolean has no field of its own here; it is kept in longValue as 1 or 0.
    node->longValue = value ? 1 : 0;
    addChild(node);
}

std::u16string_view JsonReader::unescape(std::u16string_view text, std::u16string& out)
{
    out.clear();
    const size_t n = text.size();
    size_t i = 0;
    while (i < n)
    {
        char16_t c = text[i++];
        if (c != u'\\')
        {
            out.push_back(c);
            continue;
        }
        if (i == n)
        {
            break; // a backslash ending the token is dropped
        }
        c = text[i++];
        switch (c)
        {
        case u'"':
        case u'\\':
        case u'/':
            out.push_back(c);
            break;
        case u'b':
            out.push_back(u'\b');
            break;
        case u'f':
            out.push_back(u'\f');
            break;
        case u'n':
            out.push_back(u'\n');
            break;
        case u'r':
            out.push_back(u'\r');
            break;
        case u't':
            out.push_back(u'\t');
            break;
        case u'u':
        {
            // Four characters read as a hexadecimal number; the first may be a plus sign.
            const std::u16string_view digits = text.substr(i, 4);
            int value = 0;
            bool valid = digits.size() == 4;
            for (size_t k = 0; valid && k < 4; ++k)
            {
                if (k == 0 && digits[0] == u'+')
                {
                    continue;
                }
                const int digit = zid::hexDigitValue(digits[k]);
                valid = digit >= 0;
                value = value * 16 + digit;
            }
            if (!valid)
            {
                throw ArgumentError("Not a number: \"" + toUtf8(digits) + "\"");
            }
            out.push_back(static_cast<char16_t>(value));
            i += 4;
            break;
        }
        default:
        {
            std::u16string message = u"Illegal escaped character: \\";
            message.push_back(c);
            throw SerializationException(message);
        }
        }
    }
    return out;
}

template <typename Char> const Char* JsonReader::chars() const noexcept
{
    if constexpr (std::is_same_v<Char, char>)
    {
        return bytes;
    }
    else
    {
        return data;
    }
}

std::u16string_view JsonReader::tokenText(const char16_t* first, size_t count, bool) noexcept
{
    return {first, count};
}

// The view returned points into nameText or valueText and is overwritten by the next token of the
// same kind.
std::u16string_view JsonReader::tokenText(const char* first, size_t count, bool isName)
{
    // A name waits in its buffer while its value is decoded into the other.
    std::u16string& out = isName ? nameText : valueText;
    // widenUtf8 appends, so the text of the previous token has to go first.
    out.clear();
    widenUtf8(std::string_view(first, count), out);
    return out;
}

// Only records the failure: the loop in scan ends when it sees stopped, and throwFailure later
// quotes the text around the position. Callers have to return right after this call.
void JsonReader::stopAt(size_t position, std::exception_ptr cause)
{
    stopped = true;
    stopPosition = position;
    stopCause = std::move(cause);
}

// Moves p past a comment without touching state, so a comment may stand between any two tokens.
template <typename Char> void JsonReader::comment()
{
    // The character at p is "/".
    const Char* const in = chars<Char>();
    if (p + 1 == end)
    {
        p = end; // a lone "/" ending the input is ignored
        return;
    }
    const char16_t kind = static_cast<char16_t>(in[p + 1]);
    if (kind == u'/')
    {
        size_t q = p + 2;
        while (q < end && in[q] != '\n')
        {
            ++q;
        }
        // p stays on the line break, not after it, so that scan still sees it as a separator: in
        // an array, a "//" comment after an element does not swallow the break that ends the
        // element.
        p = q;
        return;
    }
    if (kind == u'*')
    {
        for (size_t q = p + 2; q + 1 < end; ++q)
        {
            if (in[q] == '*' && in[q + 1] == '/')
            {
                p = q + 2;
                return;
            }
        }
        unclosedComment = true;
        p = end;
        return;
    }
    stopAt(p + 1);
}

// pendingName is a view of the input, nameText or nameBuffer. That is enough because a value
// always comes before the next name: in {a:{b:1}} the inner object takes "a" before "b" is read.
void JsonReader::deliverName(std::u16string_view raw, bool escaped)
{
    pendingName = escaped ? unescape(raw, nameBuffer) : raw;
    hasPendingName = true;
}

// Decides the type of a value and adds its node. Quoted text is a string at once; unquoted text is
// tried as a keyword, then as an integer, then as a double, and is a string if none fits.
void JsonReader::deliverValue(std::u16string_view raw, bool escaped, bool unquoted)
{
    const std::u16string_view text = escaped ? unescape(raw, valueBuffer) : raw;
    if (!unquoted)
    {
        string(text);
        return;
    }
    // The keywords are compared after unescaping and with exact case, so True stays text.
    if (text == u"true" || text == u"false")
    {
        bool_(text[0] == u't');
        return;
    }
    if (text == u"null")
    {
        string(std::nullopt);
        return;
    }
    // Typing looks at the raw characters before any conversion is tried.
    bool integerChars = true;
    bool doubleChars = true;
    bool doubleMark = false;
    // One pass sorts the token by its characters only: 12 may be an integer, 1e5 may be a double,
    // 12:30 is neither. The order of signs and digits is not looked at, so 1-2 gets through and is
    // left to the conversion.
    for (const char16_t c : raw)
    {
        if ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-')
        {
            continue;
        }
        if (c == u'.' || c == u'e' || c == u'E')
        {
            integerChars = false;
            doubleMark = true;
            continue;
        }
        integerChars = false;
        doubleChars = false;
        break;
    }
    if (integerChars)
    {
        int64_t value = 0;
        if (detail::readLong(raw, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                             value))
        {
            number(value, raw);
            return;
        }
    }
    // Without a point or exponent no double is tried: a token of digits that readLong refuses ends
    // as text instead of losing precision.
    if (doubleChars && doubleMark)
    {
        double value = 0;
        if (detail::readDouble(raw, value))
        {
            number(value, raw);
            return;
        }
    }
    string(text);
}

// Finds the closing quote, delivers the text between the quotes and goes on in the state given by
// after.
template <typename Char> void JsonReader::quotedToken(State after, bool isName)
{
    // The character at p is the opening double quote.
    const Char* const in = chars<Char>();
    const size_t start = p + 1;
    bool escaped = false;
    size_t q = start;
    while (q < end)
    {
        const char16_t c = static_cast<char16_t>(in[q]);
        if (c == u'\\')
        {
            escaped = true;
            if (q + 1 == end)
            {
                // A backslash ending the input inside a top-level string fails the parse; inside
                // a container the open container is reported instead.
                endFailed = endFailed || elements.size == 0;
                p = end;
                return;
            }
            // Steps over the escaped character too, so that \" does not end the string. The check
            // above guarantees that q does not pass end.
            q += 2;
            continue;
        }
        if (c == u'"')
        {
            break;
        }
        ++q;
    }
    if (q >= end)
    {
        p = end; // unclosed: nothing at the top, an unmatched container otherwise
        return;
    }
    try
    {
        const std::u16string_view raw = tokenText(in + start, q - start, isName);
        if (isName)
        {
            deliverName(raw, escaped);
        }
        else
        {
            deliverValue(raw, escaped, false);
        }
    }
    catch (...)
    {
        // The position reported is the closing quote, wherever in the token the bad escape stands.
        // p and state stay as they were.
        stopAt(q, std::current_exception());
        return;
    }
    p = q + 1;
    state = after;
}

// Reads up to a character that ends the token, cuts the blanks off its end, then checks that what
// follows is allowed in the state given by after. Blanks inside the token stay, so [a b , c] holds
// "a b" and "c".
template <typename Char> void JsonReader::unquotedToken(State after, bool isName)
{
    const Char* const in = chars<Char>();
    const size_t start = p;
    bool escaped = false;
    size_t q = start;
    while (q < end)
    {
        const char16_t c = static_cast<char16_t>(in[q]);
        // The two kinds end differently: a name runs to its colon, so {a,b:1} has the name "a,b",
        // while a value may contain colons, so {t:12:30} has the text "12:30".
        if (isName ? (c == u':' || c == u'\r' || c == u'\n')
                   : (c == u'}' || c == u']' || c == u',' || c == u'\r' || c == u'\n'))
        {
            break;
        }
        // A slash ends the token only where it opens a comment; a/b is one token.
        if (c == u'/' && q + 1 < end && (in[q + 1] == '/' || in[q + 1] == '*'))
        {
            break;
        }
        escaped = escaped || c == u'\\';
        ++q;
    }
    size_t last = q;
    while (last > start && isTrimBlank(static_cast<char16_t>(in[last - 1])))
    {
        --last;
    }
    // In {a: }, the token would start at 4 with a blank at 3, so the parse stops at 3. In {a:} the
    // character before the token is the colon, so this test does not apply and the empty text goes
    // on to deliverValue.
    if (last == start && start > begin && isTrimBlank(static_cast<char16_t>(in[start - 1])))
    {
        // An empty token after blanks: the parse fails at the first blank of that run.
        size_t run = start - 1;
        while (run > begin && isTrimBlank(static_cast<char16_t>(in[run - 1])))
        {
            --run;
        }
        stopAt(run);
        return;
    }
    const size_t resume = last;
    if (resume == end)
    {
        // Only a top-level value token is delivered at the end of the input.
        if (!isName && elements.size == 0)
        {
            // A failure here is kept as an end failure, not as a stop, so throwFailure reports the
            // whole text with no line or position.
            try
            {
                deliverValue(tokenText(in + start, last - start, false), escaped, true);
            }
            catch (...)
            {
                endFailed = true;
                endCause = std::current_exception();
            }
        }
        // Inside a container the token is dropped; the end of input leaves elements filled, which
        // is what gets reported.
        p = end;
        state = after;
        return;
    }
    const char16_t next = static_cast<char16_t>(in[resume]);
    bool accepted = false;
    switch (after)
    {
    case State::docEnd:
        accepted = isBlank(next) || next == u'/';
        break;
    case State::objectBeforeColon:
        accepted = isBlank(next) || next == u'/' || next == u':';
        break;
    case State::objectAfterValue:
        accepted = isBlank(next) || next == u'/' || next == u',' || next == u'}';
        break;
    case State::arrayAfterElement:
        accepted = isBlank(next) || next == u'/' || next == u',' || next == u']';
        break;
    default:
        break;
    }
    // Some characters end a token but do not fit the place: 1,2 at the top level stops at the
    // comma and [1}] at the brace. A form feed after a token is trimmed from it but is not a blank
    // of the grammar, so it stops the parse too.
    if (!accepted)
    {
        stopAt(resume);
        return;
    }
    try
    {
        const std::u16string_view raw = tokenText(in + start, last - start, isName);
        if (isName)
        {
            deliverName(raw, escaped);
        }
        else
        {
            deliverValue(raw, escaped, true);
        }
    }
    catch (...)
    {
        stopAt(resume, std::current_exception());
        return;
    }
    // Continues right after the trimmed text, so that scan itself handles the blanks that were cut
    // off.
    p = resume;
    state = after;
}

// Starts the value whose first character is at p. A container saves after on returnStates until
// close takes it back; a plain token enters it as soon as it is delivered.
template <typename Char> void JsonReader::startValue(State after)
{
    switch (static_cast<char16_t>(chars<Char>()[p]))
    {
    case u'{':
        startObject();
        returnStates.push_back(after);
        state = State::objectStart;
        ++p;
        return;
    case u'[':
        startArray();
        returnStates.push_back(after);
        state = State::arrayStart;
        ++p;
        return;
    case u'"':
        quotedToken<Char>(after, false);
        return;
    default:
        unquotedToken<Char>(after, false);
        return;
    }
}

// Needs an open container, which holds because scan calls it only from states inside one. For
// {a:[1]} the saved states are docEnd and objectAfterValue: "]" brings back objectAfterValue, "}"
// then docEnd.
void JsonReader::close()
{
    pop();
    state = returnStates.back();
    returnStates.pop_back();
    ++p;
}

// The scanning loop. Every state is one step: comments and blanks first, since every state keeps
// them (after a value a line break moves on instead), then what the state does with the character.
template <typename Char> void JsonReader::scan()
{
    const Char* const in = chars<Char>();
    while (p < end && !stopped)
    {
        const char16_t c = static_cast<char16_t>(in[p]);
        if (c == u'/')
        {
            comment<Char>();
            continue;
        }
        if (isBlank(c))
        {
            // This is how a line break stands in for a comma. In the other states it is a plain
            // blank, so breaks after a comma or a colon change nothing.
            if ((c == u'\r' || c == u'\n') &&
                (state == State::objectAfterValue || state == State::arrayAfterElement))
            {
                state = state == State::objectAfterValue ? State::objectAfterBreak : State::arrayAfterBreak;
            }
            // Spaces and tabs keep every state: take a run of them at once.
            ++p;
            // A line break ends the run, because it may have to change the state and so needs its
            // own pass.
            while (p < end && (in[p] == ' ' || in[p] == '\t'))
            {
                ++p;
            }
            continue;
        }
        switch (state)
        {
        case State::docStart:
        case State::objectBeforeValue:
            if (c == u',' || c == u':' || c == u']')
            {
                stopAt(p);
                continue;
            }
            startValue<Char>(state == State::docStart ? State::docEnd : State::objectAfterValue);
            continue;
        case State::docEnd:
            stopAt(p);
            continue;
        case State::objectBeforeColon:
            if (c != u':')
            {
                stopAt(p);
                continue;
            }
            state = State::objectBeforeValue;
            ++p;
            continue;
        case State::objectAfterValue:
        case State::arrayAfterElement:
        {
            const bool inObject = state == State::objectAfterValue;
            if (c == u',')
            {
                state = inObject ? State::objectAfterComma : State::arrayAfterComma;
                ++p;
            }
            else if (c == (inObject ? u'}' : u']'))
            {
                close();
            }
            else
            {
                stopAt(p);
            }
            continue;
        }
        default:
            break;
        }
        // The separator states of both bodies. The two families list their four states in the same
        // order, so a comma moves one state on in either.
        const bool inObject = state <= State::objectAfterBreakComma;
        const State start = inObject ? State::objectStart : State::arrayStart;
        const State afterBreak = inObject ? State::objectAfterBreak : State::arrayAfterBreak;
        const State afterBreakComma = inObject ? State::objectAfterBreakComma : State::arrayAfterBreakComma;
        if (c == u',')
        {
            // One comma may stand right after the opening or after a line break; any other fails.
            if (state != start && state != afterBreak)
            {
                stopAt(p);
                continue;
            }
            // With the values of the enum, objectStart is 6 and becomes 7, objectAfterComma;
            // objectAfterBreak is 8 and becomes 9, objectAfterBreakComma. Reordering the enum
            // would break this step and the inObject test above.
            state = static_cast<State>(static_cast<uint8_t>(state) + 1);
            ++p;
            continue;
        }
        if (c == u':')
        {
            stopAt(p);
            continue;
        }
        if (c == (inObject ? u'}' : u']'))
        {
            // A trailing comma is fine on the line of the value but not after a break: [1,] and
            // [1,(break)] close, while [1(break),] stops at the bracket.
            if (state == afterBreakComma)
            {
                stopAt(p);
                continue;
            }
            close();
            continue;
        }
        if (!inObject)
        {
            startValue<Char>(State::arrayAfterElement);
        }
        else if (c == u'"')
        {
            quotedToken<Char>(State::objectBeforeColon, true);
        }
        else
        {
            unquotedToken<Char>(State::objectBeforeColon, true);
        }
    }
}

// Throws the failure of a parse that did not end well; the tree is still held.
void JsonReader::throwFailure()
{
    // A recorded stop is reported before open containers, because a parse that stops early usually
    // leaves some open as well.
    if (stopped)
    {
        size_t line = 1;
        for (size_t i = begin; i < stopPosition; ++i)
        {
            line += data[i] == u'\n' ? 1 : 0;
        }
        // Quotes up to 32 characters before the position and 64 from it on, kept inside the parsed
        // range: with begin 0, a stop at 10 quotes from 0 and a stop at 100 from 68.
        const size_t before = stopPosition - begin < 32 ? begin : stopPosition - 32;
        const size_t afterCount = end - stopPosition < 64 ? end - stopPosition : 64;
        StringBuilder message(128);
        message.append(u"Error parsing JSON on line ")
            .append(static_cast<int64_t>(line))
            .append(u" near: ")
            .append(std::u16string_view(data + before, stopPosition - before))
            .append(u"*ERROR*")
            .append(std::u16string_view(data + stopPosition, afterCount));
        std::exception_ptr cause = stopCause;
        throw SerializationException(message.view(), cause);
    }
    if (elements.size > 0)
    {
        // The innermost open container chooses the wording, so {a:[ reports a bracket.
        const bool object = elements.peek()->isObject();
        throw SerializationException(object ? "Error parsing JSON, unmatched brace."
                                            : "Error parsing JSON, unmatched bracket.");
    }
    // What is left: a failure at the end of the input.
    std::u16string message = u"Error parsing JSON: ";
    message.append(data + begin, end - begin);
    std::exception_ptr cause = endCause;
    throw SerializationException(message, cause);
}

// Sets up all working fields, runs the machine and says whether the text was accepted. True does
// not mean there is a tree: owner stays null for a text of blanks and comments.
template <typename Char> bool JsonReader::scanDocument(const Char* text, size_t first, size_t last)
{
    reset();
    if constexpr (std::is_same_v<Char, char>)
    {
        bytes = text;
    }
    else
    {
        data = text;
    }
    begin = first;
    end = last;
    p = first;
    state = State::docStart;
    stopped = false;
    endFailed = false;
    unclosedComment = false;

    try
    {
        scan<Char>();
    }
    catch (...)
    {
        // Building the tree ran out of memory or a container's limit: the parse stops here with
        // that failure as the cause, as it does when delivering a token fails.
        stopAt(p, std::current_exception());
    }
    // Running out of input is not a stop, so the three other ways to fail are tested here: a
    // container still open, a bad token at the very end, and a comment left open.
    return !stopped && elements.size == 0 && !endFailed && !unclosedComment;
}

std::unique_ptr<JsonValue> JsonReader::run(const char16_t* text, size_t first, size_t last)
{
    if (scanDocument(text, first, last))
    {
        std::unique_ptr<JsonValue> result = std::move(owner);
        reset();
        return result;
    }
    try
    {
        throwFailure();
    }
    catch (const SerializationException&)
    {
        // Only now may the working state go: throwFailure has read elements and the causes, and
        // the exception carries its own message.
        reset();
        throw;
    }
    catch (...)
    {
        // The failure's own message could not be built.
        std::exception_ptr cause = std::current_exception();
        reset();
        throw SerializationException("Error parsing JSON.", cause);
    }
}

} // namespace zid
