#pragma once

// Reads the line-oriented key/value text of a property file (the format of message bundles) into
// a text map: one pass over the characters through a small state machine that handles comments,
// blank lines, the separators "=", ":" and whitespace, backslash escapes, "\u" escapes of four
// hexadecimal digits and line continuations as the characters arrive.
//
// Rules as a writer of property files sees them:
// - leading whitespace (space, tab, form feed) of a line is skipped; a line whose first other
//   character is "#" or "!" is a comment; blank lines are ignored;
// - the key runs to the first unescaped "=", ":" or whitespace; whitespace around the separator
//   is skipped; a line holding only a key gives an empty value;
// - the value runs to the end of the line, inner and trailing whitespace kept;
// - a backslash at the end of a line joins the next line, whose leading whitespace is skipped;
//   lines end with LF, CR or CR LF;
// - "\t", "\n", "\r", "\f", "\b" stand for those controls, "\uXXXX" for that code unit, a backslash
//   before any other character for the character itself; a lone backslash at the very end of the
//   text stands for nothing.
//
// The only state is local to one call; the map must not be used by another thread meanwhile.

#include "utils/ObjectMap.hpp"

#include <cstdint>
#include <string>

namespace zid
{

class Reader;

class PropertiesUtils
{
public:
    PropertiesUtils() = delete;

    // Reader states.
    static constexpr int32_t NONE = 0;
    // A backslash was read; the next character is escaped.
    static constexpr int32_t SLASH = 1;
    // Inside a "\u" escape.
    static constexpr int32_t UNICODE = 2;
    // A backslash was followed by CR; an LF that follows belongs to the same line break.
    static constexpr int32_t CONTINUE = 3;
    // The key was ended by whitespace; the value has not started.
    static constexpr int32_t KEY_DONE = 4;
    // At the start of a continued line: whitespace is skipped.
    static constexpr int32_t IGNORE = 5;

    // Reads `reader` to its end and puts each pair into `properties` in the order of the text; a
    // repeated key replaces the earlier value; entries not in the text stay. The reader is not
    // closed. Throws ArgumentError "properties cannot be null" / "reader cannot be
    // null", "Invalid Unicode sequence: illegal character" for a non-hexadecimal digit in a "\u"
    // escape, "Invalid Unicode sequence: expected format \uxxxx" when the text ends inside one;
    // the reader's own errors pass unchanged. Pairs of lines finished before an error stay.
    static void load(ObjectMap<std::u16string, std::u16string>* properties, Reader* reader);
};

} // namespace zid
