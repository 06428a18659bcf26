/*
 * Checks profile pictures, keeps them as files named by a digest and turns them back into pixmaps
 * or textures. decode is the shared gate: put runs it before writing and read runs it again after
 * loading, so both apply the same limits. It takes the size from the PNG or JPEG header and hands
 * the bytes to the decoder only when that size is allowed. texture builds on read and passes an
 * empty result on as null. Nothing decoded is cached, so each read goes back to the file.
 */
#include "game/PictureStore.hpp"

#include "backends/desktop/Platform.hpp"
#include "game/base/Datagrams.hpp"
#include "graphics/Texture.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <random>
#include <system_error>
#include <vector>

namespace skyloftball
{

namespace
{

namespace fs = std::filesystem;

constexpr std::array<uint8_t, 8> PNG_SIGNATURE = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Joins count bytes, most significant first: 04 00 gives 4 * 256 = 1024. Nothing is checked here,
// so the caller must know that at + count lies inside bytes, and count may be at most 4 to fit the
// result.
uint32_t bigEndian(std::span<const uint8_t> bytes, size_t at, size_t count) noexcept
{
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i)
    {
        value = (value << 8) | bytes[at + i];
    }
    return value;
}

bool isPng(std::span<const uint8_t> bytes) noexcept
{
    return bytes.size() >= PNG_SIGNATURE.size() &&
           std::equal(PNG_SIGNATURE.begin(), PNG_SIGNATURE.end(), bytes.begin());
}

bool isJpeg(std::span<const uint8_t> bytes) noexcept
{
    return bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;
}

struct Size
{
    uint32_t width = 0;
    uint32_t height = 0;
};

// The size in the PNG's first chunk, which must be its header.
Size pngSize(std::span<const uint8_t> bytes)
{
    // After the 8-byte signature come the chunk length at 8, its type at 12, the width at 16 and
    // the height at 20, so 24 bytes cover both fields. The length test stands first so that a
    // shorter file is not indexed.
    if (bytes.size() < 24 || bigEndian(bytes, 12, 4) != 0x49484452) // "IHDR"
    {
        throw PictureError("the PNG has no header chunk");
    }
    return {bigEndian(bytes, 16, 4), bigEndian(bytes, 20, 4)};
}

// The size in the JPEG's first frame header, found by walking the segments before it.
Size jpegSize(std::span<const uint8_t> bytes)
{
    // Skips the two-byte start marker. With FF E0 00 10 at offset 2, at moves to 4, the length
    // reads as 16 and the next marker is expected at 20.
    size_t at = 2;
    while (at + 1 < bytes.size())
    {
        if (bytes[at] != 0xff)
        {
            throw PictureError("the JPEG's segments are broken");
        }
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xff)
        {
            ++at; // fill byte
            continue;
        }
        at += 2;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
        {
            continue; // no length
        }
        if (marker == 0xd9 || marker == 0xda || at + 2 > bytes.size())
        {
            break; // end of image or scan data before any frame header
        }
        const size_t length = bigEndian(bytes, at, 2);
        // C4, C8 and CC lie inside the range of frame markers but do not start a frame, so they
        // are stepped over by their length like other segments.
        const bool frame =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame)
        {
            // Counted from at, the header holds its length (2 bytes), the sample precision (1),
            // the height at 3 and the width at 5. Height precedes width, hence the swapped offsets
            // in the return.
            if (length < 7 || at + 7 > bytes.size())
            {
                break;
            }
            return {bigEndian(bytes, at + 5, 2), bigEndian(bytes, at + 3, 2)};
        }
        // The length counts its own two bytes, so a smaller value is malformed; a zero would leave
        // at pointing at the length itself.
        if (length < 2)
        {
            break;
        }
        at += length;
    }
    throw PictureError("the JPEG has no frame header");
}

void checkSize(uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0)
    {
        throw PictureError("the picture has no pixels");
    }
    if (width > static_cast<uint32_t>(PictureStore::MAX_SIDE) ||
        height > static_cast<uint32_t>(PictureStore::MAX_SIDE))
    {
        throw PictureError("the picture is " + std::to_string(width) + " by " + std::to_string(height) +
                           " pixels, more than 1024 by 1024");
    }
}

std::string tooLarge()
{
    return "the picture is larger than 2 MiB";
}

// At most MAX_BYTES + 1 bytes of the file, so an oversized file is told apart without reading it
// all; none when it cannot be opened.
std::optional<std::vector<uint8_t>> readCapped(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(PictureStore::MAX_BYTES + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the buffer sets the end and fail bits, which is the normal case here.
    // Only the bad bit means a read error, and gcount then tells how much arrived.
    if (in.bad())
    {
        return std::nullopt;
    }
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// The leading dot and the suffix keep the name apart from finished files, which are bare digests,
// and the random number makes a clash between two writes unlikely.
std::string temporaryName(const std::string& final)
{
    std::random_device device;
    std::uniform_int_distribution<uint32_t> any;
    return "." + final + "." + std::to_string(any(device)) + ".part";
}

} // namespace

std::optional<fs::path> PictureStore::userFolder()
{
    const std::optional<std::string> folder = folderFor(zid::Platform::system());
    return folder ? std::optional<fs::path>(*folder) : std::nullopt;
}

std::optional<std::string> PictureStore::folderFor(const zid::Platform& platform)
{
    if (platform.isWindows())
    {
        const std::optional<std::string> local = platform.environment("LOCALAPPDATA");
        if (!local || local->empty())
        {
            return std::nullopt;
        }
        // back() needs a non-empty string, which the test above ensures. A value already ending in
        // a separator, such as "D:\", gets no second one.
        const bool separated = local->back() == '\\' || local->back() == '/';
        return *local + (separated ? "" : "\\") + "skyloftball\\pictures";
    }
    if (const auto cache = platform.environment("XDG_CACHE_HOME");
        cache && !cache->empty() && cache->front() == '/')
    {
        return *cache + "/skyloftball/pictures";
    }
    if (const auto home = platform.environment("HOME"); home && !home->empty() && home->front() == '/')
    {
        return *home + "/.cache/skyloftball/pictures";
    }
    return std::nullopt;
}

bool PictureStore::isBareName(std::u16string_view identifier) noexcept
{
    // The explicit length 4 keeps the NUL in the set; built from the pointer alone, the view would
    // end before it.
    return !identifier.empty() && identifier != u"." && identifier != u".." &&
           identifier.find_first_of(std::u16string_view(u"/\\:\0", 4)) == std::u16string_view::npos;
}

std::string PictureStore::fileName(std::u16string_view identifier)
{
    return CodeDigest::compute(identifier);
}

zid::Pixmap PictureStore::decode(std::span<const uint8_t> bytes)
{
    if (bytes.size() > MAX_BYTES)
    {
        throw PictureError(tooLarge());
    }
    Size size;
    if (isPng(bytes))
    {
        size = pngSize(bytes);
    }
    else if (isJpeg(bytes))
    {
        size = jpegSize(bytes);
    }
    else
    {
        throw PictureError("the picture is neither a PNG nor a JPEG file");
    }
    checkSize(size.width, size.height);
    try
    {
        zid::Pixmap pixmap(bytes, 0, static_cast<int32_t>(bytes.size()));
        // The header walk above and the decoder may disagree on a crafted file: the decoded size
        // is what counts.
        const auto width = static_cast<uint32_t>(pixmap.getWidth());
        const auto height = static_cast<uint32_t>(pixmap.getHeight());
        if (width > static_cast<uint32_t>(MAX_SIDE) || height > static_cast<uint32_t>(MAX_SIDE))
        {
            // The pixmap is released by hand first, because checkSize throws for this size and the
            // pixmap is not returned.
            pixmap.dispose();
            checkSize(width, height);
        }
        return pixmap;
    }
    catch (const zid::IoError& e)
    {
        throw PictureError(std::string("the picture does not decode: ") + e.what());
    }
}

fs::path PictureStore::pathOf(std::u16string_view identifier) const
{
    return folder_ / fileName(identifier);
}

bool PictureStore::contains(std::u16string_view identifier) const
{
    // With an error code the lookup does not throw on a file system error; such a file counts as
    // absent.
    std::error_code error;
    return fs::is_regular_file(pathOf(identifier), error);
}

void PictureStore::put(std::u16string_view identifier, std::span<const uint8_t> bytes)
{
    // Decoded only as a check, before the disk is touched. What gets stored is the original bytes,
    // not the pixels.
    decode(bytes).dispose();
    std::error_code error;
    fs::create_directories(folder_, error);
    if (error)
    {
        throw zid::IoError("Couldn't make the picture folder " + folder_.string() + ": " + error.message());
    }
    const fs::path final = pathOf(identifier);
    // The temporary file sits in the same folder as the final one, so the rename need not cross
    // file systems.
    const fs::path part = folder_ / temporaryName(final.filename().string());
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so a late write failure such as a full disk shows in the
        // stream's state before the rename.
        out.close();
        if (!out)
        {
            fs::remove(part, error);
            throw zid::IoError("Couldn't write the picture file " + part.string());
        }
    }
    fs::rename(part, final, error);
    if (error)
    {
        // A second error code, so that the clean-up does not overwrite the rename's error, which
        // the message still needs.
        std::error_code ignored;
        fs::remove(part, ignored);
        throw zid::IoError("Couldn't store the picture file " + final.string() + ": " + error.message());
    }
}

std::optional<zid::Pixmap> PictureStore::read(std::u16string_view identifier, std::string* problem)
{
    // These cases are not problems: the result is empty and problem is left untouched.
    if (!isBareName(identifier) || identifier == UNKNOWN || !contains(identifier))
    {
        return std::nullopt;
    }
    const fs::path path = pathOf(identifier);
    std::string reason;
    if (std::optional<std::vector<uint8_t>> bytes = readCapped(path))
    {
        try
        {
            return decode(*bytes);
        }
        catch (const PictureError& e)
        {
            reason = e.what();
        }
    }
    else
    {
        reason = "the picture file cannot be read";
    }
    // Reached both when the file could not be read and when decode refused it, including a file of
    // MAX_BYTES + 1 bytes or more. A failed removal is ignored and the caller still gets the
    // reason.
    std::error_code ignored;
    fs::remove(path, ignored);
    if (problem != nullptr)
    {
        *problem = reason;
    }
    return std::nullopt;
}

std::unique_ptr<zid::Texture> PictureStore::texture(std::u16string_view identifier, std::string* problem)
{
    std::optional<zid::Pixmap> pixmap = read(identifier, problem);
    if (!pixmap)
    {
        return nullptr;
    }
    auto made = std::make_unique<zid::Texture>(*pixmap);
    pixmap->dispose();
    return made;
}

} // namespace skyloftball
