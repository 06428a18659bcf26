#pragma once

// The game's settings: one properties file for the whole game, `settings.properties` in the user's
// configuration folder ($XDG_CONFIG_HOME/skyloftball/, else ~/.config/skyloftball/) or the file
// that SKYLOFTBALL_SETTINGS names; then each key may be set alone from the environment as
// SKYLOFTBALL_ followed by the key in upper case (SKYLOFTBALL_TOLVANESITE). A missing file is no
// error: the defaults hold, which point at the local server the run script starts.
//
// The file is outside input: it is read only up to MAX_FILE_BYTES, malformed UTF-8 becomes
// U+FFFD, and a bad value (a time-out that is not a positive number) keeps its default with one
// "Settings" line. Read once at create, on the main thread (by the online client and by the
// match link, each for its own keys).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skyloftball
{

struct GameSettings
{
    static constexpr std::u16string_view DEFAULT_SITE = u"https://127.0.0.1:11443";
    static constexpr int32_t DEFAULT_WEB_TIME_OUT_MILLIS = 10000;
    static constexpr std::string_view DEFAULT_MATCH_SERVER = "127.0.0.1";
    static constexpr int32_t DEFAULT_MATCH_PORT = 11442;
    static constexpr std::string_view DEFAULT_KEY_STORE_PASSWORD = "vorplank";
    static constexpr int32_t DEFAULT_HANDSHAKE_DEADLINE_MILLIS = 10000;
    static constexpr size_t MAX_FILE_BYTES = 64 * 1024;

    // The web service's root; empty: offline.
    std::u16string tolvaneSite{DEFAULT_SITE};
    int32_t webTimeOutMillis = DEFAULT_WEB_TIME_OUT_MILLIS;
    // The folder of the deployment's key stores and CA; none: the stores built into the program. A
    // relative folder in the settings file is taken from that file's folder.
    std::optional<std::string> keyStoreFolder;
    // The match server's host (name or address) and UDP port.
    std::string mainUdpServer{DEFAULT_MATCH_SERVER};
    int32_t mainPort = DEFAULT_MATCH_PORT;
    // Opens both key stores and the private key; the stores built into the program take the
    // default. Never logged, not even in a note about a bad value.
    std::string keyStorePassword{DEFAULT_KEY_STORE_PASSWORD};
    // How long the match link's handshake may take before the game stays offline.
    int32_t handshakeDeadlineMillis = DEFAULT_HANDSHAKE_DEADLINE_MILLIS;

    // The game's web page ("How To Play") and the maker's site (the menu's logo), opened in the
    // system browser; only http and https addresses are taken. None: the site's "/skyloftball"
    // page and the site itself.
    std::optional<std::u16string> gamePage;
    std::optional<std::u16string> makerSite;
    static constexpr std::u16string_view GAME_PAGE_PATH = u"/skyloftball";
    std::u16string gamePageAddress() const;
    std::u16string makerSiteAddress() const;

    // Reads the settings through `environment` (a variable's value, or none when unset). Problems
    // are added to `notes` as log lines.
    static GameSettings read(const std::function<std::optional<std::string>(std::string_view)>& environment,
                             std::vector<std::u16string>& notes);
    // The file the settings come from, or none when neither variable gives a folder.
    static std::optional<std::string>
    settingsFile(const std::function<std::optional<std::string>(std::string_view)>& environment);
    // Applies `text` (properties) over the defaults held.
    void apply(std::u16string_view text, std::vector<std::u16string>& notes);
    // Applies one key; unknown keys are kept by the other subsystems' readers and ignored here.
    void set(std::u16string_view key, std::u16string_view value, std::vector<std::u16string>& notes);
};

// The trusted CA of the web client: `folder`/ca.pem after checking that the folder and the file
// belong to the user and no one else can write them. Throws zid::IoError naming the path when the
// check fails or the file cannot be read.
std::string trustedCaFile(const std::string& folder);

} // namespace skyloftball
