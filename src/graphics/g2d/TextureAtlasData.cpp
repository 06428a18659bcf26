// The .atlas reader: lines, entries, the page and region key tables and the index order.
//
// Layout of a file: blank lines and header entries before the first page are skipped; a page is a
// name line followed by page entries; each following non-entry line starts a region of that page,
// followed by its region entries; a blank line ends the page. An entry is a line that, trimmed, is
// not empty and holds a colon: a key, then one to four comma-separated values.

#include "files/FileHandle.hpp"
#include "graphics/g2d/TextureAtlas.hpp"
#include "utils/Errors.hpp"
#include "utils/Streams.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace zid
{
namespace
{

using Data = TextureAtlas::TextureAtlasData;
using Page = Data::Page;
using Region = Data::Region;
using Entry = std::array<std::u16string, 5>;

// In characters; sizes both the reader opened from a file and the line reader's own buffer.
constexpr int32_t BUFFER_SIZE = 1024;

// Lines of a reader, ending at LF, CR or CR LF; the last line needs no terminator.
class LineReader
{
public:
    explicit LineReader(Reader& reader_) : reader(reader_) {}

    // The next line into `line`; false at the end of the text.
    bool readLine(std::u16string& line)
    {
        line.clear();
        // Tells an unterminated last line from the end of the text: "ab" without a line end is
        // still returned as a line, while nothing after a final line end is not.
        bool any = false;
        while (true)
        {
            if (position == filled)
            {
                if (ended || !fill())
                {
                    return any;
                }
            }
            const char16_t c = buffer[static_cast<size_t>(position)];
            // A flag carries the pending CR across calls, because the LF of a CR LF pair may only
            // arrive with the next buffer fill. Without it, "a", CR, LF, "b" would yield an empty
            // line between the two, and an empty line ends a page. The flag is dropped after one
            // character, so CR CR still gives an empty line.
            if (skipLineFeed)
            {
                skipLineFeed = false;
                if (c == u'\n')
                {
                    ++position;
                    continue;
                }
            }
            ++position;
            if (c == u'\n')
            {
                return true;
            }
            if (c == u'\r')
            {
                skipLineFeed = true;
                return true;
            }
            line.push_back(c);
            any = true;
        }
    }

private:
    // Called only once the buffer is used up, so overwriting it loses no text. A count of zero or
    // less is taken as the end and remembered, so the reader is not asked again.
    bool fill()
    {
        const int32_t n = reader.read(buffer.data(), 0, BUFFER_SIZE);
        if (n <= 0)
        {
            ended = true;
            return false;
        }
        position = 0;
        filled = std::min(n, BUFFER_SIZE);
        return true;
    }

    Reader& reader;
    std::array<char16_t, BUFFER_SIZE> buffer{};
    // The unread characters are those from position up to, but not including, filled.
    int32_t position = 0;
    int32_t filled = 0;
    bool skipLineFeed = false;
    bool ended = false;
};

// Covers the space and every control character below it, including tab; wider Unicode spaces are
// not blank here.
bool isBlankChar(char16_t c) noexcept
{
    return c <= u' ';
}

// The result is a view into the given text and is valid only as long as that text is.
std::u16string_view trim(std::u16string_view text) noexcept
{
    size_t start = 0;
    size_t end = text.size();
    while (start < end && isBlankChar(text[start]))
    {
        ++start;
    }
    while (end > start && isBlankChar(text[end - 1]))
    {
        --end;
    }
    return text.substr(start, end - start);
}

// Splits an entry line into the holder: key in slot 0, values in 1..count. Returns the value
// count, or 0 when the line is not an entry. Slots past the count are emptied, so a short entry
// never sees the values of an earlier line.
int32_t readEntry(Entry& entry, std::u16string_view line)
{
    const std::u16string_view trimmed = trim(line);
    if (trimmed.empty())
    {
        return 0;
    }
    // Only the first colon separates, so "a:b:c" has key "a" and value "b:c".
    const size_t colon = trimmed.find(u':');
    if (colon == std::u16string_view::npos)
    {
        return 0;
    }
    entry[0].assign(trim(trimmed.substr(0, colon)));
    size_t from = colon + 1;
    int32_t count = 0;
    // Takes at most four values: "xy: 2, 4" gives "2" and "4" with count 2, and anything after a
    // fourth comma is dropped. A key with nothing behind its colon still counts one, empty, value,
    // so 0 is left to mean "not an entry".
    for (int32_t i = 1; i <= 4; ++i)
    {
        const size_t comma = trimmed.find(u',', from);
        count = i;
        if (comma == std::u16string_view::npos)
        {
            entry[static_cast<size_t>(i)].assign(trim(trimmed.substr(from)));
            break;
        }
        entry[static_cast<size_t>(i)].assign(trim(trimmed.substr(from, comma - from)));
        from = comma + 1;
    }
    for (int32_t i = count + 1; i <= 4; ++i)
    {
        entry[static_cast<size_t>(i)].clear();
    }
    return count;
}

// A decimal integer with an optional sign, in the 32-bit range; nothing when the text is not one.
std::optional<int32_t> decimal(std::u16string_view text) noexcept
{
    size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == u'-' || text[0] == u'+'))
    {
        negative = text[0] == u'-';
        i = 1;
    }
    // Catches both an empty text and a sign with no digits.
    if (i == text.size())
    {
        return std::nullopt;
    }
    int64_t value = 0;
    for (; i < text.size(); ++i)
    {
        const char16_t c = text[i];
        if (c < u'0' || c > u'9')
        {
            return std::nullopt;
        }
        value = value * 10 + (c - u'0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        // The limit is one above the 32-bit maximum to let the magnitude of -2147483648 through.
        if (value > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1)
        {
            return std::nullopt;
        }
    }
    if (negative)
    {
        value = -value;
    }
    // Rejects 2147483648 without a minus sign, which the looser limit in the loop let pass.
    if (value > std::numeric_limits<int32_t>::max())
    {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

// The strict form, for known keys: the error thrown here makes the whole load fail, whereas extra
// entries use decimal directly and tolerate other text.
int32_t parseInt(const std::u16string& text)
{
    const std::optional<int32_t> value = decimal(text);
    if (!value)
    {
        throw ArgumentError(u"Not a number: \"" + text + u"\"");
    }
    return *value;
}

using PageField = Data::Field<Page>;
using RegionField = Data::Field<Region>;

// The key is a view, so it must refer to text that outlives the table, as the string literals
// below do.
template <typename T> struct KeyedField
{
    std::u16string_view key;
    Data::Field<T> field;
};

// Each row is a key, the number of values it needs and its parser. parseField checks the number
// first, so a parser may read those slots without testing. To support a new key, add a row; page
// keys not listed are skipped by load.
const KeyedField<Page> PAGE_FIELDS[] = {
    {u"size",
     {2,
      [](Page& page, const Entry& e, bool&)
      {
          page.width = static_cast<float>(parseInt(e[1]));
          page.height = static_cast<float>(parseInt(e[2]));
      }}},
    {u"format", {1, [](Page& page, const Entry& e, bool&) { page.format = pixmapFormatFromName(e[1]); }}},
    {u"filter",
     {2,
      [](Page& page, const Entry& e, bool&)
      {
          page.minFilter = textureFilterFromName(e[1]);
          page.magFilter = textureFilterFromName(e[2]);
          // Every minification filter other than the two plain ones reads mipmap levels, so the
          // texture has to be created with them.
          page.useMipMaps =
              page.minFilter != TextureFilter::Nearest && page.minFilter != TextureFilter::Linear;
      }}},
    {u"repeat",
     {1,
      [](Page& page, const Entry& e, bool&)
      {
          // Looks for the letters anywhere in the value: "xy" repeats both ways, "x" only
          // horizontally, and "none" contains neither and leaves the default clamping.
          if (e[1].find(u'x') != std::u16string::npos)
          {
              page.uWrap = TextureWrap::Repeat;
          }
          if (e[1].find(u'y') != std::u16string::npos)
          {
              page.vWrap = TextureWrap::Repeat;
          }
      }}},
    {u"pma", {1, [](Page& page, const Entry& e, bool&) { page.pma = e[1] == u"true"; }}},
};

// Some keys overlap: "bounds" sets what "xy" and "size" set together, and "offsets" what "offset"
// and "orig" do. Where a region has both forms, the later entry wins.
const KeyedField<Region> REGION_FIELDS[] = {
    {u"xy",
     {2,
      [](Region& region, const Entry& e, bool&)
      {
          region.left = parseInt(e[1]);
          region.top = parseInt(e[2]);
      }}},
    {u"size",
     {2,
      [](Region& region, const Entry& e, bool&)
      {
          region.width = parseInt(e[1]);
          region.height = parseInt(e[2]);
      }}},
    {u"bounds",
     {4,
      [](Region& region, const Entry& e, bool&)
      {
          region.left = parseInt(e[1]);
          region.top = parseInt(e[2]);
          region.width = parseInt(e[3]);
          region.height = parseInt(e[4]);
      }}},
    {u"offset",
     {2,
      [](Region& region, const Entry& e, bool&)
      {
          region.offsetX = static_cast<float>(parseInt(e[1]));
          region.offsetY = static_cast<float>(parseInt(e[2]));
      }}},
    {u"orig",
     {2,
      [](Region& region, const Entry& e, bool&)
      {
          region.originalWidth = parseInt(e[1]);
          region.originalHeight = parseInt(e[2]);
      }}},
    {u"offsets",
     {4,
      [](Region& region, const Entry& e, bool&)
      {
          region.offsetX = static_cast<float>(parseInt(e[1]));
          region.offsetY = static_cast<float>(parseInt(e[2]));
          region.originalWidth = parseInt(e[3]);
          region.originalHeight = parseInt(e[4]);
      }}},
    {u"rotate",
     {1,
      [](Region& region, const Entry& e, bool&)
      {
          // "true" means 90 and "false" leaves the angle alone; other text must be a number. A
          // value of 180 is kept in degrees but leaves rotate false, since only a quarter turn of
          // exactly 90 swaps width and height.
          if (e[1] == u"true")
          {
              region.degrees = 90;
          }
          else if (e[1] != u"false")
          {
              region.degrees = parseInt(e[1]);
          }
          region.rotate = region.degrees == 90;
      }}},
    {u"index",
     {1,
      [](Region& region, const Entry& e, bool& indexed)
      {
          region.index = parseInt(e[1]);
          // One real index anywhere in the file makes load sort the regions; an explicit -1 does
          // not.
          if (region.index != -1)
          {
              indexed = true;
          }
      }}},
};

// Matches the key exactly, including case. Null means an unknown key, which load ignores on a page
// and keeps as an extra entry on a region.
template <typename T, size_t N>
const Data::Field<T>* findField(const KeyedField<T> (&table)[N], const std::u16string& key)
{
    for (const KeyedField<T>& f : table)
    {
        if (f.key == key)
        {
            return &f.field;
        }
    }
    return nullptr;
}

template <typename T>
void parseField(const Data::Field<T>& field, T& target, const Entry& entry, int32_t count, bool& indexed)
{
    // Surplus values are accepted and ignored, but too few fail: "bounds: 1, 2" reports that 4
    // values are needed and 2 were found.
    if (count < field.valuesRead)
    {
        throw ArgumentError(u"Entry \"" + entry[0] + u"\" needs " +
                            fromLatin1(std::to_string(field.valuesRead)) + u" values, found " +
                            fromLatin1(std::to_string(count)) + u".");
    }
    field.parse(target, entry, indexed);
}

// Index order: ascending, -1 after every other index.
int64_t sortKey(int32_t index) noexcept
{
    // Needs 64 bits: -1 maps to 2147483648, just above the largest possible index. Other negative
    // indices keep their value and so come first.
    return index == -1 ? static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1 : index;
}

} // namespace

TextureAtlas::TextureAtlasData::TextureAtlasData() = default;

TextureAtlas::TextureAtlasData::TextureAtlasData(const FileHandle& packFile, const FileHandle& imagesDir,
                                                 bool flip)
{
    load(packFile, imagesDir, flip);
}

// Defined here, where FileHandle is complete, because destroying the pages deletes their file
// handles.
TextureAtlas::TextureAtlasData::~TextureAtlasData() = default;

void TextureAtlas::TextureAtlasData::load(const FileHandle& packFile, const FileHandle& imagesDir, bool flip)
{
    // Opened outside the try block, so a failure to open is passed on without the message that
    // reading errors get.
    std::unique_ptr<Reader> reader = packFile.reader(BUFFER_SIZE);
    try
    {
        load(*reader, packFile.path(), imagesDir, flip);
    }
    catch (...)
    {
        // An error from closing is swallowed here so that it cannot replace the reading error
        // being rethrown.
        try
        {
            reader->close();
        }
        catch (...)
        {
        }
        throw;
    }
    // By now everything has been parsed, so an error from closing does not spoil the result.
    try
    {
        reader->close();
    }
    catch (...)
    {
    }
}

void TextureAtlas::TextureAtlasData::load(Reader& source, std::u16string_view path,
                                          const FileHandle& imagesDir, bool flip)
{
    // The sizes before this call mark where a failed load has to cut the lists back to; data from
    // earlier loads lies below them.
    const int32_t pagesBefore = pages.size;
    const int32_t regionsBefore = regions.size;
    const size_t ownedPagesBefore = ownedPages.size();
    const size_t ownedRegionsBefore = ownedRegions.size();
    LineReader lines(source);
    Entry entry;
    // The current line, and the buffer the next one is read into: a line is replaced only once
    // it was read whole, so a failing read leaves the last good line for the message.
    std::u16string line;
    std::u16string incoming;
    bool hasLine = false;
    // Separate from hasLine, which turns false at the end of the text although there is still a
    // last line to quote in an error.
    bool readAny = false;
    bool indexed = false;
    // Extra entries of the current region, kept across regions so their capacity is reused.
    ExtraNames extraNames;
    ExtraValues extraValues;
    const auto next = [&]()
    {
        hasLine = lines.readLine(incoming);
        if (hasLine)
        {
            line.swap(incoming);
            readAny = true;
        }
    };
    try
    {
        next();
        while (hasLine && trim(line).empty())
        {
            next();
        }
        // A blank line also stops this loop, as it is no entry; the main loop then skips it before
        // taking the page name.
        while (hasLine && readEntry(entry, line) != 0)
        {
            next();
        }
        Page* page = nullptr;
        // On each pass the current line is unprocessed: a blank line closes the page, a line
        // without an open page names a new one, and any other line names a region. The entry loops
        // below stop at the first line they cannot use and leave it for the next pass.
        while (hasLine)
        {
            if (trim(line).empty())
            {
                page = nullptr;
                next();
                continue;
            }
            if (page == nullptr)
            {
                auto created = std::make_unique<Page>();
                created->name = line;
                // The name and file must be taken before next() replaces the line.
                created->textureFile = imagesDir.child(line);
                next();
                int32_t count = 0;
                while (hasLine && (count = readEntry(entry, line)) != 0)
                {
                    if (const PageField* field = findField(PAGE_FIELDS, entry[0]))
                    {
                        parseField(*field, *created, entry, count, indexed);
                    }
                    next();
                }
                // Moving the unique_ptr does not move the page, so this pointer stays valid for
                // the regions that follow.
                page = created.get();
                ownedPages.push_back(std::move(created));
                pages.add(page);
                continue;
            }
            auto region = std::make_unique<Region>();
            region->page = page;
            region->name.assign(trim(line));
            region->flip = flip;
            next();
            int32_t count = 0;
            while (hasLine && (count = readEntry(entry, line)) != 0)
            {
                if (const RegionField* field = findField(REGION_FIELDS, entry[0]))
                {
                    parseField(*field, *region, entry, count, indexed);
                }
                else
                {
                    // Space is reserved only when the first extra entry turns up, so files without
                    // any allocate nothing for them.
                    if (extraNames.empty())
                    {
                        extraNames.reserve(8);
                        extraValues.reserve(8);
                    }
                    extraNames.push_back(entry[0]);
                    std::vector<int32_t> values(static_cast<size_t>(count));
                    for (int32_t i = 0; i < count; ++i)
                    {
                        // A value that is not a number becomes 0 instead of failing the load: an
                        // unlisted key with the values "7, a" is stored as 7 and 0.
                        values[static_cast<size_t>(i)] =
                            decimal(entry[static_cast<size_t>(i + 1)]).value_or(0);
                    }
                    extraValues.push_back(std::move(values));
                }
                next();
            }
            // Waits until all entries are read, as they may come in any order. A region of 60 by
            // 30 with no original size was not cut, so it counts as 60 by 30 uncut; if either
            // original dimension is given, both are kept as read.
            if (region->originalWidth == 0 && region->originalHeight == 0)
            {
                region->originalWidth = region->width;
                region->originalHeight = region->height;
            }
            if (!extraNames.empty())
            {
                // The region gets its own copy, which is then shared read-only. The working lists
                // must be cleared afterwards, or the next region would inherit these entries.
                region->names = std::make_shared<const ExtraNames>(extraNames);
                region->values = std::make_shared<const ExtraValues>(extraValues);
                extraNames.clear();
                extraValues.clear();
            }
            regions.add(region.get());
            ownedRegions.push_back(std::move(region));
        }
    }
    catch (...)
    {
        std::u16string message = u"Error reading texture atlas file: ";
        message += path;
        if (readAny)
        {
            message += u"\nLine: ";
            message += line;
        }
        // Taken while the failure is still being handled, so the new exception can carry it as its
        // cause.
        const std::exception_ptr cause = std::current_exception();
        // A failed read adds nothing: the data holds what it held before.
        pages.truncate(pagesBefore);
        // The plain pointers are dropped before the objects they refer to are destroyed below.
        regions.truncate(regionsBefore);
        ownedPages.resize(ownedPagesBefore);
        ownedRegions.resize(ownedRegionsBefore);
        throw ZidRuntimeException(message, cause);
    }
    if (indexed)
    {
        // Stability keeps file order among equal indices: -1, 2, 1, -1 becomes 1, 2, -1, -1 with
        // the two unnumbered regions in their old order. The whole list is sorted, including
        // regions from earlier loads into this data; ownedRegions is left as it is, since only the
        // plain pointers define the order.
        std::stable_sort(regions.items, regions.items + regions.size,
                         [](const Region* a, const Region* b)
                         { return sortKey(a->index) < sortKey(b->index); });
    }
}

} // namespace zid
