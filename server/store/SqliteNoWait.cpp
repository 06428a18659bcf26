#include "store/SqliteNoWait.hpp"

#include "store/Store.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace skyloftball::server
{
namespace
{

constexpr const char* NAME = "skyloftball-nowait";

thread_local bool refused = false;

sqlite3_vfs* systemVfs = nullptr;

// Reads of the file go to the system layer (neither the database nor its log).
constexpr int PASS_ON = -1;
// Every read of the file is refused (its descriptor could not be found).
constexpr int REFUSE = -2;

// The layer's file: the descriptor its reads use (the system layer's own, or PASS_ON, REFUSE),
// then the system layer's file.
struct File
{
    sqlite3_file base;
    int fd;

    sqlite3_file* real() noexcept { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

File& of(sqlite3_file* file) noexcept
{
    return *reinterpret_cast<File*>(file);
}

const sqlite3_io_methods& realMethods(sqlite3_file* file) noexcept
{
    return *of(file).real()->pMethods;
}

int closeFile(sqlite3_file* file)
{
    return realMethods(file).xClose(of(file).real());
}

// As the system layer reads: the whole range, or what the file holds with the rest zeroed and
// SQLITE_IOERR_SHORT_READ; but only from pages already in memory.
int readFile(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    File& f = of(file);
    if (f.fd == PASS_ON)
    {
        return realMethods(file).xRead(f.real(), buffer, amount, offset);
    }
    if (f.fd == REFUSE)
    {
        refused = true;
        return SQLITE_IOERR_READ;
    }
    char* at = static_cast<char*>(buffer);
    size_t left = static_cast<size_t>(amount);
    while (left > 0)
    {
        iovec part{at, left};
        const ssize_t got = ::preadv2(f.fd, &part, 1, offset, RWF_NOWAIT);
        if (got < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            // EAGAIN: not in memory; EOPNOTSUPP: a file system that cannot tell. Either way the
            // read would wait.
            refused = true;
            return SQLITE_IOERR_READ;
        }
        if (got == 0)
        {
            std::memset(at, 0, left);
            return SQLITE_IOERR_SHORT_READ;
        }
        at += got;
        left -= static_cast<size_t>(got);
        offset += got;
    }
    return SQLITE_OK;
}

int writeFile(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    return realMethods(file).xWrite(of(file).real(), data, amount, offset);
}
int truncateFile(sqlite3_file* file, sqlite3_int64 size)
{
    return realMethods(file).xTruncate(of(file).real(), size);
}
int syncFile(sqlite3_file* file, int flags)
{
    return realMethods(file).xSync(of(file).real(), flags);
}
int fileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return realMethods(file).xFileSize(of(file).real(), size);
}
int lockFile(sqlite3_file* file, int level)
{
    return realMethods(file).xLock(of(file).real(), level);
}
int unlockFile(sqlite3_file* file, int level)
{
    return realMethods(file).xUnlock(of(file).real(), level);
}
int checkReserved(sqlite3_file* file, int* reserved)
{
    return realMethods(file).xCheckReservedLock(of(file).real(), reserved);
}
int fileControl(sqlite3_file* file, int op, void* arg)
{
    return realMethods(file).xFileControl(of(file).real(), op, arg);
}
int sectorSize(sqlite3_file* file)
{
    return realMethods(file).xSectorSize(of(file).real());
}
int deviceCharacteristics(sqlite3_file* file)
{
    return realMethods(file).xDeviceCharacteristics(of(file).real());
}
int shmMap(sqlite3_file* file, int region, int size, int extend, void volatile** at)
{
    return realMethods(file).xShmMap(of(file).real(), region, size, extend, at);
}
int shmLock(sqlite3_file* file, int offset, int n, int flags)
{
    return realMethods(file).xShmLock(of(file).real(), offset, n, flags);
}
void shmBarrier(sqlite3_file* file)
{
    realMethods(file).xShmBarrier(of(file).real());
}
int shmUnmap(sqlite3_file* file, int deleteFlag)
{
    return realMethods(file).xShmUnmap(of(file).real(), deleteFlag);
}
// No mapped pages: SQLite then reads through readFile.
int fetch(sqlite3_file*, sqlite3_int64, int, void** at)
{
    *at = nullptr;
    return SQLITE_OK;
}
int unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page)
{
    const sqlite3_io_methods& methods = realMethods(file);
    return methods.iVersion >= 3 ? methods.xUnfetch(of(file).real(), offset, page) : SQLITE_OK;
}

const sqlite3_io_methods METHODS = {
    3,
    &closeFile,
    &readFile,
    &writeFile,
    &truncateFile,
    &syncFile,
    &fileSize,
    &lockFile,
    &unlockFile,
    &checkReserved,
    &fileControl,
    &sectorSize,
    &deviceCharacteristics,
    &shmMap,
    &shmLock,
    &shmBarrier,
    &shmUnmap,
    &fetch,
    &unfetch,
};

// The system layer's descriptor of a file it opened. Its file record has begun with the methods,
// the layer, the record of the file's locks and the descriptor for as long as SQLite has had WAL
// mode; the descriptor found there is used only when it is one of the file at `name`.
// A descriptor of the layer's own is deliberately not opened: closing any descriptor of the
// database would drop every lock the process holds on it.
int descriptorOf(sqlite3_file* real, const char* name)
{
    struct Head
    {
        const sqlite3_io_methods* methods;
        sqlite3_vfs* vfs;
        void* inode;
        int fd;
    };
    if (static_cast<size_t>(systemVfs->szOsFile) < sizeof(Head) ||
        std::strncmp(systemVfs->zName, "unix", 4) != 0)
    {
        return REFUSE;
    }
    int fd = -1;
    std::memcpy(&fd, reinterpret_cast<const char*>(real) + offsetof(Head, fd), sizeof fd);
    struct stat held
    {
    };
    struct stat atName
    {
    };
    if (fd < 0 || ::fstat(fd, &held) != 0 || ::stat(name, &atName) != 0 || held.st_dev != atName.st_dev ||
        held.st_ino != atName.st_ino)
    {
        return REFUSE;
    }
    return fd;
}

int openFile(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    File& f = of(file);
    f.base.pMethods = nullptr;
    f.fd = PASS_ON;
    const int rc = systemVfs->xOpen(systemVfs, name, f.real(), flags, outFlags);
    if (f.real()->pMethods != nullptr)
    {
        // SQLite closes a file whose methods are set, even after a failed open.
        f.base.pMethods = &METHODS;
    }
    if (rc == SQLITE_OK && name != nullptr && (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL)) != 0)
    {
        f.fd = descriptorOf(f.real(), name);
    }
    return rc;
}

int deleteFile(sqlite3_vfs*, const char* name, int syncFolder)
{
    return systemVfs->xDelete(systemVfs, name, syncFolder);
}
int access(sqlite3_vfs*, const char* name, int flags, int* result)
{
    return systemVfs->xAccess(systemVfs, name, flags, result);
}
int fullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return systemVfs->xFullPathname(systemVfs, name, size, out);
}
void* dlOpen(sqlite3_vfs*, const char* name)
{
    return systemVfs->xDlOpen(systemVfs, name);
}
void dlError(sqlite3_vfs*, int size, char* message)
{
    systemVfs->xDlError(systemVfs, size, message);
}
void (*dlSym(sqlite3_vfs*, void* library, const char* symbol))(void)
{
    return systemVfs->xDlSym(systemVfs, library, symbol);
}
void dlClose(sqlite3_vfs*, void* library)
{
    systemVfs->xDlClose(systemVfs, library);
}
int randomness(sqlite3_vfs*, int size, char* out)
{
    return systemVfs->xRandomness(systemVfs, size, out);
}
// SQLite's retries of a busy log and its busy handler pause here: never, and the read counts as
// one that would have waited.
int sleep(sqlite3_vfs*, int)
{
    refused = true;
    return 0;
}
int currentTime(sqlite3_vfs*, double* now)
{
    return systemVfs->xCurrentTime(systemVfs, now);
}
int lastError(sqlite3_vfs*, int size, char* message)
{
    return systemVfs->xGetLastError(systemVfs, size, message);
}
int currentTimeInt64(sqlite3_vfs*, sqlite3_int64* now)
{
    return systemVfs->xCurrentTimeInt64(systemVfs, now);
}

sqlite3_vfs* registered()
{
    static sqlite3_vfs* const vfs = []() -> sqlite3_vfs*
    {
        systemVfs = sqlite3_vfs_find(nullptr);
        if (systemVfs == nullptr || systemVfs->iVersion < 2 || systemVfs->xCurrentTimeInt64 == nullptr)
        {
            return nullptr;
        }
        static sqlite3_vfs layer{};
        layer.iVersion = 2;
        layer.szOsFile = static_cast<int>(sizeof(File)) + systemVfs->szOsFile;
        layer.mxPathname = systemVfs->mxPathname;
        layer.zName = NAME;
        layer.xOpen = &openFile;
        layer.xDelete = &deleteFile;
        layer.xAccess = &access;
        layer.xFullPathname = &fullPathname;
        layer.xDlOpen = &dlOpen;
        layer.xDlError = &dlError;
        layer.xDlSym = &dlSym;
        layer.xDlClose = &dlClose;
        layer.xRandomness = &randomness;
        layer.xSleep = &sleep;
        layer.xCurrentTime = &currentTime;
        layer.xGetLastError = &lastError;
        layer.xCurrentTimeInt64 = &currentTimeInt64;
        return sqlite3_vfs_register(&layer, 0) == SQLITE_OK ? &layer : nullptr;
    }();
    return vfs;
}

} // namespace

const char* noWaitVfsName()
{
    if (registered() == nullptr)
    {
        throw StoreError("Cannot register SQLite's file layer for reads that never wait");
    }
    return NAME;
}

bool readsWithoutWaitingWork(const char* file) noexcept
{
    // Asked of a file of our own beside it, on the same file system: a descriptor of the database
    // itself must not be closed here, since closing any descriptor of a file drops every lock the
    // process holds on it.
    std::string probe = std::string(file) + "-nowait-probe-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
    {
        return false;
    }
    ::unlink(probe.c_str());
    const char byte = 0;
    bool works = ::pwrite(fd, &byte, 1, 0) == 1;
    if (works)
    {
        char back = 1;
        iovec part{&back, 1};
        ssize_t got = -1;
        do
        {
            got = ::preadv2(fd, &part, 1, 0, RWF_NOWAIT);
        } while (got < 0 && errno == EINTR);
        // Just written, the page is in memory: EAGAIN still says the system can tell.
        works = got == 1 || (got < 0 && errno == EAGAIN);
    }
    ::close(fd);
    return works;
}

bool readWasRefused() noexcept
{
    return refused;
}

void clearRefusedRead() noexcept
{
    refused = false;
}

} // namespace skyloftball::server
