// The font file reader, glyph records, the glyph lookup for layouts and the rescaling of the
// metrics. Font files are written to a temporary folder and read through absolute file handles.

#include "backends/desktop/DesktopFileHandle.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/GlyphLayout.hpp"
#include "support/TestPaths.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

namespace fs = std::filesystem;
using Data = BitmapFont::BitmapFontData;
using Glyph = BitmapFont::Glyph;

// Owns a freshly made temporary folder for the lifetime of the object. The destructor removes the
// whole tree, so paths and handles into it are useless once the object is gone.
class FontFiles
{
public:
    FontFiles()
    {
        // mkdtemp overwrites the trailing X characters in the buffer it is given, so the pattern
        // must be a mutable string, and it holds the real folder name only after the call
        // succeeds.
        std::string pattern = (fs::temp_directory_path() / "zid-fonts-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
        {
            std::abort();
        }
        root = pattern;
    }
    ~FontFiles() { fs::remove_all(root); }

    // Missing parent folders are created, so the relative name may contain subfolders, and an
    // existing file is overwritten. Binary mode keeps line ends exactly as given, which the
    // line-end test depends on. The stream is flushed and closed when the function returns, so the
    // caller can read through the handle at once.
    DesktopFileHandle write(const std::string& relative, const std::string& content) const
    {
        const fs::path file = root / relative;
        fs::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << content;
        return DesktopFileHandle(file, Files::FileType::Absolute);
    }

    fs::path root;
};

// Builds one glyph line with the values in the order in which the reader takes them. The offset yo
// is the file's own, measured downwards from the top of the line, and the page is fixed at 0.
std::string charLine(int id, int x, int y, int w, int h, int xo, int yo, int xa)
{
    return "char id=" + std::to_string(id) + " x=" + std::to_string(x) + " y=" + std::to_string(y) +
           " width=" + std::to_string(w) + " height=" + std::to_string(h) + " xoffset=" + std::to_string(xo) +
           " yoffset=" + std::to_string(yo) + " xadvance=" + std::to_string(xa) + " page=0 chnl=0\n";
}

// Something has to follow the padding value on its line, here the spacing entry; the
// paddingEndsTheLine case shows the load failing without it.
const std::string INFO = "info face=\"t\" size=16 padding=0,0,0,0 spacing=1,1\n";
// Many expected numbers below derive from this line height of 18 and base of 14.
const std::string COMMON = "common lineHeight=18 base=14 scaleW=64 scaleH=64 pages=1 packed=0\n";
const std::string PAGE = "page id=0 file=\"t.png\"\n";
// Must stay below the three strings it joins, because globals in one source file are initialised
// in the order of their definitions.
const std::string HEADER = INFO + COMMON + PAGE;
// M 10 tall, x 7 tall, l with advance 4.
const std::string GLYPHS = charLine('M', 0, 0, 9, 10, 1, 4, 11) + charLine('x', 10, 0, 6, 7, 0, 7, 7) +
                           charLine('l', 20, 0, 2, 10, 1, 4, 4);

class BitmapFontDataTest : public ::testing::Test
{
protected:
    // Writes the content, then loads it during construction, so load errors leave this method as
    // exceptions. Reusing a name within a test overwrites the earlier file.
    std::unique_ptr<Data> read(const std::string& content, bool flip = false,
                               const std::string& name = "t.fnt")
    {
        return std::make_unique<Data>(files.write(name, content), flip);
    }

    // Googletest builds a new fixture for each test, so tests never see each other's files.
    FontFiles files;
};

TEST_F(BitmapFontDataTest, readsHeaderGlyphsAndDerivedMetrics)
{
    // The padding order is top, right, bottom, left. The count of 3 is deliberately lower than the
    // five glyph lines that follow: the space comes fourth and is still read. Id 70000 does not
    // fit in 16 bits, yet its line must not stop the load.
    const auto data =
        read("info face=\"t\" size=16 padding=1,2,3,4 spacing=1,1\n" + COMMON + PAGE + "chars count=3\n" +
             GLYPHS + charLine(' ', 0, 0, 0, 0, 0, 0, 5) + charLine(70000, 1, 1, 1, 1, 1, 1, 1));
    EXPECT_EQ(data->name, u"t");
    EXPECT_FLOAT_EQ(data->padTop, 1.0f);
    EXPECT_FLOAT_EQ(data->padRight, 2.0f);
    EXPECT_FLOAT_EQ(data->padBottom, 3.0f);
    EXPECT_FLOAT_EQ(data->padLeft, 4.0f);
    EXPECT_FLOAT_EQ(data->lineHeight, 18.0f);
    EXPECT_FLOAT_EQ(data->down, -18.0f);
    ASSERT_TRUE(data->imagePaths.has_value());
    ASSERT_EQ(data->imagePaths->size(), 1u);
    // Page file names are resolved against the folder of the font file.
    EXPECT_EQ((*data->imagePaths)[0], fromUtf8((files.root / "t.png").string()));

    const Glyph* m = data->getGlyph(u'M');
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->id, 'M');
    EXPECT_EQ(m->width, 9);
    EXPECT_EQ(m->height, 10);
    EXPECT_EQ(m->xoffset, 1);
    EXPECT_EQ(m->yoffset, -14); // -(height + file yoffset), y up
    EXPECT_EQ(m->xadvance, 11);
    EXPECT_EQ(m->page, 0);
    // The existing space keeps its width 0 -> width from padding and advance.
    EXPECT_EQ(data->getGlyph(u' ')->width, 4 + 5 + 2);
    // The space is shifted left by the left padding, 4, to match the padding included in its
    // width.
    EXPECT_EQ(data->getGlyph(u' ')->xoffset, -4);
    EXPECT_FLOAT_EQ(data->spaceXadvance, 5.0f);
    // Top and bottom padding, 1 + 3 = 4, are part of the glyph heights in the file and are taken
    // off: x gives 7 - 4 = 3 and M gives 10 - 4 = 6.
    EXPECT_FLOAT_EQ(data->xHeight, 7.0f - 4.0f);
    EXPECT_FLOAT_EQ(data->capHeight, 10.0f - 4.0f);
    // Ascent is the base minus the cap height, 14 - 6 = 8.
    EXPECT_FLOAT_EQ(data->ascent, 14.0f - 6.0f);
    // Lowest bottom: base + yoffset of M or l (14 - 14 = 0), x (14 - 14 = 0); plus padBottom.
    EXPECT_FLOAT_EQ(data->descent, 0.0f + 3.0f);
    EXPECT_EQ(data->toString(), u"t");
}

// With flip set, y points down: the file's offset 4 is kept instead of becoming -(10 + 4) = -14,
// and the line step is +18 instead of -18. Padding is zero here, so the cap height is the full 10
// of M.
TEST_F(BitmapFontDataTest, flippedFontKeepsFileYoffsetAndNegatesAscentAndDown)
{
    const auto data = read(HEADER + GLYPHS, true);
    EXPECT_EQ(data->getGlyph(u'M')->yoffset, 4);
    EXPECT_FLOAT_EQ(data->ascent, -(14.0f - 10.0f));
    EXPECT_FLOAT_EQ(data->down, 18.0f);
}

TEST_F(BitmapFontDataTest, missingGlyphsAndIgnoredCodes)
{
    // Id 0 is given twice with widths 3 and 5 to show which line wins. The line for 66 stops
    // before the page entry, and the last line has a misspelt first word.
    const auto data = read(HEADER + charLine(0, 1, 1, 3, 3, 0, 0, 4) + charLine(0, 2, 2, 5, 5, 0, 0, 6) +
                           GLYPHS + charLine(70000, 1, 1, 1, 1, 1, 1, 1) +
                           "char id=66 x=1 y=1 width=2 height=2 xoffset=0"
                           " yoffset=0 xadvance=3\n" +
                           "chxr idd=67 q=1 y=1 w=1 h=1 xo=0 yo=0 xa=9 page=0\n");
    ASSERT_NE(data->missingGlyph, nullptr);
    EXPECT_EQ(data->missingGlyph->id, 0);
    EXPECT_EQ(data->missingGlyph->width, 5); // the last id-0 line wins
    EXPECT_EQ(data->getGlyph(0), nullptr);   // never in the table
    // 70000 cut to 16 bits would be 4464. Finding nothing there shows that the id is dropped and
    // not wrapped onto another character.
    EXPECT_EQ(data->getGlyph(static_cast<char16_t>(70000 & 0xFFFF)), nullptr);
    // A glyph line without a page entry falls back to page 0.
    EXPECT_EQ(data->getGlyph(u'B')->page, 0);
    EXPECT_EQ(data->getGlyph(u'C'), nullptr); // the line does not begin "char "
    // Once a missing glyph exists, hasGlyph answers true for any character, although getGlyph
    // still returns null for those not in the table.
    EXPECT_TRUE(data->hasGlyph(u'\u2603'));
}

TEST_F(BitmapFontDataTest, misspeltKeysAreSkippedBecauseValuesArePositional)
{
    // The values are taken in order: 67 becomes the id (C), 1 and 2 the source position, and 7 the
    // advance. Header lines differ, since a misspelt lineHeight there is an error.
    const auto data = read(HEADER + "char idd=67 xx=1 yy=2 w=3 h=4 xo=5 yo=6 xa=7 pg=0\n" + GLYPHS);
    const Glyph* c = data->getGlyph(u'C');
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->srcX, 1);
    EXPECT_EQ(c->srcY, 2);
    EXPECT_EQ(c->xadvance, 7);
}

TEST_F(BitmapFontDataTest, kerningKeepsWideAmountsAndNeedsTheKerningsLine)
{
    // 200 would not fit in a signed byte, so it checks that amounts are stored wider. The pair
    // starting with 65 names a glyph the font lacks, and 70000 is out of range; both lines must be
    // passed over without an error.
    const auto data =
        read(HEADER + GLYPHS + "kernings count=4\n" + "kerning first=77 second=120 amount=200\n" +
             "kerning first=77 second=108 amount=-3\n" + "kerning first=65 second=77 amount=5\n" +
             "kerning first=77 second=70000 amount=1\n");
    const Glyph* m = data->getGlyph(u'M');
    EXPECT_EQ(m->getKerning(u'x'), 200);
    EXPECT_EQ(m->getKerning(u'l'), -3);
    EXPECT_EQ(m->getKerning(u'M'), 0);
    // Kerning has a direction: the pair M then x is set, while x then M stays 0.
    EXPECT_EQ(data->getGlyph(u'x')->getKerning(u'M'), 0);

    // Without a line opening the kerning block, the same kind of pair line has no effect.
    const auto without = read(HEADER + GLYPHS + "kerning first=77 second=120 amount=7\n", false, "w.fnt");
    EXPECT_EQ(without->getGlyph(u'M')->getKerning(u'x'), 0);
}

TEST_F(BitmapFontDataTest, metricsLineAppliesOnlyAfterTheKerningBlock)
{
    const std::string metrics =
        "metrics ascent=1.5 descent=-2 down=-3 capHeight=4 lineHeight=5 spaceXadvance=6 "
        "xHeight=7\n";
    // The override values are taken as written in both modes. Flipping does not negate them, so
    // down stays -3 even for a flipped font.
    for (const bool flip : {false, true})
    {
        const auto data = read(HEADER + GLYPHS + "kernings count=0\n" + metrics, flip, "m.fnt");
        EXPECT_FLOAT_EQ(data->ascent, 1.5f);
        EXPECT_FLOAT_EQ(data->descent, -2.0f);
        EXPECT_FLOAT_EQ(data->down, -3.0f);
        EXPECT_FLOAT_EQ(data->capHeight, 4.0f);
        EXPECT_FLOAT_EQ(data->lineHeight, 5.0f);
        EXPECT_FLOAT_EQ(data->spaceXadvance, 6.0f);
        EXPECT_FLOAT_EQ(data->xHeight, 7.0f);
    }
    // The same metrics line directly after the glyphs is not applied, so the line height stays 18
    // and the cap height stays the 10 of M. Even a kerning block with count 0 is enough to enable
    // it.
    const auto direct = read(HEADER + GLYPHS + metrics, false, "d.fnt");
    EXPECT_FLOAT_EQ(direct->lineHeight, 18.0f);
    EXPECT_FLOAT_EQ(direct->capHeight, 10.0f);
}

TEST_F(BitmapFontDataTest, createdSpaceTakesTheAdvanceOfLowerCaseL)
{
    // The file has no space glyph, so one is made with the advance of l, 4. Its width adds left
    // and right padding, 1 + 4 + 1 = 6, and its offset is minus the left padding.
    const auto data = read("info padding=1,1,1,1 spacing=0,0\n" + COMMON + PAGE + GLYPHS);
    const Glyph* space = data->getGlyph(u' ');
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->id, 32);
    EXPECT_EQ(space->xadvance, 4);
    EXPECT_EQ(space->width, 6);
    EXPECT_EQ(space->xoffset, -1);
}

TEST_F(BitmapFontDataTest, capHeightFallsBackToTheTallestGlyph)
{
    // The font has no capital letter, so the greatest height, the 12 of q, is used, less the
    // vertical padding 1 + 2, which gives 9.
    const auto data = read("info padding=1,0,2,0 spacing=0,0\n" + COMMON + PAGE +
                           charLine('x', 0, 0, 3, 5, 0, 0, 4) + charLine('q', 0, 0, 3, 12, 0, 0, 4));
    EXPECT_FLOAT_EQ(data->capHeight, 12.0f - 3.0f);
}

TEST_F(BitmapFontDataTest, pageLinesPathsAndCounts)
{
    // The first page name has a backslash, which must become a forward slash. The second line has
    // neither an id nor quotes and is still accepted as the next page.
    const std::string two = INFO + "common lineHeight=18 base=14 scaleW=64 scaleH=64 pages=2 packed=0\n" +
                            "page id=0 file=\"img\\a.png\"\n" + "page file=b.png\n";
    const auto data = read(two + GLYPHS, false, "data/fonts/a.fnt");
    ASSERT_EQ(data->imagePaths->size(), 2u);
    EXPECT_EQ((*data->imagePaths)[0], fromUtf8((files.root / "data/fonts/img/a.png").string()));
    EXPECT_EQ((*data->imagePaths)[1], fromUtf8((files.root / "data/fonts/b.png").string()));

    // A page count of zero or one that is not a number counts as a single page, and the load
    // carries on to the glyphs.
    for (const char* pages : {"pages=0", "pages=x"})
    {
        const auto one = read(INFO + "common lineHeight=18 base=14 scaleW=64 scaleH=64 " + pages +
                                  " packed=0\n" + PAGE + GLYPHS,
                              false, "one.fnt");
        EXPECT_EQ(one->imagePaths->size(), 1u) << pages;
        EXPECT_NE(one->getGlyph(u'M'), nullptr) << pages;
    }
}

TEST_F(BitmapFontDataTest, fontFileWithoutDirectoryGivesTheBarePageName)
{
    const fs::path original = fs::current_path();
    files.write("bare.fnt", HEADER + GLYPHS);
    // The handle below has a relative path without a folder, so the font is found only while the
    // working directory is the temporary folder.
    fs::current_path(files.root);
    const DesktopFileHandle file(u"bare.fnt", Files::FileType::Internal);
    const Data data(file, false);
    // The working directory belongs to the whole process and the fixture deletes that folder at
    // the end, so it is restored before anything is checked.
    fs::current_path(original);
    EXPECT_EQ((*data.imagePaths)[0], u"t.png");
}

TEST_F(BitmapFontDataTest, linesEndAtLineFeedCarriageReturnOrBoth)
{
    for (const char* end : {"\r", "\r\n"})
    {
        std::string text = HEADER + GLYPHS;
        std::string converted;
        for (const char c : text)
        {
            // Each line feed is replaced by the line end under test. The glyph l is on the last
            // line, so finding it shows that the splitting worked to the end of the file.
            converted += c == '\n' ? std::string(end) : std::string(1, c);
        }
        const auto data = read(converted, false, "eol.fnt");
        EXPECT_NE(data->getGlyph(u'l'), nullptr);
        EXPECT_FLOAT_EQ(data->lineHeight, 18.0f);
    }
}

struct ErrorCase
{
    // Becomes part of the test name, so it may hold only letters, digits and underscores.
    const char* name;
    std::string content;
    // Expected text of the inner exception. When empty, the test checks only that there is a
    // cause, not its wording.
    std::string cause;
};

class BitmapFontDataErrors : public ::testing::TestWithParam<ErrorCase>
{
protected:
    FontFiles files;
};

// A bad file gives an outer error naming its path, and the original error is kept inside it as an
// exception pointer. Rethrowing that pointer is the way to read its message.
TEST_P(BitmapFontDataErrors, wrapsTheCauseWithTheFilePath)
{
    const ErrorCase& c = GetParam();
    const DesktopFileHandle file = files.write("bad.fnt", c.content);
    try
    {
        Data data(file, false);
        FAIL() << "no error";
    }
    catch (const ZidRuntimeException& e)
    {
        EXPECT_EQ(std::string(e.what()), "Error loading font file: " + (files.root / "bad.fnt").string());
        // Must stop the test when there is no cause, because rethrowing a null exception pointer
        // is undefined behaviour.
        ASSERT_TRUE(e.cause());
        try
        {
            std::rethrow_exception(e.cause());
        }
        catch (const std::exception& cause)
        {
            if (!c.cause.empty())
            {
                EXPECT_EQ(std::string(cause.what()), c.cause);
            }
        }
    }
}

// Promises two pages; the missingPage case then supplies only one.
const std::string PAGE2 = "common lineHeight=18 base=14 scaleW=64 scaleH=64 pages=2 packed=0\n";

// Each case breaks one rule of the format. Padding needs exactly four parts with something after
// them, hence the trailing x in the wrong-count cases. Exactly one blank may stand between
// lineHeight and base. Page ids count up from 0, and a glyph may name only an existing page, so
// page 1 fails in a one-page font. A glyph with width 0 and height 4 does not count as sized. The
// page count 2000000000 fits in a 32-bit integer, so it is refused for its size and not as
// unreadable.
INSTANTIATE_TEST_SUITE_P(
    Reader, BitmapFontDataErrors,
    ::testing::Values(
        ErrorCase{"empty", "", "File is empty."},
        ErrorCase{"threePaddingParts", "info padding=1,2,3 x\n" + COMMON + PAGE + GLYPHS, "Invalid padding."},
        ErrorCase{"fivePaddingParts", "info padding=1,2,3,4,5 x\n" + COMMON + PAGE + GLYPHS, ""},
        ErrorCase{"noPadding", "info face=x\n" + COMMON + PAGE + GLYPHS, ""},
        ErrorCase{"paddingEndsTheLine", "info padding=1,2,3,4\n" + COMMON + PAGE + GLYPHS, ""},
        ErrorCase{"noCommonLine", INFO, "Missing common header."},
        ErrorCase{"shortCommonLine", INFO + "common lineHeight=18\n", "Invalid common header."},
        ErrorCase{"noLineHeight", INFO + "common height=18 base=14\n" + PAGE + GLYPHS, "Missing: lineHeight"},
        ErrorCase{"doubleBlankBeforeBase", INFO + "common lineHeight=18  base=14\n" + PAGE + GLYPHS,
                  "Missing: base"},
        ErrorCase{"missingPage", INFO + PAGE2 + PAGE, "Missing additional page definitions."},
        ErrorCase{"firstPageIdOne", INFO + COMMON + "page id=1 file=\"a.png\"\n" + GLYPHS,
                  "Page IDs must be indices starting at 0: 1"},
        ErrorCase{"pageIdTooLarge", INFO + COMMON + "page id=99999999999 file=\"a.png\"\n" + GLYPHS,
                  "Invalid page id: 99999999999"},
        ErrorCase{"pageWithoutFile", INFO + COMMON + "page id=0 file=\"\"\n" + GLYPHS, "Missing: file"},
        ErrorCase{"noSizedGlyph", HEADER + charLine('a', 0, 0, 0, 4, 0, 0, 3), "No glyphs found."},
        ErrorCase{"shortCharLine", HEADER + GLYPHS + "char id=65 x=1 y=2\n", "The line has too few values."},
        ErrorCase{"badNumber",
                  HEADER + GLYPHS + "char id=65 x=1z y=2 width=1 height=1 xoffset=0 yoffset=0 xadvance=1\n",
                  "Not a number: \"1z\""},
        ErrorCase{"tooManyPages",
                  INFO + "common lineHeight=18 base=14 scaleW=64 scaleH=64 pages=2000000000 packed=0\n",
                  "Too many pages: 2000000000"},
        ErrorCase{"glyphOnMissingPage",
                  HEADER + GLYPHS +
                      "char id=65 x=1 y=2 width=1 height=1 xoffset=0 yoffset=0 xadvance=1 page=1\n",
                  "Invalid glyph page: 1"},
        ErrorCase{"shortKerningLine", HEADER + GLYPHS + "kernings count=1\nkerning first=77 second=120\n",
                  "The line has too few values."}),
    [](const ::testing::TestParamInfo<ErrorCase>& param) { return std::string(param.param.name); });

// Two failures keep their own error without the outer message: loading into data that is already
// loaded, and opening a file that does not exist.
TEST_F(BitmapFontDataTest, secondLoadAndMissingFileAreNotWrapped)
{
    const DesktopFileHandle file = files.write("t.fnt", HEADER + GLYPHS);
    Data data(file, false);
    try
    {
        data.load(file, false);
        FAIL() << "no error";
    }
    catch (const StateError& e)
    {
        EXPECT_STREQ(e.what(), "Already loaded.");
    }
    const DesktopFileHandle missing(files.root / "none.fnt", Files::FileType::Absolute);
    try
    {
        Data never(missing, false);
        FAIL() << "no error";
    }
    catch (const ZidRuntimeException& e)
    {
        // Searching backwards from position 0 can match only at the very start, so npos means that
        // the message does not begin with the wrapper text.
        EXPECT_EQ(std::string(e.what()).rfind("Error loading font file", 0), std::string::npos) << e.what();
    }
}

TEST(BitmapFontGlyph, kerningPagesAreCreatedOnDemand)
{
    Glyph glyph;
    EXPECT_EQ(glyph.getKerning(u'a'), 0);
    glyph.setKerning(0xFFFF, -300);
    glyph.setKerning(u'a', 200);
    // The keys -1 and 0x10000 lie outside the 16-bit range and are ignored. If -1 were cut to 16
    // bits it would land on 0xFFFF and replace the -300 checked below.
    glyph.setKerning(-1, 5);
    glyph.setKerning(0x10000, 5);
    EXPECT_EQ(glyph.getKerning(0xFFFF), -300);
    EXPECT_EQ(glyph.getKerning(u'a'), 200);
    // Unset entries read as 0, both beside a stored one and at 0x0200, far from either stored key.
    EXPECT_EQ(glyph.getKerning(u'b'), 0);
    EXPECT_EQ(glyph.getKerning(0x0200), 0);
    glyph.id = 'Q';
    EXPECT_EQ(glyph.toString(), u"Q");
}

TEST(BitmapFontDataEmpty, defaultsAndLookups)
{
    Data data;
    // Before a load there is no page list at all, which differs from an empty one.
    EXPECT_FALSE(data.imagePaths.has_value());
    EXPECT_FLOAT_EQ(data.capHeight, 1.0f);
    EXPECT_FLOAT_EQ(data.xHeight, 1.0f);
    EXPECT_EQ(data.getGlyph(u'a'), nullptr);
    // With neither a table entry nor a missing glyph, hasGlyph is false.
    EXPECT_FALSE(data.hasGlyph(u'a'));
    EXPECT_FALSE(data.toString().empty());
    try
    {
        data.getFirstGlyph();
        FAIL() << "no error";
    }
    catch (const ZidRuntimeException& e)
    {
        EXPECT_STREQ(e.what(), "No glyphs found.");
    }
}

TEST(BitmapFontDataScale, rescalesMetricsNotGlyphs)
{
    Data data;
    data.lineHeight = 18.0f;
    data.down = -18.0f;
    data.spaceXadvance = 5.0f;
    data.padLeft = 1.0f;
    auto glyph = std::make_unique<Glyph>();
    glyph->width = 7;
    // The raw pointer is taken before ownership moves into the data, and stays usable because the
    // data outlives it.
    Glyph* g = glyph.get();
    data.setGlyph('a', std::move(glyph));

    data.setScale(2.0f);
    EXPECT_FLOAT_EQ(data.lineHeight, 36.0f);
    EXPECT_FLOAT_EQ(data.down, -36.0f);
    EXPECT_FLOAT_EQ(data.spaceXadvance, 10.0f);
    EXPECT_FLOAT_EQ(data.padLeft, 2.0f);
    EXPECT_EQ(g->width, 7);
    // The scale is absolute, so the metrics change by new over old. From 2 to 3 the space advance
    // goes 10 * 3 / 2 = 15; from 2 to 1 the line height goes 36 / 2 = 18.
    data.setScale(3.0f, 1.0f);
    EXPECT_FLOAT_EQ(data.lineHeight, 18.0f);
    EXPECT_FLOAT_EQ(data.spaceXadvance, 15.0f);
    data.setScale(1.0f);
    EXPECT_FLOAT_EQ(data.lineHeight, 18.0f);
    EXPECT_FLOAT_EQ(data.down, -18.0f);
    EXPECT_FLOAT_EQ(data.spaceXadvance, 5.0f);

    // With both factors zero the message names scaleX, so that one is checked first.
    for (const auto& [sx, sy, message] :
         {std::tuple{0.0f, 0.0f, "scaleX cannot be 0."}, std::tuple{1.0f, 0.0f, "scaleY cannot be 0."}})
    {
        try
        {
            data.setScale(sx, sy);
            FAIL() << "no error";
        }
        catch (const ArgumentError& e)
        {
            EXPECT_STREQ(e.what(), message);
        }
    }
    // A refused call leaves both the scale and the metrics as they were.
    EXPECT_FLOAT_EQ(data.scaleX, 1.0f);
    EXPECT_FLOAT_EQ(data.lineHeight, 18.0f);
}

// Glyphs whose id is the character itself, for the break search.
class WrapIndex : public ::testing::Test
{
protected:
    // The list holds plain pointers while the fixture's store owns the glyphs. Each glyph is
    // allocated separately, so growth of the store does not move it and earlier lists stay valid.
    Array<Glyph*> glyphsOf(std::u16string_view text)
    {
        Array<Glyph*> list;
        for (const char16_t c : text)
        {
            auto& g = store.emplace_back(std::make_unique<Glyph>());
            g->id = c;
            list.add(g.get());
        }
        return list;
    }
    std::vector<std::unique_ptr<Glyph>> store;
    Data data;
};

TEST_F(WrapIndex, breaksAfterWhitespaceOrBreakCharacters)
{
    // The search runs backwards from the glyph before the given index. Here it passes d and c,
    // finds the blank at 2 and returns the index after it, 3.
    EXPECT_EQ(data.getWrapIndex(glyphsOf(u"ab cd"), 5), 3);
    // When the first glyph examined is itself blank, its own index is returned, here 2.
    EXPECT_EQ(data.getWrapIndex(glyphsOf(u"ab cd"), 3), 2);
    // 0 means that no place to break was found.
    EXPECT_EQ(data.getWrapIndex(glyphsOf(u"abcd"), 4), 0);
    EXPECT_EQ(data.getWrapIndex(glyphsOf(u" bcd"), 4), 0); // glyph 0 is never examined
    EXPECT_EQ(data.getWrapIndex(glyphsOf(u"ab-cd"), 5), 0);
    // A hyphen is no break character until it is added here, which is why the same text gave 0
    // just above.
    data.breakChars = {u'-'};
    EXPECT_EQ(data.getWrapIndex(glyphsOf(u"ab-cd"), 5), 3);
    EXPECT_EQ(data.getWrapIndex(glyphsOf(u"ab-"), 3), 0); // the overflowing glyph breaks only when blank
    EXPECT_TRUE(data.isBreakChar(u'-'));
    EXPECT_TRUE(Data::isWhitespace(u'\t'));
    // A no-break space must not count as whitespace, or lines could wrap at it.
    EXPECT_FALSE(Data::isWhitespace(u'\u00A0'));
}

TEST_F(BitmapFontDataTest, getGlyphsSkipsCarriageReturnsAndUnknownCharacters)
{
    const auto data = read(HEADER + GLYPHS);
    GlyphLayout::GlyphRun run;
    data->getGlyphs(run, u"x\rl", 0, 3, nullptr);
    ASSERT_EQ(run.glyphs.size, 2);
    // There is one more advance than glyphs: the offset before the first, the step between the
    // two, and the width of the last.
    ASSERT_EQ(run.xAdvances.size, 3);
    EXPECT_FLOAT_EQ(run.xAdvances.items[0], -0.0f);
    EXPECT_FLOAT_EQ(run.xAdvances.items[1], 7.0f);
    // The last entry is the drawn width of l plus its x offset, 2 + 1 = 3, not its advance of 4.
    EXPECT_FLOAT_EQ(run.xAdvances.items[2], 2.0f + 1.0f);

    GlyphLayout::GlyphRun unknown;
    // This font has no missing glyph, so an unknown character adds nothing, and without a previous
    // glyph the advances stay empty too.
    data->getGlyphs(unknown, u"\u2603", 0, 1, nullptr);
    EXPECT_EQ(unknown.glyphs.size, 0);
    EXPECT_EQ(unknown.xAdvances.size, 0);

    // A previous glyph gives the advance from it, and the final width even when nothing is added.
    GlyphLayout::GlyphRun after;
    data->getGlyphs(after, u"\u2603", 0, 1, data->getGlyph(u'M'));
    ASSERT_EQ(after.xAdvances.size, 1);
    // M closes the run with width plus offset, 9 + 1 = 10, and not with its advance of 11.
    EXPECT_FLOAT_EQ(after.xAdvances.items[0], 9.0f + 1.0f);
}

// The fonts our baker wrote at build time, read as any font file.
TEST(BakedFonts, headersGlyphsAndMissingGlyphMarks)
{
    struct Baked
    {
        const char* name;
        float lineHeight;
        // Whether the font file contains a glyph with id 0.
        bool missingGlyph;
    };
    for (const Baked& b :
         {Baked{"default-15", 18.0f, true}, Baked{"StallFont", 24.0f, true}, Baked{"score", 34.0f, false}})
    {
        const fs::path file = fs::path(ZID_BAKED_FONT_DIR) / (std::string(b.name) + ".fnt");
        const Data data(DesktopFileHandle(file, Files::FileType::Absolute), false);
        EXPECT_EQ(data.name, fromUtf8(b.name));
        EXPECT_FLOAT_EQ(data.lineHeight, b.lineHeight) << b.name;
        ASSERT_EQ(data.imagePaths->size(), 1u) << b.name;
        EXPECT_EQ((*data.imagePaths)[0], fromUtf8((fs::path(ZID_BAKED_FONT_DIR) / b.name).string() + ".png"));
        EXPECT_EQ(data.missingGlyph != nullptr, b.missingGlyph) << b.name;
        if (data.missingGlyph)
        {
            EXPECT_EQ(data.missingGlyph->id, 0);
            EXPECT_GT(data.missingGlyph->width, 0);
        }
        // Covers the printable ASCII characters except the space, 33 to 126.
        for (char16_t c = 33; c < 127; ++c)
        {
            const Glyph* glyph = data.getGlyph(c);
            // Stops the test on a null glyph, since the next checks read through the pointer.
            ASSERT_NE(glyph, nullptr) << b.name << " " << static_cast<int>(c);
            EXPECT_GT(glyph->width, 0) << b.name << " " << static_cast<int>(c);
            // In an unflipped font, minus yoffset is the height plus the file's offset, the
            // distance from the top of the line to the glyph's bottom. It must not exceed the line
            // height.
            EXPECT_LE(-glyph->yoffset, static_cast<int32_t>(b.lineHeight))
                << b.name << " " << static_cast<int>(c);
        }
        EXPECT_GT(data.capHeight, 0.0f);
        EXPECT_GT(data.ascent, 0.0f);
        EXPECT_LT(data.descent, 0.0f);
        EXPECT_GT(data.spaceXadvance, 0.0f);
    }
    // The built-in font's header: base 14, so the ascent is 14 minus the cap height.
    const Data builtIn(DesktopFileHandle(u"zid/default-15.fnt", Files::FileType::Classpath), false);
    EXPECT_FLOAT_EQ(builtIn.ascent, 14.0f - builtIn.capHeight);
    // The score font is monospaced: every digit advances alike.
    const Data score(DesktopFileHandle(fs::path(ZID_BAKED_FONT_DIR) / "score.fnt", Files::FileType::Absolute),
                     false);
    for (char16_t c = u'1'; c <= u'9'; ++c)
    {
        EXPECT_EQ(score.getGlyph(c)->xadvance, score.getGlyph(u'0')->xadvance);
    }
}

} // namespace
} // namespace zid
