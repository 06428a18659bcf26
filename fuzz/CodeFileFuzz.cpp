// The sign-in code file's first line on arbitrary bytes, written to a file and read back through
// the block reader: it never fails on content, and its line equals the decoding of the bytes
// before the first line end found by a plain scan of the whole input, or is refused when that
// line is longer than the limit.

#include "game/base/CodeFile.hpp"
#include "utils/Text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/fuzz-codefile-" + std::to_string(::getpid()) + ".lumcode";
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const skyloftball::CodeFile::FirstLine first = skyloftball::CodeFile::readFirstLine(path);
    if (size == 0)
    {
        if (first.outcome != skyloftball::CodeFile::Outcome::NoFirstLine)
        {
            std::abort();
        }
        return 0;
    }
    size_t end = skyloftball::CodeFile::findLineEnd(bytes);
    if (end == std::string_view::npos)
    {
        end = bytes.size();
    }
    // A first line past the limit is refused whole, never cut.
    const bool tooLong = end > skyloftball::CodeFile::MAX_LINE_BYTES;
    if (first.outcome !=
        (tooLong ? skyloftball::CodeFile::Outcome::TooLong : skyloftball::CodeFile::Outcome::Line))
    {
        std::abort();
    }
    if (!tooLong && first.line != zid::fromUtf8(bytes.substr(0, end)))
    {
        std::abort();
    }
    return 0;
}
