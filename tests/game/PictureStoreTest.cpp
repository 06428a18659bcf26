// The picture store without a context: its folder per system, the identifier test, the file names,
// the decode with its caps, and storing and reading through real files in a temporary folder.

#include "game/PictureStore.hpp"

#include "PictureBytes.hpp"
#include "backends/desktop/FakePlatform.hpp"
#include "utils/NativeOps.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

namespace fs = std::filesystem;

// Checks the picture store from its pure functions up to its files on disk. Three suites run
// tables of cases through the folder choice, the bare name test and the decode, while the
// remaining file tests put, read and damage pictures in a store below a root folder of their own.
// Picture bytes are made in memory as strings and handed over as spans by the function here, which
// copies nothing, so the string must outlive the call that uses the span. Reading reports a bad
// file by an empty result and a message, whereas decoding and putting throw.
std::span<const uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// One row of the cache folder table. A null variable is left out of the fake environment, which is
// not the same as an empty one: emptyXdgIgnored sets XDG_CACHE_HOME to an empty string.
struct FolderCase
{
    const char* name;
    const char* os;
    const char* xdgCache;     // null: unset
    const char* home;         // null: unset
    const char* localAppData; // null: unset
    const char* folder;       // null: none
};

class PictureStoreFolder : public ::testing::TestWithParam<FolderCase>
{
};

TEST_P(PictureStoreFolder, followsTheSystemsCacheFolder)
{
    const FolderCase& c = GetParam();
    zid::test::FakePlatform platform;
    platform.os = c.os;
    if (c.xdgCache != nullptr)
    {
        platform.env.emplace("XDG_CACHE_HOME", c.xdgCache);
    }
    if (c.home != nullptr)
    {
        platform.env.emplace("HOME", c.home);
    }
    if (c.localAppData != nullptr)
    {
        platform.env.emplace("LOCALAPPDATA", c.localAppData);
    }
    const std::optional<std::string> folder = PictureStore::folderFor(platform);
    if (c.folder == nullptr)
    {
        // The dereference is evaluated only when the expectation fails, that is when a folder is
        // present, so it does not touch an empty optional.
        EXPECT_FALSE(folder.has_value()) << *folder;
    }
    else
    {
        ASSERT_TRUE(folder.has_value());
        EXPECT_EQ(*folder, c.folder);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Systems, PictureStoreFolder,
    ::testing::Values(FolderCase{"xdgCache", "Linux", "/srv/cache", "/home/ann", nullptr,
                                 "/srv/cache/skyloftball/pictures"},
                      FolderCase{"homeWithoutXdg", "Linux", nullptr, "/home/ann", nullptr,
                                 "/home/ann/.cache/skyloftball/pictures"},
                      FolderCase{"relativeXdgIgnored", "Linux", "cache", "/home/ann", nullptr,
                                 "/home/ann/.cache/skyloftball/pictures"},
                      FolderCase{"emptyXdgIgnored", "Linux", "", "/home/ann", nullptr,
                                 "/home/ann/.cache/skyloftball/pictures"},
                      FolderCase{"noHome", "Linux", nullptr, nullptr, nullptr, nullptr},
                      FolderCase{"relativeHome", "Linux", nullptr, "ann", nullptr, nullptr},
                      FolderCase{"windowsLocalAppData", "Windows 10", "/srv/cache", "/home/ann",
                                 "C:\\Users\\Ann\\AppData\\Local",
                                 "C:\\Users\\Ann\\AppData\\Local\\skyloftball\\pictures"},
                      FolderCase{"windowsTrailingSeparator", "Windows 11", nullptr, nullptr, "D:\\Local\\",
                                 "D:\\Local\\skyloftball\\pictures"},
                      FolderCase{"windowsUnset", "Windows 10", "/srv/cache", "/home/ann", nullptr, nullptr}),
    [](const ::testing::TestParamInfo<FolderCase>& param) { return std::string(param.param.name); });

struct NameCase
{
    const char* name;
    // Held as a string with its own length, because the nul row needs all three characters; taken
    // from a plain pointer it would end at the NUL and be tested as the harmless name "a".
    std::u16string identifier;
    bool bare;
};

class PictureStoreName : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(PictureStoreName, bareNameTest)
{
    EXPECT_EQ(PictureStore::isBareName(GetParam().identifier), GetParam().bare);
}

// Only the whole names "." and ".." are refused for their dots; three dots or a leading dot pass.
// Length is no reason for refusal, since the file on disk is named by a digest and not by the
// identifier.
INSTANTIATE_TEST_SUITE_P(
    Identifiers, PictureStoreName,
    ::testing::Values(NameCase{"empty", u"", false}, NameCase{"slash", u"a/b", false},
                      NameCase{"backslash", u"a\\b", false}, NameCase{"colon", u"C:x", false},
                      NameCase{"dot", u".", false}, NameCase{"dotDot", u"..", false},
                      NameCase{"nul", std::u16string(u"a\0b", 3), false}, NameCase{"threeDots", u"...", true},
                      NameCase{"hidden", u".png", true}, NameCase{"served", u"0123abcd.png", true},
                      NameCase{"long", std::u16string(300, u'a'), true},
                      NameCase{"unknown", u"UnknownUser.png", true}),
    [](const ::testing::TestParamInfo<NameCase>& param) { return std::string(param.param.name); });

TEST(PictureStore, fileNameIsTheHexDigestOfTheIdentifiersUtf8)
{
    // SHA-256 of "abc".
    EXPECT_EQ(PictureStore::fileName(u"abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A name that would climb out of the folder still names one file inside it.
    const std::string climbing = PictureStore::fileName(u"../../etc/passwd");
    // The digest's 32 bytes, at two hex digits each, give 64 characters whatever the identifier's
    // length, and the digits leave no room for a separator or a dot.
    EXPECT_EQ(climbing.size(), 64u);
    EXPECT_EQ(climbing.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(PictureStore::fileName(std::u16string(300, u'a')).size(), 64u);
}

class PictureStoreFiles : public ::testing::Test
{
protected:
    // Runs once before the first test of each suite built on this fixture, so the decode suite
    // gets it by inheritance.
    static void SetUpTestSuite() { zid::NativeOps::bindStatic(); }

    void SetUp() override
    {
        // The process id and the test name keep runs side by side out of each other's folders. A
        // parameterized test's name contains a slash, as in takesPngAndJpegWithinTheCaps/png, so
        // its root would lie one level deeper; those tests write nothing there.
        root = fs::temp_directory_path() / ("skyloftball-picture-store-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left, which would upset the
        // file counts. The folder is not made here, so tests start with none.
        fs::remove_all(root);
    }
    void TearDown() override { fs::remove_all(root); }

    // Counts every entry directly in the folder, temporary files included. A missing folder counts
    // as 0, because the directory iterator would throw on it.
    size_t filesIn(const fs::path& folder) const
    {
        if (!fs::exists(folder))
        {
            return 0;
        }
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    fs::path root;
};

struct DecodeCase
{
    const char* name;
    std::string bytes;
    // Only the beginning of the expected message; the width is not looked at in rows that have
    // one.
    const char* problem; // null: decodes
    int width;
};

// Takes its parameter through WithParamInterface because the fixture already derives from Test,
// and TestWithParam would bring in a second Test base.
class PictureStoreDecode : public PictureStoreFiles, public ::testing::WithParamInterface<DecodeCase>
{
};

TEST_P(PictureStoreDecode, takesPngAndJpegWithinTheCaps)
{
    const DecodeCase& c = GetParam();
    if (c.problem == nullptr)
    {
        zid::Pixmap pixmap = PictureStore::decode(bytesOf(c.bytes));
        // An EXPECT rather than an ASSERT, so that the pixmap is disposed even when its width is
        // wrong.
        EXPECT_EQ(pixmap.getWidth(), c.width);
        pixmap.dispose();
        return;
    }
    try
    {
        PictureStore::decode(bytesOf(c.bytes)).dispose();
        ADD_FAILURE() << "decoded";
    }
    catch (const PictureError& e)
    {
        // Cuts the message to the length of the expected text, so a row can leave the rest open,
        // as truncatedPng does with the decoder's own reason.
        EXPECT_EQ(std::string(e.what()).substr(0, std::string(c.problem).size()), c.problem);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PictureStoreDecode,
    ::testing::Values(
        DecodeCase{"png", test::png(5, 3), nullptr, 5}, DecodeCase{"jpeg", test::jpeg(7, 4), nullptr, 7},
        DecodeCase{"pngAtTheSideCap", test::png(1024, 1), nullptr, 1024},
        DecodeCase{"jpegAtTheSideCap", test::jpeg(1024, 1), nullptr, 1024},
        DecodeCase{"pngTooWide", test::png(1025, 1),
                   "the picture is 1025 by 1 pixels, more than 1024 by 1024", 0},
        DecodeCase{"jpegTooHigh", test::jpeg(1, 1025),
                   "the picture is 1 by 1025 pixels, more than 1024 by 1024", 0},
        // Refused from the header, before any pixel is decoded.
        DecodeCase{"headerClaimsHuge", test::withPngSize(test::png(2, 2), 60000, 60000),
                   "the picture is 60000 by 60000 pixels", 0},
        DecodeCase{"headerClaimsNothing", test::withPngSize(test::png(2, 2), 0, 2),
                   "the picture has no pixels", 0},
        DecodeCase{"gif", "GIF89a\x01\x00\x01\x00", "the picture is neither a PNG nor a JPEG file", 0},
        DecodeCase{"bmp", "BM" + std::string(60, '\0'), "the picture is neither a PNG nor a JPEG file", 0},
        DecodeCase{"empty", "", "the picture is neither a PNG nor a JPEG file", 0},
        DecodeCase{"text", "not a picture", "the picture is neither a PNG nor a JPEG file", 0},
        DecodeCase{"truncatedPng", test::png(40, 40).substr(0, 60), "the picture does not decode: ", 0},
        DecodeCase{"pngWithoutHeader", test::png(4, 4).substr(0, 12), "the PNG has no header chunk", 0},
        DecodeCase{"jpegWithoutFrame", std::string("\xff\xd8\xff\xd9", 4), "the JPEG has no frame header", 0},
        DecodeCase{"oversized", test::png(4, 4) + std::string(PictureStore::MAX_BYTES, 'x'),
                   "the picture is larger than 2 MiB", 0}),
    [](const ::testing::TestParamInfo<DecodeCase>& param) { return std::string(param.param.name); });

TEST_F(PictureStoreFiles, putStoresUnderTheDigestAndReadDecodesIt)
{
    PictureStore store(root / "pictures");
    EXPECT_FALSE(store.contains(u"ann.png"));
    const std::string picture = test::png(6, 2);
    // The store's folder does not exist yet, so this call also has to make it.
    store.put(u"ann.png", bytesOf(picture));
    EXPECT_TRUE(store.contains(u"ann.png"));
    EXPECT_EQ(store.pathOf(u"ann.png"), root / "pictures" / PictureStore::fileName(u"ann.png"));
    EXPECT_EQ(filesIn(root / "pictures"), 1u) << "no temporary file left";
    std::optional<zid::Pixmap> read = store.read(u"ann.png");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->getWidth(), 6);
    read->dispose();

    // A new picture of the same identifier replaces the old one.
    store.put(u"ann.png", bytesOf(test::jpeg(3, 9)));
    read = store.read(u"ann.png");
    ASSERT_TRUE(read.has_value());
    // Height 9 can only come from the new 3 by 9 picture, as the old one was 6 by 2. The JPEG is
    // stored under an identifier ending in .png, so the content decides the format, not the name.
    EXPECT_EQ(read->getHeight(), 9);
    read->dispose();
    EXPECT_EQ(filesIn(root / "pictures"), 1u);
}

TEST_F(PictureStoreFiles, putRefusesWhatDoesNotDecodeAndLeavesNothing)
{
    PictureStore store(root / "pictures");
    EXPECT_THROW(store.put(u"bob.png", bytesOf("not a picture")), PictureError);
    EXPECT_FALSE(store.contains(u"bob.png"));
    // Holds whether or not the refused put made the folder, as a missing one counts as 0.
    EXPECT_EQ(filesIn(root / "pictures"), 0u);
}

TEST_F(PictureStoreFiles, aStoredFileThatDoesNotDecodeIsRemovedWhenRead)
{
    PictureStore store(root / "pictures");
    store.put(u"cy.png", bytesOf(test::png(2, 2)));
    // The temporary stream is closed at the end of this statement, so the spoilt bytes are on file
    // before the read.
    std::ofstream(store.pathOf(u"cy.png"), std::ios::binary | std::ios::trunc) << "spoilt";
    std::string problem;
    EXPECT_FALSE(store.read(u"cy.png", &problem).has_value());
    EXPECT_EQ(problem, "the picture is neither a PNG nor a JPEG file");
    EXPECT_FALSE(fs::exists(store.pathOf(u"cy.png")));

    // An oversized file is told apart without reading it all, and goes too.
    std::ofstream(store.pathOf(u"cy.png"), std::ios::binary)
        << test::png(2, 2) << std::string(PictureStore::MAX_BYTES, 'x');
    // The message of the first read is still in the string, so the next check also shows that it
    // is replaced.
    EXPECT_FALSE(store.read(u"cy.png", &problem).has_value());
    EXPECT_EQ(problem, "the picture is larger than 2 MiB");
    EXPECT_FALSE(fs::exists(store.pathOf(u"cy.png")));
}

TEST_F(PictureStoreFiles, readNeverTakesAFileNamedLikeTheIdentifier)
{
    PictureStore store(root / "pictures");
    fs::create_directories(root / "pictures");
    // Files named by the identifier itself, in the store's folder and in the working directory.
    std::ofstream(root / "pictures" / "dee.png", std::ios::binary) << test::png(2, 2);
    const fs::path before = fs::current_path();
    // The working directory belongs to the whole process and must be set back before TearDown
    // removes this folder. The checks in between are EXPECTs, which do not leave the test early
    // and skip that.
    fs::current_path(root);
    std::ofstream(root / "dee.png", std::ios::binary) << test::png(2, 2);
    EXPECT_FALSE(store.contains(u"dee.png"));
    EXPECT_FALSE(store.read(u"dee.png").has_value());
    fs::current_path(before);
    EXPECT_TRUE(fs::exists(root / "dee.png")) << "nothing outside the digest names is touched";
}

TEST_F(PictureStoreFiles, putFailsWithTheFolderNamedWhenItCannotBeMade)
{
    fs::create_directories(root);
    std::ofstream(root / "blocker") << "a file where the folder should be";
    // Built outside the try block: the constructor must not fail here, only the put. A regular
    // file cannot hold a folder, so making it fails whatever the user's rights.
    PictureStore store(root / "blocker" / "pictures");
    try
    {
        // The picture itself is valid, so the folder is the only thing left to fail on, and an
        // IoError is expected instead of a PictureError.
        store.put(u"eve.png", bytesOf(test::png(2, 2)));
        ADD_FAILURE() << "stored";
    }
    catch (const zid::IoError& e)
    {
        EXPECT_NE(std::string(e.what()).find((root / "blocker" / "pictures").string()), std::string::npos)
            << e.what();
    }
}

} // namespace
} // namespace skyloftball
