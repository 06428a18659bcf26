/*
 * Finds, checks and sets up the folder that holds a server's keys. init runs ensure before it
 * writes anything secret, so the PKI and the account secret only go into a folder that passed the
 * type, owner and mode checks. A folder that was just made goes through the same checks as an old
 * one, and wrong modes are reported by exception, not repaired.
 */
#include "DataFolder.hpp"

#include "store/Credential.hpp"
#include "utils/Errors.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace skyloftball::server
{

DataFolder::DataFolder(std::filesystem::path root) : root_(std::move(root))
{
}

std::filesystem::path DataFolder::defaultPath()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    // An empty or relative value such as "data" falls through to HOME, so the result never depends
    // on the working directory.
    if (data != nullptr && *data == '/')
    {
        return std::filesystem::path(data) / FOLDER_NAME;
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home == '/')
    {
        return std::filesystem::path(home) / ".local" / "share" / FOLDER_NAME;
    }
    throw zid::StateError(
        "no data folder: neither XDG_DATA_HOME nor HOME names an absolute folder; use --data");
}

void DataFolder::ensure(bool create) const
{
    struct stat info
    {
    };
    if (::lstat(root_.c_str(), &info) != 0)
    {
        if (errno != ENOENT || !create)
        {
            throw zid::StateError("no data folder " + root_.string() + ": " + std::strerror(errno) +
                                  " (run skyloftball-server init)");
        }
        std::error_code error;
        if (root_.has_parent_path())
        {
            std::filesystem::create_directories(root_.parent_path(), error);
        }
        // Losing a race to another creator (EEXIST) is no failure: the second lstat fills info and
        // the checks below judge what is there. Failing to make the parents also surfaces here, as
        // error is not looked at.
        if (::mkdir(root_.c_str(), 0700) != 0 && errno != EEXIST)
        {
            throw zid::IoError("cannot create the data folder " + root_.string() + ": " +
                               std::strerror(errno));
        }
        if (::lstat(root_.c_str(), &info) != 0)
        {
            throw zid::IoError("cannot read the data folder " + root_.string() + ": " + std::strerror(errno));
        }
    }
    // lstat does not follow links, so a root that is a symbolic link to a folder is refused too.
    if (!S_ISDIR(info.st_mode))
    {
        throw zid::StateError("the data folder " + root_.string() + " is not a folder");
    }
    if (info.st_uid != ::geteuid())
    {
        throw zid::StateError("the data folder " + root_.string() + " belongs to another user");
    }
    // 077 covers the group and other bits: 0750 leaves 050 and is refused, 0700 leaves 0.
    if ((info.st_mode & 077) != 0)
    {
        throw zid::StateError("the data folder " + root_.string() +
                              " is open to other users; it holds the deployment's keys (chmod 700 it)");
    }
}

DataFolder DataFolder::init(const std::filesystem::path& root, const InitOptions& options)
{
    DataFolder folder(root);
    folder.ensure(true);
    std::error_code error;
    // Links are not followed, so even a dangling one counts as existing.
    if (std::filesystem::symlink_status(folder.pkiFolder(), error).type() !=
        std::filesystem::file_type::not_found)
    {
        throw zid::StateError("a PKI already exists in " + folder.pkiFolder().string() +
                              "; it is never overwritten");
    }
    Pki::create(folder.pkiFolder(), PkiOptions{options.hosts, options.keyStorePassword});
    SecretKey::loadOrCreate(folder.secretKeyFile());
    return folder;
}

} // namespace skyloftball::server
