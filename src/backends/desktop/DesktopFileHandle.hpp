#pragma once

// The desktop's file handle: resolves its path to a platform file by type (External under the
// user's home, Local under the working directory at start-up, the other types as held) and keeps
// its type when it moves to a child, a sibling or the parent. Everything else is FileHandle's.
// Threads: like every handle, a value that any thread may use.

#include "files/FileHandle.hpp"

namespace zid
{

class DesktopFileHandle : public FileHandle
{
public:
    using FileHandle::FileHandle;

    // External: DesktopFiles::externalPath() + path; Local: DesktopFiles::localPath() + path;
    // Classpath, Internal, Absolute: the path as held (a relative one is then relative to the
    // working directory). One separator between root and path. Never fails.
    std::filesystem::path file() const override;
    // `name` alone for the empty path, else `name` joined under this path.
    std::unique_ptr<FileHandle> child(std::u16string_view name) const override;
    // `name` joined under this path's parent part, or `name` alone for a single name. Throws
    // ZidRuntimeException "Cannot get the sibling of the root." for the empty path.
    std::unique_ptr<FileHandle> sibling(std::u16string_view name) const override;
    // The parent part; without one, the root "/" for Absolute and the empty path otherwise.
    std::unique_ptr<FileHandle> parent() const override;
};

} // namespace zid
