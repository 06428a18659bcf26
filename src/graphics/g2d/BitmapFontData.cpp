// BitmapFont::Glyph and BitmapFont::BitmapFontData: the glyph records, the reader of the font
// file (the BMFont text form), the glyph lookup for layouts and the rescaling of the metrics.
// Texture coordinates (setGlyphRegion) are set in BitmapFont.cpp, beside the textures.

#include "files/FileHandle.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/GlyphLayout.hpp"
#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"
#include "utils/StreamUtils.hpp"
#include "utils/Streams.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace zid
{
namespace detail
{

// Reads a text line by line through a 512-character buffer; a line ends at LF, CR or CR LF.
class FontLineReader
{
public:
    explicit FontLineReader(Reader& reader_) : reader(reader_) {}

    // The next line into `line` (without its end); false at the end of the text.
    bool readLine(std::u16string& line)
    {
        line.clear();
        bool any = false;
        while (true)
        {
            // The buffer is used up. If a refill yields nothing, the result tells whether the
            // current line had begun, so a last line without a line end is still delivered.
            if (position == count)
            {
                if (!fill())
                {
                    return any;
                }
            }
            const char16_t c = buffer[position++];
            // The CR has already ended the previous line, so an LF right behind it is dropped
            // here. The flag is a field because the CR may be the last character of one buffer and
            // the LF the first of the next.
            if (skipLineFeed)
            {
                skipLineFeed = false;
                if (c == u'\n')
                {
                    continue;
                }
            }
            // Set after the LF check: a text ending in CR LF must not yield an extra empty line,
            // while a lone LF still counts as one.
            any = true;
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
        }
    }

private:
    // Overwrites the buffer, so it may run only when the old content is consumed. Once the end is
    // seen, `ended` keeps the reader from being asked again.
    bool fill()
    {
        if (ended)
        {
            return false;
        }
        const int32_t n = reader.read(buffer, 0, BUFFER_SIZE);
        if (n <= 0)
        {
            ended = true;
            return false;
        }
        position = 0;
        count = n;
        return true;
    }

    static constexpr int32_t BUFFER_SIZE = 512;
    Reader& reader;
    char16_t buffer[BUFFER_SIZE] = {};
    // Next unread index; position == count means that nothing is buffered, which also holds at the
    // start and makes the first readLine call fill().
    int32_t position = 0;
    int32_t count = 0;
    bool ended = false;
    bool skipLineFeed = false;
};

} // namespace detail

namespace
{

bool startsWith(std::u16string_view text, std::u16string_view prefix) noexcept
{
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

[[noreturn]] void numberError(std::u16string_view text)
{
    // readFile relies on this type: it catches ArgumentError for the page count and for the page
    // of a glyph and goes on without the value.
    throw ArgumentError("Not a number: \"" + toUtf8(text) + "\"");
}

// A decimal 32-bit integer with an optional sign.
int32_t parseInt(std::u16string_view text)
{
    size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == u'-' || text[0] == u'+'))
    {
        negative = text[0] == u'-';
        i = 1;
    }
    // An empty text and a sign alone have no digits.
    if (i == text.size())
    {
        numberError(text);
    }
    int64_t value = 0;
    for (; i < text.size(); ++i)
    {
        const char16_t c = text[i];
        if (c < u'0' || c > u'9')
        {
            numberError(text);
        }
        value = value * 10 + (c - u'0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        // The bound is 2147483648, one above the largest int32_t, because -2147483648 is valid;
        // the test after the sign is applied refuses the positive form.
        if (value > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1)
        {
            numberError(text);
        }
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<int32_t>::max())
    {
        numberError(text);
    }
    return static_cast<int32_t>(value);
}

// A decimal floating-point number (optional sign, fraction and exponent), or NaN / Infinity.
float parseFloat(std::u16string_view text)
{
    std::string ascii;
    ascii.reserve(text.size());
    for (const char16_t c : text)
    {
        // The cast below would cut off the high bits and could turn a foreign character into a
        // digit: U+0131 would become '1'.
        if (c > 0x7F)
        {
            numberError(text);
        }
        ascii.push_back(static_cast<char>(c));
    }
    std::string_view body = ascii;
    bool negative = false;
    if (!body.empty() && (body[0] == '-' || body[0] == '+'))
    {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (body == "NaN")
    {
        return std::numeric_limits<float>::quiet_NaN();
    }
    if (body == "Infinity")
    {
        return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    }
    // from_chars would also take words such as "inf" and a minus sign of its own. Testing the
    // first character refuses these, and with them a second sign as in "+-5".
    if (body.empty() || !(std::isdigit(static_cast<unsigned char>(body[0])) || body[0] == '.'))
    {
        numberError(text);
    }
    float value = 0.0f;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    // The number must reach the end of the text, so "1.5x" is refused. A value out of range
    // passes, because from_chars still reports where the number ends; it leaves `value` untouched,
    // hence the second conversion below.
    if (end != body.data() + body.size() || (error != std::errc() && error != std::errc::result_out_of_range))
    {
        numberError(text);
    }
    if (error == std::errc::result_out_of_range)
    {
        // Too large becomes infinity, too small zero, as the decimal value rounds.
        value = std::strtof(std::string(body).c_str(), nullptr);
    }
    return negative ? -value : value;
}

// Tokens of char, kerning and metrics lines: separated by runs of blanks and "=" signs.
class Tokens
{
public:
    explicit Tokens(std::u16string_view line_) : line(line_) {}

    // Moves past separators first, so blanks at the end of a line do not count as a token.
    bool hasMore()
    {
        skipSeparators();
        return position < line.size();
    }
    // Throws NoSuchElementError when the line has no further token.
    std::u16string_view next()
    {
        skipSeparators();
        if (position >= line.size())
        {
            throw NoSuchElementError("The line has too few values.");
        }
        const size_t start = position;
        while (position < line.size() && !isSeparator(line[position]))
        {
            position++;
        }
        return line.substr(start, position - start);
    }
    int32_t nextInt() { return parseInt(next()); }
    float nextFloat() { return parseFloat(next()); }

private:
    // As "=" separates like a blank, "x=12" gives the tokens "x" and "12". Callers skip the key
    // with next() and read the value, so they depend on the order of the fields; the key names are
    // not compared.
    static bool isSeparator(char16_t c) noexcept { return c == u' ' || c == u'='; }
    void skipSeparators() noexcept
    {
        while (position < line.size() && isSeparator(line[position]))
        {
            position++;
        }
    }

    // A view into the caller's string, which must stay unchanged while the tokens are in use.
    std::u16string_view line;
    size_t position = 0;
};

// Splits at every `separator` into at most `limit` parts, the last keeping the rest.
std::vector<std::u16string_view> split(std::u16string_view text, char16_t separator, size_t limit)
{
    std::vector<std::u16string_view> parts;
    size_t start = 0;
    // With limit 4, "1,2,3,4,5" gives "1", "2", "3" and "4,5", and parseInt then refuses the last
    // part. Two separators in a row give an empty part.
    while (parts.size() + 1 < limit)
    {
        const size_t at = text.find(separator, start);
        if (at == std::u16string_view::npos)
        {
            break;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// The digits after the last "id=" that is followed by a digit; empty when there is none.
std::u16string_view findPageId(std::u16string_view line)
{
    // Works from the right and falls back to an earlier match when no digit follows, so an "id="
    // inside a file name such as "id=x.png" does not hide the real one. The test for 0 keeps at -
    // 1 from wrapping around.
    for (size_t at = line.rfind(u"id="); at != std::u16string_view::npos;
         at = at == 0 ? std::u16string_view::npos : line.rfind(u"id=", at - 1))
    {
        size_t end = at + 3;
        while (end < line.size() && line[end] >= u'0' && line[end] <= u'9')
        {
            end++;
        }
        if (end > at + 3)
        {
            return line.substr(at + 3, end - at - 3);
        }
    }
    return {};
}

// The name after the last "file=" that is followed by an optional quote and at least one
// character other than a quote; empty when there is none.
std::u16string_view findPageFile(std::u16string_view line)
{
    for (size_t at = line.rfind(u"file="); at != std::u16string_view::npos;
         at = at == 0 ? std::u16string_view::npos : line.rfind(u"file=", at - 1))
    {
        size_t start = at + 5;
        if (start < line.size() && line[start] == u'"')
        {
            start++;
        }
        size_t end = start;
        // The name runs up to the next quote or the end of the line, so blanks belong to it, and
        // an unquoted name takes in whatever follows it on the line.
        while (end < line.size() && line[end] != u'"')
        {
            end++;
        }
        if (end > start)
        {
            return line.substr(start, end - start);
        }
    }
    return {};
}

std::unique_ptr<FileHandle> copyHandle(const FileHandle& file)
{
    // Makes a new handle from the directory and the name, for the font data to own in place of the
    // caller's reference.
    return file.parent()->child(file.name());
}

} // namespace

// ---- Glyph ----

int32_t BitmapFont::Glyph::getKerning(char16_t ch) const noexcept
{
    // Kerning is stored sparsely, in pages that setKerning creates on demand; a missing table or
    // page reads as 0. The high bits of the character pick the page and the low bits the slot,
    // which needs PAGE_SIZE to be two to the power LOG2_PAGE_SIZE.
    if (!kerning)
    {
        return 0;
    }
    const auto& amounts = kerning[static_cast<uint32_t>(ch) >> LOG2_PAGE_SIZE];
    return amounts ? amounts[ch & (PAGE_SIZE - 1)] : 0;
}

// Ignores characters outside 16 bits. make_unique zero-fills a new page, so its other characters
// read as having no kerning; setting the same character again overwrites the amount.
void BitmapFont::Glyph::setKerning(int32_t ch, int32_t value)
{
    if (ch < 0 || ch > 0xFFFF)
    {
        return;
    }
    if (!kerning)
    {
        kerning = std::make_unique<std::unique_ptr<int32_t[]>[]>(PAGES);
    }
    auto& amounts = kerning[static_cast<uint32_t>(ch) >> LOG2_PAGE_SIZE];
    if (!amounts)
    {
        amounts = std::make_unique<int32_t[]>(PAGE_SIZE);
    }
    amounts[ch & (PAGE_SIZE - 1)] = value;
}

std::u16string BitmapFont::Glyph::toString() const
{
    return std::u16string(1, static_cast<char16_t>(id));
}

// ---- BitmapFontData ----

BitmapFont::BitmapFontData::BitmapFontData() = default;

// Loads at once, so an unreadable font makes the constructor throw.
BitmapFont::BitmapFontData::BitmapFontData(const FileHandle& file, bool flip)
{
    fontFile = copyHandle(file);
    flipped = flip;
    load(file, flip);
}

BitmapFont::BitmapFontData::BitmapFontData(BitmapFontData&&) noexcept = default;
BitmapFont::BitmapFontData& BitmapFont::BitmapFontData::operator=(BitmapFontData&&) noexcept = default;
BitmapFont::BitmapFontData::~BitmapFontData() = default;

// Works once per object: imagePaths being set marks the data as loaded. An exception from readFile
// is wrapped with the file's path and the original as its cause, and the reader is closed on both
// ways out.
void BitmapFont::BitmapFontData::load(const FileHandle& file, bool flip)
{
    if (imagePaths)
    {
        throw StateError("Already loaded.");
    }
    name = file.nameWithoutExtension();
    std::unique_ptr<Reader> reader = file.reader(512);
    try
    {
        detail::FontLineReader lines(*reader);
        readFile(lines, file, flip);
    }
    catch (...)
    {
        StreamUtils::closeQuietly(reader.get());
        // A failed load leaves no half-read data behind.
        imagePaths.reset();
        throw ZidRuntimeException("Error loading font file: " + toUtf8(file.toString()),
                                  std::current_exception());
    }
    StreamUtils::closeQuietly(reader.get());
}

// Reads strictly in file order: info, common, page, char and kerning lines. The derived metrics
// come after that, because they need the padding, the base line and the stored glyphs together.
void BitmapFont::BitmapFontData::readFile(detail::FontLineReader& reader, const FileHandle& file, bool flip)
{
    std::u16string line;
    if (!reader.readLine(line))
    {
        throw ZidRuntimeException("File is empty.");
    }
    {
        const size_t at = line.find(u"padding=");
        if (at == std::u16string::npos)
        {
            throw ArgumentError("The info line has no padding.");
        }
        const size_t start = at + 8;
        // The blank marks the end of the value, so padding cannot be the last entry of the line.
        const size_t end = line.find(u' ', start);
        if (end == std::u16string::npos)
        {
            throw ArgumentError("The padding is not followed by a blank.");
        }
        const auto padding = split(std::u16string_view(line).substr(start, end - start), u',', 4);
        if (padding.size() != 4)
        {
            throw ZidRuntimeException("Invalid padding.");
        }
        // The file's order is top, right, bottom, left: "padding=1,2,3,4" gives padTop 1, padRight
        // 2, padBottom 3 and padLeft 4, and so padY 4.
        padTop = static_cast<float>(parseInt(padding[0]));
        padRight = static_cast<float>(parseInt(padding[1]));
        padBottom = static_cast<float>(parseInt(padding[2]));
        padLeft = static_cast<float>(parseInt(padding[3]));
    }
    const float padY = padTop + padBottom;

    if (!reader.readLine(line))
    {
        throw ZidRuntimeException("Missing common header.");
    }
    // Fields are found by position: part 1 must be lineHeight, part 2 base, and part 5 may be
    // pages. A doubled blank would add an empty part and shift them.
    const auto common = split(line, u' ', 9);
    if (common.size() < 3)
    {
        throw ZidRuntimeException("Invalid common header.");
    }
    if (!startsWith(common[1], u"lineHeight="))
    {
        throw ZidRuntimeException("Missing: lineHeight");
    }
    lineHeight = static_cast<float>(parseInt(common[1].substr(11)));
    if (!startsWith(common[2], u"base="))
    {
        throw ZidRuntimeException("Missing: base");
    }
    const int32_t base = parseInt(common[2].substr(5));
    int32_t pageCount = 1;
    // The page count is optional: when it is absent or unreadable one page is assumed, and zero or
    // a negative count is raised to 1.
    if (common.size() >= 6 && startsWith(common[5], u"pages="))
    {
        try
        {
            pageCount = std::max(1, parseInt(common[5].substr(6)));
        }
        catch (const ArgumentError&)
        {
            pageCount = 1;
        }
    }
    // Tested before the reserve below, so that a huge count ends in this message and not in an
    // allocation.
    if (pageCount > MAX_PAGES)
    {
        throw ZidRuntimeException("Too many pages: " + std::to_string(pageCount));
    }

    std::vector<std::u16string> paths;
    paths.reserve(static_cast<size_t>(pageCount));
    for (int32_t p = 0; p < pageCount; ++p)
    {
        if (!reader.readLine(line))
        {
            throw ZidRuntimeException("Missing additional page definitions.");
        }
        const std::u16string_view id = findPageId(line);
        // A page line may lack an id, but an id that is present must equal the position of the
        // line, because the glyphs' page numbers are checked against the same zero-based count.
        if (!id.empty())
        {
            int32_t pageId = 0;
            try
            {
                pageId = parseInt(id);
            }
            catch (...)
            {
                throw ZidRuntimeException("Invalid page id: " + toUtf8(id), std::current_exception());
            }
            if (pageId != p)
            {
                throw ZidRuntimeException("Page IDs must be indices starting at 0: " + toUtf8(id));
            }
        }
        const std::u16string_view fileName = findPageFile(line);
        if (fileName.empty())
        {
            throw ZidRuntimeException("Missing: file");
        }
        // Image names are relative to the directory of the font file; backslashes become slashes
        // to give the paths one form.
        std::u16string path = file.parent()->child(fileName)->path();
        std::replace(path.begin(), path.end(), u'\\', u'/');
        paths.push_back(std::move(path));
    }
    imagePaths = std::move(paths);

    descent = 0.0f;
    bool haveLine = false;
    while ((haveLine = reader.readLine(line)))
    {
        if (startsWith(line, u"kernings ") || startsWith(line, u"metrics "))
        {
            break;
        }
        // The blank in the prefix matters: it keeps a "chars count=" line from being parsed as a
        // glyph.
        if (!startsWith(line, u"char "))
        {
            continue;
        }
        Tokens tokens(line);
        tokens.next();
        tokens.next();
        const int32_t ch = tokens.nextInt();
        auto created = std::make_unique<Glyph>();
        Glyph* glyph = created.get();
        // Ids of 0 or below describe the glyph for unknown characters; ids above 0xFFFF do not fit
        // a char16_t and are passed over. `glyph` stays valid after the move, as only the
        // ownership changes hands. A repeated id replaces the earlier glyph.
        if (ch <= 0)
        {
            missingGlyph = std::move(created);
        }
        else if (ch <= 0xFFFF)
        {
            setGlyph(ch, std::move(created));
        }
        else
        {
            continue;
        }
        glyph->id = ch;
        tokens.next();
        glyph->srcX = tokens.nextInt();
        tokens.next();
        glyph->srcY = tokens.nextInt();
        tokens.next();
        glyph->width = tokens.nextInt();
        tokens.next();
        glyph->height = tokens.nextInt();
        tokens.next();
        glyph->xoffset = tokens.nextInt();
        tokens.next();
        const int32_t fileYoffset = tokens.nextInt();
        // The file measures the offset downwards from the top of the line. Unflipped, the bottom
        // edge is stored as a negative distance: height 20 and offset 12 give -32.
        glyph->yoffset = flip ? fileYoffset : wrapNeg(wrapAdd(glyph->height, fileYoffset));
        tokens.next();
        glyph->xadvance = tokens.nextInt();
        if (tokens.hasMore())
        {
            tokens.next();
        }
        // An unreadable page leaves the glyph's initial page in place; the range check below
        // covers that value too.
        if (tokens.hasMore())
        {
            try
            {
                glyph->page = tokens.nextInt();
            }
            catch (const ArgumentError&)
            {
            }
        }
        if (glyph->page < 0 || glyph->page >= pageCount)
        {
            throw ZidRuntimeException("Invalid glyph page: " + std::to_string(glyph->page));
        }
        // Glyphs without an area, as a space often is, must not affect the descent. Unflipped,
        // base 26 and yoffset -32 give -6, six units below the base line.
        if (glyph->width > 0 && glyph->height > 0)
        {
            descent = std::min(descent, static_cast<float>(base) + static_cast<float>(glyph->yoffset));
        }
    }
    // The glyph boxes include the padding, so their bottom edge lies padBottom too low: -6 with a
    // padding of 2 becomes -4.
    descent += padBottom;

    if (haveLine)
    {
        haveLine = reader.readLine(line);
        while (haveLine && startsWith(line, u"kerning "))
        {
            Tokens tokens(line);
            tokens.next();
            tokens.next();
            const int32_t first = tokens.nextInt();
            tokens.next();
            const int32_t second = tokens.nextInt();
            // Pairs with a character beyond 16 bits are passed over before their amount is read. A
            // pair whose first character has no glyph is dropped below.
            if (first >= 0 && first <= 0xFFFF && second >= 0 && second <= 0xFFFF)
            {
                Glyph* glyph = getGlyph(static_cast<char16_t>(first));
                tokens.next();
                const int32_t amount = tokens.nextInt();
                if (glyph != nullptr)
                {
                    glyph->setKerning(second, amount);
                }
            }
            // The line that ends this loop stays in `line` for the metrics test further down.
            haveLine = reader.readLine(line);
        }
    }

    Glyph* spaceGlyph = getGlyph(u' ');
    // A font without a space gets one that advances like 'l' or, failing that, like the first
    // glyph with an area. getFirstGlyph throws when there is none.
    if (spaceGlyph == nullptr)
    {
        auto space = std::make_unique<Glyph>();
        space->id = ' ';
        Glyph* reference = getGlyph(u'l');
        if (reference == nullptr)
        {
            reference = &getFirstGlyph();
        }
        space->xadvance = reference->xadvance;
        spaceGlyph = space.get();
        setGlyph(' ', std::move(space));
    }
    // Widens an empty space glyph so that removing the padding gives back its advance: padLeft 2,
    // xadvance 8 and padRight 2 give width 12 and xoffset -2, and 12 - 2 - 2 is 8 again.
    if (spaceGlyph->width == 0)
    {
        spaceGlyph->width = toInt(padLeft + static_cast<float>(spaceGlyph->xadvance) + padRight);
        spaceGlyph->xoffset = toInt(-padLeft);
    }
    spaceXadvance = static_cast<float>(spaceGlyph->xadvance);

    Glyph* xGlyph = nullptr;
    // The order of xChars is an order of preference: the first character that has a glyph sets the
    // height. padY is taken off below because the box height includes the padding.
    for (const char16_t c : xChars)
    {
        if ((xGlyph = getGlyph(c)) != nullptr)
        {
            break;
        }
    }
    if (xGlyph == nullptr)
    {
        xGlyph = &getFirstGlyph();
    }
    xHeight = static_cast<float>(xGlyph->height) - padY;

    Glyph* capGlyph = nullptr;
    for (const char16_t c : capChars)
    {
        if ((capGlyph = getGlyph(c)) != nullptr)
        {
            break;
        }
    }
    if (capGlyph == nullptr)
    {
        // No character of capChars has a glyph, so the tallest glyph with an area is used.
        for (const auto& page : glyphs)
        {
            if (!page)
            {
                continue;
            }
            for (int32_t i = 0; i < PAGE_SIZE; ++i)
            {
                const Glyph* glyph = page[i].get();
                if (glyph == nullptr || glyph->height == 0 || glyph->width == 0)
                {
                    continue;
                }
                capHeight = std::max(capHeight, static_cast<float>(glyph->height));
            }
        }
    }
    else
    {
        capHeight = static_cast<float>(capGlyph->height);
    }
    capHeight -= padY;

    // capHeight must already be free of padding here. Base 26, capHeight 20 and lineHeight 32 give
    // ascent 6 and down -32; flipped, where y grows downwards, they become -6 and 32.
    ascent = static_cast<float>(base) - capHeight;
    down = -lineHeight;
    if (flip)
    {
        ascent = -ascent;
        down = -down;
    }

    // These values replace the ones worked out above. They are read by position and taken as they
    // stand, so flip does not change their signs.
    if (haveLine && startsWith(line, u"metrics "))
    {
        Tokens tokens(line);
        tokens.next();
        tokens.next();
        ascent = tokens.nextFloat();
        tokens.next();
        descent = tokens.nextFloat();
        tokens.next();
        down = tokens.nextFloat();
        tokens.next();
        capHeight = tokens.nextFloat();
        tokens.next();
        lineHeight = tokens.nextFloat();
        tokens.next();
        spaceXadvance = tokens.nextFloat();
        tokens.next();
        xHeight = tokens.nextFloat();
    }
}

// Takes ownership. A glyph already stored for the character is destroyed, so pointers to it must
// no longer be in use; for a character outside 16 bits the call does nothing and the new glyph is
// destroyed.
void BitmapFont::BitmapFontData::setGlyph(int32_t ch, std::unique_ptr<Glyph> glyph)
{
    if (ch < 0 || ch > 0xFFFF)
    {
        return;
    }
    auto& page = glyphs[static_cast<uint32_t>(ch) >> LOG2_PAGE_SIZE];
    if (!page)
    {
        page = std::make_unique<std::unique_ptr<Glyph>[]>(PAGE_SIZE);
    }
    page[ch & (PAGE_SIZE - 1)] = std::move(glyph);
}

// Goes through the pages in character order and skips glyphs without an area, so the result can
// serve as a reference for sizes.
BitmapFont::Glyph& BitmapFont::BitmapFontData::getFirstGlyph() const
{
    for (const auto& page : glyphs)
    {
        if (!page)
        {
            continue;
        }
        for (int32_t i = 0; i < PAGE_SIZE; ++i)
        {
            Glyph* glyph = page[i].get();
            if (glyph == nullptr || glyph->height == 0 || glyph->width == 0)
            {
                continue;
            }
            return *glyph;
        }
    }
    throw ZidRuntimeException("No glyphs found.");
}

void BitmapFont::BitmapFontData::getGlyphs(GlyphLayoutRun& run, std::u16string_view text, int32_t start,
                                           int32_t end, Glyph* lastGlyph) const
{
    // For k glyphs this adds k + 1 advances: the offset before the first glyph, the distances
    // between neighbours and the width of the last glyph. `lastGlyph` is the glyph before this
    // piece on the same line, or null at the start of a line. An empty range adds nothing.
    const int32_t n = end - start;
    if (n <= 0)
    {
        return;
    }
    const bool markup = markupEnabled;
    const float scale = scaleX;
    Array<Glyph*>& glyphList = run.glyphs;
    FloatArray& advances = run.xAdvances;
    glyphList.ensureCapacity(n);
    advances.ensureCapacity(n + 1);
    for (int32_t i = start; i < end; ++i)
    {
        const char16_t ch = text[static_cast<size_t>(i)];
        // CR gives no glyph, so a CR LF pair lays out like a lone LF.
        if (ch == u'\r')
        {
            continue;
        }
        Glyph* glyph = getGlyph(ch);
        if (glyph == nullptr)
        {
            // Without a replacement glyph the character adds neither glyph nor advance, which
            // keeps the two lists in step.
            if (missingGlyph == nullptr)
            {
                continue;
            }
            glyph = missingGlyph.get();
        }
        glyphList.add(glyph);
        if (lastGlyph == nullptr)
        {
            // Shifts the line left so that the first glyph's visible edge falls on x. padLeft is
            // not multiplied, because setScale has already scaled it, while the glyph's own fields
            // stay in font units.
            advances.add(glyph->fixedWidth ? 0.0f : -static_cast<float>(glyph->xoffset) * scale - padLeft);
        }
        else
        {
            // The advance belongs to the previous glyph and covers the way from it to this one:
            // xadvance 10, kerning -1 and scale 2 give 18.
            advances.add(
                (static_cast<float>(lastGlyph->xadvance) + static_cast<float>(lastGlyph->getKerning(ch))) *
                scale);
        }
        lastGlyph = glyph;
        // "[[" stands for one literal bracket, so the second is skipped; setText steps over it in
        // the same way.
        if (markup && ch == u'[' && i + 1 < end && text[static_cast<size_t>(i + 1)] == u'[')
        {
            i++;
        }
    }
    // Ends the list with the visible extent of the last glyph instead of its advance. When a piece
    // gives no glyph but follows another, this entry is added alone; setText discards such a run.
    if (lastGlyph != nullptr)
    {
        const float lastGlyphWidth =
            lastGlyph->fixedWidth
                ? static_cast<float>(lastGlyph->xadvance) * scale
                : (static_cast<float>(lastGlyph->width) + static_cast<float>(lastGlyph->xoffset)) * scale -
                      padRight;
        advances.add(lastGlyphWidth);
    }
}

// Finds where to break before the glyph at start - 1, which no longer fits; 0 means no place was
// found. If that glyph is whitespace, its own index is returned. Otherwise the scan goes back to
// the nearest whitespace or break character and returns the index after it: for "ab cd" with start
// 5 the blank at 2 gives 3.
int32_t BitmapFont::BitmapFontData::getWrapIndex(const Array<Glyph*>& glyphList, int32_t start) const
{
    if (start < 1 || start > glyphList.size)
    {
        return 0;
    }
    Glyph* const* items = glyphList.items;
    if (isWhitespace(static_cast<char16_t>(items[start - 1]->id)))
    {
        return start - 1;
    }
    for (int32_t k = start - 2; k > 0; --k)
    {
        const auto ch = static_cast<char16_t>(items[k]->id);
        if (isWhitespace(ch) || isBreakChar(ch))
        {
            return k + 1;
        }
    }
    return 0;
}

bool BitmapFont::BitmapFontData::isBreakChar(char16_t c) const noexcept
{
    return std::find(breakChars.begin(), breakChars.end(), c) != breakChars.end();
}

// Both arguments are checked before a field changes, so a refused call leaves the metrics as they
// were. The glyph records are not touched; layouts multiply them by scaleX.
void BitmapFont::BitmapFontData::setScale(float newScaleX, float newScaleY)
{
    if (newScaleX == 0.0f)
    {
        throw ArgumentError("scaleX cannot be 0.");
    }
    if (newScaleY == 0.0f)
    {
        throw ArgumentError("scaleY cannot be 0.");
    }
    // The metrics are already scaled, so they are multiplied by the ratio of new to old: going
    // from 2 to 3 multiplies by 1.5. This is why a scale of 0 is refused, as the next call would
    // divide by it.
    const float x = newScaleX / scaleX;
    const float y = newScaleY / scaleY;
    lineHeight *= y;
    spaceXadvance *= x;
    xHeight *= y;
    capHeight *= y;
    ascent *= y;
    descent *= y;
    down *= y;
    padLeft *= x;
    padRight *= x;
    padTop *= y;
    padBottom *= y;
    scaleX = newScaleX;
    scaleY = newScaleY;
}

const std::u16string& BitmapFont::BitmapFontData::getImagePath(int32_t index) const
{
    // Data that has not been loaded fails in the same way as an index out of range.
    if (!imagePaths || index < 0 || static_cast<size_t>(index) >= imagePaths->size())
    {
        throw IndexError("Index " + std::to_string(index) + " out of bounds for the image paths");
    }
    return (*imagePaths)[static_cast<size_t>(index)];
}

std::u16string BitmapFont::BitmapFontData::toString() const
{
    return name.empty() ? std::u16string(u"BitmapFontData (unnamed)") : name;
}

} // namespace zid
