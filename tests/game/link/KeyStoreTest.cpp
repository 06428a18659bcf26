#include "game/link/KeyStore.hpp"

#include "support/TestPaths.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::link
{
namespace
{

namespace fs = std::filesystem;

std::vector<uint8_t> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stores made by the repository's script, and a few made differently, in one folder for the
// whole suite.
class Stores : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = fs::temp_directory_path() / ("link-stores-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        const std::string at = folder.string();
        ASSERT_EQ(std::system((std::string("bash ") + LINK_STORES_SCRIPT + " " + at).c_str()), 0);
        const std::string pkcs12 = "cd " + at + " && openssl pkcs12 -export -passout pass:vorplank ";
        ASSERT_EQ(
            std::system(
                (pkcs12 + "-legacy -name client -inkey server.key -in server.pem -out legacy.p12 2>/dev/null")
                    .c_str()),
            0);
        ASSERT_EQ(
            std::system((pkcs12 + "-name other -inkey server.key -in server.pem -out other.p12").c_str()), 0);
        // A key whose own password differs from the store's.
        ASSERT_EQ(std::system(("cd " + at +
                               " && openssl pkcs12 -export -passout pass:vorplank -passin pass:x -name client"
                               " -inkey server.key -in server.pem -out same.p12")
                                  .c_str()),
                  0);
    }
    static void TearDownTestSuite() { fs::remove_all(folder); }

    static std::vector<uint8_t> bytes(const char* name) { return readFile(folder / name); }
    static inline fs::path folder;
};

TEST_F(Stores, theClientStoreGivesTheCertificateAndItsKeyByName)
{
    const KeyStore store = KeyStore::open(bytes("client-keystore.jks"), "vorplank");
    X509* certificate = store.certificate("client");
    ASSERT_NE(certificate, nullptr);
    const PkeyPtr key = store.privateKey("client", "vorplank");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(X509_check_private_key(certificate, key.get()), 1);
    EXPECT_EQ(store.certificate("tolvane-ca"), nullptr);
    EXPECT_EQ(store.privateKey("tolvane-ca", "vorplank"), nullptr);
}

TEST_F(Stores, theTrustStoreGivesTheAuthority)
{
    const KeyStore store = KeyStore::open(bytes("client-truststore.jks"), "vorplank");
    ASSERT_NE(store.certificate("tolvane-ca"), nullptr);
    EXPECT_EQ(store.certificate("client"), nullptr);
    // The client certificate was issued by it.
    const KeyStore client = KeyStore::open(bytes("client-keystore.jks"), "vorplank");
    EXPECT_EQ(X509_check_issued(store.certificate("tolvane-ca"), client.certificate("client")), X509_V_OK);
}

TEST_F(Stores, anEntryUnderAnotherNameIsAbsentNotAFailure)
{
    const KeyStore store = KeyStore::open(bytes("other.p12"), "vorplank");
    EXPECT_EQ(store.certificate("client"), nullptr);
    EXPECT_EQ(store.privateKey("client", "vorplank"), nullptr);
    EXPECT_NE(store.certificate("other"), nullptr);
}

TEST_F(Stores, aLegacyStoreOpens)
{
    const KeyStore store = KeyStore::open(bytes("legacy.p12"), "vorplank");
    ASSERT_NE(store.certificate("client"), nullptr);
    EXPECT_NE(store.privateKey("client", "vorplank"), nullptr);
}

struct FailureCase
{
    const char* name;
    const char* file;
    const char* password;
    KeyStoreFailure kind;
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class StoreFailures : public Stores, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(StoreFailures, haveTheirKind)
{
    const FailureCase& c = GetParam();
    try
    {
        KeyStore::open(bytes(c.file), c.password);
        FAIL() << "opened";
    }
    catch (const KeyStoreError& error)
    {
        EXPECT_EQ(error.kind(), c.kind) << error.what();
        EXPECT_NE(std::string(error.what()), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Link, StoreFailures,
    ::testing::Values(FailureCase{"wrongPassword", "client-keystore.jks", "vorplanc", KeyStoreFailure::Io},
                      FailureCase{"wrongTrustPassword", "client-truststore.jks", "", KeyStoreFailure::Io},
                      FailureCase{"notAStore", "ca.pem", "vorplank", KeyStoreFailure::Io},
                      FailureCase{"emptyBytes", "missing-file", "vorplank", KeyStoreFailure::Io}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(Stores, aKeyWithAnotherPasswordCannotBeRecovered)
{
    // The openssl tool encrypts the key with the store password; asking with another one fails.
    const KeyStore store = KeyStore::open(bytes("same.p12"), "vorplank");
    try
    {
        store.privateKey("client", "not-the-password");
        FAIL() << "decrypted";
    }
    catch (const KeyStoreError& error)
    {
        EXPECT_EQ(error.kind(), KeyStoreFailure::UnrecoverableKey);
        EXPECT_EQ(
            keyStoreFailureLine(KeyStoreStep::ReadClientEntry, error).rfind(u"Could not recover key: ", 0),
            0u);
    }
}

struct LineCase
{
    const char* name;
    KeyStoreStep step;
    KeyStoreFailure kind;
    std::u16string prefix;
};

void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << c.name;
}

class FailureLines : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(FailureLines, startWithTheStepsText)
{
    const LineCase& c = GetParam();
    EXPECT_EQ(keyStoreFailureLine(c.step, KeyStoreError(c.kind, "why")), c.prefix + u"why");
}

using S = KeyStoreStep;
using K = KeyStoreFailure;
INSTANTIATE_TEST_SUITE_P(
    Link, FailureLines,
    ::testing::Values(
        LineCase{"clientStore", S::OpenClientStore, K::KeyStore, u"Could not get keystore: "},
        LineCase{"clientAlgorithm", S::OpenClientStore, K::NoSuchAlgorithm, u"No Such Algorithm: "},
        LineCase{"clientCertificate", S::OpenClientStore, K::Certificate,
                 u"Something went wrong with the certificate: "},
        LineCase{"clientIo", S::OpenClientStore, K::Io, u"I/O Error: "},
        LineCase{"clientEntry", S::ReadClientEntry, K::KeyStore, u"Could not get keystore for client: "},
        LineCase{"clientKey", S::ReadClientEntry, K::UnrecoverableKey, u"Could not recover key: "},
        LineCase{"clientKeyAlgorithm", S::ReadClientEntry, K::NoSuchAlgorithm, u"No Such Algorithm: "},
        LineCase{"trustStore", S::OpenTrustStore, K::KeyStore, u"Could not get truststore: "},
        LineCase{"trustAlgorithm", S::OpenTrustStore, K::NoSuchAlgorithm,
                 u"No Such Algorithm at truststore: "},
        LineCase{"trustCertificate", S::OpenTrustStore, K::Certificate,
                 u"Something went wrong with the truststore certificate: "},
        LineCase{"trustIo", S::OpenTrustStore, K::Io, u"I/O Error at truststore: "},
        LineCase{"caEntry", S::ReadCaEntry, K::KeyStore, u"Could not get keystore for ca: "}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace skyloftball::link
