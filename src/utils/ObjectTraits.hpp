#pragma once

// How the engine's containers treat their elements: absence, identity and value equality, hash
// codes, text forms and natural order. One place, so that lists, maps, sets and queues agree.
//
// Elements are usually non-owning pointers to engine objects (Actor*, Texture*); a pointer is
// absent when null, compares by identity as an address and by value through the pointee's own
// `equals` when it has one. Value elements (texts, numbers) have no identity: both comparisons
// are their value equality. Objects take part by offering any of these members:
//   bool equals(const T&) const;  int32_t hashCode() const;  std::u16string toString() const;
//   int compareTo(const T&) const;

#include "utils/Numbers.hpp"
#include "utils/StringBuilder.hpp"
#include "utils/Text.hpp"

#include <compare>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace zid
{
namespace detail
{

template <typename T>
concept HasEquals = requires(const T& a, const T& b) {
    {
        a.equals(b)
    } -> std::convertible_to<bool>;
};
template <typename T>
concept HasHashCode = requires(const T& a) {
    {
        a.hashCode()
    } -> std::convertible_to<int32_t>;
};
template <typename T>
concept HasToString = requires(const T& a) {
    {
        a.toString()
    } -> std::convertible_to<std::u16string_view>;
};
template <typename T>
concept HasCompareTo = requires(const T& a, const T& b) {
    {
        a.compareTo(b)
    } -> std::convertible_to<int>;
};
template <typename T>
concept Pointer = std::is_pointer_v<T>;

} // namespace detail

// The value a vacated slot holds: null for pointers, the default value otherwise.
template <typename T> constexpr T nullValue() noexcept(std::is_nothrow_default_constructible_v<T>)
{
    return T{};
}

template <typename T> constexpr bool isNull(const T& v) noexcept
{
    if constexpr (detail::Pointer<T>)
    {
        return v == nullptr;
    }
    else if constexpr (std::is_same_v<T, std::nullptr_t>)
    {
        return true;
    }
    else
    {
        return false;
    }
}

// `searched.equals(stored)`: the searched value's own equality with the stored element as its
// argument. Pointers without an `equals` compare by address; numbers numerically (0.0 equals
// -0.0, NaN equals nothing).
template <typename T> bool valueEquals(const T& searched, const T& stored)
{
    if constexpr (detail::Pointer<T>)
    {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
        if constexpr (detail::HasEquals<Pointee>)
        {
            if (searched == nullptr || stored == nullptr)
            {
                return searched == stored;
            }
            return searched->equals(*stored);
        }
        else
        {
            return searched == stored;
        }
    }
    else if constexpr (detail::HasEquals<T>)
    {
        return searched.equals(stored);
    }
    else
    {
        return searched == stored;
    }
}

// The same object: address equality for pointers, value equality for values.
template <typename T> bool identical(const T& a, const T& b)
{
    if constexpr (detail::Pointer<T>)
    {
        return a == b;
    }
    else
    {
        return valueEquals(a, b);
    }
}

// The element's hash code, in wrapping 32-bit arithmetic: texts by the text hash, ints as
// themselves, longs as the xor of their halves, floats by their bits (0.0 and -0.0 alike),
// booleans as 1231 / 1237, objects by their own hashCode or else their address.
template <typename T> int32_t hashOf(const T& v) noexcept
{
    if constexpr (detail::Pointer<T>)
    {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
        if (v == nullptr)
        {
            return 0;
        }
        if constexpr (detail::HasHashCode<Pointee>)
        {
            return v->hashCode();
        }
        else
        {
            return identityHash(v);
        }
    }
    else if constexpr (std::is_same_v<T, bool>)
    {
        return v ? 1231 : 1237;
    }
    else if constexpr (std::is_same_v<T, float>)
    {
        return floatHashBits(v);
    }
    else if constexpr (std::is_same_v<T, double>)
    {
        const int64_t bits = v == 0.0 ? 0 : doubleToRawLongBits(v);
        return static_cast<int32_t>(
            static_cast<uint32_t>(static_cast<uint64_t>(bits) ^ (static_cast<uint64_t>(bits) >> 32)));
    }
    else if constexpr (std::is_integral_v<T> && sizeof(T) <= 4)
    {
        return static_cast<int32_t>(v);
    }
    else if constexpr (std::is_integral_v<T>)
    {
        const auto u = static_cast<uint64_t>(v);
        return static_cast<int32_t>(static_cast<uint32_t>(u ^ (u >> 32)));
    }
    else if constexpr (std::is_convertible_v<const T&, std::u16string_view>)
    {
        return textHash(std::u16string_view(v));
    }
    else if constexpr (detail::HasHashCode<T>)
    {
        return v.hashCode();
    }
    else
    {
        static_assert(detail::HasHashCode<T>, "element type has no hash code");
        return 0;
    }
}

// Appends the element's text form: "null" for an absent pointer, texts as they are, numbers in
// the engine's number forms, objects by their own toString.
template <typename T> void appendText(StringBuilder& out, const T& v)
{
    if constexpr (detail::Pointer<T>)
    {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
        if (v == nullptr)
        {
            out.appendNull();
        }
        else if constexpr (std::is_same_v<Pointee, char16_t>)
        {
            out.append(static_cast<const char16_t*>(v));
        }
        else
        {
            appendText(out, *v);
        }
    }
    else if constexpr (std::is_same_v<T, bool>)
    {
        out.appendBoolean(v);
    }
    else if constexpr (std::is_same_v<T, char16_t>)
    {
        out.append(v);
    }
    else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>)
    {
        out.append(v);
    }
    else if constexpr (std::is_integral_v<T> && sizeof(T) <= 4)
    {
        out.append(static_cast<int32_t>(v));
    }
    else if constexpr (std::is_integral_v<T>)
    {
        out.append(static_cast<int64_t>(v));
    }
    else if constexpr (std::is_convertible_v<const T&, std::u16string_view>)
    {
        out.append(std::u16string_view(v));
    }
    else if constexpr (std::is_same_v<T, StringBuilder>)
    {
        out.append(v);
    }
    else
    {
        static_assert(detail::HasToString<T>, "element type has no text form");
        out.append(std::u16string_view(v.toString()));
    }
}

// Natural order: negative, zero or positive. Objects by their compareTo (through pointers too),
// other values by their < ordering.
template <typename T> int compareNatural(const T& a, const T& b)
{
    if constexpr (detail::Pointer<T>)
    {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
        static_assert(detail::HasCompareTo<Pointee>, "pointee has no natural order (compareTo)");
        return a->compareTo(*b);
    }
    else if constexpr (detail::HasCompareTo<T>)
    {
        return a.compareTo(b);
    }
    else
    {
        return a < b ? -1 : (b < a ? 1 : 0);
    }
}

// Adapts compareNatural to the comparator shape the sorters take.
struct NaturalOrder
{
    template <typename T> int operator()(const T& a, const T& b) const { return compareNatural(a, b); }
};

} // namespace zid
