/*
 * Builds the folder a player needs to join a deployment. writePlayerFiles first checks the options
 * against the server certificate, then reads the sources into memory, and only then touches the
 * disk: it fills a temporary folder and renames it to the target. The host that siteHost takes
 * from the site address is what certificateNameProblem compares with the certificate, and it also
 * serves as the match server when none is given. Failures are thrown, and the temporary folder is
 * removed on the way out.
 */
#include "PlayerFiles.hpp"

#include "utils/Errors.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace skyloftball::server
{

namespace
{

// The stores the game reads with its built-in password unless its setting names another.
constexpr std::string_view GAME_KEY_STORE_PASSWORD = Pki::DEFAULT_KEY_STORE_PASSWORD;

std::string readAll(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
    {
        throw zid::IoError("cannot read " + file.string());
    }
    // The extra parentheses keep this from being parsed as a function declaration. An empty file
    // gives an empty string, not an error.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
    {
        throw zid::IoError("cannot read " + file.string());
    }
    return bytes;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    // O_EXCL makes an existing file or link at this path an error, so nothing is overwritten or
    // written through a link.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        throw zid::IoError("cannot create " + path.string() + ": " + std::strerror(errno));
    }
    size_t done = 0;
    // write may take less than it was given: if 4096 of 10000 bytes go out, the next round starts
    // at offset 4096 with 5904 left.
    while (done < bytes.size())
    {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n <= 0)
        {
            // Saved first, because close may change errno before the message is built.
            const int error = errno;
            ::close(fd);
            throw zid::IoError("cannot write " + path.string() + ": " + std::strerror(error));
        }
        done += static_cast<size_t>(n);
    }
    // The game refuses trusted files that others could change; the umask may have left more.
    if (::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0)
    {
        const int error = errno;
        ::close(fd);
        throw zid::IoError("cannot write " + path.string() + ": " + std::strerror(error));
    }
    ::close(fd);
}

// A value as one properties line takes it: printable ASCII without spaces, so that no value can
// start a line of its own or carry an escape.
void checkValue(const std::string& value, std::string_view what)
{
    for (const char c : value)
    {
        // Bytes above ASCII are caught whichever way char is signed: 0xC3 is -61 when signed and
        // fails the first test, or 195 when unsigned and fails the second.
        if (c <= ' ' || c >= 0x7f || c == '\\')
        {
            throw zid::ArgumentError(std::string(what) +
                                     " holds a character a settings file cannot carry: \"" + value + "\"");
        }
    }
}

// Inserts the values unescaped, the site even into a comment line, so both strings must have
// passed checkValue before.
std::string settingsText(const PlayerFilesOptions& options, const std::string& matchServer)
{
    return "# The settings of a game that joins the Skyloftball server at " + options.site +
           ".\n"
           "# keyStoreFolder \".\" is the folder of this file, which holds the stores.\n"
           "tolvaneSite=" +
           options.site + "\nmainUdpServer=" + matchServer +
           "\nmainPort=" + std::to_string(options.matchPort) + "\nkeyStoreFolder=.\n";
}

} // namespace

std::string siteHost(std::string_view site)
{
    constexpr std::string_view SCHEME = "https://";
    if (site.substr(0, SCHEME.size()) != SCHEME)
    {
        return {};
    }
    std::string_view rest = site.substr(SCHEME.size());
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const size_t at = rest.rfind('@'); at != std::string_view::npos)
    {
        rest = rest.substr(at + 1);
    }
    // An IPv6 host holds colons itself, so it must be taken by its brackets before the port is cut
    // at the first ':'. An unclosed bracket gives no host.
    if (!rest.empty() && rest.front() == '[')
    {
        const size_t close = rest.find(']');
        return close == std::string_view::npos ? std::string() : std::string(rest.substr(1, close - 1));
    }
    return std::string(rest.substr(0, rest.find(':')));
}

std::optional<std::string> certificateNameProblem(const PkiFiles& pki, const std::string& host,
                                                  std::string_view what)
{
    // Tested first so that an address siteHost could not read is reported as such and not as a
    // certificate mismatch.
    if (host.empty())
    {
        return std::string(what) + " names no host";
    }
    if (Pki::certifies(pki.serverCertificate, host))
    {
        return std::nullopt;
    }
    std::string names;
    for (const std::string& name : Pki::certificateNames(pki.serverCertificate))
    {
        names += (names.empty() ? "" : ", ") + name;
    }
    return "the server certificate does not name " + host + ", the host of " + std::string(what) +
           " (it names " + names + "); a deployment for that name is made with init --host " + host;
}

std::string writePlayerFiles(const DataFolder& folder, const std::filesystem::path& target,
                             const PlayerFilesOptions& options)
{
    const PkiFiles pki = folder.pki();
    if (!Pki::isComplete(pki.folder))
    {
        throw zid::StateError("no PKI in " + pki.folder.string() + " (run skyloftball-server init)");
    }
    const std::string matchServer =
        options.matchServer.empty() ? siteHost(options.site) : options.matchServer;
    checkValue(options.site, "--site");
    checkValue(matchServer, "--match-server");
    // Both hosts must be in the certificate, as the web service and the match server may be
    // reached by different names. Without a match server option the second pair repeats the site's
    // host, and a problem is blamed on --site, the option that was really given.
    for (const auto& [host, what] :
         {std::pair{siteHost(options.site), "--site"},
          std::pair{matchServer, options.matchServer.empty() ? "--site" : "--match-server"}})
    {
        if (std::optional<std::string> problem = certificateNameProblem(pki, host, what))
        {
            throw zid::StateError(*problem);
        }
    }
    std::error_code error;
    if (std::filesystem::symlink_status(target, error).type() != std::filesystem::file_type::not_found)
    {
        throw zid::StateError(target.string() + " already exists; the player files go into a new folder");
    }

    // Only these three of pki/ ever leave it: the keys of the authority and the server stay.
    const std::pair<std::string_view, std::filesystem::path> copied[] = {
        {"ca.pem", pki.caCertificate},
        {Pki::KEY_STORE_FILE, pki.keyStore},
        {Pki::TRUST_STORE_FILE, pki.trustStore},
    };
    // Everything is read before a folder is made, so an unreadable source leaves nothing behind on
    // disk.
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& [name, source] : copied)
    {
        files.emplace_back(std::string(name), readAll(source));
    }
    files.emplace_back(std::string(PLAYER_SETTINGS_FILE), settingsText(options, matchServer));

    // Written into a fresh folder beside the target and renamed into place only when complete.
    std::filesystem::path parent = target.parent_path();
    if (parent.empty())
    {
        parent = ".";
    }
    // mkdtemp replaces the six X in place, so the string must be writable and holds the real name
    // afterwards. Staying in the target's parent lets the later rename work, which cannot cross
    // file systems.
    std::string pattern = (parent / ".player-files-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
    {
        throw zid::IoError("cannot create a folder in " + parent.string() + ": " + std::strerror(errno));
    }
    const std::filesystem::path staging(pattern);
    try
    {
        ::chmod(staging.c_str(), 0700);
        for (const auto& [name, bytes] : files)
        {
            writeFile(staging / name, bytes);
        }
        // The target may have appeared since the check above; RENAME_NOREPLACE makes the kernel
        // refuse it then, where a plain rename could replace an empty folder.
        if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
        {
            if (errno == EEXIST)
            {
                throw zid::StateError(target.string() +
                                      " already exists; the player files go into a new folder");
            }
            throw zid::IoError("cannot create " + target.string() + ": " + std::strerror(errno));
        }
    }
    catch (...)
    {
        // The error_code overload reports a failed cleanup without throwing, so the original
        // exception is the one that reaches the caller.
        std::filesystem::remove_all(staging, error);
        throw;
    }

    std::string line =
        "Wrote the player files for " + options.site + " and the match server " + matchServer + ":" +
        std::to_string(options.matchPort) + " into " + target.string() +
        "; a game reads them with SKYLOFTBALL_SETTINGS=" + (target / PLAYER_SETTINGS_FILE).string();
    // Tries the store itself instead of comparing settings, so the note follows the password the
    // copied stores are really under.
    if (!Pki::storeOpensWith(pki.keyStore, std::string(GAME_KEY_STORE_PASSWORD)))
    {
        line += "\nThe stores are under this deployment's own key-store password, which the files do not "
                "hold: tell the players apart to set it as keyStorePassword";
    }
    return line;
}

} // namespace skyloftball::server
