/*
 * Loads the chain of property files for a locale and looks texts up along it. createBundle lists
 * the locales to try, and BundleLoader reads their files from general to specific, linking each
 * bundle to the one before as its parent. If only the base file turns up, it is set aside while
 * the system locale is tried, then reused as the end of that chain or returned as the last resort.
 * Formatting uses the formatter that setLocale made.
 */
#include "utils/I18NBundle.hpp"

#include "files/FileHandle.hpp"
#include "utils/PropertiesUtils.hpp"
#include "utils/Streams.hpp"

#include <optional>

namespace zid
{
namespace
{

// The bundle files beside a file handle, of its file type.
class HandleSource : public I18NBundle::FileSource
{
public:
    explicit HandleSource(const FileHandle& base_) : base(base_) {}

    std::u16string basePath() const override { return base.path(); }
    std::u16string baseName() const override { return base.name(); }
    bool canRead(std::u16string_view fileName) const override
    {
        const std::unique_ptr<FileHandle> file = base.sibling(fileName);
        std::unique_ptr<InputStream> stream;
        try
        {
            stream = file->read();
        }
        catch (...)
        {
            return false;
        }
        try
        {
            stream->close();
        }
        catch (...)
        {
            // It could be opened; a failing close does not make it absent.
        }
        return true;
    }
    std::unique_ptr<Reader> reader(std::u16string_view fileName, std::string_view encoding) const override
    {
        return base.sibling(fileName)->reader(encoding);
    }

private:
    // Borrowed, so the handle must outlive this source; createBundle uses the source only for the
    // length of one call.
    const FileHandle& base;
};

// Swallows errors from close, so they neither replace a load error being reported nor discard a
// bundle already read.
void closeQuietly(Reader& reader) noexcept
{
    try
    {
        reader.close();
    }
    catch (...)
    {
    }
}

// The base name, then the locale's suffix unless it is the root locale, then ".properties".
std::u16string bundleFileName(const std::u16string& baseName, const Locale& locale)
{
    std::u16string name = baseName;
    if (!locale.isRoot())
    {
        name += u'_';
        name += locale.getLanguage();
        // The country's place is kept even when it is empty: base "Common", language "en" and
        // variant "X" give "Common_en__X.properties".
        if (!locale.getVariant().empty())
        {
            name += u'_';
            name += locale.getCountry();
            name += u'_';
            name += locale.getVariant();
        }
        else if (!locale.getCountry().empty())
        {
            name += u'_';
            name += locale.getCountry();
        }
    }
    name += u".properties";
    return name;
}

// Most specific first, the root locale last; at most four.
std::vector<Locale> candidateLocales(const Locale& locale)
{
    // The first entry is the locale itself and later ones have fewer parts: en_US gives en_US, en,
    // root. The root locale gives a single entry, a case createBundle tests for.
    std::vector<Locale> candidates;
    if (!locale.getVariant().empty())
    {
        candidates.push_back(locale);
    }
    if (!locale.getCountry().empty())
    {
        candidates.push_back(candidates.empty() ? locale : Locale(locale.getLanguage(), locale.getCountry()));
    }
    if (!locale.getLanguage().empty())
    {
        candidates.push_back(candidates.empty() ? locale : Locale(locale.getLanguage()));
    }
    candidates.push_back(I18NBundle::ROOT_LOCALE);
    return candidates;
}

} // namespace

MissingResourceError::MissingResourceError(std::u16string_view message, std::u16string_view key)
    : Error(message), key_(key)
{
}

namespace detail
{

// The chain loading, with access to the bundle's private parts.
struct BundleLoader
{
    const I18NBundle::FileSource& files;
    // The base bundle once the base file was read, and whether it was; the chain that takes it
    // holds it meanwhile.
    std::unique_ptr<I18NBundle> base;
    bool baseKnown = false;

    std::unique_ptr<I18NBundle> loadBundle(const Locale& locale)
    {
        const std::u16string name = bundleFileName(files.baseName(), locale);
        if (!files.canRead(name))
        {
            return nullptr;
        }
        // The constructor is private, so std::make_unique could not call it; this struct is a
        // friend.
        std::unique_ptr<I18NBundle> bundle(new I18NBundle());
        const std::unique_ptr<Reader> reader = files.reader(name, I18NBundle::DEFAULT_ENCODING);
        if (reader == nullptr)
        {
            return nullptr;
        }
        try
        {
            PropertiesUtils::load(&bundle->properties, reader.get());
        }
        catch (const IoError&)
        {
            closeQuietly(*reader);
            // current_exception is the IoError again here, even if closeQuietly handled an error
            // of its own; it becomes the cause.
            throw ZidRuntimeException(std::current_exception());
        }
        catch (...)
        {
            closeQuietly(*reader);
            throw;
        }
        closeQuietly(*reader);
        // Also creates the formatter, which is null until then, so a bundle must pass here before
        // format is called.
        bundle->setLocale(locale);
        return bundle;
    }

    // Reads from the most general candidate to the most specific; absent files are skipped, so
    // each bundle's parent is the next more general bundle that has a file.
    std::unique_ptr<I18NBundle> loadChain(const std::vector<Locale>& candidates, size_t index)
    {
        std::unique_ptr<I18NBundle> parent;
        if (index + 1 < candidates.size())
        {
            // With files for en_US and the base but none for en, the en call returns the base
            // bundle, which becomes the parent of en_US.
            parent = loadChain(candidates, index + 1);
        }
        else if (baseKnown && base != nullptr)
        {
            // Hands over the bundle kept from the earlier attempt, so the base file is not read
            // again; base is null afterwards.
            return std::move(base);
        }
        std::unique_ptr<I18NBundle> bundle = loadBundle(candidates[index]);
        if (bundle == nullptr)
        {
            return parent;
        }
        bundle->parent = std::move(parent);
        return bundle;
    }
};

} // namespace detail

std::unique_ptr<I18NBundle> I18NBundle::createBundle(const FileHandle* baseFile, const Locale* locale)
{
    if (baseFile == nullptr || locale == nullptr)
    {
        throw ArgumentError(std::string_view());
    }
    return createBundle(HandleSource(*baseFile), *locale);
}

std::unique_ptr<I18NBundle> I18NBundle::createBundle(const FileSource& files, const Locale& locale)
{
    detail::BundleLoader loader{files, nullptr, false};
    const Locale systemLocale = Locale::getDefault();
    std::optional<Locale> target = locale;
    std::unique_ptr<I18NBundle> bundle;
    while (target)
    {
        const std::vector<Locale> candidates = candidateLocales(*target);
        bundle = loader.loadChain(candidates, 0);
        if (bundle != nullptr)
        {
            const Locale& found = bundle->locale;
            // A bundle with the root locale ends the search here only when the root locale was
            // asked for.
            if (!found.isRoot() || found == locale)
            {
                break;
            }
            if (candidates.size() == 1 && found == candidates[0])
            {
                break;
            }
            // Only the base bundle has the root locale; it waits for the next attempt's chain.
            loader.baseKnown = true;
            // The move leaves bundle null, which the test after the loop relies on. Asking for fr
            // on an en_US system with only Common.properties and Common_en.properties keeps the
            // base here, and the next attempt returns the en bundle with it as parent.
            loader.base = std::move(bundle);
        }
        // The system locale is the last attempt, so the loop runs at most twice, and once when it
        // is also the requested locale.
        if (*target == systemLocale)
        {
            target.reset();
        }
        else
        {
            target = systemLocale;
        }
    }
    if (bundle == nullptr)
    {
        if (loader.base == nullptr)
        {
            const std::u16string path = files.basePath();
            const std::u16string localeText = locale.toString();
            throw MissingResourceError(u"Can't find bundle for base file handle " + path + u", locale " +
                                           localeText,
                                       path + u"_" + localeText);
        }
        bundle = std::move(loader.base);
    }
    return bundle;
}

std::u16string I18NBundle::get(const std::u16string& key) const
{
    for (const I18NBundle* bundle = this; bundle != nullptr; bundle = bundle->parent.get())
    {
        // Presence decides, not the value, so an empty text here hides the parent's.
        if (bundle->properties.containsKey(key))
        {
            return bundle->properties.get(key);
        }
    }
    throw MissingResourceError(u"Can't find bundle key " + key, key);
}

std::u16string I18NBundle::format(const std::u16string& key, std::span<const TextFormatter::Argument> args)
{
    const std::u16string text = get(key);
    return formatter->format(text, args);
}

void I18NBundle::setLocale(const Locale& value)
{
    locale = value;
    formatter = std::make_unique<TextFormatter>(locale, true);
}

} // namespace zid
