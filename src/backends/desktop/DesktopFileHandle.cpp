#include "backends/desktop/DesktopFileHandle.hpp"

#include "backends/desktop/DesktopFiles.hpp"
#include "utils/Errors.hpp"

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

std::unique_ptr<FileHandle> DesktopFileHandle::child(std::u16string_view name) const
{
    const std::u16string stored = storedPath();
    if (stored.empty())
    {
        return std::make_unique<DesktopFileHandle>(name, type_);
    }
    return std::make_unique<DesktopFileHandle>(detail::joinPath(stored, name, detail::PATH_SEPARATOR), type_);
}

std::unique_ptr<FileHandle> DesktopFileHandle::sibling(std::u16string_view name) const
{
    const std::u16string stored = storedPath();
    if (stored.empty())
    {
        throw ZidRuntimeException("Cannot get the sibling of the root.");
    }
    const std::optional<std::u16string> parentPath = detail::parentPart(stored, detail::PATH_SEPARATOR);
    if (!parentPath)
    {
        return std::make_unique<DesktopFileHandle>(name, type_);
    }
    return std::make_unique<DesktopFileHandle>(detail::joinPath(*parentPath, name, detail::PATH_SEPARATOR),
                                               type_);
}

std::unique_ptr<FileHandle> DesktopFileHandle::parent() const
{
    const std::optional<std::u16string> parentPath = detail::parentPart(storedPath(), detail::PATH_SEPARATOR);
    if (parentPath)
    {
        return std::make_unique<DesktopFileHandle>(*parentPath, type_);
    }
    const std::u16string root =
        type_ == Files::FileType::Absolute ? std::u16string(1, detail::PATH_SEPARATOR) : std::u16string();
    return std::make_unique<DesktopFileHandle>(root, type_);
}

} // namespace zid
