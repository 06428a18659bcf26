#include "game/base/CodeFile.hpp"

#include "utils/Text.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace skyloftball
{

size_t CodeFile::findLineEnd(std::string_view bytes) noexcept
{
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == 0x0A || b == 0x0D)
        {
            return i;
        }
        // U+0085 is C2 85; U+2028 and U+2029 are E2 80 A8 and E2 80 A9. Lead bytes never occur
        // inside another sequence, so a byte match is a character match.
        if (b == 0xC2 && i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) == 0x85)
        {
            return i;
        }
        if (b == 0xE2 && i + 2 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(bytes[i + 2]) == 0xA8 ||
             static_cast<unsigned char>(bytes[i + 2]) == 0xA9))
        {
            return i;
        }
    }
    return std::string_view::npos;
}

CodeFile::FirstLine CodeFile::readFirstLine(std::string_view path)
{
    FirstLine result;
    const std::filesystem::path file(std::u8string(path.begin(), path.end()));
    std::error_code error;
    if (std::filesystem::is_directory(file, error))
    {
        return result;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open())
    {
        return result;
    }
    // Enough for the longest line taken and a three-byte separator right after it.
    constexpr size_t WANTED = MAX_LINE_BYTES + 3;
    std::string bytes;
    std::array<char, 1024> block{};
    size_t scanned = 0;
    size_t end = std::string::npos;
    while (end == std::string::npos && bytes.size() < WANTED)
    {
        in.read(block.data(), static_cast<std::streamsize>(std::min(block.size(), WANTED - bytes.size())));
        const auto got = static_cast<size_t>(in.gcount());
        if (got == 0)
        {
            if (in.bad())
            {
                return result;
            }
            break;
        }
        bytes.append(block.data(), got);
        // Re-scan the last two bytes of the previous block: a separator may straddle blocks.
        const size_t from = scanned >= 2 ? scanned - 2 : 0;
        const size_t found = findLineEnd(std::string_view(bytes).substr(from));
        if (found != std::string::npos)
        {
            end = from + found;
        }
        scanned = bytes.size();
    }
    if (bytes.empty())
    {
        result.outcome = Outcome::NoFirstLine;
        return result;
    }
    if (end == std::string::npos)
    {
        end = bytes.size();
    }
    if (end > MAX_LINE_BYTES)
    {
        result.outcome = Outcome::TooLong;
        return result;
    }
    result.outcome = Outcome::Line;
    result.line = zid::fromUtf8(std::string_view(bytes).substr(0, end));
    return result;
}

} // namespace skyloftball
