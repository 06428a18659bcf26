#pragma once

// A locale: language, country and variant codes (each possibly empty). The root locale has all
// three empty. Language codes are held in lower case and country codes in upper case (ASCII
// letters), so en_us and EN_US name the same locale. A value type; the process's default locale
// is class-wide and belongs to the main thread.

#include <string>
#include <string_view>

namespace zid
{

class Locale
{
public:
    // The root locale.
    Locale() = default;
    explicit Locale(std::u16string_view language, std::u16string_view country = {},
                    std::u16string_view variant = {});

    const std::u16string& getLanguage() const noexcept { return language; }
    const std::u16string& getCountry() const noexcept { return country; }
    const std::u16string& getVariant() const noexcept { return variant; }
    bool isRoot() const noexcept { return language.empty() && country.empty() && variant.empty(); }

    // Equal when the three codes are equal.
    bool operator==(const Locale& other) const = default;

    // Language, "_" country, "_" variant, trailing empty parts left off (en, en_US, en_US_WIN,
    // en__WIN); empty for the root locale.
    std::u16string toString() const;

    // The process's default locale: the one set last, else the one named by the environment
    // (LC_ALL, then LC_MESSAGES, then LANG, as fromPosix reads it), read on first use.
    static Locale getDefault();
    static void setDefault(const Locale& locale);
    // The locale of a POSIX locale name "language[_COUNTRY][.codeset][@modifier]"; codeset and
    // modifier are dropped. An empty name, "C" and "POSIX" give English ("en"), the language of
    // the engine's own texts.
    static Locale fromPosix(std::string_view name);

private:
    std::u16string language;
    std::u16string country;
    std::u16string variant;
};

} // namespace zid
