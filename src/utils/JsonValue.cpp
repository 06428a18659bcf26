/*
 * Holds a JSON document as a tree of linked nodes, converts nodes to text, numbers and booleans,
 * and renders trees back to text. A root makes its nodes through newDocumentNode and stores their
 * texts through setTextIn, both in one arena the root keeps, so those pointers last as long as the
 * root does. Lookups and iteration walk the child and next links; conversions use the stored
 * number or parse the stored text with readLong, readDouble and readFloat. Containers are rendered
 * by renderTree into a sink: renderWhole runs it once to count and once to write, and excerpt lets
 * it stop early at a limit.
 */
#include "utils/JsonValue.hpp"

#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"
#include "utils/StringBuilder.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace zid
{
namespace
{

// Simple case mappings for the letters of Latin-1, Latin Extended-A, Greek, Cyrillic and the
// full-width Latin letters; every other character maps to itself. Member names are compared
// through them, so names in those scripts match ignoring case and others compare exactly.
char16_t toUpperCase(char16_t c) noexcept
{
    if (c < 0x80)
    {
        return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c;
    }
    if (c < 0x100)
    {
        // 0xF7 is the division sign, which sits among the small letters but has no capital. 0xDF
        // lies below the range and so maps to itself.
        if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        {
            return static_cast<char16_t>(c - 0x20);
        }
        // Two characters have their capital outside Latin-1: 0xFF goes to 0x178 and the micro sign
        // 0xB5 to the Greek capital 0x39C. The Greek small letter 0x3BC reaches 0x39C as well, so
        // the two compare equal.
        return c == 0xFF ? char16_t(0x178) : c == 0xB5 ? char16_t(0x39C) : c;
    }
    if (c < 0x180)
    {
        // The dotless i (0x131) and the long s (0x17F) have ASCII capitals. They must be taken out
        // before the pair rule below, which would turn 0x131 into 0x130.
        if (c == 0x131)
        {
            return u'I';
        }
        if (c == 0x17F)
        {
            return u'S';
        }
        // Letters here come in neighbouring pairs, capital first, but which parity is the capital
        // changes along the block. 0x100/0x101 is a pair with an even capital, 0x139/0x13A one
        // with an odd capital. 0x138 and 0x149 belong to neither range and map to themselves.
        const bool evenUpper = (c < 0x138) || (c >= 0x14A && c < 0x178);
        const bool oddUpper = (c >= 0x139 && c < 0x149) || (c >= 0x179 && c < 0x17F);
        if (evenUpper && (c & 1) == 1)
        {
            return static_cast<char16_t>(c - 1);
        }
        if (oddUpper && (c & 1) == 0)
        {
            return static_cast<char16_t>(c - 1);
        }
        return c;
    }
    if (c >= 0x3AC && c <= 0x3CE)
    {
        // The unaccented letters lie 0x20 above their capitals. The final sigma 0x3C2 is the
        // exception: 0x3A2 is no letter, so it shares the capital 0x3A3 with the ordinary sigma.
        if (c >= 0x3B1 && c <= 0x3CB)
        {
            return c == 0x3C2 ? char16_t(0x3A3) : static_cast<char16_t>(c - 0x20);
        }
        // The accented vowels have no common distance to their capitals, so they are mapped in
        // groups: 0x3AD - 0x25 = 0x388, and 0x3CD - 0x3F = 0x38E.
        switch (c)
        {
        case 0x3AC:
            return 0x386;
        case 0x3AD:
        case 0x3AE:
        case 0x3AF:
            return static_cast<char16_t>(c - 0x25);
        case 0x3CC:
            return 0x38C;
        case 0x3CD:
        case 0x3CE:
            return static_cast<char16_t>(c - 0x3F);
        default:
            return c;
        }
    }
    if (c >= 0x430 && c <= 0x44F)
    {
        return static_cast<char16_t>(c - 0x20);
    }
    // This second Cyrillic row has its capitals 0x50 lower, not 0x20: 0x451 becomes 0x401.
    if (c >= 0x450 && c <= 0x45F)
    {
        return static_cast<char16_t>(c - 0x50);
    }
    if (c >= 0xFF41 && c <= 0xFF5A)
    {
        return static_cast<char16_t>(c - 0x20);
    }
    return c;
}

// Counterpart of toUpperCase over the same blocks. The two are not exact inverses, because several
// small letters can share a capital: 0x3C2 goes up to 0x3A3 and comes back as 0x3C3. The ranges
// and parity rules must be kept in step with toUpperCase, or equalsIgnoreCase gives different
// answers for the two cases of a letter.
char16_t toLowerCase(char16_t c) noexcept
{
    if (c < 0x80)
    {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 0x20) : c;
    }
    if (c < 0x100)
    {
        return c >= 0xC0 && c <= 0xDE && c != 0xD7 ? static_cast<char16_t>(c + 0x20) : c;
    }
    if (c < 0x180)
    {
        // The dotted capital I (0x130) goes down to the plain ASCII i, and 0x178 to 0xFF in
        // Latin-1. The pair rule would give 0x131 for the first.
        if (c == 0x130)
        {
            return u'i';
        }
        if (c == 0x178)
        {
            return 0xFF;
        }
        const bool evenUpper = (c < 0x138) || (c >= 0x14A && c < 0x178);
        const bool oddUpper = (c >= 0x139 && c < 0x149) || (c >= 0x179 && c < 0x17F);
        if (evenUpper && (c & 1) == 0)
        {
            return static_cast<char16_t>(c + 1);
        }
        if (oddUpper && (c & 1) == 1)
        {
            return static_cast<char16_t>(c + 1);
        }
        return c;
    }
    if (c >= 0x386 && c <= 0x3AB)
    {
        if (c >= 0x391 && c <= 0x3AB && c != 0x3A2)
        {
            return static_cast<char16_t>(c + 0x20);
        }
        switch (c)
        {
        case 0x386:
            return 0x3AC;
        case 0x388:
        case 0x389:
        case 0x38A:
            return static_cast<char16_t>(c + 0x25);
        case 0x38C:
            return 0x3CC;
        case 0x38E:
        case 0x38F:
            return static_cast<char16_t>(c + 0x3F);
        default:
            return c;
        }
    }
    if (c >= 0x410 && c <= 0x42F)
    {
        return static_cast<char16_t>(c + 0x20);
    }
    if (c >= 0x400 && c <= 0x40F)
    {
        return static_cast<char16_t>(c + 0x50);
    }
    if (c >= 0xFF21 && c <= 0xFF3A)
    {
        return static_cast<char16_t>(c + 0x20);
    }
    return c;
}

// Compares one UTF-16 unit with one unit, so texts of different length never match, and surrogate
// pairs match only when identical.
bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b) noexcept
{
    if (a.size() != b.size())
    {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i)
    {
        const char16_t x = a[i];
        const char16_t y = b[i];
        if (x == y)
        {
            continue;
        }
        const char16_t ux = toUpperCase(x);
        const char16_t uy = toUpperCase(y);
        // The capitals are lowered again because some letters meet only there. 0x130 stays 0x130
        // when raised while i becomes I, but both go down to i, so they count as equal.
        if (ux != uy && toLowerCase(ux) != toLowerCase(uy))
        {
            return false;
        }
    }
    return true;
}

[[noreturn]] void throwNumberFormat(std::u16string_view text)
{
    throw ArgumentError("Not a number: \"" + toUtf8(text) + "\"");
}

std::u16string longText(int64_t value)
{
    StringBuilder out;
    out.append(value);
    return out.toString();
}

std::u16string doubleText(double value)
{
    StringBuilder out;
    out.append(value);
    return out.toString();
}

bool isDigit(char16_t c) noexcept
{
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(char16_t c) noexcept
{
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// ASCII copy of a validated literal, on the stack for the usual short texts.
class AsciiBuffer
{
public:
    // The first 96 characters go into the array. The 97th finds it full, copies it into the string
    // and goes on there. From then on the string is never empty, which is how data() knows which
    // storage holds the text. The cast keeps the value only for ASCII, so callers must check a
    // character before pushing it.
    void push(char16_t c)
    {
        if (count < sizeof(small))
        {
            small[count++] = static_cast<char>(c);
            return;
        }
        if (large.empty())
        {
            large.assign(small, count);
        }
        large.push_back(static_cast<char>(c));
        ++count;
    }
    // The characters are not zero-terminated; they must be used together with size().
    const char* data() const noexcept { return large.empty() ? small : large.data(); }
    size_t size() const noexcept { return count; }

private:
    char small[96] = {};
    size_t count = 0;
    std::string large;
};

// Reads the floating-point literal grammar into an ASCII significand/exponent text that
// std::from_chars takes, and the decimal (or binary, for hexadecimal) order of magnitude of its
// first significant digit, which tells an overflow from an underflow when from_chars reports
// the value out of range.
template <typename F> bool readFloating(std::u16string_view text, F& out)
{
    // Blanks and control characters (any unit up to the space) are dropped at both ends. readLong
    // does no such trimming, so " 5" is read as a double but not as an integer.
    size_t b = 0;
    size_t e = text.size();
    while (b < e && text[b] <= u' ')
    {
        ++b;
    }
    while (e > b && text[e - 1] <= u' ')
    {
        --e;
    }
    // The sign is kept apart from the digits and applied to the finished value, since
    // std::from_chars refuses a leading plus. Negating at the end also turns "-0" into a negative
    // zero.
    bool negative = false;
    if (b < e && (text[b] == u'+' || text[b] == u'-'))
    {
        negative = text[b] == u'-';
        ++b;
    }
    const std::u16string_view body = text.substr(b, e - b);
    if (body == u"NaN")
    {
        out = std::numeric_limits<F>::quiet_NaN();
        return true;
    }
    if (body == u"Infinity")
    {
        out = negative ? -std::numeric_limits<F>::infinity() : std::numeric_limits<F>::infinity();
        return true;
    }
    // The 0x prefix is skipped and never copied, because std::from_chars in hex format expects the
    // digits without it.
    const bool hex = body.size() >= 2 && body[0] == u'0' && (body[1] == u'x' || body[1] == u'X');
    size_t i = hex ? 2 : 0;
    const size_t n = body.size();
    AsciiBuffer ascii;
    // The counts below are used when the value is out of range. intDigits counts integer digits
    // from the first nonzero one, and fracZeros the zeros between the point and the first nonzero
    // digit when the integer part has none: "00123" gives 3 and 0, "0.001" gives 0 and 2.
    int64_t leadingOrder = 0; // position of the first significant digit relative to the point
    bool seenSignificant = false;
    int64_t intDigits = 0;
    int64_t fracZeros = 0;
    size_t digits = 0;
    const auto isMantissaDigit = [hex](char16_t c) { return hex ? isHexDigit(c) : isDigit(c); };
    while (i < n && isMantissaDigit(body[i]))
    {
        if (seenSignificant || body[i] != u'0')
        {
            seenSignificant = true;
            ++intDigits;
        }
        ascii.push(body[i++]);
        ++digits;
    }
    if (i < n && body[i] == u'.')
    {
        ascii.push(body[i++]);
        while (i < n && isMantissaDigit(body[i]))
        {
            if (!seenSignificant)
            {
                if (body[i] == u'0')
                {
                    ++fracZeros;
                }
                else
                {
                    seenSignificant = true;
                }
            }
            ascii.push(body[i++]);
            ++digits;
        }
    }
    // At least one digit is needed on either side of the point, so "5." and ".5" pass while "."
    // and an empty text fail.
    if (digits == 0)
    {
        return false;
    }
    int64_t exponent = 0;
    const bool hasExponent =
        i < n && (hex ? (body[i] == u'p' || body[i] == u'P') : (body[i] == u'e' || body[i] == u'E'));
    // A hexadecimal literal must have its binary exponent: "0x1p3" is 8, while "0x1" is refused.
    // This also settles letters such as f and d, which in the hexadecimal mantissa are digits and
    // not suffixes.
    if (hex && !hasExponent)
    {
        return false;
    }
    if (hasExponent)
    {
        ascii.push(hex ? u'p' : u'e');
        ++i;
        bool negativeExponent = false;
        if (i < n && (body[i] == u'+' || body[i] == u'-'))
        {
            negativeExponent = body[i] == u'-';
            ascii.push(body[i++]);
        }
        size_t exponentDigits = 0;
        while (i < n && isDigit(body[i]))
        {
            // The running exponent is capped at 1000000000, so a very long run of digits cannot
            // overflow int64_t. The cap touches just this estimate; std::from_chars still gets the
            // digits as written.
            exponent = std::min<int64_t>(exponent * 10 + (body[i] - u'0'), 1000000000);
            ascii.push(body[i++]);
            ++exponentDigits;
        }
        if (exponentDigits == 0)
        {
            return false;
        }
        if (negativeExponent)
        {
            exponent = -exponent;
        }
    }
    // One type suffix is accepted and left out of the ASCII copy. It does not choose the
    // precision, which comes from F: "1.5f" read as a double is a double.
    if (i < n && (body[i] == u'f' || body[i] == u'F' || body[i] == u'd' || body[i] == u'D'))
    {
        ++i;
    }
    if (i != n)
    {
        return false;
    }
    F value{};
    const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value,
                                        hex ? std::chars_format::hex : std::chars_format::general);
    // std::from_chars leaves the value unchanged here and does not say whether it was too large or
    // too small, so the order of magnitude decides. "123e400" gives 3 + 400 = 403 and becomes
    // infinity; "0.001e-400" gives -400 - 2 = -402 and becomes zero. A hexadecimal digit counts as
    // 4 because its exponent is a power of two.
    if (result.ec == std::errc::result_out_of_range)
    {
        const int64_t digitWeight = hex ? 4 : 1;
        leadingOrder =
            intDigits > 0 ? intDigits * digitWeight + exponent : exponent - fracZeros * digitWeight;
        value = leadingOrder > 0 ? std::numeric_limits<F>::infinity() : F(0);
    }
    else if (result.ec != std::errc() || result.ptr != ascii.data() + ascii.size())
    {
        return false;
    }
    // The output is written on success alone, so a caller's variable keeps its old value when
    // false is returned.
    out = negative ? -value : value;
    return true;
}

} // namespace

const char* toString(JsonValue::ValueType type) noexcept
{
    switch (type)
    {
    case JsonValue::ValueType::object:
        return "object";
    case JsonValue::ValueType::array:
        return "array";
    case JsonValue::ValueType::stringValue:
        return "stringValue";
    case JsonValue::ValueType::doubleValue:
        return "doubleValue";
    case JsonValue::ValueType::longValue:
        return "longValue";
    case JsonValue::ValueType::booleanValue:
        return "booleanValue";
    case JsonValue::ValueType::nullValue:
        return "nullValue";
    }
    // Reached when the value is none of the enumerators, which a cast can produce.
    return "nullValue";
}

namespace detail
{

// Parses an optional sign and decimal digits, with nothing else allowed, into a value from min to
// max. An empty text, a lone sign, a blank or a point gives false and leaves out untouched.
// Leading zeros are fine: "007" is 7. The asLong, asInt, asShort and asByte conversions differ
// here only in the range they pass.
bool readLong(std::u16string_view text, int64_t min, int64_t max, int64_t& out) noexcept
{
    size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == u'+' || text[0] == u'-'))
    {
        negative = text[0] == u'-';
        i = 1;
    }
    if (i == text.size())
    {
        return false;
    }
    // The magnitude allowed for this sign, in unsigned arithmetic so INT64_MIN needs no negation.
    const uint64_t limit = negative ? (min >= 0 ? 0 : static_cast<uint64_t>(-(min + 1)) + 1)
                                    : (max < 0 ? 0 : static_cast<uint64_t>(max));
    uint64_t magnitude = 0;
    for (; i < text.size(); ++i)
    {
        const char16_t c = text[i];
        if (!isDigit(c))
        {
            return false;
        }
        const auto digit = static_cast<uint64_t>(c - u'0');
        // Tests whether another digit still fits before multiplying, so the magnitude cannot wrap.
        // With a limit of 127 and 12 read so far, a 7 passes because (127 - 7) / 10 = 12, and an 8
        // fails because (127 - 8) / 10 = 11. When the digit exceeds the limit the subtraction
        // wraps, and the second test catches that.
        if (magnitude > (limit - digit) / 10 || digit > limit)
        {
            return false;
        }
        magnitude = magnitude * 10 + digit;
    }
    // Negation is done in unsigned arithmetic, so a magnitude of 2^63 comes out as INT64_MIN
    // without signed overflow.
    const auto value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    // The limit covers the bound on the side of the sign. This check covers the other one, such as
    // "0" or "5" when min is 10.
    if (value < min || value > max)
    {
        return false;
    }
    out = value;
    return true;
}

// Reading may allocate for literals beyond the stack buffer. As the function is noexcept, an
// exception has to end here and is reported as an unreadable text.
bool readDouble(std::u16string_view text, double& out) noexcept
{
    try
    {
        return readFloating(text, out);
    }
    catch (...)
    {
        return false;
    }
}

bool readFloat(std::u16string_view text, float& out) noexcept
{
    try
    {
        return readFloating(text, out);
    }
    catch (...)
    {
        return false;
    }
}

} // namespace detail

// Sets the type alone, with no value or text. The arena makes its nodes through this constructor,
// and relies on it not throwing.
JsonValue::JsonValue(ValueType type) noexcept : type_(type)
{
}

// An absent text makes a nullValue, while an empty one makes a stringValue of zero characters. The
// type given first is a placeholder that set replaces.
JsonValue::JsonValue(std::optional<std::u16string> text) : type_(ValueType::nullValue)
{
    set(std::move(text));
}

JsonValue::JsonValue(const char16_t* text) : type_(ValueType::nullValue)
{
    set(text);
}

JsonValue::JsonValue(double value, std::optional<std::u16string> text) : type_(ValueType::doubleValue)
{
    set(value, std::move(text));
}

JsonValue::JsonValue(int64_t value, std::optional<std::u16string> text) : type_(ValueType::longValue)
{
    set(value, std::move(text));
}

JsonValue::JsonValue(bool value) noexcept : type_(ValueType::booleanValue)
{
    set(value);
}

namespace detail
{

// Nodes of one document in blocks that double in size, and the texts of its strings and numbers
// in blocks of characters; nothing is moved once made. Destroying the arena destroys every node
// made in it (running their destructors for the names they hold), then frees the blocks.
//
// Blocks of the largest node size and of the standard text size go to a per-thread cache when an
// arena is destroyed, up to CACHE_LIMIT bytes, and the next documents of the thread take them
// from there. Without it the allocator hands the memory of a large document back to the system
// when the document goes away (heap trimming), and the next document of that size faults every
// page in anew. The cache holds at most CACHE_LIMIT bytes per thread for the thread's life.
class JsonNodeArena
{
    // Raw storage with the size and alignment of a node. Allocating an array of these constructs
    // no JsonValue; create does that slot by slot, so only the first `used` slots of a block hold
    // live objects.
    struct Slot
    {
        alignas(JsonValue) std::byte bytes[sizeof(JsonValue)];
    };

public:
    // Block sizes run 16, 32, 64, 128, 256 and then 512 for all that follow. The first five hold
    // 496 nodes, so a document needs its 497th node before it has a block of the size the cache
    // takes.
    static constexpr size_t FIRST_NODES = 16;
    static constexpr size_t MAX_NODES = 512;
    // Counted in characters: a standard text block takes 32768 bytes.
    static constexpr size_t TEXT_CHUNK = 16384;
    static constexpr size_t CACHE_LIMIT = size_t{128} << 20;

    JsonNodeArena() = default;
    JsonNodeArena(const JsonNodeArena&) = delete;
    JsonNodeArena& operator=(const JsonNodeArena&) = delete;
    ~JsonNodeArena()
    {
        // The nodes must be destroyed before their blocks are handed on, because a cached block is
        // reused as raw storage and create builds new nodes over the old bytes.
        for (Block& block : blocks)
        {
            for (size_t i = 0; i < block.used; ++i)
            {
                std::launder(reinterpret_cast<JsonValue*>(block.slots[i].bytes))->~JsonValue();
            }
        }
        // A block the cache cannot take (full, or no memory for its list) is freed with the arena;
        // push_back leaves the block in place when it throws.
        // A value that outlives its thread's cache (one held by a static, destroyed at exit after
        // the main thread's thread-local objects) frees its blocks itself.
        BlockCache* const cache = blockCache();
        // This is the cache of the thread that destroys the arena, which need not be the one that
        // built the document.
        if (cache == nullptr)
        {
            return;
        }
        try
        {
            for (Block& block : blocks)
            {
                // The cache keeps no sizes, so it may hold only blocks of this one capacity;
                // create relies on that when it takes one out. The byte count is raised after
                // push_back, so it stays right when push_back throws.
                if (block.capacity == MAX_NODES && cache->bytes + sizeof(Slot) * MAX_NODES <= CACHE_LIMIT)
                {
                    cache->nodes.push_back(std::move(block.slots));
                    cache->bytes += sizeof(Slot) * MAX_NODES;
                }
            }
            for (TextBlock& block : texts)
            {
                if (block.size == TEXT_CHUNK && cache->bytes + sizeof(char16_t) * TEXT_CHUNK <= CACHE_LIMIT)
                {
                    cache->texts.push_back(std::move(block.chars));
                    cache->bytes += sizeof(char16_t) * TEXT_CHUNK;
                }
            }
        }
        catch (const std::bad_alloc&)
        {
        }
    }

    // A copy of the text in the arena's character storage.
    const char16_t* copyText(std::u16string_view text)
    {
        if (text.empty())
        {
            return nullptr;
        }
        // A text is never split over two blocks. When it does not fit, a new block is started and
        // the rest of the old one stays unused. A text of 20000 characters gets a block of exactly
        // 20000, which leaves no room in it and is not of the size the cache takes.
        if (text.size() > textRoom)
        {
            const size_t size = std::max(text.size(), TEXT_CHUNK);
            BlockCache* const cache = blockCache();
            std::unique_ptr<char16_t[]> chars;
            if (size == TEXT_CHUNK && cache != nullptr && !cache->texts.empty())
            {
                chars = std::move(cache->texts.back());
                cache->texts.pop_back();
                cache->bytes -= sizeof(char16_t) * TEXT_CHUNK;
            }
            else
            {
                chars.reset(new char16_t[size]);
            }
            // Growing this vector moves the owning pointers and not the characters, so texts
            // handed out before stay where they are.
            texts.push_back(TextBlock{std::move(chars), size});
            textNext = texts.back().chars.get();
            textRoom = size;
        }
        char16_t* copy = textNext;
        std::copy(text.begin(), text.end(), copy);
        textNext += text.size();
        textRoom -= text.size();
        return copy;
    }

    // Gives a node at an address that stays fixed until the arena is destroyed. The node is not
    // linked to a parent or siblings here, and callers must not delete it.
    JsonValue* create(JsonValue::ValueType type)
    {
        if (blocks.empty() || blocks.back().used == blocks.back().capacity)
        {
            // Blocks stay below the allocator's threshold for mapping memory of its own.
            const size_t capacity =
                blocks.empty() ? FIRST_NODES : std::min(blocks.back().capacity * 2, MAX_NODES);
            BlockCache* const cache = blockCache();
            std::unique_ptr<Slot[]> slots;
            if (capacity == MAX_NODES && cache != nullptr && !cache->nodes.empty())
            {
                slots = std::move(cache->nodes.back());
                cache->nodes.pop_back();
                cache->bytes -= sizeof(Slot) * MAX_NODES;
            }
            else
            {
                slots.reset(new Slot[capacity]);
            }
            blocks.push_back(Block{std::move(slots), capacity, 0});
        }
        Block& block = blocks.back();
        JsonValue* node = new (block.slots[block.used].bytes) JsonValue(type);
        // Counted once the node exists, since the destructor runs ~JsonValue on each counted slot.
        ++block.used;
        return node;
    }

private:
    struct Block
    {
        std::unique_ptr<Slot[]> slots;
        size_t capacity;
        size_t used;
    };
    struct TextBlock
    {
        std::unique_ptr<char16_t[]> chars;
        size_t size;
    };
    struct BlockCache
    {
        std::vector<std::unique_ptr<Slot[]>> nodes;
        std::vector<std::unique_ptr<char16_t[]>> texts;
        size_t bytes = 0;

        BlockCache() = default;
        BlockCache(const BlockCache&) = delete;
        BlockCache& operator=(const BlockCache&) = delete;
        // The flag goes up before the member vectors free their blocks, so blockCache already
        // answers null while that happens.
        ~BlockCache() { cacheGone() = true; }
    };
    // Set once the thread's cache is destroyed (a plain flag: it has no destructor of its own, so
    // it can still be read afterwards).
    static bool& cacheGone()
    {
        thread_local bool gone = false;
        return gone;
    }
    // The calling thread's cache; none once it has been destroyed at the thread's (or the
    // program's) end.
    static BlockCache* blockCache()
    {
        // Has to come before the declaration of the cache, because a thread-local object must not
        // be used once its destructor has run.
        if (cacheGone())
        {
            return nullptr;
        }
        thread_local BlockCache cache;
        return &cache;
    }

    std::vector<Block> blocks;
    std::vector<TextBlock> texts;
    char16_t* textNext = nullptr;
    size_t textRoom = 0;
};

} // namespace detail

// Frees the text only if this node allocated it. Text from an arena lies inside a larger block,
// which the arena frees. Children are not deleted here either: they belong to the arena of their
// document.
JsonValue::~JsonValue()
{
    if (ownsText)
    {
        delete[] textData;
    }
}

// Replaces the text with a copy owned by this node, or with none. The copy is made before the old
// text is freed, so the new text may be a view of the node's own text, and a failed allocation or
// an overlong text leaves the node as it was.
void JsonValue::setText(std::optional<std::u16string_view> newText)
{
    if (newText && newText->size() > std::numeric_limits<uint32_t>::max())
    {
        throw std::length_error("JSON text longer than 4294967295 characters");
    }
    char16_t* copy = nullptr;
    if (newText && !newText->empty())
    {
        copy = new char16_t[newText->size()];
        std::copy(newText->begin(), newText->end(), copy);
    }
    if (ownsText)
    {
        delete[] textData;
    }
    // An empty text has a null pointer like an absent one, so hasText is what tells them apart.
    hasText = newText.has_value();
    ownsText = copy != nullptr;
    textData = copy;
    textSize = newText ? static_cast<uint32_t>(newText->size()) : 0;
}

// Stores the text in the document's arena, which saves an allocation for each node. The text then
// lives as long as that document, so the document passed must be the one this node belongs to.
void JsonValue::setTextIn(JsonValue& document, std::u16string_view newText)
{
    // The document node itself, a document that has made no nodes yet and a text too long for
    // textSize take the ordinary path. There the node owns its copy, or the length error is
    // thrown.
    if (this == &document || !document.arena || newText.size() > std::numeric_limits<uint32_t>::max())
    {
        setText(newText);
        return;
    }
    if (ownsText)
    {
        delete[] textData;
    }
    textData = document.arena->copyText(newText);
    textSize = static_cast<uint32_t>(newText.size());
    hasText = true;
    ownsText = false;
}

// The arena is made with the first node, so a value without a document under it carries none.
JsonValue* JsonValue::newDocumentNode(ValueType type)
{
    if (!arena)
    {
        arena = std::make_unique<detail::JsonNodeArena>();
    }
    return arena->create(type);
}

void JsonValue::set(std::optional<std::u16string> text)
{
    type_ = text ? ValueType::stringValue : ValueType::nullValue;
    setText(text ? std::optional<std::u16string_view>(*text) : std::nullopt);
}

void JsonValue::set(const char16_t* text)
{
    // A null pointer becomes a nullValue. It must be tested first, as a string cannot be built
    // from a null pointer.
    if (text == nullptr)
    {
        set(std::optional<std::u16string>());
    }
    else
    {
        set(std::optional<std::u16string>(text));
    }
}

// The optional text is the number's own spelling. asString returns it unchanged, so 1.5 given with
// "1.50" reads back as "1.50"; renderTree ignores it and writes the number.
void JsonValue::set(double value, std::optional<std::u16string> text)
{
    doubleValue = value;
    setText(text ? std::optional<std::u16string_view>(*text) : std::nullopt);
    type_ = ValueType::doubleValue;
}

void JsonValue::set(int64_t value, std::optional<std::u16string> text)
{
    longValue = value;
    setText(text ? std::optional<std::u16string_view>(*text) : std::nullopt);
    type_ = ValueType::longValue;
}

// Booleans share longValue as 0 or 1, which is why the numeric conversions treat them together
// with longs. The text is not touched, and asString takes the word from longValue.
void JsonValue::set(bool value) noexcept
{
    longValue = value ? 1 : 0;
    type_ = ValueType::booleanValue;
}

// Searches the direct children in order and returns the first match, ignoring case. With members
// "A" and then "a", both names find "A". Children without a name are passed over, and the cost
// grows with the number of children.
JsonValue* JsonValue::get(std::optional<std::u16string_view> childName) const noexcept
{
    if (!childName)
    {
        return nullptr;
    }
    for (JsonValue* c = child; c != nullptr; c = c->next)
    {
        if (c->name_ && equalsIgnoreCase(*c->name_, *childName))
        {
            return c;
        }
    }
    return nullptr;
}

// Returns the first child of the named member, not the member itself. Null therefore means either
// that there is no such member or that it has no children.
JsonValue* JsonValue::getChild(std::optional<std::u16string_view> childName) const noexcept
{
    const JsonValue* found = get(childName);
    return found == nullptr ? nullptr : found->child;
}

// The default covers a missing member, a null and a member that is no plain value, so the error
// asString throws for containers does not arise. Numbers and booleans are returned as text.
std::optional<std::u16string> JsonValue::getString(std::optional<std::u16string_view> childName,
                                                   std::optional<std::u16string> defaultValue) const
{
    const JsonValue* found = get(childName);
    if (found == nullptr || !found->isValue() || found->isNull())
    {
        return defaultValue;
    }
    return found->asString();
}

void JsonValue::throwNotConvertible(const char* kind) const
{
    throw StateError(std::string("Value cannot be converted to ") + kind + ": " + zid::toString(type_));
}

// Null gives no text at all rather than the word "null"; render puts the word in itself. Objects
// and arrays throw StateError.
std::optional<std::u16string> JsonValue::asString() const
{
    switch (type_)
    {
    case ValueType::stringValue:
        return std::u16string(text());
    case ValueType::doubleValue:
        return hasText ? std::u16string(text()) : doubleText(doubleValue);
    case ValueType::longValue:
        return hasText ? std::u16string(text()) : longText(longValue);
    case ValueType::booleanValue:
        return std::u16string(longValue != 0 ? u"true" : u"false");
    case ValueType::nullValue:
        return std::nullopt;
    default:
        throwNotConvertible("string");
    }
}

float JsonValue::asFloat() const
{
    switch (type_)
    {
    case ValueType::stringValue:
    {
        float value = 0;
        // Parsed directly as float, so the decimal text is rounded once and not first to double.
        // Unreadable text throws ArgumentError, while a null or a container throws StateError.
        if (!detail::readFloat(text(), value))
        {
            throwNumberFormat(text());
        }
        return value;
    }
    case ValueType::doubleValue:
        return static_cast<float>(doubleValue);
    case ValueType::longValue:
    case ValueType::booleanValue:
        return static_cast<float>(longValue);
    default:
        throwNotConvertible("float");
    }
}

double JsonValue::asDouble() const
{
    switch (type_)
    {
    case ValueType::stringValue:
    {
        double value = 0;
        if (!detail::readDouble(text(), value))
        {
            throwNumberFormat(text());
        }
        return value;
    }
    case ValueType::doubleValue:
        return doubleValue;
    case ValueType::longValue:
    case ValueType::booleanValue:
        return static_cast<double>(longValue);
    default:
        throwNotConvertible("double");
    }
}

int64_t JsonValue::asLong() const
{
    switch (type_)
    {
    case ValueType::stringValue:
    {
        int64_t value = 0;
        // Strings must be whole decimal integers here: "1.5" and "1e3" throw, although asDouble
        // reads both.
        if (!detail::readLong(text(), std::numeric_limits<int64_t>::min(),
                              std::numeric_limits<int64_t>::max(), value))
        {
            throwNumberFormat(text());
        }
        return value;
    }
    case ValueType::doubleValue:
        return toLong(doubleValue);
    case ValueType::longValue:
    case ValueType::booleanValue:
        return longValue;
    default:
        throwNotConvertible("long");
    }
}

int32_t JsonValue::asInt() const
{
    switch (type_)
    {
    case ValueType::stringValue:
    {
        int64_t value = 0;
        // A string outside the int range throws, whereas a stored long is cut to its low bits:
        // 4294967297 gives 1 as a long and an error as a string.
        if (!detail::readLong(text(), std::numeric_limits<int32_t>::min(),
                              std::numeric_limits<int32_t>::max(), value))
        {
            throwNumberFormat(text());
        }
        return static_cast<int32_t>(value);
    }
    case ValueType::doubleValue:
        return toInt(doubleValue);
    case ValueType::longValue:
    case ValueType::booleanValue:
        // The low 32 bits (modular conversion).
        return static_cast<int32_t>(longValue);
    default:
        throwNotConvertible("int");
    }
}

int16_t JsonValue::asShort() const
{
    switch (type_)
    {
    case ValueType::stringValue:
    {
        int64_t value = 0;
        if (!detail::readLong(text(), std::numeric_limits<int16_t>::min(),
                              std::numeric_limits<int16_t>::max(), value))
        {
            throwNumberFormat(text());
        }
        return static_cast<int16_t>(value);
    }
    case ValueType::doubleValue:
        return static_cast<int16_t>(toInt(doubleValue));
    case ValueType::longValue:
    case ValueType::booleanValue:
        // Keeps the low 16 bits, so 70000 becomes 70000 - 65536 = 4464. The string "70000" throws
        // instead.
        return static_cast<int16_t>(longValue);
    default:
        throwNotConvertible("short");
    }
}

int8_t JsonValue::asByte() const
{
    switch (type_)
    {
    case ValueType::stringValue:
    {
        int64_t value = 0;
        if (!detail::readLong(text(), std::numeric_limits<int8_t>::min(), std::numeric_limits<int8_t>::max(),
                              value))
        {
            throwNumberFormat(text());
        }
        return static_cast<int8_t>(value);
    }
    case ValueType::doubleValue:
        return static_cast<int8_t>(toInt(doubleValue));
    case ValueType::longValue:
    case ValueType::booleanValue:
        // Keeps the low 8 bits, so 200 becomes 200 - 256 = -56. The string "200" throws, as it is
        // above 127.
        return static_cast<int8_t>(longValue);
    default:
        throwNotConvertible("byte");
    }
}

bool JsonValue::asBoolean() const
{
    switch (type_)
    {
    case ValueType::stringValue:
        // Any other string is false and not an error, including "1" and " true".
        return equalsIgnoreCase(text(), u"true");
    case ValueType::doubleValue:
        return doubleValue != 0;
    case ValueType::longValue:
    case ValueType::booleanValue:
        return longValue != 0;
    default:
        throwNotConvertible("boolean");
    }
}

// The step to the following sibling is taken before the node is returned, so remove can unlink the
// returned node without disturbing the iteration.
JsonValue* JsonValue::JsonIterator::next()
{
    current = entry;
    if (current == nullptr)
    {
        throw NoSuchElementError("");
    }
    entry = current->next;
    return current;
}

// Unlinks the node that next returned last and gives it back. The node is not destroyed, and its
// own links are not cleared.
JsonValue* JsonValue::JsonIterator::remove()
{
    JsonValue* removed = current;
    if (removed == nullptr)
    {
        throw StateError("next must be called before remove.");
    }
    // A node without a predecessor is the first child, so the container's child pointer must move
    // on. That pointer becomes null when it was the only child.
    if (removed->prev == nullptr)
    {
        iterated->child = removed->next;
        if (iterated->child != nullptr)
        {
            iterated->child->prev = nullptr;
        }
    }
    else
    {
        removed->prev->next = removed->next;
        if (removed->next != nullptr)
        {
            removed->next->prev = removed->prev;
        }
    }
    --iterated->size;
    // Forces a new call of next before another remove; otherwise the same node would be unlinked
    // twice and size lowered twice.
    current = nullptr;
    return removed;
}

// Describes where the node stands as a path from the root, collected upwards through the parents
// and written downwards. The third element of the member "items" of a root object, and its member
// "name", give {}.items[2].name.
std::u16string JsonValue::trace() const
{
    std::vector<const JsonValue*> path;
    for (const JsonValue* node = this; node != nullptr; node = node->parent)
    {
        path.push_back(node);
    }
    StringBuilder out(64);
    const JsonValue* root = path.back();
    if (root->isArray())
    {
        out.append(u"[]");
    }
    else if (root->isObject())
    {
        out.append(u"{}");
    }
    // The last entry of the path is the root, already written above. The index is lowered in the
    // condition, so the loop starts one below it and ends with this node at 0; for a root it does
    // not run.
    for (size_t i = path.size() - 1; i-- > 0;)
    {
        const JsonValue* node = path[i];
        const JsonValue* container = node->parent;
        if (container->isArray())
        {
            // Nodes do not store their position, so it is counted along the siblings.
            int32_t index = 0;
            for (const JsonValue* c = container->child; c != nullptr && c != node; c = c->next)
            {
                ++index;
            }
            out.append(u'[').append(index).append(u']');
            continue;
        }
        const std::u16string_view nodeName =
            node->name_ ? std::u16string_view(*node->name_) : std::u16string_view();
        // A dot within a name would look like a step of the path, so such a name is quoted: a
        // member "a.b" is written as ."a.b".
        if (nodeName.find(u'.') != std::u16string_view::npos)
        {
            out.append(u".\"");
            for (const char16_t c : nodeName)
            {
                if (c == u'"')
                {
                    out.append(u'\\');
                }
                out.append(c);
            }
            out.append(u'"');
        }
        else
        {
            out.append(u'.').append(nodeName);
        }
    }
    return out.toString();
}

// Includes the node's name in front, unlike prettyPrint. A plain string is written as it is,
// without quotes, since that branch goes through asString.
std::u16string JsonValue::toString() const
{
    if (isValue())
    {
        StringBuilder out(64);
        render(out, std::numeric_limits<int32_t>::max());
        return out.toString();
    }
    PrettyPrintSettings settings;
    settings.outputType = JsonWriter::OutputType::minimal;
    return renderWhole(settings, true);
}

// Gives at most maxLength characters of the rendering, followed by three dots if something was
// cut. An unnamed string "abcdef" with a limit of 4 gives "abcd...", so the result can be 3
// characters longer than the limit. Negative limits count as 0, and the largest int is not raised
// by one because that would overflow.
std::u16string JsonValue::excerpt(int32_t maxLength) const
{
    maxLength = std::max(maxLength, 0);
    StringBuilder out(64);
    // One character past the cut tells whether anything was cut.
    render(out, maxLength == std::numeric_limits<int32_t>::max() ? maxLength : maxLength + 1);
    if (out.length <= maxLength)
    {
        return out.toString();
    }
    out.setLength(maxLength);
    out.append(u"...");
    return out.toString();
}

namespace
{

// Where the renderer's text goes. Each sink offers the same few operations; plain values are
// written through a StringBuilder (the writer's quoting and number forms), indentation as a count.

// Straight into a builder, for renderings cut at a limit.
class BuilderSink
{
public:
    explicit BuilderSink(StringBuilder& out_) noexcept : out(out_) {}

    int64_t length() const noexcept { return out.length; }
    void text(std::u16string_view part) { out.append(part); }
    void character(char16_t c) { out.append(c); }
    void tabs(int64_t count)
    {
        for (int64_t i = 0; i < count; ++i)
        {
            out.append(u'\t');
        }
    }
    template <typename Write> void value(Write&& write) { write(out); }
    // The narrowing is harmless because the new length is an earlier length of the same builder.
    void cut(int64_t newLength) { out.setLength(static_cast<int32_t>(newLength)); }

private:
    StringBuilder& out;
};

// Only the length the text would have: a run of tabs costs one addition, and each plain value is
// written into a scratch builder that keeps its storage from value to value.
class CountingSink
{
public:
    explicit CountingSink(StringBuilder& scratch_) noexcept : scratch(scratch_) {}

    int64_t length() const noexcept { return counted; }
    void text(std::u16string_view part) noexcept { counted += static_cast<int64_t>(part.size()); }
    void character(char16_t) noexcept { ++counted; }
    void tabs(int64_t count) noexcept { counted += count; }
    template <typename Write> void value(Write&& write)
    {
        scratch.setLength(0);
        write(scratch);
        counted += scratch.length;
    }
    // Undoing text is just going back to an earlier count, so this sink follows the same one-line
    // tries as the one that writes.
    void cut(int64_t newLength) noexcept { counted = newLength; }

private:
    StringBuilder& scratch;
    int64_t counted = 0;
};

// Into a string reserved to its final length beforehand, so it never grows or copies.
class StringSink
{
public:
    StringSink(std::u16string& out_, StringBuilder& scratch_) noexcept : out(out_), scratch(scratch_) {}

    int64_t length() const noexcept { return static_cast<int64_t>(out.size()); }
    void text(std::u16string_view part) { out.append(part); }
    void character(char16_t c) { out.push_back(c); }
    void tabs(int64_t count) { out.append(static_cast<size_t>(count), u'\t'); }
    template <typename Write> void value(Write&& write)
    {
        scratch.setLength(0);
        write(scratch);
        out.append(scratch.view());
    }
    void cut(int64_t newLength) { out.resize(static_cast<size_t>(newLength)); }

private:
    std::u16string& out;
    StringBuilder& scratch;
};

// At most up to `limit` characters in the text: tabs past it would only be cut again.
template <typename Sink> void appendTabs(Sink& out, int64_t count, int64_t limit)
{
    // The count may be negative, from a closing bracket of the outermost container or from text
    // already past the limit; nothing is written then.
    count = std::min(count, limit - out.length());
    if (count > 0)
    {
        out.tabs(count);
    }
}

// The text a rendering into one builder would outgrow; the builder's own error, as before.
[[noreturn]] void throwTooLong()
{
    throw ZidRuntimeException("StringBuilder capacity exceeds 2147483647");
}

} // namespace

void JsonValue::render(StringBuilder& out, int32_t limit) const
{
    // The name, if there is one, is already in the builder when the tree is rendered, so it counts
    // towards the limit. Plain values are appended in full whatever the limit; excerpt cuts them
    // afterwards.
    if (name_)
    {
        out.append(*name_).append(u": ");
    }
    if (isValue())
    {
        const std::optional<std::u16string> text = asString();
        if (text)
        {
            out.append(*text);
        }
        else
        {
            out.appendNull();
        }
        return;
    }
    PrettyPrintSettings settings;
    settings.outputType = JsonWriter::OutputType::minimal;
    BuilderSink sink(out);
    renderTree(sink, settings, limit);
}

std::u16string JsonValue::renderWhole(const PrettyPrintSettings& settings, bool withName) const
{
    const std::u16string_view prefix =
        withName && name_ ? std::u16string_view(*name_) : std::u16string_view();
    // The 2 stands for the colon and blank written after the name: "id" adds 4 characters.
    const int64_t prefixLength = withName && name_ ? static_cast<int64_t>(prefix.size()) + 2 : 0;
    StringBuilder scratch(64);
    CountingSink counting(scratch);
    // The counting pass must use the same settings and limit as the writing pass below, or the
    // reserved size would not match the text. The name in front changes no line break, since the
    // width of a line is measured from the start of its container.
    renderTree(counting, settings, std::numeric_limits<int64_t>::max());
    const int64_t total = prefixLength + counting.length();
    // Checked before the memory is reserved, so a rendering that is too long fails without
    // allocating its text.
    if (total > std::numeric_limits<int32_t>::max())
    {
        throwTooLong();
    }
    std::u16string out;
    out.reserve(static_cast<size_t>(total));
    if (withName && name_)
    {
        out.append(prefix).append(u": ");
    }
    StringSink writing(out, scratch);
    renderTree(writing, settings, std::numeric_limits<int64_t>::max());
    return out;
}

std::u16string JsonValue::prettyPrint(JsonWriter::OutputType outputType, int32_t singleLineColumns) const
{
    PrettyPrintSettings settings;
    settings.outputType = outputType;
    settings.singleLineColumns = singleLineColumns;
    return prettyPrint(settings);
}

std::u16string JsonValue::prettyPrint(const PrettyPrintSettings& settings) const
{
    // renderTree dereferences the output type without a test, so it has to be present from here
    // on.
    if (!settings.outputType)
    {
        throw ArgumentError("outputType cannot be null.");
    }
    return renderWhole(settings, false);
}

template <typename Sink>
void JsonValue::renderTree(Sink& out, const PrettyPrintSettings& settings, int64_t limit) const
{
    const JsonWriter::OutputType outputType = *settings.outputType;

    // One open container being rendered. A container first tries one line when its children are
    // all plain values; when that line grows past singleLineColumns the text is cut back to
    // `start` and the container is rendered again on several lines. Only flat containers are
    // tried on one line, so a retry never has to undo a nested frame. `start` is relative to the
    // sink's text, which for a string sink may begin with the node's name.
    struct Frame
    {
        const JsonValue* node;
        int64_t indent;
        int64_t start;
        const JsonValue* nextChild;
        bool multiLine;
        bool canWrap;
    };
    // Open containers are kept here and not on the call stack, so deep nesting costs heap memory
    // instead of recursion.
    std::vector<Frame> stack;

    const auto appendOpen = [&out](const Frame& f)
    {
        const bool object = f.node->isObject();
        out.text(f.multiLine ? (object ? u"{\n" : u"[\n") : (object ? u"{ " : u"[ "));
    };

    // Renders a plain value or an empty container in place, or opens a frame for a container
    // with children (returns true).
    const auto begin = [&](const JsonValue& node, int64_t indent) -> bool
    {
        switch (node.type_)
        {
        case ValueType::stringValue:
            out.value([&](StringBuilder& b) { appendQuotedValue(outputType, b, node.text()); });
            return false;
        case ValueType::doubleValue:
            out.value(
                [&](StringBuilder& b)
                {
                    if (isWholeLong(node.doubleValue))
                    {
                        b.append(static_cast<int64_t>(node.doubleValue));
                    }
                    else
                    {
                        appendNumber(outputType, b, node.doubleValue, false);
                    }
                });
            return false;
        case ValueType::longValue:
            out.value([&](StringBuilder& b) { b.append(node.longValue); });
            return false;
        case ValueType::booleanValue:
            out.text(node.longValue != 0 ? std::u16string_view(u"true") : std::u16string_view(u"false"));
            return false;
        case ValueType::nullValue:
            out.text(u"null");
            return false;
        case ValueType::object:
        case ValueType::array:
            break;
        }
        if (node.child == nullptr)
        {
            out.text(node.isObject() ? u"{}" : u"[]");
            return false;
        }
        // A container with a child that is no plain value starts on several lines at once. One
        // line is tried for the rest, and an array of numbers stays on that line however long it
        // gets unless wrapNumericArrays is set.
        bool flat = true;
        bool allNumbers = true;
        for (const JsonValue* c = node.child; c != nullptr; c = c->next)
        {
            flat = flat && c->isValue();
            allNumbers = allNumbers && c->isNumber();
        }
        const bool canWrap = node.isObject() || settings.wrapNumericArrays || !allNumbers;
        // The start is taken before the bracket is written, so cutting back to it removes the
        // bracket too and appendOpen can write the other form.
        stack.push_back(Frame{&node, indent, out.length(), node.child, !flat, canWrap});
        appendOpen(stack.back());
        return true;
    };

    // After the child f.nextChild has been rendered.
    const auto afterChild = [&](Frame& f)
    {
        const JsonValue* c = f.nextChild;
        // The line break separates the members in the minimal form, so the comma is left out
        // there. On one line the comma is needed in each form.
        if (c->next != nullptr && !(f.multiLine && outputType == JsonWriter::OutputType::minimal))
        {
            out.character(u',');
        }
        out.character(f.multiLine ? u'\n' : u' ');
        // With singleLineColumns at 12, [ true, true, true ] reaches 8 characters after the first
        // value and 14 after the second, so it is cut back and begun anew at the first child. This
        // happens at most once per container, since multiLine is then set. The width is tested
        // after each child, before the closing bracket is written.
        if (!f.multiLine && f.canWrap && out.length() - f.start > settings.singleLineColumns)
        {
            out.cut(f.start);
            f.multiLine = true;
            appendOpen(f);
            f.nextChild = f.node->child;
            return;
        }
        f.nextChild = c->next;
    };

    if (!begin(*this, 0))
    {
        return;
    }
    while (!stack.empty())
    {
        Frame& f = stack.back();
        const JsonValue* c = f.nextChild;
        if (c == nullptr)
        {
            if (f.multiLine)
            {
                // The bracket stands one tab left of the members. The outermost container has
                // indent 0, so its members and its bracket both start at the margin; a container
                // directly inside has its members at one tab and its bracket at none.
                appendTabs(out, f.indent - 1, limit);
            }
            out.character(f.node->isObject() ? u'}' : u']');
            stack.pop_back();
            if (!stack.empty())
            {
                // The parent still points at the container just closed, so its separator is
                // written and it moves on only now.
                afterChild(stack.back());
            }
            continue;
        }
        // Past the limit the rest cannot change what is settled, except a one-line try begun
        // before it, which may still be undone.
        if (out.length() > limit && (f.multiLine || !f.canWrap || f.start > limit))
        {
            return;
        }
        if (f.multiLine)
        {
            appendTabs(out, f.indent, limit);
        }
        if (f.node->isObject())
        {
            // A member made without a name prints as the empty name.
            const std::u16string_view memberName =
                c->name_ ? std::u16string_view(*c->name_) : std::u16string_view();
            out.value([&](StringBuilder& b) { appendQuotedName(outputType, b, memberName); });
            out.text(u": ");
        }
        const int64_t childIndent = f.indent + 1;
        if (begin(*c, childIndent))
        {
            continue; // f may have moved; the child's frame is on top now
        }
        // Reached when begin wrote the child in place. The stack did not grow then, so the
        // reference to the frame is still valid.
        afterChild(f);
    }
}

} // namespace zid
