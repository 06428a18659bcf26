#pragma once

// The players' profile pictures as the game keeps them: a folder of the game's own under the
// user's cache folder ($XDG_CACHE_HOME/skyloftball/pictures/, else ~/.cache/skyloftball/pictures/;
// on Windows %LOCALAPPDATA%\skyloftball\pictures\), one file per picture identifier, named by the
// identifier's SHA-256 in hexadecimal. The identifier itself never names a file: nothing is read
// from the working directory or the assets by identifier.
//
// Pictures are outside input. A picture is stored only after it decoded in memory as a PNG or
// JPEG of at most MAX_BYTES and MAX_SIDE by MAX_SIDE pixels, through a temporary file in the
// folder renamed over the final name, so a reader never finds half a picture. Reading applies the
// same checks; a stored file that fails them is removed, so the next match fetches it again.
//
// The store keeps only its folder; any number may exist. Main thread only (texture() needs the
// GL context; the other members need none).

#include "graphics/Pixmap.hpp"
#include "utils/Errors.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zid
{
class Platform;
class Texture;
} // namespace zid

namespace skyloftball
{

// Why a picture was not taken: the text says what was wrong with it.
class PictureError : public zid::Error
{
public:
    using zid::Error::Error;
    const char* typeName() const noexcept override { return "PictureError"; }
};

class PictureStore
{
public:
    static constexpr size_t MAX_BYTES = 2 * 1024 * 1024;
    static constexpr int32_t MAX_SIDE = 1024;
    // The identifier meaning "no picture": never stored, never fetched.
    static constexpr std::u16string_view UNKNOWN = u"UnknownUser.png";

    explicit PictureStore(std::filesystem::path where) : folder_(std::move(where)) {}

    // The folder of the running system's user (see folderFor); none when it cannot be named.
    static std::optional<std::filesystem::path> userFolder();
    // The folder for `platform`'s system and environment: on Windows %LOCALAPPDATA% +
    // "\skyloftball\pictures"; elsewhere an absolute $XDG_CACHE_HOME + "/skyloftball/pictures",
    // else $HOME + "/.cache/skyloftball/pictures". None when the variable it needs is unset, empty
    // or (for the XDG and HOME forms) not absolute.
    static std::optional<std::string> folderFor(const zid::Platform& platform);

    // Whether `identifier` can stand for a picture at all: not empty, no "/", "\", ":" or NUL, and
    // not "." or "..".
    static bool isBareName(std::u16string_view identifier) noexcept;
    // The file name of `identifier`: 64 lower-case hexadecimal digits of the SHA-256 of its UTF-8
    // bytes.
    static std::string fileName(std::u16string_view identifier);

    // Decodes `bytes` as a picture, or throws PictureError: more than MAX_BYTES, neither PNG nor
    // JPEG, a side above MAX_SIDE (read from the header before any pixel is decoded), or bytes that
    // do not decode.
    static zid::Pixmap decode(std::span<const uint8_t> bytes);

    const std::filesystem::path& folder() const noexcept { return folder_; }
    std::filesystem::path pathOf(std::u16string_view identifier) const;
    // Whether a picture file for `identifier` is there (its content is checked when read).
    bool contains(std::u16string_view identifier) const;
    // Checks `bytes` with decode, then stores them for `identifier` (replacing an earlier
    // picture). Throws PictureError for bytes decode refuses and zid::IoError naming the path when
    // the folder or the file cannot be written; nothing is left behind on failure.
    void put(std::u16string_view identifier, std::span<const uint8_t> bytes);
    // The stored picture decoded, or none when there is none; a stored file that cannot be read
    // or decoded is removed and `problem` (when given) says why.
    std::optional<zid::Pixmap> read(std::u16string_view identifier, std::string* problem = nullptr);
    // A texture of the stored picture, or null as for read.
    std::unique_ptr<zid::Texture> texture(std::u16string_view identifier, std::string* problem = nullptr);

private:
    std::filesystem::path folder_;
};

} // namespace skyloftball
