// The .atlas reader without GL: atlas texts are stored in memory as program resources and read
// through Classpath file handles, exactly as the reader opens any file.

#include "graphics/g2d/TextureAtlas.hpp"

#include "backends/desktop/DesktopFileHandle.hpp"
#include "utils/EmbeddedResources.hpp"
#include "utils/Errors.hpp"
#include "utils/Streams.hpp"
#include "utils/Text.hpp"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using Data = TextureAtlas::TextureAtlasData;
using Region = Data::Region;
using Page = Data::Page;

// A Classpath handle of a new in-memory file with this content. The bytes live until the process
// ends, as stored resources must.
std::unique_ptr<FileHandle> memoryFile(const std::string& content)
{
    // A deque, because push_back leaves references to earlier elements valid. A vector could move
    // its strings when it grows, and the stored spans would then point at freed memory.
    static std::deque<std::string> store;
    // Gives each call a new name, so contents never replace one another within a run.
    static int counter = 0;
    store.push_back(content);
    const std::string name = "atlas-test/file" + std::to_string(counter++) + ".atlas";
    // Refers to the stored copy; the span below must not point into the caller's argument, which
    // may be gone after the call.
    const std::string& bytes = store.back();
    EmbeddedResources::add(
        name, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    return std::make_unique<DesktopFileHandle>(fromUtf8(name), Files::FileType::Classpath);
}

// Page images are looked up beside the atlas, in the parent directory of the in-memory file. The
// file handle ends with this function while the data lives on, so the data must not depend on it.
std::unique_ptr<Data> read(const std::string& content, bool flip = false)
{
    const std::unique_ptr<FileHandle> file = memoryFile(content);
    return std::make_unique<Data>(*file, *file->parent(), flip);
}

// The message and cause of the load error of `content`; the path is replaced by "<path>".
struct LoadError
{
    std::string message;
    // Type and message as describeError joins them, such as "ArgumentError: Not a number: \"x\"";
    // empty when the error has no cause.
    std::string cause;
};

// Catches just the reader's own error type; any other exception escapes and fails the test that
// called.
LoadError loadError(const std::string& content)
{
    const std::unique_ptr<FileHandle> file = memoryFile(content);
    try
    {
        Data data(*file, *file->parent(), false);
    }
    catch (const ZidRuntimeException& e)
    {
        std::string message = e.what();
        // The path contains a running number that depends on which tests ran earlier, so it is
        // replaced to let the cases state a fixed text.
        const std::string path = toUtf8(file->path());
        const size_t at = message.find(path);
        // replace() throws for a position past the end, so a message without the path is returned
        // unchanged and then fails the comparison.
        if (at != std::string::npos)
        {
            message.replace(at, path.size(), "<path>");
        }
        return {message, e.cause() ? describeError(e.cause()) : ""};
    }
    // ADD_FAILURE records the failure and goes on. FAIL would return without a value, which does
    // not compile in a function that returns one.
    ADD_FAILURE() << "loaded without error";
    return {};
}

std::string name(const Region* r)
{
    return toUtf8(r->name);
}

// A blank first line, a page with its entries, and two regions with indented entries. The first
// region has the extra entries split and pad, the second has none.
const char* const SKIN_LIKE = "\n"
                              "skin.png\n"
                              "size: 1024, 512\n"
                              "format: RGBA8888\n"
                              "filter: Nearest, Nearest\n"
                              "repeat: none\n"
                              "button\n"
                              "  rotate: false\n"
                              "  xy: 10, 20\n"
                              "  size: 30, 40\n"
                              "  split: 4, 5, 6, 7\n"
                              "  pad: 1, 2, 3, 4\n"
                              "  orig: 32, 44\n"
                              "  offset: 1, 2\n"
                              "  index: -1\n"
                              "check\n"
                              "  rotate: false\n"
                              "  xy: 50, 60\n"
                              "  size: 8, 9\n"
                              "  orig: 8, 9\n"
                              "  offset: 0, 0\n"
                              "  index: -1\n";

// Removes the spaces at the start of each line, so "  xy: 10, 20" becomes "xy: 10, 20"; spaces
// inside a line stay.
std::string unindented(std::string text)
{
    std::string out;
    bool lineStart = true;
    for (char c : text)
    {
        if (lineStart && c == ' ')
        {
            // Leaves lineStart set, so a whole run of leading spaces is dropped and not just the
            // first.
            continue;
        }
        out.push_back(c);
        lineStart = c == '\n';
    }
    // Relies on the text beginning with a line feed; for any other text this would cut off its
    // first character.
    return out.substr(1); // no empty first line either
}

// Compares the values read from the entries. Page pointers are not compared, since regions from
// two loads belong to different page objects.
void expectSameRegion(const Region& a, const Region& b)
{
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.top, b.top);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.offsetX, b.offsetX);
    EXPECT_EQ(a.offsetY, b.offsetY);
    EXPECT_EQ(a.originalWidth, b.originalWidth);
    EXPECT_EQ(a.originalHeight, b.originalHeight);
    EXPECT_EQ(a.index, b.index);
    EXPECT_EQ(a.rotate, b.rotate);
    // Both lists must be present or both absent before they are dereferenced; a mismatch ends this
    // helper, not the calling test.
    ASSERT_EQ(a.names == nullptr, b.names == nullptr);
    if (a.names)
    {
        EXPECT_EQ(*a.names, *b.names);
        EXPECT_EQ(*a.values, *b.values);
    }
}

TEST(TextureAtlasData, skinLayoutReadsItsPageAndRegionsInFileOrder)
{
    const std::unique_ptr<Data> data = read(SKIN_LIKE);
    ASSERT_EQ(data->pages.size, 1);
    const Page& page = *data->pages.items[0];
    EXPECT_EQ(toUtf8(page.name), "skin.png");
    // The page name is resolved in the directory of the atlas, and the image handle keeps the
    // Classpath type of that directory.
    EXPECT_EQ(toUtf8(page.textureFile->path()), "atlas-test/skin.png");
    EXPECT_EQ(page.textureFile->type(), Files::FileType::Classpath);
    EXPECT_EQ(page.width, 1024.0f);
    EXPECT_EQ(page.height, 512.0f);
    EXPECT_EQ(page.format, Pixmap::Format::RGBA8888);
    EXPECT_EQ(page.minFilter, TextureFilter::Nearest);
    EXPECT_EQ(page.magFilter, TextureFilter::Nearest);
    EXPECT_EQ(page.uWrap, TextureWrap::ClampToEdge);
    EXPECT_EQ(page.vWrap, TextureWrap::ClampToEdge);
    EXPECT_FALSE(page.useMipMaps);
    EXPECT_FALSE(page.pma);

    ASSERT_EQ(data->regions.size, 2);
    const Region& button = *data->regions.items[0];
    // A region points at the page object held by the same data, not at a copy.
    EXPECT_EQ(button.page, &page);
    EXPECT_EQ(name(&button), "button");
    EXPECT_EQ(button.left, 10);
    EXPECT_EQ(button.top, 20);
    EXPECT_EQ(button.width, 30);
    EXPECT_EQ(button.height, 40);
    EXPECT_EQ(button.originalWidth, 32);
    EXPECT_EQ(button.originalHeight, 44);
    EXPECT_EQ(button.offsetX, 1.0f);
    EXPECT_EQ(button.offsetY, 2.0f);
    EXPECT_EQ(button.index, -1);
    EXPECT_FALSE(button.rotate);
    EXPECT_FALSE(button.flip);
    ASSERT_NE(button.names, nullptr);
    // names and values run in parallel, in file order: position 0 is split with 4, 5, 6, 7. Keys
    // the reader knows, such as orig, do not appear here.
    EXPECT_EQ(*button.names, (std::vector<std::u16string>{u"split", u"pad"}));
    EXPECT_EQ(*button.values, (std::vector<std::vector<int32_t>>{{4, 5, 6, 7}, {1, 2, 3, 4}}));
    // A region without extra entries has null lists, not empty ones, so users must test for null.
    EXPECT_EQ(data->regions.items[1]->names, nullptr);
    EXPECT_EQ(data->regions.items[1]->values, nullptr);
    EXPECT_EQ(name(data->regions.items[1]), "check");

    // Indentation carries no meaning: the same text without leading spaces must give equal
    // regions.
    const std::unique_ptr<Data> plain = read(unindented(SKIN_LIKE));
    ASSERT_EQ(plain->regions.size, 2);
    for (int32_t i = 0; i < 2; ++i)
    {
        expectSameRegion(*plain->regions.items[i], *data->regions.items[i]);
    }
}

// The file ends while page entries are being read, and the page with its size must still be kept.
TEST(TextureAtlasData, pageWithoutRegionsIsStillAPage)
{
    const std::unique_ptr<Data> data = read("only.png\nsize: 4, 4\n");
    ASSERT_EQ(data->pages.size, 1);
    EXPECT_EQ(data->regions.size, 0);
    EXPECT_EQ(data->pages.items[0]->width, 4.0f);
}

// The third line holds two spaces and counts as blank, so it does not become a page name.
TEST(TextureAtlasData, emptyFileHasNothing)
{
    const std::unique_ptr<Data> data = read("\n\n  \n");
    EXPECT_EQ(data->pages.size, 0);
    EXPECT_EQ(data->regions.size, 0);
}

struct PageCase
{
    const char* name;
    // Placed after the line "p.png"; every further field is the value expected on that page
    // afterwards.
    const char* entries;
    TextureWrap uWrap;
    TextureWrap vWrap;
    TextureFilter minFilter;
    TextureFilter magFilter;
    // Expected to follow the minification filter alone.
    bool useMipMaps;
    bool pma;
    Pixmap::Format format;
};

class TextureAtlasDataPages : public ::testing::TestWithParam<PageCase>
{
};

// Each case states all the page settings, so an entry that changed a setting it should leave alone
// would show up too.
TEST_P(TextureAtlasDataPages, entriesSetThePage)
{
    const PageCase& c = GetParam();
    const std::unique_ptr<Data> data = read(std::string("p.png\n") + c.entries);
    ASSERT_EQ(data->pages.size, 1);
    const Page& page = *data->pages.items[0];
    EXPECT_EQ(page.uWrap, c.uWrap);
    EXPECT_EQ(page.vWrap, c.vWrap);
    EXPECT_EQ(page.minFilter, c.minFilter);
    EXPECT_EQ(page.magFilter, c.magFilter);
    EXPECT_EQ(page.useMipMaps, c.useMipMaps);
    EXPECT_EQ(page.pma, c.pma);
    EXPECT_EQ(page.format, c.format);
}

using W = TextureWrap;
using F = TextureFilter;
using PF = Pixmap::Format;
// Without entries a page has clamped wraps, Nearest filters, no mipmaps, no pma and RGBA8888,
// which unknownKeyIgnored shows. "repeat: none" sets nothing, so an earlier "repeat: x" stays. A
// mipmap filter turns on useMipMaps only in the first place of the filter entry. For pma, "true"
// counts and "yes" does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextureAtlasDataPages,
    ::testing::Values(PageCase{"repeatXY", "repeat: xy\n", W::Repeat, W::Repeat, F::Nearest, F::Nearest,
                               false, false, PF::RGBA8888},
                      PageCase{"repeatNone", "repeat: none\n", W::ClampToEdge, W::ClampToEdge, F::Nearest,
                               F::Nearest, false, false, PF::RGBA8888},
                      PageCase{"repeatY", "repeat: y\n", W::ClampToEdge, W::Repeat, F::Nearest, F::Nearest,
                               false, false, PF::RGBA8888},
                      PageCase{"repeatXThenNoneKeepsX", "repeat: x\nrepeat: none\n", W::Repeat,
                               W::ClampToEdge, F::Nearest, F::Nearest, false, false, PF::RGBA8888},
                      PageCase{"mipMapMinification", "filter: MipMapLinearLinear, Linear\n", W::ClampToEdge,
                               W::ClampToEdge, F::MipMapLinearLinear, F::Linear, true, false, PF::RGBA8888},
                      PageCase{"mipMapMagnificationOnly", "filter: Linear, MipMap\n", W::ClampToEdge,
                               W::ClampToEdge, F::Linear, F::MipMap, false, false, PF::RGBA8888},
                      PageCase{"pmaTrue", "pma: true\n", W::ClampToEdge, W::ClampToEdge, F::Nearest,
                               F::Nearest, false, true, PF::RGBA8888},
                      PageCase{"pmaOtherWord", "pma: yes\n", W::ClampToEdge, W::ClampToEdge, F::Nearest,
                               F::Nearest, false, false, PF::RGBA8888},
                      PageCase{"formatAndLaterFormatWins", "format: RGB565\nformat: Alpha\n", W::ClampToEdge,
                               W::ClampToEdge, F::Nearest, F::Nearest, false, false, PF::Alpha},
                      PageCase{"unknownKeyIgnored", "colour: red, green\n", W::ClampToEdge, W::ClampToEdge,
                               F::Nearest, F::Nearest, false, false, PF::RGBA8888}),
    [](const ::testing::TestParamInfo<PageCase>& param) { return param.param.name; });

struct ErrorCase
{
    const char* name;
    const char* content;
    // Expected text after loadError has put "<path>" in place of the file's path.
    const char* message;
    const char* cause;
};

class TextureAtlasDataErrors : public ::testing::TestWithParam<ErrorCase>
{
};

// The outer message names the file and the offending line; the cause says what was wrong with that
// line.
TEST_P(TextureAtlasDataErrors, failTheLoadNamingTheFileAndTheLine)
{
    const LoadError error = loadError(GetParam().content);
    EXPECT_EQ(error.message, GetParam().message);
    EXPECT_EQ(error.cause, GetParam().cause);
}

// The line is quoted with its indentation, as in "  xy: 3, x", while the value in the cause is
// trimmed to "x". 2147483648 is one above the largest 32-bit int. In the short entry case the line
// before had four values, so a count of 1 shows that old values are not reused.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextureAtlasDataErrors,
    ::testing::Values(ErrorCase{"formatNamesAreCaseSensitive", "p.png\nformat: rgba8888\n",
                                "Error reading texture atlas file: <path>\nLine: format: rgba8888",
                                "ArgumentError: Unknown pixmap format: rgba8888"},
                      ErrorCase{"unknownFilter", "p.png\nfilter: Linear, Bilinear\n",
                                "Error reading texture atlas file: <path>\nLine: filter: Linear, Bilinear",
                                "ArgumentError: Unknown texture filter: Bilinear"},
                      ErrorCase{"numberThatIsNoNumber", "p.png\nr\n  xy: 3, x\n",
                                "Error reading texture atlas file: <path>\nLine:   xy: 3, x",
                                "ArgumentError: Not a number: \"x\""},
                      ErrorCase{"numberBeyondTheIntRange", "p.png\nr\nindex: 2147483648\n",
                                "Error reading texture atlas file: <path>\nLine: index: 2147483648",
                                "ArgumentError: Not a number: \"2147483648\""},
                      ErrorCase{"emptyNumber", "p.png\nsize: , 4\n",
                                "Error reading texture atlas file: <path>\nLine: size: , 4",
                                "ArgumentError: Not a number: \"\""},
                      ErrorCase{"shortEntryDoesNotReuseTheValuesOfTheLineBefore",
                                "p.png\nr\n  bounds: 1, 2, 3, 4\n  size: 5\n",
                                "Error reading texture atlas file: <path>\nLine:   size: 5",
                                "ArgumentError: Entry \"size\" needs 2 values, found 1."},
                      ErrorCase{"shortFilter", "p.png\nfilter: Linear\n",
                                "Error reading texture atlas file: <path>\nLine: filter: Linear",
                                "ArgumentError: Entry \"filter\" needs 2 values, found 1."}),
    [](const ::testing::TestParamInfo<ErrorCase>& param) { return param.param.name; });

TEST(TextureAtlasData, numbersTakeASignAndTheWholeIntRange)
{
    const std::unique_ptr<Data> data = read("p.png\nr\nxy: -2147483648, +2147483647\n");
    ASSERT_EQ(data->regions.size, 1);
    // Written as a difference because the literal 2147483648 does not fit an int, and the minus
    // sign is applied only after the literal has its type.
    EXPECT_EQ(data->regions.items[0]->left, -2147483647 - 1);
    EXPECT_EQ(data->regions.items[0]->top, 2147483647);
}

// Extra entries are lenient where known keys fail the load: text that is not a number reads as 0.
// No more than four values are kept, so six numbers give 1, 2, 3, 4, and an entry with nothing
// after the colon gives a single 0. A repeated name is appended, not merged, so split occurs
// twice.
TEST(TextureAtlasData, extraEntriesReadIntsAndZeroForAnythingElse)
{
    const std::unique_ptr<Data> data =
        read("p.png\nr\nsplit: 3, x, 5\nmany: 1, 2, 3, 4, 5, 6\nempty:\nsplit: 9\nr2\nsize: 1, 1\n");
    ASSERT_EQ(data->regions.size, 2);
    const Region& r = *data->regions.items[0];
    ASSERT_NE(r.names, nullptr);
    EXPECT_EQ(*r.names, (std::vector<std::u16string>{u"split", u"many", u"empty", u"split"}));
    EXPECT_EQ(*r.values, (std::vector<std::vector<int32_t>>{{3, 0, 5}, {1, 2, 3, 4}, {0}, {9}}));
    // The extra lists are emptied after each region.
    EXPECT_EQ(data->regions.items[1]->names, nullptr);
}

struct RotateCase
{
    const char* name;
    // Follows the lines "p.png" and "r", so these are entries of the region.
    const char* entries;
    int32_t degrees;
    bool rotate;
};

class TextureAtlasDataRotation : public ::testing::TestWithParam<RotateCase>
{
};

// The flag stands for exactly 90 degrees: "rotate: 270" stores the angle and leaves the flag
// false.
TEST_P(TextureAtlasDataRotation, setsDegreesAndTheQuarterTurnFlag)
{
    const std::unique_ptr<Data> data = read(std::string("p.png\nr\n") + GetParam().entries);
    ASSERT_EQ(data->regions.size, 1);
    EXPECT_EQ(data->regions.items[0]->degrees, GetParam().degrees);
    EXPECT_EQ(data->regions.items[0]->rotate, GetParam().rotate);
}

// "true" is another way to write 90. "false" does not reset anything, so after "rotate: 270" the
// angle remains 270.
INSTANTIATE_TEST_SUITE_P(Cases, TextureAtlasDataRotation,
                         ::testing::Values(RotateCase{"true", "rotate: true\n", 90, true},
                                           RotateCase{"number270", "rotate: 270\n", 270, false},
                                           RotateCase{"number90", "rotate: 90\n", 90, true},
                                           RotateCase{"false", "rotate: false\n", 0, false},
                                           RotateCase{"falseKeepsEarlierDegrees",
                                                      "rotate: 270\nrotate: false\n", 270, false},
                                           RotateCase{"none", "xy: 1, 1\n", 0, false}),
                         [](const ::testing::TestParamInfo<RotateCase>& param) { return param.param.name; });

// bounds gives left, top, width and height in one entry; offsets gives both offsets followed by
// the uncut size.
TEST(TextureAtlasData, uncutSizeDefaultsToThePackedSizeAndOffsetsToZero)
{
    const std::unique_ptr<Data> data =
        read("p.png\nplain\nbounds: 1, 2, 30, 20\ncut\nsize: 30, 20\noffsets: 4, 6, 40, 40\n");
    ASSERT_EQ(data->regions.size, 2);
    const Region& plain = *data->regions.items[0];
    EXPECT_EQ(plain.left, 1);
    EXPECT_EQ(plain.top, 2);
    // Taken from the packed width, as the entry states no uncut size.
    EXPECT_EQ(plain.originalWidth, 30);
    EXPECT_EQ(plain.originalHeight, 20);
    EXPECT_EQ(plain.offsetX, 0.0f);
    EXPECT_EQ(plain.offsetY, 0.0f);
    // Packed 30 x 20 with an uncut size of 40 x 40, so here the default must not overwrite what
    // was read.
    const Region& cut = *data->regions.items[1];
    EXPECT_EQ(cut.originalWidth, 40);
    EXPECT_EQ(cut.originalHeight, 40);
    EXPECT_EQ(cut.offsetX, 4.0f);
    EXPECT_EQ(cut.offsetY, 6.0f);
}

// Regions are sorted by index across pages: 0, 0, 1, 2, 3, then those with -1, whether written or
// by default. Equal indexes keep file order, so zeroA stays before zeroB and none1 before none2.
TEST(TextureAtlasData, indexedFilesSortStablyWithMinusOneLast)
{
    const std::unique_ptr<Data> data = read("a.png\n"
                                            "two\nindex: 2\n"
                                            "none1\nindex: -1\n"
                                            "zeroA\nindex: 0\n"
                                            "one\nindex: 1\n"
                                            "zeroB\nindex: 0\n"
                                            "none2\n"
                                            "\n"
                                            "b.png\n"
                                            "later\nindex: 3\n");
    std::vector<std::string> order;
    for (int32_t i = 0; i < data->regions.size; ++i)
    {
        order.push_back(name(data->regions.items[i]));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"zeroA", "zeroB", "one", "two", "later", "none1", "none2"}));
    // Sorting moves the regions, and each still points at its own page: "later" came from b.png.
    EXPECT_EQ(toUtf8(data->regions.items[4]->page->name), "b.png");
}

// When no region has an index of its own, the order in the file is the order of the list.
TEST(TextureAtlasData, filesWithoutIndexesKeepFileOrder)
{
    const std::unique_ptr<Data> data = read("a.png\nz\nindex: -1\ny\nx\nindex: -1\n");
    ASSERT_EQ(data->regions.size, 3);
    EXPECT_EQ(name(data->regions.items[0]), "z");
    EXPECT_EQ(name(data->regions.items[2]), "x");
}

// A blank line ends the page, so the next line is a page name even if it was meant as a region.
// Its size then sets the page's width and height, and its xy is ignored as an unknown page key.
TEST(TextureAtlasData, blankLineBetweenRegionsStartsANewPage)
{
    const std::unique_ptr<Data> data = read("a.png\nfirst\nxy: 1, 2\n\nsecond\nsize: 7, 8\nxy: 3, 4\n");
    ASSERT_EQ(data->pages.size, 2);
    ASSERT_EQ(data->regions.size, 1);
    const Page& second = *data->pages.items[1];
    EXPECT_EQ(toUtf8(second.name), "second");
    EXPECT_EQ(second.width, 7.0f);
    EXPECT_EQ(second.height, 8.0f);
}

// Before the first page, lines with a colon are skipped, so the width is 2 from the page and not 9
// from the header. After a region has begun, "odd: name" is an extra entry, with 0 for the word
// that is no number.
TEST(TextureAtlasData, headerEntriesAreSkippedAndNameLinesWithAColonAreEntries)
{
    const std::unique_ptr<Data> data = read("\nversion: 2\nsize: 9, 9\nreal.png\nsize: 2, 3\n"
                                            "region\nxy: 1, 1\nodd: name\n");
    ASSERT_EQ(data->pages.size, 1);
    EXPECT_EQ(toUtf8(data->pages.items[0]->name), "real.png");
    EXPECT_EQ(data->pages.items[0]->width, 2.0f);
    ASSERT_EQ(data->regions.size, 1);
    const Region& region = *data->regions.items[0];
    ASSERT_NE(region.names, nullptr);
    EXPECT_EQ(*region.names, (std::vector<std::u16string>{u"odd"}));
    EXPECT_EQ(*region.values, (std::vector<std::vector<int32_t>>{{0}}));
}

// The page line is taken whole, because it also names the image file, whereas a region name loses
// the blanks and tabs around it.
TEST(TextureAtlasData, pageLineKeepsItsBlanksAndRegionNamesAreTrimmed)
{
    const std::unique_ptr<Data> data = read("page.png  \n  spaced name \t\n");
    ASSERT_EQ(data->pages.size, 1);
    EXPECT_EQ(toUtf8(data->pages.items[0]->name), "page.png  ");
    EXPECT_EQ(toUtf8(data->pages.items[0]->textureFile->name()), "page.png  ");
    ASSERT_EQ(data->regions.size, 1);
    EXPECT_EQ(name(data->regions.items[0]), "spaced name");
}

TEST(TextureAtlasData, linesEndAtLineFeedCarriageReturnOrBothAndTextIsUtf8)
{
    const std::unique_ptr<Data> data =
        read("p.png\r\nr\xC3\xA9gion\rxy: 1, 2\n\rsize: 3, 4\r\n\r\nq.png\rlast\rxy: 5, 6");
    // "\n\r" is two line ends around a blank line, so "size: 3, 4" starts a page of its own; the
    // blank line of "\r\n\r\n" ends it.
    ASSERT_EQ(data->pages.size, 3);
    // After a blank line the first line names a page even when it contains a colon; only before
    // the first page are such lines skipped.
    EXPECT_EQ(toUtf8(data->pages.items[1]->name), "size: 3, 4");
    EXPECT_EQ(toUtf8(data->pages.items[2]->name), "q.png");
    ASSERT_EQ(data->regions.size, 2);
    const Region& first = *data->regions.items[0];
    // The bytes C3 A9 are the UTF-8 form of one character, U+00E9.
    EXPECT_EQ(first.name, u"r\u00e9gion");
    EXPECT_EQ(first.left, 1);
    // Still 0, because "size: 3, 4" became a page name and never reached this region.
    EXPECT_EQ(first.width, 0);
    const Region& last = *data->regions.items[1];
    EXPECT_EQ(name(&last), "last");
    EXPECT_EQ(last.left, 5);
    // The last line has no line end, and its values are read all the same.
    EXPECT_EQ(last.top, 6);
}

TEST(TextureAtlasData, linesLongerThanTheBufferAndLineEndsAcrossItsEdge)
{
    // The region name ends with "\r" at character 1023 and the "\n" starts the next buffer.
    const std::string head = "p.png\n";
    // The head takes 6 characters and the name 1017, so the carriage return is character 1023
    // counted from 0, the last of a buffer of 1024.
    const std::string longName(1023 - head.size(), 'n');
    const std::string content = head + longName + "\r\nxy: 7, 8\n" + std::string(3000, 'm') + "\nxy: 9, 10\n";
    const std::unique_ptr<Data> data = read(content);
    // Had the line feed after the buffer's edge counted as a second line end, the blank line would
    // have closed the page and "xy: 7, 8" would name a new one.
    ASSERT_EQ(data->regions.size, 2);
    EXPECT_EQ(name(data->regions.items[0]), longName);
    EXPECT_EQ(data->regions.items[0]->left, 7);
    // Three thousand characters fill more than two buffers, so the name has to be collected over
    // several reads.
    EXPECT_EQ(data->regions.items[1]->name.size(), 3000u);
    EXPECT_EQ(data->regions.items[1]->left, 9);
}

// The flag comes from the load call, not from the text, and has to reach the regions of both
// pages.
TEST(TextureAtlasData, readingFlippedMarksEveryRegion)
{
    const std::unique_ptr<Data> data = read("a.png\nr1\n\nb.png\nr2\n", true);
    ASSERT_EQ(data->regions.size, 2);
    EXPECT_TRUE(data->regions.items[0]->flip);
    EXPECT_TRUE(data->regions.items[1]->flip);
}

// The error of opening the file arrives unwrapped: its message has no "Error reading texture atlas
// file" in front.
TEST(TextureAtlasData, missingFileFailsWithTheFileLayersError)
{
    const DesktopFileHandle missing(u"atlas-test/missing.atlas", Files::FileType::Classpath);
    try
    {
        Data data(missing, *missing.parent(), false);
        FAIL() << "loaded";
    }
    catch (const ZidRuntimeException& e)
    {
        EXPECT_STREQ(e.what(), "File not found: atlas-test/missing.atlas (Classpath)");
    }
}

// Hands out its text in one chunk (unless told not to), then fails.
class FailingReader final : public Reader
{
public:
    // With firstChunk false the reader counts as used up from the start, so the very first read
    // throws.
    explicit FailingReader(std::u16string text_, bool firstChunk = true)
        : text(std::move(text_)), done(!firstChunk)
    {
    }
    int32_t read(char16_t* buffer, int32_t offset, int32_t length) override
    {
        if (done)
        {
            throw IoError("disk went away");
        }
        // Hands out at most the requested length. Whatever does not fit is never delivered, so a
        // test's text must be shorter than the buffer it is read into.
        const auto n = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(length), text.size()));
        std::copy_n(text.begin(), n, buffer + offset);
        // The next call then throws instead of signalling the end of the text.
        done = true;
        return n;
    }

private:
    std::u16string text;
    // True once the text has been handed out, or from the start when the first chunk is left out.
    bool done = false;
};

// Loading into existing data is all or nothing: by the time of the error a page and a region have
// been read, and neither may be added.
TEST(TextureAtlasData, readErrorNamesTheLastWholeLineAndLeavesTheDataAsItWas)
{
    const std::unique_ptr<Data> data = read("a.png\nkept\n");
    const DesktopFileHandle images(u"images", Files::FileType::Absolute);
    // "part" has no line end, so the reader is still waiting for the rest when the error comes,
    // and the message names "region", the line before it.
    FailingReader reader(u"b.png\nsize: 1, 1\nregion\npart");
    try
    {
        // Reads from the given reader; the path is there for the message and need not exist.
        data->load(reader, u"dir/broken.atlas", images, false);
        FAIL() << "loaded";
    }
    catch (const ZidRuntimeException& e)
    {
        EXPECT_STREQ(e.what(), "Error reading texture atlas file: dir/broken.atlas\nLine: region");
        // Ends the test if there is no cause, as the next line describes it.
        ASSERT_TRUE(e.cause());
        EXPECT_EQ(describeError(e.cause()), "IoError: disk went away");
    }
    EXPECT_EQ(data->pages.size, 1);
    EXPECT_EQ(data->regions.size, 1);
    EXPECT_EQ(name(data->regions.items[0]), "kept");
}

TEST(TextureAtlasData, readErrorBeforeAnyLineHasNoLineInItsMessage)
{
    Data data;
    const DesktopFileHandle images(u"images", Files::FileType::Absolute);
    // No text and no first chunk: the failure comes before a line could be read, so the message
    // stops after the path.
    FailingReader reader(u"", false);
    try
    {
        data.load(reader, u"x.atlas", images, false);
        FAIL() << "loaded";
    }
    catch (const ZidRuntimeException& e)
    {
        EXPECT_STREQ(e.what(), "Error reading texture atlas file: x.atlas");
    }
}

} // namespace
} // namespace zid
