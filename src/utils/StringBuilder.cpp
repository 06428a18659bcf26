/*
 * Builds and edits 16-bit text in one vector, of which the first `length` elements are the text.
 * Wide text is appended through append0, narrow text through appendAscii and integers through
 * appendDecimal; these secure room, write behind the text and then advance `length`. Insertions
 * and growing replacements open a gap with move, fill it, and only then correct `length`. Growth
 * swaps in a new vector, so pointers and views taken earlier no longer hold, which is why source
 * text is tested with aliases before storage changes. The code relies on 0 <= length <= capacity
 * <= INT32_MAX throughout.
 */
#include "utils/StringBuilder.hpp"

#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace zid
{
namespace
{

constexpr char16_t DIGITS[10] = {u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9'};

// "00" to "99": the digits of each place pair, taken from DIGITS.
struct DigitPairs
{
    // Pair n starts at index 2 * n, so 47 is read from indexes 94 and 95.
    char16_t pairs[200];
    constexpr DigitPairs() : pairs()
    {
        for (int i = 0; i < 100; ++i)
        {
            pairs[2 * i] = DIGITS[i / 10];
            pairs[2 * i + 1] = DIGITS[i % 10];
        }
    }
};
constexpr DigitPairs DIGIT_PAIRS;

// Kept as a 64-bit value so that sums compared with it are computed in 64 bits and cannot overflow
// before the check.
constexpr int64_t MAX_CAPACITY = std::numeric_limits<int32_t>::max();

std::string decimal(int64_t v)
{
    return std::to_string(v);
}

// 10^0 to 10^19, every power of ten that fits in 64 bits, for counting digits.
struct PowersOfTen
{
    uint64_t values[20];
    constexpr PowersOfTen() : values()
    {
        uint64_t p = 1;
        for (uint64_t& v : values)
        {
            v = p;
            // The product after the last entry exceeds 64 bits; it wraps, which is defined for
            // unsigned values, and is never stored.
            p *= 10;
        }
    }
};
constexpr PowersOfTen POWERS_OF_TEN;

// The number of decimal digits of a non-negative value, equal to numChars(value, 10), without
// branches: estimate from the bit width (1233 / 4096 is just above log10(2)), then correct by one.
template <typename Unsigned> int32_t decimalDigits(Unsigned v) noexcept
{
    // 0 counts as 1, like 1; setting the lowest bit changes no other value's digit count.
    const Unsigned w = v | 1u;
    // Both 999 and 1000 are 10 bits wide, giving 12330 >> 12 = 3; comparing with 10^3 then leaves
    // 3 for 999 and makes 4 for 1000. A 64-bit width gives 19, the last index of the table.
    const int estimate = (std::bit_width(w) * 1233) >> 12;
    return estimate + (static_cast<uint64_t>(w) >= POWERS_OF_TEN.values[estimate] ? 1 : 0);
}

// A text longer than a builder can hold: the engine's own error, so that readers and the mapper,
// which build messages and documents in builders, raise nothing from outside the engine's family.
[[noreturn]] void throwCapacityExceeded()
{
    throw ZidRuntimeException("StringBuilder capacity exceeds 2147483647");
}

void checkRadix(int32_t radix)
{
    if (radix < 2)
    {
        throw ArgumentError("radix must be >= 2: " + decimal(radix));
    }
}

} // namespace

StringBuilder::StringBuilder() : chars(INITIAL_CAPACITY)
{
}

StringBuilder::StringBuilder(int32_t capacity)
{
    if (capacity < 0)
    {
        throw NegativeSizeError(decimal(capacity));
    }
    chars.resize(static_cast<size_t>(capacity));
}

// The size check comes before any allocation and includes the 16 spare characters, so the later
// narrowing of the size to 32 bits loses nothing.
StringBuilder::StringBuilder(std::u16string_view text)
{
    if (static_cast<int64_t>(text.size()) + INITIAL_CAPACITY > MAX_CAPACITY)
    {
        throwCapacityExceeded();
    }
    chars.resize(text.size() + INITIAL_CAPACITY);
    std::copy(text.begin(), text.end(), chars.begin());
    length = static_cast<int32_t>(text.size());
}

// Tests only where the text starts, against the whole capacity and not just the used part, so a
// view of left-over characters counts as well. An empty text never aliases, since nothing is read
// from it.
bool StringBuilder::aliases(std::u16string_view text) const noexcept
{
    // std::less gives a total order over pointers, so comparing unrelated addresses is defined.
    const char16_t* begin = chars.data();
    const char16_t* end = begin + chars.size();
    return !text.empty() && !std::less<const char16_t*>()(text.data(), begin) &&
           std::less<const char16_t*>()(text.data(), end);
}

// Moves the used characters to larger storage and leaves `length` alone. From capacity 16, a need
// of 17 gives 26, while a need of 40 gives exactly 40. The new vector is complete before the swap,
// so a failed allocation leaves the builder as it was.
void StringBuilder::enlargeBuffer(int64_t needed)
{
    if (needed > MAX_CAPACITY)
    {
        throwCapacityExceeded();
    }
    const int64_t cap = capacity();
    const int64_t grown = std::min(cap + cap / 2 + 2, MAX_CAPACITY);
    const int64_t newCapacity = std::max(needed, grown);
    // Value-initialised: characters beyond the copied ones are NUL, which setLength relies on.
    std::vector<char16_t> storage(static_cast<size_t>(newCapacity));
    std::copy(chars.begin(), chars.begin() + length, storage.begin());
    chars.swap(storage);
}

// With capacity 16 and 30 characters needed, the steps run 16, 26, 41, and 41 is requested; asking
// enlargeBuffer for 30 directly would stop at 30. The intermediate sizes are only computed, never
// allocated.
void StringBuilder::reserveAsSingleAppends(int64_t count)
{
    const int64_t needed = length + count;
    int64_t cap = capacity();
    if (needed <= cap)
    {
        return;
    }
    // A single-character append into a full buffer grows it to max(cap + 1, cap + cap / 2 + 2),
    // which is always the second; repeat until the characters fit.
    while (cap < needed && cap <= MAX_CAPACITY)
    {
        cap = cap + cap / 2 + 2;
    }
    // Beyond the limit enlargeBuffer refuses; below it the last step may overshoot and is clamped.
    enlargeBuffer(needed > MAX_CAPACITY ? needed : std::min(cap, MAX_CAPACITY));
}

void StringBuilder::append0(const char16_t* data, int32_t count)
{
    if (count <= 0)
    {
        return;
    }
    const int64_t needed = static_cast<int64_t>(length) + count;
    if (needed > capacity())
    {
        // Growth frees the old storage: keep the source's position when it lies inside it.
        if (aliases({data, static_cast<size_t>(count)}))
        {
            // The offset has to be taken before growth, while both pointers still refer to the
            // same storage.
            const auto offset = data - chars.data();
            enlargeBuffer(needed);
            data = chars.data() + offset;
        }
        else
        {
            enlargeBuffer(needed);
        }
    }
    // memmove is needed because a source inside this builder may reach past `length` and so
    // overlap the destination.
    std::memmove(chars.data() + length, data, static_cast<size_t>(count) * sizeof(char16_t));
    length += count;
}

// Widens each byte to one 16-bit unit. The caller passes the exact count, as no terminator is
// looked for.
void StringBuilder::appendAscii(const char* data, int32_t count)
{
    if (static_cast<int64_t>(length) + count > capacity())
    {
        enlargeBuffer(static_cast<int64_t>(length) + count);
    }
    // The ASCII source never lies in this builder's storage; saying so lets the widening loop vectorise.
    char16_t* __restrict out = chars.data() + length;
    const char* __restrict in = data;
    for (int32_t i = 0; i < count; ++i)
    {
        out[i] = static_cast<unsigned char>(in[i]);
    }
    length += count;
}

StringBuilder& StringBuilder::append(char16_t c)
{
    // One-character growth takes the 1.5 step, so a run of single appends reallocates only
    // occasionally.
    if (length == capacity())
    {
        enlargeBuffer(static_cast<int64_t>(length) + 1);
    }
    chars[static_cast<size_t>(length++)] = c;
    return *this;
}

StringBuilder& StringBuilder::append(std::u16string_view text)
{
    // The size must be checked before the cast below, which could otherwise turn a huge size into
    // a small or negative count.
    if (text.size() > static_cast<size_t>(MAX_CAPACITY))
    {
        throwCapacityExceeded();
    }
    append0(text.data(), static_cast<int32_t>(text.size()));
    return *this;
}

StringBuilder& StringBuilder::append(const char16_t* text)
{
    if (text == nullptr)
    {
        return appendNull();
    }
    return append(std::u16string_view(text));
}

StringBuilder& StringBuilder::appendNull()
{
    appendAscii("null", 4);
    return *this;
}

StringBuilder& StringBuilder::appendBoolean(bool value)
{
    if (value)
    {
        appendAscii("true", 4);
    }
    else
    {
        appendAscii("false", 5);
    }
    return *this;
}

// Writes the sign, then the padding, then the digits: -7 with minLength 3 and pad '0' has one
// digit and two pads, four characters in total, and gives "-007". The caller passes the magnitude
// without its sign, so the most negative values must be handled before this call.
template <typename Unsigned>
inline void StringBuilder::appendDecimal(bool negative, Unsigned magnitude, int32_t minLength, char16_t pad)
{
    // The sign, the padding and the digits are each appended as single characters would be, so
    // growth reaches the same capacity; storage is made once and the characters are written in
    // place. The digits are written from the last place back, two places at a time: the digit at
    // place p is (value mod 10^(p+1)) div 10^p either way.
    const int32_t digitCount = decimalDigits(magnitude);
    const int64_t padCount = minLength > 1 ? std::max<int64_t>(0, int64_t{minLength} - digitCount) : 0;
    const int64_t total = (negative ? 1 : 0) + padCount + digitCount;
    if (length + total > static_cast<int64_t>(chars.size()))
    {
        reserveAsSingleAppends(total);
    }
    char16_t* out = chars.data() + length;
    if (negative)
    {
        *out++ = u'-';
    }
    out = std::fill_n(out, padCount, pad);
    // Starts one past the last digit and moves backwards. For 12345 the loop writes "45" and then
    // "23", leaving 1 for the single-digit branch; a remainder of 10 to 99 takes the pair branch
    // instead. Zero skips the loop and is written as one digit.
    char16_t* digit = out + digitCount;
    while (magnitude >= 100)
    {
        const auto pair = static_cast<size_t>(magnitude % 100) * 2;
        magnitude /= 100;
        digit -= 2;
        digit[0] = DIGIT_PAIRS.pairs[pair];
        digit[1] = DIGIT_PAIRS.pairs[pair + 1];
    }
    if (magnitude >= 10)
    {
        const auto pair = static_cast<size_t>(magnitude) * 2;
        digit[-2] = DIGIT_PAIRS.pairs[pair];
        digit[-1] = DIGIT_PAIRS.pairs[pair + 1];
    }
    else
    {
        digit[-1] = DIGITS[magnitude];
    }
    length += static_cast<int32_t>(total);
}

StringBuilder& StringBuilder::append(int32_t value)
{
    // Negating the smallest value would overflow the signed type, so its text is appended whole.
    if (value == std::numeric_limits<int32_t>::min())
    {
        appendAscii("-2147483648", 11);
        return *this;
    }
    const bool negative = value < 0;
    appendDecimal(negative, static_cast<uint32_t>(negative ? -value : value), 0, u'0');
    return *this;
}

StringBuilder& StringBuilder::append(int64_t value)
{
    if (value == std::numeric_limits<int64_t>::min())
    {
        appendAscii("-9223372036854775808", 20);
        return *this;
    }
    const bool negative = value < 0;
    appendDecimal(negative, static_cast<uint64_t>(negative ? -value : value), 0, u'0');
    return *this;
}

StringBuilder& StringBuilder::append(int32_t value, int32_t minLength, char16_t pad)
{
    if (value == std::numeric_limits<int32_t>::min())
    {
        // Its magnitude has no positive 32-bit counterpart.
        appendAscii("-2147483648", 11);
        return *this;
    }
    const bool negative = value < 0;
    appendDecimal(negative, static_cast<uint32_t>(negative ? -value : value), minLength, pad);
    return *this;
}

StringBuilder& StringBuilder::append(int64_t value, int32_t minLength, char16_t pad)
{
    if (value == std::numeric_limits<int64_t>::min())
    {
        appendAscii("-9223372036854775808", 20);
        return *this;
    }
    const bool negative = value < 0;
    appendDecimal(negative, static_cast<uint64_t>(negative ? -value : value), minLength, pad);
    return *this;
}

StringBuilder& StringBuilder::append(float value)
{
    char buffer[MAX_FLOAT_TEXT];
    // The formatter fills the local buffer and returns the character count, which is all that
    // appendAscii copies.
    appendAscii(buffer, formatFloat(value, buffer));
    return *this;
}

StringBuilder& StringBuilder::append(double value)
{
    char buffer[MAX_FLOAT_TEXT];
    appendAscii(buffer, formatDouble(value, buffer));
    return *this;
}

StringBuilder& StringBuilder::append(const StringBuilder& other)
{
    // Appending a builder to itself is covered by append0's aliasing rule.
    append0(other.chars.data(), other.length);
    return *this;
}

StringBuilder& StringBuilder::append(const StringBuilder* other)
{
    if (other == nullptr)
    {
        return appendNull();
    }
    return append(*other);
}

StringBuilder& StringBuilder::append(const char16_t* array, int32_t arraySize, int32_t offset, int32_t count)
{
    if (offset > arraySize || offset < 0)
    {
        throw IndexError("Offset out of bounds: " + decimal(offset));
    }
    // Comparing by subtraction avoids the overflow that offset + count could cause; the first
    // check guarantees that the difference is not negative. For 10 characters and offset 8, a
    // count of 3 fails because only 2 remain.
    if (count < 0 || arraySize - offset < count)
    {
        throw IndexError("Length out of bounds: " + decimal(count));
    }
    append0(array + offset, count);
    return *this;
}

char16_t StringBuilder::charAt(int32_t index) const
{
    if (index < 0 || index >= length)
    {
        throw IndexError(decimal(index));
    }
    return chars[static_cast<size_t>(index)];
}

std::u16string StringBuilder::substring(int32_t start) const
{
    return substring(start, length);
}

std::u16string StringBuilder::substring(int32_t start, int32_t end) const
{
    // Together the three comparisons place both ends within 0..length, so left-over characters can
    // never be copied out.
    if (start < 0 || start > end || end > length)
    {
        throw IndexError("start " + decimal(start) + ", end " + decimal(end) + ", length " + decimal(length));
    }
    return std::u16string(chars.data() + start, static_cast<size_t>(end - start));
}

std::u16string StringBuilder::toString() const
{
    return std::u16string(view());
}

// Compares the first character before the rest at each possible start. A negative start counts as
// 0. An empty text is found at start, or at `length` when start lies beyond it; otherwise no match
// gives -1.
int32_t StringBuilder::indexOf(std::u16string_view text, int32_t start) const noexcept
{
    if (start < 0)
    {
        start = 0;
    }
    if (text.empty())
    {
        return (start < length || start == 0) ? start : length;
    }
    if (text.size() > static_cast<size_t>(length))
    {
        return -1;
    }
    const auto n = static_cast<int32_t>(text.size());
    // The last index where the text still fits, which keeps i + k below `length` in the inner
    // loop. In 10 characters, a text of 3 can start at 7 at the latest.
    const int32_t last = length - n;
    if (start > last)
    {
        return -1;
    }
    const char16_t first = text[0];
    for (int32_t i = start; i <= last; ++i)
    {
        if (chars[static_cast<size_t>(i)] != first)
        {
            continue;
        }
        int32_t k = 1;
        while (k < n && chars[static_cast<size_t>(i + k)] == text[static_cast<size_t>(k)])
        {
            ++k;
        }
        if (k == n)
        {
            return i;
        }
    }
    return -1;
}

void StringBuilder::setLength(int32_t newLength)
{
    if (newLength < 0)
    {
        throw IndexError(decimal(newLength));
    }
    // Growth brings NULs beyond the copied text by itself; within the present capacity, old
    // characters may lie there and have to be overwritten.
    if (newLength > capacity())
    {
        enlargeBuffer(newLength);
    }
    else if (newLength > length)
    {
        std::fill(chars.begin() + length, chars.begin() + newLength, u'\0');
    }
    length = newLength;
}

// The caller must have checked that index lies in 0..length and that n is not negative. The gap's
// contents are unspecified until the caller fills them, and the caller must also add n to
// `length`.
void StringBuilder::move(int32_t n, int32_t index)
{
    if (capacity() - length >= n)
    {
        // Source and destination overlap whenever the tail is longer than the gap, so the copy
        // must be a memmove.
        std::memmove(chars.data() + index + n, chars.data() + index,
                     static_cast<size_t>(length - index) * sizeof(char16_t));
        return;
    }
    // Doubling here, not the 1.5 of enlargeBuffer.
    const int64_t needed = static_cast<int64_t>(length) + n;
    if (needed > MAX_CAPACITY)
    {
        throwCapacityExceeded();
    }
    // A full buffer of 16 grows to 34 here, where an append would take it to 26.
    const int64_t doubled = std::min(static_cast<int64_t>(capacity()) * 2 + 2, MAX_CAPACITY);
    const int64_t newCapacity = std::max(needed, doubled);
    std::vector<char16_t> storage(static_cast<size_t>(newCapacity));
    std::copy(chars.begin(), chars.begin() + index, storage.begin());
    // Copying head and tail separately puts the tail straight into its final place, so it is moved
    // only once.
    std::copy(chars.begin() + index, chars.begin() + length, storage.begin() + index + n);
    chars.swap(storage);
}

StringBuilder& StringBuilder::insert(int32_t index, std::u16string_view text)
{
    if (index < 0 || index > length)
    {
        throw IndexError(decimal(index));
    }
    if (text.empty())
    {
        return *this;
    }
    if (text.size() > static_cast<size_t>(MAX_CAPACITY))
    {
        throwCapacityExceeded();
    }
    // A text taken from this builder's own storage would be moved or freed by the gap opening.
    std::u16string copy;
    // The copy must be made before move runs, and it lives until the method returns because `text`
    // then views it.
    if (aliases(text))
    {
        copy.assign(text);
        text = copy;
    }
    const auto n = static_cast<int32_t>(text.size());
    move(n, index);
    std::copy(text.begin(), text.end(), chars.begin() + index);
    length += n;
    return *this;
}

StringBuilder& StringBuilder::insert(int32_t index, const char16_t* text)
{
    if (text == nullptr)
    {
        return insert(index, std::u16string_view(u"null"));
    }
    return insert(index, std::u16string_view(text));
}

// Shifts the tail by the difference in size and then writes the text over the range. Since end is
// clamped first, a start beyond `length` ends up greater than end and is rejected below. An empty
// range is a plain insertion.
StringBuilder& StringBuilder::replace(int32_t start, int32_t end, std::u16string_view text)
{
    if (start < 0)
    {
        throw IndexError("");
    }
    if (end > length)
    {
        end = length;
    }
    if (end == start)
    {
        return insert(start, text);
    }
    if (end < start)
    {
        throw IndexError("");
    }
    if (text.size() > static_cast<size_t>(MAX_CAPACITY))
    {
        throwCapacityExceeded();
    }
    std::u16string copy;
    if (aliases(text))
    {
        copy.assign(text);
        text = copy;
    }
    const auto n = static_cast<int32_t>(text.size());
    // Positive when the text is shorter than the range, negative when it is longer. Replacing [2,
    // 4) by 5 characters gives -3: move shifts the tail from 4 to 7, the text fills 2 to 6, and
    // `length` grows by 3.
    const int32_t d = (end - start) - n;
    if (d > 0)
    {
        std::memmove(chars.data() + start + n, chars.data() + end,
                     static_cast<size_t>(length - end) * sizeof(char16_t));
    }
    else if (d < 0)
    {
        move(-d, end);
    }
    std::copy(text.begin(), text.end(), chars.begin() + start);
    length -= d;
    return *this;
}

StringBuilder& StringBuilder::replace(int32_t start, int32_t end, const char16_t* text)
{
    if (text == nullptr)
    {
        throw ArgumentError("");
    }
    return replace(start, end, std::u16string_view(text));
}

StringBuilder& StringBuilder::replace(char16_t c, std::u16string_view text)
{
    std::u16string copy;
    // Copied once up front, because each replacement below shifts or reallocates the storage the
    // text may lie in.
    if (aliases(text))
    {
        copy.assign(text);
        text = copy;
    }
    const auto n = static_cast<int32_t>(text.size());
    int32_t i = 0;
    // `length` is read afresh on each pass, since replace changes it.
    while (i != length)
    {
        if (chars[static_cast<size_t>(i)] != c)
        {
            ++i;
            continue;
        }
        replace(i, i + 1, text);
        // Steps over the inserted text. Replacing '.' by ".." in "a.b" finds the match at 1 and
        // goes on at 3, on 'b'. With an empty text i stays put, because the next character has
        // slid into its place.
        i += n;
    }
    return *this;
}

StringBuilder& StringBuilder::replace(char16_t c, const char16_t* text)
{
    if (text == nullptr)
    {
        throw ArgumentError("");
    }
    return replace(c, std::u16string_view(text));
}

bool StringBuilder::equals(const StringBuilder& other) const noexcept
{
    if (this == &other)
    {
        return true;
    }
    // The length comparison comes first and ensures that the other builder holds enough characters
    // for std::equal.
    return length == other.length && std::equal(chars.begin(), chars.begin() + length, other.chars.begin());
}

int32_t StringBuilder::hashCode() const noexcept
{
    // Unsigned arithmetic makes the wrapping well defined. An empty builder gives 31, and "a"
    // gives 31 * 32 + 97 = 1089.
    uint32_t h = 31u + static_cast<uint32_t>(length);
    for (int32_t i = 0; i < length; ++i)
    {
        h = 31u * h + chars[static_cast<size_t>(i)];
    }
    return static_cast<int32_t>(h);
}

int32_t StringBuilder::numChars(int32_t value, int32_t radix)
{
    checkRadix(radix);
    int32_t count = value < 0 ? 2 : 1;
    // Division truncates toward zero, so negative values work without negation, the smallest
    // included. For -123 in radix 10 the count starts at 2 and passes -12 and -1, giving 4; zero
    // gives 1.
    while ((value /= radix) != 0)
    {
        ++count;
    }
    return count;
}

int32_t StringBuilder::numChars(int64_t value, int32_t radix)
{
    checkRadix(radix);
    int32_t count = value < 0 ? 2 : 1;
    while ((value /= radix) != 0)
    {
        ++count;
    }
    return count;
}

} // namespace zid
