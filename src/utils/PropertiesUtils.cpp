/*
 * Parses property text one UTF-16 unit at a time. load() reads chunks and feeds them to a single
 * LineReader, whose accept() runs the state machine and whose finish() flushes a last line that
 * has no line end. Key and value of a logical line share one buffer with no separator between
 * them; keyLength marks the border where put() cuts. The order of the tests in accept() matters:
 * escapes come before comment starts, separators and whitespace, so an escaped "=" or "#" is plain
 * text.
 */
#include "utils/PropertiesUtils.hpp"

#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"
#include "utils/Streams.hpp"

#include <algorithm>
#include <vector>

namespace zid
{
namespace
{

bool isWhitespace(char16_t c) noexcept
{
    return c == u' ' || c == u'\t' || c == u'\f';
}

// The reader's state for one call.
class LineReader
{
public:
    explicit LineReader(ObjectMap<std::u16string, std::u16string>& map) : properties(map), buffer(40) {}

    void accept(char16_t c)
    {
        if (inComment)
        {
            if (c == u'\r' || c == u'\n')
            {
                inComment = false;
            }
            return;
        }
        // One call stores at most one character, so making room for one here is enough for every
        // store() below.
        if (offset == buffer.size())
        {
            buffer.resize(buffer.size() * 2);
        }
        if (mode == PropertiesUtils::UNICODE)
        {
            const int digit = zid::hexDigitValue(c);
            if (digit < 0)
            {
                throw ArgumentError("Invalid Unicode sequence: illegal character");
            }
            unicode = unicode * 16 + static_cast<uint32_t>(digit);
            if (++digits == 4)
            {
                mode = PropertiesUtils::NONE;
                store(static_cast<char16_t>(unicode));
            }
            return;
        }
        if (mode == PropertiesUtils::SLASH)
        {
            mode = PropertiesUtils::NONE;
            switch (c)
            {
            case u'\r':
                // The line break may be CR LF, so CONTINUE waits for the LF; after a bare LF the
                // break is complete and IGNORE starts at once.
                mode = PropertiesUtils::CONTINUE;
                return;
            case u'\n':
                mode = PropertiesUtils::IGNORE;
                return;
            case u'b':
                store(u'\b');
                return;
            case u'f':
                store(u'\f');
                return;
            case u'n':
                store(u'\n');
                return;
            case u'r':
                store(u'\r');
                return;
            case u't':
                store(u'\t');
                return;
            case u'u':
                mode = PropertiesUtils::UNICODE;
                unicode = 0;
                digits = 0;
                return;
            default:
                // Storing directly bypasses the separator tests: "a\=b=c" gives the key "a=b" and
                // the value "c".
                store(c);
                return;
            }
        }
        if ((c == u'#' || c == u'!') && firstChar)
        {
            inComment = true;
            return;
        }
        if (c == u'\n' && mode == PropertiesUtils::CONTINUE)
        {
            mode = PropertiesUtils::IGNORE;
            return;
        }
        if (c == u'\n' || c == u'\r')
        {
            mode = PropertiesUtils::NONE;
            firstChar = true;
            // An offset of 0 with keyLength 0 is a line such as "=", which puts an empty key; a
            // blank line has keyLength -1 and puts nothing. The LF of a CR LF pair passes here as
            // such a blank line.
            if (offset > 0 || keyLength == 0)
            {
                if (keyLength < 0)
                {
                    keyLength = static_cast<int64_t>(offset);
                }
                put();
            }
            keyLength = -1;
            offset = 0;
            return;
        }
        if (c == u'\\')
        {
            // SLASH is about to overwrite KEY_DONE, so the key's end is fixed now; store() could
            // no longer see that whitespace had ended the key.
            if (mode == PropertiesUtils::KEY_DONE)
            {
                keyLength = static_cast<int64_t>(offset);
            }
            mode = PropertiesUtils::SLASH;
            return;
        }
        // Once the key length is known, further "=" and ":" belong to the value. Clearing KEY_DONE
        // makes "a = b" one separator.
        if ((c == u'=' || c == u':') && keyLength < 0)
        {
            mode = PropertiesUtils::NONE;
            keyLength = static_cast<int64_t>(offset);
            return;
        }
        if (isWhitespace(c))
        {
            if (mode == PropertiesUtils::CONTINUE)
            {
                mode = PropertiesUtils::IGNORE;
            }
            // Skipped are leading whitespace, whitespace before the value's first character
            // (offset still equals keyLength) and the indentation of a continued line. Whitespace
            // later in the value falls through and is stored.
            if (offset == 0 || static_cast<int64_t>(offset) == keyLength || mode == PropertiesUtils::IGNORE)
            {
                return;
            }
            if (keyLength < 0)
            {
                mode = PropertiesUtils::KEY_DONE;
                return;
            }
        }
        if (mode == PropertiesUtils::IGNORE || mode == PropertiesUtils::CONTINUE)
        {
            mode = PropertiesUtils::NONE;
        }
        store(c);
    }

    // Must be called once after the last character. After a finished line keyLength is -1 and
    // offset 0, so nothing is put twice.
    void finish()
    {
        if (mode == PropertiesUtils::UNICODE)
        {
            throw ArgumentError("Invalid Unicode sequence: expected format \\uxxxx");
        }
        if (keyLength < 0 && offset > 0)
        {
            keyLength = static_cast<int64_t>(offset);
        }
        // A backslash that ends the text escapes nothing and adds nothing to the value.
        if (keyLength >= 0)
        {
            put();
        }
    }

private:
    void store(char16_t c)
    {
        firstChar = false;
        // The first character after the whitespace starts the value, so the key ends at the
        // current offset: for "a b", keyLength becomes 1 before "b" is written.
        if (mode == PropertiesUtils::KEY_DONE)
        {
            keyLength = static_cast<int64_t>(offset);
            mode = PropertiesUtils::NONE;
        }
        buffer[offset++] = c;
    }

    void put()
    {
        // For "a=bc" the buffer holds "abc" with keyLength 1 and offset 3, giving "a" and "bc".
        const size_t split = static_cast<size_t>(keyLength);
        properties.put(std::u16string(buffer.data(), split),
                       std::u16string(buffer.data() + split, offset - split));
    }

    ObjectMap<std::u16string, std::u16string>& properties;
    // The key then the value of the current logical line; doubled when full.
    std::vector<char16_t> buffer;
    size_t offset = 0;
    // Length of the key at the start of the buffer; -1 while the key is being read.
    int64_t keyLength = -1;
    // No character stored on this line yet.
    bool firstChar = true;
    int32_t mode = PropertiesUtils::NONE;
    uint32_t unicode = 0;
    int digits = 0;
    // Skipping a comment up to and including its line end.
    bool inComment = false;
};

} // namespace

void PropertiesUtils::load(ObjectMap<std::u16string, std::u16string>* properties, Reader* reader)
{
    if (properties == nullptr)
    {
        throw ArgumentError("properties cannot be null");
    }
    if (reader == nullptr)
    {
        throw ArgumentError("reader cannot be null");
    }
    // One reader serves all chunks, so an escape or line split between two reads continues where
    // it stopped.
    LineReader lines(*properties);
    constexpr int32_t CHUNK = 1024;
    char16_t chunk[CHUNK];
    while (true)
    {
        const int32_t count = reader->read(chunk, 0, CHUNK);
        // A reader reporting nothing read is at its end; one claiming more than asked is held to
        // what fits.
        if (count <= 0)
        {
            break;
        }
        const int32_t n = std::min(count, CHUNK);
        for (int32_t i = 0; i < n; ++i)
        {
            lines.accept(chunk[i]);
        }
    }
    lines.finish();
}

} // namespace zid
