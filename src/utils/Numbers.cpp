#include "utils/Numbers.hpp"

#include <charconv>
#include <cstring>

namespace zid
{
namespace
{

// Splits the scientific text of to_chars ("d.ddde[+-]xx") into its significant digits (without
// the point, trailing zeros removed but at least one digit kept) and its decimal exponent.
int splitScientific(const char* begin, const char* end, char* digits, int& exponent) noexcept
{
    int n = 0;
    const char* p = begin;
    for (; p < end && *p != 'e'; ++p)
    {
        if (*p != '.')
        {
            digits[n++] = *p;
        }
    }
    exponent = 0;
    if (p < end)
    {
        ++p;
        bool negative = false;
        if (p < end && (*p == '+' || *p == '-'))
        {
            negative = *p == '-';
            ++p;
        }
        for (; p < end; ++p)
        {
            exponent = exponent * 10 + (*p - '0');
        }
        if (negative)
        {
            exponent = -exponent;
        }
    }
    while (n > 1 && digits[n - 1] == '0')
    {
        --n;
    }
    return n;
}

// Lays out digits d1..dn with value 0.d1...dn x 10^e as the engine writes numbers.
int layout(bool negative, const char* digits, int n, int e, char* out) noexcept
{
    int k = 0;
    if (negative)
    {
        out[k++] = '-';
    }
    if (e > 0 && e <= 7)
    {
        for (int i = 0; i < e; ++i)
        {
            out[k++] = i < n ? digits[i] : '0';
        }
        out[k++] = '.';
        if (n > e)
        {
            for (int i = e; i < n; ++i)
            {
                out[k++] = digits[i];
            }
        }
        else
        {
            out[k++] = '0';
        }
    }
    else if (e > -3 && e <= 0)
    {
        out[k++] = '0';
        out[k++] = '.';
        for (int i = 0; i < -e; ++i)
        {
            out[k++] = '0';
        }
        for (int i = 0; i < n; ++i)
        {
            out[k++] = digits[i];
        }
    }
    else
    {
        out[k++] = digits[0];
        out[k++] = '.';
        if (n > 1)
        {
            for (int i = 1; i < n; ++i)
            {
                out[k++] = digits[i];
            }
        }
        else
        {
            out[k++] = '0';
        }
        out[k++] = 'E';
        int x = e - 1;
        if (x < 0)
        {
            out[k++] = '-';
            x = -x;
        }
        char tmp[8];
        int t = 0;
        do
        {
            tmp[t++] = static_cast<char>('0' + x % 10);
            x /= 10;
        } while (x != 0);
        while (t > 0)
        {
            out[k++] = tmp[--t];
        }
    }
    return k;
}

template <typename F> int formatValue(F v, char* out) noexcept
{
    if (v != v)
    {
        std::memcpy(out, "NaN", 3);
        return 3;
    }
    const bool negative = std::signbit(v);
    if (std::isinf(v))
    {
        if (negative)
        {
            std::memcpy(out, "-Infinity", 9);
            return 9;
        }
        std::memcpy(out, "Infinity", 8);
        return 8;
    }
    if (v == 0)
    {
        if (negative)
        {
            std::memcpy(out, "-0.0", 4);
            return 4;
        }
        std::memcpy(out, "0.0", 3);
        return 3;
    }
    const F magnitude = negative ? -v : v;
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    char digits[40];
    int exponent = 0;
    int n = splitScientific(buffer, result.ptr, digits, exponent);
    if (n == 1)
    {
        // One digit reads back; the closest two-digit decimal reads back as well (d.0 is one of
        // the candidates) and is preferred, as it is at least as close to the exact value.
        result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 1);
        n = splitScientific(buffer, result.ptr, digits, exponent);
    }
    return layout(negative, digits, n, exponent + 1, out);
}

} // namespace

int formatFloat(float v, char* out) noexcept
{
    return formatValue(v, out);
}

int formatDouble(double v, char* out) noexcept
{
    return formatValue(v, out);
}

} // namespace zid
