#include "backends/desktop/DesktopFiles.hpp"

#include "backends/desktop/DesktopFileHandle.hpp"
#include "utils/SystemProperties.hpp"
#include "utils/Text.hpp"

#include <filesystem>
#include <system_error>

namespace zid
{
namespace
{

// `directory` in normal form with one separator at the end; empty stays empty.
std::u16string asRoot(std::u16string_view directory)
{
    std::u16string root = detail::normalForm(directory, detail::PATH_SEPARATOR);
    if (!root.empty() && root.back() != detail::PATH_SEPARATOR)
    {
        root += detail::PATH_SEPARATOR;
    }
    return root;
}

struct Roots
{
    std::u16string external;
    std::u16string local;
};

const Roots& roots()
{
    static const Roots instance = []
    {
        Roots r;
        std::error_code error;
        const std::filesystem::path workingDirectory = std::filesystem::current_path(error);
        // Without a working directory Local paths stay relative, which is all that is left.
        r.local = error ? std::u16string() : asRoot(detail::toText(workingDirectory));
        const std::optional<std::string> home = SystemProperties::get(SystemProperties::USER_HOME);
        // Without a home directory External files go under the working directory rather than
        // under the file system's root.
        r.external = home && !home->empty() ? asRoot(fromUtf8(*home)) : r.local;
        return r;
    }();
    return instance;
}

} // namespace

std::unique_ptr<FileHandle> DesktopFiles::getFileHandle(std::u16string_view path, FileType type)
{
    return std::make_unique<DesktopFileHandle>(path, type);
}

std::unique_ptr<FileHandle> DesktopFiles::classpath(std::u16string_view path)
{
    return getFileHandle(path, FileType::Classpath);
}

std::unique_ptr<FileHandle> DesktopFiles::internal(std::u16string_view path)
{
    return getFileHandle(path, FileType::Internal);
}

std::unique_ptr<FileHandle> DesktopFiles::external(std::u16string_view path)
{
    return getFileHandle(path, FileType::External);
}

std::unique_ptr<FileHandle> DesktopFiles::absolute(std::u16string_view path)
{
    return getFileHandle(path, FileType::Absolute);
}

std::unique_ptr<FileHandle> DesktopFiles::local(std::u16string_view path)
{
    return getFileHandle(path, FileType::Local);
}

const std::u16string& DesktopFiles::externalPath()
{
    return roots().external;
}

const std::u16string& DesktopFiles::localPath()
{
    return roots().local;
}

} // namespace zid
