#pragma once

// The engine's text is 16-bit code units (std::u16string). UTF-8 appears only at the edges
// (files, network bodies, the console); these are the conversions used there.

#include <cstdint>
#include <string>
#include <string_view>

namespace zid
{

// Decodes UTF-8. Malformed sequences (bad lead or continuation bytes, overlong forms, surrogate
// code points, values above U+10FFFF, truncated sequences) each become one U+FFFD.
std::u16string fromUtf8(std::string_view utf8);

// Encodes 16-bit text as UTF-8. A lone surrogate is written as U+FFFD.
std::string toUtf8(std::u16string_view text);

// Appends the UTF-8 form of one code point (below U+110000, not a surrogate) to `out`.
void appendUtf8(std::string& out, char32_t codePoint);

// ASCII (or any 8-bit Latin-1) text widened code unit by code unit; for literals and messages
// that are known to be plain ASCII.
std::u16string fromLatin1(std::string_view text);

// The hash of a text: s[0]*31^(n-1) + ... + s[n-1] over its 16-bit code units, in wrapping
// 32-bit arithmetic; 0 for the empty text. Hash tables place text keys by it.
int32_t textHash(std::u16string_view text) noexcept;

// Whether two byte texts are equal when ASCII letters are compared without regard to case (other
// bytes compare as they are): HTTP methods and header names, command-line options.
bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b) noexcept;

} // namespace zid
