/*
 * Tests how the loader picks a platform's library file name, extracts the embedded library to disk
 * and loads it. Table-driven tests cover platform detection, file names and CRC texts without
 * loading a library. The rest run in a fixture that points the temporary, home, working and search
 * folders at scratch ones, then spoil some of these places and check which one the library was
 * loaded from. The places are tried in a fixed order: a per-user folder in the temporary
 * directory, a fresh folder there, the home, the working directory, and last the library search
 * path. The loader's record of loaded base names lasts for the whole process, so tests that call
 * load use names of their own.
 */
#include "utils/SharedLibraryLoader.hpp"

#include "utils/EmbeddedResources.hpp"
#include "utils/Errors.hpp"
#include "utils/SharedLibraryLoadRuntimeException.hpp"
#include "utils/SystemProperties.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

namespace fs = std::filesystem;

// Platform detection and names.

struct DetectionCase
{
    // Becomes part of the generated test's name, so it must be unique within the table and hold
    // nothing but letters, digits and underscores.
    const char* name;
    const char* osName; // null: absent
    const char* archName;
    const char* runtimeName;
    bool isIos;
    Os os;
    Architecture architecture;
    Bitness bitness;
};

class PlatformDetection : public ::testing::TestWithParam<DetectionCase>
{
};

// Keeps an absent property apart from an empty one: null becomes nullopt, while "" would become a
// present, empty text.
std::optional<std::string_view> opt(const char* text)
{
    return text != nullptr ? std::optional<std::string_view>(text) : std::nullopt;
}

TEST_P(PlatformDetection, detectsOsArchitectureAndBitness)
{
    const DetectionCase& c = GetParam();
    const auto p =
        SharedLibraryLoader::detectPlatform(opt(c.osName), opt(c.archName), opt(c.runtimeName), c.isIos);
    EXPECT_EQ(p.os, c.os);
    EXPECT_EQ(p.architecture, c.architecture);
    EXPECT_EQ(p.bitness, c.bitness);
}

// Bitness follows from the architecture name: "riscv128" gives 128, "aarch64" gives 64, and
// "armv8l" gives 64 although it holds no "64", while "armv7l" gives 32. ARM is matched at the
// start of the name, so "xarm" stays x86. Android and iOS results are x86 and 32-bit whatever the
// architecture says, and an OS name that is absent or matches nothing ends up as iOS. Matching is
// case-sensitive, and Windows is tested before Linux.
INSTANTIATE_TEST_SUITE_P(
    SharedLibraryLoader, PlatformDetection,
    ::testing::Values(DetectionCase{"windowsAmd64", "Windows 10", "amd64", nullptr, false, Os::Windows,
                                    Architecture::x86, Bitness::_64},
                      DetectionCase{"windowsX86", "Windows 10", "x86", nullptr, false, Os::Windows,
                                    Architecture::x86, Bitness::_32},
                      DetectionCase{"linuxX86_64", "Linux", "x86_64", nullptr, false, Os::Linux,
                                    Architecture::x86, Bitness::_64},
                      DetectionCase{"linuxAarch64", "Linux", "aarch64", nullptr, false, Os::Linux,
                                    Architecture::ARM, Bitness::_64},
                      DetectionCase{"linuxArmv7", "Linux", "armv7l", nullptr, false, Os::Linux,
                                    Architecture::ARM, Bitness::_32},
                      DetectionCase{"linuxArmv8", "Linux", "armv8l", nullptr, false, Os::Linux,
                                    Architecture::ARM, Bitness::_64},
                      DetectionCase{"linuxArm64", "Linux", "arm64", nullptr, false, Os::Linux,
                                    Architecture::ARM, Bitness::_64},
                      DetectionCase{"linuxRiscv64", "Linux", "riscv64", nullptr, false, Os::Linux,
                                    Architecture::RISCV, Bitness::_64},
                      DetectionCase{"linuxLoongarch64", "Linux", "loongarch64", nullptr, false, Os::Linux,
                                    Architecture::LOONGARCH, Bitness::_64},
                      DetectionCase{"bitness128", "Linux", "riscv128", nullptr, false, Os::Linux,
                                    Architecture::RISCV, Bitness::_128},
                      DetectionCase{"macArm", "Mac OS X", "aarch64", nullptr, false, Os::MacOsX,
                                    Architecture::ARM, Bitness::_64},
                      DetectionCase{"windowsWinsOverLinux", "Windows Linux", "x86", nullptr, false,
                                    Os::Windows, Architecture::x86, Bitness::_32},
                      DetectionCase{"androidRuntime", "Linux", "aarch64", "Android Runtime", false,
                                    Os::Android, Architecture::x86, Bitness::_32},
                      DetectionCase{"otherRuntimeKeepsLinux", "Linux", "aarch64", "Some Runtime", false,
                                    Os::Linux, Architecture::ARM, Bitness::_64},
                      DetectionCase{"iosRuntime", "Mac OS X", "aarch64", nullptr, true, Os::IOS,
                                    Architecture::x86, Bitness::_32},
                      DetectionCase{"unknownOs", "FreeBSD", "amd64", nullptr, false, Os::IOS,
                                    Architecture::x86, Bitness::_32},
                      DetectionCase{"caseSensitiveOs", "windows", "amd64", nullptr, false, Os::IOS,
                                    Architecture::x86, Bitness::_32},
                      DetectionCase{"absentOs", nullptr, "amd64", nullptr, false, Os::IOS, Architecture::x86,
                                    Bitness::_32},
                      DetectionCase{"absentArch", "Linux", nullptr, nullptr, false, Os::Linux,
                                    Architecture::x86, Bitness::_32},
                      DetectionCase{"armMustBeAPrefix", "Linux", "xarm", nullptr, false, Os::Linux,
                                    Architecture::x86, Bitness::_32}),
    [](const ::testing::TestParamInfo<DetectionCase>& param) { return param.param.name; });

// One platform with the file name that base name "N" must map to and the target text used in error
// messages.
struct NameCase
{
    const char* name;
    Os os;
    Architecture architecture;
    Bitness bitness;
    const char* fileName;
    const char* target; // for the OS name "OSNAME"
};

class LibraryNames : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(LibraryNames, mapsTheBaseNameAndNamesTheTarget)
{
    const NameCase& c = GetParam();
    EXPECT_EQ(SharedLibraryLoader::mapLibraryName("N", c.os, c.architecture, c.bitness), c.fileName);
    EXPECT_EQ(SharedLibraryLoader::targetName(c.os, c.architecture, c.bitness, "OSNAME"), c.target);
}

// A name is prefix, base, architecture suffix, bitness suffix, a dot and the extension: "lib" +
// "N" + "arm" + "64" + "." + "so" gives "libNarm64.so". x86 and 32-bit add no suffix, so 32-bit
// Loongarch gives "libNloongarch.so". Android returns the base name as it is and has a target text
// without the OS name or sizes. iOS has neither prefix nor extension, which leaves "N." with its
// dot.
INSTANTIATE_TEST_SUITE_P(
    SharedLibraryLoader, LibraryNames,
    ::testing::Values(
        NameCase{"windows64", Os::Windows, Architecture::x86, Bitness::_64, "N64.dll", "OSNAME, x86, 64-bit"},
        NameCase{"windows32", Os::Windows, Architecture::x86, Bitness::_32, "N.dll", "OSNAME, x86, 32-bit"},
        NameCase{"linux64", Os::Linux, Architecture::x86, Bitness::_64, "libN64.so", "OSNAME, x86, 64-bit"},
        NameCase{"linuxArm64", Os::Linux, Architecture::ARM, Bitness::_64, "libNarm64.so",
                 "OSNAME, ARM, 64-bit"},
        NameCase{"linuxRiscv128", Os::Linux, Architecture::RISCV, Bitness::_128, "libNriscv128.so",
                 "OSNAME, RISCV, 128-bit"},
        NameCase{"linuxLoongarch32", Os::Linux, Architecture::LOONGARCH, Bitness::_32, "libNloongarch.so",
                 "OSNAME, LOONGARCH, 32-bit"},
        NameCase{"macArm64", Os::MacOsX, Architecture::ARM, Bitness::_64, "libNarm64.dylib",
                 "OSNAME, ARM, 64-bit"},
        NameCase{"android", Os::Android, Architecture::ARM, Bitness::_64, "N", "Android"},
        NameCase{"ios", Os::IOS, Architecture::x86, Bitness::_32, "N.", "OSNAME, x86, 32-bit"}),
    [](const ::testing::TestParamInfo<NameCase>& param) { return param.param.name; });

// Ties the loader's naming to the build: the macro holds the file name under which the library is
// embedded, and a mismatch would make the library impossible to find. The second check makes Linux
// a condition for this suite to pass.
TEST(SharedLibraryLoader, thisPlatformMapsZidToTheBuiltLibrary)
{
    EXPECT_EQ(SharedLibraryLoader().mapLibraryName("zid"), ZID_NATIVE_FILE_NAME);
    EXPECT_EQ(SharedLibraryLoader::os(), Os::Linux);
}

TEST(SharedLibraryLoader, osAndArchitectureTexts)
{
    // Android has a prefix and an extension here, although mapLibraryName does not apply them to
    // its names.
    const struct
    {
        Os os;
        std::string_view prefix;
        std::string_view extension;
        std::string_view name;
    } systems[] = {
        {Os::Windows, "", "dll", "Windows"},
        {Os::Linux, "lib", "so", "Linux"},
        {Os::MacOsX, "lib", "dylib", "MacOsX"},
        {Os::Android, "lib", "so", "Android"},
        {Os::IOS, "", "", "IOS"},
    };
    for (const auto& c : systems)
    {
        // Adds the row's name to a failure message, since the checks in this loop share the same
        // source lines.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(libPrefix(c.os), c.prefix);
        EXPECT_EQ(libExtension(c.os), c.extension);
        EXPECT_EQ(toString(c.os), c.name);
    }
    const struct
    {
        Architecture architecture;
        std::string_view suffix;
        std::string_view name;
    } architectures[] = {
        {Architecture::x86, "", "x86"},
        {Architecture::ARM, "arm", "ARM"},
        {Architecture::RISCV, "riscv", "RISCV"},
        {Architecture::LOONGARCH, "loongarch", "LOONGARCH"},
    };
    for (const auto& c : architectures)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toSuffix(c.architecture), c.suffix);
        EXPECT_EQ(toString(c.architecture), c.name);
    }
    const struct
    {
        Bitness bitness;
        std::string_view suffix;
        std::string_view digits;
    } sizes[] = {{Bitness::_32, "", "32"}, {Bitness::_64, "64", "64"}, {Bitness::_128, "128", "128"}};
    for (const auto& c : sizes)
    {
        SCOPED_TRACE(c.digits);
        EXPECT_EQ(toSuffix(c.bitness), c.suffix);
        EXPECT_EQ(digits(c.bitness), c.digits);
    }
}

// CRC text.

// Bytes, failing with an IoError after `failAfter` reads when that is >= 0; counts closes.
class TestStream final : public InputStream
{
public:
    // A negative failAfterReads means that no read fails. The counter behind closeCount belongs to
    // the caller and must outlive the stream.
    TestStream(std::string text, int failAfterReads, int* closeCount, bool throwOnClose = false)
        : bytes(std::move(text)), failAfter(failAfterReads), closes(closeCount), closeThrows(throwOnClose)
    {
    }
    int32_t read(uint8_t* buffer, int32_t offset, int32_t length) override
    {
        // The count is compared before it grows, so with failAfter 3 the reads numbered 0, 1 and 2
        // succeed and the fourth throws. With 0 the first read throws. With a negative value the
        // left side stops the test and reads is not counted.
        if (failAfter >= 0 && reads++ >= failAfter)
        {
            throw IoError("read failed");
        }
        if (position >= bytes.size())
        {
            // The end of the data is reported as -1, not as a read of 0 bytes. This comes after
            // the failure test, so a stream due to fail does so even at its end.
            return -1;
        }
        // Small reads, so that a failure can fall between chunks.
        const size_t n = std::min<size_t>({static_cast<size_t>(length), bytes.size() - position, 3});
        std::copy_n(bytes.data() + position, n, buffer + offset);
        position += n;
        return static_cast<int32_t>(n);
    }
    void close() override
    {
        // Counted before the throw, so that a failing close is still seen as an attempt.
        ++*closes;
        if (closeThrows)
        {
            throw IoError("close failed");
        }
    }

private:
    std::string bytes;
    size_t position = 0;
    int failAfter;
    int reads = 0;
    // Points to a counter in the test, because the stream is handed over as a unique_ptr and the
    // test keeps no access to it.
    int* closes;
    bool closeThrows;
};

struct CrcCase
{
    const char* name;
    const char* text;
    int failAfter;
    const char* crc;
};

class CrcText : public ::testing::TestWithParam<CrcCase>
{
};

// The stream must be closed exactly once, also when a read failed; a second close would make the
// count 2.
TEST_P(CrcText, isLowerCaseHexWithoutLeadingZerosAndClosesTheStream)
{
    const CrcCase& c = GetParam();
    int closes = 0;
    EXPECT_EQ(SharedLibraryLoader::crc(std::make_unique<TestStream>(c.text, c.failAfter, &closes)), c.crc);
    EXPECT_EQ(closes, 1);
}

// "cbf43926" is the standard CRC-32 check value for "123456789". Results are not padded to eight
// digits: "zid13" gives seven and "zid353" gives six, and no bytes at all give "0". A read failure
// raises no error but ends the sum early, so the text with "abc" at its end has the same CRC as
// the nine bytes before it.
INSTANTIATE_TEST_SUITE_P(SharedLibraryLoader, CrcText,
                         ::testing::Values(CrcCase{"checkValue", "123456789", -1, "cbf43926"},
                                           CrcCase{"empty", "", -1, "0"},
                                           CrcCase{"oneLeadingZero", "zid13", -1, "53db2a2"},
                                           CrcCase{"twoLeadingZeros", "zid353", -1, "d10205"},
                                           // 3 + 3 + 3 bytes read before the failure: "123456789".
                                           CrcCase{"failureKeepsWhatWasRead", "123456789abc", 3, "cbf43926"},
                                           CrcCase{"failureAtOnce", "123", 0, "0"}),
                         [](const ::testing::TestParamInfo<CrcCase>& param) { return param.param.name; });

TEST(SharedLibraryLoader, crcIgnoresAFailingClose)
{
    int closes = 0;
    // The stream delivers all its bytes and then throws from close; the CRC must still be returned
    // and the error must not reach the caller.
    EXPECT_EQ(SharedLibraryLoader::crc(std::make_unique<TestStream>("123456789", -1, &closes, true)),
              "cbf43926");
    EXPECT_EQ(closes, 1);
}

// Places, on a real library in scratch folders.

std::vector<uint8_t> bytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // The stream buffer iterators take the bytes raw, without skipping whitespace as formatted
    // reading would. A file that cannot be opened gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    // Makes missing parent folders as well, so tests can name a deep path such as place one
    // directly. Their modes come from the process's umask.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

const std::vector<uint8_t>& realLibrary()
{
    // Filled at the first call and kept for the whole run, so the tests share one copy. An empty
    // result means that the resource was not found, which the fixture's SetUp turns into a
    // failure.
    static const std::vector<uint8_t> bytes = []
    {
        const auto stored = EmbeddedResources::find(ZID_NATIVE_FILE_NAME);
        return stored ? std::vector<uint8_t>(stored->begin(), stored->end()) : std::vector<uint8_t>();
    }();
    return bytes;
}

// Registers the real library's bytes under another base name, so that tests can load (or fail to
// load) it without touching the process-wide record of "zid".
std::string registerCopyAs(const std::string& baseName)
{
    const std::string fileName = SharedLibraryLoader().mapLibraryName(baseName);
    EmbeddedResources::add(fileName, realLibrary());
    return fileName;
}

// Registers 1000 equal bytes under a base name. They do not begin with the ELF signature, so
// extraction and the CRC check work as usual but the platform refuses to load the file.
std::string registerBroken(const std::string& baseName)
{
    static const std::vector<uint8_t> garbage(1000, 0x5A);
    const std::string fileName = SharedLibraryLoader().mapLibraryName(baseName);
    EmbeddedResources::add(fileName, garbage);
    return fileName;
}

// The file a handle's copy of zid_copyFloats was loaded from.
std::string loadedFrom(void* handle)
{
    // The handle alone does not tell its file. The address of one of its functions does: dladdr
    // names the object that contains it, which shows the place the loader really used.
    void* symbol = dlsym(handle, "zid_copyFloats");
    Dl_info info{};
    if (symbol == nullptr || dladdr(symbol, &info) == 0 || info.dli_fname == nullptr)
    {
        // Equals no path, so a failed lookup makes the caller's comparison fail with a readable
        // text.
        return "<not found>";
    }
    return info.dli_fname;
}

ino_t inodeOf(const fs::path& path)
{
    // The word struct is required here, because the function named stat hides the type of the same
    // name.
    struct stat info
    {
    };
    // lstat looks at a link itself and not at its target. A path that cannot be examined gives 0.
    return lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

mode_t modeOf(const fs::path& path)
{
    struct stat info
    {
    };
    // The mask drops the file type and keeps the permission and special bits, so results compare
    // directly with octal modes such as 0700. A path that cannot be examined gives 0.
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

bool isRoot()
{
    // The effective user counts, as it decides whether chown to another user is allowed.
    return geteuid() == 0;
}

// Scratch temporary, home, working and library-search folders, set through SystemProperties and
// restored afterwards (the working directory too).
class LoaderPlaces : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without the embedded bytes, comparisons with the real library would say nothing, so each
        // test of the fixture stops here instead.
        ASSERT_FALSE(realLibrary().empty()) << "the library is not embedded in this program";
        // mkdtemp replaces the X characters in the buffer itself, so it needs a writable string,
        // and afterwards that string holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "zidloader-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        temp = root / "tmp";
        home = root / "home";
        work = root / "work";
        libraryPath = root / "libpath";
        for (const auto& dir : {temp, home, work, libraryPath})
        {
            fs::create_directory(dir);
        }
        // Saved before the change of directory; TearDown takes an empty value as a sign that SetUp
        // stopped earlier and the directory was not changed.
        savedWorkingDirectory = fs::current_path();
        fs::current_path(work);
        // From here on the loader sees the scratch folders in place of the real ones. The fixed
        // user name matters too, as it is part of the folder name in place one.
        overrides.push_back(
            std::make_unique<SystemProperties::Override>(SystemProperties::TEMP_DIR, temp.string()));
        overrides.push_back(
            std::make_unique<SystemProperties::Override>(SystemProperties::USER_HOME, home.string()));
        overrides.push_back(
            std::make_unique<SystemProperties::Override>(SystemProperties::USER_NAME, "tester"));
        overrides.push_back(std::make_unique<SystemProperties::Override>(SystemProperties::LIBRARY_PATH,
                                                                         libraryPath.string()));
        crc = SharedLibraryLoader::crc(SharedLibraryLoader().readFile(fileName));
        placeOne = temp / ("morvextester/" + crc) / fileName;
    }

    void TearDown() override
    {
        overrides.clear();
        if (!savedWorkingDirectory.empty())
        {
            // The process leaves the scratch work folder before that folder is deleted below.
            fs::current_path(savedWorkingDirectory);
        }
        if (!root.empty())
        {
            // With an error_code, a failed removal is stored and not thrown, so cleaning up cannot
            // fail a test that passed.
            std::error_code ignored;
            fs::remove_all(root, ignored);
        }
    }

    // Makes places 1 to 4 fail: the temporary directory and the home are files, and ".temp" in the
    // working directory is a file too.
    void breakPlacesOneToFour()
    {
        // A path below a regular file fails with "Not a directory" for each user, even root, whom
        // permission bits would not stop. Places one and two share the temporary directory, so one
        // setting breaks both; place three uses the home and place four the ".temp" file.
        writeBytes(root / "notadir", {1});
        writeBytes(work / ".temp", {1});
        overrides.push_back(std::make_unique<SystemProperties::Override>(SystemProperties::TEMP_DIR,
                                                                         (root / "notadir").string()));
        overrides.push_back(std::make_unique<SystemProperties::Override>(SystemProperties::USER_HOME,
                                                                         (root / "notadir").string()));
    }

    // The fresh folders of place 2 in the temporary directory.
    std::vector<fs::path> placeTwoFolders() const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(temp))
        {
            const std::string name = entry.path().filename().string();
            // A fresh folder's name is the CRC followed by random characters. The CRC is made of
            // hex digits, so "morvextester", which begins with "m", does not match.
            if (name.rfind(crc, 0) == 0)
            {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    // Set when the fixture is constructed, so it is ready for SetUp, which derives crc and
    // placeOne from it.
    const std::string fileName = ZID_NATIVE_FILE_NAME;
    fs::path root, temp, home, work, libraryPath, placeOne, savedWorkingDirectory;
    std::string crc;
    std::vector<std::unique_ptr<SystemProperties::Override>> overrides;
};

TEST_F(LoaderPlaces, extractsToPlaceOneAndLoadsTheCopy)
{
    void* handle = SharedLibraryLoader().loadFile(fileName);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(loadedFrom(handle), placeOne.string());
    EXPECT_EQ(bytesOf(placeOne), realLibrary());
    // The two folders must give group and others no rights at all (mask 0077), while the file
    // itself must just not be writable by them (mask 0022).
    EXPECT_EQ(modeOf(temp / "morvextester") & 0077, 0u);
    EXPECT_EQ(modeOf(placeOne.parent_path()) & 0077, 0u);
    EXPECT_EQ(modeOf(placeOne) & 0022, 0u);
    // Nothing but the copy is left in its folder (no temporary file).
    EXPECT_EQ(std::distance(fs::directory_iterator(placeOne.parent_path()), fs::directory_iterator()), 1);
    // A success in place one must not leave a fresh folder from place two behind.
    EXPECT_TRUE(placeTwoFolders().empty());

    // The loaded copy's operations work.
    auto copyFloats =
        reinterpret_cast<void (*)(const float*, int32_t, void*, int32_t)>(dlsym(handle, "zid_copyFloats"));
    ASSERT_NE(copyFloats, nullptr);
    const float src[] = {1.0f, 2.0f, 3.0f};
    float dst[2] = {0, 0};
    // Starts one float into src and copies two, so 2 and 3 arrive and the 1 is left out.
    copyFloats(src, 1, dst, 2);
    EXPECT_EQ(dst[0], 2.0f);
    EXPECT_EQ(dst[1], 3.0f);
}

TEST_F(LoaderPlaces, reusesAnEqualCopyWithoutRewritingIt)
{
    writeBytes(placeOne, realLibrary());
    // Leaves no write bit for group or others, since a copy with one would be replaced even if its
    // bytes were equal.
    fs::permissions(placeOne, fs::perms::owner_read);
    // A modification time far in the past shows a rewrite in place, and the inode number shows a
    // replacement by a new file. Both must be unchanged after the load.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, placeOne.c_str(), old, 0), 0);
    const ino_t inode = inodeOf(placeOne);

    void* handle = SharedLibraryLoader().loadFile(fileName);
    EXPECT_EQ(loadedFrom(handle), placeOne.string());
    EXPECT_EQ(inodeOf(placeOne), inode);
    struct stat info
    {
    };
    ASSERT_EQ(stat(placeOne.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1000000000);
}

struct StaleCopyCase
{
    // Names the generated test. The bytes from make and the mode below together form the old copy,
    // so a row can be wrong in its contents, its permissions or both.
    const char* name;
    // Makes the stale copy from the real bytes.
    std::vector<uint8_t> (*make)(const std::vector<uint8_t>&);
    mode_t mode;
};

class LoaderStaleCopy : public LoaderPlaces, public ::testing::WithParamInterface<StaleCopyCase>
{
};

TEST_P(LoaderStaleCopy, isReplacedByANewFileAndLoaded)
{
    writeBytes(placeOne, GetParam().make(realLibrary()));
    // Set by chmod after writing, because the mode of a newly created file is narrowed by the
    // umask, which would normally remove the write bits some rows need.
    ASSERT_EQ(chmod(placeOne.c_str(), GetParam().mode), 0);
    // The hard link keeps the old file alive after its first name is taken over. Its bytes can
    // still be read, and its inode number cannot be given to the new file, which the inode
    // comparison below relies on.
    const fs::path witness = root / "old-copy";
    ASSERT_EQ(link(placeOne.c_str(), witness.c_str()), 0) << "a second name for the old file";
    const std::vector<uint8_t> before = bytesOf(witness);

    void* handle = SharedLibraryLoader().loadFile(fileName);
    EXPECT_EQ(loadedFrom(handle), placeOne.string());
    EXPECT_EQ(bytesOf(placeOne), realLibrary());
    EXPECT_NE(inodeOf(placeOne), inodeOf(witness)) << "renamed into place, not rewritten";
    EXPECT_EQ(bytesOf(witness), before) << "the old file, which another program may map, is untouched";
    EXPECT_EQ(modeOf(placeOne) & 0022, 0u);
}

// The first four rows differ in content: half the length, one changed bit at the same length, one
// byte too many, and nothing at all. The one-bit row shows that comparing sizes is not enough. The
// last two have the right bytes and are replaced because of their mode alone.
INSTANTIATE_TEST_SUITE_P(
    SharedLibraryLoader, LoaderStaleCopy,
    ::testing::Values(
        StaleCopyCase{"truncated",
                      [](const std::vector<uint8_t>& b)
                      { return std::vector<uint8_t>(b.begin(), b.begin() + b.size() / 2); },
                      0600},
        StaleCopyCase{"oneByteDiffers",
                      [](const std::vector<uint8_t>& b)
                      {
                          auto c = b;
                          // Flipping a bit changes the byte whatever its value, which storing a
                          // constant would not ensure.
                          c[c.size() / 3] ^= 0x01;
                          return c;
                      },
                      0600},
        StaleCopyCase{"longer",
                      [](const std::vector<uint8_t>& b)
                      {
                          auto c = b;
                          c.push_back(0);
                          return c;
                      },
                      0600},
        StaleCopyCase{"empty", [](const std::vector<uint8_t>&) { return std::vector<uint8_t>(); }, 0600},
        // Equal bytes, but anyone could change them between the check and the load.
        StaleCopyCase{"equalButWritableByOthers", [](const std::vector<uint8_t>& b) { return b; }, 0666},
        StaleCopyCase{"equalButWritableByGroup", [](const std::vector<uint8_t>& b) { return b; }, 0620}),
    [](const ::testing::TestParamInfo<StaleCopyCase>& param) { return param.param.name; });

struct UntrustedFolderCase
{
    // Names the generated test; the fields below describe a folder that exists before the load and
    // that the loader must not use.
    const char* name;
    const char* folder; // below the temporary directory, "<crc>" standing for the CRC
    mode_t mode;
    bool otherOwner; // needs root
};

class LoaderUntrustedFolder : public LoaderPlaces, public ::testing::WithParamInterface<UntrustedFolderCase>
{
};

TEST_P(LoaderUntrustedFolder, isSkippedForTheNextPlace)
{
    const UntrustedFolderCase& c = GetParam();
    // Only root may give a folder to another user, so these rows are skipped, not failed, in an
    // ordinary run.
    if (c.otherOwner && !isRoot())
    {
        GTEST_SKIP() << "giving a folder to another user needs root";
    }
    std::string relative = c.folder;
    if (const size_t at = relative.find("<crc>"); at != std::string::npos)
    {
        // The 5 is the length of "<crc>". The real value is known only after SetUp has run, so the
        // table cannot hold it.
        relative.replace(at, 5, crc);
    }
    const fs::path folder = temp / relative;
    fs::create_directories(folder);
    // chmod sets the exact mode, which creating the folder would not, as the umask applies there.
    ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
    if (c.otherOwner)
    {
        ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    }

    void* handle = SharedLibraryLoader().loadFile(fileName);
    const auto fresh = placeTwoFolders();
    // One fresh folder shows that the loader went on to place two, and the path check below shows
    // that the library was loaded from it.
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(loadedFrom(handle), (fresh[0] / fileName).string());
    EXPECT_EQ(modeOf(fresh[0]), 0700u);
    EXPECT_FALSE(fs::exists(placeOne)) << "nothing written into the untrusted folder";
}

// The mode rows open the folder to others, to the group, or to both: 0703 lets others write but
// not the group, and 0770 the reverse. The owner rows use the private mode 0700, so the foreign
// owner is the one thing wrong. Both levels, the user folder and the CRC folder, are covered.
INSTANTIATE_TEST_SUITE_P(
    SharedLibraryLoader, LoaderUntrustedFolder,
    ::testing::Values(UntrustedFolderCase{"userFolderWritableByOthers", "morvextester", 0777, false},
                      UntrustedFolderCase{"userFolderWritableByGroup", "morvextester", 0770, false},
                      UntrustedFolderCase{"crcFolderWritableByOthers", "morvextester/<crc>", 0703, false},
                      UntrustedFolderCase{"userFolderOfAnotherUser", "morvextester", 0700, true},
                      UntrustedFolderCase{"crcFolderOfAnotherUser", "morvextester/<crc>", 0700, true}),
    [](const ::testing::TestParamInfo<UntrustedFolderCase>& param) { return param.param.name; });

TEST_F(LoaderPlaces, linkedLibraryFileIsRefused)
{
    const fs::path elsewhere = root / "elsewhere" / fileName;
    // The link's target holds the right bytes, so a check of the contents alone would accept it;
    // the load must move on because the file is a link.
    writeBytes(elsewhere, realLibrary());
    fs::create_directories(placeOne.parent_path());
    fs::create_symlink(elsewhere, placeOne);

    void* handle = SharedLibraryLoader().loadFile(fileName);
    const auto fresh = placeTwoFolders();
    ASSERT_EQ(fresh.size(), 1u) << "loaded from place 2";
    EXPECT_EQ(loadedFrom(handle), (fresh[0] / fileName).string());
    EXPECT_TRUE(fs::is_symlink(placeOne)) << "the link is left as it was";
}

TEST_F(LoaderPlaces, linkedFolderIsRefused)
{
    const fs::path elsewhere = root / "private";
    fs::create_directory(elsewhere);
    // The target is private and belongs to the user running the test, so it would be accepted as a
    // real folder. That leaves the link as the reason for the refusal.
    ASSERT_EQ(chmod(elsewhere.c_str(), 0700), 0);
    fs::create_directory_symlink(elsewhere, temp / "morvextester");

    void* handle = SharedLibraryLoader().loadFile(fileName);
    const auto fresh = placeTwoFolders();
    ASSERT_EQ(fresh.size(), 1u) << "loaded from place 2";
    EXPECT_EQ(loadedFrom(handle), (fresh[0] / fileName).string());
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing written through the link";
}

TEST_F(LoaderPlaces, homeFolderWhenTheTemporaryDirectoryCannotBeUsed)
{
    writeBytes(root / "notadir", {1});
    // A local override ends with the test body, before TearDown runs. It spoils places one and two
    // together, as both lie in the temporary directory.
    SystemProperties::Override brokenTemp(SystemProperties::TEMP_DIR, (root / "notadir").string());
    void* handle = SharedLibraryLoader().loadFile(fileName);
    // Place three has no user name in its path, since the home already belongs to one user.
    const fs::path expected = home / ".morvex" / crc / fileName;
    EXPECT_EQ(loadedFrom(handle), expected.string());
    EXPECT_EQ(modeOf(home / ".morvex") & 0077, 0u);
}

TEST_F(LoaderPlaces, workingDirectoryWhenHomeFailsToo)
{
    writeBytes(root / "notadir", {1});
    SystemProperties::Override brokenTemp(SystemProperties::TEMP_DIR, (root / "notadir").string());
    // With the home gone as well, the ".temp" folder in the working directory is next; the loader
    // makes it itself, as SetUp leaves that directory empty.
    SystemProperties::Override brokenHome(SystemProperties::USER_HOME, (root / "notadir").string());
    void* handle = SharedLibraryLoader().loadFile(fileName);
    EXPECT_EQ(loadedFrom(handle), (work / ".temp" / crc / fileName).string());
}

TEST_F(LoaderPlaces, librarySearchPathWhenEveryOtherPlaceFails)
{
    // The first four places must fail, because the search path is used last and the library there
    // would otherwise not be reached.
    breakPlacesOneToFour();
    const fs::path inSearchPath = libraryPath / fileName;
    writeBytes(inSearchPath, realLibrary());
    // Loaded as it is: no CRC test, so even a world-writable file (place 5 is taken as given).
    ASSERT_EQ(chmod(inSearchPath.c_str(), 0666), 0);
    void* handle = SharedLibraryLoader().loadFile(fileName);
    EXPECT_EQ(loadedFrom(handle), inSearchPath.string());
}

// What a load of `baseName` raised, or null.
std::exception_ptr loadError(const std::string& baseName)
{
    try
    {
        // Goes through load, which adds the "Couldn't load shared library" error around the
        // reason. Calling loadFile directly gives the reason without that layer.
        SharedLibraryLoader().load(baseName);
    }
    catch (...)
    {
        return std::current_exception();
    }
    return nullptr;
}

std::string couldNotLoad(const std::string& fileName)
{
    // Builds the expected outer message from the detected platform, so the tests hold on different
    // architectures.
    return "Couldn't load shared library '" + fileName + "' for target: " +
           SharedLibraryLoader::targetName(SharedLibraryLoader::os(), SharedLibraryLoader::architecture(),
                                           SharedLibraryLoader::bitness(),
                                           SystemProperties::get(SystemProperties::OS_NAME, ""));
}

// The parts of an engine error held in an exception_ptr ("<none>" type for anything else).
struct ErrorParts
{
    std::string type;
    std::string message;
    std::exception_ptr cause;
};

ErrorParts partsOf(const std::exception_ptr& error)
{
    if (error == nullptr)
    {
        // Rethrowing a null exception_ptr is not allowed, so null gets a type text of its own. A
        // missing error or cause then fails the caller's comparison instead of ending the program.
        return ErrorParts{"<null>", "", nullptr};
    }
    try
    {
        // An exception_ptr cannot be looked into directly; its object is reached by throwing it
        // again. Handlers are tried in order, so the engine's own comes first, being the one that
        // can give a type name and a cause.
        std::rethrow_exception(error);
    }
    catch (const Error& e)
    {
        return ErrorParts{e.typeName(), e.what(), e.cause()};
    }
    catch (const std::exception& e)
    {
        return ErrorParts{"<none>", e.what(), nullptr};
    }
    catch (...)
    {
        return ErrorParts{"<none>", "", nullptr};
    }
}

TEST_F(LoaderPlaces, everyPlaceFailingIsNamedInOneMessage)
{
    // These are the real library's bytes under another name, so they would load if a place
    // accepted them. The failure comes from the folders alone.
    const std::string failing = registerCopyAs("zidfailing");
    const std::string failingCrc = SharedLibraryLoader::crc(SharedLibraryLoader().readFile(failing));
    breakPlacesOneToFour();

    const ErrorParts outer = partsOf(loadError("zidfailing"));
    EXPECT_EQ(outer.type, "SharedLibraryLoadRuntimeException");
    EXPECT_EQ(outer.message, couldNotLoad(failing));
    const ErrorParts everyPlace = partsOf(outer.cause);
    EXPECT_EQ(everyPlace.type, "SharedLibraryLoadRuntimeException");
    const std::string notADirectory = (root / "notadir").string();
    // One line for each place, in the order tried: the user folder, the fresh folder, the home,
    // the working directory and the search path. The fresh folder still shows its "XXXXXX"
    // pattern, as it was never created. The last place reads "not found" because nothing was put
    // into the search folder.
    EXPECT_EQ(everyPlace.message,
              "No place could take " + failing + "; tried:\n\t" + notADirectory + "/morvextester/" +
                  failingCrc + "/" + failing + ": Couldn't open folder " + notADirectory +
                  ": Not a directory\n\t" + notADirectory + "/" + failingCrc +
                  "XXXXXX: Couldn't create a fresh folder: Not a directory\n\t" + notADirectory +
                  "/.morvex/" + failingCrc + "/" + failing + ": Couldn't open folder " + notADirectory +
                  ": Not a directory\n\t" + work.string() + "/.temp/" + failingCrc + "/" + failing +
                  ": Couldn't open folder " + work.string() + "/.temp: Not a directory\n\t" +
                  (libraryPath / failing).string() + ": not found");
    EXPECT_EQ(everyPlace.cause, nullptr) << "the message says it all";
    // A failed load must not record the name, or a later attempt would be skipped.
    EXPECT_FALSE(SharedLibraryLoader::isLoaded("zidfailing"));
}

TEST_F(LoaderPlaces, missingResourceIsReportedBeforeAnyFolderIsMade)
{
    // Maps the name without registering a resource for it, so reading the source is the first step
    // to fail.
    const std::string missing = SharedLibraryLoader().mapLibraryName("zidmissing");
    const ErrorParts outer = partsOf(loadError("zidmissing"));
    EXPECT_EQ(outer.message, couldNotLoad(missing));
    const ErrorParts reason = partsOf(outer.cause);
    EXPECT_EQ(reason.type, "SharedLibraryLoadRuntimeException");
    EXPECT_EQ(reason.message, "Unable to read file for extraction: " + missing);
    // The folders being empty shows that the resource is read before a place is tried, so a
    // missing library leaves nothing on disk.
    for (const auto& dir : {temp, home, work})
    {
        EXPECT_TRUE(fs::is_empty(dir)) << dir;
    }
    EXPECT_FALSE(SharedLibraryLoader::isLoaded("zidmissing"));
}

TEST_F(LoaderPlaces, failingLibraryInTheSearchPathIsTheCause)
{
    const std::string failing = registerCopyAs("zidsearchfail");
    breakPlacesOneToFour();
    // These bytes have the ELF signature but end long before a full header, so the file is found
    // in the search path and then refused by the platform.
    writeBytes(libraryPath / failing, {0x7F, 'E', 'L', 'F', 0, 0, 0});
    const ErrorParts outer = partsOf(loadError("zidsearchfail"));
    EXPECT_EQ(outer.message, couldNotLoad(failing));
    const ErrorParts reason = partsOf(outer.cause);
    // The platform's text begins with the path of the file it refused; rfind with position 0 tests
    // for exactly that beginning.
    EXPECT_EQ(reason.message.rfind((libraryPath / failing).string(), 0), 0u) << reason.message;
    EXPECT_EQ(reason.cause, nullptr) << "the platform's failure itself, not place 1's";
}

TEST_F(LoaderPlaces, aCopyThePlatformRefusesFailsEachPlaceAndLeavesNoFreshFolder)
{
    const std::string broken = registerBroken("zidbroken");
    const std::string brokenCrc = SharedLibraryLoader::crc(SharedLibraryLoader().readFile(broken));
    std::exception_ptr failure;
    try
    {
        // loadFile is called directly, so the error caught here is the list of places itself,
        // without the layer that load adds.
        SharedLibraryLoader().loadFile(broken);
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    const ErrorParts outer = partsOf(failure);
    EXPECT_EQ(outer.type, "SharedLibraryLoadRuntimeException");
    const std::string path = (temp / ("morvextester/" + brokenCrc) / broken).string();
    // The platform's own reason begins with the path it refused.
    EXPECT_NE(outer.message.find("\n\t" + path + ": " + path), std::string::npos) << outer.message;
    // Places 1, 3 and 4 keep their copies; place 2's fresh folder is removed again.
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(fs::exists(home / ".morvex" / brokenCrc / broken));
    EXPECT_TRUE(fs::exists(work / ".temp" / brokenCrc / broken));
    // The per-user folder may be the only entry in the temporary directory; a fresh folder left
    // over from place two would appear here with a name that starts with the CRC.
    for (const auto& entry : fs::directory_iterator(temp))
    {
        EXPECT_EQ(entry.path().filename(), "morvextester");
    }
}

TEST_F(LoaderPlaces, extractionFailureNamesSourceAndTarget)
{
    // A non-empty folder where the copy should go: the rename into place fails.
    const SharedLibraryLoader::Place place{temp.string(), "x", fileName};
    writeBytes(temp / "x" / fileName / "inside", {1});
    // The folder must be private to pass the loader's permission check; otherwise that check would
    // fail before the rename is reached.
    ASSERT_EQ(chmod((temp / "x").c_str(), 0700), 0);
    try
    {
        SharedLibraryLoader().extractFile(fileName, crc, place);
        // Reached if extraction succeeds. It records the failure without throwing, so the handler
        // below does not take it for the expected error.
        ADD_FAILURE() << "no error";
    }
    catch (const SharedLibraryLoadRuntimeException& e)
    {
        EXPECT_EQ(std::string(e.what()),
                  "Error extracting file: " + fileName + "\nTo: " + (temp / "x" / fileName).string());
        EXPECT_NE(e.cause(), nullptr);
    }
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp / "x"), fs::directory_iterator()), 1);
}

TEST_F(LoaderPlaces, relativePlacesAreResolvedAgainstTheWorkingDirectory)
{
    // A relative base directory is resolved against the current directory, which SetUp made the
    // work folder: "rel", "a/b" and "f.so" give <work>/rel/a/b/f.so.
    const SharedLibraryLoader::Place place{"rel", "a/b", "f.so"};
    EXPECT_EQ(place.absolutePath(), (work / "rel/a/b/f.so").string());
    const SharedLibraryLoader::Place dotted{temp.string(), "a/../b", "f.so"};
    // A ".." in the folder part is refused, not resolved. Resolved, "a/../b" would be <temp>/b,
    // which must not exist afterwards.
    EXPECT_THROW(SharedLibraryLoader().extractFile(fileName, crc, dotted), SharedLibraryLoadRuntimeException);
    EXPECT_FALSE(fs::exists(temp / "b"));
}

TEST_F(LoaderPlaces, secondLoadOfABaseNameDoesNothing)
{
    const std::string twice = registerCopyAs("zidtwice");
    SharedLibraryLoader().load("zidtwice");
    EXPECT_TRUE(SharedLibraryLoader::isLoaded("zidtwice"));
    void* handle = SharedLibraryLoader::getLibraryHandle("zidtwice");
    ASSERT_NE(handle, nullptr);
    const std::string twiceCrc = SharedLibraryLoader::crc(SharedLibraryLoader().readFile(twice));
    EXPECT_EQ(loadedFrom(handle), (temp / ("morvextester/" + twiceCrc) / twice).string());

    // The temporary directory is moved to an empty folder between the two loads. A second
    // extraction would leave files there, so the folder staying empty shows that load stopped at
    // the recorded name, and the handle stays the same.
    const fs::path otherTemp = root / "other";
    fs::create_directory(otherTemp);
    SystemProperties::Override moved(SystemProperties::TEMP_DIR, otherTemp.string());
    SharedLibraryLoader().load("zidtwice");
    EXPECT_TRUE(fs::is_empty(otherTemp));
    EXPECT_EQ(SharedLibraryLoader::getLibraryHandle("zidtwice"), handle);
}

TEST(SharedLibraryLoader, setLoadedRecordsABaseName)
{
    EXPECT_FALSE(SharedLibraryLoader::isLoaded("recorded"));
    SharedLibraryLoader::setLoaded("recorded");
    EXPECT_TRUE(SharedLibraryLoader::isLoaded("recorded"));
    // The name was recorded without loading anything, so it counts as loaded but has no handle.
    // Callers must not take isLoaded as a promise of one.
    EXPECT_EQ(SharedLibraryLoader::getLibraryHandle("recorded"), nullptr);
    // Recorded names are not loaded again.
    EXPECT_NO_THROW(SharedLibraryLoader().load("recorded"));
}

} // namespace
} // namespace zid
