/*
 * Checks the desktop file handles against a real disk sandbox and against the resources stored in
 * the test program. SetUp lays out a small known disk tree, and fixture tests get their handles
 * from a DesktopFiles by path and type; tests that look at path text alone construct handles
 * directly. both.txt is on disk as well as in the store, so reading it shows which source a type
 * prefers. Expected failures go through raisedBy, which turns the exception into a message and a
 * cause flag. The parameterized suites run one body over many types or paths.
 */
#include "files/FileHandle.hpp"

#include "backends/desktop/DesktopFileHandle.hpp"
#include "backends/desktop/DesktopFiles.hpp"
#include "files/FileSandbox.hpp"
#include "support/TestPaths.hpp"
#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"
#include "utils/Streams.hpp"
#include "utils/Text.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The build stores tests/data/files/stored inside this program (see tests/CMakeLists.txt):
// stored.txt, both.txt, empty.bin, escapes.bin, fonts/score.fnt, nested/deep/leaf.txt.

namespace zid
{
namespace
{

namespace fs = std::filesystem;
using FileType = Files::FileType;
using test::FileSandbox;

// Before anything reads the file roots.
[[maybe_unused]] const FileSandbox& sandboxAtStart = FileSandbox::get();

// Expected contents are read from the source data files without a FileHandle, so a changed data
// file needs a rebuild but, apart from the size check on escapes.bin, no change here.
const fs::path STORED_DATA = fs::path(ZID_TEST_DATA_DIR) / "files" / "stored";

std::string stored(const char* name)
{
    return FileSandbox::readFile(STORED_DATA / name);
}

// Takes the length from the vector, so zero bytes in the content are kept and compared.
std::string asString(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A view, not a copy: the text must outlive the span. The callers pass string literals, which last
// for the whole program.
std::span<const uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Reads in steps of seven bytes so that longer content needs several calls. Only -1 ends the loop,
// so a short read is not taken for the end: eight bytes may come as 7, then 1, then -1.
std::string readAll(InputStream& in)
{
    std::string out;
    uint8_t buffer[7];
    for (int32_t n; (n = in.read(buffer, 0, 7)) != -1;)
    {
        out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    }
    return out;
}

// `chunk` counts UTF-16 units per call and must be positive. A surrogate pair may be split between
// two calls; appending the units in order joins it again.
std::u16string readAll(Reader& in, int32_t chunk)
{
    std::u16string out;
    std::vector<char16_t> buffer(static_cast<size_t>(chunk));
    for (int32_t n; (n = in.read(buffer.data(), 0, chunk)) != -1;)
    {
        out.append(buffer.data(), static_cast<size_t>(n));
    }
    return out;
}

// The error an action raises: its message and whether it carries a cause.
struct Raised
{
    std::string message;
    bool hasCause = false;
};

// Catches ZidRuntimeException and types derived from it; anything else passes through and fails
// the calling test. Message and flag are copied out because the exception ends with the handler.
Raised raisedBy(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const ZidRuntimeException& e)
    {
        return {e.what(), e.cause() != nullptr};
    }
    // ADD_FAILURE records the failure and goes on; FAIL cannot be used here, since it returns
    // without a value and this function must give one. The caller then compares an empty message.
    ADD_FAILURE() << "no ZidRuntimeException";
    return {};
}

// Tests may change or delete anything in the sandbox, because SetUp builds the tree again before
// the next one. The sandbox object is shared by all tests, while `files` is new for each.
class FileHandleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sandbox.clear();
        // The lengths of these texts are expected elsewhere: 8 bytes for both.txt, 13 for
        // only-disk.txt and 9 for ext.txt. Changing a text means changing the query cases too.
        FileSandbox::writeFile(sandbox.work() / "both.txt", "on disk\n");
        FileSandbox::writeFile(sandbox.work() / "only-disk.txt", "only on disk\n");
        FileSandbox::writeFile(sandbox.home() / "ext.txt", "external\n");
        fs::create_directories(sandbox.work() / "sub");
    }

    std::unique_ptr<FileHandle> handle(std::u16string_view path, FileType type)
    {
        return files.getFileHandle(path, type);
    }

    const FileSandbox& sandbox = FileSandbox::get();
    DesktopFiles files;
};

TEST_F(FileHandleTest, storeHoldsEveryFileOfTheDataFolderUnderItsRelativeName)
{
    for (const char* name :
         {"stored.txt", "both.txt", "empty.bin", "escapes.bin", "fonts/score.fnt", "nested/deep/leaf.txt"})
    {
        // Classpath is the type that reads the store alone, so the both.txt SetUp put on disk
        // cannot stand in for the stored one.
        EXPECT_EQ(asString(handle(fromLatin1(name), FileType::Classpath)->readBytes()), stored(name)) << name;
    }
    // Guards the data file itself: if its bytes were altered before the build, both sides of the
    // comparison above would change together and still agree.
    EXPECT_EQ(stored("escapes.bin").size(), 21u) << "the bytes that are hard to write into a source";
}

// One path text and what each accessor must make of it. `path` is the text as given, `pathForm`
// the normalized text that both path() and toString() return.
struct NameCase
{
    const char* name;
    const char16_t* path;
    const char16_t* pathForm;
    const char16_t* fileName;
    const char16_t* extension;
    const char16_t* withoutExtension;
};

class FileHandleNames : public ::testing::TestWithParam<NameCase>
{
};

// Needs no fixture: the answers come from the path text, and none of these files has to exist.
TEST_P(FileHandleNames, splitTheLastComponent)
{
    const NameCase& c = GetParam();
    const DesktopFileHandle h(std::u16string_view(c.path), FileType::Internal);
    EXPECT_EQ(h.path(), c.pathForm);
    EXPECT_EQ(h.toString(), c.pathForm);
    EXPECT_EQ(h.name(), c.fileName);
    EXPECT_EQ(h.extension(), c.extension);
    EXPECT_EQ(h.nameWithoutExtension(), c.withoutExtension);
}

// The extension starts after the last dot of the last component. So archive.tar.gz gives "gz" and
// "archive.tar", the dot in dir.d/file does not count, and .prefs is all extension with an empty
// name before it. "a//b/" first becomes "a/b", which makes "b" its name.
INSTANTIATE_TEST_SUITE_P(
    FileHandle, FileHandleNames,
    ::testing::Values(NameCase{"twoDots", u"archive.tar.gz", u"archive.tar.gz", u"archive.tar.gz", u"gz",
                               u"archive.tar"},
                      NameCase{"leadingDot", u".prefs", u".prefs", u".prefs", u"prefs", u""},
                      NameCase{"noDot", u"README", u"README", u"README", u"", u"README"},
                      NameCase{"inFolder", u"data/a.png", u"data/a.png", u"a.png", u"png", u"a"},
                      NameCase{"dotInFolderOnly", u"dir.d/file", u"dir.d/file", u"file", u"", u"file"},
                      NameCase{"emptyPath", u"", u"", u"", u"", u""},
                      NameCase{"normalForm", u"a//b/", u"a/b", u"b", u"", u"b"},
                      NameCase{"trailingDot", u"name.", u"name.", u"name.", u"", u"name"}),
    [](const ::testing::TestParamInfo<NameCase>& param) { return std::string(param.param.name); });

TEST(FileHandle, pathFormWritesBackslashesAsSlashesAndDecidesEquality)
{
    const DesktopFileHandle backslashed(std::u16string_view(u"fonts\\score.fnt"), FileType::Internal);
    const DesktopFileHandle slashed(std::u16string_view(u"fonts/score.fnt"), FileType::Internal);
    EXPECT_EQ(backslashed.path(), u"fonts/score.fnt");
    EXPECT_TRUE(backslashed.equals(slashed));
    // Equal handles must hash alike, or a hashed container would hold the same file twice.
    EXPECT_EQ(backslashed.hashCode(), slashed.hashCode());

    const DesktopFileHandle classpath(std::u16string_view(u"fonts/score.fnt"), FileType::Classpath);
    // The type belongs to the identity, since the same path can mean a file on disk for Internal
    // and a stored resource for Classpath.
    EXPECT_FALSE(slashed == classpath) << "same path, other type";
    EXPECT_FALSE(slashed == DesktopFileHandle(std::u16string_view(u"fonts/other.fnt"), FileType::Internal));
}

TEST(FileHandle, hashCombinesTheTypeWithTheTextHashOfThePathForm)
{
    // 67 x (37 + hash of the type) + hash of the path: the part left after the path's hash
    // depends on the type alone.
    std::set<int32_t> typeParts;
    for (FileType type :
         {FileType::Classpath, FileType::Internal, FileType::External, FileType::Absolute, FileType::Local})
    {
        const DesktopFileHandle a(std::u16string_view(u"a/b.png"), type);
        // A second path of another length shows that the type's part does not depend on the path.
        const DesktopFileHandle b(std::u16string_view(u"a much longer path/to some/file.txt"), type);
        // Hashes wrap around in 32 bits, so the path's part is taken off with a subtraction that
        // wraps as well.
        const int32_t partA = wrapSub(a.hashCode(), textHash(a.path()));
        EXPECT_EQ(partA, wrapSub(b.hashCode(), textHash(b.path())));
        // A type hash of 0 would leave 67 x 37 = 2479. Divisibility by 67 holds only while the
        // product fits in 32 bits, that is, for type hashes up to about 32 million.
        EXPECT_EQ(partA % 67, 0);
        typeParts.insert(partA);
    }
    EXPECT_EQ(typeParts.size(), 5u) << "each type adds its own part";
}

struct ReadCase
{
    const char* name;
    FileType type;
    const char16_t* path;
    // What the content is: the test data file of that name, or literal text.
    const char* storedName;
    // Used when `storedName` is null. Each case must set exactly one of the two, because this one
    // is turned into a string without a further check.
    const char* text;
};

class FileHandleReads : public FileHandleTest, public ::testing::WithParamInterface<ReadCase>
{
};

// The three ways to read, as bytes, as text and as a stream, must agree on the same content. Text
// read without a named character set is taken as UTF-8.
TEST_P(FileHandleReads, readTheFileOrTheStoredResourceByType)
{
    const ReadCase& c = GetParam();
    const std::string expected = c.storedName != nullptr ? stored(c.storedName) : std::string(c.text);
    const auto h = handle(c.path, c.type);
    EXPECT_EQ(asString(h->readBytes()), expected);
    EXPECT_EQ(h->readString(), fromUtf8(expected));
    const std::unique_ptr<InputStream> in = h->read();
    EXPECT_EQ(readAll(*in), expected);
    in->close();
}

// Internal and Local try the disk first and then the store, Classpath knows the store alone,
// External starts at the home folder, and a relative Absolute path starts at the working
// directory. Classpath resolves dots itself: "fonts/../stored.txt" becomes "stored.txt", and in
// "../../stored.txt" both steps above the root are dropped.
INSTANTIATE_TEST_SUITE_P(
    FileHandle, FileHandleReads,
    ::testing::Values(
        ReadCase{"internalPrefersTheFileOnDisk", FileType::Internal, u"both.txt", nullptr, "on disk\n"},
        ReadCase{"internalFallsBackToTheStore", FileType::Internal, u"stored.txt", "stored.txt", nullptr},
        ReadCase{"internalInStoredFolder", FileType::Internal, u"nested/deep/leaf.txt",
                 "nested/deep/leaf.txt", nullptr},
        ReadCase{"classpathIgnoresTheDisk", FileType::Classpath, u"both.txt", "both.txt", nullptr},
        ReadCase{"classpathResolvesDotDot", FileType::Classpath, u"fonts/../stored.txt", "stored.txt",
                 nullptr},
        ReadCase{"classpathDotDotStopsAtTheRoot", FileType::Classpath, u"../../stored.txt", "stored.txt",
                 nullptr},
        ReadCase{"classpathResolvesDot", FileType::Classpath, u"./fonts/./score.fnt", "fonts/score.fnt",
                 nullptr},
        ReadCase{"classpathBackslashes", FileType::Classpath, u"fonts\\score.fnt", "fonts/score.fnt",
                 nullptr},
        ReadCase{"localPrefersTheFileOnDisk", FileType::Local, u"both.txt", nullptr, "on disk\n"},
        ReadCase{"localFallsBackToTheStore", FileType::Local, u"stored.txt", "stored.txt", nullptr},
        ReadCase{"externalUnderHome", FileType::External, u"ext.txt", nullptr, "external\n"},
        ReadCase{"absoluteRelativeToWorkingDirectory", FileType::Absolute, u"only-disk.txt", nullptr,
                 "only on disk\n"},
        ReadCase{"emptyResource", FileType::Classpath, u"empty.bin", "empty.bin", nullptr}),
    [](const ::testing::TestParamInfo<ReadCase>& param) { return std::string(param.param.name); });

TEST_F(FileHandleTest, absoluteHandleReadsItsPath)
{
    const auto h = handle(detail::toText(sandbox.home() / "ext.txt"), FileType::Absolute);
    EXPECT_EQ(asString(h->readBytes()), "external\n");
    EXPECT_EQ(h->length(), 9);
}

TEST_F(FileHandleTest, localHandleReadsAStoredResourceItDoesNotCountAsExisting)
{
    // For Local, reading falls back to the store but exists and length ask the disk alone. Code
    // that checks exists before it reads would therefore pass over a stored resource.
    const auto h = handle(u"stored.txt", FileType::Local);
    EXPECT_EQ(asString(h->readBytes()), stored("stored.txt"));
    EXPECT_FALSE(h->exists());
    EXPECT_EQ(h->length(), 0);
}

struct QueryCase
{
    const char* name;
    FileType type;
    const char16_t* path;
    bool exists;
    bool isDirectory;
    // -1: the size of the test data file `storedName`; -2: not asked (a directory, or a missing
    // Classpath resource, whose length fails).
    int64_t length;
    // Needed when `length` is -1, and null in the other cases.
    const char* storedName;
};

class FileHandleQueries : public FileHandleTest, public ::testing::WithParamInterface<QueryCase>
{
};

TEST_P(FileHandleQueries, answerByType)
{
    const QueryCase& c = GetParam();
    const auto h = handle(c.path, c.type);
    EXPECT_EQ(h->exists(), c.exists);
    EXPECT_EQ(h->isDirectory(), c.isDirectory);
    if (c.length != -2)
    {
        // A length of 0 or more is compared as it stands; with -1 the expected size is measured
        // from the data file, so the cases need no copy of it.
        EXPECT_EQ(h->length(), c.length >= 0 ? c.length : static_cast<int64_t>(stored(c.storedName).size()));
    }
}

// The folder "sub" is on disk, yet Classpath denies that it exists, while Internal and Local call
// it a directory. An empty Local path is the working directory itself. ext.txt/x leads through a
// regular file and simply counts as missing here, although reading such a path is an error of
// another kind.
INSTANTIATE_TEST_SUITE_P(
    FileHandle, FileHandleQueries,
    ::testing::Values(
        QueryCase{"classpathResource", FileType::Classpath, u"stored.txt", true, false, -1, "stored.txt"},
        QueryCase{"classpathOnlyTheStore", FileType::Classpath, u"both.txt", true, false, -1, "both.txt"},
        QueryCase{"classpathFolderIsNoResource", FileType::Classpath, u"sub", false, false, -2, nullptr},
        QueryCase{"internalFile", FileType::Internal, u"both.txt", true, false, 8, nullptr},
        QueryCase{"internalResource", FileType::Internal, u"fonts/score.fnt", true, false, -1,
                  "fonts/score.fnt"},
        QueryCase{"internalDirectory", FileType::Internal, u"sub", true, true, -2, nullptr},
        QueryCase{"localIgnoresTheStore", FileType::Local, u"stored.txt", false, false, 0, nullptr},
        QueryCase{"localFile", FileType::Local, u"only-disk.txt", true, false, 13, nullptr},
        QueryCase{"localDirectory", FileType::Local, u"sub", true, true, -2, nullptr},
        QueryCase{"localRoot", FileType::Local, u"", true, true, -2, nullptr},
        QueryCase{"externalFile", FileType::External, u"ext.txt", true, false, 9, nullptr},
        QueryCase{"externalMissing", FileType::External, u"nothing.txt", false, false, 0, nullptr},
        QueryCase{"externalBelowAFile", FileType::External, u"ext.txt/x", false, false, 0, nullptr},
        QueryCase{"absoluteMissing", FileType::Absolute, u"/no/such/file", false, false, 0, nullptr}),
    [](const ::testing::TestParamInfo<QueryCase>& param) { return std::string(param.param.name); });

struct MissingCase
{
    const char* name;
    FileType type;
    // Whether length needs the resource (and so fails) or answers 0.
    bool lengthFails;
};

class FileHandleMissing : public FileHandleTest, public ::testing::WithParamInterface<MissingCase>
{
};

TEST_P(FileHandleMissing, readsRaiseFileNotFoundWithTheType)
{
    const MissingCase& c = GetParam();
    // The store has a folder "nested" but no such file in it, and the disk has neither, so both
    // places are searched in vain.
    const auto h = handle(u"nested/nothing.txt", c.type);
    const std::string message =
        std::string("File not found: nested/nothing.txt (") + std::string(Files::typeName(c.type)) + ")";
    EXPECT_FALSE(h->exists());
    EXPECT_EQ(raisedBy([&] { h->read(); }).message, message);
    EXPECT_EQ(raisedBy([&] { h->readBytes(); }).message, message);
    EXPECT_EQ(raisedBy([&] { h->readString(); }).message, message);
    // The error has to come from making the reader, not from its first read, since nothing is read
    // from it here. The same holds for the stream of read().
    EXPECT_EQ(raisedBy([&] { h->reader("UTF-8"); }).message, message);
    if (c.lengthFails)
    {
        EXPECT_EQ(raisedBy([&] { h->length(); }).message, message);
    }
    else
    {
        // Local length looks at the disk alone and answers 0 for a missing file, so 0 does not
        // tell a missing file from an empty one.
        EXPECT_EQ(h->length(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(FileHandle, FileHandleMissing,
                         ::testing::Values(MissingCase{"internal", FileType::Internal, true},
                                           MissingCase{"classpath", FileType::Classpath, true},
                                           MissingCase{"local", FileType::Local, false}),
                         [](const ::testing::TestParamInfo<MissingCase>& param)
                         { return std::string(param.param.name); });

TEST_F(FileHandleTest, readingADirectoryOrBelowAFileFailsWithThePlatformCause)
{
    // A directory gets its own message instead of "File not found", and the platform's error is
    // kept as the cause.
    const Raised directory = raisedBy([&] { handle(u"sub", FileType::Internal)->read(); });
    EXPECT_EQ(directory.message, "Cannot open a stream to a directory: sub (Internal)");
    EXPECT_TRUE(directory.hasCause);
    // The root's path is empty, which is why two spaces stand before "(External)".
    EXPECT_EQ(raisedBy([&] { handle(u"", FileType::External)->readBytes(); }).message,
              "Cannot open a stream to a directory:  (External)");

    // A regular file where a folder should be.
    const Raised below = raisedBy([&] { handle(u"ext.txt/x.txt", FileType::External)->read(); });
    // A path that runs through a regular file is a read error, not a missing file, even though
    // exists() answers false for it.
    EXPECT_EQ(below.message, "Error reading file: ext.txt/x.txt (External)");
    EXPECT_TRUE(below.hasCause);
    EXPECT_EQ(raisedBy([&] { handle(u"ext.txt/x.txt", FileType::External)->readString(); }).message,
              "Error reading file: ext.txt/x.txt (External)");
}

TEST_F(FileHandleTest, readersDecodeUtf8SplitAcrossEveryBoundary)
{
    // Two-, three- and four-byte sequences (the last two as surrogate pairs) laid over the 256-
    // character and 4096-byte steps of the readers, and one malformed byte.
    std::string utf8;
    for (int i = 0; i < 3000; ++i)
    {
        // Three rounds give 2 + 3 + 4 = 9 bytes and 1 + 1 + 2 = 4 UTF-16 units, as the four-byte
        // sequence becomes a surrogate pair. Since 4096 = 455 x 9 + 1, a 4096-byte step ends
        // between the two bytes of a two-byte sequence.
        utf8 += i % 3 == 0 ? "\xC3\xA9" : i % 3 == 1 ? "\xE2\x82\xAC" : "\xF0\x9F\x98\x80";
        if (i == 1500)
        {
            // 0xFF can never occur in UTF-8. It follows the complete sequence of round 1500, at
            // byte 4502, and moves everything after it by one byte.
            utf8 += '\xFF';
        }
    }
    FileSandbox::writeFile(sandbox.work() / "text.txt", utf8);
    const std::u16string expected = fromUtf8(utf8);
    // Makes sure the expected text does hold a replacement character; without it the malformed
    // byte would go unchecked.
    ASSERT_NE(expected.find(u'\uFFFD'), std::u16string::npos);

    const auto h = handle(u"text.txt", FileType::Internal);
    EXPECT_EQ(h->readString(), expected);
    // Two spellings of one character set must both be accepted.
    for (const char* charset : {"UTF-8", "utf8"})
    {
        const auto reader = h->reader(charset);
        EXPECT_EQ(readAll(*reader, 100), expected) << charset;
    }
    // A buffer of 1 can hold neither a whole multi-byte sequence nor a surrogate pair, so the
    // reader must carry the unfinished part over to the next refill. Asking for 7 units at a time
    // keeps the caller's steps different from each buffer size.
    for (int32_t bufferSize : {1, 2, 3, 5, 1024})
    {
        const auto reader = h->reader(bufferSize);
        EXPECT_EQ(readAll(*reader, 7), expected) << bufferSize;
    }
}

TEST_F(FileHandleTest, readerRefusesAnUnknownCharacterSetAndABufferOfNothing)
{
    const Raised unsupported =
        raisedBy([&] { handle(u"both.txt", FileType::Internal)->reader("ISO-8859-15"); });
    // This message names the path without the type, unlike the other read errors.
    EXPECT_EQ(unsupported.message, "Error reading file: both.txt");
    EXPECT_TRUE(unsupported.hasCause);
    // The literal 0 is an int, so it selects the reader that takes a buffer size, not the one that
    // takes a character set.
    EXPECT_THROW(handle(u"both.txt", FileType::Internal)->reader(0), ArgumentError);
}

TEST_F(FileHandleTest, readBytesReturnsWholeFilesFromEmptyToLarge)
{
    FileSandbox::writeFile(sandbox.work() / "empty", "");
    // An empty file gives an empty vector and no error.
    EXPECT_TRUE(handle(u"empty", FileType::Local)->readBytes().empty());

    std::string large(300'000, '\0');
    // A fixed seed gives the same bytes in each run, so a failure can be repeated. The cast keeps
    // the low eight bits, which lets zero bytes and bytes above 127 occur.
    std::mt19937 random(7);
    for (char& c : large)
    {
        c = static_cast<char>(random());
    }
    FileSandbox::writeFile(sandbox.work() / "large.bin", large);
    EXPECT_EQ(asString(handle(u"large.bin", FileType::Internal)->readBytes()), large);
}

struct RefusalCase
{
    const char* name;
    FileType type;
    // The operation to be refused, held as a function so that one test body can try them all. It
    // gets a const handle, so the operations have to be const members.
    std::function<void(const FileHandle&)> action;
    const char* message;
};

class FileHandleRefusals : public FileHandleTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(FileHandleRefusals, comeBeforeTheDiskIsTouched)
{
    const RefusalCase& c = GetParam();
    FileSandbox::writeFile(sandbox.work() / "made" / "x.txt", "keep");
    // "made" exists but "new" does not. An operation that created parent folders before it refused
    // would leave "new" behind, which the check below would find.
    const auto h = handle(u"made/new/x.txt", c.type);
    EXPECT_EQ(raisedBy([&] { c.action(*h); }).message, c.message);
    EXPECT_FALSE(fs::exists(sandbox.work() / "made" / "new"));
    const auto existing = handle(u"made", c.type);
    // Runs for every case, whatever its action: a folder that is there and has content must be
    // refused just like a missing path, and x.txt must survive.
    EXPECT_THROW(existing->deleteDirectory(), ZidRuntimeException);
    EXPECT_EQ(FileSandbox::readFile(sandbox.work() / "made" / "x.txt"), "keep");
}

const std::function<void(const FileHandle&)> writeAction = [](const FileHandle& h) { h.write(false); };
// Appends, while writeAction replaces, so both modes are shown to be refused.
const std::function<void(const FileHandle&)> writeBytesAction = [](const FileHandle& h)
{ h.writeBytes(bytesOf("x"), true); };
const std::function<void(const FileHandle&)> mkdirsAction = [](const FileHandle& h) { h.mkdirs(); };
const std::function<void(const FileHandle&)> deleteAction = [](const FileHandle& h) { h.deleteDirectory(); };
const std::function<void(const FileHandle&)> listAction = [](const FileHandle& h) { h.list(); };

// Internal has no list case because listing is allowed there: it gives the children on disk.
// Classpath refuses all five operations.
INSTANTIATE_TEST_SUITE_P(
    FileHandle, FileHandleRefusals,
    ::testing::Values(RefusalCase{"classpathWrite", FileType::Classpath, writeAction,
                                  "Cannot write to a classpath file: made/new/x.txt"},
                      RefusalCase{"classpathWriteBytes", FileType::Classpath, writeBytesAction,
                                  "Cannot write to a classpath file: made/new/x.txt"},
                      RefusalCase{"classpathMkdirs", FileType::Classpath, mkdirsAction,
                                  "Cannot mkdirs with a classpath file: made/new/x.txt"},
                      RefusalCase{"classpathDelete", FileType::Classpath, deleteAction,
                                  "Cannot delete a classpath file: made/new/x.txt"},
                      RefusalCase{"classpathList", FileType::Classpath, listAction,
                                  "Cannot list a classpath directory: made/new/x.txt"},
                      RefusalCase{"internalWrite", FileType::Internal, writeAction,
                                  "Cannot write to an internal file: made/new/x.txt"},
                      RefusalCase{"internalWriteBytes", FileType::Internal, writeBytesAction,
                                  "Cannot write to an internal file: made/new/x.txt"},
                      RefusalCase{"internalMkdirs", FileType::Internal, mkdirsAction,
                                  "Cannot mkdirs with an internal file: made/new/x.txt"},
                      RefusalCase{"internalDelete", FileType::Internal, deleteAction,
                                  "Cannot delete an internal file: made/new/x.txt"}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) { return std::string(param.param.name); });

struct WritableCase
{
    const char* name;
    FileType type;
    // Where the handle's path lands: under the home or the working directory.
    bool underHome;
};

class FileHandleWrites : public FileHandleTest, public ::testing::WithParamInterface<WritableCase>
{
};

TEST_P(FileHandleWrites, createParentsReplaceAndAppend)
{
    const WritableCase& c = GetParam();
    // Built from the sandbox folders and not asked from the handle, so a handle that wrote to the
    // wrong root would fail. Neither "deep" nor "er" exists yet, and the first write must create
    // both.
    const fs::path onDisk = (c.underHome ? sandbox.home() : sandbox.work()) / "deep" / "er" / "x.bin";
    const auto h = handle(u"deep/er/x.bin", c.type);

    h->writeBytes(bytesOf("first"), false);
    EXPECT_EQ(FileSandbox::readFile(onDisk), "first");
    // The new text is shorter than the old on purpose: a write that did not cut the file first
    // would leave "abrst".
    h->writeBytes(bytesOf("ab"), false);
    EXPECT_EQ(FileSandbox::readFile(onDisk), "ab") << "replaced";
    h->writeBytes(bytesOf("cd"), true);
    EXPECT_EQ(FileSandbox::readFile(onDisk), "abcd") << "appended";

    const std::unique_ptr<OutputStream> out = h->write(true);
    const uint8_t more[] = {'-', 'e', 'f', '-'};
    // Offset 1 and count 2 pick 'e' and 'f' out of "-ef-", so a wrong offset or count would bring
    // a dash into the file.
    out->write(more, 1, 2);
    // Closed before the file is read back, so that no bytes still wait in the stream.
    out->close();
    EXPECT_EQ(FileSandbox::readFile(onDisk), "abcdef");
    EXPECT_EQ(h->length(), 6);

    const auto folder = handle(u"made/a/b", c.type);
    // None of the three folders exists before, so mkdirs must create the whole chain.
    folder->mkdirs();
    EXPECT_TRUE(folder->isDirectory());
}

INSTANTIATE_TEST_SUITE_P(FileHandle, FileHandleWrites,
                         ::testing::Values(WritableCase{"external", FileType::External, true},
                                           WritableCase{"local", FileType::Local, false},
                                           WritableCase{"absoluteRelative", FileType::Absolute, false}),
                         [](const ::testing::TestParamInfo<WritableCase>& param)
                         { return std::string(param.param.name); });

TEST_F(FileHandleTest, writingToADirectoryOrBelowAFileFailsWithThePlatformCause)
{
    // Opening fails in write() itself, before any byte is written.
    const Raised directory = raisedBy([&] { handle(u"sub", FileType::Local)->write(false); });
    EXPECT_EQ(directory.message, "Cannot open a stream to a directory: sub (Local)");
    EXPECT_TRUE(directory.hasCause);

    // both.txt is a regular file where a folder should be, so not even the parents can be made.
    const Raised below =
        raisedBy([&] { handle(u"both.txt/x.txt", FileType::Local)->writeBytes(bytesOf("x"), false); });
    EXPECT_EQ(below.message, "Error writing file: both.txt/x.txt (Local)");
    EXPECT_TRUE(below.hasCause);
    // The failed write must leave the file that stands in the way unchanged.
    EXPECT_EQ(FileSandbox::readFile(sandbox.work() / "both.txt"), "on disk\n");
}

// Directory listings have no fixed order, so the paths are compared sorted. A multiset, unlike a
// set, would also show a child listed twice. The type is checked along the way, as children must
// take it from their folder.
std::multiset<std::u16string> pathsOf(const std::vector<std::unique_ptr<FileHandle>>& handles, FileType type)
{
    std::multiset<std::u16string> paths;
    for (const auto& h : handles)
    {
        EXPECT_EQ(h->type(), type);
        paths.insert(h->path());
    }
    return paths;
}

TEST_F(FileHandleTest, listGivesChildrenOfTheSameTypeFromTheDiskOnly)
{
    FileSandbox::writeFile(sandbox.work() / "dir" / "a.txt", "a");
    FileSandbox::writeFile(sandbox.work() / "dir" / "b.png", "b");
    fs::create_directories(sandbox.work() / "dir" / "inner");

    EXPECT_EQ(pathsOf(handle(u"dir", FileType::Local)->list(), FileType::Local),
              (std::multiset<std::u16string>{u"dir/a.txt", u"dir/b.png", u"dir/inner"}));
    // The slash at the end is dropped by the path form, so the children are "dir/a.txt" and not
    // "dir//a.txt".
    EXPECT_EQ(pathsOf(handle(u"dir/", FileType::Internal)->list(), FileType::Internal),
              (std::multiset<std::u16string>{u"dir/a.txt", u"dir/b.png", u"dir/inner"}));
    // Compares the entire work folder, so an entry added to SetUp has to be added here too.
    EXPECT_EQ(pathsOf(handle(u"", FileType::Local)->list(), FileType::Local),
              (std::multiset<std::u16string>{u"both.txt", u"only-disk.txt", u"sub", u"dir"}))
        << "children of the root are bare names";

    EXPECT_TRUE(handle(u"fonts", FileType::Internal)->list().empty()) << "stored folders are not listed";
    // A missing folder and a regular file both give an empty list, not an error.
    EXPECT_TRUE(handle(u"nothing", FileType::Local)->list().empty());
    EXPECT_TRUE(handle(u"both.txt", FileType::Local)->list().empty());
}

TEST_F(FileHandleTest, listFilterSeesEachPlatformFileAndKeepsListingOrder)
{
    FileSandbox::writeFile(sandbox.home() / "pics" / "a.png", "a");
    FileSandbox::writeFile(sandbox.home() / "pics" / "b.txt", "b");
    FileSandbox::writeFile(sandbox.home() / "pics" / "c.png", "c");
    const auto folder = handle(u"pics", FileType::External);

    std::vector<fs::path> asked;
    const auto pngs = folder->list(
        [&](const fs::path& file)
        {
            // Records the calls, to show that the filter is asked once for each of the three files
            // and in which order.
            asked.push_back(file);
            return file.extension() == ".png";
        });
    ASSERT_EQ(asked.size(), 3u);
    std::vector<std::u16string> expectedOrder;
    // The platform decides the listing order, so the expected order is taken from the filter's
    // calls and not written down.
    for (const fs::path& file : asked)
    {
        EXPECT_EQ(file.parent_path(), folder->file());
        if (file.extension() == ".png")
        {
            expectedOrder.push_back(u"pics/" + detail::toText(file.filename()));
        }
    }
    // Stops the test on a wrong count, because the lines below index both entries.
    ASSERT_EQ(pngs.size(), 2u);
    EXPECT_EQ(pngs[0]->path(), expectedOrder[0]);
    EXPECT_EQ(pngs[1]->path(), expectedOrder[1]);
}

TEST_F(FileHandleTest, lastModifiedIsMillisecondsSince1970)
{
    using namespace std::chrono;
    const fs::path file = sandbox.work() / "both.txt";
    // 2020-01-02 03:04:05.678 UTC.
    const sys_time<milliseconds> when{milliseconds(1'577'934'245'678)};
    // The file clock may count from another start than 1970, so the time is converted before it is
    // set. The 678 milliseconds would be lost in an answer rounded to seconds.
    fs::last_write_time(file, file_clock::from_sys(when));

    EXPECT_EQ(handle(u"both.txt", FileType::Local)->lastModified(), 1'577'934'245'678);
    // Reads of a Classpath handle pass over the disk, but its time does not: both.txt answers with
    // the time of the disk file.
    EXPECT_EQ(handle(u"both.txt", FileType::Classpath)->lastModified(), 1'577'934'245'678)
        << "the time of the file on disk, for every type";
    EXPECT_EQ(handle(u"stored.txt", FileType::Classpath)->lastModified(), 0) << "a resource has no time";
    EXPECT_EQ(handle(u"nothing.txt", FileType::External)->lastModified(), 0);
}

TEST_F(FileHandleTest, deleteDirectoryRemovesFilesAndTrees)
{
    // Nothing to delete gives false and no exception.
    EXPECT_FALSE(handle(u"nothing", FileType::Local)->deleteDirectory());

    // Despite its name, the call also removes a single regular file.
    EXPECT_TRUE(handle(u"only-disk.txt", FileType::Local)->deleteDirectory());
    EXPECT_FALSE(fs::exists(sandbox.work() / "only-disk.txt"));

    FileSandbox::writeFile(sandbox.home() / "tree" / "a.txt", "a");
    FileSandbox::writeFile(sandbox.home() / "tree" / "sub" / "deeper" / "b.txt", "b");
    // An empty folder beside nested ones, since a folder can be removed only once its content is
    // gone.
    fs::create_directories(sandbox.home() / "tree" / "empty");
    EXPECT_TRUE(handle(u"tree", FileType::External)->deleteDirectory());
    EXPECT_FALSE(fs::exists(sandbox.home() / "tree"));
}

TEST_F(FileHandleTest, deleteDirectoryRemovesLinksWithoutFollowingThem)
{
    // Lies outside the tree to be deleted and is reached from it through links alone, so any loss
    // here means a link was followed.
    const fs::path keep = sandbox.home() / "keep";
    FileSandbox::writeFile(keep / "precious.txt", "precious");
    FileSandbox::writeFile(keep / "inner" / "more.txt", "more");

    const fs::path tree = sandbox.work() / "tree";
    FileSandbox::writeFile(tree / "own.txt", "own");
    fs::create_directory_symlink(keep, tree / "linkToFolder");
    fs::create_symlink(keep / "precious.txt", tree / "linkToFile");
    // The target does not exist. A check that follows links would report this entry as missing,
    // and if it were left behind, its folder could not be removed.
    fs::create_symlink(sandbox.work() / "gone", tree / "dangling");

    EXPECT_TRUE(handle(u"tree", FileType::Local)->deleteDirectory());
    // symlink_status looks at the entry itself. A plain exists would follow a link and could
    // report a leftover one as gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_EQ(FileSandbox::readFile(keep / "precious.txt"), "precious");
    EXPECT_EQ(FileSandbox::readFile(keep / "inner" / "more.txt"), "more");

    // The handle's own file a link to a folder: the link goes, the folder stays whole.
    fs::create_directory_symlink(keep, sandbox.work() / "alias");
    EXPECT_TRUE(handle(u"alias", FileType::Local)->deleteDirectory());
    EXPECT_FALSE(fs::exists(fs::symlink_status(sandbox.work() / "alias")));
    EXPECT_EQ(FileSandbox::readFile(keep / "precious.txt"), "precious");
    EXPECT_EQ(FileSandbox::readFile(keep / "inner" / "more.txt"), "more");
}

} // namespace
} // namespace zid
