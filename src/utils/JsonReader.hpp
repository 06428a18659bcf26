#pragma once

// Turns JSON text into a JsonValue tree. The dialect is lenient: names and string values may
// stand without quotes, "//" and "/* */" comments are allowed, a line break separates members
// and elements like a comma, one leading or trailing comma is tolerated. Unquoted values are
// typed: true, false, null, 64-bit integers, doubles, otherwise text; quoted values are always
// text.
//
// The reader is a state machine over an in-memory array of characters with explicit stacks for
// the open containers and the states to return to, so nesting depth is bounded only by memory,
// never by the call stack. Every position is checked against the end of the input before it is
// read. A failure raises SerializationException and returns no partial tree.
//
// A reader keeps no state between parses and may parse several documents one after the other;
// each parse hands the caller the tree it built. Threads: one thread at a time.

#include "utils/Array.hpp"
#include "utils/JsonValue.hpp"
#include "utils/Streams.hpp"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zid
{

class JsonReader
{
public:
    JsonReader();
    JsonReader(const JsonReader&) = delete;
    JsonReader& operator=(const JsonReader&) = delete;

    // The root: the outermost object or array, or the single top-level value; none for a
    // document that holds no value. Throws SerializationException when the text does not parse,
    // or when building the tree fails (out of memory, say: the failure is the cause, and the
    // message names the position as for a character that is not allowed).
    std::unique_ptr<JsonValue> parse(std::u16string_view json);
    // Parses data[offset, end). Throws IndexError unless
    // 0 <= offset <= end <= data.size().
    std::unique_ptr<JsonValue> parse(std::span<const char16_t> data, int32_t offset, int32_t end);
    // Reads the whole text first (into a buffer of 1024 characters that doubles when full), then
    // parses it; the reader is closed in every case. A read failure throws SerializationException
    // "Error reading input." with the failure as cause.
    std::unique_ptr<JsonValue> parse(Reader& reader);
    // The same over bytes decoded as UTF-8 (a malformed sequence becomes U+FFFD); the stream is
    // closed in every case.
    std::unique_ptr<JsonValue> parse(InputStream& input);
    // UTF-8 text decoded as for an input stream, with the same trees and messages. The bytes are
    // scanned as they are and only the texts of names and values are decoded; a document that
    // fails is decoded whole and read again for its message. A failure to hold the decoded text
    // throws SerializationException "Error reading input." with that failure as cause.
    std::unique_ptr<JsonValue> parseUtf8(std::string_view utf8);
    // parse(FileHandle) (read as UTF-8; "Error reading file: " / "Error parsing file: ") joins here
    // with the file handles.

protected:
    // The machine's states. Object bodies: after "{", before the colon, before the value, after
    // the value, after a comma, after a line break, after a line break and a comma; array bodies
    // the same without names. The four separator states of each family are consecutive and in the
    // same order, so that a comma moves one step on in either family.
    enum class State : uint8_t
    {
        docStart,
        docEnd,
        objectBeforeColon,
        objectBeforeValue,
        objectAfterValue,
        arrayAfterElement,
        objectStart,
        objectAfterComma,
        objectAfterBreak,
        objectAfterBreakComma,
        arrayStart,
        arrayAfterComma,
        arrayAfterBreak,
        arrayAfterBreakComma
    };

    // The tree steps and the working state below are shared with reference scanners that check
    // and measure this one (in the tests and benchmarks); the scanning step itself is private.
    void reset() noexcept;

    // The steps the grammar's actions call.
    void startObject();
    void startArray();
    void startContainer(JsonValue::ValueType type);
    void pop();
    void addChild(JsonValue* node);
    JsonValue* newNode(JsonValue::ValueType type);
    void string(std::optional<std::u16string_view> text);
    void number(double value, std::u16string_view text);
    void number(int64_t value, std::u16string_view text);
    void bool_(bool value);
    // Resolves the escapes of a token into `out` and returns it. Throws SerializationException
    // "Illegal escaped character: \" + c, or ArgumentError for a malformed \u escape.
    static std::u16string_view unescape(std::u16string_view text, std::u16string& out);
    void deliverName(std::u16string_view raw, bool escaped);
    void deliverValue(std::u16string_view raw, bool escaped, bool unquoted);

    // The open objects and arrays, outermost first.
    Array<JsonValue*> elements;
    // The last child of each open container that has children.
    Array<JsonValue*> lastChild;
    // The states to return to when the open containers close; starts with room for 4 and
    // doubles as needed.
    std::vector<State> returnStates;
    JsonValue* root = nullptr;
    JsonValue* current = nullptr;
    // The root of the tree being built (the outermost container or the top-level value), which
    // owns the document's other nodes.
    std::unique_ptr<JsonValue> owner;

    // Working values of one parse.
    const char16_t* data = nullptr;
    size_t begin = 0;
    size_t end = 0;
    size_t p = 0;
    State state{};
    bool stopped = false;
    size_t stopPosition = 0;
    std::exception_ptr stopCause;
    bool endFailed = false;
    std::exception_ptr endCause;
    bool unclosedComment = false;
    bool hasPendingName = false;
    std::u16string_view pendingName;
    // Unescaped token texts; reused so that a parse allocates only for the tree itself.
    std::u16string nameBuffer;
    std::u16string valueBuffer;

private:
    // Scans text[first, last) into `owner`; false when the parse failed (the failure is then
    // raised from the working state by throwFailure). Char is char16_t for text, char for UTF-8.
    template <typename Char> bool scanDocument(const Char* text, size_t first, size_t last);
    std::unique_ptr<JsonValue> run(const char16_t* text, size_t first, size_t last);
    static void widenUtf8(std::string_view utf8, std::u16string& text);
    [[noreturn]] void throwFailure();

    // Machine steps; each leaves `p` and `state` on the next character or records a stop.
    template <typename Char> const Char* chars() const noexcept;
    // A token's text as characters: the text itself, or UTF-8 decoded into a buffer.
    static std::u16string_view tokenText(const char16_t* first, size_t count, bool isName) noexcept;
    std::u16string_view tokenText(const char* first, size_t count, bool isName);
    template <typename Char> void scan();
    template <typename Char> void comment();
    template <typename Char> void startValue(State after);
    template <typename Char> void quotedToken(State after, bool isName);
    template <typename Char> void unquotedToken(State after, bool isName);
    void close();
    void stopAt(size_t position, std::exception_ptr cause = nullptr);

    // UTF-8 input read directly, and the decoded texts of its tokens.
    const char* bytes = nullptr;
    std::u16string nameText;
    std::u16string valueText;
};

} // namespace zid
