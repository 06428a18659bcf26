/*
 * Checks a preferences store that is kept as an XML properties document, mostly through real files
 * in a temporary folder made anew for each test. The usual path is to open a store, change values
 * in memory, flush, compare the bytes on disk and open a second store to read them back. Three
 * tables drive the bulk of it: texts that need escaping, documents from other writers that must
 * load quietly, and broken documents that are reported on standard error while the entries before
 * the fault are kept. The remaining tests cover failed writes and a stream that delivers its bytes
 * singly.
 */
#include "backends/desktop/DesktopPreferences.hpp"

#include "backends/desktop/DesktopFileHandle.hpp"
#include "utils/Errors.hpp"
#include "utils/Streams.hpp"
#include "utils/Text.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

namespace fs = std::filesystem;
using zid::DesktopFileHandle;
using zid::DesktopPreferences;
using zid::Files;

// The exact bytes a flush puts before and after the entries. Lines end in \r\n, so the tests read
// and write files in binary mode to compare them unaltered.
const std::string HEAD = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                         "<!DOCTYPE properties SYSTEM \"http://zid.invalid/dtd/properties.dtd\">\r\n"
                         "<properties>\r\n";
const std::string TAIL = "</properties>\r\n";

// A file that cannot be opened gives an empty string, which then fails the caller's comparison.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

class DesktopPreferencesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device seed;
        root = fs::temp_directory_path() / ("zid-prefs-" + std::to_string(seed()));
        fs::create_directories(root);
        // SetUp makes only the root and leaves .prefs out, so the first flush has to create that
        // directory itself.
        file = root / ".prefs" / "store";
    }
    void TearDown() override { fs::remove_all(root); }

    std::unique_ptr<zid::FileHandle> handle(const fs::path& path) const
    {
        return std::make_unique<DesktopFileHandle>(zid::fromUtf8(path.string()), Files::FileType::Absolute);
    }
    // Each call loads the file anew into a store of its own, so a store opened after a flush shows
    // what really reached the disk and not what an earlier one held in memory.
    std::unique_ptr<DesktopPreferences> open() const
    {
        return std::make_unique<DesktopPreferences>(handle(file));
    }
    // Opens the store, returning what it printed on standard error.
    std::unique_ptr<DesktopPreferences> openCapturing(std::string& printed) const
    {
        ::testing::internal::CaptureStderr();
        // Loading happens in the constructor, so capturing around it catches the whole report of a
        // bad file.
        auto store = open();
        printed = ::testing::internal::GetCapturedStderr();
        return store;
    }

    fs::path root;
    fs::path file;
};

TEST_F(DesktopPreferencesTest, missingFileGivesAnEmptyStoreAndTheFirstFlushCreatesDirectoryAndFile)
{
    std::string printed;
    auto store = openCapturing(printed);
    EXPECT_EQ(printed, "");
    EXPECT_FALSE(fs::exists(file.parent_path()));
    EXPECT_EQ(store->getString(u"favorites", std::nullopt), std::nullopt);

    store->putString(u"lastDirectory", u"/home");
    EXPECT_FALSE(fs::exists(file)) << "values live in memory until flush";
    store->flush();
    EXPECT_EQ(readFile(file), HEAD + "<entry key=\"lastDirectory\">/home</entry>\r\n" + TAIL);
    // A flush writes to this name first and then renames it over the real file; nothing may stay
    // behind after success.
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
}

TEST_F(DesktopPreferencesTest, emptyStoreFlushesToFourLines)
{
    // HEAD holds three of the four lines (declaration, document type, opening tag) and TAIL the
    // closing one.
    open()->flush();
    EXPECT_EQ(readFile(file), HEAD + TAIL);
}

TEST_F(DesktopPreferencesTest, getStringGivesTheCallersDefaultForAnAbsentKey)
{
    auto store = open();
    store->putString(u"a", u"");
    // With nullopt as the default an absent key can be told from one stored with an empty value,
    // which a plain string default could not do.
    EXPECT_EQ(store->getString(u"b", std::nullopt), std::nullopt);
    EXPECT_EQ(store->getString(u"b", u"fallback"), u"fallback");
    EXPECT_EQ(store->getString(u"a", u"fallback"), u"") << "an empty value is a stored value";
    store->putString(u"a", u"second");
    EXPECT_EQ(store->getString(u"a", std::nullopt), u"second");
}

// The key and value are UTF-16; line is the entry as expected in the file, in UTF-8 and without
// its \r\n.
struct EscapeCase
{
    const char* name;
    std::u16string key;
    std::u16string value;
    const char* line;
};

// Takes the parameter through WithParamInterface because the fixture already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class DesktopPreferencesEscaping : public DesktopPreferencesTest,
                                   public ::testing::WithParamInterface<EscapeCase>
{
};

// Checks both directions for each row, so a change to the escaping in the writer needs a reader
// that undoes it. The bytes are compared first, as a writer and reader with the same mistake would
// still agree with each other.
TEST_P(DesktopPreferencesEscaping, writesTheEntryLineAndReadsItBackIdentical)
{
    const EscapeCase& c = GetParam();
    open()->putString(c.key, c.value).flush();
    EXPECT_EQ(readFile(file), HEAD + c.line + "\r\n" + TAIL);

    std::string printed;
    auto again = openCapturing(printed);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(again->getString(c.key, std::nullopt), std::optional<std::u16string>(c.value));
    // A second flush of what was read gives the same bytes.
    again->flush();
    EXPECT_EQ(readFile(file), HEAD + c.line + "\r\n" + TAIL);
}

// Markup is escaped in keys and values, but the double quote only in keys, where it would end the
// attribute. A tab or line feed in a key becomes a reference because XML turns raw ones in
// attributes into spaces; a carriage return becomes one everywhere, as a reader turns it into a
// line feed. U+1F600 is two UTF-16 units but one reference, &#x1f600;, while a lone surrogate has
// no UTF-8 form and gets its own. The explicit lengths keep a string with \0 from ending there.
INSTANTIATE_TEST_SUITE_P(
    Table, DesktopPreferencesEscaping,
    ::testing::Values(
        EscapeCase{"plain", u"recentDirectories", u"[\"/a\",\"/b\"]",
                   "<entry key=\"recentDirectories\">[\"/a\",\"/b\"]</entry>"},
        EscapeCase{"markupInValue", u"k", u"a<b&c\"d>e", "<entry key=\"k\">a&lt;b&amp;c\"d&gt;e</entry>"},
        EscapeCase{"markupInKey", u"q\"<&>", u"v", "<entry key=\"q&quot;&lt;&amp;&gt;\">v</entry>"},
        EscapeCase{"apostropheAsIs", u"it's", u"'", "<entry key=\"it's\">'</entry>"},
        EscapeCase{"emptyValueIsNotSelfClosing", u"k", u"", "<entry key=\"k\"></entry>"},
        EscapeCase{"basicPlaneInUtf8", u"\u00e9", u"\u20ac\u00fc",
                   "<entry key=\"\xc3\xa9\">\xe2\x82\xac\xc3\xbc</entry>"},
        EscapeCase{"emojiAsOneReference", u"smile", u"a\U0001F600b",
                   "<entry key=\"smile\">a&#x1f600;b</entry>"},
        EscapeCase{"topOfTheCodeRange", u"\U0010FFFF", u"x", "<entry key=\"&#x10ffff;\">x</entry>"},
        EscapeCase{"unpairedSurrogates", std::u16string(u"k\xDC00"), std::u16string(u"\xD83Dz\xD800"),
                   "<entry key=\"k&#xdc00;\">&#xd83d;z&#xd800;</entry>"},
        EscapeCase{"tabAndLineFeedStayInValues", u"k", u"a\tb\nc", "<entry key=\"k\">a\tb\nc</entry>"},
        EscapeCase{"carriageReturnInValue", u"k", u"a\r\nb\r", "<entry key=\"k\">a&#xd;\nb&#xd;</entry>"},
        EscapeCase{"whitespaceControlsInKey", u"a\tb\nc\rd", u"v",
                   "<entry key=\"a&#x9;b&#xa;c&#xd;d\">v</entry>"},
        EscapeCase{"otherControls", std::u16string(u"\x01k", 2), std::u16string(u"\0\x1f\x7f", 3),
                   "<entry key=\"&#x1;k\">&#x0;&#x1f;\x7f</entry>"}),
    [](const ::testing::TestParamInfo<EscapeCase>& param) { return std::string(param.param.name); });

TEST_F(DesktopPreferencesTest, manyEntriesRoundTripByteForByte)
{
    auto store = open();
    for (int i = 0; i < 40; ++i)
    {
        // Each value contains a < so that escaping takes part in every entry; the last one is
        // key39 with "value <273".
        store->putString(u"key" + zid::fromUtf8(std::to_string(i)),
                         u"value <" + zid::fromUtf8(std::to_string(i * 7)));
    }
    store->flush();
    const std::string first = readFile(file);

    auto again = open();
    for (int i = 0; i < 40; ++i)
    {
        EXPECT_EQ(again->getString(u"key" + zid::fromUtf8(std::to_string(i)), std::nullopt),
                  u"value <" + zid::fromUtf8(std::to_string(i * 7)));
    }
    again->flush();
    // Equal bytes also require that the entries come out in the same order after a reload.
    EXPECT_EQ(readFile(file), first);
}

// The entries must be found after loading; others are not looked for. An empty list, as for
// selfClosingRoot, checks only that nothing is printed.
struct ReadCase
{
    const char* name;
    std::string document;
    std::vector<std::pair<std::u16string, std::u16string>> entries;
};

class DesktopPreferencesReading : public DesktopPreferencesTest,
                                  public ::testing::WithParamInterface<ReadCase>
{
};

TEST_P(DesktopPreferencesReading, acceptsWhatAnXmlWriterMayProduce)
{
    const ReadCase& c = GetParam();
    writeFile(file, c.document);
    std::string printed;
    auto store = openCapturing(printed);
    // Faults are printed and not thrown, so empty output is the sign that the document was
    // accepted.
    EXPECT_EQ(printed, "");
    for (const auto& [key, value] : c.entries)
    {
        EXPECT_EQ(store->getString(key, std::nullopt), std::optional<std::u16string>(value))
            << zid::toUtf8(key);
    }
}

// Together with BODY these two make up HEAD; they are separate so that a row can leave out or
// replace one part.
const std::string DECL = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
const std::string DOCTYPE = "<!DOCTYPE properties SYSTEM \"http://zid.invalid/dtd/properties.dtd\">\r\n";

// These forms are legal XML that the store's own writer does not produce. In
// lineEndsAndAttributeBlanks the \r\n of the key first counts as one line end and then, like the
// tab, becomes one space, giving "a b c"; in the value \r\n and the lone \r each become \n, giving
// "x\ny\nz". In referencesAndCdata &#65; is A, &#x42; is B and the CDATA text is taken literally.
// For a repeated key the last entry wins.
INSTANTIATE_TEST_SUITE_P(
    Table, DesktopPreferencesReading,
    ::testing::Values(
        ReadCase{"commentElementAndXmlComments",
                 DECL + DOCTYPE +
                     "<!-- saved --><properties><comment>ignored &amp; gone</comment>\n"
                     "<!-- between --><entry key=\"a\">1</entry></properties>\n<!-- after -->",
                 {{u"a", u"1"}}},
        ReadCase{"withoutDeclarationAndWithByteOrderMark",
                 "\xEF\xBB\xBF" + DOCTYPE + "<properties><entry key='single'>q</entry></properties>",
                 {{u"single", u"q"}}},
        ReadCase{"referencesAndCdata",
                 DECL + DOCTYPE +
                     "<properties><entry key=\"r\">&#65;&#x42;&apos;&quot;<![CDATA[<&>]]></entry>"
                     "</properties>",
                 {{u"r", u"AB'\"<&>"}}},
        ReadCase{"repeatedKeyReplaces",
                 DECL + DOCTYPE +
                     "<properties><entry key=\"k\">1</entry><entry key=\"k\">2</entry></properties>",
                 {{u"k", u"2"}}},
        ReadCase{"lineEndsAndAttributeBlanks",
                 DECL + DOCTYPE + "<properties><entry key=\"a\tb\r\nc\">x\r\ny\rz</entry></properties>",
                 {{u"a b c", u"x\ny\nz"}}},
        ReadCase{"selfClosingEntryAndSpacesInTags",
                 DECL + DOCTYPE + "<properties >\r\n<entry  key = \"e\" />\r\n</properties >\r\n",
                 {{u"e", u""}}},
        ReadCase{"selfClosingRoot", DECL + DOCTYPE + "<properties/>", {}}),
    [](const ::testing::TestParamInfo<ReadCase>& param) { return std::string(param.param.name); });

// The reason is a fragment to look for in the printed trace. By convention the key "late" marks an
// entry at or after the fault, which must never reach the store.
struct FaultCase
{
    const char* name;
    std::string document;
    // Entries read before the fault.
    std::vector<std::pair<std::u16string, std::u16string>> kept;
    const char* reason;
};

class DesktopPreferencesFaults : public DesktopPreferencesTest,
                                 public ::testing::WithParamInterface<FaultCase>
{
};

TEST_P(DesktopPreferencesFaults, keepEntriesBeforeTheFaultPrintTheTraceAndTheNextFlushRepairs)
{
    const FaultCase& c = GetParam();
    writeFile(file, c.document);
    std::string printed;
    // A broken file does not make the constructor throw: the caller still gets a usable store with
    // the entries read so far.
    auto store = openCapturing(printed);
    EXPECT_NE(printed.find("ZidRuntimeException: Error reading preferences: " + file.string()),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find(c.reason), std::string::npos) << printed;
    for (const auto& [key, value] : c.kept)
    {
        EXPECT_EQ(store->getString(key, std::nullopt), std::optional<std::u16string>(value))
            << zid::toUtf8(key);
    }
    EXPECT_EQ(store->getString(u"late", std::nullopt), std::nullopt) << "nothing after the fault is read";
    EXPECT_EQ(readFile(file), c.document) << "loading leaves the file alone";

    // A flush writes the whole document from memory, so the broken remainder disappears and the
    // reopened store holds the kept entries and the added one.
    store->putString(u"added", u"1").flush();
    auto again = open();
    EXPECT_EQ(again->getString(u"added", std::nullopt), u"1");
    for (const auto& [key, value] : c.kept)
    {
        EXPECT_EQ(again->getString(key, std::nullopt), std::optional<std::u16string>(value));
    }
}

const std::string BODY = "<properties>\r\n";

INSTANTIATE_TEST_SUITE_P(
    Table, DesktopPreferencesFaults,
    ::testing::Values(
        FaultCase{"noDocumentType",
                  DECL + BODY + "<entry key=\"late\">x</entry>\r\n" + TAIL,
                  {},
                  "document type declaration missing"},
        FaultCase{"otherRoot",
                  DECL + DOCTYPE + "<settings><entry key=\"late\">x</entry></settings>",
                  {},
                  "root element is <settings>, not <properties>"},
        FaultCase{"otherDocumentTypeName",
                  DECL + "<!DOCTYPE settings SYSTEM \"x\">" + BODY + TAIL,
                  {},
                  "document type is settings"},
        FaultCase{"otherSystemIdentifier",
                  DECL + "<!DOCTYPE properties SYSTEM \"file:///etc/passwd\">" + BODY + TAIL,
                  {},
                  "unknown document type file:///etc/passwd"},
        FaultCase{"publicIdentifier",
                  DECL + "<!DOCTYPE properties PUBLIC \"-//x\" \"y\">" + BODY + TAIL,
                  {},
                  "document type without its system identifier"},
        FaultCase{"internalSubset",
                  DECL +
                      "<!DOCTYPE properties SYSTEM \"http://zid.invalid/dtd/properties.dtd\" "
                      "[<!ENTITY late SYSTEM \"file:///etc/passwd\">]>" +
                      BODY + "<entry key=\"late\">&late;</entry>" + TAIL,
                  {},
                  "internal document type subset not allowed"},
        FaultCase{"unknownEntity",
                  DECL + DOCTYPE + BODY + "<entry key=\"a\">1</entry><entry key=\"late\">&x;</entry>",
                  {{u"a", u"1"}},
                  "unknown entity &x;"},
        FaultCase{"cutInTheThirdEntry",
                  DECL + DOCTYPE + BODY +
                      "<entry key=\"a\">1</entry>\r\n<entry key=\"b\">2</entry>\r\n<entry key=\"la",
                  {{u"a", u"1"}, {u"b", u"2"}},
                  "unexpected end of document"},
        FaultCase{"cutInsideAValue",
                  DECL + DOCTYPE + BODY + "<entry key=\"a\">1</entry>\r\n<entry key=\"late\">x",
                  {{u"a", u"1"}},
                  "line 5: unexpected end of document"},
        FaultCase{"strayElement",
                  DECL + DOCTYPE + BODY + "<entry key=\"a\">1</entry><item/><entry key=\"late\"/>",
                  {{u"a", u"1"}},
                  "unexpected element <item>"},
        FaultCase{"entryWithoutKey",
                  DECL + DOCTYPE + BODY + "<entry name=\"a\">1</entry>",
                  {},
                  "entry without a key"},
        FaultCase{"elementInsideEntry",
                  DECL + DOCTYPE + BODY + "<entry key=\"late\"><b/></entry>",
                  {},
                  "element inside <entry>"},
        FaultCase{"textInsideProperties",
                  DECL + DOCTYPE + BODY + "words<entry key=\"late\"/>" + TAIL,
                  {},
                  "text inside <properties>"},
        FaultCase{"secondComment",
                  DECL + DOCTYPE + BODY + "<comment/><entry key=\"a\"/><comment/>",
                  {{u"a", u""}},
                  "second comment"},
        FaultCase{"attributeTwice",
                  DECL + DOCTYPE + BODY + "<entry key=\"late\" key=\"b\"/>",
                  {},
                  "attribute key given twice"},
        FaultCase{"mismatchedEndTag",
                  DECL + DOCTYPE + BODY + "<entry key=\"late\">x</entri>",
                  {},
                  "end tag of <entry> expected"},
        FaultCase{"referenceBeyondUnicode",
                  DECL + DOCTYPE + BODY + "<entry key=\"late\">&#x110000;</entry>",
                  {},
                  "character reference out of range"},
        FaultCase{"otherEncoding",
                  "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + DOCTYPE + BODY + TAIL,
                  {},
                  "encoding ISO-8859-1 is not supported"},
        FaultCase{"declarationAfterABlank",
                  " " + DECL + DOCTYPE + BODY + TAIL,
                  {},
                  "XML declaration not at the start of the document"},
        FaultCase{"emptyFile", "", {}, "no root element"}),
    [](const ::testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

TEST_F(DesktopPreferencesTest, flushToALocationThatCannotBeWrittenNamesThePath)
{
    // The directory that should hold the file is a plain file.
    writeFile(root / ".prefs", "not a directory");
    auto store = open();
    store->putString(u"k", u"v");
    // A try block instead of EXPECT_THROW, because both the message and the cause are examined:
    // the message names the path, the cause carries the underlying failure.
    try
    {
        store->flush();
        FAIL() << "flush succeeded";
    }
    catch (const zid::ZidRuntimeException& e)
    {
        EXPECT_EQ(std::string(e.what()), "Error writing preferences: " + file.string());
        EXPECT_NE(e.cause(), nullptr);
    }
}

// Makes the two steps of a flush fail in turn: first creating the temporary file, then renaming it
// over the target.
TEST_F(DesktopPreferencesTest, failedFlushLeavesThePreviousFileAsItWas)
{
    auto store = open();
    store->putString(u"kept", u"old").flush();
    const std::string before = readFile(file);

    // The temporary file cannot be made: its name is taken by a directory.
    fs::create_directories(file.string() + ".tmp");
    store->putString(u"kept", u"new");
    EXPECT_THROW(store->flush(), zid::ZidRuntimeException);
    EXPECT_EQ(readFile(file), before);
    // fs::remove deletes a directory only when it is empty, so this also shows that the failed
    // flush put nothing into it.
    fs::remove(file.string() + ".tmp");

    // The rename cannot replace a directory: nothing is left behind either.
    const fs::path dirFile = root / "dir";
    fs::create_directories(dirFile / "inside");
    ::testing::internal::CaptureStderr();
    // Reading a directory is reported like any other load fault, so the store exists and can go on
    // to the flush.
    DesktopPreferences onDirectory(handle(dirFile));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Cannot open a stream to a directory"),
              std::string::npos);
    onDirectory.putString(u"k", u"v");
    EXPECT_THROW(onDirectory.flush(), zid::ZidRuntimeException);
    // The child makes the directory non-empty and shows that the failed rename left its contents
    // in place.
    EXPECT_TRUE(fs::is_directory(dirFile / "inside"));
    // Here the temporary file could be written, so the failing flush has to delete it itself.
    EXPECT_FALSE(fs::exists(root / "dir.tmp"));
}

// A stream that hands out one byte per read, so that every buffer refill boundary is crossed.
class TrickleStream : public zid::InputStream
{
public:
    explicit TrickleStream(std::string bytes_) : bytes(std::move(bytes_)) {}
    // Returns the number of bytes stored at buffer[offset], or -1 at the end. A zero length is
    // answered first, so it gives 0 even when no bytes are left.
    int32_t read(uint8_t* buffer, int32_t offset, int32_t length) override
    {
        if (length == 0)
        {
            return 0;
        }
        if (at == bytes.size())
        {
            return -1;
        }
        buffer[offset] = static_cast<uint8_t>(bytes[at++]);
        return 1;
    }

private:
    std::string bytes;
    size_t at = 0;
};

// Works on writeDocument and readDocument directly, without a file or store.
TEST(DesktopPreferencesDocument, readsTheSameWhateverTheStreamsChunks)
{
    zid::ObjectMap<std::u16string, std::u16string> written;
    written.put(u"a\"b", u"<\U0001F600&\r");
    // An é is two bytes in UTF-8, so the value alone takes 18000 bytes and each character is split
    // between two reads.
    written.put(std::u16string(5000, u'k'), std::u16string(9000, u'\u00e9'));
    const std::string document = DesktopPreferences::writeDocument(written);

    TrickleStream trickle(document);
    zid::ObjectMap<std::u16string, std::u16string> read;
    DesktopPreferences::readDocument(trickle, read);
    // The size shows that no broken-off key was stored as an extra entry.
    EXPECT_EQ(read.size, 2);
    EXPECT_EQ(read.get(u"a\"b"), u"<\U0001F600&\r");
    EXPECT_EQ(read.get(std::u16string(5000, u'k')), std::u16string(9000, u'\u00e9'));
}

} // namespace
