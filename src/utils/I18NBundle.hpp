#pragma once

// The texts of one user-interface area for one locale: key/value pairs read from property files
// that sit side by side under one base name, one file per locale (Common.properties,
// Common_en.properties, Common_en_US.properties). A bundle is linked to the bundle of the next
// more general locale that has a file (its parent), so a key missing from the specific file is
// looked up in the general ones. Texts may hold placeholders that format() fills through the
// bundle's own formatter in message-format mode for the bundle's locale.
//
// Each bundle owns its parent; createBundle hands the caller the most specific bundle found.
// Bundles are made and read on the main thread and are not safe for concurrent use: format works
// in the formatter's one reused buffer.

#include "utils/Errors.hpp"
#include "utils/Locale.hpp"
#include "utils/ObjectMap.hpp"
#include "utils/TextFormatter.hpp"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zid
{

class FileHandle;
class Reader;

namespace detail
{
struct BundleLoader;
}

// A text that is not there: a bundle file set without any file for a locale, or a key found in
// no bundle of a chain. Carries the key that was looked for.
class MissingResourceError : public Error
{
public:
    MissingResourceError(std::u16string_view message, std::u16string_view key);

    const std::u16string& getKey() const noexcept { return key_; }
    const char* typeName() const noexcept override { return "MissingResourceError"; }

private:
    std::u16string key_;
};

class I18NBundle
{
public:
    class FileSource;

    // The character set bundle files are read in.
    static constexpr std::string_view DEFAULT_ENCODING = "UTF-8";
    static inline const Locale ROOT_LOCALE{};

    I18NBundle(const I18NBundle&) = delete;
    I18NBundle& operator=(const I18NBundle&) = delete;

    // Loads the bundle chain for `baseFile` (the path without locale suffix and extension; the
    // files are its siblings, of its file type) and `locale`, reading each file as UTF-8, and
    // returns the most specific bundle found. Preferred is a file for the locale or one of its
    // more general locales, failing that one for the default locale's chain, failing that the
    // base file. Throws ArgumentError (no message) for a missing base file or locale;
    // MissingResourceError "Can't find bundle for base file handle " + base path + ", locale "
    // + locale text (key: base path + "_" + locale text) when no file is found; ZidRuntimeException
    // wrapping a read error of a file; the properties reader's ArgumentError for a bad
    // escape; the file handle's error for a character set it does not read.
    static std::unique_ptr<I18NBundle> createBundle(const FileHandle* baseFile, const Locale* locale);
    // The same over any source of bundle files.
    static std::unique_ptr<I18NBundle> createBundle(const FileSource& files, const Locale& locale);

    // The value of `key` in this bundle or else in its parent chain. Throws
    // MissingResourceError "Can't find bundle key " + key (key: the key) when no bundle of the
    // chain has it.
    std::u16string get(const std::u16string& key) const;
    // get(key) formatted with the arguments by this bundle's own formatter, also when the text
    // came from a parent. get's error comes before any formatting.
    std::u16string format(const std::u16string& key, std::span<const TextFormatter::Argument> args);
    template <typename... A>
        requires(std::constructible_from<TextFormatter::Argument, const A&> && ...)
    std::u16string format(const std::u16string& key, const A&... args)
    {
        const std::u16string text = get(key);
        return formatter->format(text, args...);
    }

    // The locale whose file this bundle was read from (the root locale for the base file).
    const Locale& getLocale() const noexcept { return locale; }
    // The bundle of the next more general locale that has a file, or null.
    const I18NBundle* getParent() const noexcept { return parent.get(); }

private:
    friend struct detail::BundleLoader;

    I18NBundle() = default;

    // Sets the locale and makes the formatter for it.
    void setLocale(const Locale& value);

    std::unique_ptr<I18NBundle> parent;
    Locale locale;
    // The pairs of this bundle's file only.
    ObjectMap<std::u16string, std::u16string> properties;
    std::unique_ptr<TextFormatter> formatter;
};

// Where a bundle chain reads its files: the files beside one base file, by file name.
class I18NBundle::FileSource
{
public:
    virtual ~FileSource() = default;
    // The base file's path, as messages write it ("ui/Common").
    virtual std::u16string basePath() const = 0;
    // The base file's name, the start of every bundle file name ("Common").
    virtual std::u16string baseName() const = 0;
    // Whether the named file can be opened for reading (opened and closed again at once); any
    // error while opening means no.
    virtual bool canRead(std::u16string_view fileName) const = 0;
    // A reader of the named file decoding `encoding`; its errors reach the caller.
    virtual std::unique_ptr<Reader> reader(std::u16string_view fileName, std::string_view encoding) const = 0;
};

} // namespace zid
