#pragma once

// Fills the argument placeholders of a message text ({0}, {1}, ...) with the texts of arguments.
//
// Conventions of message texts in both modes: a single quote is an ordinary character, two
// opening braces stand for one literal opening brace, and a closing brace outside a placeholder
// is an ordinary character.
//
// Message-format mode (what message bundles use): the text is turned into the quoting rules of
// the locale-aware message formatter (quotes doubled, literal braces quoted) and formatted by it.
// That formatter replaces {n} by argument n written for the locale, takes text between single
// quotes literally (braces included) and reads two single quotes as one. Numbers are written in
// the English form, which is the form of every locale the engine's texts are made for: digits
// grouped by three with ",", at most three fraction digits after ".", rounded half to even
// (1234567 -> "1,234,567", 3.14159 -> "3.142"); not-a-number is "NaN", infinity "∞". Booleans are
// "true" and "false", an absent argument "null"; a placeholder without an argument stays as written.
// Its own errors are ArgumentError: "Unmatched braces in the pattern." and "can't parse
// argument number: " + the placeholder's text (anything but decimal digits between the braces).
//
// Simple mode: {n} becomes the text of argument n ("null" for an absent one; numbers in the
// engine's own text form), two opening braces one literal brace; nothing else is special.
//
// Not safe for concurrent use: both modes work in one reused buffer.

#include "utils/Locale.hpp"
#include "utils/StringBuilder.hpp"

#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace zid
{

namespace detail
{
class MessageFormat;
}

class TextFormatter
{
public:
    // One argument: absent, a text (referred to, not copied), an integer, a float, a double or a
    // boolean.
    class Argument
    {
    public:
        enum class Kind
        {
            Null,
            Text,
            Integer,
            Float,
            Double,
            Boolean,
        };

        Argument() noexcept = default;
        Argument(std::nullptr_t) noexcept {}
        Argument(std::u16string_view value) noexcept : kind(Kind::Text), text(value) {}
        Argument(const std::u16string& value) noexcept : kind(Kind::Text), text(value) {}
        // A null pointer is an absent argument.
        Argument(const char16_t* value) noexcept
            : kind(value ? Kind::Text : Kind::Null), text(value ? value : u"")
        {
        }
        // Narrow text would be read as a pointer; write u"...".
        Argument(const char*) = delete;
        template <std::integral T>
            requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char8_t> &&
                     !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>)
        Argument(T value) noexcept : kind(Kind::Integer), integer(static_cast<int64_t>(value))
        {
        }
        Argument(float value) noexcept : kind(Kind::Float), floating(value) {}
        Argument(double value) noexcept : kind(Kind::Double), floating(value) {}
        template <std::same_as<bool> B> Argument(B value) noexcept : kind(Kind::Boolean), boolean(value) {}

        Kind kind = Kind::Null;
        std::u16string_view text;
        int64_t integer = 0;
        double floating = 0;
        bool boolean = false;
    };

    // With `useMessageFormat`, message-format mode for `locale`; otherwise simple mode.
    TextFormatter(const Locale& locale, bool useMessageFormat);
    ~TextFormatter();
    TextFormatter(const TextFormatter&) = delete;
    TextFormatter& operator=(const TextFormatter&) = delete;

    // The pattern with its placeholders filled. Simple mode throws ArgumentError
    // "Argument index out of bounds: " + index (an index of 2147483648 or more reads as
    // 2147483647), "Missing argument index after a left curly brace", "Unexpected '" + c +
    // "' while parsing argument index", "Unmatched braces in the pattern."; message-format mode
    // throws the formatter's errors (see above). The formatter stays usable after an error.
    std::u16string format(std::u16string_view pattern, std::span<const Argument> args);
    template <typename... A>
        requires(std::constructible_from<Argument, const A&> && ...)
    std::u16string format(std::u16string_view pattern, const A&... args)
    {
        const std::array<Argument, sizeof...(A)> list{Argument(args)...};
        return format(pattern, std::span<const Argument>(list.data(), list.size()));
    }

private:
    // The pattern in the message formatter's quoting rules; the pattern itself when it holds no
    // quote and no run of two or more opening braces, else a view of `buffer`.
    std::u16string_view replaceEscapeChars(std::u16string_view pattern);
    std::u16string simpleFormat(std::u16string_view pattern, std::span<const Argument> args);

    std::unique_ptr<detail::MessageFormat> messageFormat;
    StringBuilder buffer;
};

} // namespace zid
