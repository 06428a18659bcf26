#pragma once

// The rules of the account commands: player names, new sign-in codes, the code file and profile
// pictures. The store does the storing; this is what is checked and made before it.
//
// Threads: no state; safe from any thread.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace skyloftball::server
{

// Letters and digits that cannot be mistaken for one another (no I, O, 0 or 1).
inline constexpr std::string_view CODE_ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr size_t CODE_LENGTH = 20;
inline constexpr size_t MAX_NAME_CHARACTERS = 32;
inline constexpr size_t MAX_PICTURE_BYTES = 1024 * 1024;

// Why `name` cannot be a player's name, or nullopt when it can: valid UTF-8 of 1 to 32
// characters, no control characters, no "," or ";" (they separate the fields and rows of the
// boards), not "Blocked Player" (the name boards show in place of a blocked one).
std::optional<std::string> nameProblem(std::string_view name);

// A new sign-in code: CODE_LENGTH letters of CODE_ALPHABET from the system's random source.
// Throws zid::IoError when no random bytes can be drawn.
std::string newSignInCode();

// A code file made in two steps: prepare() writes the code and a line feed to a temporary file
// beside `file` (0600, synced); commit() renames it into place. The destructor removes a
// prepared file that was not committed, so a failed command leaves nothing behind.
class CodeFile
{
public:
    explicit CodeFile(std::filesystem::path file);
    ~CodeFile();
    CodeFile(const CodeFile&) = delete;
    CodeFile& operator=(const CodeFile&) = delete;

    // Throws zid::IoError when the file cannot be written.
    void prepare(std::string_view code);
    // Throws zid::IoError when the rename fails.
    void commit();

private:
    std::filesystem::path file;
    std::filesystem::path temp;
};

// A picture as set-picture takes it: at most MAX_PICTURE_BYTES, a PNG or JPEG file that decodes
// whole. Gives the file extension (".png" or ".jpg"); throws zid::ArgumentError naming what is
// wrong.
std::string checkPicture(std::string_view bytes);

// A new picture id: 128 random bits as 32 lower-case hex digits, then `extension`.
std::string newPictureId(std::string_view extension);

} // namespace skyloftball::server
