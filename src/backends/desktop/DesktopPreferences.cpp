/*
 * Keeps string preferences in memory and stores them as an XML properties document. The
 * constructor loads an existing file through `DocumentReader`, a strict single-pass parser;
 * `flush` turns the map into text with `writeDocument` and replaces the file by way of a temporary
 * one. Writer and reader depend on each other: whatever `appendEscaped` writes as a reference,
 * `readReference` must turn back into the same UTF-16 units. The lock covers access to the map in
 * `putString`, `getString` and `flush`, but not the file work.
 */
#include "backends/desktop/DesktopPreferences.hpp"

#include "files/FileHandle.hpp"
#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"
#include "utils/StreamUtils.hpp"
#include "utils/Streams.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <vector>

namespace zid
{
namespace
{

constexpr std::string_view LINE_END = "\r\n";

// Writes a hexadecimal character reference. The digits come out lowest first and are then appended
// backwards: 0x1F600 is gathered as 0, 0, 6, f, 1 and written as "&#x1f600;". Eight places hold
// any 32-bit value, and the do-while gives zero its one digit.
void appendReference(std::string& out, uint32_t codePoint)
{
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::array<char, 8> digits{};
    size_t count = 0;
    do
    {
        digits[count++] = DIGITS[codePoint & 0xF];
        codePoint >>= 4;
    } while (codePoint != 0);
    out += "&#x";
    while (count > 0)
    {
        out += digits[--count];
    }
    out += ';';
}

// Encodes one UTF-16 unit as one to three bytes, for example U+00E9 as C3 A9 and U+20AC as E2 82
// AC. Surrogates must not get here, since each half would become an invalid three-byte sequence;
// `appendEscaped` takes them out first.
void appendUtf8(std::string& out, char16_t c)
{
    if (c < 0x80)
    {
        out += static_cast<char>(c);
    }
    else if (c < 0x800)
    {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isHighSurrogate(char16_t c) noexcept
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c) noexcept
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// `attribute`: the text goes inside a double-quoted attribute value.
void appendEscaped(std::string& out, std::u16string_view text, bool attribute)
{
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char16_t c = text[i];
        // A proper pair becomes one reference to the combined code point: D83D DE00 gives 0x10000
        // + (0x3D << 10) + 0x200 = 0x1F600. The bounds check lets a high surrogate at the very end
        // fall through to the next case.
        if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1]))
        {
            appendReference(out, 0x10000u + ((static_cast<uint32_t>(c) - 0xD800u) << 10) +
                                     (static_cast<uint32_t>(text[i + 1]) - 0xDC00u));
            ++i;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
        {
            // A surrogate without its partner has no valid UTF-8 form. Written as a numeric
            // reference it survives, because `readReference` puts any value below 0x10000 back as
            // a single unit.
            appendReference(out, c);
        }
        else if (c == u'&')
        {
            out += "&amp;";
        }
        else if (c == u'<')
        {
            out += "&lt;";
        }
        else if (c == u'>')
        {
            out += "&gt;";
        }
        else if (c == u'"' && attribute)
        {
            out += "&quot;";
        }
        else if (c < 0x20 && (attribute || (c != u'\t' && c != u'\n')))
        {
            // A reader turns these into blanks or line feeds, or refuses them, when they stand
            // as they are.
            appendReference(out, c);
        }
        else
        {
            appendUtf8(out, c);
        }
    }
}

// A pull reader over the bytes of one document. Names and markup are ASCII; text runs collect
// their bytes and are decoded as UTF-8 when a reference or markup ends them, since neither "&"
// nor "<" nor a quote can occur inside a multi-byte sequence.
class DocumentReader
{
public:
    // Both references are kept, so the stream and the map must outlive the reader. The stream is
    // not closed here; that is left to the caller.
    DocumentReader(InputStream& in_, ObjectMap<std::u16string, std::u16string>& properties_)
        : in(in_), properties(properties_)
    {
    }

    // Parses the whole document: prolog, root element, then whatever may follow the root. The
    // first loop ends at a "<" that is followed by neither "?" nor "!", which leaves the reader
    // standing on the root element's name. Entries go into the map as they are read.
    void read()
    {
        // An optional UTF-8 byte-order mark. It does not clear `atStart`, so an XML declaration
        // may still follow it.
        if (peek() == 0xEF)
        {
            expect("\xEF\xBB\xBF", "byte-order mark");
        }
        bool doctype = false;
        // The XML declaration may only come first, before any blank.
        bool atStart = true;
        std::string name;
        for (;;)
        {
            if (skipSpace())
            {
                atStart = false;
            }
            if (peek() < 0)
            {
                fail("no root element");
            }
            expect("<", "markup");
            if (accept("?"))
            {
                readName(name);
                if (atStart && name == "xml")
                {
                    readDeclaration();
                }
                else
                {
                    checkNotDeclaration(name);
                    skipUntil("?>", nullptr);
                }
            }
            else if (accept("!"))
            {
                if (accept("--"))
                {
                    skipUntil("-->", nullptr);
                }
                else if (accept("DOCTYPE"))
                {
                    if (doctype)
                    {
                        fail("second document type declaration");
                    }
                    readDoctype();
                    doctype = true;
                }
                else
                {
                    fail("unknown markup before the root element");
                }
            }
            else
            {
                break;
            }
            atStart = false;
        }
        readName(name);
        // The document type is mandatory; a bare <properties> element is refused even if its
        // content is well formed.
        if (!doctype)
        {
            fail("document type declaration missing");
        }
        if (name != "properties")
        {
            fail("root element is <" + name + ">, not <properties>");
        }
        // True means the root was written as "<properties/>", which has no content and no end tag
        // to read.
        if (!readAttributes(nullptr))
        {
            readProperties();
        }
        // After the root only blanks, comments and processing instructions may stand before the
        // end of the stream. This is the one loop in which reaching the end is the normal way out.
        for (;;)
        {
            skipSpace();
            if (peek() < 0)
            {
                return;
            }
            expect("<", "markup");
            if (accept("?"))
            {
                skipProcessingInstruction(name);
            }
            else if (accept("!"))
            {
                expect("--", "comment");
                skipUntil("-->", nullptr);
            }
            else
            {
                fail("content after the root element");
            }
        }
    }

private:
    static constexpr int32_t BUFFER_SIZE = 4096;

    // Raises the fault with the line reached so far. When the constructor is loading the file, it
    // catches this and reports it as the cause of its own error.
    [[noreturn]] void fail(const std::string& reason) const
    {
        throw ZidRuntimeException("Malformed preferences document, line " + std::to_string(line) + ": " +
                                  reason);
    }

    // The next byte, or -1 at the end.
    int peek()
    {
        // The unread bytes are those from `position` up to `length`. Both start at 0, so the first
        // call already fills the buffer.
        if (position == length)
        {
            // Remembered so that a stream that has reported its end is not read again; callers may
            // peek at the end repeatedly.
            if (ended)
            {
                return -1;
            }
            const int32_t count = in.read(buffer.data(), 0, BUFFER_SIZE);
            if (count == -1)
            {
                ended = true;
                return -1;
            }
            // A count of 0 would leave no byte to return, and one above the buffer size would send
            // later reads past the array.
            if (count <= 0 || count > BUFFER_SIZE)
            {
                throw IoError("Stream returned an invalid byte count: " + std::to_string(count));
            }
            position = 0;
            length = count;
        }
        return buffer[static_cast<size_t>(position)];
    }

    // Takes the next byte; fails at the end of the document.
    uint8_t next()
    {
        const int c = peek();
        if (c < 0)
        {
            fail("unexpected end of document");
        }
        ++position;
        // Only line feeds are counted, so CR LF counts as one line.
        if (c == '\n')
        {
            ++line;
        }
        return static_cast<uint8_t>(c);
    }

    // Takes `literal` when the next byte starts it; false, taking nothing, when it does not. A
    // literal that starts but breaks off is a fault.
    bool accept(std::string_view literal)
    {
        // There is just one byte of lookahead, so the first byte decides and nothing can be given
        // back. Alternatives tried one after another must therefore differ in their first byte, as
        // "--", "DOCTYPE" and "[CDATA[" do. At the end of the document `peek` gives -1, which
        // matches no byte.
        if (peek() != static_cast<uint8_t>(literal[0]))
        {
            return false;
        }
        next();
        for (size_t i = 1; i < literal.size(); ++i)
        {
            if (peek() != static_cast<uint8_t>(literal[i]))
            {
                fail("malformed markup, expected \"" + std::string(literal) + "\"");
            }
            next();
        }
        return true;
    }

    // Like `accept`, but for markup that has to be there; `what` names it in the message.
    void expect(std::string_view literal, std::string_view what)
    {
        if (!accept(literal))
        {
            fail(std::string(what) + " expected");
        }
    }

    static bool isSpace(int c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    bool skipSpace()
    {
        bool any = false;
        while (isSpace(peek()))
        {
            next();
            any = true;
        }
        return any;
    }

    void requireSpace()
    {
        if (!skipSpace())
        {
            fail("blank expected");
        }
    }

    // Bytes from 0x80 up are accepted without decoding, so names with UTF-8 letters pass as raw
    // bytes. The end marker -1 is no name start, which also ends the loop in `readName`.
    static bool isNameStart(int c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
    }

    void readName(std::string& name)
    {
        name.clear();
        if (!isNameStart(peek()))
        {
            fail("name expected");
        }
        for (int c = peek(); isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; c = peek())
        {
            name += static_cast<char>(next());
        }
    }

    // Reads up to and including `terminator`; with `collect`, the bytes before it are appended.
    void skipUntil(std::string_view terminator, std::string* collect)
    {
        // Holds the last bytes read, at most as many as the terminator has. Sliding by one byte
        // finds overlapping starts: with "]]>" and the input "a]]]>", first "a" and then "]" leave
        // the window before it matches, so "a]" is collected.
        std::string window;
        for (;;)
        {
            const char c = static_cast<char>(next());
            window += c;
            if (window.size() > terminator.size())
            {
                if (collect != nullptr)
                {
                    *collect += window.front();
                }
                window.erase(0, 1);
            }
            if (window == terminator)
            {
                return;
            }
        }
    }

    void checkNotDeclaration(const std::string& name) const
    {
        // Setting bit 0x20 lowers ASCII letters, so "xml", "XML" and mixed forms are all refused
        // as instruction names.
        if (name.size() == 3 && (name[0] | 0x20) == 'x' && (name[1] | 0x20) == 'm' && (name[2] | 0x20) == 'l')
        {
            fail("XML declaration not at the start of the document");
        }
    }

    // After "<?": a processing instruction, which means nothing here.
    void skipProcessingInstruction(std::string& name)
    {
        readName(name);
        checkNotDeclaration(name);
        skipUntil("?>", nullptr);
    }

    // Reads a value as raw bytes, without resolving references. It ends at the same kind of quote
    // that opened it, so the other kind may occur inside.
    void readQuoted(std::string& value)
    {
        const uint8_t quote = next();
        if (quote != '"' && quote != '\'')
        {
            fail("quoted value expected");
        }
        value.clear();
        for (uint8_t c = next(); c != quote; c = next())
        {
            value += static_cast<char>(c);
        }
    }

    // Reads the pseudo-attributes after "<?xml" up to "?>". Only the encoding has an effect; the
    // values of the others are read and dropped.
    void readDeclaration()
    {
        std::string name;
        std::string value;
        for (;;)
        {
            const bool space = skipSpace();
            if (accept("?>"))
            {
                return;
            }
            // Checked after "?>" has been tried, so a blank is required before a further attribute
            // but not before the end.
            if (!space)
            {
                fail("blank expected");
            }
            readName(name);
            skipSpace();
            expect("=", "\"=\"");
            skipSpace();
            readQuoted(value);
            if (name == "encoding")
            {
                std::string lower;
                for (const char c : value)
                {
                    lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
                }
                // Text runs are decoded as UTF-8 whatever is declared, so any other encoding has
                // to be refused here instead of being misread later.
                if (lower != "utf-8" && lower != "utf8")
                {
                    fail("encoding " + value + " is not supported");
                }
            }
        }
    }

    // Accepts one form only: the name properties, the keyword SYSTEM and exactly the identifier
    // that `writeDocument` puts out. The identifier is just compared; nothing is loaded from it.
    void readDoctype()
    {
        std::string name;
        requireSpace();
        readName(name);
        if (name != "properties")
        {
            fail("document type is " + name + ", not properties");
        }
        requireSpace();
        readName(name);
        if (name != "SYSTEM")
        {
            fail("document type without its system identifier");
        }
        requireSpace();
        std::string identifier;
        readQuoted(identifier);
        if (identifier != DesktopPreferences::SYSTEM_ID)
        {
            fail("unknown document type " + identifier);
        }
        skipSpace();
        // Without an internal subset a document cannot declare entities, which is why
        // `readReference` can do with the five predefined names.
        if (peek() == '[')
        {
            fail("internal document type subset not allowed");
        }
        expect(">", "\">\"");
    }

    // Decodes the collected bytes onto `out` (when there is one).
    void flushPending(std::u16string* out)
    {
        // With no target the bytes are dropped undecoded, as for the text of a comment element.
        // `pending` is cleared either way, so the next run starts empty.
        if (out != nullptr && !pending.empty())
        {
            out->append(fromUtf8(pending));
        }
        pending.clear();
    }

    // After "&": one reference, resolved onto `out`.
    void readReference(std::u16string* out)
    {
        uint32_t codePoint = 0;
        if (accept("#"))
        {
            // Only a small "x" selects hexadecimal. A capital one is then met as a character that
            // is no digit, and the reference fails for having none.
            const bool hex = accept("x");
            int digits = 0;
            for (;;)
            {
                const int c = peek();
                const int value = c < 0 ? -1 : zid::hexDigitValue(static_cast<char32_t>(c));
                if (value < 0 || (!hex && value > 9))
                {
                    break;
                }
                const auto digit = static_cast<uint32_t>(value);
                next();
                codePoint = codePoint * (hex ? 16u : 10u) + digit;
                // Tested after each digit, so the value is at most 0x10FFFF before the next
                // multiplication and 32 bits cannot overflow. "&#x41;" runs through 4 to 4 * 16 +
                // 1 = 65.
                if (codePoint > 0x10FFFF)
                {
                    fail("character reference out of range");
                }
                ++digits;
            }
            if (digits == 0)
            {
                fail("character reference without digits");
            }
            expect(";", "\";\"");
        }
        else
        {
            std::string name;
            readName(name);
            expect(";", "\";\"");
            if (name == "amp")
            {
                codePoint = '&';
            }
            else if (name == "lt")
            {
                codePoint = '<';
            }
            else if (name == "gt")
            {
                codePoint = '>';
            }
            else if (name == "quot")
            {
                codePoint = '"';
            }
            else if (name == "apos")
            {
                codePoint = '\'';
            }
            else
            {
                fail("unknown entity &" + name + ";");
            }
        }
        // The reference has been checked in full even when its value is not wanted.
        if (out == nullptr)
        {
            return;
        }
        if (codePoint < 0x10000)
        {
            out->push_back(static_cast<char16_t>(codePoint));
        }
        else
        {
            // Splits a code point above 0xFFFF into its pair: 0x1F600 - 0x10000 = 0xF600, whose
            // upper part 0x3D gives D83D and whose lower ten bits 0x200 give DE00.
            codePoint -= 0x10000;
            out->push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
            out->push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
        }
    }

    // After an element name: its attributes up to ">" (false) or "/>" (true, no content). The
    // value of `key` goes to `key` when given.
    bool readAttributes(std::optional<std::u16string>* key)
    {
        // Names met so far in this tag, since an attribute may be given once only. Attributes
        // other than the key are parsed and checked but not kept.
        std::vector<std::string> seen;
        std::string name;
        for (;;)
        {
            const bool space = skipSpace();
            if (accept(">"))
            {
                return false;
            }
            if (accept("/"))
            {
                expect(">", "\">\"");
                return true;
            }
            if (!space)
            {
                fail("blank expected");
            }
            readName(name);
            for (const std::string& earlier : seen)
            {
                if (earlier == name)
                {
                    fail("attribute " + name + " given twice");
                }
            }
            seen.push_back(name);
            skipSpace();
            expect("=", "\"=\"");
            skipSpace();
            const uint8_t quote = next();
            if (quote != '"' && quote != '\'')
            {
                fail("quoted value expected");
            }
            std::u16string value;
            for (uint8_t c = next(); c != quote; c = next())
            {
                if (c == '<')
                {
                    fail("\"<\" inside an attribute value");
                }
                if (c == '&')
                {
                    // The run before the reference has to be decoded first, or the referenced
                    // character would land ahead of it.
                    flushPending(&value);
                    readReference(&value);
                }
                else if (c == '\t' || c == '\n')
                {
                    // Literal tabs and line breaks in an attribute value become blanks, CR LF a
                    // single one. This is why `appendEscaped` writes them as references in keys: a
                    // reference goes straight to the value and keeps its character.
                    pending += ' ';
                }
                else if (c == '\r')
                {
                    pending += ' ';
                    if (peek() == '\n')
                    {
                        next();
                    }
                }
                else
                {
                    pending += static_cast<char>(c);
                }
            }
            flushPending(&value);
            // An empty key still sets the optional, so `readProperties` can tell key="" from a
            // missing key.
            if (key != nullptr && name == "key")
            {
                *key = std::move(value);
            }
        }
    }

    // The character content of `element` up to its end tag, onto `out` when given.
    void readText(std::u16string* out, std::string_view element)
    {
        std::string name;
        for (;;)
        {
            const uint8_t c = next();
            if (c == '<')
            {
                // Decodes the text before any markup, so `pending` is empty when a CDATA section
                // starts to fill it. Comments and instructions inside the text add nothing, and
                // the text on both sides of them is joined.
                flushPending(out);
                if (accept("/"))
                {
                    readName(name);
                    if (name != element)
                    {
                        fail("end tag of <" + std::string(element) + "> expected");
                    }
                    skipSpace();
                    expect(">", "\">\"");
                    return;
                }
                if (accept("!"))
                {
                    if (accept("--"))
                    {
                        skipUntil("-->", nullptr);
                    }
                    else
                    {
                        expect("[CDATA[", "comment or CDATA section");
                        std::string raw;
                        skipUntil("]]>", &raw);
                        // Line ends are made uniform as in plain text: the CR of a CR LF is
                        // skipped and its LF is taken in the next round, while a lone CR becomes
                        // LF. References are not resolved inside the section.
                        for (size_t i = 0; i < raw.size(); ++i)
                        {
                            if (raw[i] != '\r')
                            {
                                pending += raw[i];
                            }
                            else if (i + 1 >= raw.size() || raw[i + 1] != '\n')
                            {
                                pending += '\n';
                            }
                        }
                        flushPending(out);
                    }
                }
                else if (accept("?"))
                {
                    skipProcessingInstruction(name);
                }
                else
                {
                    fail("element inside <" + std::string(element) + ">");
                }
            }
            else if (c == '&')
            {
                flushPending(out);
                readReference(out);
            }
            else if (c == '\r')
            {
                // CR LF and a lone CR both become one LF. A carriage return belonging to a value
                // survives only because the writer stores it as a reference.
                pending += '\n';
                if (peek() == '\n')
                {
                    next();
                }
            }
            else
            {
                pending += static_cast<char>(c);
            }
        }
    }

    // The content of <properties> up to its end tag.
    void readProperties()
    {
        // Whether the one permitted comment element has been seen; it may stand anywhere among the
        // entries.
        bool comment = false;
        std::string name;
        for (;;)
        {
            skipSpace();
            if (peek() < 0)
            {
                fail("unexpected end of document");
            }
            expect("<", "element (text inside <properties>)");
            if (accept("/"))
            {
                readName(name);
                if (name != "properties")
                {
                    fail("end tag of <properties> expected");
                }
                skipSpace();
                expect(">", "\">\"");
                return;
            }
            if (accept("!"))
            {
                expect("--", "comment");
                skipUntil("-->", nullptr);
                continue;
            }
            if (accept("?"))
            {
                skipProcessingInstruction(name);
                continue;
            }
            readName(name);
            if (name == "entry")
            {
                std::optional<std::u16string> key;
                const bool empty = readAttributes(&key);
                if (!key)
                {
                    fail("entry without a key");
                }
                // Stays empty for an entry written as "<entry key=.../>", which is stored with an
                // empty value rather than left out.
                std::u16string value;
                if (!empty)
                {
                    readText(&value, "entry");
                }
                properties.put(*key, value);
            }
            else if (name == "comment")
            {
                if (comment)
                {
                    fail("second comment");
                }
                comment = true;
                // The element's text goes nowhere, but it is still parsed, so faulty markup in it
                // is reported.
                if (!readAttributes(nullptr))
                {
                    readText(nullptr, "comment");
                }
            }
            else
            {
                fail("unexpected element <" + name + ">");
            }
        }
    }

    InputStream& in;
    ObjectMap<std::u16string, std::u16string>& properties;
    std::array<uint8_t, BUFFER_SIZE> buffer{};
    int32_t position = 0;
    int32_t length = 0;
    bool ended = false;
    int64_t line = 1;
    // Bytes of the text run being read.
    std::string pending;
};

} // namespace

// Loads the file if there is one; a missing file simply leaves the map empty. A failure to read or
// parse is printed to the error stream with its cause and does not leave the constructor, so the
// object can be built in any case.
DesktopPreferences::DesktopPreferences(std::unique_ptr<FileHandle> file_) : file(std::move(file_))
{
    try
    {
        if (!file->exists())
        {
            return;
        }
        std::unique_ptr<InputStream> in = file->read();
        try
        {
            readDocument(*in, properties);
        }
        catch (...)
        {
            // Closes the stream before the fault travels on to the outer handler.
            StreamUtils::closeQuietly(in.get());
            throw;
        }
        StreamUtils::closeQuietly(in.get());
    }
    catch (...)
    {
        const ZidRuntimeException error(u"Error reading preferences: " + file->path(),
                                        std::current_exception());
        printTrace(error, std::cerr);
    }
}

DesktopPreferences::~DesktopPreferences() = default;

DesktopPreferences& DesktopPreferences::putString(std::u16string_view key, std::u16string_view value)
{
    std::lock_guard guard(lock);
    properties.put(std::u16string(key), std::u16string(value));
    return *this;
}

// Tests for the key first, so a stored empty string is returned as such and the default serves
// only for absent keys. The result is a copy made while the lock is held, so later changes to the
// map do not touch it.
std::optional<std::u16string> DesktopPreferences::getString(std::u16string_view key,
                                                            const std::optional<std::u16string>& defaultValue)
{
    std::lock_guard guard(lock);
    const std::u16string text(key);
    if (!properties.containsKey(text))
    {
        return defaultValue;
    }
    return properties.get(text);
}

// Writes the preferences to a sibling file ending in ".tmp" and renames it over the real one once
// it is complete. A failure before the rename leaves the previous file as it was.
void DesktopPreferences::flush()
{
    std::string document;
    {
        // The lock is held only while the text is built, so other threads can read and change
        // preferences during the slow file work. Changes made after this point wait for the next
        // flush.
        std::lock_guard guard(lock);
        document = writeDocument(properties);
    }
    // Declared outside the try block so that the handler can remove the file; it is still null if
    // creating the sibling handle raised.
    std::unique_ptr<FileHandle> temporary;
    try
    {
        temporary = file->sibling(file->name() + u".tmp");
        // Closed here rather than quietly: a failed close may have lost the last bytes, and the
        // file must not replace the old one then.
        std::unique_ptr<OutputStream> out = temporary->write(false);
        try
        {
            const auto* bytes = reinterpret_cast<const uint8_t*>(document.data());
            // The stream takes a 32-bit count, so large documents go out in pieces of at most 2^30
            // bytes: 2.5 GiB becomes two full pieces and one half piece.
            constexpr size_t MAX_WRITE = 1u << 30;
            for (size_t at = 0; at < document.size(); at += MAX_WRITE)
            {
                out->write(bytes + at, 0, static_cast<int32_t>(std::min(document.size() - at, MAX_WRITE)));
            }
            out->flush();
        }
        catch (...)
        {
            StreamUtils::closeQuietly(out.get());
            throw;
        }
        out->close();
        // The stream must be closed by now, so that the renamed file has its full content.
        std::error_code error;
        std::filesystem::rename(temporary->file(), file->file(), error);
        if (error)
        {
            throw IoError("Cannot replace " + toUtf8(file->path()) + ": " + error.message());
        }
    }
    catch (...)
    {
        if (temporary != nullptr)
        {
            // A failed removal is ignored on purpose, as it must not hide the error that led here.
            std::error_code ignored;
            std::filesystem::remove(temporary->file(), ignored);
        }
        throw ZidRuntimeException(u"Error writing preferences: " + file->path(), std::current_exception());
    }
}

// Builds the document in the exact shape `DocumentReader` demands, with the document type
// included. Entries follow the map's own iteration order.
std::string DesktopPreferences::writeDocument(ObjectMap<std::u16string, std::u16string>& properties)
{
    std::string out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    out += LINE_END;
    out += "<!DOCTYPE properties SYSTEM \"";
    out += SYSTEM_ID;
    out += "\">";
    out += LINE_END;
    out += "<properties>";
    out += LINE_END;
    for (auto& entry : properties)
    {
        // Keys are escaped as attribute values and entry values as text, so a line feed is a
        // reference in a key but stands as it is in a value. The line ends added between entries
        // lie outside the values, and the reader skips them as blanks.
        out += "<entry key=\"";
        appendEscaped(out, entry.key, true);
        out += "\">";
        appendEscaped(out, entry.value, false);
        out += "</entry>";
        out += LINE_END;
    }
    out += "</properties>";
    out += LINE_END;
    return out;
}

void DesktopPreferences::readDocument(InputStream& in, ObjectMap<std::u16string, std::u16string>& properties)
{
    // The reader lives for this one call, since its buffer and line count belong to a single
    // document.
    DocumentReader(in, properties).read();
}

} // namespace zid
