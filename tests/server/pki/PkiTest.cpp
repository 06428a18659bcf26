// The deployment made by init: its key stores read back as the game reads them, the certificates
// checked by real TLS handshakes on loopback, the file modes, and a second init refused.

#include "pki/Pki.hpp"

#include "DataFolder.hpp"
#include "utils/Errors.hpp"

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace skyloftball::server
{
namespace
{

namespace fs = std::filesystem;

// A peer that closes first must not end the test program.
const bool ignoresBrokenPipes = []
{
    ::signal(SIGPIPE, SIG_IGN);
    // The returned value only gives the constant something to hold. What matters is that the
    // lambda runs during static initialisation, so SIGPIPE is already ignored when the first test
    // writes to a socket.
    return true;
}();

// Makes a fresh folder that only this user can enter. The caller owns it and removes it, since
// nothing here does.
fs::path makeTempFolder()
{
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable string
    // and holds the real path afterwards.
    std::string pattern = (fs::temp_directory_path() / "pki-test-XXXXXX").string();
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    return pattern;
}

// A file that cannot be opened reads as an empty string. Pkcs12Contents then fails to decode it
// and reports opened as false.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// lstat describes a symbolic link itself and not its target. The mask 07777 keeps the set-uid,
// set-gid and sticky bits, so a comparison with 0600 also fails when one of those is set.
unsigned modeOf(const fs::path& path)
{
    struct stat info
    {
    };
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A PKCS#12 store decoded and unlocked in one step. The object owns the key and the certificates,
// so pointers taken from it are good only while it lives. When opened is false the other members
// must not be relied on.
struct Pkcs12Contents
{
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509) * others = nullptr;
    bool opened = false;

    Pkcs12Contents(const fs::path& file, const std::string& password)
    {
        std::string bytes = readFile(file);
        // d2i_PKCS12 moves this pointer past what it has read, so it is given a separate variable
        // while bytes keeps the memory alive.
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        PKCS12* store = d2i_PKCS12(nullptr, &data, static_cast<long>(bytes.size()));
        if (store != nullptr)
        {
            // The MAC is checked first and, through the short circuit, a wrong password never
            // reaches PKCS12_parse. The length -1 means the password ends at its null character.
            // Certificates that do not belong to the key end up in others.
            opened = PKCS12_verify_mac(store, password.c_str(), -1) == 1 &&
                     PKCS12_parse(store, password.c_str(), &key, &cert, &others) == 1;
            PKCS12_free(store);
        }
        // A refused password leaves entries in OpenSSL's error queue for this thread. They are
        // dropped here so that a later TLS call in the same thread does not pick them up.
        ERR_clear_error();
    }
    ~Pkcs12Contents()
    {
        // The three free functions accept null, so a store that failed to open, or one without a
        // key, needs no special case.
        EVP_PKEY_free(key);
        X509_free(cert);
        sk_X509_pop_free(others, X509_free);
    }
    // A copy would free the same key and certificates twice.
    Pkcs12Contents(const Pkcs12Contents&) = delete;
    Pkcs12Contents& operator=(const Pkcs12Contents&) = delete;
};

// PKCS12_parse stores an entry's friendly name as the alias of the certificate. The text comes
// with a length and belongs to the certificate, hence the copy. No alias gives an empty string.
std::string aliasOf(X509* cert)
{
    int length = 0;
    unsigned char* alias = X509_alias_get0(cert, &length);
    return alias == nullptr ? std::string()
                            : std::string(reinterpret_cast<char*>(alias), static_cast<size_t>(length));
}

// The buffer starts as zeros, so a subject without a common name gives an empty string. A name
// longer than 255 bytes would be cut.
std::string commonNameOf(X509* cert)
{
    char name[256] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, name, sizeof name);
    return name;
}

// One deployment for the whole suite: making RSA keys is the slow part.
class PkiTest : public ::testing::Test
{
protected:
    // GoogleTest calls this once for each suite that uses the fixture. PkiHandshakeTest is a suite
    // of its own and inherits it, so it works on a second deployment made after the first was torn
    // down.
    static void SetUpTestSuite()
    {
        base = new fs::path(makeTempFolder());
        folder = new DataFolder(*base / "data");
        InitOptions options;
        options.hosts = {"game.example.org", "10.1.2.3"};
        // InitOptions takes its password from the environment by default. Setting it here keeps
        // the tests independent of the variables of the machine they run on.
        options.keyStorePassword = std::string(Pki::DEFAULT_KEY_STORE_PASSWORD);
        DataFolder::init(folder->root(), options);
    }
    static void TearDownTestSuite()
    {
        // The error_code form does not throw, so a failed cleanup cannot turn into a test failure.
        std::error_code error;
        fs::remove_all(*base, error);
        delete folder;
        delete base;
    }

    // Static because GoogleTest builds a new fixture object for each test, while the deployment
    // must outlive them all. Tests share it and must leave its files unchanged.
    static fs::path* base;
    static DataFolder* folder;
};
fs::path* PkiTest::base = nullptr;
DataFolder* PkiTest::folder = nullptr;

TEST_F(PkiTest, keyStoreHoldsTheClientEntryUnderItsAliasAndPassword)
{
    // The password is spelled out here, not taken from the constant, so changing the default makes
    // this test fail.
    Pkcs12Contents store(folder->pki().keyStore, "vorplank");
    ASSERT_TRUE(store.opened);
    ASSERT_NE(store.key, nullptr);
    ASSERT_NE(store.cert, nullptr);
    EXPECT_EQ(aliasOf(store.cert), "client");
    EXPECT_EQ(EVP_PKEY_get_base_id(store.key), EVP_PKEY_RSA);
    EXPECT_EQ(X509_check_private_key(store.cert, store.key), 1);
    // OpenSSL returns all bits set when a certificate has no extended key usage extension. This
    // check alone would pass then, but the next one would not. Together they prove that the
    // extension is present, lists client use and leaves out server use.
    EXPECT_TRUE((X509_get_extended_key_usage(store.cert) & XKU_SSL_CLIENT) != 0);
    EXPECT_FALSE((X509_get_extended_key_usage(store.cert) & XKU_SSL_SERVER) != 0);
    ASSERT_EQ(sk_X509_num(store.others), 1);
    X509* ca = sk_X509_value(store.others, 0);
    // Inside the key store the authority carries the client entry's alias, whereas the trust store
    // files the same authority under its own name.
    EXPECT_EQ(aliasOf(ca), "client");
    EXPECT_EQ(commonNameOf(ca), "tolvane-ca");
    // This compares the issuer name and key identifiers of the two certificates; it does not
    // verify the signature.
    EXPECT_EQ(X509_check_issued(ca, store.cert), X509_V_OK);
}

TEST_F(PkiTest, trustStoreHoldsTheAuthorityUnderItsAlias)
{
    Pkcs12Contents store(folder->pki().trustStore, "vorplank");
    ASSERT_TRUE(store.opened);
    // With no private key in the store there is nothing to match a certificate to, so PKCS12_parse
    // leaves cert null and puts the authority in others.
    EXPECT_EQ(store.key, nullptr);
    ASSERT_EQ(sk_X509_num(store.others), 1);
    X509* ca = sk_X509_value(store.others, 0);
    EXPECT_EQ(aliasOf(ca), "tolvane-ca");
    EXPECT_EQ(commonNameOf(ca), "tolvane-ca");
    // Exactly 1 means a version 3 certificate whose basic constraints mark it as an authority.
    // Other non-zero results stand for older or looser forms, so testing for non-zero would accept
    // more.
    EXPECT_EQ(X509_check_ca(ca), 1);
}

TEST_F(PkiTest, storesRefuseAnotherPassword)
{
    // One password is the right one with a letter added, the other is empty. Each temporary store
    // is freed at the end of its own statement.
    EXPECT_FALSE(Pkcs12Contents(folder->pki().keyStore, "vorplanks").opened);
    EXPECT_FALSE(Pkcs12Contents(folder->pki().trustStore, "").opened);
}

TEST_F(PkiTest, storesUseTheCurrentDefaultAlgorithms)
{
    // AES-256-CBC bags under PBKDF2 and a SHA-256 MAC, as the openssl program of OpenSSL 3 writes.
    std::string bytes = readFile(folder->pki().keyStore);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    PKCS12* store = d2i_PKCS12(nullptr, &data, static_cast<long>(bytes.size()));
    ASSERT_NE(store, nullptr);
    const X509_ALGOR* macAlgorithm = nullptr;
    // The algorithm and the object read from it still belong to the store, so neither is freed and
    // both must be used before PKCS12_free.
    PKCS12_get0_mac(nullptr, &macAlgorithm, nullptr, nullptr, store);
    ASSERT_NE(macAlgorithm, nullptr);
    const ASN1_OBJECT* macObject = nullptr;
    X509_ALGOR_get0(&macObject, nullptr, nullptr, macAlgorithm);
    EXPECT_EQ(OBJ_obj2nid(macObject), NID_sha256);
    STACK_OF(PKCS7)* safes = PKCS12_unpack_authsafes(store);
    ASSERT_NE(safes, nullptr);
    // Without this flag the loop would pass without checking anything if the store had no
    // encrypted part.
    bool sawEncrypted = false;
    for (int i = 0; i < sk_PKCS7_num(safes); ++i)
    {
        PKCS7* safe = sk_PKCS7_value(safes, i);
        if (OBJ_obj2nid(safe->type) == NID_pkcs7_encrypted)
        {
            sawEncrypted = true;
            const ASN1_OBJECT* pbe = nullptr;
            X509_ALGOR_get0(&pbe, nullptr, nullptr, safe->d.encrypted->enc_data->algorithm);
            EXPECT_EQ(OBJ_obj2nid(pbe), NID_pbes2);
        }
    }
    EXPECT_TRUE(sawEncrypted);
    sk_PKCS7_pop_free(safes, PKCS7_free);
    PKCS12_free(store);
}

TEST_F(PkiTest, everyFileIsTheOwnersAlone)
{
    EXPECT_EQ(modeOf(folder->root()), 0700u);
    EXPECT_EQ(modeOf(folder->pkiFolder()), 0700u);
    PkiFiles files = folder->pki();
    // The public certificates are held to the same mode as the keys, so a file added to the
    // deployment belongs in this list too.
    for (const fs::path& path : {files.caCertificate, files.caKey, files.serverCertificate, files.serverKey,
                                 files.keyStore, files.trustStore, folder->secretKeyFile()})
    {
        EXPECT_EQ(modeOf(path), 0600u) << path;
    }
    EXPECT_EQ(fs::file_size(folder->secretKeyFile()), 32u);
    // Nothing else was left behind (no staging folder, no temporary secret).
    size_t entries = 0;
    // The iterator does not descend into subfolders. If init comes to create another entry
    // directly under the root, the expected count of two has to change with it.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder->root()))
    {
        ++entries;
    }
    EXPECT_EQ(entries, 2u);
}

TEST_F(PkiTest, secondInitIsRefusedAndChangesNothing)
{
    // Both files are read before the attempt, so the comparison at the end is against the bytes of
    // the first init.
    std::string caBefore = readFile(folder->pki().caCertificate);
    std::string secretBefore = readFile(folder->secretKeyFile());
    try
    {
        // The folder already holds the suite's deployment, so this call has to throw. Only
        // StateError is caught: an exception of another type leaves the test and fails it.
        DataFolder::init(folder->root(), InitOptions{});
        FAIL() << "a second init made a PKI";
    }
    catch (const zid::StateError& error)
    {
        EXPECT_NE(std::string(error.what()).find("a PKI already exists"), std::string::npos) << error.what();
    }
    // A replaced authority would no longer match the certificates it issued, so the bytes are
    // compared and not just the presence of the file.
    EXPECT_EQ(readFile(folder->pki().caCertificate), caBefore);
    EXPECT_EQ(readFile(folder->secretKeyFile()), secretBefore);
}

// A one-connection TLS server on 127.0.0.1 with the deployment's server certificate.
class OneShotTlsServer
{
public:
    // The socket is bound and listening and port is filled in before the constructor returns. A
    // client can therefore connect at once, even if the thread has not reached accept: the
    // connection waits in the backlog.
    explicit OneShotTlsServer(const PkiFiles& files)
    {
        context = SSL_CTX_new(TLS_server_method());
        EXPECT_EQ(SSL_CTX_use_certificate_chain_file(context, files.serverCertificate.c_str()), 1);
        EXPECT_EQ(SSL_CTX_use_PrivateKey_file(context, files.serverKey.c_str(), SSL_FILETYPE_PEM), 1);
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays zero, which makes the kernel choose a free one; getsockname then reads
        // the choice back. Test programs running side by side do not collide this way.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener, 4), 0);
        socklen_t size = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
        // Started last, because the thread uses context and listener through this. That pointer is
        // also why the object cannot be copied.
        thread = std::thread(
            [this]
            {
                int socket = ::accept(listener, nullptr, nullptr);
                // Reached when no client ever connected and the destructor shut the listener down.
                // Returning here lets the join finish.
                if (socket < 0)
                {
                    return;
                }
                SSL* ssl = SSL_new(context);
                SSL_set_fd(ssl, socket);
                // A client that rejects the certificate makes SSL_accept fail. SSL_shutdown must
                // not be called after a failed handshake, so it is kept to the successful case.
                if (SSL_accept(ssl) == 1)
                {
                    SSL_shutdown(ssl);
                }
                SSL_free(ssl);
                ::close(socket);
            });
    }
    ~OneShotTlsServer()
    {
        ::shutdown(listener, SHUT_RDWR);
        // The shutdown before this wakes a thread still waiting in accept, which would otherwise
        // block the join for good. The listener and the context are released only afterwards,
        // since the thread may use them until it ends.
        thread.join();
        ::close(listener);
        SSL_CTX_free(context);
    }
    OneShotTlsServer(const OneShotTlsServer&) = delete;
    OneShotTlsServer& operator=(const OneShotTlsServer&) = delete;

    int port = 0;

private:
    SSL_CTX* context = nullptr;
    int listener = -1;
    std::thread thread;
};

// Connects to the server trusting only `caFile` and checking the certificate against `host`
// (an address or a name); gives the verification result.
long handshake(int port, const fs::path& caFile, const std::string& host)
{
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr);
    // With peer verification on, SSL_connect itself fails on a bad certificate, and the reason
    // stays readable through SSL_get_verify_result.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL* ssl = SSL_new(context);
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    in_addr probe{};
    if (inet_pton(AF_INET, host.c_str(), &probe) == 1)
    {
        X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
    }
    else
    {
        // Length 0 tells OpenSSL to measure the null-terminated string itself.
        X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
    }
    int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    // The connection goes to loopback whatever host says. The host is only compared with the
    // certificate, so game.example.org needs no name lookup.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Stays -1 when the TCP connection fails. Verification codes are zero or positive, so a caller
    // can tell the two apart.
    long result = -1;
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
    {
        SSL_set_fd(ssl, socket);
        int connected = SSL_connect(ssl);
        result = SSL_get_verify_result(ssl);
        if (connected == 1 && result == X509_V_OK)
        {
            SSL_shutdown(ssl);
        }
        else if (result == X509_V_OK)
        {
            // The certificate was accepted but the handshake failed for another reason. Returning
            // X509_V_OK here would make a broken connection look like a success.
            result = -2;
        }
    }
    SSL_free(ssl);
    ::close(socket);
    SSL_CTX_free(context);
    ERR_clear_error();
    return result;
}

// One host to check the certificate against. The name becomes part of the test's name, where
// GoogleTest allows only letters, digits and underscores.
struct HostCase
{
    const char* name;
    const char* host;
    bool accepted;
};

// PkiTest already brings in the GoogleTest base class, so only the parameter interface is added.
// TestWithParam would bring in that base a second time.
class PkiHandshakeTest : public PkiTest, public ::testing::WithParamInterface<HostCase>
{
};

TEST_P(PkiHandshakeTest, serverCertificateChainsToTheAuthorityForItsNames)
{
    // The server takes a single connection, so each case starts its own.
    OneShotTlsServer server(folder->pki());
    long result = handshake(server.port, folder->pki().caCertificate, GetParam().host);
    if (GetParam().accepted)
    {
        EXPECT_EQ(result, X509_V_OK) << X509_verify_cert_error_string(result);
    }
    else
    {
        EXPECT_EQ(result,
                  X509_V_ERR_HOSTNAME_MISMATCH +
                      (std::string(GetParam().host).find_first_not_of("0123456789.") == std::string::npos
                           ? X509_V_ERR_IP_ADDRESS_MISMATCH - X509_V_ERR_HOSTNAME_MISMATCH
                           : 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, PkiHandshakeTest,
                         ::testing::Values(HostCase{"loopbackAddress", "127.0.0.1", true},
                                           HostCase{"localhost", "localhost", true},
                                           HostCase{"extraName", "game.example.org", true},
                                           HostCase{"extraAddress", "10.1.2.3", true},
                                           HostCase{"otherName", "other.example.org", false},
                                           HostCase{"otherAddress", "127.0.0.2", false}),
                         [](const ::testing::TestParamInfo<HostCase>& param)
                         { return std::string(param.param.name); });

TEST_F(PkiTest, anotherDeploymentsAuthorityRefusesTheServer)
{
    fs::path other = makeTempFolder();
    DataFolder::init(other / "data", InitOptions{});
    OneShotTlsServer server(folder->pki());
    // The host is one the certificate covers, so only the authority can be at fault. This
    // particular code means that the server sent its self-signed authority along and the client
    // did not find it among those it trusts.
    EXPECT_EQ(handshake(server.port, DataFolder(other / "data").pki().caCertificate, "127.0.0.1"),
              X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN);
    std::error_code error;
    fs::remove_all(other, error);
}

// A null name field stands for a variable that is not set, an empty string for one that is set to
// nothing.
struct PasswordNameCase
{
    const char* name;
    const char* gamesName;
    const char* oldName;
    const char* value;
    bool warned;
};

class PasswordName : public ::testing::TestWithParam<PasswordNameCase>
{
};

TEST_P(PasswordName, theGamesNameWinsAndTheOldOneStillWorksWithAWarning)
{
    const PasswordNameCase& c = GetParam();
    // The lookup is passed in as a function, so these cases never touch the real environment. The
    // two names differ only in the underscore between KEYSTORE and PASSWORD.
    const Pki::PasswordSetting setting = Pki::keyStorePasswordFrom(
        [&c](std::string_view name) -> const char*
        {
            if (name == "SKYLOFTBALL_KEYSTOREPASSWORD")
            {
                return c.gamesName;
            }
            return name == "SKYLOFTBALL_KEYSTORE_PASSWORD" ? c.oldName : nullptr;
        });
    EXPECT_EQ(setting.value, c.value);
    if (c.warned)
    {
        EXPECT_EQ(setting.warning,
                  "Warning: SKYLOFTBALL_KEYSTORE_PASSWORD is the old name of the key-store "
                  "password setting; set SKYLOFTBALL_KEYSTOREPASSWORD, which the game reads too");
    }
    else
    {
        EXPECT_EQ(setting.warning, "");
    }
}

// An empty value counts as not set: with "" and "two" the old name supplies the password and the
// warning appears, and with both empty the default is used silently. With both filled in there is
// no warning, because the old name was not used.
INSTANTIATE_TEST_SUITE_P(Variables, PasswordName,
                         ::testing::Values(PasswordNameCase{"neither", nullptr, nullptr, "vorplank", false},
                                           PasswordNameCase{"gamesName", "one", nullptr, "one", false},
                                           PasswordNameCase{"oldName", nullptr, "two", "two", true},
                                           PasswordNameCase{"both", "one", "two", "one", false},
                                           PasswordNameCase{"gamesNameEmpty", "", "two", "two", true},
                                           PasswordNameCase{"bothEmpty", "", "", "vorplank", false}),
                         [](const ::testing::TestParamInfo<PasswordNameCase>& param)
                         { return std::string(param.param.name); });

TEST(PkiOptions, keyStorePasswordComesFromTheSetting)
{
    fs::path base = makeTempFolder();
    // The name the game reads its own setting by.
    ::setenv("SKYLOFTBALL_KEYSTOREPASSWORD", "another-secret", 1);
    // The variable is read when the options are built, so it can be unset right after this line.
    // Options built later fall back to the default.
    InitOptions options;
    ::unsetenv("SKYLOFTBALL_KEYSTOREPASSWORD");
    EXPECT_EQ(options.keyStorePassword, "another-secret");
    EXPECT_EQ(InitOptions{}.keyStorePassword, "vorplank");
    DataFolder folder = DataFolder::init(base / "data", options);
    // Both stores must open with the chosen password, and the last check shows that the default
    // does not open the key store as well.
    EXPECT_TRUE(Pkcs12Contents(folder.pki().keyStore, "another-secret").opened);
    EXPECT_TRUE(Pkcs12Contents(folder.pki().trustStore, "another-secret").opened);
    EXPECT_FALSE(Pkcs12Contents(folder.pki().keyStore, "vorplank").opened);
    std::error_code error;
    fs::remove_all(base, error);
}

struct RefusalCase
{
    const char* name;
    const char* host;
    const char* password;
};

class PkiRefusalTest : public ::testing::TestWithParam<RefusalCase>
{
};

TEST_P(PkiRefusalTest, badOptionsMakeNoPki)
{
    fs::path base = makeTempFolder();
    PkiOptions options{{GetParam().host}, GetParam().password};
    EXPECT_THROW(Pki::create(base / "pki", options), zid::ArgumentError);
    // The refusal has to come before anything is created, so not even an empty folder may remain.
    EXPECT_FALSE(fs::exists(base / "pki"));
    std::error_code error;
    fs::remove_all(base, error);
}

// Each case spoils one field and keeps the other valid, so the exception can be traced to it. A
// comma separates entries in OpenSSL's text form of alternative names, where the second case would
// read as two names.
INSTANTIATE_TEST_SUITE_P(Options, PkiRefusalTest,
                         ::testing::Values(RefusalCase{"emptyPassword", "localhost", ""},
                                           RefusalCase{"commaInHost", "a.org,DNS:evil.org", "pw"},
                                           RefusalCase{"emptyHost", "", "pw"},
                                           RefusalCase{"spaceInHost", "a b", "pw"},
                                           RefusalCase{"emptyLabel", "a..b", "pw"}),
                         [](const ::testing::TestParamInfo<RefusalCase>& param)
                         { return std::string(param.param.name); });

TEST(DataFolderRules, folderOpenToOthersIsRefused)
{
    fs::path base = makeTempFolder();
    // The mode is set by a separate chmod because the one given at creation depends on the umask.
    // With 0755 other users can list and enter the folder.
    fs::create_directory(base / "data");
    ::chmod((base / "data").c_str(), 0755);
    EXPECT_THROW(DataFolder::init(base / "data", InitOptions{}), zid::StateError);
    EXPECT_FALSE(fs::exists(base / "data" / "pki"));
    std::error_code error;
    fs::remove_all(base, error);
}

TEST(DataFolderRules, defaultFolderFollowsXdgDataHome)
{
    // The value is copied because setenv may invalidate the pointer from getenv. Afterwards saved
    // is only compared with null.
    const char* saved = std::getenv("XDG_DATA_HOME");
    std::string keep = saved != nullptr ? saved : "";
    ::setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(DataFolder::defaultPath(), fs::path("/srv/data/skyloftball-server"));
    ::setenv("XDG_DATA_HOME", "relative", 1);
    // The XDG rules say that a relative path is to be ignored, so the result is the usual place
    // under the home folder.
    EXPECT_EQ(DataFolder::defaultPath(), fs::path(std::getenv("HOME")) / ".local/share/skyloftball-server");
    // A variable that was not set is removed again, not left as an empty string, so later tests
    // see the environment as it was.
    if (saved != nullptr)
    {
        ::setenv("XDG_DATA_HOME", keep.c_str(), 1);
    }
    else
    {
        ::unsetenv("XDG_DATA_HOME");
    }
}

} // namespace
} // namespace skyloftball::server
