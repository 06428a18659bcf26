#pragma once

// The first line of a sign-in code file: the text before the first line end (LF, CR, CR LF,
// U+0085, U+2028 or U+2029), decoded from UTF-8 with malformed bytes as U+FFFD, unchanged
// otherwise (no trimming; a byte-order mark stays part of it). The file is read in blocks only up
// to that line end; a first line longer than MAX_LINE_BYTES makes the file unreadable (TooLong),
// so a huge file without a line end can neither exhaust memory nor pass a cut code. Any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace skyloftball
{

class CodeFile
{
public:
    CodeFile() = delete;

    static constexpr size_t MAX_LINE_BYTES = 4096;

    enum class Outcome
    {
        // The line is in `line` (possibly empty: the file begins with a line end).
        Line,
        // The file does not exist, is a directory or may not be read.
        CannotOpen,
        // The file opened but holds no byte at all, so it has no first line.
        NoFirstLine,
        // The first line holds more than MAX_LINE_BYTES bytes: no code is that long.
        TooLong,
    };

    struct FirstLine
    {
        Outcome outcome = Outcome::CannotOpen;
        std::u16string line;
    };

    // `path` is the file name as UTF-8.
    static FirstLine readFirstLine(std::string_view path);

    // The length of the bytes before the first line end of `bytes`, or npos when they hold none.
    // A CR at the very end is a line end (a following LF would only belong to it).
    static size_t findLineEnd(std::string_view bytes) noexcept;
};

} // namespace skyloftball
