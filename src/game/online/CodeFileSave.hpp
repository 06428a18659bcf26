#pragma once

// Writes a sign-in code file: the code as UTF-8 and one line feed, nothing else. The bytes go to
// a new temporary file in the target's folder, created readable and writable by the owner only
// (0600), flushed to disk and then renamed over the target, so a failure at any step leaves an
// earlier file as it was and never a half-written one beside it. A target that is a directory is
// refused before anything is created. Any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace skyloftball
{

class CodeFileSave
{
public:
    CodeFileSave() = delete;

    // None on success; else the reason, naming the file and the system's error (never the code).
    static std::optional<std::u16string> write(const std::filesystem::path& target, std::u16string_view code);
};

} // namespace skyloftball
