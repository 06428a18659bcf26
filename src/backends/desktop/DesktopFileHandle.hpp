#pragma once

// The desktop's file handle: resolves its path to a platform file by type (External under the
// user's home, Local under the working directory at start-up, the other types as held); the paths
// it moves to stay desktop handles. Everything else is FileHandle's.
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
    // A desktop handle.
    std::unique_ptr<FileHandle> withPath(std::u16string_view path, Files::FileType type) const override;
};

} // namespace zid
