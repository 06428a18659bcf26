/*
 * Copies a native library from the program's embedded resources to disk and opens it with dlopen,
 * once per library name. load maps the name to a platform file name and, under one process-wide
 * lock, has loadFile try several places in order until one yields a handle. For each extraction
 * place extractFile walks through checked private folders, reuses a copy whose bytes match, or
 * writes a new one by way of a temporary file and a rename. Failures are collected as reasons and
 * end in a single exception. Android opens the library by name without extraction, and on iOS load
 * does nothing.
 */
#include "utils/SharedLibraryLoader.hpp"

#include "utils/EmbeddedResources.hpp"
#include "utils/Errors.hpp"
#include "utils/SharedLibraryLoadRuntimeException.hpp"
#include "utils/SystemProperties.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zlib.h>

namespace zid
{
namespace
{

constexpr int32_t CHUNK = 4096;

// The process-wide record of loaded libraries; the functions that use it take the lock first.
struct LoaderState
{
    // Recursive because load holds it while calling isLoaded and setLoaded, which lock it again; a
    // plain mutex would deadlock there.
    std::recursive_mutex lock;
    std::set<std::string, std::less<>> loadedLibraries;
    // Keyed by the library name as passed to load, not by the mapped file name. A name recorded
    // through setLoaded alone has no entry here, so its handle reads as null although isLoaded is
    // true.
    std::map<std::string, void*, std::less<>> handles;
};

LoaderState& state()
{
    // Built on first use, so a static initialiser elsewhere can load a library without depending
    // on initialisation order.
    static LoaderState instance;
    return instance;
}

const SharedLibraryLoader::Platform& platform()
{
    // A function-local static: initialised once, safely when first reached from two threads.
    static const SharedLibraryLoader::Platform detected = []
    {
        const auto osName = SystemProperties::get(SystemProperties::OS_NAME);
        const auto archName = SystemProperties::get(SystemProperties::OS_ARCH);
        const auto runtimeName = SystemProperties::get(SystemProperties::RUNTIME_NAME);
        // The iOS flag is passed as false, so iOS results here only when the system name matches
        // none of the known ones.
        return SharedLibraryLoader::detectPlatform(osName, archName, runtimeName, false);
    }();
    return detected;
}

std::string errnoText(int error)
{
    return std::strerror(error);
}

// A stream over bytes that outlive it (the program's stored resources).
class ResourceInputStream final : public InputStream
{
public:
    explicit ResourceInputStream(std::span<const uint8_t> data) noexcept : bytes(data) {}

    int32_t read(uint8_t* buffer, int32_t offset, int32_t length) override
    {
        if (offset < 0 || length < 0)
        {
            throw IndexError("offset and length can't be < 0: " + std::to_string(offset) + ", " +
                             std::to_string(length));
        }
        // A zero-length request is answered before the end check, so it returns 0 even when the
        // stream is exhausted.
        if (length == 0)
        {
            return 0;
        }
        if (position >= bytes.size())
        {
            return -1;
        }
        // The count never exceeds length, so the cast back to int32_t cannot overflow. With 10
        // bytes, position 8 and length 4096 it is 2, and the next call returns -1.
        const size_t count = std::min(static_cast<size_t>(length), bytes.size() - position);
        std::memcpy(buffer + offset, bytes.data() + position, count);
        position += count;
        return static_cast<int32_t>(count);
    }

private:
    std::span<const uint8_t> bytes;
    size_t position = 0;
};

// A file descriptor closed when it goes out of scope.
class UniqueFd
{
public:
    // A negative descriptor stands for owning nothing, and reset then does nothing.
    explicit UniqueFd(int descriptor = -1) noexcept : fd(descriptor) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    // The source is left with -1, so exactly one object closes the descriptor.
    UniqueFd(UniqueFd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        // Without this test a self-move would close the descriptor that is meant to be kept.
        if (this != &other)
        {
            reset();
            fd = std::exchange(other.fd, -1);
        }
        return *this;
    }

    int get() const noexcept { return fd; }
    bool valid() const noexcept { return fd >= 0; }
    void reset() noexcept
    {
        if (fd >= 0)
        {
            ::close(fd);
            fd = -1;
        }
    }
    // Closes and reports the outcome (a failed close of a written file means lost data).
    int close() noexcept
    {
        const int result = ::close(fd);
        // Forgotten even when the close failed: the number may already belong to a file opened
        // elsewhere, and the destructor must not close that one.
        fd = -1;
        return result;
    }

private:
    int fd;
};

std::string workingDirectory()
{
    std::vector<char> buffer(1024);
    while (getcwd(buffer.data(), buffer.size()) == nullptr)
    {
        // ERANGE means the buffer is too small, so it doubles from 1024 to 2048 and so on; other
        // errors would not go away by retrying.
        if (errno != ERANGE)
        {
            throw IoError("Couldn't read the working directory: " + errnoText(errno));
        }
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string absolute(const std::string& path)
{
    if (!path.empty() && path.front() == '/')
    {
        return path;
    }
    // The parts are joined as text: links, "." and ".." are not resolved. A relative path needs
    // the working directory, so this can throw IoError.
    return workingDirectory() + "/" + path;
}

std::vector<std::string> splitFolders(std::string_view folders)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // The bound includes the size itself; a last part without a slash ends there, and start then
    // becomes size + 1 and stops the loop. Empty parts are dropped, so "a//b/" gives "a" and "b",
    // and an empty text gives no parts.
    while (start <= folders.size())
    {
        const size_t end = std::min(folders.find('/', start), folders.size());
        if (end > start)
        {
            parts.emplace_back(folders.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

// Opens `base` and walks down `folders`, creating each missing one with mode 0700 and checking
// that each is a real folder (not a link), belongs to the effective user and cannot be written by
// group or others. Returns the innermost folder. Throws IoError naming the offending folder.
UniqueFd openPrivateFolders(const std::string& base, std::string_view folders)
{
    // The base must already exist and may itself be a link; the owner and permission checks begin
    // with the first folder below it.
    UniqueFd current(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current.valid())
    {
        throw IoError("Couldn't open folder " + base + ": " + errnoText(errno));
    }
    std::string path = base;
    for (const std::string& name : splitFolders(folders))
    {
        path += "/" + name;
        // These names would stay in the current folder or climb out of it, so the walk would no
        // longer go down one level per name.
        if (name == "." || name == "..")
        {
            throw IoError("Refusing the folder name " + path);
        }
        // A folder that already exists is no error, since another run may have made it; it goes
        // through the same checks below as a new one.
        if (::mkdirat(current.get(), name.c_str(), 0700) != 0 && errno != EEXIST)
        {
            throw IoError("Couldn't create folder " + path + ": " + errnoText(errno));
        }
        // Opened relative to the parent's descriptor, so the walk goes on from the folder that was
        // checked even if the path is renamed meanwhile.
        UniqueFd next(::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid())
        {
            // Saved at once, because building the message may change errno.
            const int error = errno;
            if (error == ELOOP)
            {
                throw IoError("Refusing to follow a link: " + path);
            }
            throw IoError("Couldn't open folder " + path + ": " + errnoText(error));
        }
        struct stat info
        {
        };
        // Inspects the open descriptor, not the path, so the answers concern the very folder the
        // next step enters.
        if (::fstat(next.get(), &info) != 0)
        {
            throw IoError("Couldn't inspect folder " + path + ": " + errnoText(errno));
        }
        if (info.st_uid != ::geteuid())
        {
            throw IoError("Folder belongs to another user: " + path);
        }
        if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        {
            throw IoError("Folder can be written by others: " + path);
        }
        // The move closes the parent's descriptor, so at most two folders are open at a time.
        current = std::move(next);
    }
    return current;
}

// Reads up to `length` bytes, retrying short reads; fewer only at the end of the file. -1 on error.
ssize_t readFully(int fd, uint8_t* buffer, size_t length)
{
    size_t done = 0;
    while (done < length)
    {
        const ssize_t n = ::read(fd, buffer + done, length - done);
        if (n < 0)
        {
            // EINTR means a signal interrupted the call before any byte was read, so the same read
            // is repeated.
            if (errno == EINTR)
            {
                continue;
            }
            return -1;
        }
        if (n == 0)
        {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// Whether an open existing copy may be reused: a regular file of the effective user that group
// and others cannot write, whose bytes equal the stream's in full.
bool isEqualTrustedCopy(int fd, InputStream& source)
{
    struct stat info
    {
    };
    // The type is checked before any reading, so a device or a pipe under the expected name is
    // turned down without being read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    {
        return false;
    }
    std::array<uint8_t, CHUNK> expected{};
    std::array<uint8_t, CHUNK> actual{};
    try
    {
        while (true)
        {
            const int32_t n = source.read(expected.data(), 0, CHUNK);
            if (n < 0)
            {
                // The source has ended, so the file must end here too. One more readable byte
                // means a longer file: 12 bytes on disk against a 10-byte library are not equal,
                // though the first 10 match.
                uint8_t extra = 0;
                return readFully(fd, &extra, 1) == 0;
            }
            // readFully gives -1 on an error and fewer bytes at an early end; both differ from n,
            // so a truncated copy counts as unequal before memcmp looks at stale buffer contents.
            if (readFully(fd, actual.data(), static_cast<size_t>(n)) != n ||
                std::memcmp(expected.data(), actual.data(), static_cast<size_t>(n)) != 0)
            {
                return false;
            }
        }
    }
    catch (const std::exception&)
    {
        // A source that cannot be read counts as unequal, which sends the caller on to write a new
        // copy.
        return false;
    }
}

void writeFully(int fd, const uint8_t* data, size_t length, const std::string& path)
{
    size_t done = 0;
    while (done < length)
    {
        // write may accept only part of the data, so each round goes on from the first byte not
        // yet written.
        const ssize_t n = ::write(fd, data + done, length - done);
        if (n < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            throw IoError("Couldn't write " + path + ": " + errnoText(errno));
        }
        done += static_cast<size_t>(n);
    }
}

// Writes the stream into a new file in `folder` and renames it to `fileName`, replacing whatever
// was there. The temporary file is removed when anything fails.
void writeCopy(int folder, const std::string& fileName, const std::string& absolutePath, InputStream& source)
{
    // Together with the process id it keeps temporary names apart between threads and between
    // processes, as in ".libx.so.4321.0.tmp"; atomic because it is shared by concurrent callers.
    static std::atomic<unsigned> counter{0};
    std::string tempName;
    UniqueFd out;
    // A name already taken leads to a new try with the next counter value, up to 100 times.
    for (int attempt = 0; attempt < 100 && !out.valid(); ++attempt)
    {
        tempName =
            "." + fileName + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
        // O_EXCL makes the call fail when the name exists, so the bytes go into a file created
        // here and not into one that was already there.
        out = UniqueFd(
            ::openat(folder, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
        // Other errors would repeat for each name. No descriptor is closed between the failed open
        // and the message below, so errno still holds the cause.
        if (!out.valid() && errno != EEXIST)
        {
            break;
        }
    }
    if (!out.valid())
    {
        throw IoError("Couldn't create a temporary file beside " + absolutePath + ": " + errnoText(errno));
    }
    try
    {
        std::array<uint8_t, CHUNK> chunk{};
        while (true)
        {
            const int32_t n = source.read(chunk.data(), 0, CHUNK);
            if (n < 0)
            {
                break;
            }
            writeFully(out.get(), chunk.data(), static_cast<size_t>(n), absolutePath);
        }
        // Closed before the rename, because a delayed write error can surface at close; the
        // incomplete file then never gets the final name.
        if (out.close() != 0)
        {
            throw IoError("Couldn't write " + absolutePath + ": " + errnoText(errno));
        }
        // Both names lie in the same folder, so the rename replaces the old file in one step.
        // Another process opening the name meets either the old copy or the complete new one.
        if (::renameat(folder, tempName.c_str(), folder, fileName.c_str()) != 0)
        {
            throw IoError("Couldn't rename the new copy to " + absolutePath + ": " + errnoText(errno));
        }
    }
    catch (...)
    {
        // Does nothing if close already ran. The unlink must follow on each failure, as the
        // temporary name is not used again.
        out.reset();
        ::unlinkat(folder, tempName.c_str(), 0);
        throw;
    }
}

void* openLibrary(const std::string& path)
{
    // RTLD_NOW resolves undefined symbols here, so a missing dependency fails the load instead of
    // a later call. RTLD_LOCAL keeps the library's symbols from serving libraries loaded
    // afterwards.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        // Read once into a variable, because dlerror clears the message and a second call would
        // return null.
        const char* error = ::dlerror();
        throw SharedLibraryLoadRuntimeException(error != nullptr ? std::string(error)
                                                                 : "Couldn't load " + path);
    }
    return handle;
}

bool fileExists(const std::string& path)
{
    struct stat info
    {
    };
    // Follows links and accepts folders too; a path that cannot be inspected, for instance for
    // lack of permission, counts as absent.
    return ::stat(path.c_str(), &info) == 0;
}

// Removes a fresh folder of place 2 and what the failed attempt left in it.
void removeFreshFolder(const std::string& folder, const std::string& fileName)
{
    ::unlink((folder + "/" + fileName).c_str());
    ::rmdir(folder.c_str());
}

} // namespace

std::string SharedLibraryLoader::Place::absolutePath() const
{
    // Base "/tmp", folders "a/b" and file "libx.so" give "/tmp/a/b/libx.so"; with no folders the
    // file lies directly in the base. A relative base can throw when the working directory is
    // unreadable.
    std::string path = absolute(base);
    if (!folders.empty())
    {
        path += "/" + folders;
    }
    return path + "/" + fileName;
}

SharedLibraryLoader::Platform SharedLibraryLoader::detectPlatform(std::optional<std::string_view> osName,
                                                                  std::optional<std::string_view> archName,
                                                                  std::optional<std::string_view> runtimeName,
                                                                  bool isIos) noexcept
{
    const std::string_view osText = osName.value_or(std::string_view());
    const std::string_view arch = archName.value_or(std::string_view());
    // These defaults stand for an absent or unknown architecture text, so "i386" ends as 32-bit
    // x86 and "amd64" as 64-bit x86.
    Architecture architecture = Architecture::x86;
    Bitness bitness = Bitness::_32;
    std::optional<Os> os;

    // The search is case-sensitive and finds the word anywhere, so "Windows 10" and "Mac OS X"
    // match.
    if (osText.find("Windows") != std::string_view::npos)
    {
        os = Os::Windows;
    }
    else if (osText.find("Linux") != std::string_view::npos)
    {
        os = Os::Linux;
    }
    else if (osText.find("Mac") != std::string_view::npos)
    {
        os = Os::MacOsX;
    }

    if (arch.starts_with("arm") || arch.starts_with("aarch64"))
    {
        architecture = Architecture::ARM;
    }
    else if (arch.starts_with("riscv"))
    {
        architecture = Architecture::RISCV;
    }
    else if (arch.starts_with("loongarch"))
    {
        architecture = Architecture::LOONGARCH;
    }

    // "aarch64" and "riscv64" match by their digits. A name beginning with "armv8" counts as
    // 64-bit even without them, so "armv8l" does too.
    if (arch.find("64") != std::string_view::npos || arch.starts_with("armv8"))
    {
        bitness = Bitness::_64;
    }
    else if (arch.find("128") != std::string_view::npos)
    {
        bitness = Bitness::_128;
    }

    // Comes after the system name test because it must override it: an Android system may also
    // report "Linux". Architecture and bitness are set to fixed values, which mapLibraryName and
    // targetName do not read for Android.
    if (runtimeName && runtimeName->find("Android Runtime") != std::string_view::npos)
    {
        os = Os::Android;
        bitness = Bitness::_32;
        architecture = Architecture::x86;
    }

    // A system that was not recognised is treated as iOS, for which load returns without loading.
    // The flag is tested last and so wins over the other findings.
    if (isIos || !os)
    {
        os = Os::IOS;
        bitness = Bitness::_32;
        architecture = Architecture::x86;
    }
    return Platform{*os, architecture, bitness};
}

Os SharedLibraryLoader::os()
{
    return platform().os;
}

Architecture SharedLibraryLoader::architecture()
{
    return platform().architecture;
}

Bitness SharedLibraryLoader::bitness()
{
    return platform().bitness;
}

std::string SharedLibraryLoader::mapLibraryName(std::string_view libraryName) const
{
    const Platform& p = platform();
    return mapLibraryName(libraryName, p.os, p.architecture, p.bitness);
}

std::string SharedLibraryLoader::mapLibraryName(std::string_view libraryName, Os os,
                                                Architecture architecture, Bitness bitness)
{
    // The name goes to dlopen unchanged, without the prefix, suffixes and extension that the other
    // systems get.
    if (os == Os::Android)
    {
        return std::string(libraryName);
    }
    std::string name;
    name.append(libPrefix(os)).append(libraryName).append(toSuffix(architecture)).append(toSuffix(bitness));
    name.append(".").append(libExtension(os));
    return name;
}

std::string SharedLibraryLoader::targetName(Os os, Architecture architecture, Bitness bitness,
                                            std::string_view osName)
{
    if (os == Os::Android)
    {
        return "Android";
    }
    std::string target(osName);
    target.append(", ").append(toString(architecture)).append(", ").append(digits(bitness)).append("-bit");
    return target;
}

std::string SharedLibraryLoader::crc(std::unique_ptr<InputStream> stream)
{
    // The starting value zlib defines for an empty input, which is 0. A null stream therefore
    // yields "0".
    uLong value = ::crc32(0L, Z_NULL, 0);
    if (stream != nullptr)
    {
        std::array<uint8_t, CHUNK> chunk{};
        try
        {
            while (true)
            {
                const int32_t n = stream->read(chunk.data(), 0, CHUNK);
                if (n < 0)
                {
                    break;
                }
                value = ::crc32(value, chunk.data(), static_cast<uInt>(n));
            }
        }
        catch (const std::exception&)
        {
            // A read failure ends the reading; the CRC of what was read stands.
        }
        closeQuietly(stream.get());
    }
    // The value is written in lower-case hexadecimal without leading zeros, so 0x00000A1B becomes
    // "a1b". A 32-bit value needs at most 8 digits, so the conversion cannot run out of room.
    std::array<char, 16> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(),
                                      static_cast<uint32_t>(value & 0xFFFFFFFFu), 16);
    return std::string(digits.data(), result.ptr);
}

bool SharedLibraryLoader::isLoaded(std::string_view libraryName)
{
    LoaderState& s = state();
    const std::lock_guard<std::recursive_mutex> guard(s.lock);
    return s.loadedLibraries.find(libraryName) != s.loadedLibraries.end();
}

void SharedLibraryLoader::setLoaded(std::string_view libraryName)
{
    LoaderState& s = state();
    const std::lock_guard<std::recursive_mutex> guard(s.lock);
    // A name that is already present is left as it is, so repeated calls do no harm.
    s.loadedLibraries.emplace(libraryName);
}

void* SharedLibraryLoader::getLibraryHandle(std::string_view libraryName)
{
    LoaderState& s = state();
    const std::lock_guard<std::recursive_mutex> guard(s.lock);
    const auto it = s.handles.find(libraryName);
    // Null means that load has not stored a handle under this name.
    return it != s.handles.end() ? it->second : nullptr;
}

void SharedLibraryLoader::closeQuietly(Closeable* closeable) noexcept
{
    if (closeable == nullptr)
    {
        return;
    }
    try
    {
        // An exception leaving this noexcept function would end the program, so whatever close
        // throws is swallowed below.
        closeable->close();
    }
    catch (...)
    {
        // Ignored by design: the stream has been read.
    }
}

std::unique_ptr<InputStream> SharedLibraryLoader::readFile(std::string_view path) const
{
    // The resource "/" + path, at the root of the resources, whose names carry no leading "/".
    const auto bytes = EmbeddedResources::find(path);
    // An absent resource is an error here, so callers never receive a null stream.
    if (!bytes)
    {
        throw SharedLibraryLoadRuntimeException("Unable to read file for extraction: " + std::string(path));
    }
    return std::make_unique<ResourceInputStream>(*bytes);
}

void SharedLibraryLoader::load(std::string_view libraryName)
{
    // Leaves before anything is recorded, so isLoaded stays false for the name on iOS.
    if (os() == Os::IOS)
    {
        return;
    }
    LoaderState& s = state();
    // Held through extraction and dlopen: a second thread asking for the same library waits, then
    // finds it loaded and returns.
    const std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (isLoaded(libraryName))
    {
        return;
    }
    const std::string platformName = mapLibraryName(libraryName);
    try
    {
        void* handle = os() == Os::Android ? openLibrary(platformName) : loadFile(platformName);
        // Recorded after the open succeeded, so a failed attempt leaves the name unloaded and a
        // later call tries again.
        setLoaded(libraryName);
        s.handles[std::string(libraryName)] = handle;
    }
    catch (...)
    {
        const std::string target =
            targetName(os(), architecture(), bitness(), SystemProperties::get(SystemProperties::OS_NAME, ""));
        // The original error stays attached as the cause, while the message names the file and the
        // platform.
        throw SharedLibraryLoadRuntimeException("Couldn't load shared library '" + platformName +
                                                    "' for target: " + target,
                                                std::current_exception());
    }
}

namespace
{

// The innermost message of a failure: what went wrong, without the layers that name the step.
std::string reasonOf(const std::exception_ptr& failure)
{
    std::exception_ptr at = failure;
    std::string reason;
    while (at != nullptr)
    {
        try
        {
            // Rethrowing is the way to look inside an exception_ptr. Each layer overwrites reason,
            // so an extraction error caused by "Folder belongs to another user: /tmp/x" ends as
            // that inner text.
            std::rethrow_exception(at);
        }
        catch (const Error& e)
        {
            reason = e.what();
            at = e.cause();
        }
        catch (const std::exception& e)
        {
            reason = e.what();
            at = nullptr;
        }
        catch (...)
        {
            reason = "unknown failure";
            at = nullptr;
        }
    }
    return reason;
}

std::string placePath(const SharedLibraryLoader::Place& place)
{
    try
    {
        return place.absolutePath();
    }
    catch (const std::exception&)
    {
        // The path goes into an error message, so a working directory that cannot be read must not
        // replace the failure being reported; the unresolved parts serve instead.
        return place.base + "/" + place.folders + "/" + place.fileName;
    }
}

} // namespace

void* SharedLibraryLoader::loadFile(std::string_view sourcePath)
{
    // Computed once for all places. A missing resource throws here, before any folder is created.
    const std::string sourceCrc = crc(readFile(sourcePath));
    const size_t slash = sourcePath.rfind('/');
    // Without a slash the whole path is the file name; "natives/libx.so" gives "libx.so".
    const std::string fileName(slash == std::string_view::npos ? sourcePath : sourcePath.substr(slash + 1));
    void* handle = nullptr;
    // Every place tried and why it failed, one line each, for the one error raised when none takes
    // the library.
    std::string tried;
    const auto note = [&tried](const std::string& where, const std::string& reason)
    { tried += "\n\t" + where + ": " + reason; };
    // Turns one place into a yes or no: true means handle has been set by loadFile, false means
    // the reason has been added to the list.
    const auto attempt = [&](const Place& place)
    {
        const std::exception_ptr failure = loadFile(sourcePath, sourceCrc, place, handle);
        if (failure)
        {
            note(placePath(place), reasonOf(failure));
        }
        return !failure;
    };

    // Place 1: the per-user folder in the temporary directory.
    const std::optional<std::string> tempDir = SystemProperties::get(SystemProperties::TEMP_DIR);
    if (tempDir)
    {
        const std::string user = SystemProperties::get(SystemProperties::USER_NAME, "");
        // The user name keeps users of a shared temporary directory apart, and the CRC gives
        // different library contents different folders.
        if (attempt(Place{*tempDir, "morvex" + user + "/" + sourceCrc, fileName}))
        {
            return handle;
        }
    }
    else
    {
        note("the temporary directory", "none is set");
    }

    // Place 2: a fresh private folder in the temporary directory, its name beginning with the CRC.
    if (tempDir)
    {
        const std::string templateName = *tempDir + "/" + sourceCrc + "XXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs a writable copy;
        // templateName keeps the original text for the message. The folder is created with mode
        // 0700, which suits the checks in openPrivateFolders.
        std::string pattern = templateName;
        if (::mkdtemp(pattern.data()) != nullptr)
        {
            // Splits the new folder's own name from the path, because Place takes base and folders
            // apart: "/tmp/a1bQwErTy" gives "a1bQwErTy".
            const size_t cut = pattern.rfind('/');
            if (attempt(Place{*tempDir, pattern.substr(cut + 1), fileName}))
            {
                return handle;
            }
            // This folder has a new name on each run, so one left behind after a failure would not
            // be found and used again.
            removeFreshFolder(pattern, fileName);
        }
        else
        {
            note(templateName, "Couldn't create a fresh folder: " + errnoText(errno));
        }
    }

    // Place 3: the home folder.
    const std::string home = SystemProperties::get(SystemProperties::USER_HOME, "");
    // An empty home is skipped without an entry in the list of places tried.
    if (!home.empty() && attempt(Place{home, ".morvex/" + sourceCrc, fileName}))
    {
        return handle;
    }

    // Place 4: the working directory.
    try
    {
        // workingDirectory can throw while the Place is being built, before attempt starts and
        // could catch it; hence the surrounding try.
        if (attempt(Place{workingDirectory(), ".temp/" + sourceCrc, fileName}))
        {
            return handle;
        }
    }
    catch (const std::exception& e)
    {
        // No working directory: the place is skipped like any other failure of places 2 to 4.
        note("the working directory", e.what());
    }

    // Place 5: the library search path, taken whole as one folder; no copy and no checks.
    const std::string libraryPath = SystemProperties::get(SystemProperties::LIBRARY_PATH, "");
    if (!libraryPath.empty())
    {
        // Uses the full source path, not just the file name, so a library in a resource folder is
        // expected in the same folder here.
        const std::string file = libraryPath + "/" + std::string(sourcePath);
        if (fileExists(file))
        {
            // An open failure here leaves the function at once with dlopen's own message, without
            // the list of places tried.
            return openLibrary(absolute(file));
        }
        note(file, "not found");
    }

    throw SharedLibraryLoadRuntimeException("No place could take " + fileName + "; tried:" + tried);
}

// Returns the failure as a value instead of throwing, so the caller can go on to the next place.
// handle is assigned on success alone, and null is the sign of it.
std::exception_ptr SharedLibraryLoader::loadFile(std::string_view sourcePath, std::string_view sourceCrc,
                                                 const Place& place, void*& handle)
{
    try
    {
        handle = openLibrary(extractFile(sourcePath, sourceCrc, place));
        return nullptr;
    }
    catch (...)
    {
        return std::current_exception();
    }
}

std::string SharedLibraryLoader::extractFile(std::string_view sourcePath, std::string_view sourceCrc,
                                             const Place& place)
{
    // The folder names carry the CRC; reuse is decided on the full bytes, which a CRC cannot forge.
    static_cast<void>(sourceCrc);
    std::string target;
    // A relative base with no readable working directory must not end the method here: absolute
    // fails again below, where the error is wrapped with the source and target names.
    try
    {
        target = place.absolutePath();
    }
    catch (const std::exception&)
    {
        target = place.base + "/" + place.folders + "/" + place.fileName;
    }
    // Must be called inside a catch block, as it attaches the exception being handled as the
    // cause; outside one the cause would be null.
    const auto extractionError = [&]
    {
        return SharedLibraryLoadRuntimeException("Error extracting file: " + std::string(sourcePath) +
                                                     "\nTo: " + target,
                                                 std::current_exception());
    };

    UniqueFd folder;
    try
    {
        folder = openPrivateFolders(absolute(place.base), place.folders);
    }
    catch (...)
    {
        throw extractionError();
    }

    // O_NONBLOCK keeps the open from waiting when the name belongs to a pipe with no writer. A
    // missing file simply leaves existing invalid and leads to a new copy.
    UniqueFd existing(
        ::openat(folder.get(), place.fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!existing.valid() && errno == ELOOP)
    {
        // Thrown and caught on the spot so that extractionError finds a current exception to use
        // as the cause.
        try
        {
            throw IoError("Refusing to follow a link: " + target);
        }
        catch (...)
        {
            throw extractionError();
        }
    }
    if (existing.valid())
    {
        // The comparison consumes this stream, so writing a copy afterwards opens a second one
        // from the start.
        const std::unique_ptr<InputStream> source = readFile(sourcePath);
        const bool equal = isEqualTrustedCopy(existing.get(), *source);
        closeQuietly(source.get());
        existing.reset();
        // An equal copy is used as it stands. One that differs or fails the owner and permission
        // checks is replaced by the rename in writeCopy.
        if (equal)
        {
            return target;
        }
    }

    const std::unique_ptr<InputStream> source = readFile(sourcePath);
    try
    {
        writeCopy(folder.get(), place.fileName, target, *source);
    }
    catch (...)
    {
        // Closing handles its own exception inside closeQuietly, after which the write failure is
        // again the current one for extractionError.
        closeQuietly(source.get());
        throw extractionError();
    }
    closeQuietly(source.get());
    return target;
}

} // namespace zid
