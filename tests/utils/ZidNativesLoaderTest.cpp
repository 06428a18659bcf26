/*
 * Exercises the loading of the native library in a real process: a failed load followed by a good
 * one, where the bound operations come from, what the library exports, and a repeated load. Each
 * test runs in the fixture's scratch directories, with system properties overridden to point
 * there. The loaded state and the bound operations belong to the process, not to a test, so tests
 * see what an earlier one loaded, and two of them ask isNativesLoaded() first and adapt.
 */
#include "utils/ZidNativesLoader.hpp"

#include "native/ZidNative.h"
#include "utils/BufferUtils.hpp"
#include "utils/NativeOps.hpp"
#include "utils/SharedLibraryLoadRuntimeException.hpp"
#include "utils/SharedLibraryLoader.hpp"
#include "utils/SystemProperties.hpp"

#include <array>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// This program links no native operations of its own: every native call below goes through the
// library that ZidNativesLoader extracts from the copy embedded in this program and loads.

namespace zid
{
namespace
{

namespace fs = std::filesystem;

// Names the loaded object file that contains the address, as the dynamic linker knows it. The
// placeholder keeps a null dli_fname out of std::string, so a failed lookup shows up as a plain
// mismatch in the caller's comparison.
std::string fileOf(const void* address)
{
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr)
    {
        return "<unknown>";
    }
    return info.dli_fname;
}

// A scratch temporary directory, home and working directory for one test, restored afterwards.
class ZidNativesLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable
        // string, and root is taken from it only after the call.
        std::string pattern = (fs::temp_directory_path() / "zidnatives-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        temp = root / "tmp";
        fs::create_directories(temp);
        fs::create_directories(root / "home");
        fs::create_directories(root / "work");
        savedWorkingDirectory = fs::current_path();
        // Relative paths such as ".temp" now resolve inside the scratch tree, where a test can
        // block them or check that nothing was written.
        fs::current_path(root / "work");
        set(SystemProperties::TEMP_DIR, temp.string());
        set(SystemProperties::USER_HOME, (root / "home").string());
        set(SystemProperties::USER_NAME, "tester");
        set(SystemProperties::LIBRARY_PATH, std::nullopt);
    }

    void TearDown() override
    {
        // Overrides end first, then the working directory moves back, so that the process is not
        // left standing in a directory that the last step deletes.
        overrides.clear();
        fs::current_path(savedWorkingDirectory);
        std::error_code ignored;
        // The error_code overload reports a failed removal without throwing, so leftovers cannot
        // fail a test.
        fs::remove_all(root, ignored);
    }

    // Adds an override that lasts until TearDown. The vector holds pointers, so growing it moves
    // the pointers and leaves the Override objects where they are.
    void set(std::string_view key, std::optional<std::string> value)
    {
        overrides.push_back(std::make_unique<SystemProperties::Override>(key, std::move(value)));
    }

    // Computes where an extraction into the temporary directory should end up: a directory ending
    // in the user name "tester" from SetUp, then one named by the checksum of the library's
    // content, then the platform's file name for "zid".
    fs::path placeOne() const
    {
        const std::string fileName = SharedLibraryLoader().mapLibraryName("zid");
        const std::string crc = SharedLibraryLoader::crc(SharedLibraryLoader().readFile(fileName));
        return temp / ("morvextester/" + crc) / fileName;
    }

    fs::path root, temp, savedWorkingDirectory;
    std::vector<std::unique_ptr<SystemProperties::Override>> overrides;
};

// Needs a process in which nothing has loaded the library yet, because a load cannot be undone
// here; otherwise it skips.
TEST_F(ZidNativesLoaderTest, failedLoadCanBeTriedAgain)
{
    if (ZidNativesLoader::isNativesLoaded())
    {
        GTEST_SKIP() << "the library is already loaded in this process";
    }
    // Every place fails: the temporary directory and home are files, ".temp" is a file.
    std::ofstream(root / "notadir") << "x";
    std::ofstream(root / "work" / ".temp") << "x";
    {
        // These two hide the fixture's values until the block ends, which is what gives the second
        // load a usable temporary directory again.
        SystemProperties::Override brokenTemp(SystemProperties::TEMP_DIR, (root / "notadir").string());
        SystemProperties::Override brokenHome(SystemProperties::USER_HOME, (root / "notadir").string());
        try
        {
            ZidNativesLoader::load();
            ADD_FAILURE() << "no error";
        }
        catch (const SharedLibraryLoadRuntimeException& e)
        {
            // rfind with start position 0 can match only at the beginning, so this is a prefix
            // test. The text after "for target: " depends on the platform and is left open.
            EXPECT_EQ(std::string(e.what()).rfind("Couldn't load shared library '" +
                                                      SharedLibraryLoader().mapLibraryName("zid") +
                                                      "' for target: ",
                                                  0),
                      0u)
                << e.what();
        }
        EXPECT_FALSE(ZidNativesLoader::isNativesLoaded());
        EXPECT_FALSE(NativeOps::isBound());
        EXPECT_THROW(BufferUtils::newUnsafeByteBuffer(4), ZidRuntimeException);
    }
    // An exception here would fail the test: the earlier failure must leave no state behind that
    // blocks a new attempt.
    ZidNativesLoader::load();
    EXPECT_TRUE(ZidNativesLoader::isNativesLoaded());
    EXPECT_TRUE(fs::exists(placeOne()));
}

TEST_F(ZidNativesLoaderTest, bindsTheOperationsOfTheExtractedLibrary)
{
    const bool loadedBefore = ZidNativesLoader::isNativesLoaded();
    ZidNativesLoader::load();
    ASSERT_TRUE(ZidNativesLoader::isNativesLoaded());
    ASSERT_TRUE(NativeOps::isBound());
    // If an earlier test made the load, the library was extracted under that test's own scratch
    // directory, so the full path can be compared only when this test made it.
    if (!loadedBefore)
    {
        EXPECT_EQ(fileOf(reinterpret_cast<const void*>(NativeOps::get().copyFloats)), placeOne().string());
    }
    const std::string boundFrom = fileOf(reinterpret_cast<const void*>(NativeOps::get().copyFloats));
    EXPECT_EQ(fs::path(boundFrom).filename(), SharedLibraryLoader().mapLibraryName("zid"));
    EXPECT_EQ(fileOf(reinterpret_cast<const void*>(NativeOps::get().freeMemory)), boundFrom);
    EXPECT_EQ(fileOf(reinterpret_cast<const void*>(NativeOps::get().newDisposableByteBuffer)), boundFrom);

    // Floats copied through the loaded library.
    auto dst = BufferUtils::newByteBuffer(64);
    // The odd start position shows that copy resets it. Three floats from source index 1 are 1.5,
    // 2.5 and 3.5, which makes 12 bytes, hence limit 12 and position 0.
    dst->position(10);
    const std::array<float, 4> src{0.5f, 1.5f, 2.5f, 3.5f};
    BufferUtils::copy(src, *dst, 3, 1);
    EXPECT_EQ(dst->limit(), 12);
    EXPECT_EQ(dst->position(), 0);
    auto floats = dst->asFloatBuffer();
    EXPECT_EQ(floats->get(0), 1.5f);
    EXPECT_EQ(floats->get(2), 3.5f);

    // Native memory made and freed by the loaded library.
    auto unsafe = BufferUtils::newUnsafeByteBuffer(256);
    BufferUtils::copy(src, *unsafe, 4, 0);
    EXPECT_EQ(unsafe->asFloatBuffer()->get(3), 3.5f);
    BufferUtils::disposeUnsafeByteBuffer(*unsafe);
    // The list of unsafe buffers is shared, so a test that left one undisposed would make this
    // fail too.
    EXPECT_TRUE(BufferUtils::getUnsafeBuffers().empty());
}

// The library shows its C operations and nothing of its C++ inside: a program that binds it sees
// only the interface, and the library's own routines cannot be taken by another library's names.
TEST_F(ZidNativesLoaderTest, theLibraryExportsItsOperationsAlone)
{
    ZidNativesLoader::load();
    ASSERT_TRUE(NativeOps::isBound());
    const std::string boundFrom = fileOf(reinterpret_cast<const void*>(NativeOps::get().copyFloats));
    // RTLD_NOLOAD gives a handle only if the library is already resident, so the symbols are
    // looked up in the bound copy and no second one is loaded. The dlclose below gives back this
    // extra reference.
    void* library = dlopen(boundFrom.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << boundFrom;
// Expanded once per entry of the operation list; an entry named foo becomes a lookup of "zid_foo".
// The result and parameters are accepted because the list passes them, but are not used.
#define ZID_EXPECT_EXPORTED(name, result, parameters)                                                        \
    EXPECT_NE(dlsym(library, "zid_" #name), nullptr) << "zid_" #name;
    ZID_NATIVE_OPERATIONS(ZID_EXPECT_EXPORTED)
#undef ZID_EXPECT_EXPORTED
    // zid::pixel::pixelReader(unsigned) and pixelWriter(unsigned), routines of the pixel code.
    for (const char* inside : {"_ZN3zid5pixel11pixelReaderEj", "_ZN3zid5pixel11pixelWriterEj"})
    {
        // These are mangled names, with the final j standing for the unsigned parameter. They must
        // follow a change of name or signature, because a symbol that exists nowhere gives nullptr
        // as well.
        EXPECT_EQ(dlsym(library, inside), nullptr) << inside;
    }
    dlclose(library);
}

TEST_F(ZidNativesLoaderTest, secondLoadDoesNotTouchTheFileSystem)
{
    ZidNativesLoader::load();
    const NativeOps* bound = &NativeOps::get();
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere);
    // Both properties now point to an empty directory, so an extraction by the second load would
    // leave something in it or in the working directory.
    SystemProperties::Override moved(SystemProperties::TEMP_DIR, elsewhere.string());
    SystemProperties::Override movedHome(SystemProperties::USER_HOME, elsewhere.string());
    ZidNativesLoader::load();
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_TRUE(fs::is_empty(root / "work"));
    EXPECT_EQ(&NativeOps::get(), bound) << "not bound again";
}

} // namespace
} // namespace zid
