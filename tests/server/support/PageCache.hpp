#pragma once

// The system's cache of file pages, for tests of reads that must not wait for the disk: drop a
// file's pages from memory, and find out first whether the folder's file system lets a test do
// that and tell it (memory-backed folders keep every page; some file systems cannot tell). The
// system may keep a page it was asked to drop, so a test that needs one gone tries a few times.

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/uio.h>
#include <unistd.h>

namespace skyloftball::server::test
{

// Writes the file's pages to the disk, then asks the system to drop them from memory; a missing
// file is left alone.
inline void dropCachedPages(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        return;
    }
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// True when, in `folder`, a file's dropped pages are then refused to a read that must not wait. The
// system may keep a page it is asked to drop (one still being written back, or locked a moment), so
// a few tries.
inline bool canDropCachedPages(const std::filesystem::path& folder)
{
    const std::filesystem::path probe = folder / "page-cache-probe";
    const int fd = ::open(probe.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        return false;
    }
    const std::string page(4096, 'p');
    bool refused = false;
    if (::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size()))
    {
        for (int attempt = 0; attempt < 10 && !refused; ++attempt)
        {
            if (attempt > 0)
            {
                ::usleep(20000);
            }
            char buffer[4096];
            iovec part{buffer, sizeof buffer};
            refused = ::fdatasync(fd) == 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0 &&
                      ::preadv2(fd, &part, 1, 0, RWF_NOWAIT) < 0;
        }
    }
    ::close(fd);
    std::filesystem::remove(probe);
    return refused;
}

} // namespace skyloftball::server::test
