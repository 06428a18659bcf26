#pragma once

// The engine's growable text buffer of 16-bit code units. Text that changes often (a label's
// number, a collection's text form) is rebuilt in place: integer appends write digit by digit
// into the buffer and allocate nothing beyond growth.
//
// `chars` and `length` are public so fast paths can read them directly; characters at and beyond
// `length` are left-overs. `chars.size()` is the capacity. The buffer never shrinks.
// Not thread-safe: a builder belongs to one thread at a time.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zid
{

class StringBuilder
{
public:
    static constexpr int32_t INITIAL_CAPACITY = 16;

    std::vector<char16_t> chars;
    int32_t length = 0;

    // Empty, capacity 16.
    StringBuilder();
    // Empty, the given capacity. Throws NegativeSizeError for a negative capacity.
    explicit StringBuilder(int32_t capacity);
    // Holds the text; capacity = its length + 16.
    explicit StringBuilder(std::u16string_view text);
    StringBuilder(const StringBuilder&) = default;
    StringBuilder& operator=(const StringBuilder&) = default;
    // The source is left empty with capacity 0, so its length never exceeds its storage.
    StringBuilder(StringBuilder&& other) noexcept
        : chars(std::move(other.chars)), length(std::exchange(other.length, 0))
    {
        other.chars.clear();
    }
    StringBuilder& operator=(StringBuilder&& other) noexcept
    {
        if (this != &other)
        {
            chars = std::move(other.chars);
            length = std::exchange(other.length, 0);
            other.chars.clear();
        }
        return *this;
    }
    ~StringBuilder() = default;

    // The number of characters in use.
    int32_t size() const noexcept { return length; }
    int32_t capacity() const noexcept { return static_cast<int32_t>(chars.size()); }
    // The used characters, without a copy; valid until the next change.
    std::u16string_view view() const noexcept { return {chars.data(), static_cast<size_t>(length)}; }

    StringBuilder& append(char16_t c);
    StringBuilder& append(std::u16string_view text);
    StringBuilder& append(const std::u16string& text) { return append(std::u16string_view(text)); }
    // An absent (null) text appends "null".
    StringBuilder& append(const char16_t* text);
    // Named apart from append so that a narrow text literal cannot convert to bool silently.
    StringBuilder& appendBoolean(bool value);
    StringBuilder& append(int32_t value);
    StringBuilder& append(int64_t value);
    // The decimal form, padded after the sign with `pad` up to minLength digits (the sign does not
    // count); the most negative values are written as their stored texts without padding.
    StringBuilder& append(int32_t value, int32_t minLength, char16_t pad);
    StringBuilder& append(int64_t value, int32_t minLength, char16_t pad);
    // The shortest text that reads back as the same value (see formatFloat in utils/Numbers.hpp).
    StringBuilder& append(float value);
    StringBuilder& append(double value);
    StringBuilder& append(const StringBuilder& other);
    // An absent builder appends "null".
    StringBuilder& append(const StringBuilder* other);
    // Characters [offset, offset + count) of an array of `arraySize` characters.
    // Throws IndexError "Offset out of bounds: " / "Length out of bounds: ".
    StringBuilder& append(const char16_t* array, int32_t arraySize, int32_t offset, int32_t count);
    StringBuilder& appendNull();

    // Throws IndexError carrying the index when outside [0, length).
    char16_t charAt(int32_t index) const;
    std::u16string substring(int32_t start) const;
    // Throws IndexError unless 0 <= start <= end <= length.
    std::u16string substring(int32_t start, int32_t end) const;
    std::u16string subSequence(int32_t start, int32_t end) const { return substring(start, end); }
    std::u16string toString() const;

    int32_t indexOf(std::u16string_view text) const noexcept { return indexOf(text, 0); }
    int32_t indexOf(std::u16string_view text, int32_t start) const noexcept;

    // Grows or truncates; added characters are NUL. Throws IndexError when negative.
    void setLength(int32_t newLength);
    // length = 0; storage and old characters stay.
    void clear() noexcept { length = 0; }

    // Replaces every occurrence of the character by the text; the inserted text is not searched again,
    // so a text containing the character terminates, and an empty text removes every occurrence.
    StringBuilder& replace(char16_t c, std::u16string_view text);
    // Throws ArgumentError for an absent (null) text, before any change.
    StringBuilder& replace(char16_t c, const char16_t* text);
    // Replaces the range [start, end) (end clamped to length) by the text. Throws
    // IndexError (no message) when start < 0 or start > length.
    StringBuilder& replace(int32_t start, int32_t end, std::u16string_view text);
    // Throws ArgumentError for an absent (null) text, before any change.
    StringBuilder& replace(int32_t start, int32_t end, const char16_t* text);
    // Inserts the text at index. Throws IndexError carrying the index when it lies
    // outside 0..length.
    StringBuilder& insert(int32_t index, std::u16string_view text);
    // An absent (null) text inserts "null".
    StringBuilder& insert(int32_t index, const char16_t* text);

    // Content equality: capacity and left-over characters do not count.
    bool equals(const StringBuilder& other) const noexcept;
    // False for an absent builder.
    bool equals(const StringBuilder* other) const noexcept { return other != nullptr && equals(*other); }
    bool operator==(const StringBuilder& other) const noexcept { return equals(other); }
    // h = 31 + length, then h = 31 * h + c for each used character, wrapping.
    int32_t hashCode() const noexcept;

    // Digits of the value in the radix, plus one for the sign of a negative value.
    // Throws ArgumentError for a radix below 2 (0 would divide by zero, 1 and -1 never
    // reach a zero quotient).
    static int32_t numChars(int32_t value, int32_t radix);
    static int32_t numChars(int64_t value, int32_t radix);

private:
    // Grows to max(needed, capacity * 1.5 + 2). Throws ZidRuntimeException beyond INT32_MAX characters.
    void enlargeBuffer(int64_t needed);
    // Room for `count` more characters, growing as `count` single-character appends would, so the
    // capacity reached is the same but storage is allocated at most once.
    void reserveAsSingleAppends(int64_t count);
    // Opens a gap of n characters at index; length is unchanged.
    void move(int32_t n, int32_t index);
    // Appends `count` characters; `data` may point into this builder's own storage.
    void append0(const char16_t* data, int32_t count);
    void appendAscii(const char* data, int32_t count);
    template <typename Unsigned>
    void appendDecimal(bool negative, Unsigned magnitude, int32_t minLength, char16_t pad);
    // True when the text lies in this builder's storage, which growth may free.
    bool aliases(std::u16string_view text) const noexcept;
};

} // namespace zid
