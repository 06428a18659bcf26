#include "utils/StringBuilder.hpp"

#include "utils/Exceptions.hpp"
#include "utils/Numbers.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace zid
{
namespace
{

constexpr char16_t DIGITS[10] = {u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9'};

std::string decimal(int64_t v) { return std::to_string(v); }

} // namespace

StringBuilder::StringBuilder() : chars(INITIAL_CAPACITY) {}

StringBuilder::StringBuilder(int32_t capacity)
{
    if (capacity < 0)
    {
        throw NegativeArraySizeException(decimal(capacity));
    }
    chars.resize(static_cast<size_t>(capacity));
}

StringBuilder::StringBuilder(std::u16string_view text)
{
    chars.resize(text.size() + INITIAL_CAPACITY);
    std::copy(text.begin(), text.end(), chars.begin());
    length = static_cast<int32_t>(text.size());
}

void StringBuilder::enlargeBuffer(int32_t needed)
{
    const int32_t cap = capacity();
    const int64_t grown = static_cast<int64_t>(cap) + cap / 2 + 2;
    const int64_t newCapacity = std::max<int64_t>(needed, grown);
    std::vector<char16_t> storage(static_cast<size_t>(newCapacity));
    std::copy(chars.begin(), chars.begin() + length, storage.begin());
    chars.swap(storage);
}

void StringBuilder::append0(const char16_t* data, int32_t count)
{
    if (count <= 0)
    {
        return;
    }
    if (length + static_cast<int64_t>(count) > capacity())
    {
        enlargeBuffer(length + count);
    }
    std::memcpy(chars.data() + length, data, static_cast<size_t>(count) * sizeof(char16_t));
    length += count;
}

void StringBuilder::appendAscii(const char* data, int32_t count)
{
    if (length + static_cast<int64_t>(count) > capacity())
    {
        enlargeBuffer(length + count);
    }
    char16_t* out = chars.data() + length;
    for (int32_t i = 0; i < count; ++i)
    {
        out[i] = static_cast<unsigned char>(data[i]);
    }
    length += count;
}

StringBuilder& StringBuilder::append(char16_t c)
{
    if (length == capacity())
    {
        enlargeBuffer(length + 1);
    }
    chars[static_cast<size_t>(length++)] = c;
    return *this;
}

StringBuilder& StringBuilder::append(std::u16string_view text)
{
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

StringBuilder& StringBuilder::append(int32_t value) { return append(value, 0, u'0'); }

StringBuilder& StringBuilder::append(int64_t value) { return append(value, 0, u'0'); }

StringBuilder& StringBuilder::append(int32_t value, int32_t minLength, char16_t pad)
{
    if (value == std::numeric_limits<int32_t>::min())
    {
        appendAscii("-2147483648", 11);
        return *this;
    }
    if (value < 0)
    {
        append(u'-');
        value = -value;
    }
    if (minLength > 1)
    {
        for (int32_t j = minLength - numChars(value, 10); j > 0; --j)
        {
            append(pad);
        }
    }
    // Digits most significant first, each computed as (value mod 10^(p+1)) div 10^p.
    if (value >= 10000)
    {
        if (value >= 1000000000)
        {
            append(DIGITS[static_cast<int64_t>(value) % 10000000000LL / 1000000000]);
        }
        if (value >= 100000000)
        {
            append(DIGITS[value % 1000000000 / 100000000]);
        }
        if (value >= 10000000)
        {
            append(DIGITS[value % 100000000 / 10000000]);
        }
        if (value >= 1000000)
        {
            append(DIGITS[value % 10000000 / 1000000]);
        }
        if (value >= 100000)
        {
            append(DIGITS[value % 1000000 / 100000]);
        }
        append(DIGITS[value % 100000 / 10000]);
    }
    if (value >= 1000)
    {
        append(DIGITS[value % 10000 / 1000]);
    }
    if (value >= 100)
    {
        append(DIGITS[value % 1000 / 100]);
    }
    if (value >= 10)
    {
        append(DIGITS[value % 100 / 10]);
    }
    append(DIGITS[value % 10]);
    return *this;
}

StringBuilder& StringBuilder::append(int64_t value, int32_t minLength, char16_t pad)
{
    if (value == std::numeric_limits<int64_t>::min())
    {
        appendAscii("-9223372036854775808", 20);
        return *this;
    }
    if (value < 0)
    {
        append(u'-');
        value = -value;
    }
    if (minLength > 1)
    {
        for (int32_t j = minLength - numChars(value, 10); j > 0; --j)
        {
            append(pad);
        }
    }
    // Places from 10^18 down; exact 64-bit division and remainder for every place.
    int64_t place = 1000000000000000000LL;
    bool started = false;
    for (int p = 18; p >= 1; --p, place /= 10)
    {
        if (started || value >= place)
        {
            started = true;
            // (value mod 10^(p+1)) div 10^p; for p = 18, value mod 10^19 is value itself.
            const int64_t upper = p == 18 ? value : value % (place * 10);
            append(DIGITS[upper / place]);
        }
    }
    append(DIGITS[value % 10]);
    return *this;
}

StringBuilder& StringBuilder::append(float value)
{
    char buffer[MAX_FLOAT_TEXT];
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
    // Copy first: appending a builder to itself must read the characters before they move.
    if (&other == this)
    {
        const std::u16string copy(view());
        return append(std::u16string_view(copy));
    }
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
        throw IndexOutOfBoundsException("Offset out of bounds: " + decimal(offset));
    }
    if (count < 0 || arraySize - offset < count)
    {
        throw IndexOutOfBoundsException("Length out of bounds: " + decimal(count));
    }
    append0(array + offset, count);
    return *this;
}

char16_t StringBuilder::charAt(int32_t index) const
{
    if (index < 0 || index >= length)
    {
        throw IndexOutOfBoundsException(decimal(index));
    }
    return chars[static_cast<size_t>(index)];
}

std::u16string StringBuilder::substring(int32_t start) const { return substring(start, length); }

std::u16string StringBuilder::substring(int32_t start, int32_t end) const
{
    if (start < 0 || start > end || end > length)
    {
        throw IndexOutOfBoundsException("start " + decimal(start) + ", end " + decimal(end) + ", length " +
                                        decimal(length));
    }
    return std::u16string(chars.data() + start, static_cast<size_t>(end - start));
}

std::u16string StringBuilder::toString() const { return std::u16string(view()); }

int32_t StringBuilder::indexOf(std::u16string_view text, int32_t start) const noexcept
{
    if (start < 0)
    {
        start = 0;
    }
    const auto n = static_cast<int32_t>(text.size());
    if (n == 0)
    {
        return (start < length || start == 0) ? start : length;
    }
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
        throw IndexOutOfBoundsException(decimal(newLength));
    }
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

void StringBuilder::move(int32_t n, int32_t index)
{
    if (capacity() - length >= n)
    {
        std::memmove(chars.data() + index + n, chars.data() + index,
                     static_cast<size_t>(length - index) * sizeof(char16_t));
        return;
    }
    const int64_t doubled = static_cast<int64_t>(capacity()) * 2 + 2;
    const int64_t newCapacity = std::max<int64_t>(static_cast<int64_t>(length) + n, doubled);
    std::vector<char16_t> storage(static_cast<size_t>(newCapacity));
    std::copy(chars.begin(), chars.begin() + index, storage.begin());
    std::copy(chars.begin() + index, chars.begin() + length, storage.begin() + index + n);
    chars.swap(storage);
}

StringBuilder& StringBuilder::insert(int32_t index, std::u16string_view text)
{
    if (index < 0 || index > length)
    {
        throw IndexOutOfBoundsException(decimal(index));
    }
    const auto n = static_cast<int32_t>(text.size());
    if (n == 0)
    {
        return *this;
    }
    // The text may alias this builder's storage, which move can reallocate.
    const std::u16string copy(text);
    move(n, index);
    std::copy(copy.begin(), copy.end(), chars.begin() + index);
    length += n;
    return *this;
}

StringBuilder& StringBuilder::replace(int32_t start, int32_t end, std::u16string_view text)
{
    if (start < 0)
    {
        throw IndexOutOfBoundsException(decimal(start));
    }
    if (end > length)
    {
        end = length;
    }
    if (end > start)
    {
        const std::u16string copy(text);
        const auto n = static_cast<int32_t>(copy.size());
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
        std::copy(copy.begin(), copy.end(), chars.begin() + start);
        length -= d;
        return *this;
    }
    if (start == end)
    {
        return insert(start, text);
    }
    throw IndexOutOfBoundsException(decimal(start));
}

StringBuilder& StringBuilder::replace(char16_t c, std::u16string_view text)
{
    const auto n = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i != length)
    {
        if (chars[static_cast<size_t>(i)] != c)
        {
            ++i;
            continue;
        }
        replace(i, i + 1, text);
        i += n;
    }
    return *this;
}

bool StringBuilder::equals(const StringBuilder& other) const noexcept
{
    if (this == &other)
    {
        return true;
    }
    return length == other.length && std::equal(chars.begin(), chars.begin() + length, other.chars.begin());
}

int32_t StringBuilder::hashCode() const noexcept
{
    uint32_t h = 31u + static_cast<uint32_t>(length);
    for (int32_t i = 0; i < length; ++i)
    {
        h = 31u * h + chars[static_cast<size_t>(i)];
    }
    return static_cast<int32_t>(h);
}

int32_t StringBuilder::numChars(int32_t value, int32_t radix) noexcept
{
    int32_t count = value < 0 ? 2 : 1;
    while ((value /= radix) != 0)
    {
        ++count;
    }
    return count;
}

int32_t StringBuilder::numChars(int64_t value, int32_t radix) noexcept
{
    int32_t count = value < 0 ? 2 : 1;
    while ((value /= radix) != 0)
    {
        ++count;
    }
    return count;
}

} // namespace zid
