/*
 * Checks which .properties files a bundle is built from for a requested and a default locale, how
 * key lookups climb from the chosen file to its parents, and which errors come out when something
 * is missing or broken. Most tests feed createBundle from an in-memory file source that records
 * probes, opens and closes; the BundleFiles tests write real files to a temporary directory and go
 * through a desktop file handle. The default locale is shared static state that steers the search,
 * so the fixture saves it before a test and restores it afterwards.
 */
#include "utils/I18NBundle.hpp"

#include "backends/desktop/DesktopFileHandle.hpp"
#include "utils/Errors.hpp"
#include "utils/Streams.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using zid::I18NBundle;
using zid::Locale;

// Reads a text; may fail with a read error after its first characters; records closing.
class MemoryReader : public zid::Reader
{
public:
    // The counter is held by reference and belongs to the file source, so a reader must not
    // outlive the source that made it.
    MemoryReader(std::u16string text_, bool failing_, int& closes_)
        : text(std::move(text_)), failing(failing_), closes(closes_)
    {
    }
    int32_t read(char16_t* buffer, int32_t offset, int32_t length) override
    {
        // The end is tested before anything is copied, so a failing reader first hands out its
        // whole text and throws only on the read after it. For "a=1\n" and a large buffer the
        // first call returns 4 and the second throws or returns -1.
        if (position == text.size())
        {
            if (failing)
            {
                throw zid::IoError("device lost");
            }
            return -1;
        }
        // Copies no more than the caller's length and keeps the position, so a text longer than
        // the buffer arrives over several calls.
        const size_t n = std::min(text.size() - position, static_cast<size_t>(length));
        std::copy_n(text.data() + position, n, buffer + offset);
        position += n;
        return static_cast<int32_t>(n);
    }
    // Counts every call, so a reader closed twice shows up just as one left open does.
    void close() override { ++closes; }

private:
    std::u16string text;
    bool failing;
    size_t position = 0;
    int& closes;
};

// Bundle files in memory under the base "ui/Common"; records every file looked at and read.
class MemoryFiles : public I18NBundle::FileSource
{
public:
    std::u16string basePath() const override { return u"ui/Common"; }
    std::u16string baseName() const override { return u"Common"; }
    // The probe is logged before the answer is known, so names that do not exist are recorded too
    // and a test can check the order of the search.
    bool canRead(std::u16string_view fileName) const override
    {
        tried.push_back(zid::toUtf8(fileName));
        return contents.count(zid::toUtf8(fileName)) != 0;
    }
    std::unique_ptr<zid::Reader> reader(std::u16string_view fileName,
                                        std::string_view encoding) const override
    {
        EXPECT_EQ(encoding, "UTF-8");
        const std::string name = zid::toUtf8(fileName);
        read.push_back(name);
        // The reader gets its own copy of the text. Opening a name that is not in the map makes
        // at() throw, so a bundle cannot silently read a file that canRead denied.
        return std::make_unique<MemoryReader>(contents.at(name), name == failingFile, closes);
    }

    std::map<std::string, std::u16string> contents;
    std::string failingFile;
    // The records are mutable because the FileSource methods that fill them are const.
    mutable std::vector<std::string> tried;
    mutable std::vector<std::string> read;
    mutable int closes = 0;
};

// The locales of a chain, from the bundle up.
std::vector<std::string> chainOf(const I18NBundle& bundle)
{
    std::vector<std::string> chain;
    // The base file has no parent, which ends the walk. Its root locale gives an empty text, so a
    // full chain reads "en_US", "en", "".
    for (const I18NBundle* b = &bundle; b != nullptr; b = b->getParent())
    {
        chain.push_back(zid::toUtf8(b->getLocale().toString()));
    }
    return chain;
}

class DefaultLocale : public ::testing::Test
{
protected:
    void SetUp() override { saved = Locale::getDefault(); }
    // Runs after a failed assertion as well, so a test that stops early does not leave its locale
    // to the next one.
    void TearDown() override { Locale::setDefault(saved); }

    Locale saved;
};

struct ChainCase
{
    // Becomes the suffix of the generated test name, so it must be unique and made of letters,
    // digits or underscores.
    const char* name;
    std::vector<std::string> files;
    Locale locale;
    Locale defaultLocale;
    // Locale texts from the result up its parents ("" is the base file).
    std::vector<std::string> chain;
};

class BundleChain : public DefaultLocale, public ::testing::WithParamInterface<ChainCase>
{
};

// The files of each case exist in memory with their own name as content. The chain shows which
// were picked, and the read log shows that trying the default locale after the requested one did
// not load a file again.
TEST_P(BundleChain, prefersTheMostSpecificFileAndReadsEachOnce)
{
    const ChainCase& c = GetParam();
    Locale::setDefault(c.defaultLocale);
    MemoryFiles files;
    for (const std::string& name : c.files)
    {
        files.contents[name] = u"from=" + zid::fromUtf8(name) + u"\n";
    }
    const std::unique_ptr<I18NBundle> bundle = I18NBundle::createBundle(files, c.locale);
    EXPECT_EQ(chainOf(*bundle), c.chain);

    // Sorting a copy brings equal names together, so adjacent_find reaches the end only when no
    // name occurs twice.
    std::vector<std::string> sorted = files.read;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a file was read twice";
    EXPECT_EQ(files.closes, static_cast<int>(files.read.size()));
}

// A requested locale that matches nothing beyond the base file gives way to the default locale: fr
// finds no file of its own, so the chain of de_DE is tried and yields "de" over the base. The root
// locale is content with the base file, although Common_en exists and en is the default. Levels
// without a file are left out, so en_US_WIN sits directly on the base. An empty country keeps its
// place in the name, hence the double underscore in Common_en__WIN.
INSTANTIATE_TEST_SUITE_P(
    I18NBundle, BundleChain,
    ::testing::Values(
        ChainCase{"onlyBaseFile", {"Common.properties"}, Locale(u"en"), Locale(u"en", u"US"), {""}},
        ChainCase{"languageFileOverBase",
                  {"Common.properties", "Common_en.properties"},
                  Locale(u"en", u"US"),
                  Locale(u"en", u"US"),
                  {"en", ""}},
        ChainCase{"defaultLocaleChainOverBase",
                  {"Common.properties", "Common_de.properties"},
                  Locale(u"fr"),
                  Locale(u"de", u"DE"),
                  {"de", ""}},
        ChainCase{"defaultLocaleWithoutBase",
                  {"Common_de.properties"},
                  Locale(u"en"),
                  Locale(u"de", u"DE"),
                  {"de"}},
        ChainCase{"rootLocale", {"Common.properties", "Common_en.properties"}, Locale(), Locale(u"en"), {""}},
        ChainCase{"absentMiddleFilesSkipped",
                  {"Common.properties", "Common_en_US_WIN.properties"},
                  Locale(u"en", u"US", u"WIN"),
                  Locale(u"en"),
                  {"en_US_WIN", ""}},
        ChainCase{"fullChain",
                  {"Common.properties", "Common_en.properties", "Common_en_US.properties"},
                  Locale(u"en", u"US"),
                  Locale(u"de"),
                  {"en_US", "en", ""}},
        ChainCase{"variantWithoutCountry",
                  {"Common.properties", "Common_en__WIN.properties"},
                  Locale(u"en", u"", u"WIN"),
                  Locale(u"en"),
                  {"en__WIN", ""}}),
    [](const ::testing::TestParamInfo<ChainCase>& param) { return std::string(param.param.name); });

// Requested and default locale are equal, so there is no second round and exactly four names are
// tried. Only the base file exists, so the result has the root locale.
TEST_F(DefaultLocale, triesTheFilesFromTheMostGeneral)
{
    Locale::setDefault(Locale(u"en", u"US", u"WIN"));
    MemoryFiles files;
    files.contents["Common.properties"] = u"a=1";
    const auto bundle = I18NBundle::createBundle(files, Locale(u"en", u"US", u"WIN"));
    EXPECT_EQ(files.tried,
              (std::vector<std::string>{"Common.properties", "Common_en.properties",
                                        "Common_en_US.properties", "Common_en_US_WIN.properties"}));
    EXPECT_TRUE(bundle->getLocale().isRoot());
}

// Both en_US and the default de_DE come up empty, yet the error names only the requested locale.
// Its key is the base path, an underscore and that locale.
TEST_F(DefaultLocale, noFileForAnyCandidateFails)
{
    Locale::setDefault(Locale(u"de", u"DE"));
    MemoryFiles files;
    try
    {
        I18NBundle::createBundle(files, Locale(u"en", u"US"));
        FAIL() << "no error";
    }
    catch (const zid::MissingResourceError& e)
    {
        EXPECT_STREQ(e.what(), "Can't find bundle for base file handle ui/Common, locale en_US");
        EXPECT_EQ(e.getKey(), u"ui/Common_en_US");
    }
}

// The en file overrides cancel, while ok and count come from the base. The lone apostrophe in
// greet is kept as plain text, and 1234 is grouped as 1,234.
TEST_F(DefaultLocale, keysAreLookedUpThroughTheParents)
{
    Locale::setDefault(Locale(u"en"));
    MemoryFiles files;
    files.contents["Common.properties"] = u"ok=OK\ncancel=Cancel\ncount=Base {0}\n";
    files.contents["Common_en.properties"] = u"cancel=Abort\ngreet=It's {0}, {1}\n";
    const auto bundle = I18NBundle::createBundle(files, Locale(u"en"));
    EXPECT_EQ(bundle->get(u"cancel"), u"Abort");
    EXPECT_EQ(bundle->get(u"ok"), u"OK");
    EXPECT_EQ(bundle->format(u"greet", u"x", 1234), u"It's x, 1,234");
    // The text of a parent is formatted by this bundle's formatter.
    EXPECT_EQ(bundle->format(u"count", 5000), u"Base 5,000");

    // An empty key is treated like any unknown one, so its message ends right after the space.
    for (const char16_t* key : {u"nope", u""})
    {
        try
        {
            bundle->get(key);
            FAIL() << "no error";
        }
        catch (const zid::MissingResourceError& e)
        {
            EXPECT_EQ(zid::fromUtf8(e.what()), u"Can't find bundle key " + std::u16string(key));
            EXPECT_EQ(e.getKey(), key);
        }
    }
    EXPECT_THROW(bundle->format(u"nope", u"x"), zid::MissingResourceError);
}

// The error strikes after all four characters were delivered, so even a complete text is not
// accepted when its end cannot be read. The wrapper's message is the type name and text of the
// original error.
TEST_F(DefaultLocale, readErrorIsWrappedAndTheReaderClosed)
{
    Locale::setDefault(Locale(u"en"));
    MemoryFiles files;
    files.contents["Common.properties"] = u"a=1\n";
    files.failingFile = "Common.properties";
    try
    {
        I18NBundle::createBundle(files, Locale(u"en"));
        FAIL() << "no error";
    }
    catch (const zid::ZidRuntimeException& e)
    {
        EXPECT_STREQ(e.what(), "IoError: device lost");
        // Must stop the test when there is no cause, since rethrowing a null exception pointer is
        // undefined.
        ASSERT_TRUE(e.cause());
        EXPECT_THROW(std::rethrow_exception(e.cause()), zid::IoError);
    }
    // Loading threw, but the reader still has to be closed, and only once.
    EXPECT_EQ(files.closes, 1);
}

// The file text ends after two of the four hex digits. Unlike a read error, the parser's
// ArgumentError arrives unwrapped, and the reader is closed all the same.
TEST_F(DefaultLocale, badEscapePassesUnchanged)
{
    Locale::setDefault(Locale(u"en"));
    MemoryFiles files;
    files.contents["Common.properties"] = u"a=\\u12";
    try
    {
        I18NBundle::createBundle(files, Locale(u"en"));
        FAIL() << "no error";
    }
    catch (const zid::ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "Invalid Unicode sequence: expected format \\uxxxx");
    }
    EXPECT_EQ(files.closes, 1);
}

// Bundle files on disk through file handles.
class BundleFiles : public DefaultLocale
{
protected:
    // The base SetUp must be called here, or TearDown would restore a locale that was never saved.
    // The test name in the path keeps tests apart, and clearing the directory first removes what
    // an interrupted run may have left.
    void SetUp() override
    {
        DefaultLocale::SetUp();
        dir = std::filesystem::temp_directory_path() /
              ("i18n-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "ui");
    }
    void TearDown() override
    {
        std::filesystem::remove_all(dir);
        DefaultLocale::TearDown();
    }
    // Binary mode keeps line ends as given. The temporary stream closes at the end of the
    // statement, so the file is complete before a bundle reads it.
    void write(const std::string& name, const std::string& utf8)
    {
        std::ofstream(dir / "ui" / name, std::ios::binary) << utf8;
    }
    // The path has no locale or extension; the bundle derives the file names beside it.
    zid::DesktopFileHandle base() const
    {
        return zid::DesktopFileHandle(dir / "ui" / "Common", zid::Files::FileType::Absolute);
    }

    std::filesystem::path dir;
};

// One accent is written as raw UTF-8 bytes and the euro sign as an escape in the file, so both
// decoding steps are covered. Only the fr file exists for fr_FR, so sign is found in the parent.
TEST_F(BundleFiles, readsUtf8FilesBesideTheBaseFile)
{
    Locale::setDefault(Locale(u"en"));
    write("Common.properties", "title=Caf\xC3\xA9\nsign=\\u20ac {0}\n");
    write("Common_fr.properties", "title=Th\xC3\xA9\n");
    const zid::DesktopFileHandle handle = base();
    const Locale french(u"fr", u"FR");
    const auto bundle = I18NBundle::createBundle(&handle, &french);
    EXPECT_EQ(bundle->getLocale(), Locale(u"fr"));
    EXPECT_EQ(bundle->get(u"title"), u"Th\u00e9");
    EXPECT_EQ(bundle->format(u"sign", 12.5), u"\u20ac 12.5");
    ASSERT_NE(bundle->getParent(), nullptr);
    EXPECT_EQ(bundle->getParent()->get(u"title"), u"Caf\u00e9");
}

// A directory takes the place of the en file: the name exists but cannot be read as text, so the
// chain falls back to the base.
TEST_F(BundleFiles, fileThatCannotBeOpenedCountsAsAbsent)
{
    Locale::setDefault(Locale(u"en"));
    write("Common.properties", "a=base\n");
    std::filesystem::create_directories(dir / "ui" / "Common_en.properties");
    const zid::DesktopFileHandle handle = base();
    const Locale english(u"en");
    const auto bundle = I18NBundle::createBundle(&handle, &english);
    EXPECT_TRUE(bundle->getLocale().isRoot());
    EXPECT_EQ(bundle->get(u"a"), u"base");
}

// A null locale is not replaced by the default locale; it is refused with an empty message, and a
// null handle is refused too.
TEST_F(BundleFiles, missingArgumentsAreRefused)
{
    const zid::DesktopFileHandle handle = base();
    const Locale english(u"en");
    try
    {
        I18NBundle::createBundle(&handle, nullptr);
        FAIL() << "no error";
    }
    catch (const zid::ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "");
    }
    EXPECT_THROW(I18NBundle::createBundle(nullptr, &english), zid::ArgumentError);
}

// The expected text is built from the handle because the temporary path differs between runs.
TEST_F(BundleFiles, noFileShowsTheBasePathInTheError)
{
    Locale::setDefault(Locale(u"en"));
    const zid::DesktopFileHandle handle = base();
    const Locale english(u"en", u"US");
    try
    {
        I18NBundle::createBundle(&handle, &english);
        FAIL() << "no error";
    }
    catch (const zid::MissingResourceError& e)
    {
        EXPECT_EQ(zid::fromUtf8(e.what()),
                  u"Can't find bundle for base file handle " + handle.path() + u", locale en_US");
    }
}

} // namespace
