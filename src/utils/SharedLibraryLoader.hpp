#pragma once

// Finds a native library among the program's resources, copies it into a folder named after its
// CRC-32 and loads the copy; and detects, once per process, the platform the program runs on.
//
// The library's resource name is its platform file name (mapLibraryName: "libzid64.so" here,
// "zid64.dll" on 64-bit Windows). The places tried, in order, each in a folder that the loader
// creates with mode 0700 (`<crc>` is the CRC text of the stored library):
//   1. <temporary directory>/morvex<user name>/<crc>/<file>
//   2. <temporary directory>/<crc>XXXXXX/<file>, a fresh private folder made by mkdtemp
//   3. <home directory>/.morvex/<crc>/<file>
//   4. <working directory>/.temp/<crc>/<file>
//   5. <library search path>/<file>, loaded as it is when it exists (no copy, no checks)
// At places 1 to 4 a folder is used only when it belongs to the effective user, is not writable by
// group or others and is not reached through a link (the base directory itself, such as /tmp, is
// taken as given); a library file that is a link makes the place fail. An existing copy is reused
// only when its bytes equal the stored library in full and it belongs to the user and is not
// writable by others; otherwise a new copy is written to a temporary file in the same folder and
// renamed into place, so a copy that another running program has mapped is never changed in place.
// The first place where the copy is written or reused and then loaded wins; failures of places 2 to
// 4 are not reported, and when everything fails the error carries place 1's failure as its cause.
//
// Platform values (operating system and processor names, temporary directory, user name, home,
// library search path) come from SystemProperties at the moment of use; detection is the pure
// function detectPlatform, applied once per process to those values.
//
// Threads: load, isLoaded and setLoaded take one class-wide re-entrant lock (ZidNativesLoader
// takes its own lock first). Within one process no two loads extract at the same time. Loaded
// libraries are never unloaded.

#include "utils/Architecture.hpp"
#include "utils/Os.hpp"
#include "utils/Streams.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zid
{

class SharedLibraryLoader
{
public:
    // The detected platform.
    struct Platform
    {
        Os os;
        Architecture architecture;
        Bitness bitness;
    };

    // One extraction target: `fileName` in the folders `folders` ('/'-separated, created 0700 and
    // checked) below the existing directory `base`.
    struct Place
    {
        std::string base;
        std::string folders;
        std::string fileName;

        // base + "/" + folders + "/" + fileName, made absolute against the working directory.
        std::string absolutePath() const;
    };

    // A loader over the program's resources (zid::EmbeddedResources).
    SharedLibraryLoader() = default;

    // The platform for the given names: case-sensitive tests of the operating system's name
    // ("Windows", "Linux", "Mac"), of the processor's name ("arm"/"aarch64", "riscv", "loongarch"
    // prefixes; "64", "armv8", "128" for the word size), then an Android runtime name or an iOS
    // runtime (or an unknown system) forcing 32-bit x86. Absent names count as empty.
    static Platform detectPlatform(std::optional<std::string_view> osName,
                                   std::optional<std::string_view> archName,
                                   std::optional<std::string_view> runtimeName, bool isIos) noexcept;

    // The platform of this process, detected at first use from SystemProperties.
    static Os os();
    static Architecture architecture();
    static Bitness bitness();

    // Loads the library with the base name `libraryName` once per process; nothing on IOS. Throws
    // SharedLibraryLoadRuntimeException "Couldn't load shared library '" + file name +
    // "' for target: " + target (see targetName), with the failure as its cause.
    void load(std::string_view libraryName);

    // The platform file name of a base name on this platform, or on the given one: the base name on
    // Android, else prefix + name + architecture suffix + bitness suffix + "." + extension.
    std::string mapLibraryName(std::string_view libraryName) const;
    static std::string mapLibraryName(std::string_view libraryName, Os os, Architecture architecture,
                                      Bitness bitness);

    // "Android" on Android, else osName + ", " + architecture name + ", " + bitness digits + "-bit".
    static std::string targetName(Os os, Architecture architecture, Bitness bitness, std::string_view osName);

    // The CRC-32 of the stream's bytes as lower-case hexadecimal without leading zeros ("0" for an
    // empty stream). A read failure ends the reading silently. Closes the stream.
    static std::string crc(std::unique_ptr<InputStream> stream);

    // Whether the base name has been loaded; under the class-wide lock.
    static bool isLoaded(std::string_view libraryName);
    // Records the base name as loaded; under the class-wide lock.
    static void setLoaded(std::string_view libraryName);
    // The dlopen handle of a library loaded by load, or null.
    static void* getLibraryHandle(std::string_view libraryName);

    // The steps of a load, public for tests; callers use load.

    // A stream over the resource "/" + path. Throws SharedLibraryLoadRuntimeException
    // "Unable to read file for extraction: " + path when there is none.
    std::unique_ptr<InputStream> readFile(std::string_view path) const;
    // Tries the places in order; returns the handle of the loaded library. Throws readFile's error,
    // place 5's failure, or SharedLibraryLoadRuntimeException "No place could take <file>; tried:"
    // followed by one line for each place tried: its path and the reason it failed.
    void* loadFile(std::string_view sourcePath);
    // One place: extracts and loads. Returns the failure, or null with `handle` set on success.
    std::exception_ptr loadFile(std::string_view sourcePath, std::string_view sourceCrc, const Place& place,
                                void*& handle);
    // Makes sure the place holds the library: reuses an equal copy or writes a new one. Returns the
    // absolute path of the copy. Throws readFile's error, or SharedLibraryLoadRuntimeException
    // "Error extracting file: " + sourcePath + "\nTo: " + absolute path with the failure as cause.
    std::string extractFile(std::string_view sourcePath, std::string_view sourceCrc, const Place& place);

    // Closes, ignoring any failure.
    static void closeQuietly(Closeable* closeable) noexcept;
};

} // namespace zid
