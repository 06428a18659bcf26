/*
 * Reads a fixed-size secret from disk, or draws one with OpenSSL's random generator and publishes
 * it under the file's name. loadOrCreateSecret asks readSecret first: false means the file is
 * absent and leads to creation, while an unsuitable file throws. A process that finds the name
 * taken when it links reads that file through readSecret, so the same checks apply.
 */
#include "SecretFile.hpp"

#include "utils/Errors.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skyloftball::server
{

namespace
{

bool readSecret(const std::filesystem::path& file, Secret& secret)
{
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
    {
        // A missing parent folder gives ENOENT too; creation then fails at mkstemp.
        if (errno == ENOENT)
            return false;
        throw zid::IoError("cannot read " + file.string() + ": " + std::strerror(errno));
    }
    struct stat info{};
    // Checked on the open descriptor, not the path, so the checks concern the very file that is
    // read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        throw zid::StateError(file.string() + " is not a file");
    }
    // Any group or other bit refuses the file: 0640 & 077 is 040, while 0600 gives 0.
    if ((info.st_mode & 077) != 0)
    {
        ::close(fd);
        throw zid::StateError(file.string() + " is open to other users (chmod 600 it)");
    }
    if (info.st_size != static_cast<off_t>(secret.size()))
    {
        ::close(fd);
        throw zid::StateError(file.string() + " does not hold a 32-byte secret");
    }
    size_t done = 0;
    while (done < secret.size())
    {
        ssize_t n = ::read(fd, secret.data() + done, secret.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file shrank after the size check; a partly filled secret is never
        // returned.
        if (n <= 0)
        {
            ::close(fd);
            throw zid::IoError("cannot read " + file.string());
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return true;
}

} // namespace

Secret loadOrCreateSecret(const std::filesystem::path& file)
{
    Secret secret{};
    if (readSecret(file, secret))
        return secret;
    if (RAND_bytes(secret.data(), static_cast<int>(secret.size())) != 1)
        throw zid::IoError("cannot draw a random secret");

    // Written whole under a temporary name, then linked into place: link never replaces a file,
    // so two processes starting at once agree on whichever secret came first.
    std::string temp = file.string() + ".new-XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        throw zid::IoError("cannot create " + file.string() + ": " + std::strerror(errno));
    // Synced before the link, so the final name is not given to contents still unwritten.
    bool written = ::fchmod(fd, 0600) == 0 &&
                   ::write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size()) && ::fsync(fd) == 0;
    int error = errno;
    ::close(fd);
    if (!written)
    {
        ::unlink(temp.c_str());
        throw zid::IoError("cannot write " + file.string() + ": " + std::strerror(error));
    }
    int linked = ::link(temp.c_str(), file.c_str());
    error = errno;
    ::unlink(temp.c_str());
    if (linked != 0)
    {
        // Overwrites the secret drawn here with the one already in place.
        if (error == EEXIST && readSecret(file, secret))
            return secret;
        throw zid::IoError("cannot create " + file.string() + ": " + std::strerror(error));
    }
    return secret;
}

} // namespace skyloftball::server
