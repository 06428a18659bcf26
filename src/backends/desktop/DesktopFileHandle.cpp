/*
 * Resolves a handle's path by its type: two types get a root from DesktopFiles put in front, the
 * others return the path already held.
 */
#include "backends/desktop/DesktopFileHandle.hpp"

#include "backends/desktop/DesktopFiles.hpp"

#include <memory>

namespace zid
{

std::filesystem::path DesktopFileHandle::file() const
{
    switch (type_)
    {
    case Files::FileType::External:
        return detail::toPlatformPath(
            detail::joinPath(DesktopFiles::externalPath(), storedPath(), detail::PATH_SEPARATOR));
    case Files::FileType::Local:
        return detail::toPlatformPath(
            detail::joinPath(DesktopFiles::localPath(), storedPath(), detail::PATH_SEPARATOR));
    case Files::FileType::Classpath:
    case Files::FileType::Internal:
    case Files::FileType::Absolute:
        break;
    }
    return file_;
}

// Code that knows only FileHandle gets handles whose file() still applies these roots.
std::unique_ptr<FileHandle> DesktopFileHandle::withPath(std::u16string_view path, Files::FileType type) const
{
    return std::make_unique<DesktopFileHandle>(path, type);
}

} // namespace zid
