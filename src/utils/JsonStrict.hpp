#pragma once

// Strict JSON for text from outside: a scan that says whether a text is exactly one JSON value
// (no comments, no bare words, no trailing commas, nothing after the value), and the quoter every
// writer of JSON strings shares. JsonReader stays lenient; a reader of request bodies scans first
// and parses only what the scan accepted, a reader of datagrams reads with StrictJsonReader, which
// checks and builds the tree in the same pass.
//
// The scan allocates only its stack of open containers (one byte per level, at most maxDepth);
// it takes time linear in the text. Threads: free functions without shared state.

#include "utils/StringBuilder.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zid
{

// What the scan saw as the value of one member of the outermost object.
enum class JsonStrictKind : uint8_t
{
    string,
    integer,
    // A number with a fraction or an exponent.
    otherNumber,
    boolean,
    null,
    object,
    array,
};

struct JsonStrictOptions
{
    // Non-empty containers open at once; an empty one ({} or []) is a whole value and is taken
    // even one level past the limit.
    size_t maxDepth = 512;
    // The text must be one object whose members are strings, numbers, booleans or null.
    bool flatObject = false;
    // For 8-bit text: refuse anything that is not well-formed UTF-8 (overlong forms, encoded
    // surrogates and values past U+10FFFF included) before scanning.
    bool requireUtf8 = false;
};

// Whether `text` is one strict JSON value under `options`. Blanks (space, tab, CR, LF) may stand
// around the value and between its tokens. Escapes are checked for form only: "\uD800" alone is
// taken. When `memberKinds` is given, the kind of each member of the outermost object is appended
// to it in text order (it may hold a partial list after a refusal).
bool scanStrictJson(std::u16string_view text, const JsonStrictOptions& options = {},
                    std::vector<JsonStrictKind>* memberKinds = nullptr);
bool scanStrictJson(std::string_view text, const JsonStrictOptions& options = {},
                    std::vector<JsonStrictKind>* memberKinds = nullptr);

// Whether `bytes` are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isWellFormedUtf8(std::string_view bytes) noexcept;

// How the quoter writes the characters below U+0020. A backslash always becomes "\\"; every
// other character at or above U+0020 (DEL, U+2028 and U+2029 included) is copied as it is.
enum class JsonControlEscapes : uint8_t
{
    // \b \f \n \r \t by name, the rest as \u00xx with lowercase hex digits.
    named,
    // Every one as \u00xx with lowercase hex digits.
    numeric,
    // Only \n \r \t, by name; the others are copied as they are (the lenient output forms, which
    // JsonReader reads back).
    lineBreaksAndTabs,
};

// Appends `text` as a JSON string in double quotes, a double quote inside it as \".
void appendJsonQuoted(std::string& out, std::string_view text,
                      JsonControlEscapes controls = JsonControlEscapes::named);
// The same for 16-bit text written as UTF-8: a surrogate pair as its one code point, a lone
// surrogate as U+FFFD.
void appendJsonQuoted(std::string& out, std::u16string_view text,
                      JsonControlEscapes controls = JsonControlEscapes::named);
void appendJsonQuoted(StringBuilder& out, std::u16string_view text,
                      JsonControlEscapes controls = JsonControlEscapes::named);
std::string jsonQuoted(std::string_view text, JsonControlEscapes controls = JsonControlEscapes::named);

// Appends the inside of the quoted form without the quotes around it; double quotes inside stay
// bare when `escapeQuotes` is false (for a writer that decides afterwards whether to quote).
void appendJsonEscaped(StringBuilder& out, std::u16string_view text, JsonControlEscapes controls,
                       bool escapeQuotes);

} // namespace zid
