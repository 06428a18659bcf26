#pragma once

// The deployment's certificates and key stores, made once by `skyloftball-server init`.
//
// One certificate authority, named as the game's trust-store alias, signs two certificates: the
// server's (serverAuth; names 127.0.0.1, localhost and the deployment's host names), used by every
// listener of the server, and the client's (clientAuth), which every copy of the game of a
// deployment shares. The game reads the client's side from two PKCS#12 stores under one password:
// the key store (certificate, key and authority under the alias "client") and the trust store (the
// authority under its alias). Everything is written with owner-only permissions into a folder that
// appears complete or not at all; an existing folder is never overwritten.
//
// Threads: the functions hold no state and may be called from any thread.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace skyloftball::server
{

struct PkiOptions
{
    // Names the server certificate carries besides 127.0.0.1 and localhost: host names, or IPv4 /
    // IPv6 addresses (which become address entries).
    std::vector<std::string> hosts;
    // The one password of both key stores and of the key entry.
    std::string keyStorePassword;
};

// The files of a PKI folder.
struct PkiFiles
{
    std::filesystem::path folder;
    std::filesystem::path caCertificate;     // ca.pem: the authority, for clients that trust by PEM
    std::filesystem::path caKey;             // ca.key
    std::filesystem::path serverCertificate; // server.pem: server certificate, then the authority
    std::filesystem::path serverKey;         // server.key
    std::filesystem::path keyStore;          // client-keystore.jks
    std::filesystem::path trustStore;        // client-truststore.jks

    explicit PkiFiles(const std::filesystem::path& pkiFolder);
};

class Pki
{
public:
    // The certificate authority's alias in the trust store, also its common name.
    static constexpr std::string_view TRUST_STORE_ALIAS = "tolvane-ca";
    // The alias of the client's certificate and key in the key store.
    static constexpr std::string_view CLIENT_ALIAS = "client";
    static constexpr std::string_view KEY_STORE_FILE = "client-keystore.jks";
    static constexpr std::string_view TRUST_STORE_FILE = "client-truststore.jks";
    // The key-store password the game uses unless its setting says otherwise.
    static constexpr std::string_view DEFAULT_KEY_STORE_PASSWORD = "vorplank";
    // The environment variable of the key-store password setting, named as the game names every
    // setting (SKYLOFTBALL_ and the key in upper case), and the older name still read.
    static constexpr std::string_view KEY_STORE_PASSWORD_VARIABLE = "SKYLOFTBALL_KEYSTOREPASSWORD";
    static constexpr std::string_view OLD_KEY_STORE_PASSWORD_VARIABLE = "SKYLOFTBALL_KEYSTORE_PASSWORD";

    // A variable's value, or none when it is not set.
    using Environment = std::function<const char*(std::string_view name)>;
    struct PasswordSetting
    {
        std::string value;
        // One line for the operator when only the older name was set; empty otherwise.
        std::string warning;
    };
    // The key-store password setting: the game's variable when set and not empty, else the older
    // one (with the warning), else the default.
    static PasswordSetting keyStorePasswordFrom(const Environment& environment);
    // The same from the process environment, without the warning.
    static std::string keyStorePasswordSetting();

    // Makes a new PKI in `pkiFolder` (created 0700, files 0600). Throws zid::StateError when the
    // folder already exists, zid::ArgumentError for an empty password or a host name that cannot
    // stand in a certificate, zid::IoError when a file cannot be written.
    static PkiFiles create(const std::filesystem::path& pkiFolder, const PkiOptions& options);

    // Whether `pkiFolder` holds every file of a PKI.
    static bool isComplete(const std::filesystem::path& pkiFolder);

    // The names the first certificate of `certificateFile` (PEM) is made for: its address and DNS
    // entries, in their order. Throws zid::IoError when the file cannot be read.
    static std::vector<std::string> certificateNames(const std::filesystem::path& certificateFile);
    // Whether that certificate is valid for `host` as a client checks it: an address against its
    // address entries, a name against its DNS entries (case-insensitive, no partial wildcards).
    // Throws zid::IoError when the file cannot be read.
    static bool certifies(const std::filesystem::path& certificateFile, const std::string& host);

    // Whether the PKCS#12 store `storeFile` opens with `password` (its MAC checks out). Throws
    // zid::IoError when the file cannot be read as a store.
    static bool storeOpensWith(const std::filesystem::path& storeFile, const std::string& password);
};

} // namespace skyloftball::server
