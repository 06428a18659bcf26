/*
 * Builds the settings in layers: the struct's defaults, then the properties file, then one
 * environment variable per key, so a later layer wins. Both outer layers pass through the same
 * per-key setter, which checks the value and leaves the held one in place when it is refused.
 * Problems there become notes rather than exceptions. The certificate check at the end stands
 * apart and throws instead.
 */
#include "game/online/GameSettings.hpp"

#include "utils/Errors.hpp"
#include "utils/ObjectMap.hpp"
#include "utils/PropertiesUtils.hpp"
#include "utils/Streams.hpp"
#include "utils/Text.hpp"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace skyloftball
{

namespace
{

constexpr std::u16string_view SITE_KEY = u"tolvaneSite";
constexpr std::u16string_view TIME_OUT_KEY = u"webTimeOutMillis";
constexpr std::u16string_view KEY_STORE_KEY = u"keyStoreFolder";
constexpr std::u16string_view MATCH_SERVER_KEY = u"mainUdpServer";
constexpr std::u16string_view MATCH_PORT_KEY = u"mainPort";
constexpr std::u16string_view PASSWORD_KEY = u"keyStorePassword";
constexpr std::u16string_view DEADLINE_KEY = u"handshakeDeadlineMillis";
constexpr std::u16string_view GAME_PAGE_KEY = u"gamePage";
constexpr std::u16string_view MAKER_SITE_KEY = u"makerSite";
// Both the file and the environment are looked up through this list, so a key the setter knows but
// this list lacks would never be read. Its order is also the order in which values are applied.
constexpr std::u16string_view KEYS[] = {SITE_KEY,         TIME_OUT_KEY,   KEY_STORE_KEY,
                                        MATCH_SERVER_KEY, MATCH_PORT_KEY, PASSWORD_KEY,
                                        DEADLINE_KEY,     GAME_PAGE_KEY,  MAKER_SITE_KEY};

// Lets the properties loader read from text in memory. It holds only a view, so the text must
// outlive the reader.
class TextReader : public zid::Reader
{
public:
    explicit TextReader(std::u16string_view text_) : text(text_) {}
    int32_t read(char16_t* buffer, int32_t offset, int32_t length) override
    {
        if (at >= text.size())
        {
            return -1;
        }
        const size_t count = std::min(text.size() - at, static_cast<size_t>(length));
        std::copy_n(text.data() + at, count, buffer + offset);
        at += count;
        return static_cast<int32_t>(count);
    }
    void close() override {}

private:
    std::u16string_view text;
    size_t at = 0;
};

// Changes ASCII letters only and adds no separators: webTimeOutMillis becomes WEBTIMEOUTMILLIS.
std::string upper(std::u16string_view key)
{
    std::string out;
    for (const char16_t c : key)
    {
        out += static_cast<char>(c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c);
    }
    return out;
}

// `value` as a whole number in 1..`most`; none (with a note naming the key) otherwise.
std::optional<int32_t> positive(std::u16string_view key, std::u16string_view value, int32_t most,
                                std::vector<std::u16string>& notes)
{
    const std::string digits = zid::toUtf8(value);
    int32_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The end check refuses trailing characters such as "10s", and from_chars itself takes neither
    // a leading space nor a plus sign. A number too large for 32 bits comes back as an error; with
    // a limit of 65535, 65536 parses but is refused here.
    if (error != std::errc() || end != digits.data() + digits.size() || number <= 0 || number > most)
    {
        notes.push_back(u"Settings: " + std::u16string(key) + u" is not a number from 1 to " +
                        zid::fromUtf8(std::to_string(most)) + u": " + std::u16string(value));
        return std::nullopt;
    }
    return number;
}

// A relative key-store folder of a settings file lies beside that file, so that a folder of player
// files works wherever it is kept, and never depends on the working directory.
std::optional<std::string> besideFile(const std::string& file, const std::optional<std::string>& folder)
{
    if (!folder || folder->empty() || folder->front() == '/')
    {
        return folder;
    }
    // With the file /home/u/players/a.properties, the folder "../keys/" becomes /home/u/keys/ and
    // then loses its final slash.
    std::string resolved = (std::filesystem::path(file).parent_path() / *folder).lexically_normal().string();
    while (resolved.size() > 1 && resolved.back() == '/')
    {
        resolved.pop_back();
    }
    return resolved;
}

// Throws unless the path is of the expected kind, belongs to the effective user and has no write
// bit for group or others. Mode 0644 passes and 0664 does not; being readable by others is no
// obstacle. stat follows links, so it is the link's destination that is judged.
void checkOwned(const std::string& path, bool folder)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0 || (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)))
    {
        throw zid::IoError("Cannot read trusted file: " + path);
    }
    if (info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    {
        throw zid::IoError("Refusing a trusted file that others can change: " + path);
    }
}

} // namespace

std::optional<std::string>
GameSettings::settingsFile(const std::function<std::optional<std::string>(std::string_view)>& environment)
{
    // An empty variable counts as unset here and in the two steps below.
    if (auto named = environment("SKYLOFTBALL_SETTINGS"); named && !named->empty())
    {
        return named;
    }
    // A relative configuration folder is passed over and HOME is tried next.
    if (auto config = environment("XDG_CONFIG_HOME"); config && !config->empty() && config->front() == '/')
    {
        return *config + "/skyloftball/settings.properties";
    }
    if (auto home = environment("HOME"); home && !home->empty())
    {
        return *home + "/.config/skyloftball/settings.properties";
    }
    return std::nullopt;
}

GameSettings
GameSettings::read(const std::function<std::optional<std::string>(std::string_view)>& environment,
                   std::vector<std::u16string>& notes)
{
    GameSettings settings;
    if (const auto file = settingsFile(environment))
    {
        std::ifstream in(*file, std::ios::binary);
        if (in)
        {
            // The extra byte tells a file of exactly the limit from a longer one: 65536 bytes are
            // applied, 65537 fill the buffer and the whole file is ignored.
            std::string bytes(MAX_FILE_BYTES + 1, '\0');
            in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            bytes.resize(static_cast<size_t>(in.gcount()));
            if (bytes.size() > MAX_FILE_BYTES)
            {
                notes.push_back(u"Settings file too large, ignored: " + zid::fromUtf8(*file));
            }
            else
            {
                settings.apply(zid::fromUtf8(bytes), notes);
                // Must come before the environment is applied: a folder given there is kept as
                // written and not resolved against this file.
                settings.keyStoreFolder = besideFile(*file, settings.keyStoreFolder);
            }
        }
    }
    for (const std::u16string_view key : KEYS)
    {
        // A variable that is set but empty still reaches the setter, which decides for each key
        // what an empty value means.
        if (const auto value = environment("SKYLOFTBALL_" + upper(key)))
        {
            settings.set(key, zid::fromUtf8(*value), notes);
        }
    }
    return settings;
}

// Loads all pairs first and then applies the known keys in list order, so the order of lines in
// the file does not decide which key is set first. Keys outside the list are passed over without a
// note.
void GameSettings::apply(std::u16string_view text, std::vector<std::u16string>& notes)
{
    zid::ObjectMap<std::u16string, std::u16string> pairs;
    TextReader reader(text);
    try
    {
        zid::PropertiesUtils::load(&pairs, &reader);
    }
    catch (const std::exception& e)
    {
        // Pairs read before the fault stay.
        notes.push_back(u"Settings file: " + zid::fromUtf8(e.what()));
    }
    for (const std::u16string_view key : KEYS)
    {
        const std::u16string k(key);
        if (pairs.containsKey(k))
        {
            set(key, pairs.get(k), notes);
        }
    }
}

// An absent result from the number check falls back to the value held, which may come from the
// file: a bad port in the environment keeps the file's port, not the default.
void GameSettings::set(std::u16string_view key, std::u16string_view value, std::vector<std::u16string>& notes)
{
    if (key == SITE_KEY)
    {
        // A trailing slash would double the one each path starts with.
        std::u16string site(value);
        // A value made only of slashes ends up empty, the same as an empty value.
        while (!site.empty() && site.back() == u'/')
        {
            site.pop_back();
        }
        tolvaneSite = site;
    }
    else if (key == TIME_OUT_KEY)
    {
        webTimeOutMillis =
            positive(key, value, std::numeric_limits<int32_t>::max(), notes).value_or(webTimeOutMillis);
    }
    else if (key == KEY_STORE_KEY)
    {
        // An empty value clears the folder, so the environment can cancel one the file named.
        keyStoreFolder = value.empty() ? std::nullopt : std::optional<std::string>(zid::toUtf8(value));
    }
    else if (key == MATCH_SERVER_KEY)
    {
        if (value.empty())
        {
            notes.push_back(u"Settings: mainUdpServer is empty");
            return;
        }
        mainUdpServer = zid::toUtf8(value);
    }
    else if (key == MATCH_PORT_KEY)
    {
        mainPort = positive(key, value, 65535, notes).value_or(mainPort);
    }
    else if (key == PASSWORD_KEY)
    {
        // The value stays out of every note.
        keyStorePassword = zid::toUtf8(value);
    }
    else if (key == DEADLINE_KEY)
    {
        handshakeDeadlineMillis = positive(key, value, std::numeric_limits<int32_t>::max(), notes)
                                      .value_or(handshakeDeadlineMillis);
    }
    else if (key == GAME_PAGE_KEY || key == MAKER_SITE_KEY)
    {
        // Handed to the system browser: a web address or nothing (the default holds).
        std::optional<std::u16string>& address = key == GAME_PAGE_KEY ? gamePage : makerSite;
        if (value.starts_with(u"https://") || value.starts_with(u"http://"))
        {
            address = std::u16string(value);
        }
        else
        {
            notes.push_back(u"Settings: " + std::u16string(key) + u" is not a web address: " +
                            std::u16string(value));
        }
    }
}

// The fallback is worked out at each call, so it follows the site as finally set, whichever key
// was applied first.
std::u16string GameSettings::gamePageAddress() const
{
    return gamePage.value_or(tolvaneSite + std::u16string(GAME_PAGE_PATH));
}

std::u16string GameSettings::makerSiteAddress() const
{
    return makerSite.value_or(tolvaneSite);
}

// The folder is checked as well as the file, since anyone able to write in the folder could
// replace the file whatever its own mode. Either check may throw, so a returned path has passed
// both.
std::string trustedCaFile(const std::string& folder)
{
    checkOwned(folder, true);
    const std::string file = folder + "/ca.pem";
    checkOwned(file, false);
    return file;
}

} // namespace skyloftball
