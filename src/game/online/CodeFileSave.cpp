/*
 * Saves a code by filling a private sibling of the target and renaming it into place as the last
 * step. The helpers supply the write loop and the error text, and the first error number is held
 * while the clean-up runs.
 */
#include "game/online/CodeFileSave.hpp"

#include "utils/Text.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace skyloftball
{

namespace
{

std::u16string reason(const std::filesystem::path& target, int error)
{
    return u"Couldn't save " + zid::fromUtf8(target.string()) + u": " + zid::fromUtf8(std::strerror(error));
}

bool writeAll(int fd, std::string_view bytes)
{
    // One call may take fewer bytes than asked, so each pass drops what went out and offers the
    // rest.
    while (!bytes.empty())
    {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(wrote));
    }
    return true;
}

} // namespace

std::optional<std::u16string> CodeFileSave::write(const std::filesystem::path& target,
                                                  std::u16string_view code)
{
    struct stat existing
    {
    };
    // Checked first because the rename would refuse a directory only after the code had been
    // written out. A failed stat, as for a new target, passes on.
    if (::stat(target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode))
    {
        return reason(target, EISDIR);
    }
    // Sharing the target's folder keeps the rename within one file system. A bare name has no
    // parent and uses ".".
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemp creates the file with mode 0600 and O_EXCL: nothing else can be opened under its name.
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
    {
        return reason(target, errno);
    }
    const std::string bytes = zid::toUtf8(code) + "\n";
    int error = 0;
    // The chain stops at the first failing step, so errno still belongs to it.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 || !writeAll(fd, bytes) || ::fsync(fd) != 0)
    {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0)
    {
        error = errno;
    }
    if (error == 0 && ::rename(name.data(), target.c_str()) != 0)
    {
        error = errno;
    }
    if (error != 0)
    {
        ::unlink(name.data());
        return reason(target, error);
    }
    return std::nullopt;
}

} // namespace skyloftball
