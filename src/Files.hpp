#pragma once

// The file service, reached through Zid::files: it hands out file handles of the five file types.
// Every handle it returns is new and belongs to the caller. The desktop service is DesktopFiles.
// Threads: any thread may ask for handles.

#include <memory>
#include <string_view>

namespace zid
{

class FileHandle;

class Files
{
public:
    // Classpath: only a resource stored inside the program. Internal: the file relative to the
    // working directory, else the stored resource. External: under the user's home directory.
    // Absolute: the path itself. Local: under the working directory at start-up, else the
    // stored resource. Only External, Absolute and Local files can be written.
    enum class FileType
    {
        Classpath,
        Internal,
        External,
        Absolute,
        Local,
    };

    // The member's name ("Classpath", "Internal", ...), as messages write it.
    static constexpr std::string_view typeName(FileType type) noexcept
    {
        switch (type)
        {
        case FileType::Classpath:
            return "Classpath";
        case FileType::Internal:
            return "Internal";
        case FileType::External:
            return "External";
        case FileType::Absolute:
            return "Absolute";
        case FileType::Local:
            return "Local";
        }
        return "Unknown";
    }

    virtual ~Files() = default;

    // A handle of `path` with the given type.
    virtual std::unique_ptr<FileHandle> getFileHandle(std::u16string_view path, FileType type) = 0;
    virtual std::unique_ptr<FileHandle> classpath(std::u16string_view path) = 0;
    virtual std::unique_ptr<FileHandle> internal(std::u16string_view path) = 0;
    virtual std::unique_ptr<FileHandle> external(std::u16string_view path) = 0;
    virtual std::unique_ptr<FileHandle> absolute(std::u16string_view path) = 0;
    virtual std::unique_ptr<FileHandle> local(std::u16string_view path) = 0;
};

} // namespace zid
