/*
 * Checks what an operator supplies and makes the random values an account needs. Names are walked
 * one code point at a time, and a picture is accepted only after its size, its first bytes and a
 * decode have passed. Sign-in codes and picture ids share one random helper, which throws when the
 * system gives no bytes. The code file is written in two steps, and its temporary path doubles as
 * the state: it is set from prepare() until a successful commit(), and the destructor removes
 * whatever it still names.
 */
#include "Accounts.hpp"

#include "graphics/Pixmap.hpp"
#include "utils/Errors.hpp"
#include "utils/NativeOps.hpp"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <openssl/rand.h>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace skyloftball::server
{

namespace
{

// Decodes one UTF-8 sequence at `i`; false for a malformed, overlong or surrogate one.
bool nextCodePoint(std::string_view text, size_t& i, char32_t& c)
{
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char first = byte(i);
    // The high bits of the first byte give the length. A stray continuation byte such as 0x80
    // matches no case and gives 0.
    size_t length = first < 0x80           ? 1
                    : (first >> 5) == 0x6  ? 2
                    : (first >> 4) == 0xe  ? 3
                    : (first >> 3) == 0x1e ? 4
                                           : 0;
    if (length == 0 || i + length > text.size())
    {
        return false;
    }
    c = length == 1 ? first : length == 2 ? (first & 0x1fu) : length == 3 ? (first & 0x0fu) : (first & 0x07u);
    for (size_t k = 1; k < length; ++k)
    {
        if ((byte(i + k) & 0xc0) != 0x80)
        {
            return false;
        }
        // Each further byte adds six bits: 0xc3 0xa9 starts as 3 and becomes (3 << 6) | 0x29 =
        // 0xe9.
        c = (c << 6) | (byte(i + k) & 0x3fu);
    }
    // Indexed by length, the least value that needs that many bytes. 0xc0 0xaf decodes to 0x2f,
    // below 0x80, and is refused as overlong.
    static constexpr std::array<char32_t, 5> smallest = {0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[length] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
    {
        return false;
    }
    // The position moves only on success; callers must stop on false or they would loop on the
    // same byte.
    i += length;
    return true;
}

void drawRandom(uint8_t* bytes, size_t size)
{
    if (RAND_bytes(bytes, static_cast<int>(size)) != 1)
    {
        throw zid::IoError("cannot draw random bytes");
    }
}

bool startsWith(std::string_view bytes, std::string_view prefix)
{
    return bytes.substr(0, prefix.size()) == prefix;
}

} // namespace

// Gives the first problem met. The length is counted in code points, not bytes, and judged after
// the walk, so a long malformed name is reported as bad UTF-8.
std::optional<std::string> nameProblem(std::string_view name)
{
    if (name.empty())
    {
        return "a name needs at least one character";
    }
    size_t characters = 0;
    for (size_t i = 0; i < name.size();)
    {
        char32_t c = 0;
        if (!nextCodePoint(name, i, c))
        {
            return "a name must be UTF-8 text";
        }
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029)
        {
            return "a name cannot hold control characters";
        }
        if (c == ',' || c == ';')
        {
            return "a name cannot hold \",\" or \";\"";
        }
        ++characters;
    }
    if (characters > MAX_NAME_CHARACTERS)
    {
        return "a name has at most 32 characters";
    }
    if (name == "Blocked Player")
    {
        return "\"Blocked Player\" is reserved";
    }
    return std::nullopt;
}

std::string newSignInCode()
{
    // 32 letters: each random byte gives one letter through its low five bits, without bias.
    std::array<uint8_t, CODE_LENGTH> bytes{};
    drawRandom(bytes.data(), bytes.size());
    std::string code;
    code.reserve(CODE_LENGTH);
    for (uint8_t b : bytes)
    {
        // The mask fits an alphabet of exactly 32 letters, each reached by eight of the 256 byte
        // values. Byte 0xe3 gives index 3, the letter D.
        code.push_back(CODE_ALPHABET[b & 0x1f]);
    }
    return code;
}

CodeFile::CodeFile(std::filesystem::path file_) : file(std::move(file_))
{
}

CodeFile::~CodeFile()
{
    if (!temp.empty())
    {
        ::unlink(temp.c_str());
    }
}

void CodeFile::prepare(std::string_view code)
{
    std::error_code statusError;
    auto status = std::filesystem::status(file, statusError);
    // Refuses a directory or device now rather than at the rename, which callers do after other
    // work is done. A missing path or a regular file passes.
    if (!statusError && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    {
        throw zid::IoError("cannot write " + file.string() + ": it is not a file");
    }
    // The same folder keeps the rename within one file system. mkstemp replaces the X's in the
    // string itself.
    std::string pattern = file.string() + ".new-XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0)
    {
        throw zid::IoError("cannot write " + file.string() + ": " + std::strerror(errno));
    }
    // Recorded before the write, so a failure below still leaves the destructor a file to remove.
    temp = pattern;
    std::string content = std::string(code) + "\n";
    bool written = ::fchmod(fd, 0600) == 0 &&
                   ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) &&
                   ::fsync(fd) == 0;
    // Saved at once, because close can overwrite errno.
    int error = errno;
    ::close(fd);
    if (!written)
    {
        throw zid::IoError("cannot write " + file.string() + ": " + std::strerror(error));
    }
}

void CodeFile::commit()
{
    if (temp.empty())
    {
        throw zid::StateError("the code file was not prepared");
    }
    // On failure the temporary path stays set, so the destructor still removes the file.
    if (::rename(temp.c_str(), file.c_str()) != 0)
    {
        throw zid::IoError("cannot write " + file.string() + ": " + std::strerror(errno));
    }
    // Marks the file as handed over; a second commit() without a new prepare() throws.
    temp.clear();
}

std::string checkPicture(std::string_view bytes)
{
    if (bytes.size() > MAX_PICTURE_BYTES)
    {
        throw zid::ArgumentError("the picture is larger than 1 MiB");
    }
    std::string extension;
    // The content decides the extension; no file name is consulted.
    if (startsWith(bytes, std::string_view("\x89PNG\r\n\x1a\n", 8)))
    {
        extension = ".png";
    }
    else if (startsWith(bytes, "\xff\xd8\xff"))
    {
        extension = ".jpg";
    }
    else
    {
        throw zid::ArgumentError("the picture is neither a PNG nor a JPEG file");
    }
    // Binds the native operations once, on the first picture that gets this far, before the
    // decoder runs.
    static const bool bound = (zid::NativeOps::bindStatic(), true);
    (void)bound;
    try
    {
        zid::Pixmap pixmap(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0,
            static_cast<int32_t>(bytes.size()));
        bool empty = pixmap.getWidth() <= 0 || pixmap.getHeight() <= 0;
        pixmap.dispose();
        if (empty)
        {
            throw zid::ArgumentError("the picture has no pixels");
        }
    }
    catch (const zid::ArgumentError&)
    {
        // Passed on unchanged, so that the "no pixels" message is not wrapped as a decoding
        // failure below.
        throw;
    }
    catch (const std::exception& error)
    {
        throw zid::ArgumentError(std::string("the picture does not decode: ") + error.what());
    }
    return extension;
}

std::string newPictureId(std::string_view extension)
{
    std::array<uint8_t, 16> bytes{};
    drawRandom(bytes.data(), bytes.size());
    static constexpr char digits[] = "0123456789abcdef";
    std::string id;
    for (uint8_t b : bytes)
    {
        // High digit first: 0x4f becomes "4f".
        id.push_back(digits[b >> 4]);
        id.push_back(digits[b & 0xf]);
    }
    id += extension;
    return id;
}

} // namespace skyloftball::server
