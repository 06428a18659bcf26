#pragma once

// The desktop's file service (Zid::files): hands out DesktopFileHandles and fixes the two roots
// against which External and Local paths resolve. The roots are read once, when first asked for,
// and never change: the user's home directory (SystemProperties "user.home"; the working
// directory when it is not set) and the absolute working directory, each followed by the
// platform's separator. Threads: any thread.

#include "Files.hpp"

#include <string>

namespace zid
{

class DesktopFiles : public Files
{
public:
    std::unique_ptr<FileHandle> getFileHandle(std::u16string_view path, FileType type) override;
    std::unique_ptr<FileHandle> classpath(std::u16string_view path) override;
    std::unique_ptr<FileHandle> internal(std::u16string_view path) override;
    std::unique_ptr<FileHandle> external(std::u16string_view path) override;
    std::unique_ptr<FileHandle> absolute(std::u16string_view path) override;
    std::unique_ptr<FileHandle> local(std::u16string_view path) override;

    // The root of External files: the user's home directory and a separator.
    static const std::u16string& externalPath();
    // The root of Local files: the absolute working directory and a separator.
    static const std::u16string& localPath();
};

} // namespace zid
