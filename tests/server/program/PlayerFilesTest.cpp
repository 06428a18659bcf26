// `player-files`: what a player's game needs to join a deployment, written into a new folder:
// the authority's certificate, the two client stores and the settings naming the site, the
// match server and the stores; never the authority's or the server's private key.

#include "server/support/ServerProgram.hpp"

#include <filesystem>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::server
{
namespace
{

namespace fs = std::filesystem;
using test::ProgramRun;
using test::readWhole;

// Gives the permission bits with set-user-id, set-group-id and sticky included (07777), so a stray
// special bit fails a comparison with 0700 or 0600.
mode_t modeOf(const fs::path& path)
{
    // Zeroed first: if stat fails, the mode reads as 0, which matches neither mode the tests
    // expect.
    struct stat info
    {
    };
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// The private key of a PEM file; the caller frees it.
EVP_PKEY* pemKey(const fs::path& file)
{
    FILE* in = std::fopen(file.c_str(), "r");
    // Null stands both for a file that could not be opened and for one without a readable key, so
    // callers check the result before they compare it.
    EVP_PKEY* key = in != nullptr ? PEM_read_PrivateKey(in, nullptr, nullptr, nullptr) : nullptr;
    if (in != nullptr)
    {
        std::fclose(in);
    }
    return key;
}

// Each test gets its own scratch folder with a fresh deployment in `data`. The program runs as a
// child process, and the tests judge it by its exit status, its two output streams and the files
// it leaves in the scratch folder.
class PlayerFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X's in place, so the string becomes the folder's path and is
        // copied to `scratch` only once the call has succeeded.
        std::string pattern = (fs::temp_directory_path() / "player-files-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch = pattern;
        data = scratch / "data";
        const ProgramRun made = run({"init", "--host", "game.example.org", "--host", "192.0.2.7"});
        ASSERT_EQ(made.status, 0) << made.err;
        EXPECT_EQ(made.out, "Made the deployment in " + data.string() +
                                "; player-files FOLDER writes what a player's game needs to join it\n");
    }
    void TearDown() override
    {
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code error;
        fs::remove_all(scratch, error);
    }

    // Puts --data ahead of the command, as a global option. The vector is taken by value, so the
    // caller's list stays as it was.
    ProgramRun run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {"--data", data.string()});
        return test::runProgram(scratch, arguments);
    }
    // A set has its own order, so the comparisons don't depend on the order in which the directory
    // is listed.
    std::set<std::string> namesIn(const fs::path& folder) const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
        {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    fs::path scratch;
    fs::path data;
};

TEST_F(PlayerFilesTest, theFolderHoldsTheGamesFilesAndSettingsAndNoPrivateKeyOfTheDeployment)
{
    const fs::path out = scratch / "for-players";
    // Neither --match-server nor --match-port is given: the match server then takes the site's
    // host without its port 8443, and port 11442, as the expected output shows.
    const ProgramRun written = run({"player-files", out.string(), "--site", "https://game.example.org:8443"});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, "Wrote the player files for https://game.example.org:8443 and the match server "
                           "game.example.org:11442 into " +
                               out.string() + "; a game reads them with SKYLOFTBALL_SETTINGS=" +
                               (out / "settings.properties").string() + "\n");
    EXPECT_EQ(written.err, "");

    EXPECT_EQ(namesIn(out), (std::set<std::string>{"ca.pem", "client-keystore.jks", "client-truststore.jks",
                                                   "settings.properties"}));
    // run.err and run.out come from running the program; any temporary folder or half-written copy
    // beside the target would show up as an extra name.
    EXPECT_EQ(namesIn(scratch), (std::set<std::string>{"data", "for-players", "run.err", "run.out"}))
        << "nothing left beside it";
    EXPECT_EQ(modeOf(out), 0700u);
    for (const auto& entry : fs::directory_iterator(out))
    {
        EXPECT_EQ(modeOf(entry.path()), 0600u) << entry.path();
        // This text marks a key in PEM form. A key inside the binary key store would not show it,
        // which is why the store is opened and its key compared further down.
        EXPECT_EQ(readWhole(entry.path()).find("PRIVATE KEY"), std::string::npos) << entry.path();
    }
    for (const char* name : {"ca.pem", "client-keystore.jks", "client-truststore.jks"})
    {
        // The three files must be byte-for-byte copies of those in the deployment's pki folder,
        // not newly made ones.
        EXPECT_EQ(readWhole(out / name), readWhole(data / "pki" / name)) << name;
    }
    EXPECT_EQ(readWhole(out / "settings.properties"),
              "# The settings of a game that joins the Skyloftball server at https://game.example.org:8443.\n"
              "# keyStoreFolder \".\" is the folder of this file, which holds the stores.\n"
              "tolvaneSite=https://game.example.org:8443\n"
              "mainUdpServer=game.example.org\n"
              "mainPort=11442\n"
              "keyStoreFolder=.\n");

    // The one key that leaves is the client's, which every copy of the game holds.
    const std::string store = readWhole(out / "client-keystore.jks");
    // d2i_PKCS12 moves the pointer it is given past what it has read, so it gets a variable of its
    // own and `store` stays usable.
    const auto* bytes = reinterpret_cast<const unsigned char*>(store.data());
    PKCS12* p12 = d2i_PKCS12(nullptr, &bytes, static_cast<long>(store.size()));
    ASSERT_NE(p12, nullptr);
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* others = nullptr;
    // On success the key, the certificate and the stack of further certificates belong to the
    // caller, who frees them at the end of the test.
    ASSERT_EQ(PKCS12_parse(p12, "vorplank", &key, &cert, &others), 1);
    for (const char* deploymentKey : {"ca.key", "server.key"})
    {
        EVP_PKEY* held = pemKey(data / "pki" / deploymentKey);
        // Without this check an unreadable key file would pass the next comparison, since a
        // missing key never equals the client's.
        ASSERT_NE(held, nullptr) << deploymentKey;
        // EVP_PKEY_eq gives 1 only for equal keys; 0 means different, and negative values mean the
        // types differ or can't be compared. Anything but 1 therefore shows that the deployment's
        // key is not the one in the store.
        EXPECT_NE(EVP_PKEY_eq(key, held), 1) << deploymentKey << " is in the key store";
        EVP_PKEY_free(held);
    }
    EXPECT_EQ(X509_check_private_key(cert, key), 1) << "the client's certificate and its key";
    EVP_PKEY_free(key);
    X509_free(cert);
    // Frees the certificates in the stack as well as the stack itself.
    sk_X509_pop_free(others, X509_free);
    PKCS12_free(p12);
}

TEST_F(PlayerFilesTest, theMatchServerMayLiveElsewhere)
{
    const fs::path out = scratch / "split";
    const ProgramRun written = run({"player-files", out.string(), "--site", "https://game.example.org",
                                    "--match-server", "192.0.2.7", "--match-port", "4000"});
    ASSERT_EQ(written.status, 0) << written.err;
    const std::string settings = readWhole(out / "settings.properties");
    // The leading newline ties the first key to the start of a line, and the single search string
    // also proves that the three settings follow each other in this order.
    EXPECT_NE(
        settings.find("\ntolvaneSite=https://game.example.org\nmainUdpServer=192.0.2.7\nmainPort=4000\n"),
        std::string::npos)
        << settings;
}

TEST_F(PlayerFilesTest, storesUnderTheDeploymentsOwnPasswordSayTheFilesDoNotHoldIt)
{
    ::setenv("SKYLOFTBALL_KEYSTOREPASSWORD", "not-the-games", 1);
    // The variable is set only around init, whose child process inherits it. player-files then
    // runs without it, so it has to find out from the deployment itself that the stores use
    // another password.
    const ProgramRun made = test::runProgram(scratch, {"--data", (scratch / "own").string(), "init"});
    ::unsetenv("SKYLOFTBALL_KEYSTOREPASSWORD");
    ASSERT_EQ(made.status, 0) << made.err;
    const ProgramRun written = test::runProgram(
        scratch, {"--data", (scratch / "own").string(), "player-files", (scratch / "out").string()});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_NE(written.out.find(
                  "\nThe stores are under this deployment's own key-store password, which the files do "
                  "not hold: tell the players apart to set it as keyStorePassword\n"),
              std::string::npos)
        << written.out;
    for (const auto& entry : fs::directory_iterator(scratch / "out"))
    {
        EXPECT_EQ(readWhole(entry.path()).find("not-the-games"), std::string::npos) << entry.path();
    }
}

// One refused command line. `name` becomes the last part of the test's name, so it has to be
// unique and made of letters, digits or underscores.
struct RefusalCase
{
    const char* name;
    // "SCRATCH/" stands for the scratch folder, whose path is not known until SetUp has run; the
    // test body puts the real path in.
    std::vector<std::string> options;
    // 1 when the line is well formed but a value or the state of the folder rules it out, 2 when
    // the command line itself is wrong.
    int status;
    // The first line on standard error.
    const char* message;
};

// PlayerFilesTest already derives from Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PlayerFilesRefusal : public PlayerFilesTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(PlayerFilesRefusal, refusesWithOneLineAndWritesNothing)
{
    const RefusalCase& c = GetParam();
    // Made for every case, not just existingFolder, so that one expected listing of the scratch
    // folder fits them all.
    fs::create_directory(scratch / "taken");
    std::vector<std::string> arguments{"player-files"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    for (std::string& argument : arguments)
    {
        if (argument.rfind("SCRATCH/", 0) == 0)
        {
            // Drops all 8 characters of "SCRATCH/", as the path operator adds the slash:
            // "SCRATCH/out" becomes the scratch path followed by "/out".
            argument = (scratch / argument.substr(8)).string();
        }
    }
    const ProgramRun refused = run(arguments);
    EXPECT_EQ(refused.status, c.status);
    std::string message = c.message;
    for (size_t at = message.find("SCRATCH/"); at != std::string::npos; at = message.find("SCRATCH/"))
    {
        // Replaces 7 of the 8 characters and so keeps the slash: "SCRATCH/taken already exists"
        // becomes the scratch path followed by "/taken already exists".
        message.replace(at, 7, scratch.string());
    }
    // Only the first line counts, since more text may follow it. In controlInTheMatchServer the
    // refused value itself holds a newline, so the expected message stops after game.example.org
    // with its quote still open.
    EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')), "skyloftball-server: " + message);
    // No "out" in the listing shows that the refusal came before the target folder was made.
    EXPECT_EQ(namesIn(scratch), (std::set<std::string>{"data", "run.err", "run.out", "taken"}));
    EXPECT_TRUE(fs::is_empty(scratch / "taken"));
}

INSTANTIATE_TEST_SUITE_P(
    Options, PlayerFilesRefusal,
    ::testing::Values(
        RefusalCase{
            "siteOutsideTheCertificate",
            {"SCRATCH/out", "--site", "https://other.example.org:8443"},
            1,
            "the server certificate does not name other.example.org, the host of --site (it names "
            "127.0.0.1, localhost, game.example.org, 192.0.2.7); a deployment for that name is made with "
            "init --host other.example.org"},
        RefusalCase{
            "matchServerOutsideTheCertificate",
            {"SCRATCH/out", "--site", "https://game.example.org", "--match-server", "192.0.2.8"},
            1,
            "the server certificate does not name 192.0.2.8, the host of --match-server (it names "
            "127.0.0.1, localhost, game.example.org, 192.0.2.7); a deployment for that name is made with "
            "init --host 192.0.2.8"},
        RefusalCase{"existingFolder",
                    {"SCRATCH/taken"},
                    1,
                    "SCRATCH/taken already exists; the player files go into a new folder"},
        RefusalCase{"matchPortZero",
                    {"SCRATCH/out", "--match-port", "0"},
                    2,
                    "player-files takes the match server's port from 1 to 65535, not 0"},
        RefusalCase{"noFolder", {}, 2, "player-files takes 1 operand"},
        RefusalCase{"controlInTheMatchServer",
                    {"SCRATCH/out", "--match-server", "game.example.org\nkeyStoreFolder=/tmp"},
                    1,
                    "--match-server holds a character a settings file cannot carry: \"game.example.org"}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace skyloftball::server
