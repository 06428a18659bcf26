/*
 * Writes byte sequences to a real file and checks what CodeFile::readFirstLine makes of them: an
 * outcome and the first line as UTF-16 text. The fixture gives each test its own directory,
 * write() puts the bytes there and returns the path, and the reader opens that path. A table
 * covers lines that are accepted, while separate tests cover the empty file, paths that cannot be
 * opened and lines past the length limit.
 */
#include "game/base/CodeFile.hpp"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

namespace fs = std::filesystem;

class CodeFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A parameterized test's name holds a slash, as in file/lf, so this path is nested and
        // create_directories has to make the parent as well.
        dir = fs::temp_directory_path() /
              ("codefile-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // An aborted run may have left files here, and they must go before the test writes its
        // own.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Replaces the file of an earlier call in the same test, as the name is fixed and the stream
    // truncates on opening.
    std::string write(const std::string& bytes)
    {
        const fs::path file = dir / "code.lumcode";
        // Binary mode keeps line ends unchanged on Windows. The temporary stream closes at the end
        // of this statement, so the reader finds the bytes complete.
        std::ofstream(file, std::ios::binary) << bytes;
        return file.string();
    }

    fs::path dir;
};

struct LineCase
{
    const char* name;
    std::string bytes;
    std::u16string line;
};

class FirstLineOf : public CodeFileTest, public ::testing::WithParamInterface<LineCase>
{
};

TEST_P(FirstLineOf, file)
{
    const CodeFile::FirstLine first = CodeFile::readFirstLine(write(GetParam().bytes));
    ASSERT_EQ(first.outcome, CodeFile::Outcome::Line);
    EXPECT_EQ(first.line, GetParam().line);
}

// A hex escape takes every hex digit after it, so literals such as \x85 and def are split. In
// malformed, FF and the cut-off C3 each become U+FFFD, and the line feed after C3 still ends the
// line. In separatorAcrossBlocks, E2 sits at offset 4095, the last byte of the first block, and 80
// A8 open the next.
INSTANTIATE_TEST_SUITE_P(
    Ends, FirstLineOf,
    ::testing::Values(LineCase{"lf", "abc\ndef", u"abc"}, LineCase{"cr", "abc\rdef", u"abc"},
                      LineCase{"crlf", "abc\r\ndef", u"abc"},
                      LineCase{"nel",
                               "abc\xC2\x85"
                               "def",
                               u"abc"},
                      LineCase{"lineSeparator",
                               "abc\xE2\x80\xA8"
                               "def",
                               u"abc"},
                      LineCase{"paragraphSeparator",
                               "abc\xE2\x80\xA9"
                               "def",
                               u"abc"},
                      LineCase{"noLineEnd", "  abc  ", u"  abc  "}, LineCase{"leadingLineEnd", "\nabc", u""},
                      // The byte-order mark stays part of the code.
                      LineCase{"byteOrderMark",
                               "\xEF\xBB\xBF"
                               "abc\n",
                               u"\uFEFFabc"},
                      LineCase{"malformed",
                               "a\xFF"
                               "b\xC3\n",
                               u"a\uFFFDb\uFFFD"},
                      // U+2005 shares its first two bytes with the separators but is none.
                      LineCase{"nearSeparator",
                               "a\xE2\x80\x85"
                               "b\n",
                               u"a\u2005b"},
                      // A separator split across the reader's 4096-byte blocks.
                      LineCase{"separatorAcrossBlocks",
                               std::string(4095, 'x') + "\xE2\x80\xA8"
                                                        "tail",
                               std::u16string(4095, u'x')},
                      LineCase{"longestLine", std::string(CodeFile::MAX_LINE_BYTES, 'y') + "\nz",
                               std::u16string(CodeFile::MAX_LINE_BYTES, u'y')},
                      LineCase{"longestLineThenSeparator",
                               std::string(CodeFile::MAX_LINE_BYTES, 'y') + "\xE2\x80\xA8",
                               std::u16string(CodeFile::MAX_LINE_BYTES, u'y')},
                      LineCase{"longestLineWithoutEnd", std::string(CodeFile::MAX_LINE_BYTES, 'y'),
                               std::u16string(CodeFile::MAX_LINE_BYTES, u'y')}),
    [](const ::testing::TestParamInfo<LineCase>& param) { return param.param.name; });

// Differs from a file that starts with a line end, which gives Outcome::Line with an empty line.
TEST_F(CodeFileTest, emptyFileHasNoFirstLine)
{
    EXPECT_EQ(CodeFile::readFirstLine(write("")).outcome, CodeFile::Outcome::NoFirstLine);
}

TEST_F(CodeFileTest, missingFileAndDirectoryCannotBeOpened)
{
    EXPECT_EQ(CodeFile::readFirstLine((dir / "none.lumcode").string()).outcome,
              CodeFile::Outcome::CannotOpen);
    // On Linux a directory can be opened for reading and fails only at the first read, so it needs
    // a check apart from the missing file.
    fs::create_directories(dir / "folder.lumcode");
    EXPECT_EQ(CodeFile::readFirstLine((dir / "folder.lumcode").string()).outcome,
              CodeFile::Outcome::CannotOpen);
}

// A line one byte past the limit is refused whole, with or without a line end after it, never
// cut into a shorter code.
TEST_F(CodeFileTest, lineLongerThanTheLimitIsRefused)
{
    for (const std::string& bytes : {std::string(CodeFile::MAX_LINE_BYTES + 1, 'q'),
                                     std::string(CodeFile::MAX_LINE_BYTES + 1, 'q') + "\nrest",
                                     std::string(5 * 1024, 'q') + "\r\n", std::string(3 << 20, 'q')})
    {
        const CodeFile::FirstLine first = CodeFile::readFirstLine(write(bytes));
        EXPECT_EQ(first.outcome, CodeFile::Outcome::TooLong) << bytes.size();
        // A refused line leaves no partial text that a caller could take for a code.
        EXPECT_TRUE(first.line.empty());
    }
}

} // namespace
} // namespace skyloftball
