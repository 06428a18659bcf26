/*
 * Fetches the bytes of a named store. Without a folder it copies them from the resources embedded
 * in the program. With one, the steps run in a fixed order: check the folder, open the file
 * without following a link, check the opened file, then read it in a loop. Each failure throws
 * KeyStoreError, so a configured folder that fails never falls back to the embedded store.
 */
#include "game/link/KeyStoreFiles.hpp"

#include "game/link/KeyStore.hpp"
#include "utils/EmbeddedResources.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skyloftball::link
{

namespace
{

// Owned by this user and writable by no one else.
bool privateTo(const struct stat& info)
{
    // The mask covers write permission only, so others may still read: mode 0644 passes, while
    // 0664 leaves the group bit set and fails.
    return info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

std::vector<uint8_t> readKeyStoreFile(const std::optional<std::string>& folder, std::string_view name)
{
    if (!folder || folder->empty())
    {
        const auto stored = zid::EmbeddedResources::find(name);
        if (!stored)
        {
            throw KeyStoreError(KeyStoreFailure::KeyStore, "The program holds no " + std::string(name) + ".");
        }
        return std::vector<uint8_t>(stored->begin(), stored->end());
    }
    struct stat folderInfo
    {
    };
    if (::stat(folder->c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode) || !privateTo(folderInfo))
    {
        throw KeyStoreError(KeyStoreFailure::KeyStore,
                            "The key store folder " + *folder +
                                " must be a folder of this user that no one else can write.");
    }
    const std::string path = *folder + "/" + std::string(name);
    // O_NOFOLLOW: a link planted in place of the store is refused, not followed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        throw KeyStoreError(KeyStoreFailure::KeyStore, "Cannot open " + path + ": " + std::strerror(errno));
    }
    struct stat fileInfo
    {
    };
    // Checked on the open descriptor rather than the path, so the file examined is the one read
    // below even if the path is replaced meanwhile.
    if (::fstat(fd, &fileInfo) != 0 || !S_ISREG(fileInfo.st_mode) || !privateTo(fileInfo))
    {
        ::close(fd);
        throw KeyStoreError(KeyStoreFailure::KeyStore,
                            "The key store " + path +
                                " must be a file of this user that no one else can write.");
    }
    // The size is fixed here: bytes appended later are not read, and an empty file gives an empty
    // vector without any read.
    std::vector<uint8_t> bytes(static_cast<size_t>(fileInfo.st_size));
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
        {
            continue;
        }
        if (got <= 0)
        {
            // Saved before close, which may overwrite errno; 0 marks an end of file before the
            // expected size.
            const int error = got < 0 ? errno : 0;
            ::close(fd);
            throw KeyStoreError(KeyStoreFailure::Io,
                                "Cannot read " + path + ": " +
                                    (error != 0 ? std::strerror(error) : "it ended early"));
        }
        done += static_cast<size_t>(got);
    }
    ::close(fd);
    return bytes;
}

} // namespace skyloftball::link
