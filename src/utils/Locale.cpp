/*
 * Builds locale values with normalised case, converts them to and from text, and keeps one
 * process-wide default. The default starts unset; the first read fills it from the environment
 * unless a caller has stored one before. Both accessors take the same mutex.
 */
#include "utils/Locale.hpp"

#include "utils/Text.hpp"

#include <cstdlib>
#include <mutex>
#include <optional>

namespace zid
{
namespace
{

std::u16string lowerAscii(std::u16string_view text)
{
    std::u16string result(text);
    for (char16_t& c : result)
    {
        if (c >= u'A' && c <= u'Z')
        {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
    }
    return result;
}

std::u16string upperAscii(std::u16string_view text)
{
    std::u16string result(text);
    for (char16_t& c : result)
    {
        if (c >= u'a' && c <= u'z')
        {
            c = static_cast<char16_t>(c - u'a' + u'A');
        }
    }
    return result;
}

std::mutex defaultLock;
std::optional<Locale> defaultLocale;

Locale environmentLocale()
{
    // An empty variable counts as unset: with LC_ALL empty, LC_MESSAGES unset and LANG=de_DE, the
    // loop goes on to LANG and yields de_DE.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
        {
            return Locale::fromPosix(value);
        }
    }
    return Locale::fromPosix("");
}

} // namespace

Locale::Locale(std::u16string_view language_, std::u16string_view country_, std::u16string_view variant_)
    : language(lowerAscii(language_)), country(upperAscii(country_)), variant(variant_)
{
}

std::u16string Locale::toString() const
{
    std::u16string text = language;
    if (!country.empty() || !variant.empty())
    {
        text += u'_';
        text += country;
    }
    if (!variant.empty())
    {
        text += u'_';
        text += variant;
    }
    return text;
}

Locale Locale::getDefault()
{
    std::lock_guard guard(defaultLock);
    if (!defaultLocale)
    {
        defaultLocale = environmentLocale();
    }
    // The copy is made while the guard still holds the lock, so a concurrent setDefault cannot
    // change it halfway.
    return *defaultLocale;
}

void Locale::setDefault(const Locale& locale)
{
    std::lock_guard guard(defaultLock);
    defaultLocale = locale;
}

Locale Locale::fromPosix(std::string_view name)
{
    // Cutting comes before the comparisons, so "C.UTF-8" becomes "C" and gives English; without a
    // dot or at sign, npos keeps the whole name.
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX")
    {
        return Locale(u"en");
    }
    const size_t underscore = name.find('_');
    if (underscore == std::string_view::npos)
    {
        return Locale(fromUtf8(name));
    }
    return Locale(fromUtf8(name.substr(0, underscore)), fromUtf8(name.substr(underscore + 1)));
}

} // namespace zid
